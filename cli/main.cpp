// plomik: the command line over the client library (see docs/cli.md and `plomik --help`).

#include "Commands.h"
#include "Failure.h"
#include "Json.h"
#include "Streams.h"

#include <signal.h>

#include <new>
#include <string>
#include <vector>

namespace {

using namespace plomik::cli;

// The six parts shown when the library said more than a message of no particular type, as the
// tool's message box shows them.
bool IsDetailed(const ErrorRecord& record) {
    return (!record.type.empty() && record.type != "jina-chyba") || record.code != 0 ||
           record.additionalCode != 0 || !record.technicalDescription.empty() ||
           !record.userDescription.empty();
}

void ReportFailure(const Failure& failure, const RunState& state) {
    std::string text = "plomik: " + failure.Message() + "\n";
    if (const auto& record = failure.Record(); record && IsDetailed(*record)) {
        text += "  Typ chyby: " + record->type + "\n";
        text += "  Kód chyby: " + std::to_string(record->code) + "\n";
        text += "  Doplňkový kód: " + std::to_string(record->additionalCode) + "\n";
        text += "  Technický popis: " + record->technicalDescription + "\n";
        text += "  Uživatelský popis: " + record->userDescription + "\n";
    }
    if (failure.Status() == kExitUsage)
        text +=
            "Nápověda: plomik " + (state.command.empty() ? "" : state.command + " ") + "--help\n";
    WriteErr(text);
    if (!state.json || state.jsonWritten || failure.Status() == kExitUsage)
        return;
    Json error{{"message", JsonText(failure.Message())}};
    if (const auto& record = failure.Record()) {
        error["type"] = JsonText(record->type);
        error["code"] = record->code;
        error["additionalCode"] = record->additionalCode;
        error["technicalDescription"] = JsonText(record->technicalDescription);
        error["userDescription"] = JsonText(record->userDescription);
    }
    const Json json{{"error", std::move(error)}, {"exitStatus", failure.Status()}};
    try {
        WriteOut(JsonOutput(json));
    } catch (const Failure&) { // NOLINT(bugprone-empty-catch): the status still tells
    }
}

} // namespace

int main(int argc, char** argv) {
    // A reader that went away makes a write fail with EPIPE, which plomik reports (status 5),
    // instead of ending the program with SIGPIPE.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    RunState state;
    try {
        const std::vector<std::string> args(argv + 1, argv + argc); // NOLINT(*-pointer-arithmetic)
        return RunCommandLine(args, state);
    } catch (const Failure& failure) {
        ReportFailure(failure, state);
        return failure.Status();
    } catch (const std::bad_alloc&) {
        WriteErr("plomik: došla paměť\n");
    } catch (const std::exception& error) {
        WriteErr(std::string("plomik: ") + error.what() + "\n");
    }
    return kExitOther;
}
