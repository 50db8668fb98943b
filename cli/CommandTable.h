#pragma once
// plomik's commands as one table: each row's name, operands, options with their Czech help and
// handler. The parsing of a command line, the shared opening of every command (the options
// parsed, --help, --json, the count of operands) and the help texts all come from it.

#include "Arguments.h"

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace plomik::cli {

struct RunState;
struct Command;

// What a handler gets: its row, the command line after the command's name and, unless the row
// takes its arguments as they are, that line parsed by the row's options.
struct Invocation {
    const Command& command;
    std::span<const std::string> args;
    const ParsedArguments& parsed;
};

// Returns the exit status of a success; throws a Failure otherwise.
using Handler = int (*)(const Invocation&, RunState&);

inline constexpr std::size_t kAnyCount = std::numeric_limits<std::size_t>::max();

struct Command {
    std::string_view name{};
    std::string_view operands{}; // as the help names them ("ROZHRANÍ METODA")
    std::string_view missing{};  // how a usage error names missing operands; empty: operands
    std::size_t minOperands = 0;
    std::size_t maxOperands = 0;    // kAnyCount: no limit
    std::string_view synopsis{};    // the usage line after the operands ("[--json]")
    std::string_view summary{};     // the line of the main help; empty: not listed there
    std::string_view description{}; // the help's paragraph
    std::span<const Option> options{};
    std::size_t helpColumn = 0; // where the options' help begins
    std::string_view notes{};   // the help's paragraph after the options
    bool transfer = false;      // also takes the transfer's options (TransferOptions)
    bool rawArguments = false;  // no opening: the handler reads `args` itself
    Handler handler = nullptr;
};

// Every command, in the order of the main help.
[[nodiscard]] std::span<const Command> Commands();
// The row named `name`, or null.
[[nodiscard]] const Command* FindCommand(std::string_view name);
// The options of the transfer (a call's and an import's), in the order of their help.
[[nodiscard]] std::span<const Option> TransferOptions();
// Where the help of the transfer's options begins.
inline constexpr std::size_t kTransferHelpColumn = 28;
// Everything that `command` parses: its options and, for a transfer, the transfer's.
[[nodiscard]] std::vector<Option> OptionsOf(const Command& command);

} // namespace plomik::cli
