#include "base/TextCut.h"

#include <algorithm>
#include <cstring>

namespace base {

std::string_view CutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    // Back off over continuation bytes (10xxxxxx) to the lead byte of the character that was cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U)
        --end;
    return text.substr(0, end);
}

void CopyCut(std::span<char> buffer, std::string_view text) {
    if (buffer.empty())
        return;
    const std::string_view cut = CutUtf8(text, buffer.size() - 1);
    std::memcpy(buffer.data(), cut.data(), cut.size());
    buffer[cut.size()] = '\0';
}

std::string_view BufferText(std::span<const char> buffer) {
    const auto zero = std::find(buffer.begin(), buffer.end(), '\0');
    return {buffer.data(), static_cast<std::size_t>(zero - buffer.begin())};
}

} // namespace base
