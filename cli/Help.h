#pragma once
// The texts of `plomik --help`, `plomik <command> --help` and `plomik --version`.

#include <string>
#include <string_view>

namespace plomik::cli {

std::string MainHelp();
// Empty for a name that is no command.
std::string CommandHelp(std::string_view command);
std::string VersionText();

} // namespace plomik::cli
