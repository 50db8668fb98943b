#include "UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace plomik {

namespace {

fs::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute())
        return home;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && fs::path(found->pw_dir).is_absolute())
        return found->pw_dir;
    return {};
}

} // namespace

fs::path XdgFolder(const char* variable, const fs::path& fallback) {
    if (const char* xdg = std::getenv(variable); xdg && fs::path(xdg).is_absolute())
        return xdg;
    if (const fs::path home = HomeFolder(); !home.empty())
        return home / fallback;
    return {};
}

bool CreatePrivateFolders(const fs::path& folder) {
    fs::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    std::error_code error;
    return fs::is_directory(folder, error);
}

void SyncFolder(const fs::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace plomik
