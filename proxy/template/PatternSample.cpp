/*
 * Builds a string that an XML Schema regular expression matches, by walking the pattern once from
 * left to right. PatternSample decodes the UTF-8 pattern to code points, runs a Sampler over them
 * and encodes the result again. Inside the Sampler, Branches, Sequence and Atom call one another
 * as a recursive-descent parser; they share the read position at_ and the flag ok_, which once
 * cleared stays cleared and turns the whole result into nullopt. A bracketed class is read into a
 * CharSet, normalized, then handed to Pick, which tries candidate characters against it. Running
 * out of time leaves by exception, not through ok_.
 */
#include "template/PatternSample.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace quendarix::templates {

// The lead byte tells how many bytes follow and which of its bits belong to the character; each
// following byte adds six more. "é" is C3 A9: 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
std::u32string CodePoints(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        // Plain char may be signed, so without this cast bytes from 0x80 up could turn negative
        // and miss the comparisons below.
        const auto byte = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = byte;
        if (byte >= 0xF0) {
            extra = 3;
            cp = byte & 0x07U;
        } else if (byte >= 0xE0) {
            extra = 2;
            cp = byte & 0x0FU;
        } else if (byte >= 0xC0) {
            extra = 1;
            cp = byte & 0x1FU;
        }
        ++i;
        // The size test ends a sequence cut off by the end of the text; the bits gathered so far
        // become the code point.
        for (int k = 0; k < extra && i < text.size(); ++k, ++i) {
            cp = (cp << 6U) | (static_cast<unsigned char>(text[i]) & 0x3FU);
        }
        out += cp;
    }
    return out;
}

// The size of the code point picks one to four bytes. U+20AC takes three: 0xE0 | 2, 0x80 | 0x02
// and 0x80 | 0x2C, that is E2 82 AC.
std::string Utf8Of(std::u32string_view text) {
    std::string out;
    for (const char32_t cp : text) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0U | (cp >> 6U));
            out += static_cast<char>(0x80U | (cp & 0x3FU));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0U | (cp >> 12U));
            out += static_cast<char>(0x80U | ((cp >> 6U) & 0x3FU));
            out += static_cast<char>(0x80U | (cp & 0x3FU));
        } else {
            out += static_cast<char>(0xF0U | (cp >> 18U));
            out += static_cast<char>(0x80U | ((cp >> 12U) & 0x3FU));
            out += static_cast<char>(0x80U | ((cp >> 6U) & 0x3FU));
            out += static_cast<char>(0x80U | (cp & 0x3FU));
        }
    }
    return out;
}

namespace {

// A sample of an XML Schema regular expression: the first branch of each alternation, each atom
// repeated the least number of times its quantifier allows, one character of each class.

bool IsAsciiLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char32_t c) {
    // From 0xC0 up no Unicode table is consulted: all but the signs × (0xD7) and ÷ (0xF7) count as
    // letters.
    return IsAsciiLetter(c) || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// A character an XML document may hold.
bool IsXmlChar(char32_t c) {
    // The gaps leave out the surrogates 0xD800 to 0xDFFF, 0xFFFE and 0xFFFF, and the control
    // characters below 0x20 other than tab, line feed and carriage return.
    return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// DEL and the C1 controls: valid in XML, but no sample should carry them.
bool IsControl(char32_t c) {
    return c >= 0x7F && c <= 0x9F;
}

// One class escape (\d, \w, \p{L}, ...) as a test on a character.
struct ClassEscape {
    // Held in lower case also for \D or \P; Escape converts the letter and sets `negated` instead.
    char kind = 0;        // d, w, s, i, c, or p for a category
    bool negated = false; // \D, \W, \P{...}
    std::string category; // of \p
    [[nodiscard]] bool Matches(char32_t c) const {
        bool in = false;
        switch (kind) {
        case 'd':
            in = IsDigit(c);
            break;
        case 'w':
            in = IsLetter(c) || IsDigit(c);
            break;
        case 's':
            in = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            break;
        case 'i':
            in = IsLetter(c) || c == '_' || c == ':';
            break;
        case 'c':
            in = IsLetter(c) || IsDigit(c) || c == '_' || c == ':' || c == '-' || c == '.';
            break;
        case 'p':
            // The first letter of the category decides, with Lu and Ll narrowed to ASCII. For
            // punctuation, c < 0x80 must be tested before the cast to char: U+0121 cut to one byte
            // would be 0x21 and pass for '!'.
            if (category.starts_with("L")) {
                in = IsLetter(c);
                if (category == "Lu") {
                    in = c >= 'A' && c <= 'Z';
                } else if (category == "Ll") {
                    in = c >= 'a' && c <= 'z';
                }
            } else if (category.starts_with("N")) {
                in = IsDigit(c);
            } else if (category.starts_with("P")) {
                in = c < 0x80 &&
                     std::string_view("!\"#%&'()*,-./:;?@[\\]_{}").find(static_cast<char>(c)) !=
                         std::string_view::npos;
            } else if (category.starts_with("Z")) {
                in = c == ' ';
            } else if (category == "IsBasicLatin") {
                in = c < 0x80;
            }
            break;
        default:
            break;
        }
        // Flips the answer for a negated escape: \D on '5' gives true != true, so no match.
        return in != negated;
    }
};

// Membership is ranges or escapes, then negation, then subtraction. Normalize must run after the
// last range is added, because the searches below rely on sorted ranges that do not overlap.
struct CharSet {
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges; // sorted and merged by Normalize
    std::vector<ClassEscape> escapes;                  // each kind once, by Normalize
    // A vector because a struct cannot hold itself by value, while std::vector accepts the still
    // incomplete type here.
    std::vector<CharSet> subtracted;                   // at most one

    // Sorts and merges the ranges and drops repeated escapes, so that a test of one character
    // costs a search, however long the class is written.
    void Normalize() {
        std::sort(ranges.begin(), ranges.end());
        std::vector<std::pair<char32_t, char32_t>> merged;
        for (const auto& [low, high] : ranges) {
            if (low > high) {
                continue; // a reversed range holds nothing
            }
            // Ranges that merely touch are joined too: a-c and d-f become a-f. Pick relies on this
            // for negated classes, where the character after a range should not already lie in the
            // next one.
            if (!merged.empty() && low <= merged.back().second + 1) {
                // The maximum matters when the later range lies inside the earlier one: a-f
                // followed by c-d must still end at f.
                merged.back().second = std::max(merged.back().second, high);
            } else {
                merged.emplace_back(low, high);
            }
        }
        ranges = std::move(merged);
        const auto order = [](const ClassEscape& a, const ClassEscape& b) {
            return std::tie(a.kind, a.negated, a.category) <
                   std::tie(b.kind, b.negated, b.category);
        };
        const auto same = [](const ClassEscape& a, const ClassEscape& b) {
            return a.kind == b.kind && a.negated == b.negated && a.category == b.category;
        };
        // std::unique drops only neighbours that are equal, so the sort has to come first.
        std::sort(escapes.begin(), escapes.end(), order);
        escapes.erase(std::unique(escapes.begin(), escapes.end(), same), escapes.end());
    }

    [[nodiscard]] bool InRanges(char32_t c) const {
        // Finds the first range that starts after `c`; as ranges do not overlap, only the one
        // before it can hold `c`. With a-f and x-z, 'h' leads back to a-f and fails because it is
        // past 'f'.
        const auto after = std::upper_bound(
            ranges.begin(), ranges.end(), c,
            [](char32_t value, const std::pair<char32_t, char32_t>& r) { return value < r.first; });
        return after != ranges.begin() && c <= std::prev(after)->second;
    }

    // The last character of the range holding `c`, when this set takes away all of it (a plain
    // set of ranges, not negated).
    [[nodiscard]] std::optional<char32_t> RangeEndAt(char32_t c) const {
        if (negated) {
            return std::nullopt;
        }
        const auto after = std::upper_bound(
            ranges.begin(), ranges.end(), c,
            [](char32_t value, const std::pair<char32_t, char32_t>& r) { return value < r.first; });
        if (after == ranges.begin() || c > std::prev(after)->second) {
            return std::nullopt;
        }
        return std::prev(after)->second;
    }

    [[nodiscard]] bool Matches(char32_t c) const {
        bool in = InRanges(c) || std::any_of(escapes.begin(), escapes.end(),
                                             [c](const ClassEscape& e) { return e.Matches(c); });
        in = in != negated;
        // Subtraction comes after negation. In [a-z-[aeiou]], 'a' is in the range but the inner
        // set matches it, so it is refused, while 'b' stays.
        if (in && !subtracted.empty() && subtracted.front().Matches(c)) {
            in = false;
        }
        return in;
    }
};

// Good for one Run, since the read position and the failure flag are not reset. The pattern is
// owned, but the deadline is held by reference and must outlive the object.
class Sampler {
public:
    Sampler(std::u32string pattern, const Deadline& deadline)
        : p_(std::move(pattern)), deadline_(deadline) {}

    std::optional<std::u32string> Run() {
        std::u32string out = Branches(0);
        // The position test catches a ')' without its '(': for "a)b" parsing stops at index 1 of
        // 3, and there is no sample.
        if (!ok_ || at_ != p_.size()) {
            return std::nullopt;
        }
        return out;
    }

private:
    static constexpr std::size_t kMaxLength = bounds::kMaxSampleLength;
    static constexpr int kMaxNesting = bounds::kMaxPatternNesting;
    static constexpr int kMaxCandidates = bounds::kMaxClassCandidates;

    bool More() const { return at_ < p_.size(); }

    // Counts work; the time limit is looked at every so often.
    void Tick() {
        // The clock is read on each 1024th tick, so a pattern needing fewer ticks finishes without
        // looking at it.
        if ((++ticks_ & 0x3FFU) == 0 && deadline_.Passed()) {
            throw TimeUp{};
        }
    }

    std::u32string Branches(int nesting) {
        // Bounds the recursion, as each group in the pattern adds several calls to the stack.
        if (nesting > kMaxNesting) {
            ok_ = false;
            return {};
        }
        std::u32string first = Sequence(nesting);
        // The later branches are parsed too, though their text is dropped: at_ has to move past
        // them, and an unsupported construct in one of them still fails the whole pattern.
        while (ok_ && More() && p_[at_] == '|') {
            ++at_;
            (void)Sequence(nesting);
        }
        return first;
    }

    std::u32string Sequence(int nesting) {
        std::u32string out;
        // Leaves '|' and ')' unread for Branches and Atom, which decide what they mean.
        while (ok_ && More() && p_[at_] != '|' && p_[at_] != ')') {
            Tick();
            const std::u32string atom = Atom(nesting);
            const std::size_t count = Quantifier();
            // Checked before anything is appended, and by division so that no product can
            // overflow. If the limit were 10, with 4 characters written and an atom of 3, 6 / 3
            // allows two copies but not three. This also keeps out.size() within the limit, so the
            // subtraction cannot wrap.
            if (!atom.empty() && count > (kMaxLength - out.size()) / atom.size()) {
                ok_ = false;
                break;
            }
            for (std::size_t i = 0; ok_ && i < count; ++i) {
                out += atom;
            }
        }
        return out;
    }
    // Returns the least count allowed and moves past the quantifier; with no quantifier present it
    // returns 1 and reads nothing. "{2,5}" gives 2.
    std::size_t Quantifier() {
        if (!More()) {
            return 1;
        }
        const char32_t c = p_[at_];
        if (c == '?' || c == '*') {
            ++at_;
            return 0;
        }
        if (c == '+') {
            ++at_;
            return 1;
        }
        if (c != '{') {
            return 1;
        }
        ++at_;
        std::size_t n = 0;
        bool digits = false;
        while (More() && IsDigit(p_[at_])) {
            // Capped one above the length limit: a long run of digits cannot overflow, yet the
            // count stays too large for Sequence to accept with any atom that is not empty.
            n = std::min<std::size_t>(n * 10 + (p_[at_] - '0'), kMaxLength + 1);
            ++at_;
            digits = true;
        }
        // The upper bound is read past without being used.
        while (More() && p_[at_] != '}') {
            if (p_[at_] != ',' && !IsDigit(p_[at_])) {
                ok_ = false;
                return 0;
            }
            ++at_;
        }
        // Fails on a missing '}' and on a quantifier without a lower bound, such as "{,5}".
        if (!More() || !digits) {
            ok_ = false;
            return 0;
        }
        ++at_; // '}'
        return n;
    }

    std::u32string Atom(int nesting) {
        // Sequence has checked that a character is left, and that it is neither '|' nor ')'.
        const char32_t c = p_[at_++];
        switch (c) {
        case '(': {
            std::u32string inner = Branches(nesting + 1);
            if (!More() || p_[at_] != ')') {
                ok_ = false;
                return {};
            }
            ++at_;
            return inner;
        }
        case '[': {
            const CharSet set = Class(nesting);
            return Pick(set);
        }
        case '.':
            return U"a";
        case '\\': {
            CharSet set;
            if (const std::optional<char32_t> single = Escape(set)) {
                return std::u32string(1, *single);
            }
            return Pick(set);
        }
        case '?':
        case '*':
        case '+':
        case '{':
        case '}':
        case ']':
            // These cannot start an atom. The second star of "a**" ends up here, as Quantifier
            // takes one quantifier per atom.
            ok_ = false;
            return {};
        default:
            // '^' and '$' come here as well: an XML Schema expression matches the whole value, so
            // they are no anchors.
            return std::u32string(1, c);
        }
    }

    // After a backslash: a single character, or a class escape added to `set`.
    std::optional<char32_t> Escape(CharSet& set) {
        // An empty result means either that a class escape went into `set` or that parsing failed;
        // callers tell the two apart by ok_.
        if (!More()) {
            ok_ = false;
            return std::nullopt;
        }
        const char32_t c = p_[at_++];
        switch (c) {
        case 'n':
            return U'\n';
        case 'r':
            return U'\r';
        case 't':
            return U'\t';
        case 'd':
        case 'w':
        case 's':
        case 'i':
        case 'c':
            set.escapes.push_back({static_cast<char>(c), false, {}});
            return std::nullopt;
        case 'D':
        case 'W':
        case 'S':
        case 'I':
        case 'C':
            // Maps the capital to its lower-case kind: 'D' - 'A' + 'a' is 'd'.
            set.escapes.push_back({static_cast<char>(c - 'A' + 'a'), true, {}});
            return std::nullopt;
        case 'p':
        case 'P': {
            if (!More() || p_[at_] != '{') {
                ok_ = false;
                return std::nullopt;
            }
            const std::size_t end = p_.find('}', at_);
            if (end == std::u32string::npos) {
                ok_ = false;
                return std::nullopt;
            }
            // at_ stands on '{', so both braces are dropped: in \p{Lu} at_ is 2 and end is 5,
            // which takes the two characters from index 3.
            ClassEscape escape{'p', c == 'P', Utf8Of(p_.substr(at_ + 1, end - at_ - 1))};
            at_ = end + 1;
            set.escapes.push_back(std::move(escape));
            return std::nullopt;
        }
        default:
            return c; // an escaped metacharacter stands for itself
        }
    }

    // Expects at_ just past the '['. A '-' gets its meaning from what follows it: before '[' it
    // starts a subtraction, before ']' it is an ordinary character, and after a single character
    // it otherwise makes a range.
    CharSet Class(int nesting) {
        CharSet set;
        if (nesting > kMaxNesting) {
            ok_ = false;
            return set;
        }
        if (More() && p_[at_] == '^') {
            set.negated = true;
            ++at_;
        }
        bool first = true;
        // A ']' in first place, also right after '^', is taken as a member and does not close the
        // class.
        while (ok_ && More() && (p_[at_] != ']' || first)) {
            Tick();
            first = false;
            if (p_[at_] == '-' && at_ + 1 < p_.size() && p_[at_ + 1] == '[') {
                at_ += 2;
                set.subtracted.push_back(Class(nesting + 1));
                continue;
            }
            char32_t low = 0;
            if (p_[at_] == '\\') {
                ++at_;
                const std::optional<char32_t> single = Escape(set);
                if (!single) {
                    // A class escape cannot begin a range, so a '-' after it is read afresh in the
                    // next round.
                    continue;
                }
                low = *single;
            } else {
                low = p_[at_++];
            }
            char32_t high = low;
            if (More() && p_[at_] == '-' && at_ + 1 < p_.size() && p_[at_ + 1] != ']' &&
                p_[at_ + 1] != '[') {
                ++at_;
                high = p_[at_++];
                if (high == '\\') {
                    CharSet ignored;
                    const std::optional<char32_t> single = Escape(ignored);
                    if (!single) {
                        // A range cannot end in a class escape, as in [a-\d].
                        ok_ = false;
                        return set;
                    }
                    high = *single;
                }
            }
            set.ranges.emplace_back(low, high);
        }
        if (!More()) {
            ok_ = false;
            return set;
        }
        ++at_; // ']'
        set.Normalize();
        return set;
    }

    // Returns the first candidate that fits. \d gives "1", because 'a' and 'A' are tried before it
    // and fail; [^a-z] gives "A".
    std::u32string Pick(const CharSet& set) {
        if (!ok_) {
            return {};
        }
        int tried = 0;
        const auto fits = [&](char32_t c) {
            Tick();
            // The count comes first, so that past the limit a candidate is refused without
            // searching the set.
            return ++tried <= kMaxCandidates && IsXmlChar(c) && !IsControl(c) && set.Matches(c);
        };
        // Readable characters first, then printable ASCII, then from the ranges: their first
        // characters, or for a negated class the first character after each.
        static constexpr std::u32string_view kPreferred = U"aA1b0xX-_ .";
        for (const char32_t c : kPreferred) {
            if (fits(c)) {
                return std::u32string(1, c);
            }
        }
        for (char32_t c = 0x21; c < 0x7F; ++c) {
            if (fits(c)) {
                return std::u32string(1, c);
            }
        }
        for (const auto& range : set.ranges) {
            if (tried > kMaxCandidates) {
                break;
            }
            if (set.negated) {
                // The bound keeps the next character within Unicode. For [^ -~] the candidate is
                // 0x7F, which IsControl refuses, so the choice falls to the accented letters at
                // the end.
                if (range.second < 0x10FFFF && fits(range.second + 1)) {
                    return std::u32string(1, range.second + 1);
                }
                continue;
            }
            // The first characters of the range; a stretch that a subtracted range takes away
            // is passed over at once.
            const CharSet* away = set.subtracted.empty() ? nullptr : &set.subtracted.front();
            // Counts single steps only; jumps over a subtracted stretch are limited by `tried`.
            int steps = 0;
            for (char32_t c = range.first; c <= range.second &&
                                           steps < bounds::kMaxRangeCandidates &&
                                           tried <= kMaxCandidates;) {
                if (fits(c)) {
                    return std::u32string(1, c);
                }
                const std::optional<char32_t> end = away ? away->RangeEndAt(c) : std::nullopt;
                // For range 0x100-0x17F less 0x100-0x13F, the first candidate fails, the stretch
                // ends at 0x13F, and the search goes on at 0x140.
                if (end && *end >= c && *end < 0x10FFFF) {
                    c = *end + 1;
                } else {
                    ++c;
                    ++steps;
                }
            }
        }
        // Last resort for sets without usable ranges, or whose ASCII characters are all excluded.
        for (const char32_t c : std::u32string_view(U"áčéíšžÁ\u00A0")) {
            if (fits(c)) {
                return std::u32string(1, c);
            }
        }
        ok_ = false;
        return {};
    }

    std::u32string p_;
    const Deadline& deadline_;
    // Index of the next unread code point; it moves only forward.
    std::size_t at_ = 0;
    bool ok_ = true;
    unsigned ticks_ = 0;
};

} // namespace

std::optional<std::string> PatternSample(const std::string& pattern, const Deadline& deadline) {
    // Decoding first makes a non-ASCII character a single atom, so "é{2}" repeats the whole letter
    // and not its last byte. TimeUp passes through to the caller.
    std::optional<std::u32string> sample = Sampler(CodePoints(pattern), deadline).Run();
    if (!sample) {
        return std::nullopt;
    }
    return Utf8Of(*sample);
}

} // namespace quendarix::templates
