/*
 * Makes texts from outside fit to show in an error and hides the user's secrets in them. Foreign
 * cleans a text and puts it between two mark characters; AddSpellings collects the forms in which
 * a secret may turn up; Disclose later masks those forms between the marks and removes the marks.
 * Mask and the helpers for cut texts rely on the list as AddSpellings leaves it: no empty entry,
 * longest first.
 */
#include "common/Untrusted.h"

#include "base/Hex.h"
#include "base/TextCut.h"
#include "base/Utf8.h"
#include "common/Text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quendarix {

namespace {

// Control characters that Sanitize() never lets through, so a foreign text cannot forge them.
constexpr char kBegin = '\x01';
constexpr char kEnd = '\x02';
// SanitizeAs puts this at the end of a text it had to shorten, and MaskPart takes it there as the
// sign that a secret may have been cut in two.
constexpr std::string_view kCut = "…";
constexpr std::string_view kMask = "***";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// The library's XML escaping (xml/XmlText), of text and of attribute values.
SecretString XmlEscaped(std::string_view text, bool attribute) {
    // The result is a SecretString, so buffers given up while it grows are wiped. Quotes, line
    // feeds and tabs differ only in attributes: a"b stays as it is in text and becomes a&quot;b in
    // an attribute.
    SecretString out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '\r')
            out += "&#13;";
        else if (attribute && c == '"')
            out += "&quot;";
        else if (attribute && c == '\n')
            out += "&#10;";
        else if (attribute && c == '\t')
            out += "&#9;";
        else
            out += c;
    }
    return out;
}

// Every byte but the unreserved ones of a URL (letters, digits, "-._~") as %XX.
SecretString PercentEncoded(std::string_view text, bool lowerCase) {
    SecretString out;
    for (const char c : text) {
        // Works on bytes, not characters: "é" is two bytes in UTF-8 and becomes %C3%A9, or %c3%a9
        // in lower case.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += c;
            continue;
        }
        out += '%';
        base::AppendHex(out, byte, lowerCase ? base::HexCase::Lower : base::HexCase::Upper);
    }
    return out;
}

// The longest beginning of a spelling (shorter than it) that `text` ends with.
std::size_t CutSpellingAtEnd(std::string_view text, const SecretList& spellings) {
    // The spellings must not be empty, or size() - 1 would wrap around. With the spelling
    // "heslo123" and a text ending in "hes" the result is 3. Lengths are tried downwards and only
    // while they can beat the best so far.
    std::size_t longest = 0;
    for (const SecretString& spelling : spellings) {
        for (std::size_t length = std::min(spelling.size() - 1, text.size()); length > longest;
             --length) {
            if (text.ends_with(std::string_view(spelling).substr(0, length))) {
                longest = length;
                break;
            }
        }
    }
    return longest;
}

std::string MaskPart(std::string_view part, const SecretList& spellings) {
    // Whole spellings are masked first, so what is left at a cut can only be an incomplete one.
    std::string masked(Mask(part, spellings));
    if (masked.ends_with(kCut)) {
        const std::string_view body =
            std::string_view(masked).substr(0, masked.size() - kCut.size());
        const std::size_t cut = CutSpellingAtEnd(body, spellings);
        // The cut-off beginning is replaced and the cut mark put back: "x hes…" becomes "x ***…".
        // The new string is complete before it is assigned, which matters because `body` points
        // into `masked`.
        if (cut > 0)
            masked = std::string(body.substr(0, body.size() - cut)).append(kMask).append(kCut);
    }
    return masked;
}

template <typename String> String SanitizeAs(std::string_view text, std::size_t maxBytes) {
    String out;
    // The longest a byte can grow to is "\\xNN": no copy of a secret is left by growing.
    out.reserve(std::min(text.size(), maxBytes / 4 + 1) * 4 + kCut.size());
    std::size_t limit = maxBytes;
    const auto append = [&](const String& piece) {
        if (out.size() + piece.size() > limit)
            return false;
        out += piece;
        return true;
    };
    for (std::size_t i = 0; i < text.size();) {
        // A length of 0 means that no valid sequence starts here. One byte is then replaced and
        // skipped, so "a", 0xFF, "b" keeps both letters around a single U+FFFD.
        const std::size_t length = base::Utf8SequenceLength(text.substr(i));
        const char32_t code = length == 0 ? 0 : base::Utf8CodePoint(text.substr(i), length);
        String piece;
        if (length == 0) {
            piece = kReplacement;
        } else if (code == '\t' || code == '\r' || code == '\n') {
            piece = " ";
        } else if (code < 0x20 || code == 0x7F) {
            piece = "\\x";
            base::AppendHex(piece, static_cast<unsigned char>(code));
        } else if (code >= 0x80 && code <= 0x9F) {
            piece = "\\u00";
            base::AppendHex(piece, static_cast<unsigned char>(code));
        } else {
            piece = text.substr(i, length);
        }
        if (!append(piece)) {
            // Cut: room for the mark that says so, at a whole character.
            limit = maxBytes >= kCut.size() ? maxBytes - kCut.size() : 0;
            // With maxBytes 10 the text is cut back to at most 7 bytes, and the three bytes of the
            // mark fill it up to 10. Below 3 bytes the mark has no room and the result is empty.
            out.resize(base::CutUtf8({out.data(), out.size()}, limit).size());
            if (maxBytes >= kCut.size())
                out += kCut;
            return out;
        }
        i += std::max<std::size_t>(length, 1);
    }
    return out;
}

} // namespace

std::string Sanitize(std::string_view text, std::size_t maxBytes) {
    return SanitizeAs<std::string>(text, maxBytes);
}

std::string Foreign(std::string_view text, std::size_t maxBytes) {
    std::string plain(text);
    // Marks of an inner foreign text go before sanitizing, which would otherwise spell them out as
    // "\x01" and "\x02". A text made of marks alone ends up empty and is returned unmarked.
    std::erase_if(plain, [](char c) { return c == kBegin || c == kEnd; });
    if (plain.empty())
        return plain;
    // The two marks come on top of maxBytes, so the marked text can be two bytes longer than that.
    return kBegin + Sanitize(plain, maxBytes) + kEnd;
}

void AddSpellings(SecretList& spellings, std::string_view secret) {
    if (secret.empty())
        return;
    const auto collapsed = CollapseSpace<SecretString>(secret);
    // The collapsed form is empty when the secret is nothing but white space, and an empty
    // spelling must not reach the list.
    for (const std::string_view base : {secret, std::string_view(collapsed)}) {
        if (base.empty())
            continue;
        SecretList forms;
        forms.reserve(5);
        forms.emplace_back(base);
        forms.push_back(XmlEscaped(base, false));
        forms.push_back(XmlEscaped(base, true));
        forms.push_back(PercentEncoded(base, false));
        forms.push_back(PercentEncoded(base, true));
        for (const SecretString& form : forms) {
            spellings.push_back(form);
            spellings.push_back(SanitizeAs<SecretString>(form, std::string::npos));
        }
    }
    // Longest first, because masking "ab" before "abc" would leave "***c" and show the rest of the
    // longer one. Ordering equal lengths by content puts duplicates side by side, as unique needs:
    // a secret of plain letters is added twenty times and kept once. The whole list is sorted
    // again, so the order also holds after several secrets.
    std::ranges::sort(spellings, [](const SecretString& a, const SecretString& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    spellings.erase(std::unique(spellings.begin(), spellings.end()), spellings.end());
}

SecretString Base64Of(std::string_view bytes) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    SecretString text;
    text.reserve(4 * ((bytes.size() + 2) / 3));
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            const auto byte = j < count ? static_cast<unsigned char>(bytes[i + j]) : 0U;
            // Missing bytes of the last group count as zero, so the shifts below work the same for
            // a short group.
            group = (group << 8U) | byte;
        }
        for (std::size_t j = 0; j < 4; ++j) {
            // A group of `count` bytes gives count + 1 characters and "=" for the rest: the single
            // byte "M" becomes "TQ==".
            text += j <= count ? kAlphabet[(group >> (18U - 6U * j)) & 0x3FU] : '=';
        }
    }
    return text;
}

SecretString Mask(std::string_view source, const SecretList& spellings) {
    SecretString text(source);
    for (const SecretString& spelling : spellings) {
        const std::string_view needle(spelling);
        // The search goes on behind the inserted mask. Otherwise a secret such as "*" would be
        // found again in its own mask and the loop would never end; an empty spelling would have
        // the same effect.
        for (std::size_t at = text.find(needle); at != std::string::npos;
             at = text.find(needle, at + kMask.size())) {
            text.replace(at, needle.size(), kMask);
        }
    }
    return text;
}

std::string Disclose(std::string_view text, const SecretList& spellings) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t begin = text.find(kBegin);
        out += text.substr(0, begin);
        if (begin == std::string_view::npos)
            break;
        text.remove_prefix(begin + 1);
        const std::size_t end = text.find(kEnd);
        // Without an end mark, the part runs to the end of the text and is masked as a whole.
        out += MaskPart(text.substr(0, end), spellings);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    // An end mark with no begin mark before it was copied along with the plain text and is dropped
    // here.
    std::erase_if(out, [](char c) { return c == kEnd; });
    return out;
}

} // namespace quendarix
