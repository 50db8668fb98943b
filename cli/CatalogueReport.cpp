#include "CatalogueReport.h"

#include "Json.h"
#include "TerminalText.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace plomik::cli {

namespace {

// Characters on the screen (one per UTF-8 character).
std::size_t Width(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
    }));
}

std::string PadRight(std::string text, std::size_t width) {
    const std::size_t has = Width(text);
    if (has < width)
        text.append(width - has, ' ');
    return text;
}

std::string PadLeft(const std::string& text, std::size_t width) {
    const std::size_t has = Width(text);
    return std::string(has < width ? width - has : 0, ' ') + text;
}

} // namespace

std::string ReportTable(const std::vector<base::SkippedFile>& files) {
    if (files.empty())
        return "Katalog nepřeskočil žádný soubor.\n";
    const std::string fileHeader = "SOUBOR";
    const std::string lineHeader = "ŘÁDEK";
    std::size_t fileWidth = Width(fileHeader);
    std::size_t lineWidth = Width(lineHeader);
    std::vector<std::array<std::string, 3>> rows;
    rows.reserve(files.size());
    for (const base::SkippedFile& file : files) {
        rows.push_back({TerminalText(file.file, Layout::Escape),
                        file.line > 0 ? std::to_string(file.line) : "–",
                        TerminalText(file.reason, Layout::Escape)});
        fileWidth = std::max(fileWidth, Width(rows.back()[0]));
        lineWidth = std::max(lineWidth, Width(rows.back()[1]));
    }
    std::string table =
        PadRight(fileHeader, fileWidth) + "  " + PadLeft(lineHeader, lineWidth) + "  DŮVOD\n";
    for (const auto& [file, line, reason] : rows)
        table += PadRight(file, fileWidth) + "  " + PadLeft(line, lineWidth) + "  " + reason + "\n";
    return table;
}

std::string ReportJson(const std::vector<base::SkippedFile>& files) {
    std::string json = "[";
    for (std::size_t i = 0; i < files.size(); ++i) {
        const base::SkippedFile& file = files[i];
        json += i > 0 ? ",\n " : "\n ";
        json += "{\"file\":" + JsonString(file.file) +
                ",\"line\":" + (file.line > 0 ? std::to_string(file.line) : "null") +
                ",\"reason\":" + JsonString(file.reason) + "}";
    }
    json += files.empty() ? "]\n" : "\n]\n";
    return json;
}

} // namespace plomik::cli
