#pragma once
// The command line of one command, in the GNU manner: options before, between or after the
// operands; `--name value`, `--name=value`, `-x value`, `-xvalue`, flags clustered (`-hV`); `--`
// ends the options; `-` alone is an operand (standard input or output).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plomik::cli {

struct OptionRule {
    std::string_view name; // long name without "--"
    char shortName;        // 0: none
    bool takesValue;
};

struct ParsedArguments {
    // In the order given; a flag has an empty value.
    std::vector<std::pair<std::string_view, std::string>> options;
    std::vector<std::string> operands;

    [[nodiscard]] bool Has(std::string_view name) const;
    // The value of the last occurrence.
    [[nodiscard]] std::optional<std::string> Value(std::string_view name) const;
};

// Fails with a usage error for an unknown option, a missing value or a value given to a flag.
ParsedArguments ParseArguments(std::span<const std::string> args,
                               std::span<const OptionRule> rules);

} // namespace plomik::cli
