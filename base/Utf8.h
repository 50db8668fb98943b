#pragma once
// Reading UTF-8 one character at a time, as every reader of untrusted text here does it: only
// shortest forms, no surrogates, nothing beyond U+10FFFF.

#include <cstddef>
#include <string_view>

namespace base {

// The length (1 to 4) of the valid UTF-8 sequence that begins `text`, or 0 when none does (a
// stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, a sequence cut short,
// an empty text).
std::size_t Utf8SequenceLength(std::string_view text);

// The code point of the sequence that begins `text`, whose length Utf8SequenceLength gave.
char32_t Utf8CodePoint(std::string_view text, std::size_t length);

// Whether all of `text` is valid UTF-8 by the same rule.
bool IsUtf8(std::string_view text);

} // namespace base
