/*
 * Turns the list of skipped files into a table for people or a JSON array for programs. The table
 * takes two passes: the first escapes the texts and finds the widest cell of the first two
 * columns, the second pads each row to those widths. Both forms keep the order of the input.
 */
#include "CatalogueReport.h"

#include "Json.h"
#include "TerminalText.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace plomik::cli {

namespace {

std::string PadRight(std::string text, std::size_t width) {
    const std::size_t has = TextWidth(text);
    // Text that is already wide enough stays as it is, so the unsigned subtraction can't wrap.
    if (has < width)
        text.append(width - has, ' ');
    return text;
}

std::string PadLeft(const std::string& text, std::size_t width) {
    const std::size_t has = TextWidth(text);
    return std::string(has < width ? width - has : 0, ' ') + text;
}

} // namespace

std::string ReportTable(const std::vector<base::SkippedFile>& files) {
    if (files.empty())
        return "Katalog nepřeskočil žádný soubor.\n";
    const std::string fileHeader = "SOUBOR";
    const std::string lineHeader = "ŘÁDEK";
    std::size_t fileWidth = TextWidth(fileHeader);
    std::size_t lineWidth = TextWidth(lineHeader);
    std::vector<std::array<std::string, 3>> rows;
    rows.reserve(files.size());
    for (const base::SkippedFile& file : files) {
        // Cells are escaped before they are measured, so the widths fit what is printed. A line
        // number of zero or less becomes a dash, as it becomes null in ReportJson.
        rows.push_back({TerminalText(file.file, Layout::Escape),
                        file.line > 0 ? std::to_string(file.line) : "–",
                        TerminalText(file.reason, Layout::Escape)});
        fileWidth = std::max(fileWidth, TextWidth(rows.back()[0]));
        lineWidth = std::max(lineWidth, TextWidth(rows.back()[1]));
    }
    std::string table =
        PadRight(fileHeader, fileWidth) + "  " + PadLeft(lineHeader, lineWidth) + "  DŮVOD\n";
    // The reason is the last column, so it needs no padding.
    for (const auto& [file, line, reason] : rows)
        table += PadRight(file, fileWidth) + "  " + PadLeft(line, lineWidth) + "  " + reason + "\n";
    return table;
}

Json ReportJson(const std::vector<base::SkippedFile>& files) {
    Json array = Json::array();
    for (const base::SkippedFile& file : files) {
        array.push_back({{"file", JsonText(file.file)},
                         {"line", file.line > 0 ? Json(file.line) : Json(nullptr)},
                         {"reason", JsonText(file.reason)}});
    }
    return array;
}

} // namespace plomik::cli
