#include "base/CatalogueReport.h"

#include "base/Hex.h"

#include <charconv>

namespace base {

std::string UnescapeReportText(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain.push_back(text[i]);
            continue;
        }
        const char next = text[i + 1];
        switch (next) {
        case 't':
            plain.push_back('\t');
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
        plain.push_back('\\');
    }
    return plain;
}

std::vector<SkippedFile> ReadCatalogueReport(std::string_view report) {
    std::vector<SkippedFile> files;
    while (!report.empty()) {
        const std::size_t end = report.find('\n');
        std::string_view line = report.substr(0, end);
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
        if (secondTab == std::string_view::npos || error != std::errc() ||
            rest != number.data() + number.size()) {
            // Not in the report's form: kept whole as the reason, nothing dropped.
            file.reason = UnescapeReportText(line);
        } else {
            file.line = value;
            file.file = UnescapeReportText(line.substr(firstTab + 1, secondTab - firstTab - 1));
            file.reason = UnescapeReportText(line.substr(secondTab + 1));
        }
        files.push_back(std::move(file));
    }
    return files;
}

} // namespace base
