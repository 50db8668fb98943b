#pragma once
// The catalogue's report (read by base/CatalogueReport.h) as plomik writes it.

#include "Json.h"
#include "base/CatalogueReport.h"

#include <string>
#include <vector>

namespace plomik::cli {

// The report as a table for people (one line a file: its texts through TerminalText with
// Layout::Escape, on a pipe too), and as JSON for programs.
std::string ReportTable(const std::vector<base::SkippedFile>& files);
Json ReportJson(const std::vector<base::SkippedFile>& files);

} // namespace plomik::cli
