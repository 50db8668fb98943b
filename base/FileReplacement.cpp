#include "base/FileReplacement.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

namespace base {

namespace {

constexpr std::string_view kNameLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNameAttempts = 100;

// Creates a new file named `prefix` and six random letters, as mkostemp does, but with `mode`:
// the kernel then takes off the umask (or applies the folder's default ACL) as for any file the
// user creates, so the mask need not be asked for (reading it from /proc/self/status cost each
// call of the library about 140,000 instructions). -1 with errno on failure.
int CreateUnique(const std::string& prefix, mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::array<unsigned char, 6> random{};
        if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size()))
            return -1;
        name = prefix;
        for (const unsigned char byte : random)
            name += kNameLetters[byte % kNameLetters.size()];
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

ReplacementFile CreateReplacement(const std::filesystem::path& target) {
    ReplacementFile file;
    std::error_code ec;
    if (target.filename().empty() || std::filesystem::is_directory(target, ec)) {
        file.error = EISDIR;
        return file;
    }
    // What is at the path now decides the new file's mode; a link is neither written nor asked
    // for its target's mode. A new name gets 0666 less the umask, from the kernel.
    std::optional<mode_t> kept;
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0) {
        if (S_ISREG(existing.st_mode)) {
            kept = existing.st_mode & 0777;
        } else if (!S_ISLNK(existing.st_mode)) {
            file.notRegularMode = existing.st_mode;
            return file;
        }
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    // A hidden name beside the target, so the rename stays within one file system.
    const std::string prefix = (folder / ("." + target.filename().string() + ".")).string();
    // A file that replaces another is made private first and given that file's mode after.
    file.fd = CreateUnique(prefix, kept ? 0600 : 0666, file.temporary);
    if (file.fd < 0) {
        file.error = errno;
        file.temporary.clear();
        return file;
    }
    if (kept)
        ::fchmod(file.fd, *kept);
    return file;
}

} // namespace base
