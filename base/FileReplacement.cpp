#include "base/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

namespace base {

namespace {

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

ReplacementFile CreateReplacement(const std::filesystem::path& target) {
    ReplacementFile file;
    std::error_code ec;
    if (target.filename().empty() || std::filesystem::is_directory(target, ec)) {
        file.error = EISDIR;
        return file;
    }
    // What is at the path now decides the new file's mode; a link is neither written nor asked
    // for its target's mode.
    mode_t mode = 0666 & ~CurrentUmask();
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0) {
        if (S_ISREG(existing.st_mode)) {
            mode = existing.st_mode & 0777;
        } else if (!S_ISLNK(existing.st_mode)) {
            file.notRegularMode = existing.st_mode;
            return file;
        }
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    // A hidden name beside the target, so the rename stays within one file system.
    const std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    file.fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (file.fd < 0) {
        file.error = errno;
        return file;
    }
    file.temporary = name.data();
    ::fchmod(file.fd, mode);
    return file;
}

} // namespace base
