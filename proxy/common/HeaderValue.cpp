/*
 * Tests header values for control bytes and quotes them; QuotedString escapes but does not itself
 * refuse control characters.
 */
#include "common/HeaderValue.h"

#include <algorithm>

namespace quendarix {

bool HasControlCharacter(std::string_view value) {
    return std::ranges::any_of(value, [](char c) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

std::string QuotedString(std::string_view value) {
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

} // namespace quendarix
