/*
 * Converts bytes to Base64 text and back, either whole or in pieces of any size. Encoding goes
 * through one routine that looks up two characters for every 12 bits; the stream encoder feeds it
 * whole groups of three bytes and carries the remainder to the next call, so padding appears only
 * at the end. The decoder gathers six bits per character, keeps an unfinished group between calls,
 * and needs Final to tell a complete text from a truncated one.
 */
#include "mime/Base64Stream.h"

#include "common/LibraryError.h"

#include <bit>
#include <cstring>

namespace quendarix {

namespace {

// Both marks lie above 63, so they cannot collide with the value of an alphabet character.
constexpr std::uint8_t kSpace = 0xFE;
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each character of the alphabet; white space and everything else marked.
constexpr std::array<std::uint8_t, 256> MakeValues() {
    std::array<std::uint8_t, 256> values{};
    values.fill(kInvalid);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    for (const char c : {' ', '\t', '\r', '\n'})
        values[static_cast<unsigned char>(c)] = kSpace;
    return values;
}

constexpr std::array<std::uint8_t, 256> kValues = MakeValues();

// The two characters of every 12 bits: a group of three bytes is two look-ups.
constexpr std::array<std::array<char, 2>, 4096> MakePairs() {
    std::array<std::array<char, 2>, 4096> pairs{};
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
    return pairs;
}

constexpr std::array<std::array<char, 2>, 4096> kPairs = MakePairs();

// The text of `count` bytes (no terminating zero); returns its length.
std::size_t Encode(const unsigned char* in, std::size_t count, char* out) {
    char* const start = out;
    // Two groups from each eight-byte load, four groups a step, while the loads stay inside.
    const auto pairs = [](const unsigned char* from, char* to) {
        // Uses the top 48 bits, six bytes, and ignores the last two bytes loaded, though they must
        // still be readable.
        std::uint64_t word = 0;
        std::memcpy(&word, from, sizeof word);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word); // the first byte in the top bits
        std::memcpy(to, kPairs[(word >> 52) & 0xFFF].data(), 2);
        std::memcpy(to + 2, kPairs[(word >> 40) & 0xFFF].data(), 2);
        std::memcpy(to + 4, kPairs[(word >> 28) & 0xFFF].data(), 2);
        std::memcpy(to + 6, kPairs[(word >> 16) & 0xFFF].data(), 2);
    };
    // The second load starts at byte 6 and reads through byte 13, hence 14. For 20 bytes, this
    // loop takes 12, the next takes 6 and the tail takes 2: 16 + 8 + 4 = 28 characters.
    for (; count >= 14; in += 12, count -= 12, out += 16) {
        pairs(in, out);
        pairs(in + 6, out + 8);
    }
    for (; count >= 8; in += 6, count -= 6, out += 8)
        pairs(in, out);
    for (; count >= 3; in += 3, count -= 3, out += 4) {
        const std::uint32_t group =
            (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
        std::memcpy(out, kPairs[group >> 12].data(), 2);
        std::memcpy(out + 2, kPairs[group & 0xFFF].data(), 2);
    }
    if (count > 0) {
        // One or two bytes left: two or three characters and the padding.
        const std::uint32_t group =
            (std::uint32_t{in[0]} << 16) | (count == 2 ? std::uint32_t{in[1]} << 8 : 0);
        // A single byte 0x41 gives the sextets 16 and 16, so "QQ==".
        out[0] = kAlphabet[group >> 18];
        out[1] = kAlphabet[(group >> 12) & 63];
        out[2] = count == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        out[3] = '=';
        out += 4;
    }
    return static_cast<std::size_t>(out - start);
}

const unsigned char* Unsigned(std::string_view bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data()); // NOLINT(*-reinterpret-cast)
}

} // namespace

// The buffer needs one byte beyond the encoded length for the terminating zero.
std::size_t EncodeBase64(std::string_view bytes, char* out) {
    const std::size_t length = Encode(Unsigned(bytes), bytes.size(), out);
    out[length] = '\0';
    return length;
}

void AppendBase64(std::string& out, std::string_view bytes) {
    const std::size_t at = out.size();
    out.resize(at + Base64Length(bytes.size()));
    Encode(Unsigned(bytes), bytes.size(), out.data() + at);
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

// Pieces of 4 and 4 bytes: the first call writes one group and carries 1 byte; the second
// completes that group with 2 bytes and carries the other 2, which Final pads with one '='.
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
    const std::size_t whole = bytes.size() - bytes.size() % 3;
    AppendBase64(out, bytes.substr(0, whole));
    bytes.remove_prefix(whole);
    for (const char c : bytes)
        carry_[carried_++] = c;
}

// Clearing the carry lets the same encoder start a new text.
void Base64Encoder::Final(std::string& out) {
    AppendBase64(out, {carry_.data(), carried_});
    carried_ = 0;
}

// On false, bytes decoded before the bad character are already in `out`.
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
            // Refuses "QQ===", and also '=' after a finished text, where padding_ goes from 4 to
            // 5.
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
    // Checked after the loop because the padding may arrive in separate calls. Once finished, a
    // call with only white space enters again with sextets_ at 0 and writes nothing.
    if (padding_ > 0 && sextets_ + padding_ == 4) {
        // The last group: two characters carry one byte, three carry two.
        if (sextets_ == 2) {
            // Two sextets hold 12 bits, of which the low 4 are dropped: "QQ" gives 1040, and 1040
            // >> 4 is 65. Three hold 18, and the low 2 are dropped.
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

// True for an empty text; false for "QUI" or "QQ=", whose last group still lacks padding.
bool Base64Decoder::Final() const {
    return sextets_ == 0 && (padding_ == 0 || padding_ == 4);
}

} // namespace quendarix
