#include "Runner.h"

#include "CaseFile.h"
#include "Expectations.h"
#include "quendarix/QuendarixParameters.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace plomik::suite {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kAnswerName = "odpoved.xml";
constexpr const char* kRequestName = "pozadavek.xml";

// The steady clock never goes back, so a change of the system time during a run cannot give a
// negative duration.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A case file's request as read once: its text (variables not yet filled in), or why it could not
// be read.
struct Request {
    std::string text;
    std::optional<std::string> error;
};

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof())
        throw std::runtime_error("požadavek „" + file.string() + "“ nelze číst");
    return text.str();
}

// The request of a case file, read when the first of its cases is called (one listed, skipped or
// filtered out reads nothing) and kept for its other data rows.
class CaseRequest {
public:
    explicit CaseRequest(const Case& testCase) : case_(testCase) {}

    const Request& Get() {
        if (read_)
            return *read_;
        Request& read = read_.emplace();
        if (case_.requestFile) {
            try {
                read.text = ReadText(*case_.requestFile);
            } catch (const std::runtime_error& failure) {
                read.error = failure.what();
            }
        } else {
            read.text = case_.requestText.value_or(std::string());
        }
        return read;
    }

private:
    const Case& case_;
    std::optional<Request> read_;
};

// What a folder passes on to its cases and its subfolders.
struct Inherited {
    std::vector<Settings> suites; // outer first
};

class SuiteRun {
public:
    SuiteRun(const RunOptions& options, CallPort& port, const RunListener& listener)
        : options_(options), port_(port), listener_(listener) {}

    void RunPath(const fs::path& path) {
        std::error_code error;
        const fs::path clean = path.lexically_normal();
        // A trailing slash leaves an empty file name after normalizing: "cases/" becomes "cases"
        // here, so that the name and parent taken from it below are the right ones.
        const fs::path named = clean.filename().empty() ? clean.parent_path() : clean;
        if (fs::is_directory(named, error)) {
            RunFolder(named, FolderName(named), {});
            return;
        }
        // A missing path becomes an error result, not an exception, so the other paths of the run
        // still get their turn.
        if (!fs::is_regular_file(named, error)) {
            Report(ErrorResult(FolderName(named.parent_path()), named.stem().string(), named,
                               "soubor ani složka „" + named.string() + "“ neexistuje"));
            return;
        }
        // A case given alone is in the suite of its folder, with that folder's suite file.
        Inherited inherited;
        const std::string suiteName = FolderName(named.parent_path());
        // Only the suite file beside the case is read, not those of folders further up, so a case
        // that relies on an outer suite file may behave differently when run alone.
        if (!LoadSuiteFile(named.parent_path(), suiteName, inherited))
            return;
        VariableMap captures;
        RunCaseFile(named, suiteName, inherited, captures);
    }

    [[nodiscard]] const Summary& Totals() const { return summary_; }
    // True once the run is to end: --fail-fast after a failure, or a stop asked for.
    bool Stopped() {
        if (!stopped_ && options_.stopRequested && options_.stopRequested())
            stopped_ = true;
        return stopped_;
    }

private:
    // A folder's name, also for "", "." and ".." (the folder they stand for).
    static std::string FolderName(const fs::path& folder) {
        // Made absolute and normalized first, since "." has no name of its own: in /home/x it
        // becomes "/home/x/", whose file name is empty, so the parent's name "x" is taken. The
        // root has no name even then and yields "/".
        std::error_code error;
        const fs::path whole =
            fs::absolute(folder.empty() ? fs::path(".") : folder, error).lexically_normal();
        const fs::path name =
            whole.filename().empty() ? whole.parent_path().filename() : whole.filename();
        return name.empty() ? std::string("/") : name.string();
    }

    // Appends the folder's settings to the chain. No suite file is fine and leaves the chain as it
    // was. False means that the file did not load and its error is already reported, so the caller
    // must leave the folder without running anything in it.
    bool LoadSuiteFile(const fs::path& folder, const std::string& suiteName, Inherited& inherited) {
        const fs::path file = folder / kSuiteFileName;
        std::error_code error;
        if (!fs::exists(file, error))
            return true;
        try {
            inherited.suites.push_back(LoadSettings(file));
            return true;
        } catch (const CaseFileError& failure) {
            Report(ErrorResult(suiteName, "suite", file, failure.what()));
            return false;
        }
    }

    void RunFolder(const fs::path& folder, const std::string& suiteName, Inherited inherited) {
        if (!LoadSuiteFile(folder, suiteName, inherited))
            return;
        std::vector<fs::path> cases;
        std::vector<fs::path> folders;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const fs::path& entry = it->path();
            if (it->is_directory())
                folders.push_back(entry);
            else if (entry.extension() == ".toml" && entry.filename() != kSuiteFileName)
                cases.push_back(entry);
        }
        if (error) {
            Report(
                ErrorResult(suiteName, "suite", folder, "složku nelze číst: " + error.message()));
            return;
        }
        std::sort(cases.begin(), cases.end());
        std::sort(folders.begin(), folders.end());
        VariableMap captures;
        for (const fs::path& file : cases) {
            if (Stopped())
                return;
            RunCaseFile(file, suiteName, inherited, captures);
        }
        for (const fs::path& sub : folders) {
            if (Stopped())
                return;
            RunFolder(sub, suiteName + "/" + sub.filename().string(), inherited);
        }
    }

    void RunCaseFile(const fs::path& file, const std::string& suiteName, const Inherited& inherited,
                     VariableMap& captures) {
        const std::string stem = file.stem().string();
        Case testCase;
        try {
            testCase = LoadCase(file);
        } catch (const CaseFileError& failure) {
            if (Selected(suiteName, stem))
                Report(ErrorResult(suiteName, stem, file, failure.what()));
            return;
        }
        CaseRequest request(testCase);
        if (!testCase.data) {
            if (Selected(suiteName, testCase.name))
                RunCase(testCase, request, suiteName, inherited, captures);
            return;
        }
        std::vector<VariableMap> rows;
        try {
            rows = ReadCsv(*testCase.data);
        } catch (const std::runtime_error& failure) {
            if (Selected(suiteName, stem))
                Report(ErrorResult(suiteName, stem, file, failure.what()));
            return;
        }
        for (std::size_t i = 0; i < rows.size() && !Stopped(); ++i) {
            Case row = testCase;
            row.name = stem + " [" + std::to_string(i + 1) + "]";
            row.row = std::move(rows[i]);
            if (Selected(suiteName, row.name))
                RunCase(row, request, suiteName, inherited, captures);
        }
    }

    // A plain substring match over the joined name: the filter "api/login" selects "login [2]" in
    // the suite "smoke/api". Cases left out are not reported and do not count as skipped.
    [[nodiscard]] bool Selected(const std::string& suiteName, const std::string& name) const {
        return options_.filter.empty() ||
               (suiteName + "/" + name).find(options_.filter) != std::string::npos;
    }

    static CaseResult ErrorResult(const std::string& suiteName, const std::string& name,
                                  const fs::path& file, const std::string& message) {
        CaseResult result;
        result.suite = suiteName;
        result.name = name;
        result.file = file.string();
        result.verdict = Verdict::Error;
        result.message = message;
        return result;
    }

    void Report(const CaseResult& result) {
        if (options_.listOnly) {
            if (listener_.listed)
                listener_.listed(result.suite, result.name, result.file);
            return;
        }
        summary_.Add(result);
        if (options_.failFast &&
            (result.verdict == Verdict::Failed || result.verdict == Verdict::Error))
            stopped_ = true;
        if (listener_.finished)
            listener_.finished(result);
    }

    // The answer file of this case. Under --keep-answers, and for a case that counts MTOM
    // attachments or lets the library save them, a folder of its own (by suite and name, or
    // numbered in the work folder), emptied first so that no file of an earlier run is counted.
    // Otherwise one answer file in the work folder for every case: Fresh() removes it before each
    // call, so that a call that writes no answer is never judged on the one before.
    [[nodiscard]] fs::path AnswerFile(const std::string& suiteName, const std::string& name,
                                      bool ownFolder) {
        if (!options_.keepAnswers && !ownFolder)
            return options_.workFolder / kAnswerName;
        fs::path folder = options_.keepAnswers ? *options_.keepAnswers / fs::path(suiteName) / name
                                               : options_.workFolder / std::to_string(++counter_);
        fs::remove_all(folder);
        fs::create_directories(folder);
        return folder / kAnswerName;
    }

    // Before each attempt: nothing of an earlier call where the answer goes.
    static void Fresh(const fs::path& answer, bool ownFolder) {
        std::error_code ignored;
        if (ownFolder) {
            fs::remove_all(answer.parent_path(), ignored);
            fs::create_directories(answer.parent_path(), ignored);
        } else {
            fs::remove(answer, ignored);
        }
    }

    // The filled-in request goes to one file in the work folder, written only when it differs
    // from what that file holds already (cases of one request without variables write it once).
    std::optional<std::string> WriteRequest(const fs::path& file, const std::string& request) {
        if (written_ && *written_ == request)
            return std::nullopt;
        written_.reset();
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << request;
        if (!out.flush())
            return "požadavek nelze zapsat do „" + file.string() + "“";
        written_ = request;
        return std::nullopt;
    }

    // Every parameter of the table: the case's value over the environment's over the suites'
    // (inner over outer), each with its variables filled in; paths relative to their file.
    std::map<std::string, std::string> Parameters(const Case& testCase, const Inherited& inherited,
                                                  const VariableMap& variables) const {
        // Whole ParameterValue objects are merged, not just their texts, so the winning value
        // keeps the folder of the file it came from. Later writes win, which is why the loops run
        // from the weakest source to the strongest.
        std::map<std::string, ParameterValue> merged;
        for (const Settings& suite : inherited.suites)
            for (const auto& [name, value] : suite.parameters)
                merged[name] = value;
        for (const auto& [name, value] : options_.environment.parameters)
            merged[name] = value;
        for (const auto& [name, value] : testCase.parameters)
            merged[name] = value;
        std::map<std::string, std::string> values;
        for (const auto& [name, value] : merged) {
            std::string text = Expand(value.value, variables);
            // Tested after expansion, so a variable that holds an absolute path is left alone.
            // With the folder "suite", "certs/a.pem" becomes "suite/certs/a.pem". An empty text
            // stays empty instead of turning into the folder itself.
            if (!value.folder.empty() && !text.empty() && fs::path(text).is_relative())
                text = (value.folder / text).string();
            values[name] = std::move(text);
        }
        return values;
    }

    // Precedence, weakest first: suites from outer to inner, the environment file, the variables
    // of the options, captures, the data row. If a suite sets id=1, an earlier case captured id=2
    // and the row has id=3, the case sees 3.
    VariableMap Variables(const Case& testCase, const Inherited& inherited,
                          const VariableMap& captures) const {
        VariableMap variables;
        for (const Settings& suite : inherited.suites)
            for (const auto& [name, value] : suite.variables)
                variables[name] = value;
        for (const auto& [name, value] : options_.environment.variables)
            variables[name] = value;
        for (const auto& [name, value] : options_.variables)
            variables[name] = value;
        for (const auto& [name, value] : captures)
            variables[name] = value;
        for (const auto& [name, value] : testCase.row)
            variables[name] = value;
        return variables;
    }

    void RunCase(const Case& testCase, CaseRequest& caseRequest, const std::string& suiteName,
                 const Inherited& inherited, VariableMap& captures) {
        CaseResult result;
        result.suite = suiteName;
        result.name = testCase.name;
        result.file = testCase.file.string();
        if (options_.listOnly) {
            Report(result);
            return;
        }
        if (testCase.skip) {
            result.verdict = Verdict::Skipped;
            result.message = *testCase.skip;
            Report(result);
            return;
        }
        if (listener_.started)
            listener_.started(suiteName, testCase.name);
        const Clock::time_point start = Clock::now();
        std::map<std::string, std::string> parameters;
        std::string request;
        fs::path answer;
        // Attachments are counted as the files the library saves beside the answer.
        const bool mtom = testCase.expect.attachmentCount || !testCase.expect.attachments.empty();
        // Where the library may save attachments, the answer gets a folder of its own.
        bool ownFolder = mtom;
        Case expanded = testCase; // its expectations with their variables filled in
        try {
            const VariableMap variables = Variables(testCase, inherited, captures);
            for (XPathExpectation& check : expanded.expect.xpaths) {
                check.path = Expand(check.path, variables);
                check.text = Expand(check.text, variables);
            }
            for (auto& [name, path] : expanded.captures)
                path = Expand(path, variables);
            parameters = Parameters(testCase, inherited, variables);
            const Request& read = caseRequest.Get();
            if (read.error)
                throw std::runtime_error(*read.error);
            request = Expand(read.text, variables);
            if (const auto files = parameters.find("UseMtomFiles"); files != parameters.end())
                ownFolder = ownFolder || (!files->second.empty() && files->second != "false" &&
                                          files->second != "0");
            answer = AnswerFile(suiteName, testCase.name, ownFolder);
        } catch (const std::exception& failure) {
            result.verdict = Verdict::Error;
            result.message = failure.what();
            result.seconds = SecondsSince(start);
            Report(result);
            return;
        }
        const fs::path requestFile = options_.workFolder / kRequestName;
        if (auto failure = WriteRequest(requestFile, request)) {
            result.verdict = Verdict::Error;
            result.message = *failure;
            Report(result);
            return;
        }
        parameters["Method"] = testCase.method;
        parameters["InputFile"] = requestFile.string();
        parameters["OutputFile"] = answer.string();
        if (mtom && parameters.count("UseMtomFiles") == 0)
            parameters["UseMtomFiles"] = "true";

        for (int attempt = 1; attempt <= testCase.repeat.times; ++attempt) {
            result.attempts = attempt;
            if (attempt > 1)
                std::this_thread::sleep_for(
                    std::chrono::duration<double>(testCase.repeat.intervalSeconds));
            if (attempt > 1 || (!options_.keepAnswers && !ownFolder))
                Fresh(answer, options_.keepAnswers || ownFolder);
            if (testCase.expect.schemaValid && !port_.CanValidateAnswers()) {
                result.verdict = Verdict::Error;
                result.message =
                    "knihovna neumí ověřit odpověď podle schématu WSDL (schema_valid): "
                    "nemá volitelnou funkci ValidateAnswer";
                break;
            }
            const std::optional<std::string> setupError = Prepare(expanded, parameters);
            if (setupError) {
                Send(quendarix::NameOf(quendarix::Param::Pwd).name, std::string());
                result.verdict = Verdict::Error;
                result.message = *setupError;
                break;
            }
            CallOutcome outcome;
            outcome.answer = answer;
            const Clock::time_point callStart = Clock::now();
            outcome.error = port_.Call();
            outcome.seconds = SecondsSince(callStart);
            Send(quendarix::NameOf(quendarix::Param::Pwd).name, std::string());
            if (testCase.expect.schemaValid) {
                std::error_code error;
                if (fs::is_regular_file(answer, error)) {
                    CallPort::Validation validation = port_.ValidateAnswer(
                        testCase.interfaceName, testCase.method, answer.string());
                    if (validation.error) {
                        result.verdict = Verdict::Error;
                        result.message = "odpověď nelze ověřit podle schématu WSDL: " +
                                         validation.error->message;
                        break;
                    }
                    outcome.schemaReason = std::move(validation.reason);
                }
            }
            VariableMap captured;
            result.mismatches = Judge(expanded, outcome, captured, reader_);
            result.verdict = result.mismatches.empty() ? Verdict::Passed : Verdict::Failed;
            if (result.mismatches.empty()) {
                for (auto& [name, value] : captured)
                    captures[name] = std::move(value);
                break;
            }
        }
        result.seconds = SecondsSince(start);
        std::error_code error;
        if (options_.keepAnswers && fs::exists(answer, error))
            result.answer = answer.string();
        Report(result);
    }

    // The interface and every parameter of the table, the password from the options.
    std::optional<std::string> Prepare(const Case& testCase,
                                       const std::map<std::string, std::string>& parameters) {
        if (auto error = port_.SelectInterface(testCase.interfaceName))
            return error->message;
        for (const auto& row : quendarix::kParameterNames) {
            std::string value;
            if (row.param == quendarix::Param::Pwd) {
                if (options_.password != nullptr)
                    value = *options_.password;
            } else if (const auto found = parameters.find(std::string(row.name));
                       found != parameters.end()) {
                value = found->second;
            }
            if (auto error = Send(row.name, value))
                return "parametr " + std::string(row.name) + ": " + error->message;
        }
        return std::nullopt;
    }

    // A parameter holds in the library until it is set again, so one that has the value sent
    // last is not sent again (most cases of a suite differ in a few parameters only). The
    // password is always sent and never kept here.
    std::optional<ErrorRecord> Send(std::string_view name, const std::string& value) {
        if (name == quendarix::NameOf(quendarix::Param::Pwd).name)
            return port_.SetParameter(name, value);
        const auto found = sent_.find(name);
        if (found != sent_.end() && found->second == value)
            return std::nullopt;
        auto error = port_.SetParameter(name, value);
        if (error) {
            if (found != sent_.end())
                sent_.erase(found);
        } else if (found != sent_.end()) {
            found->second = value;
        } else {
            sent_.emplace(std::string(name), value);
        }
        return error;
    }

    const RunOptions& options_;
    CallPort& port_;
    const RunListener& listener_;
    Summary summary_;
    bool stopped_ = false;
    int counter_ = 0;
    std::optional<std::string> written_; // what the request file holds
    AnswerReader reader_;
    std::map<std::string, std::string, std::less<>> sent_; // the value of each parameter set
};

} // namespace

// One SuiteRun serves all paths, so with `failFast` a failure in one path also keeps the following
// ones from starting. Without paths the summary is all zeros.
Summary Run(const RunOptions& options, CallPort& port, const RunListener& listener) {
    SuiteRun run(options, port, listener);
    for (const fs::path& path : options.paths) {
        if (run.Stopped())
            break;
        run.RunPath(path);
    }
    return run.Totals();
}

} // namespace plomik::suite
