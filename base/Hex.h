#pragma once
// Hexadecimal digits both ways, and the %-escapes of addresses and Content-IDs that are spelled
// with them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace base {

enum class HexCase : std::uint8_t { Upper, Lower };

// The digit of a value from 0 to 15.
constexpr char HexDigitOf(unsigned value, HexCase letters = HexCase::Upper) {
    constexpr std::string_view kUpper = "0123456789ABCDEF";
    constexpr std::string_view kLower = "0123456789abcdef";
    return (letters == HexCase::Upper ? kUpper : kLower)[value & 0x0FU];
}

// The two digits of `byte`, the high one first, appended to `out` (any string type).
template <typename Text>
void AppendHex(Text& out, unsigned char byte, HexCase letters = HexCase::Upper) {
    out += HexDigitOf(byte >> 4U, letters);
    out += HexDigitOf(byte, letters);
}

// The bytes as two digits each.
inline std::string HexOf(std::span<const unsigned char> bytes, HexCase letters = HexCase::Upper) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes)
        AppendHex(hex, byte, letters);
    return hex;
}

static_assert(HexDigitOf(0) == '0' && HexDigitOf(10) == 'A' &&
              HexDigitOf(15, HexCase::Lower) == 'f');

// 0 to 15 for '0'-'9', 'a'-'f' and 'A'-'F'; -1 for any other character.
constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text with each "%XX" (two hexadecimal digits) as the byte it stands for; a "%" without two
// digits after it stays as it is.
inline std::string PercentDecoded(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            plain += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

} // namespace base
