#include "mime/Base64Stream.h"

#include "common/LibraryError.h"

#include <openssl/evp.h>

namespace quendarix {

namespace {

constexpr std::uint8_t kSpace = 0xFE;
constexpr std::uint8_t kInvalid = 0xFF;

// The value of each character of the alphabet; white space and everything else marked.
constexpr std::array<std::uint8_t, 256> MakeValues() {
    std::array<std::uint8_t, 256> values{};
    values.fill(kInvalid);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    for (const char c : {' ', '\t', '\r', '\n'})
        values[static_cast<unsigned char>(c)] = kSpace;
    return values;
}

constexpr std::array<std::uint8_t, 256> kValues = MakeValues();

} // namespace

std::size_t EncodeBase64(std::string_view bytes, char* out) {
    if (bytes.empty()) {
        *out = '\0';
        return 0;
    }
    return static_cast<std::size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(out),                // NOLINT(*-reinterpret-cast)
        reinterpret_cast<const unsigned char*>(bytes.data()), // NOLINT(*-reinterpret-cast)
        static_cast<int>(bytes.size())));
}

void AppendBase64(std::string& out, std::string_view bytes) {
    if (bytes.empty())
        return;
    const std::size_t at = out.size();
    // EVP_EncodeBlock also writes a terminating zero, which the string's own terminator holds.
    out.resize(at + Base64Length(bytes.size()));
    const int written = EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(out.data() + at),    // NOLINT(*-reinterpret-cast)
        reinterpret_cast<const unsigned char*>(bytes.data()), // NOLINT(*-reinterpret-cast)
        static_cast<int>(bytes.size()));
    out.resize(at + static_cast<std::size_t>(written));
}

std::string Base64Encode(std::string_view bytes) {
    std::string text;
    text.reserve(Base64Length(bytes.size()));
    Base64Encoder encoder;
    encoder.Update(bytes, text);
    encoder.Final(text);
    return text;
}

std::string Base64Decode(std::string_view text) {
    std::string bytes;
    Base64Decoder decoder;
    if (!decoder.Update(text, bytes) || !decoder.Final())
        throw LibraryError("Neplatný text v kódování Base64.", kTypeInput);
    return bytes;
}

void Base64Encoder::Update(std::string_view bytes, std::string& out) {
    if (carried_ > 0) {
        while (carried_ < 3 && !bytes.empty()) {
            carry_[carried_++] = bytes.front();
            bytes.remove_prefix(1);
        }
        if (carried_ < 3)
            return;
        AppendBase64(out, {carry_.data(), 3});
        carried_ = 0;
    }
    // EVP_EncodeBlock takes an int: large pieces go in slices of whole groups.
    constexpr std::size_t kSlice = std::size_t{3} << 20;
    while (bytes.size() >= 3) {
        const std::size_t whole = std::min(kSlice, bytes.size() - bytes.size() % 3);
        AppendBase64(out, bytes.substr(0, whole));
        bytes.remove_prefix(whole);
    }
    for (const char c : bytes)
        carry_[carried_++] = c;
}

void Base64Encoder::Final(std::string& out) {
    AppendBase64(out, {carry_.data(), carried_});
    carried_ = 0;
}

bool Base64Decoder::Update(std::string_view text, std::string& out) {
    for (const char c : text) {
        const std::uint8_t value = kValues[static_cast<unsigned char>(c)];
        if (value == kSpace)
            continue;
        if (c == '=') {
            // Padding completes a group of two or three characters.
            if (sextets_ < 2 && padding_ == 0)
                return false;
            ++padding_;
            if (sextets_ + padding_ > 4)
                return false;
            continue;
        }
        if (value == kInvalid || padding_ > 0)
            return false;
        bits_ = (bits_ << 6) | value;
        if (++sextets_ == 4) {
            out += static_cast<char>((bits_ >> 16) & 0xFF);
            out += static_cast<char>((bits_ >> 8) & 0xFF);
            out += static_cast<char>(bits_ & 0xFF);
            bits_ = 0;
            sextets_ = 0;
        }
    }
    if (padding_ > 0 && sextets_ + padding_ == 4) {
        // The last group: two characters carry one byte, three carry two.
        if (sextets_ == 2) {
            out += static_cast<char>((bits_ >> 4) & 0xFF);
        } else if (sextets_ == 3) {
            out += static_cast<char>((bits_ >> 10) & 0xFF);
            out += static_cast<char>((bits_ >> 2) & 0xFF);
        }
        bits_ = 0;
        sextets_ = 0;
        padding_ = 4; // finished: any further character other than '=' or space is refused
    }
    return true;
}

bool Base64Decoder::Final() const {
    return sextets_ == 0 && (padding_ == 0 || padding_ == 4);
}

} // namespace quendarix
