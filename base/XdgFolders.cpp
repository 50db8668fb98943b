/*
 * Finds user folders by trying the environment first and the account database second, and hands
 * back an empty path instead of a guess. Callers must test for empty before joining anything to
 * the result.
 */
#include "base/XdgFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace fs = std::filesystem;

namespace base {

namespace {

// The value of `variable` when it is an absolute path; empty otherwise.
fs::path AbsoluteFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || !fs::path(value).is_absolute())
        return {};
    return value;
}

} // namespace

fs::path HomeFolder() {
    if (fs::path home = AbsoluteFromEnvironment("HOME"); !home.empty())
        return home;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A return of 0 with a null result means no such account. The path returned copies pw_dir,
    // which points into the local buffer.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && fs::path(found->pw_dir).is_absolute())
        return found->pw_dir;
    return {};
}

fs::path XdgFolder(const char* variable, const fs::path& fallback) {
    if (fs::path folder = AbsoluteFromEnvironment(variable); !folder.empty())
        return folder;
    if (const fs::path home = HomeFolder(); !home.empty())
        return home / fallback;
    return {};
}

} // namespace base
