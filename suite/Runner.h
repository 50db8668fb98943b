#pragma once
// Runs cases and suites over a CallPort: a folder is a suite (its cases in file-name order, then
// its subfolders as suites of their own), its suite.toml gives parameters and variables that
// every case inherits; captures flow from case to case within one folder.

#include "Model.h"
#include "Port.h"
#include "Variables.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plomik::suite {

struct RunOptions {
    std::vector<std::filesystem::path> paths; // case files and suite folders
    Settings environment;                     // --env FILE
    VariableMap variables;                    // --var name=value
    const std::string* password = nullptr;    // set as "Pwd" before each call; never stored
    std::string filter;                       // only cases whose "suite/name" contains it
    bool failFast = false;
    std::optional<std::filesystem::path> keepAnswers; // else answers go to `workFolder`
    std::filesystem::path workFolder;                 // requests and unkept answers
    // Asked before each case: true ends the run there (the running case has finished).
    std::function<bool()> stopRequested;
    // Walks the paths as a run would and gives each case that would run to `listed`, with no
    // call: what `plomik test --list` prints.
    bool listOnly = false;
};

struct Summary {
    int passed = 0;
    int failed = 0;
    int errors = 0;
    int skipped = 0;
    double seconds = 0;

    // Counts one finished case.
    void Add(const CaseResult& result);
};

// Called with each case before its call and with each result as it finishes.
struct RunListener {
    std::function<void(const std::string& suite, const std::string& name)> started;
    std::function<void(const CaseResult&)> finished;
    std::function<void(const std::string& suite, const std::string& name, const std::string& file)>
        listed;
};

Summary Run(const RunOptions& options, CallPort& port, const RunListener& listener);

} // namespace plomik::suite
