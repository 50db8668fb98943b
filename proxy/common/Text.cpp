/*
 * Small text helpers shared by the library: bounded copies for C callers, list joining, ASCII
 * comparison, trimming and wiping. They keep no state.
 */
#include "common/Text.h"

#include "base/TextCut.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace quendarix {

void CopyCut(char* buffer, std::int32_t capacity, std::string_view text) {
    if (buffer == nullptr || capacity < 1)
        return;
    // The capacity is at least 1 here, so the cast cannot turn a negative number into a huge size.
    base::CopyCut(std::span(buffer, static_cast<std::size_t>(capacity)), text);
}

std::string JoinList(const std::vector<std::string>& items) {
    std::string list;
    for (const std::string& item : items) {
        if (!list.empty())
            list += ',';
        list += item;
    }
    return list;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        // Only A to Z are folded, whatever the locale; bytes of multi-byte UTF-8 characters must
        // match exactly.
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    // For " ab " first is 1 and last is 2, so the length is 2.
    return text.substr(first, last - first + 1);
}

void Wipe(std::string& text) {
    // Covers the current size only, not spare capacity, so wipe before shortening a text.
    WipeBytes(text.data(), text.size());
}

// glibc's explicit_bzero: a wipe the compiler may not drop, and no libcrypto to load for it.
void WipeBytes(void* data, std::size_t size) {
    explicit_bzero(data, size);
}

} // namespace quendarix
