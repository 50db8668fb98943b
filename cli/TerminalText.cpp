#include "TerminalText.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace plomik::cli {

namespace {

// The length of the valid UTF-8 sequence that begins `text` (1 to 4), or 0 when none does
// (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
std::size_t SequenceLength(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(0);
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

std::uint32_t CodePoint(std::string_view sequence) {
    const auto byte = [&sequence](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(sequence[i]));
    };
    switch (sequence.size()) {
    case 2:
        return ((byte(0) & 0x1FU) << 6U) | (byte(1) & 0x3FU);
    case 3:
        return ((byte(0) & 0x0FU) << 12U) | ((byte(1) & 0x3FU) << 6U) | (byte(2) & 0x3FU);
    default:
        return ((byte(0) & 0x07U) << 18U) | ((byte(1) & 0x3FU) << 12U) | ((byte(2) & 0x3FU) << 6U) |
               (byte(3) & 0x3FU);
    }
}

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
        const std::size_t length = SequenceLength(text.substr(i));
        if (length == 0) {
            AppendEscape(shown, "\\x%02X", byte);
            ++i;
            continue;
        }
        const std::string_view sequence = text.substr(i, length);
        if (length > 1 && IsControl(CodePoint(sequence)))
            AppendEscape(shown, "\\u%04X", CodePoint(sequence));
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
        const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return needed > back ? end - back : end;
    }
    return end;
}

} // namespace plomik::cli
