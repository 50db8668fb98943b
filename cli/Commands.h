#pragma once
// The commands of plomik: the run of a command line by the table (CommandTable.h) and the
// handlers of its rows.

#include "CommandTable.h"

#include <span>
#include <string>

namespace plomik::cli {

// What the end of the run needs to know about how the command went so far.
struct RunState {
    bool json = false;        // --json was given
    bool jsonWritten = false; // the command wrote its JSON result already
    std::string command;      // the command's name, for the usage hint
};

// Runs the command line without the program's name; returns the exit status of a success and
// throws a Failure otherwise.
int RunCommandLine(std::span<const std::string> args, RunState& state);

class Secret;

// The password of a command that takes one: with --password-stdin the first line of standard
// input, else PLOMIK_PASSWORD (empty when neither).
void ReadPassword(const ParsedArguments& parsed, Secret& password);

// The handlers of the table's rows (`test`: TestCommand.h).
int Interfaces(const Invocation& invocation, RunState& state);
int Methods(const Invocation& invocation, RunState& state);
int Template(const Invocation& invocation, RunState& state);
int Import(const Invocation& invocation, RunState& state);
int Report(const Invocation& invocation, RunState& state);
int Call(const Invocation& invocation, RunState& state);
int Help(const Invocation& invocation, RunState& state);

} // namespace plomik::cli
