#pragma once
// The command line of one command, in the GNU manner: options before, between or after the
// operands; `--name value`, `--name=value`, `-x value`, `-xvalue`, flags clustered (`-hV`); `--`
// ends the options; `-` alone is an operand (standard input or output).

#include "quendarix/QuendarixParameters.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plomik::cli {

// One option of a command: how it is parsed, how its help reads, and for the options that stand
// for a parameter of the library, which one they set.
struct Option {
    std::string_view name{};  // long name without "--"
    char shortName = 0;       // 0: none
    std::string_view value{}; // the value's name in the help ("SOUBOR"); empty: a flag
    std::string_view help{};  // Czech; each '\n' begins a line of its own under the first
    std::optional<quendarix::Param> param{}; // the parameter it sets
    std::string_view flagValue{};            // for a flag that sets a parameter: the value

    [[nodiscard]] constexpr bool TakesValue() const { return !value.empty(); }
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
ParsedArguments ParseArguments(std::span<const std::string> args, std::span<const Option> rules);

} // namespace plomik::cli
