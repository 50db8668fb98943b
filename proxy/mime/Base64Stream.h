#pragma once
// Base64 for data of any size, a piece at a time: attachments are encoded into a request or an
// answer and decoded out of one without ever being whole in memory. The text has no line breaks.
// The whole-text forms (a nonce, a digest) go through the same encoder and decoder.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quendarix {

// The length of the text for `bytes` bytes, padding included.
constexpr std::uint64_t Base64Length(std::uint64_t bytes) {
    return 4 * ((bytes + 2) / 3);
}

// Appends the text of `bytes` to `out`. Whole groups of three bytes, except at the very end.
void AppendBase64(std::string& out, std::string_view bytes);
// Writes the text of `bytes` (Base64Length characters) and a terminating zero to `out`; returns
// the length of the text.
std::size_t EncodeBase64(std::string_view bytes, char* out);

// The text of `bytes`, padding included.
std::string Base64Encode(std::string_view bytes);
// The bytes of `text` (white space skipped); throws LibraryError (input type) on text that is not
// base64.
std::string Base64Decode(std::string_view text);

class Base64Encoder {
public:
    // Appends the text for `bytes`; up to two bytes wait for the next piece.
    void Update(std::string_view bytes, std::string& out);
    // Appends the text for the bytes still waiting, with its padding.
    void Final(std::string& out);

private:
    std::array<char, 3> carry_{};
    std::size_t carried_ = 0;
};

class Base64Decoder {
public:
    // Appends the bytes of `text` to `out`; white space is skipped. False for text that is not
    // base64 (another character, or data after the padding).
    bool Update(std::string_view text, std::string& out);
    // False when the text ended inside a group.
    [[nodiscard]] bool Final() const;

private:
    std::uint32_t bits_ = 0;
    int sextets_ = 0; // of the current group of four
    int padding_ = 0; // '=' seen; nothing but more '=' and white space may follow
};

} // namespace quendarix
