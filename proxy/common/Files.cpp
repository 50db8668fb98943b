#include "common/Files.h"

#include "common/LibraryError.h"

#include "base/ErrnoText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

namespace quendarix {

namespace {

// The reason in Czech for the common cases; the system's text goes to the technical description.
std::string Reason(int error) {
    switch (error) {
    case ENOENT:
        return "neexistuje";
    case EACCES:
    case EPERM:
        return "není přístupný (chybí oprávnění)";
    case EISDIR:
        return "je složka, ne soubor";
    case ENOSPC:
        return "nelze zapsat: na disku není místo";
    case EROFS:
        return "nelze zapsat: svazek je jen pro čtení";
    default:
        return "nelze použít";
    }
}

[[noreturn]] void FileFailure(std::string_view what, const std::filesystem::path& path, int error) {
    throw LibraryError(std::string(what) + " " + QuotedPath(path) + " " + Reason(error) + ".",
                       kTypeInput, 0, 0, base::ErrnoText(error));
}

// The file-creation mask of the process, read without changing it (umask() would change it for
// every thread for a moment).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

} // namespace

std::string QuotedPath(const std::filesystem::path& path) {
    return "„" + path.string() + "“";
}

UniqueFile OpenInputFile(const std::filesystem::path& path, std::string_view what) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        FileFailure(what, path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        FileFailure(what, path, error);
    }
    UniqueFile file(::fdopen(fd, "rb"));
    if (!file) {
        const int error = errno;
        ::close(fd);
        FileFailure(what, path, error);
    }
    return file;
}

UniqueFile AnonymousTempFile() {
    UniqueFile file(std::tmpfile());
    if (!file) {
        throw LibraryError("Nelze vytvořit dočasný soubor.", kTypeOther, 0, 0,
                           base::ErrnoText(errno));
    }
    return file;
}

std::uint64_t FileSize(std::FILE* file) {
    struct stat info {};
    if (std::fflush(file) != 0 || ::fstat(::fileno(file), &info) != 0)
        throw LibraryError("Nelze zjistit velikost dočasného souboru.", kTypeOther, 0, 0,
                           base::ErrnoText(errno));
    return static_cast<std::uint64_t>(info.st_size);
}

AtomicOutput::AtomicOutput(std::filesystem::path target, std::string_view what)
    : target_(std::move(target)), what_(what) {
    if (target_.filename().empty())
        FileFailure(what_, target_, EISDIR);
    std::error_code ec;
    if (std::filesystem::is_directory(target_, ec))
        FileFailure(what_, target_, EISDIR);
    std::filesystem::path folder = target_.parent_path();
    if (folder.empty())
        folder = ".";
    // A hidden name beside the target, so the rename stays within one file system.
    std::string pattern = (folder / ("." + target_.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        FileFailure(what_, target_, errno);
    temporary_ = name.data();
    // Keep the mode of the file we replace; a new file gets the usual 0666 less the umask.
    struct stat existing {};
    const mode_t mode = ::stat(target_.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                                : (0666 & ~CurrentUmask());
    ::fchmod(fd, mode);
    file_.reset(::fdopen(fd, "w+b"));
    if (!file_) {
        const int error = errno;
        ::close(fd);
        std::filesystem::remove(temporary_, ec);
        FileFailure(what_, target_, error);
    }
}

AtomicOutput::~AtomicOutput() {
    if (!committed_) {
        file_.reset();
        std::error_code ec;
        std::filesystem::remove(temporary_, ec);
    }
}

void AtomicOutput::Commit() {
    std::FILE* file = file_.get();
    // No fsync: like any download tool, the answer is left to the page cache; the rename alone
    // keeps the old file whole until the new one is complete.
    if (std::fflush(file) != 0)
        FileFailure(what_, target_, errno);
    if (std::fclose(file_.release()) != 0) // NOLINT(cppcoreguidelines-owning-memory)
        FileFailure(what_, target_, errno);
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
        FileFailure(what_, target_, errno);
    committed_ = true;
}

} // namespace quendarix
