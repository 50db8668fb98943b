// Runs one program and reports its wall time and peak memory:
//
//     quendarix_bench_measure RESULT ERRORS PROGRAM ARGS...
//
// RESULT receives "seconds peak-KiB exit-status"; the program's standard error goes to ERRORS,
// its standard output nowhere. A launcher of its own because the kernel counts the memory a child
// had before exec (its copy of the parent) in the child's peak: this process stays small, so the
// peak it reports is the program's.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s RESULT ERRORS PROGRAM ARGS...\n", argv[0]);
        return 2;
    }
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        const int errors = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (null < 0 || errors < 0 || dup2(null, STDOUT_FILENO) < 0 ||
            dup2(errors, STDERR_FILENO) < 0)
            _exit(127);
        execv(argv[3], argv + 3);
        _exit(127);
    }
    if (child < 0)
        return 1;
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                           static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
    // A plain descriptor: this program holds nothing else that would need closing.
    const int result = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (result < 0)
        return 1;
    const int written = dprintf(result, "%.6f %ld %d\n", seconds, usage.ru_maxrss,
                                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return close(result) == 0 && written > 0 ? 0 : 1;
}
