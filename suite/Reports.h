#pragma once
// The reports of a run: one JSON object per finished case (a line of a stream, also read back by
// the parent of `plomik test --jobs`), JUnit XML for CI servers, and one self-contained HTML page.

#include "Model.h"
#include "Runner.h"

#include <string>
#include <string_view>
#include <vector>

namespace plomik::suite {

std::string_view VerdictName(Verdict verdict); // passed, failed, error, skipped

// One line: {"suite":…,"name":…,"file":…,"result":…,"time":…,"attempts":…,"failures":[…],
// "message":…,"answer":…}
std::string JsonLine(const CaseResult& result);
// The result that JsonLine wrote; throws std::runtime_error for anything else.
CaseResult ResultFromJson(std::string_view line);

Summary Summarize(const std::vector<CaseResult>& results);

// <testsuites> with one <testsuite> per folder and one <testcase> per case.
std::string JUnitXml(const std::vector<CaseResult>& results);

// A page with no scripts and no styles from elsewhere: the summary, a bar per case for its time,
// each failure with what was expected and what came.
std::string HtmlPage(const std::vector<CaseResult>& results, const std::string& title);

} // namespace plomik::suite
