/*
 * Strings reach JSON in two steps: bytes that are not valid UTF-8 are replaced first, then the
 * quote, the backslash and control characters are escaped. Because the repair comes first, the
 * escaping can go byte by byte and copy everything from 0x80 up unchanged.
 */
#include "Json.h"

#include "base/Utf8.h"

#include <array>
#include <cstdint>

namespace plomik::cli {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

} // namespace

std::string ValidUtf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = base::Utf8SequenceLength(text);
        // Only one byte is dropped, so reading resumes at the very next one: in "\xFFa" the a
        // survives.
        if (length == 0) {
            valid.append(kReplacement);
            text.remove_prefix(1);
        } else {
            valid.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return valid;
}

std::string JsonString(std::string_view text) {
    static constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                               '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    const std::string valid = ValidUtf8(text);
    std::string json;
    json.reserve(valid.size() + 2);
    json.push_back('"');
    for (const char c : valid) {
        // Where char is signed, 0xC3 would be negative and pass for a control character below
        // 0x20.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            json.append("\\\"");
            break;
        case '\\':
            json.append("\\\\");
            break;
        case '\n':
            json.append("\\n");
            break;
        case '\r':
            json.append("\\r");
            break;
        case '\t':
            json.append("\\t");
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                json.append("\\u00");
                json.push_back(kHex[byte >> 4U]);
                json.push_back(kHex[byte & 0x0FU]);
            } else {
                json.push_back(c);
            }
        }
    }
    json.push_back('"');
    return json;
}

// No items give "[]" and the line break.
std::string JsonStringArray(const std::vector<std::string>& items) {
    std::string json = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            json.append(",");
        json.append(JsonString(items[i]));
    }
    json.append("]\n");
    return json;
}

} // namespace plomik::cli
