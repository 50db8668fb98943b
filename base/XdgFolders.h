#pragma once
// The user's folders by the XDG base directory rules: a variable that holds an absolute path,
// else a folder under the home folder. A relative or empty value counts as unset, and the current
// directory is never used instead of an unknown folder.

#include <filesystem>

namespace base {

// $HOME when it is an absolute path, else the account's home folder from the user database;
// empty when neither is known.
std::filesystem::path HomeFolder();

// $<variable> when it is an absolute path, else the home folder joined with `fallback`
// (".config", ".local/share"); empty when neither is known.
std::filesystem::path XdgFolder(const char* variable, const std::filesystem::path& fallback);

} // namespace base
