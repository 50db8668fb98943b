/*
 * Turns the library's report of skipped files into records and formats them as a table or as JSON.
 * ParseCatalogueReport cuts the text into lines and tab-separated fields before it calls Unescape,
 * so an escaped tab or line break inside a name cannot be taken for a separator. Both formatters
 * read the same records and escape the texts again for their own output, through TerminalText for
 * the table and JsonString for JSON.
 */
#include "CatalogueReport.h"

#include "Json.h"
#include "TerminalText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace plomik::cli {

namespace {

// Returns -1 for a character that is no hexadecimal digit, which Unescape tests before it uses the
// value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Characters on the screen (one per UTF-8 character).
std::size_t Width(std::string_view text) {
    // Continuation bytes have the form 10xxxxxx and are not counted: "ŘÁDEK" is seven bytes but
    // five characters, and padding by bytes would shift the column.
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

std::string Unescape(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain.push_back(text[i]);
            continue;
        }
        const char next = text[i + 1];
        switch (next) {
        case 't':
            plain.push_back('\t');
            // This step moves onto the escape letter, and the loop's own step moves past it.
            ++i;
            continue;
        case 'n':
            plain.push_back('\n');
            ++i;
            continue;
        case 'r':
            plain.push_back('\r');
            ++i;
            continue;
        case '\\':
            plain.push_back('\\');
            ++i;
            continue;
        case 'x':
            // Both digits must exist and be valid: for "\x41" they give 4 * 16 + 1 = 65, the
            // letter A.
            if (i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
                plain.push_back(
                    static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3])));
                i += 3;
                continue;
            }
            break;
        default:
            break;
        }
        // An unknown or incomplete escape keeps its backslash, and the next round copies the
        // character after it, so "\q" stays "\q".
        plain.push_back('\\');
    }
    return plain;
}

std::vector<SkippedFile> ParseCatalogueReport(std::string_view report) {
    std::vector<SkippedFile> files;
    while (!report.empty()) {
        const std::size_t end = report.find('\n');
        std::string_view line = report.substr(0, end);
        // A last line without a line break takes the whole rest, and removing all of it ends the
        // loop.
        report.remove_prefix(end == std::string_view::npos ? report.size() : end + 1);
        if (line.empty())
            continue;
        SkippedFile file;
        const std::size_t firstTab = line.find('\t');
        const std::size_t secondTab =
            firstTab == std::string_view::npos ? firstTab : line.find('\t', firstTab + 1);
        const std::string_view number = line.substr(0, firstTab);
        long value = 0;
        const auto [rest, error] =
            std::from_chars(number.data(), number.data() + number.size(), value);
        // The whole first field must be a number: "12x" parses as 12 but leaves a rest, and an
        // empty field is an error, so either line is kept whole.
        if (secondTab == std::string_view::npos || error != std::errc() ||
            rest != number.data() + number.size()) {
            // Not in the report's form: kept whole as the reason, nothing dropped.
            file.reason = Unescape(line);
        } else {
            file.line = value;
            file.file = Unescape(line.substr(firstTab + 1, secondTab - firstTab - 1));
            // The reason runs to the end of the line, so further tabs in it are kept.
            file.reason = Unescape(line.substr(secondTab + 1));
        }
        files.push_back(std::move(file));
    }
    return files;
}

std::string ReportTable(const std::vector<SkippedFile>& files) {
    if (files.empty())
        return "Katalog nepřeskočil žádný soubor.\n";
    const std::string fileHeader = "SOUBOR";
    const std::string lineHeader = "ŘÁDEK";
    std::size_t fileWidth = Width(fileHeader);
    std::size_t lineWidth = Width(lineHeader);
    std::vector<std::array<std::string, 3>> rows;
    rows.reserve(files.size());
    for (const SkippedFile& file : files) {
        // Widths are measured on the escaped texts, since those are what the table shows. A line
        // number of 0 or less becomes a dash.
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

std::string ReportJson(const std::vector<SkippedFile>& files) {
    std::string json = "[";
    for (std::size_t i = 0; i < files.size(); ++i) {
        const SkippedFile& file = files[i];
        json += i > 0 ? ",\n " : "\n ";
        json += "{\"file\":" + JsonString(file.file) +
                ",\"line\":" + (file.line > 0 ? std::to_string(file.line) : "null") +
                ",\"reason\":" + JsonString(file.reason) + "}";
    }
    // An empty list gives "[]" on one line; otherwise the closing bracket gets a line of its own.
    json += files.empty() ? "]\n" : "\n]\n";
    return json;
}

} // namespace plomik::cli
