// The benchmark driver: forks and execs each program in turn, takes CLOCK_MONOTONIC just before
// the fork, and takes the end of the start-up either from the probe's line on the child's stdout
// (--watch probe) or from the X server's MapNotify of a window with the dialog's title
// (--watch map, for programs that carry no probe). Runs are interleaved round-robin so slow
// phases of a shared machine fall on every program alike. Prints median, p90 and min per program
// and the ratio of each median to the first program's.

#include "base/Descriptors.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#ifdef PLOMIK_BENCH_HAVE_XCB
#include <memory>
#include <xcb/xcb.h>
#endif

namespace {

constexpr int kMaxRuns = 1000;
constexpr int kMaxSeconds = 300;
// The longest single wait in WaitForMap. The X connection does not wake up when the child exits,
// so the loop has to come round to ask.
constexpr int kPollMs = 20;

// This clock is shared by all processes of the system, so times printed by a child can be
// subtracted from a start taken here. The seconds are widened to 64 bits before the
// multiplication.
std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

struct Program {
    std::string name;
    // The first word goes to execv, which does not search PATH, so it must be a path. Parse
    // refuses an empty command.
    std::vector<std::string> command; // the executable and its arguments
};

struct Options {
    int runs = 30;
    // Warm-up rounds come before the measured ones and their samples are dropped.
    int warmup = 3;
    int timeoutSeconds = 30;
    bool watchMap = false;
    std::string title;
    std::string csvFile;
    std::string childLog;
    std::vector<Program> programs;
};

struct Sample {
    double shownMs = 0;   // start to the dialog painted (probe) or mapped (map)
    double exposedMs = 0; // start to the first expose (probe); the same as shownMs for map
    double exitMs = 0;    // start to the process reaped
    double cpuMs = 0;     // user and system time of the process, all its threads, to its end
};

// One child process of ours; killed and reaped when the run ends early.
class Child {
public:
    Child() = default;
    // A copy would kill and reap the same process a second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        // Only a child not yet reaped has a positive pid. The test matters because kill with -1
        // would signal every process the user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Reap();
        }
    }
    void Start(pid_t pid) { pid_ = pid; }
    [[nodiscard]] pid_t Pid() const { return pid_; }
    // True once the child has ended; `wait` blocks until it does.
    bool Ended(bool wait) {
        // Asking again after the child was reaped is harmless. Without this test wait4 would get
        // -1, which means any child.
        if (pid_ <= 0)
            return true;
        int status = 0;
        rusage usage{};
        const pid_t done = ::wait4(pid_, &status, wait ? 0 : WNOHANG, &usage);
        // ECHILD means there is no such child left to wait for; it counts as ended, with a CPU
        // time of 0 since usage stays zeroed. The pid is forgotten because the system may give a
        // reaped pid to another process.
        if (done == pid_ || (done < 0 && errno == ECHILD)) {
            pid_ = -1;
            cpuMs_ = Ms(usage.ru_utime) + Ms(usage.ru_stime);
            return true;
        }
        return false;
    }
    void Reap() { Ended(true); }
    // Stays 0 until Ended has reaped the child, so read it after Reap.
    [[nodiscard]] double CpuMs() const { return cpuMs_; }

private:
    // 1 s and 250000 us give 1250 ms.
    static double Ms(const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
    }

    pid_t pid_ = -1;
    double cpuMs_ = 0;
};

using base::Descriptor;

// unique_ptr calls this only for a pointer that is not null, so a run without a CSV file closes
// nothing.
struct FileCloser {
    void operator()(std::FILE* file) const {
        std::fclose(file); // NOLINT(cppcoreguidelines-owning-memory): the FILE is ours alone
    }
};

// Forks and execs `command` with stdout to `stdoutFd` (or /dev/null) and stderr to `stderrFd` (or
// inherited); returns the start time taken just before the fork.
std::int64_t Spawn(Child& child, const std::vector<std::string>& command, int stdoutFd,
                   int stderrFd) {
    // The argument array is built before the clock is read, so it adds nothing to the measured
    // time, and the child need not allocate between fork and exec. Its pointers borrow the strings
    // in `command`.
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const std::int64_t start = MonotonicNs();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        // dup2 makes copies without the close-on-exec flag, so they survive execv while the
        // originals opened with O_CLOEXEC are closed by it.
        const int out = stdoutFd >= 0 ? stdoutFd : ::open("/dev/null", O_WRONLY);
        ::dup2(out, STDOUT_FILENO);
        if (stderrFd >= 0)
            ::dup2(stderrFd, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        // Reached only when execv failed. _Exit skips the exit handlers and the flushing of stdio,
        // so output still buffered by the parent is not written a second time by the child.
        std::_Exit(127);
    }
    child.Start(pid);
    return start;
}

std::optional<std::int64_t> Field(std::string_view line, std::string_view key) {
    // The leading space and the "=" make the key match as a whole word. In "plomik-bench
    // exposed_ns=1500 shown_ns=2000", the key shown_ns finds " shown_ns=" and yields 2000.
    const std::string wanted = std::string(" ") + std::string(key) + "=";
    const std::size_t at = line.find(wanted);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::int64_t value = 0;
    const char* begin = line.data() + at + wanted.size();
    // Parsing stops at the first character that is not part of the number, so the space before the
    // next field ends the value.
    const auto [end, error] = std::from_chars(begin, line.data() + line.size(), value);
    if (error != std::errc() || end == begin)
        return std::nullopt;
    return value;
}

double Ms(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

// Reads the probe's line; the child closes its dialog and ends by itself.
std::optional<Sample> RunWithProbe(const Program& program, const Options& options, int logFd) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    Descriptor readEnd(pipeFds[0]);
    Descriptor writeEnd(pipeFds[1]);
    // The early returns below do not stop the program themselves: the destructor of `child` kills
    // and reaps it.
    Child child;
    const std::int64_t start = Spawn(child, program.command, writeEnd.Get(), logFd);
    // The parent's copy of the write end must go before the loop. While it is open, read would
    // never report the end of the pipe, and a child that died early would be noticed only at the
    // timeout.
    writeEnd.Close();

    const std::int64_t deadline = start + std::int64_t{options.timeoutSeconds} * 1'000'000'000;
    std::string output;
    // The line may arrive in several pieces, so they are collected until a newline is among them.
    while (output.find('\n') == std::string::npos) {
        const std::int64_t left = deadline - MonotonicNs();
        if (left <= 0) {
            std::fprintf(stderr, "%s: no start-up within %d s\n", program.name.c_str(),
                         options.timeoutSeconds);
            return std::nullopt;
        }
        pollfd entry{readEnd.Get(), POLLIN, 0};
        // The time left is rounded up to whole milliseconds and capped at one second: 2,500,000 ns
        // give 2 + 1 = 3 ms. Without the + 1, a rest below 1 ms would become 0 and the loop would
        // spin.
        const int ready =
            ::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(left / 1'000'000 + 1, 1000)));
        if (ready < 0 && errno != EINTR) {
            std::perror("poll");
            return std::nullopt;
        }
        // After a timeout of poll or an interrupting signal, the loop starts again and checks the
        // deadline anew.
        if (ready <= 0)
            continue;
        char buffer[512];
        const ssize_t count = ::read(readEnd.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        // A count of 0 is the end of the pipe: no process holds the write end any more, and no
        // complete line came.
        if (count <= 0) {
            std::fprintf(stderr, "%s: ended without showing its dialog\n", program.name.c_str());
            return std::nullopt;
        }
        output.append(buffer, static_cast<std::size_t>(count));
    }
    child.Reap();
    // Taken after the reap, so exitMs includes the time the program needs to close down.
    const std::int64_t exited = MonotonicNs();
    const std::string_view line(output.data(), output.find('\n'));
    const auto shown = Field(line, "shown_ns");
    const auto exposed = Field(line, "exposed_ns");
    // A line without both times is no measurement; it is shown as it came, so a message the
    // program printed instead reaches the user.
    if (!shown || !exposed) {
        std::fprintf(stderr, "%s: %.*s\n", program.name.c_str(), static_cast<int>(line.size()),
                     line.data());
        return std::nullopt;
    }
    return Sample{Ms(*shown - start), Ms(*exposed - start), Ms(exited - start), child.CpuMs()};
}

#ifdef PLOMIK_BENCH_HAVE_XCB
struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

struct FreeReply {
    void operator()(void* reply) const {
        std::free(reply); // NOLINT(*-no-malloc,*-owning-memory): xcb allocates replies with malloc
    }
};
// Owns one reply or event from xcb and frees it at the end of its scope.
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// Watches the root window for top-level windows being mapped.
class MapWatch {
public:
    MapWatch() {
        int screenNumber = 0;
        connection_.reset(xcb_connect(nullptr, &screenNumber));
        // xcb_connect returns a connection object even when it fails, so the error has to be asked
        // for.
        if (xcb_connection_has_error(connection_.get()) != 0) {
            std::fprintf(stderr, "--watch map: no X display\n");
            std::exit(2);
        }
        // The server's screens come as a list; the iterator is moved on to the one the display
        // name selected.
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        // This mask on the root window brings a MapNotify for each of its direct children that is
        // mapped, whichever program owns it.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_.get(), screens.data->root, XCB_CW_EVENT_MASK,
                                     &mask);
        // The atoms are looked up once here, since each lookup waits for an answer from the
        // server.
        name_ = Atom("_NET_WM_NAME");
        utf8_ = Atom("UTF8_STRING");
        xcb_flush(connection_.get());
    }

    // Discards events left over from earlier runs, so that a previous window cannot be taken for
    // the next program's. It takes what has arrived and does not wait.
    void Drain() {
        while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_.get())})
            ;
    }

    // The time a window titled `title` was mapped; nullopt on timeout or when the child ends.
    std::optional<std::int64_t> WaitForMap(const std::string& title, Child& child,
                                           std::int64_t deadline) {
        while (MonotonicNs() < deadline) {
            // The queue is emptied before poll is called: xcb may already have read events from
            // the socket into its own memory, and poll would not report those.
            while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_.get())}) {
                // The time is taken before Title, whose round trip to the server would otherwise
                // count as start-up.
                const std::int64_t now = MonotonicNs();
                // The top bit of the type marks an event sent by another client, so it is masked
                // off before the comparison.
                if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                    continue;
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
                if (Title(map->window) == title)
                    return now;
            }
            // Ended(false) does not block, but it reaps a child that has ended, after which its
            // pid is gone.
            if (xcb_connection_has_error(connection_.get()) != 0 || child.Ended(false))
                return std::nullopt;
            // The result of poll is not needed: an event, a timeout and a signal all lead back to
            // the queue and the deadline.
            pollfd entry{xcb_get_file_descriptor(connection_.get()), POLLIN, 0};
            ::poll(&entry, 1, kPollMs);
        }
        return std::nullopt;
    }

private:
    xcb_atom_t Atom(const char* name) {
        // The 0 asks the server to create the atom if it does not exist yet, so the name can be
        // known before a window uses it.
        const auto cookie = xcb_intern_atom(connection_.get(), 0,
                                            static_cast<std::uint16_t>(std::strlen(name)), name);
        const Reply<xcb_intern_atom_reply_t> reply{
            xcb_intern_atom_reply(connection_.get(), cookie, nullptr)};
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    std::string Title(xcb_window_t window) {
        // The length is counted in units of four bytes, so up to 4096 bytes of the title are read.
        // A property of another type than UTF8_STRING comes back without a value, which gives an
        // empty title.
        const auto cookie = xcb_get_property(connection_.get(), 0, window, name_, utf8_, 0, 1024);
        const Reply<xcb_get_property_reply_t> reply{
            xcb_get_property_reply(connection_.get(), cookie, nullptr)};
        if (!reply)
            return {};
        // The value has no terminating zero and belongs to the reply, so it is copied by its
        // length before the reply is freed.
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }

    XcbConnection connection_;
    xcb_atom_t name_ = XCB_ATOM_NONE;
    xcb_atom_t utf8_ = XCB_ATOM_NONE;
};

// Waits for the dialog's window to be mapped, then ends the program.
std::optional<Sample> RunWithMap(MapWatch& watch, const Program& program, const Options& options,
                                 int logFd) {
    // Must come before Spawn; afterwards it could throw away the event of the very window that is
    // awaited.
    watch.Drain();
    Child child;
    // No probe line is read in this mode, so the child's stdout goes to /dev/null.
    const std::int64_t start = Spawn(child, program.command, -1, logFd);
    const auto mapped = watch.WaitForMap(
        options.title, child, start + std::int64_t{options.timeoutSeconds} * 1'000'000'000);
    // Past this check the child has not been reaped, because WaitForMap gives up as soon as Ended
    // says so. Its pid is therefore still positive and belongs to it when kill is called.
    if (!mapped) {
        std::fprintf(stderr, "%s: no window \"%s\" mapped\n", program.name.c_str(),
                     options.title.c_str());
        return std::nullopt;
    }
    // The program may already be closing its dialog by itself; either way it is ours to end.
    ::kill(child.Pid(), SIGTERM);
    child.Reap();
    const double exited = Ms(MonotonicNs() - start);
    return Sample{Ms(*mapped - start), Ms(*mapped - start), exited, child.CpuMs()};
}
#endif

// Nearest-rank percentile of sorted values.
double Percentile(const std::vector<double>& sorted, double fraction) {
    // With 25 values and 0.9 the rank is 22.5 rounded up, 23, which is index 22. The clamp keeps
    // the rank between 1 and the size. The values must not be empty.
    const auto rank =
        static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

double Median(const std::vector<double>& sorted) {
    // Needs at least one value. An even count takes the mean of the middle two: 10, 12, 14, 20
    // give 13.
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

int Usage() {
    std::fprintf(
        stderr, "usage: plomik_bench_run [--runs N] [--warmup N] [--timeout SECONDS]\n"
                "                        [--watch probe|map --title TEXT] [--csv FILE]\n"
                "                        [--child-log FILE] NAME=PROGRAM [NAME=PROGRAM...]\n"
                "PROGRAM may carry arguments after spaces, in the same word: \"tool=/bin/x --y\".\n"
                "The first program is the baseline of the ratios.\n");
    // Returned so that main can pass it on as the exit status; --help ignores it and ends with 0.
    return 2;
}

std::optional<int> Number(const char* text, int low, int high) {
    int value = 0;
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    // The whole word must be the number: "30x" stops before its end and is refused, as is an empty
    // word. Both limits are allowed values.
    if (error != std::errc() || end != view.data() + view.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<Options> Parse(int argc, char* argv[]) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        // An option in last place has no value, matches none of the branches that need one, and
        // ends as a usage error.
        const bool hasValue = i + 1 < argc;
        if (arg == "--runs" && hasValue) {
            const auto value = Number(argv[++i], 1, kMaxRuns);
            if (!value)
                return std::nullopt;
            options.runs = *value;
        } else if (arg == "--warmup" && hasValue) {
            const auto value = Number(argv[++i], 0, kMaxRuns);
            if (!value)
                return std::nullopt;
            options.warmup = *value;
        } else if (arg == "--timeout" && hasValue) {
            const auto value = Number(argv[++i], 1, kMaxSeconds);
            if (!value)
                return std::nullopt;
            options.timeoutSeconds = *value;
        } else if (arg == "--watch" && hasValue) {
            const std::string_view mode(argv[++i]);
            if (mode != "probe" && mode != "map")
                return std::nullopt;
            options.watchMap = mode == "map";
        } else if (arg == "--title" && hasValue) {
            options.title = argv[++i];
        } else if (arg == "--csv" && hasValue) {
            options.csvFile = argv[++i];
        } else if (arg == "--child-log" && hasValue) {
            options.childLog = argv[++i];
        } else if (const std::size_t equals = arg.find('=');
                   equals != std::string_view::npos && equals > 0 && arg[0] != '-') {
            // NAME=PROGRAM [ARG...] in one word: the arguments follow the program, space-separated.
            Program program{std::string(arg.substr(0, equals)), {}};
            // Only the first "=" separates the name, so arguments may contain more of them.
            // "tool=/bin/x --y" gives the name "tool" and the words "/bin/x" and "--y".
            std::string_view rest = arg.substr(equals + 1);
            while (!rest.empty()) {
                const std::size_t space = rest.find(' ');
                // A space at position 0 means an empty word, so repeated spaces add nothing. There
                // is no quoting: an argument cannot contain a space.
                if (space != 0)
                    program.command.emplace_back(rest.substr(0, space));
                rest =
                    space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
            }
            if (program.command.empty())
                return std::nullopt;
            options.programs.push_back(std::move(program));
        } else {
            return std::nullopt;
        }
    }
    // Checked after the loop, so --watch and --title may come in either order.
    if (options.programs.empty() || (options.watchMap && options.title.empty()))
        return std::nullopt;
    return options;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        Usage();
        return 0;
    }
    const auto parsed = Parse(argc, argv);
    if (!parsed)
        return Usage();
    const Options& options = *parsed;
#ifndef PLOMIK_BENCH_HAVE_XCB
    if (options.watchMap) {
        std::fprintf(stderr, "--watch map: built without xcb\n");
        return 2;
    }
#else
    // Created only for --watch map, as its constructor ends the driver when there is no display.
    // One connection serves all runs.
    std::optional<MapWatch> watch;
    if (options.watchMap)
        watch.emplace();
#endif
    // All children share this log as their stderr, and O_APPEND puts each write at its end.
    // Without the option the descriptor is -1, and Spawn lets the children inherit the driver's
    // stderr.
    Descriptor log(
        options.childLog.empty()
            ? -1
            : ::open(options.childLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    const std::unique_ptr<std::FILE, FileCloser> csv(
        options.csvFile.empty() ? nullptr : std::fopen(options.csvFile.c_str(), "a"));
    // The file is opened for appending, so each run of the driver adds its own header line below
    // earlier results.
    if (csv != nullptr)
        std::fprintf(csv.get(), "program,run,shown_ms,exposed_ms,exit_ms,cpu_ms\n");

    // Indexed like options.programs; warm-up and failed runs leave no entry.
    std::vector<std::vector<Sample>> samples(options.programs.size());
    int failures = 0;
    // By default there are 3 + 30 = 33 rounds; round 3 is the first one kept and appears in the
    // CSV as run 0.
    for (int round = 0; round < options.warmup + options.runs; ++round) {
        for (std::size_t p = 0; p < options.programs.size(); ++p) {
            const Program& program = options.programs[p];
#ifdef PLOMIK_BENCH_HAVE_XCB
            const auto sample = options.watchMap ? RunWithMap(*watch, program, options, log.Get())
                                                 : RunWithProbe(program, options, log.Get());
#else
            const auto sample = RunWithProbe(program, options, log.Get());
#endif
            if (!sample) {
                // Failures in warm-up rounds count too, and the remaining programs and rounds
                // still run.
                ++failures;
                continue;
            }
            if (round < options.warmup)
                continue;
            samples[p].push_back(*sample);
            if (csv != nullptr)
                std::fprintf(csv.get(), "%s,%d,%.3f,%.3f,%.3f,%.3f\n", program.name.c_str(),
                             round - options.warmup, sample->shownMs, sample->exposedMs,
                             sample->exitMs, sample->cpuMs);
        }
    }

    std::printf("%-13s %5s %10s %10s %10s %12s %10s %10s %7s\n", "program", "runs", "median_ms",
                "p90_ms", "min_ms", "exposed_med", "exit_med", "cpu_med", "ratio");
    // Stays 0 when the first program has no successful run; the ratios are then printed as 0.00.
    double baseline = 0;
    for (std::size_t p = 0; p < options.programs.size(); ++p) {
        // Returns one field of all samples as a sorted copy. Each column is sorted by itself, so
        // the figures in one printed row may come from different runs.
        const auto sorted = [&samples, p](double Sample::*field) {
            std::vector<double> values;
            for (const Sample& sample : samples[p])
                values.push_back(sample.*field);
            std::sort(values.begin(), values.end());
            return values;
        };
        const std::vector<double> shown = sorted(&Sample::shownMs);
        // Median and Percentile need at least one value, so a program without samples gets its own
        // line and is skipped.
        if (shown.empty()) {
            std::printf("%-13s %5d (no successful run)\n", options.programs[p].name.c_str(), 0);
            continue;
        }
        const double median = Median(shown);
        if (p == 0)
            baseline = median;
        // With --watch map the expose time only repeats the map time, so the column shows a dash.
        char exposedText[32] = "-";
        if (!options.watchMap)
            std::snprintf(exposedText, sizeof exposedText, "%.1f",
                          Median(sorted(&Sample::exposedMs)));
        std::printf("%-13s %5zu %10.1f %10.1f %10.1f %12s %10.1f %10.1f %7.2f\n",
                    options.programs[p].name.c_str(), shown.size(), median, Percentile(shown, 0.9),
                    shown.front(), exposedText, Median(sorted(&Sample::exitMs)),
                    Median(sorted(&Sample::cpuMs)), baseline > 0 ? median / baseline : 0.0);
    }
    if (failures > 0)
        std::printf("failed runs: %d\n", failures);
    std::fflush(stdout);
    // A single failed run is enough for status 1, so a script can tell an incomplete result from a
    // full one.
    return failures > 0 ? 1 : 0;
}
