/*
 * Walks the text once from left to right and either copies a character or writes a printable
 * escape in its place, so that the result holds no sequence a terminal would obey. CompleteLength
 * serves callers that get text in blocks: it says where to cut so that no character or CRLF is
 * split between two calls. No state is kept between calls, so the caller keeps the rest.
 */
#include "TerminalText.h"

#include "base/Utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace plomik::cli {

namespace {

// C0 controls and DEL are missing here because TerminalText escapes them as single bytes before it
// decodes anything.
bool IsControl(std::uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void AppendEscape(std::string& out, const char* format, unsigned value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), format, value);
    out.append(text.data());
}

} // namespace

std::string TerminalText(std::string_view text, Layout layout) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A carriage return counts as layout only right before a line break; a lone one, which
        // would let later text overwrite the line, falls through and becomes \x0D.
        if (byte == '\n' || byte == '\t' ||
            (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (layout == Layout::Keep)
                shown.push_back(text[i]);
            else
                shown.append(byte == '\n' ? "\\n" : byte == '\t' ? "\\t" : "\\r");
            ++i;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) {
            AppendEscape(shown, "\\x%02X", byte);
            ++i;
            continue;
        }
        const std::size_t length = base::Utf8SequenceLength(text.substr(i));
        // One invalid byte is escaped and skipped, not the rest of the text, so the loop advances
        // and picks up again at the next valid character.
        if (length == 0) {
            AppendEscape(shown, "\\x%02X", byte);
            ++i;
            continue;
        }
        const std::string_view sequence = text.substr(i, length);
        if (length > 1 && IsControl(base::Utf8CodePoint(sequence, length)))
            AppendEscape(shown, "\\u%04X", base::Utf8CodePoint(sequence, length));
        else
            shown.append(sequence);
        i += length;
    }
    return shown;
}

std::size_t CompleteLength(std::string_view text) {
    std::size_t end = text.size();
    if (end > 0 && text[end - 1] == '\r')
        return end - 1;
    // An unfinished sequence is at most three bytes: a lead byte and up to two continuations.
    for (std::size_t back = 1; back <= 3 && back <= end; ++back) {
        const auto byte = static_cast<unsigned char>(text[end - back]);
        if ((byte & 0xC0U) == 0x80U)
            continue; // a continuation byte: look further back for its lead
        // For "a" E2 80 the lead E2 is found at back 2 and needs 3 bytes, so the result is 1; with
        // its third byte there, back is 3 and all 4 are taken.
        const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return needed > back ? end - back : end;
    }
    return end;
}

std::size_t TextWidth(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
    }));
}

} // namespace plomik::cli
