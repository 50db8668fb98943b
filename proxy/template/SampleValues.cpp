#include "template/SampleValues.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace quendarix::templates {

namespace {

using schema::kXsdNs;

// ---------------------------------------------------------------------------------------------
// UTF-8 to code points and back, for the regular expressions.

std::u32string Decode(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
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
        for (int k = 0; k < extra && i < text.size(); ++k, ++i) {
            cp = (cp << 6U) | (static_cast<unsigned char>(text[i]) & 0x3FU);
        }
        out += cp;
    }
    return out;
}

std::string Encode(std::u32string_view text) {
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

// ---------------------------------------------------------------------------------------------
// A sample of an XML Schema regular expression: the first branch of each alternation, each atom
// repeated the least number of times its quantifier allows, one character of each class.

bool IsAsciiLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char32_t c) {
    return IsAsciiLetter(c) || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// One class escape (\d, \w, \p{L}, ...) as a test on a character.
struct ClassEscape {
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
        return in != negated;
    }
};

struct CharSet {
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    std::vector<ClassEscape> escapes;
    std::vector<CharSet> subtracted; // at most one
    [[nodiscard]] bool Matches(char32_t c) const {
        bool in = std::any_of(ranges.begin(), ranges.end(),
                              [c](const auto& r) { return c >= r.first && c <= r.second; }) ||
                  std::any_of(escapes.begin(), escapes.end(),
                              [c](const ClassEscape& e) { return e.Matches(c); });
        in = in != negated;
        if (in && !subtracted.empty() && subtracted.front().Matches(c)) {
            in = false;
        }
        return in;
    }
};

class Sampler {
public:
    explicit Sampler(std::u32string pattern) : p_(std::move(pattern)) {}

    std::optional<std::u32string> Run() {
        std::u32string out = Branches(0);
        if (!ok_ || at_ != p_.size()) {
            return std::nullopt;
        }
        return out;
    }

private:
    static constexpr std::size_t kMaxLength = 4096;
    static constexpr int kMaxNesting = 64;

    bool More() const { return at_ < p_.size(); }

    std::u32string Branches(int nesting) {
        if (nesting > kMaxNesting) {
            ok_ = false;
            return {};
        }
        std::u32string first = Sequence(nesting);
        while (ok_ && More() && p_[at_] == '|') {
            ++at_;
            (void)Sequence(nesting);
        }
        return first;
    }

    std::u32string Sequence(int nesting) {
        std::u32string out;
        while (ok_ && More() && p_[at_] != '|' && p_[at_] != ')') {
            const std::u32string atom = Atom(nesting);
            const std::size_t count = Quantifier();
            for (std::size_t i = 0; ok_ && i < count; ++i) {
                out += atom;
                if (out.size() > kMaxLength) {
                    ok_ = false;
                }
            }
        }
        return out;
    }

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
            n = std::min<std::size_t>(n * 10 + (p_[at_] - '0'), kMaxLength + 1);
            ++at_;
            digits = true;
        }
        while (More() && p_[at_] != '}') {
            if (p_[at_] != ',' && !IsDigit(p_[at_])) {
                ok_ = false;
                return 0;
            }
            ++at_;
        }
        if (!More() || !digits) {
            ok_ = false;
            return 0;
        }
        ++at_; // '}'
        return n;
    }

    std::u32string Atom(int nesting) {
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
            ok_ = false;
            return {};
        default:
            return std::u32string(1, c);
        }
    }

    // After a backslash: a single character, or a class escape added to `set`.
    std::optional<char32_t> Escape(CharSet& set) {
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
            ClassEscape escape{'p', c == 'P', Encode(p_.substr(at_ + 1, end - at_ - 1))};
            at_ = end + 1;
            set.escapes.push_back(std::move(escape));
            return std::nullopt;
        }
        default:
            return c; // an escaped metacharacter stands for itself
        }
    }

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
        while (ok_ && More() && (p_[at_] != ']' || first)) {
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
        return set;
    }

    std::u32string Pick(const CharSet& set) {
        if (!ok_) {
            return {};
        }
        // Readable characters first, then printable ASCII, then the first of the ranges.
        static constexpr std::u32string_view kPreferred = U"aA1b0xX-_ .";
        for (const char32_t c : kPreferred) {
            if (set.Matches(c)) {
                return std::u32string(1, c);
            }
        }
        for (char32_t c = 0x21; c < 0x7F; ++c) {
            if (set.Matches(c)) {
                return std::u32string(1, c);
            }
        }
        for (const auto& range : set.ranges) {
            for (char32_t c = range.first; c <= range.second && c - range.first < 256; ++c) {
                if (set.Matches(c)) {
                    return std::u32string(1, c);
                }
            }
        }
        for (const char32_t c : std::u32string_view(U"áčéíšžÁ\u00A0")) {
            if (set.Matches(c)) {
                return std::u32string(1, c);
            }
        }
        ok_ = false;
        return {};
    }

    std::u32string p_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// ---------------------------------------------------------------------------------------------

const std::set<std::string, std::less<>>& IntegerTypes() {
    static const std::set<std::string, std::less<>> types{"integer",
                                                          "int",
                                                          "long",
                                                          "short",
                                                          "byte",
                                                          "nonNegativeInteger",
                                                          "positiveInteger",
                                                          "nonPositiveInteger",
                                                          "negativeInteger",
                                                          "unsignedLong",
                                                          "unsignedInt",
                                                          "unsignedShort",
                                                          "unsignedByte"};
    return types;
}

bool IsNumeric(std::string_view builtin) {
    return IntegerTypes().contains(builtin) || builtin == "decimal" || builtin == "float" ||
           builtin == "double";
}

std::string Number(long double value, bool integer) {
    std::array<char, 64> text{};
    if (integer) {
        std::snprintf(text.data(), text.size(), "%.0Lf", std::round(value));
    } else {
        std::snprintf(text.data(), text.size(), "%.6Lg", value);
    }
    return text.data();
}

std::optional<long double> Parse(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long double value = std::strtold(text->c_str(), &end);
    if (end == text->c_str()) {
        return std::nullopt;
    }
    return value;
}

std::string Cut(const std::string& text, std::size_t size) {
    std::string out;
    while (out.size() < size) {
        out += text;
    }
    return out.substr(0, size);
}

std::string CommentList(const std::vector<std::string>& values, std::size_t from) {
    constexpr std::size_t kShown = 20;
    std::string list;
    for (std::size_t i = from; i < values.size() && i < from + kShown; ++i) {
        list += (list.empty() ? "" : ", ") + values[i];
    }
    if (values.size() > from + kShown) {
        list += " a dalších " + std::to_string(values.size() - from - kShown);
    }
    return list;
}

} // namespace

struct SampleValues::Facets {
    std::vector<std::string> enumerations;
    bool enumerationsSet = false;
    std::optional<std::string> pattern;
    std::optional<std::size_t> length;
    std::optional<std::size_t> minLength;
    std::optional<std::size_t> maxLength;
    std::optional<std::string> minInclusive;
    std::optional<std::string> maxInclusive;
    std::optional<std::string> minExclusive;
    std::optional<std::string> maxExclusive;

    // The facets of one restriction; those of a more derived type stand.
    void Add(const xmlNode* restriction) {
        std::vector<std::string> values;
        for (const xmlNode* child = restriction->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE || xml::NamespaceOf(child) != kXsdNs) {
                continue;
            }
            const std::string_view name(reinterpret_cast<const char*>(child->name));
            const std::optional<std::string> value = xml::Attribute(child, "value");
            if (!value) {
                continue;
            }
            const auto size = [&] {
                return static_cast<std::size_t>(std::strtoull(value->c_str(), nullptr, 10));
            };
            if (name == "enumeration") {
                values.push_back(*value);
            } else if (name == "pattern" && !pattern) {
                pattern = *value;
            } else if (name == "length" && !length) {
                length = size();
            } else if (name == "minLength" && !minLength) {
                minLength = size();
            } else if (name == "maxLength" && !maxLength) {
                maxLength = size();
            } else if (name == "minInclusive" && !minInclusive) {
                minInclusive = *value;
            } else if (name == "maxInclusive" && !maxInclusive) {
                maxInclusive = *value;
            } else if (name == "minExclusive" && !minExclusive) {
                minExclusive = *value;
            } else if (name == "maxExclusive" && !maxExclusive) {
                maxExclusive = *value;
            }
        }
        if (!values.empty() && !enumerationsSet) {
            enumerations = std::move(values);
            enumerationsSet = true;
        }
    }
};

std::optional<std::string> PatternSample(const std::string& pattern) {
    std::optional<std::u32string> sample = Sampler(Decode(pattern)).Run();
    if (!sample) {
        return std::nullopt;
    }
    return Encode(*sample);
}

SampleValue SampleValues::OfType(const schema::Key& type) {
    Facets facets;
    return WalkKey(type, facets, 0);
}

SampleValue SampleValues::OfNode(const xmlNode* node) {
    Facets facets;
    return Walk(node, facets, 0);
}

SampleValue SampleValues::OfBuiltin(const std::string& builtin) {
    return Make(builtin, Facets{});
}

SampleValue SampleValues::WalkKey(const schema::Key& type, Facets& facets, int guard) {
    if (type.ns == kXsdNs) {
        return Make(type.name, facets);
    }
    if (type.ns == schema::kSoapEncodingNs && IsNumeric(type.name)) {
        return Make(type.name, facets); // SOAP encoding repeats the built-in types
    }
    if (type.ns == schema::kSoapEncodingNs &&
        (type.name == "string" || type.name == "boolean" || type.name == "base64Binary" ||
         type.name == "dateTime")) {
        return Make(type.name, facets);
    }
    const schema::Component* found = set_.Find(schema::Kind::SimpleType, type);
    if (!found) {
        found = set_.Find(schema::Kind::ComplexType, type);
    }
    if (!found) {
        SampleValue unknown;
        unknown.value = "?";
        unknown.known = false;
        unknown.unknownType = "{" + type.ns + "}" + type.name;
        return unknown;
    }
    return Walk(found->node, facets, guard + 1);
}

SampleValue SampleValues::Walk(const xmlNode* node, Facets& facets, int guard) {
    constexpr int kMaxChain = 64;
    if (guard > kMaxChain || node == nullptr) {
        SampleValue unknown;
        unknown.value = "?";
        unknown.known = false;
        return unknown;
    }
    if (xml::Is(node, kXsdNs, "complexType")) {
        const xmlNode* content = xml::FirstChild(node, kXsdNs, "simpleContent");
        const xmlNode* derivation = xml::FirstChild(content, kXsdNs, "restriction");
        if (!derivation) {
            derivation = xml::FirstChild(content, kXsdNs, "extension");
        }
        return derivation ? Walk(derivation, facets, guard + 1) : Make("anyType", facets);
    }
    if (xml::Is(node, kXsdNs, "simpleType")) {
        if (const xmlNode* restriction = xml::FirstChild(node, kXsdNs, "restriction")) {
            return Walk(restriction, facets, guard + 1);
        }
        if (const xmlNode* list = xml::FirstChild(node, kXsdNs, "list")) {
            // One item makes a valid list; the item type has facets of its own.
            Facets itemFacets;
            if (const std::optional<std::string> item = xml::Attribute(list, "itemType")) {
                if (const std::optional<schema::Key> key = set_.Resolve(list, *item)) {
                    return WalkKey(*key, itemFacets, guard + 1);
                }
            }
            return Walk(xml::FirstChild(list, kXsdNs, "simpleType"), itemFacets, guard + 1);
        }
        if (const xmlNode* member = xml::FirstChild(node, kXsdNs, "union")) {
            Facets memberFacets;
            const std::string members = xml::AttributeOr(member, "memberTypes");
            const std::size_t end = members.find(' ');
            if (!members.empty()) {
                if (const auto key = set_.Resolve(member, members.substr(0, end))) {
                    return WalkKey(*key, memberFacets, guard + 1);
                }
            }
            return Walk(xml::FirstChild(member, kXsdNs, "simpleType"), memberFacets, guard + 1);
        }
        return Make("anySimpleType", facets);
    }
    // A restriction or an extension.
    facets.Add(node);
    if (const std::optional<std::string> base = xml::Attribute(node, "base")) {
        if (const std::optional<schema::Key> key = set_.Resolve(node, *base)) {
            return WalkKey(*key, facets, guard + 1);
        }
        SampleValue unknown;
        unknown.value = "?";
        unknown.known = false;
        unknown.unknownType = *base;
        return unknown;
    }
    return Walk(xml::FirstChild(node, kXsdNs, "simpleType"), facets, guard + 1);
}

SampleValue SampleValues::Make(const std::string& builtin, const Facets& facets) {
    SampleValue sample;
    sample.builtin = builtin;
    std::vector<std::string> notes;
    if (!facets.enumerations.empty()) {
        sample.value = facets.enumerations.front();
        if (facets.enumerations.size() > 1) {
            notes.push_back("další hodnoty: " + CommentList(facets.enumerations, 1));
        }
        if (!notes.empty()) {
            sample.facets = notes.front();
        }
        return sample;
    }
    const bool integer = IntegerTypes().contains(builtin);
    if (integer || builtin == "decimal" || builtin == "float" || builtin == "double") {
        long double low = -1e30L;
        long double high = 1e30L;
        if (builtin == "positiveInteger") {
            low = 1;
        } else if (builtin == "negativeInteger") {
            high = -1;
        } else if (builtin == "nonPositiveInteger") {
            high = 0;
        } else if (builtin.starts_with("unsigned") || builtin == "nonNegativeInteger") {
            low = 0;
        }
        long double value = std::clamp<long double>(0, low, high);
        std::optional<std::string> exact;
        if (const auto min = Parse(facets.minInclusive); min && value < *min) {
            value = *min;
            exact = facets.minInclusive;
        }
        if (const auto min = Parse(facets.minExclusive); min && value <= *min) {
            value = *min + 1;
            exact.reset();
        }
        if (const auto max = Parse(facets.maxInclusive); max && value > *max) {
            value = *max;
            exact = facets.maxInclusive;
        }
        if (const auto max = Parse(facets.maxExclusive); max && value >= *max) {
            const auto min =
                Parse(facets.minExclusive).value_or(Parse(facets.minInclusive).value_or(*max - 2));
            value = integer ? *max - 1 : (min + *max) / 2;
            exact.reset();
        }
        sample.value = exact ? *exact : Number(value, integer);
        std::string range;
        if (facets.minInclusive || facets.minExclusive) {
            range += (facets.minInclusive ? "od " + *facets.minInclusive
                                          : "větší než " + *facets.minExclusive);
        }
        if (facets.maxInclusive || facets.maxExclusive) {
            range += (range.empty() ? "" : " ") + (facets.maxInclusive
                                                       ? "do " + *facets.maxInclusive
                                                       : "menší než " + *facets.maxExclusive);
        }
        if (!range.empty()) {
            notes.push_back(range);
        }
    } else if (builtin == "boolean") {
        sample.value = "true";
    } else if (builtin == "date") {
        sample.value = facets.minInclusive.value_or("2025-01-31");
    } else if (builtin == "dateTime" || builtin == "dateTimeStamp") {
        sample.value = facets.minInclusive.value_or("2025-01-31T12:00:00");
    } else if (builtin == "time") {
        sample.value = facets.minInclusive.value_or("12:00:00");
    } else if (builtin == "duration") {
        sample.value = "P1D";
    } else if (builtin == "gYear") {
        sample.value = "2025";
    } else if (builtin == "gYearMonth") {
        sample.value = "2025-01";
    } else if (builtin == "gMonth") {
        sample.value = "--01";
    } else if (builtin == "gDay") {
        sample.value = "---31";
    } else if (builtin == "gMonthDay") {
        sample.value = "--01-31";
    } else if (builtin == "hexBinary") {
        sample.value =
            Cut("00",
                2 * facets.length.value_or(std::max<std::size_t>(1, facets.minLength.value_or(1))));
    } else if (builtin == "base64Binary") {
        sample.binary = true;
        sample.value = "AA==";
    } else if (builtin == "anyURI") {
        sample.value = "http://example.com/";
    } else if (builtin == "QName" || builtin == "Name" || builtin == "NCName") {
        sample.value = "nazev";
    } else if (builtin == "ID") {
        sample.value = "id" + std::to_string(++ids_);
    } else if (builtin == "IDREF" || builtin == "IDREFS") {
        sample.value = "id1";
    } else if (builtin == "language") {
        sample.value = "cs";
    } else if (builtin == "NMTOKEN" || builtin == "NMTOKENS") {
        sample.value = "token";
    } else if (builtin == "string" || builtin == "normalizedString" || builtin == "token") {
        sample.value = "text";
    } else if (builtin == "anyType" || builtin == "anySimpleType") {
        sample.value = "?";
    } else {
        // ENTITY, NOTATION and names not built in: nothing valid can be made up.
        sample.value = "?";
        sample.known = false;
    }
    if (facets.pattern) {
        notes.push_back("vzor „" + *facets.pattern + "“");
        if (const std::optional<std::string> matching = PatternSample(*facets.pattern)) {
            sample.value = *matching;
        } else {
            sample.value = "?";
            sample.known = false;
        }
    } else if ((builtin == "string" || builtin == "normalizedString" || builtin == "token" ||
                builtin == "anyURI") &&
               (facets.length || facets.minLength || facets.maxLength)) {
        const std::size_t size = facets.length.value_or(
            std::clamp<std::size_t>(sample.value.size(), facets.minLength.value_or(0),
                                    facets.maxLength.value_or(SIZE_MAX)));
        sample.value = builtin == "anyURI" ? Cut("a", size) : Cut("text", size);
    }
    if (facets.length) {
        notes.push_back("délka " + std::to_string(*facets.length));
    } else if (facets.minLength || facets.maxLength) {
        std::string range = "délka";
        if (facets.minLength) {
            range += " od " + std::to_string(*facets.minLength);
        }
        if (facets.maxLength) {
            range += " do " + std::to_string(*facets.maxLength);
        }
        notes.push_back(range);
    }
    for (const std::string& note : notes) {
        sample.facets += (sample.facets.empty() ? "" : ", ") + note;
    }
    return sample;
}

} // namespace quendarix::templates
