#pragma once
// Reading the client library's catalogue report (GetCatalogueReport): one line per skipped file,
// "<line> TAB <file> TAB <reason>", with control characters and the backslash of <file> and
// <reason> written as C escapes. The tool's mark of skipped files and plomik's report both read
// it here.

#include <string>
#include <string_view>
#include <vector>

namespace base {

struct SkippedFile {
    long line = 0; // 0: no line applies
    std::string file;
    std::string reason;
};

// The report's files, their texts unescaped. A line not in the report's form is kept whole,
// unescaped, as the reason of a file without name or line: nothing is dropped.
std::vector<SkippedFile> ReadCatalogueReport(std::string_view report);

// The report's escapes undone: \t, \n, \r, \\ and \xHH; any other backslash stays as it is.
std::string UnescapeReportText(std::string_view text);

} // namespace base
