// The JSON stream of a run (a line per finished case, also read back by the tool's test window
// and by the parent of `plomik test --jobs`) and the summary. Apart from the XML reports
// (Reports.cpp), so that a program that only reads the stream does not link libxml2.
#include "Reports.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace plomik::suite {

namespace {

using Json = nlohmann::json;

} // namespace

// These words are a format, not just labels: ResultFromJson compares against them and the HTML
// page uses them as CSS classes. The views point to literals and stay valid for the whole program.
std::string_view VerdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Passed:
        return "passed";
    case Verdict::Failed:
        return "failed";
    case Verdict::Error:
        return "error";
    case Verdict::Skipped:
        return "skipped";
    }
    return {};
}

std::string JsonLine(const CaseResult& result) {
    // An explicit array, so that a case without mismatches writes [] and not null.
    Json failures = Json::array();
    for (const Mismatch& mismatch : result.mismatches)
        failures.push_back({{"expectation", mismatch.what},
                            {"expected", mismatch.expected},
                            {"actual", mismatch.actual}});
    const Json object = {{"suite", result.suite},  {"name", result.name},
                         {"file", result.file},    {"result", VerdictName(result.verdict)},
                         {"time", result.seconds}, {"attempts", result.attempts},
                         {"failures", failures},   {"message", result.message},
                         {"answer", result.answer}};
    // The indent of -1 keeps the object on one line, and line breaks inside texts are escaped, so
    // the final "\n" is the only one and a reader can split the stream by lines. Bytes that are
    // not UTF-8 become U+FFFD instead of making dump throw; such a text does not read back
    // unchanged.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Every key is required, since at() throws for a missing one and get() for a wrong type; extra
// keys are ignored. The line's trailing newline is plain whitespace to the parser.
CaseResult ResultFromJson(std::string_view line) {
    try {
        const Json object = Json::parse(line);
        CaseResult result;
        result.suite = object.at("suite").get<std::string>();
        result.name = object.at("name").get<std::string>();
        result.file = object.at("file").get<std::string>();
        // An unknown word throws a std::runtime_error, which the handler below does not catch, so
        // it reaches the caller with its own message.
        const std::string verdict = object.at("result").get<std::string>();
        if (verdict == "passed")
            result.verdict = Verdict::Passed;
        else if (verdict == "failed")
            result.verdict = Verdict::Failed;
        else if (verdict == "error")
            result.verdict = Verdict::Error;
        else if (verdict == "skipped")
            result.verdict = Verdict::Skipped;
        else
            throw std::runtime_error("neznámý výsledek „" + verdict + "“");
        result.seconds = object.at("time").get<double>();
        result.attempts = object.at("attempts").get<int>();
        for (const Json& mismatch : object.at("failures"))
            result.mismatches.push_back({mismatch.at("expectation").get<std::string>(),
                                         mismatch.at("expected").get<std::string>(),
                                         mismatch.at("actual").get<std::string>()});
        result.message = object.at("message").get<std::string>();
        result.answer = object.at("answer").get<std::string>();
        return result;
    } catch (const Json::exception& error) {
        throw std::runtime_error(std::string("výsledek případu není platný JSON: ") + error.what());
    }
}

// Each result raises one counter, while its time is added whatever the verdict. The runner calls
// this as cases finish; Summarize does the same for a finished list.
void Summary::Add(const CaseResult& result) {
    switch (result.verdict) {
    case Verdict::Passed:
        ++passed;
        break;
    case Verdict::Failed:
        ++failed;
        break;
    case Verdict::Error:
        ++errors;
        break;
    case Verdict::Skipped:
        ++skipped;
        break;
    }
    seconds += result.seconds;
}

Summary Summarize(const std::vector<CaseResult>& results) {
    Summary summary;
    for (const CaseResult& result : results)
        summary.Add(result);
    return summary;
}

} // namespace plomik::suite
