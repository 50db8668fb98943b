#pragma once
// The commands of plomik.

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

} // namespace plomik::cli
