#pragma once
// The catalogue's report (GetCatalogueReport): one line per skipped file, "<line> TAB <file> TAB
// <reason>", with control characters and the backslash of <file> and <reason> written as C
// escapes.

#include <string>
#include <string_view>
#include <vector>

namespace plomik::cli {

struct SkippedFile {
    long line = 0; // 0: no line applies
    std::string file;
    std::string reason;
};

std::vector<SkippedFile> ParseCatalogueReport(std::string_view report);

// The report's escapes undone: \t, \n, \r, \\ and \xHH; any other
// backslash stays as it is.
std::string Unescape(std::string_view text);

// The report as a table for people (one line a file: its texts through TerminalText with
// Layout::Escape, on a pipe too), and as JSON for programs.
std::string ReportTable(const std::vector<SkippedFile>& files);
std::string ReportJson(const std::vector<SkippedFile>& files);

} // namespace plomik::cli
