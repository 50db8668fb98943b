#pragma once
// Text at the C boundary: copies into the caller's fixed buffers and the comma-separated lists.
// Texts are UTF-8; a cut backs off to the last whole character (base/TextCut.h), and the copy is
// always zero-terminated.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quendarix {

// Copies `text` cut to `capacity` (terminator included) into `buffer`. Does nothing when there is
// no room at all (null buffer or capacity below 1).
void CopyCut(char* buffer, std::int32_t capacity, std::string_view text);

// The items joined by commas.
std::string JoinList(const std::vector<std::string>& items);

// `text` with every occurrence of `secret` replaced by asterisks; unchanged for an empty secret.
std::string Redact(std::string text, std::string_view secret);

// ASCII case-insensitive equality (the parameter values are ASCII words).
bool EqualsNoCase(std::string_view a, std::string_view b);

// `text` without leading and trailing spaces and tabs.
std::string_view Trim(std::string_view text);

// Overwrites the bytes of `text` (a password, a header with one) before the memory is reused.
void Wipe(std::string& text);

class WipeGuard {
public:
    explicit WipeGuard(std::string& text) : text_(text) {}
    WipeGuard(const WipeGuard&) = delete;
    WipeGuard& operator=(const WipeGuard&) = delete;
    ~WipeGuard() { Wipe(text_); }

private:
    std::string& text_;
};

} // namespace quendarix
