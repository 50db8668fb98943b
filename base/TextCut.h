#pragma once
// Texts in fixed-capacity, zero-terminated 8-bit buffers, as both sides of the library's C
// boundary keep them. A capacity counts the terminating zero. Texts are UTF-8, so a cut backs off
// to the last whole character instead of splitting one.

#include <cstddef>
#include <span>
#include <string_view>

namespace base {

// The longest prefix of `text` that fits `maxBytes` bytes without splitting a UTF-8 sequence.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);

// Copies `text` into `buffer` (capacity = buffer.size()), cut to fit, always zero-terminated.
// An empty buffer receives nothing.
void CopyCut(std::span<char> buffer, std::string_view text);

// The text of a zero-terminated buffer, up to its first zero or its end.
std::string_view BufferText(std::span<const char> buffer);

} // namespace base
