#pragma once
// Text at the C boundary: copies into the caller's fixed buffers and the comma-separated lists.
// Texts are UTF-8; a cut backs off to the last whole character (base/TextCut.h), and the copy is
// always zero-terminated.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quendarix {

// Copies `text` cut to `capacity` (terminator included) into `buffer`. Does nothing when there is
// no room at all (null buffer or capacity below 1).
void CopyCut(char* buffer, std::int32_t capacity, std::string_view text);

// The items joined by commas.
std::string JoinList(const std::vector<std::string>& items);

// ASCII case-insensitive equality (the parameter values are ASCII words).
bool EqualsNoCase(std::string_view a, std::string_view b);

// `text` without leading and trailing spaces and tabs.
std::string_view Trim(std::string_view text);

// `text` with each run of spaces, tabs and line breaks made one space, none at its ends. `String`
// may be a string type that wipes its memory (a text that may hold a password).
template <typename String = std::string> String CollapseSpace(std::string_view text) {
    String out;
    out.reserve(text.size());
    bool space = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = !out.empty();
        } else {
            if (space)
                out += ' ';
            space = false;
            out += c;
        }
    }
    return out;
}

// Overwrites the bytes of `text` (a password, a header with one) before the memory is reused.
void Wipe(std::string& text);

// Overwrites `size` bytes at `data` in a way the compiler cannot leave out.
void WipeBytes(void* data, std::size_t size);

// An allocator that overwrites memory before giving it back: a string or list of strings that
// holds a secret leaves no copy behind when it grows or goes.
template <typename T> struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <typename U> WipingAllocator(const WipingAllocator<U>& /*other*/) noexcept {}
    T* allocate(std::size_t count) { return std::allocator<T>{}.allocate(count); }
    void deallocate(T* pointer, std::size_t count) noexcept {
        WipeBytes(pointer, count * sizeof(T));
        std::allocator<T>{}.deallocate(pointer, count);
    }
    friend bool operator==(const WipingAllocator& /*a*/, const WipingAllocator& /*b*/) {
        return true;
    }
};

// A secret, or a text made of one. A short one lives inside the object (no allocation): kept in
// a SecretList, it is then wiped with the list's memory.
using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
using SecretList = std::vector<SecretString, WipingAllocator<SecretString>>;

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
