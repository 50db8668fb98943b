/*
 * Runs test cases and turns their results into terminal lines or a JSON stream, reports and an
 * exit status. Test reads the options, then either runs the cases in this process through
 * BindingPort or, with several jobs and several paths, lets RunChildren start this same program
 * once per path and read the results back from its JSON lines. Both ways end in the same
 * `finished` callback, which feeds the output and the result list, so the summary and the reports
 * do not depend on how the cases ran. The password is read before SIGTERM is held, and the reports
 * are written before the exit status is chosen.
 */
#include "TestCommand.h"

#include "Arguments.h"
#include "Binding.h"
#include "BrelimProduct.h"
#include "Failure.h"
#include "Json.h"
#include "StopSignal.h"
#include "Streams.h"
#include "TerminalText.h"
#include "base/ErrnoText.h"
#include "suite/CaseFile.h"
#include "suite/Reports.h"
#include "suite/Runner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>

extern char** environ; // NOLINT(readability-redundant-declaration): for posix_spawn

namespace plomik::cli {

namespace {

namespace fs = std::filesystem;
using suite::CaseResult;
using suite::Verdict;

constexpr int kMaxJobs = 64;

// The options that a child of --jobs gets as they were given.
constexpr std::array<std::string_view, 5> kPassedOn{"filter", "fail-fast", "keep-answers", "env",
                                                    "var"};

// A failure without a record of its own still becomes one: its message is kept and the other
// fields stay empty or zero.
suite::ErrorRecord ToRecord(const Failure& failure) {
    if (const auto& record = failure.Record())
        return *record;
    return {failure.Message(), {}, 0, 0, {}, {}};
}

// The runner's port over the binding of the library.
class BindingPort : public suite::CallPort {
public:
    // The port only refers to the binding, so the binding must outlive it; Test declares the
    // library before the port for that reason. Each method turns a Failure into a returned record,
    // so a failing call becomes the result of a case and does not end the run by an exception.
    explicit BindingPort(Binding& library) : library_(library) {}

    std::optional<suite::ErrorRecord> SelectInterface(const std::string& name) override {
        // Consecutive cases on the same interface skip the library call.
        if (selected_ == name)
            return std::nullopt;
        try {
            library_.Methods(name);
            // Set only after Methods returned without a Failure, so an interface that failed is
            // tried again for the next case instead of being taken as selected.
            selected_ = name;
            return std::nullopt;
        } catch (const Failure& failure) {
            return ToRecord(failure);
        }
    }
    std::optional<suite::ErrorRecord> SetParameter(std::string_view name,
                                                   const std::string& value) override {
        try {
            library_.SetParameter(name, value);
            return std::nullopt;
        } catch (const Failure& failure) {
            return ToRecord(failure);
        }
    }
    std::optional<suite::ErrorRecord> Call() override {
        try {
            library_.CallWebMethod();
            return std::nullopt;
        } catch (const Failure& failure) {
            return ToRecord(failure);
        }
    }
    [[nodiscard]] bool CanValidateAnswers() const override { return library_.HasValidateAnswer(); }
    Validation ValidateAnswer(const std::string& interfaceName, const std::string& methodName,
                              const std::string& answerFile) override {
        try {
            // The first member is the error and the second the outcome; a validation that could
            // not run fills just the first.
            return {std::nullopt, library_.ValidateAnswer(interfaceName, methodName, answerFile)};
        } catch (const Failure& failure) {
            return {ToRecord(failure), {}};
        }
    }

private:
    Binding& library_;
    std::optional<std::string> selected_;
};

// The port of --list, which makes no call.
class ListingPort : public suite::CallPort {
public:
    // A listing needs a port to hand to suite::Run but must reach no service, so every call here
    // answers with an error record.
    std::optional<suite::ErrorRecord> SelectInterface(const std::string& /*name*/) override {
        return NotHere();
    }
    std::optional<suite::ErrorRecord> SetParameter(std::string_view /*name*/,
                                                   const std::string& /*value*/) override {
        return NotHere();
    }
    std::optional<suite::ErrorRecord> Call() override { return NotHere(); }

private:
    static suite::ErrorRecord NotHere() { return {"výpis případů nic nevolá", {}, 0, 0, {}, {}}; }
};

// A line per case: std::to_chars rather than a stream, whose set-up costs more than the rest of
// the line.
std::string Seconds(double seconds) {
    std::array<char, 64> text{};
    // The last two bytes of the buffer are left out of the range. A value whose digits do not fit,
    // such as 1e300, makes to_chars report an error and is shown as "? s"; 1.5 gives "1.50 s".
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size() - 2, seconds,
                                            std::chars_format::fixed, 2);
    if (error != std::errc())
        return "? s";
    return std::string(text.data(), end) + " s";
}

// What the terminal shows: a line per case, the summary, the first failure's detail.
class Terminal {
public:
    explicit Terminal(bool quiet) : quiet_(quiet), colour_(OutIsTerminal()) {}

    void Finished(const CaseResult& result) {
        // Kept before the quiet check, because the summary shows the first failure also with
        // --json. With parallel children, first means the first to arrive, not the first in the
        // order of the paths.
        if (!first_ && (result.verdict == Verdict::Failed || result.verdict == Verdict::Error))
            first_ = result;
        if (quiet_)
            return;
        std::string word;
        const char* colour = "";
        switch (result.verdict) {
        case Verdict::Passed:
            word = "prošel";
            colour = "\033[32m";
            break;
        case Verdict::Failed:
            word = "SELHAL";
            colour = "\033[31m";
            break;
        case Verdict::Error:
            word = "CHYBA";
            colour = "\033[33m";
            break;
        case Verdict::Skipped:
            word = "přeskočen";
            colour = "\033[90m";
            break;
        }
        // Without a terminal the line carries no colour codes and WriteOut passes the names on
        // unescaped, so a pipe or a file gets them as they are.
        if (!colour_) {
            std::string line =
                result.suite + "/" + result.name + "  " + word + "  " + Seconds(result.seconds);
            if (result.verdict == Verdict::Skipped && !result.message.empty())
                line += "  (" + result.message + ")";
            WriteOut(line + "\n");
            return;
        }
        // On a terminal the colours are ours and go as they are; names and reasons come from
        // the case files and are shown escaped, as everything else plomik writes there.
        std::string line = TerminalText(result.suite + "/" + result.name, Layout::Escape) + "  " +
                           colour + word + "\033[0m  " + Seconds(result.seconds);
        // Escaping with Layout::Escape also keeps a reason that holds a line break on the one line
        // of its case.
        if (result.verdict == Verdict::Skipped && !result.message.empty())
            line += "  (" + TerminalText(result.message, Layout::Escape) + ")";
        WriteOutControl(line + "\n");
    }

    void Summary(const suite::Summary& summary, bool stopped) const {
        std::string text =
            "\nPřípadů: " +
            std::to_string(summary.passed + summary.failed + summary.errors + summary.skipped) +
            ", prošlo: " + std::to_string(summary.passed) +
            ", selhalo: " + std::to_string(summary.failed) +
            ", chyby: " + std::to_string(summary.errors) +
            ", přeskočeno: " + std::to_string(summary.skipped) +
            ", čas: " + Seconds(summary.seconds) + "\n";
        if (stopped)
            text +=
                "Zastaveno signálem SIGTERM po dokončeném případu; další případy se nespustily.\n";
        if (first_) {
            text += "\nPrvní selhání: " + first_->suite + "/" + first_->name + " (" + first_->file +
                    ")\n";
            // The message is shown for an error; a failed case is explained by its mismatches
            // below.
            if (first_->verdict == Verdict::Error)
                text += "  " + first_->message + "\n";
            for (const suite::Mismatch& mismatch : first_->mismatches)
                text += "  " + mismatch.what + "\n    očekáváno: " + mismatch.expected +
                        "\n    přišlo:    " + mismatch.actual + "\n";
            if (!first_->answer.empty())
                text += "  odpověď: " + first_->answer + "\n";
        }
        // With --json the standard output carries the stream alone.
        if (quiet_)
            WriteErr(text);
        else
            WriteOut(text);
    }

private:
    bool quiet_;
    bool colour_;
    // A copy, since the result passed to Finished need not live until the summary; empty while
    // nothing has failed.
    std::optional<CaseResult> first_;
};

int ParseJobs(const std::optional<std::string>& text) {
    if (!text)
        return 1;
    int jobs = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), jobs);
    // The check of `end` refuses trailing text that from_chars would leave unread: "4x" parses as
    // 4 but stops before the end. A number too large for int arrives as an error, and "0" and "65"
    // fail the range.
    if (error != std::errc() || end != text->data() + text->size() || jobs < 1 || jobs > kMaxJobs)
        throw UsageError("--jobs potřebuje celé číslo od 1 do " + std::to_string(kMaxJobs) +
                         ", ne „" + *text + "“");
    return jobs;
}

suite::VariableMap ParseVariables(const ParsedArguments& parsed) {
    static const std::regex kName("[A-Za-z_][A-Za-z0-9_.-]*");
    suite::VariableMap variables;
    for (const auto& [name, value] : parsed.options) {
        if (name != "var")
            continue;
        // Split at the first equals sign, so the value may hold more of them: "url=a=b" sets url
        // to "a=b". The value may be empty, the name may not.
        const std::size_t equals = value.find('=');
        if (equals == std::string::npos || !std::regex_match(value.substr(0, equals), kName))
            throw UsageError("--var potřebuje tvar NÁZEV=HODNOTA s názvem z písmen bez diakritiky, "
                             "číslic a _ . -, ne „" +
                             value + "“");
        // A name given twice keeps its last value.
        variables[value.substr(0, equals)] = value.substr(equals + 1);
    }
    return variables;
}

// ---- --jobs: each top-level PATH in a child `plomik test --json PATH` --------------------------

struct Child {
    // The process must be waited for and `out` closed exactly once; RunChildren does both when it
    // reads the end of the output.
    pid_t pid = -1;
    int out = -1; // its standard output
    // Output read but not yet ended by a line break: a read can stop in the middle of a JSON line,
    // whose rest comes with a later one.
    std::string pending;
};

// The link names the running executable itself, so the children are the same program whatever the
// PATH or the name it was started by.
std::string SelfExecutable() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        throw Failure(kExitOther, "vlastní program nelze najít: " + error.message());
    return self.string();
}

Child StartChild(const std::string& program, const ParsedArguments& parsed, const std::string& path,
                 const Secret& password) {
    std::vector<std::string> args{program, "test", "--json"};
    for (const auto& [name, value] : parsed.options) {
        // Options such as --jobs, --junit and --html stay with the parent: a child runs its one
        // path by itself, and the reports are written once from the results of all children.
        if (std::find(kPassedOn.begin(), kPassedOn.end(), name) == kPassedOn.end())
            continue;
        args.push_back("--" + std::string(name));
        // --fail-fast is a bare switch; a value after it would be read as another argument.
        if (name != "fail-fast")
            args.push_back(value);
    }
    const bool givePassword = !password.Text().empty();
    if (givePassword)
        args.emplace_back("--password-stdin");
    // Ends the options, so that a path beginning with a dash is still taken as a path.
    args.emplace_back("--");
    args.push_back(path);
    // posix_spawn wants an array of plain pointers ended by a null one. They point into the
    // strings of `args`, which must not change or grow from here until the child is started.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::array<int, 2> out{-1, -1};
    std::array<int, 2> in{-1, -1};
    // Close-on-exec keeps these descriptors out of children started later. Otherwise a sibling
    // could hold a write end open, and the end of input or output would not be seen. The two dup2
    // actions give the child its own standard descriptors without that flag.
    if (::pipe2(out.data(), O_CLOEXEC) != 0 || ::pipe2(in.data(), O_CLOEXEC) != 0)
        throw Failure(kExitOther, "nelze vytvořit rouru: " + base::ErrnoText(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    Child child;
    const int status =
        ::posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The child's ends are closed in this process next; with out[1] still open here, reading
    // out[0] would never reach the end after the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // posix_spawn returns the error number instead of setting errno, so the message is made from
    // `status`.
    if (status != 0) {
        ::close(in[1]);
        ::close(out[0]);
        throw Failure(kExitOther, "nelze spustit „" + program + "“: " + base::ErrnoText(status));
    }
    // The password goes through the pipe, never on the child's command line.
    if (givePassword) {
        // The line break ends the one line that the child reads as its password. This copy with
        // the break added is wiped at the end of the block.
        Secret line;
        line.Text() = password.Text() + "\n";
        std::size_t written = 0;
        while (written < line.Text().size()) {
            const ssize_t n =
                ::write(in[1], line.Text().data() + written, line.Text().size() - written);
            if (n <= 0)
                break;
            // A pipe may take just part of the line, so writing goes on from the first byte not
            // yet taken.
            written += static_cast<std::size_t>(n);
        }
    }
    ::close(in[1]);
    child.out = out[0];
    return child;
}

// Runs the top-level paths side by side; each result goes to `finished` as its line arrives.
// Returns the worst status of a child that did not end with 0, 6, 7 or 10 (its own failure, which
// it reported on the shared standard error), else 0. A child ends with 7 only when this process
// passed a stop on to it, and this process then ends as stopped itself.
int RunChildren(const ParsedArguments& parsed, int jobs, const Secret& password,
                const std::function<void(const CaseResult&)>& finished, bool failFast,
                StopSignal& stopSignal) {
    const std::string program = SelfExecutable();
    std::vector<Child> running;
    std::size_t next = 0;
    int worst = 0;
    bool stop = false;
    while (next < parsed.operands.size() || !running.empty()) {
        // Fills the free places up to `jobs`, in the order of the paths. With 5 paths and 2 jobs,
        // two start at once and each one that ends makes room for the next. After a stop no new
        // path is started.
        while (!stop && next < parsed.operands.size() && static_cast<int>(running.size()) < jobs)
            running.push_back(StartChild(program, parsed, parsed.operands[next++], password));
        if (stop && running.empty())
            break;
        std::vector<pollfd> fds;
        fds.reserve(running.size() + 1);
        // Entry i belongs to running[i], so children must not be added or removed between here and
        // the loop that reads them. The stop descriptor goes last to leave these indexes alone;
        // when it is -1, poll ignores the entry.
        for (const Child& child : running)
            fds.push_back({child.out, POLLIN, 0});
        // A stop asked of this process goes on to every child, which ends after its running case.
        if (!stop)
            fds.push_back({stopSignal.Descriptor(), POLLIN, 0});
        // After an interrupted poll the revents are still zero as set above, so no child is read
        // and the loop simply comes round again.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            throw Failure(kExitOther, "poll: " + base::ErrnoText(errno));
        if (!stop && stopSignal.Requested()) {
            stop = true;
            // A child inherits the blocked SIGTERM across the spawn, so a signal that reaches it
            // before it has set up its own StopSignal stays pending and is not lost.
            for (const Child& child : running)
                ::kill(child.pid, SIGTERM);
        }
        // Backwards, because erasing an ended child shifts those after it, which were already
        // handled; the entries still to come keep matching their places in `fds`.
        for (std::size_t i = running.size(); i-- > 0;) {
            // Not compared with POLLIN: a child that has closed its output may report just a
            // hang-up, and that too must lead to the read that finds the end.
            if (fds[i].revents == 0)
                continue;
            Child& child = running[i];
            std::array<char, 8192> block{};
            const ssize_t n = ::read(child.out, block.data(), block.size());
            if (n > 0) {
                child.pending.append(block.data(), static_cast<std::size_t>(n));
                std::size_t newline = 0;
                // One read may bring several lines, or none that is complete; whatever follows the
                // last line break waits in `pending`.
                while ((newline = child.pending.find('\n')) != std::string::npos) {
                    const std::string line = child.pending.substr(0, newline);
                    child.pending.erase(0, newline + 1);
                    if (line.find("\"suite\"") == std::string::npos)
                        continue; // the child's own failure object; its message is on stderr
                    const CaseResult result = suite::ResultFromJson(line);
                    // Ends the starting of further paths. Children already running are not
                    // signalled here; they got --fail-fast themselves, and their results are still
                    // collected.
                    if (failFast &&
                        (result.verdict == Verdict::Failed || result.verdict == Verdict::Error))
                        stop = true;
                    finished(result);
                }
                // One read for each ready child a round, so that a talkative one does not hold up
                // the others; poll reports it again at once if more is waiting.
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            ::close(child.out);
            int status = 0;
            // Waits after the end of the output, so that the child leaves no zombie and its status
            // can be judged; an interrupted wait is repeated.
            while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
            }
            // A child killed by a signal has no exit status and counts as kExitOther.
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : kExitOther;
            // Failed and erroneous cases are already known from the result lines, so these
            // statuses must not count as a failure of the child itself.
            if (code != kExitSuccess && code != kExitExpectationFailed &&
                code != suite::kRunNotRun && code != kExitStopped)
                worst = std::max(worst, code);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return worst;
}

} // namespace

// After the opening (CommandTable.h): its options are the `test` row's.
int Test(const Invocation& invocation, RunState& state) {
    const ParsedArguments& parsed = invocation.parsed;
    const int jobs = ParseJobs(parsed.Value("jobs"));
    suite::RunOptions options;
    for (const std::string& operand : parsed.operands)
        options.paths.emplace_back(operand);
    options.variables = ParseVariables(parsed);
    options.filter = parsed.Value("filter").value_or(std::string());
    options.failFast = parsed.Has("fail-fast");
    if (const auto keep = parsed.Value("keep-answers")) {
        // A folder that already exists is no error here.
        std::error_code error;
        fs::create_directories(*keep, error);
        if (error)
            throw Failure(kExitLocalFile,
                          "složku pro odpovědi „" + *keep + "“ nelze vytvořit: " + error.message());
        options.keepAnswers = fs::absolute(*keep);
    }
    if (const auto env = parsed.Value("env")) {
        try {
            options.environment = suite::LoadSettings(*env);
        } catch (const suite::CaseFileError& error) {
            // A settings file that cannot be loaded ends the run before any case, with a message
            // that tells it from a faulty case file.
            throw Failure(10, std::string("soubor prostředí: ") + error.what());
        }
    }

    if (parsed.Has("list")) {
        // The cases as a run would take them, without the library and without a call.
        options.listOnly = true;
        suite::RunListener listener;
        listener.listed = [&](const std::string& suiteName, const std::string& name,
                              const std::string& file) {
            if (state.json)
                WriteOut(JsonOutput(Json{{"suite", JsonText(suiteName)},
                                         {"name", JsonText(name)},
                                         {"file", JsonText(file)}}));
            else
                WriteOut(suiteName + "/" + name + "\n");
        };
        ListingPort port;
        suite::Run(options, port, listener);
        return kExitSuccess;
    }

    std::vector<CaseResult> results;
    Terminal terminal(state.json);
    // The one place where results enter this process's output, whether they come from suite::Run
    // or from a child. With --json the line goes out at once, so a reader can follow the run.
    const std::function<void(const CaseResult&)> finished = [&](const CaseResult& result) {
        if (state.json) {
            WriteOut(suite::JsonLine(result));
            state.jsonWritten = true;
        }
        terminal.Finished(result);
        results.push_back(result);
    };

    Secret password;
    int childFailure = 0;
    std::optional<StopSignal> stopSignal; // held from the first case to the last report
    // With a single path there is nothing to share out, so even --jobs 8 runs it in this process.
    if (jobs > 1 && parsed.operands.size() > 1) {
        // Read before SIGTERM is held: while the program waits at the prompt the signal still ends
        // it, whereas once held it would wait for a check between cases that never comes.
        ReadPassword(parsed, password);
        stopSignal.emplace();
        childFailure = RunChildren(parsed, jobs, password, finished, options.failFast, *stopSignal);
        // Not earlier: RunChildren needs the password for each child it starts, up to the last
        // path.
        password.Wipe();
    } else {
        Binding library(brelim::kLibraryFile);
        ReadPassword(parsed, password);
        stopSignal.emplace();
        options.stopRequested = [&stopSignal] { return stopSignal->Requested(); };
        // A pointer, not a copy: the password must stay unwiped until suite::Run returns.
        options.password = &password.Text();
        // Removed with everything in it at the end of this block, so nothing after it may rely on
        // files in the work folder.
        const TempFolder work;
        options.workFolder = work.Path();
        BindingPort port(library);
        suite::RunListener listener;
        listener.finished = finished;
        suite::Run(options, port, listener);
        password.Wipe();
    }

    const suite::Summary summary = suite::Summarize(results);
    // Both branches above have set `stopSignal`, so it can be read here without a check.
    terminal.Summary(summary, stopSignal->Requested());
    const std::string title = "Plomik – výsledky testů";
    // Written before any status is returned or thrown, so that a run with failures, a failed child
    // or a stop still leaves its reports.
    if (const auto junit = parsed.Value("junit"))
        WriteFile(*junit, suite::JUnitXml(results));
    if (const auto html = parsed.Value("html"))
        WriteFile(*html, suite::HtmlPage(results, title));
    // The order decides what the caller sees: a child's own failure first, then errors, then
    // failed cases, then a stop. A stopped run with 1 failed case therefore ends with
    // kExitExpectationFailed, not kExitStopped.
    if (childFailure != 0)
        throw Failure(childFailure, "některý souběžný běh skončil chybou (viz výše)");
    if (summary.errors > 0)
        return suite::kRunNotRun;
    if (summary.failed > 0)
        return kExitExpectationFailed;
    if (stopSignal->Requested())
        return kExitStopped;
    return kExitSuccess;
}

} // namespace plomik::cli
