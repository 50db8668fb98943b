#include "template/SampleValues.h"

#include "schema/Declarations.h"
#include "xml/XmlList.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace quendarix::templates {

using namespace bounds; // the bounds of the work, named once in schema/Bounds.h

namespace {

using schema::kXsdNs;

// ---------------------------------------------------------------------------------------------

const std::set<std::string, std::less<>>& IntegerTypes() {
    // Built once on first use. The transparent comparison lets a string_view be looked up without
    // making a string of it.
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
        // Fixed notation without decimals, because an exponent is not allowed in an integer's
        // text.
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
    // strtold reads the longest number at the start and ignores what follows it; only a text with
    // no number at its start counts as absent, like a facet that is not there.
    char* end = nullptr;
    const long double value = std::strtold(text->c_str(), &end);
    if (end == text->c_str()) {
        return std::nullopt;
    }
    return value;
}

// Repeats `text` until `size` bytes are covered and cuts the rest: "text" at 6 gives "textte".
// `text` must not be empty, or the loop would not end, and should be ASCII so that the cut cannot
// split a character.
std::string Cut(const std::string& text, std::size_t size) {
    std::string out;
    out.reserve(size);
    while (out.size() < size) {
        out += text;
    }
    out.resize(size);
    return out;
}

// A text from the schema as a comment shows it: at most `limit` characters, then "…".
std::string Shown(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) {
        return text; // each character takes a byte at least
    }
    // At most four bytes a character: the first limit + 1 characters stand in this prefix.
    const std::u32string wide = CodePoints(std::string_view(text).substr(0, 4 * limit + 4));
    if (wide.size() <= limit) {
        return text;
    }
    return Utf8Of(std::u32string_view(wide).substr(0, limit)) + "…";
}

// Lists the values other than the first, which is the sample itself. `total` counts those in the
// schema, including the ones not kept in `values`.
std::string CommentList(const std::vector<std::string>& values, std::size_t total) {
    std::string list;
    for (std::size_t i = 1; i < values.size() && i <= kShownValues; ++i) {
        list += (list.empty() ? "" : ", ") + Shown(values[i], kShownValueChars);
    }
    // One for the sample and kShownValues for the list are accounted for: of 30 values the list
    // names 20 and the note says 9 more.
    if (total > kShownValues + 1) {
        list += " a dalších " + std::to_string(total - kShownValues - 1);
    }
    return list;
}

std::string KeyText(const schema::Key& key) {
    return "{" + key.ns + "}" + key.name;
}

SampleValue Unknown() {
    SampleValue unknown;
    unknown.value = "?";
    unknown.known = false;
    return unknown;
}

// A value that is not built: it would take `bytes`.
SampleValue TooLong(std::uint64_t bytes, SampleValue sample) {
    // The sample is taken by value, so its built-in name and facet notes survive while the value
    // is replaced. Clearing uniqueId keeps Numbered from writing an id over the "?".
    sample.value = "?";
    sample.known = false;
    sample.uniqueId = false;
    // Kept above the limit whatever the caller passes, because a tooLong other than zero is what
    // marks the sample as not built.
    sample.tooLong = std::max<std::uint64_t>(bytes, kMaxValueBytes + 1);
    sample.problem = "hodnota by podle schématu měla " + std::to_string(sample.tooLong) +
                     " bajtů, víc než " + std::to_string(kMaxValueBytes >> 20) +
                     " MiB, které vzor unese; doplňte ji";
    return sample;
}

// `count` times `size` bytes, saturated instead of wrapping round.
std::uint64_t Times(std::uint64_t count, std::uint64_t size) {
    // The division tests for overflow beforehand: for 2^63 times 2, the count exceeds UINT64_MAX /
    // 2 = 2^63 - 1, so the largest value is returned and later fails the size limit as it should.
    return size != 0 && count > UINT64_MAX / size ? UINT64_MAX : count * size;
}

} // namespace

// The facets gathered along one derivation. The walk goes from the derived type to its base, so a
// field already filled came from a more derived type and is left alone.
struct SampleValues::Facets {
    std::vector<std::string> enumerations; // the first values only: those a template shows
    // Counts the values beyond those kept as well; zero means that no enumeration was found.
    std::size_t enumerationCount = 0;
    std::optional<std::string> pattern;
    std::optional<std::uint64_t> length;
    std::optional<std::uint64_t> minLength;
    std::optional<std::uint64_t> maxLength;
    // Bounds stay as text, since they may be dates as well as numbers and a number can then be
    // written exactly as the schema has it.
    std::optional<std::string> minInclusive;
    std::optional<std::string> maxInclusive;
    std::optional<std::string> minExclusive;
    std::optional<std::string> maxExclusive;

    // The facets of one restriction; those of a more derived type stand.
    void Add(const xmlNode* restriction, const Deadline& deadline) {
        std::vector<std::string> values;
        std::size_t count = 0;
        unsigned seen = 0;
        for (const xmlNode* child = restriction->children; child; child = child->next) {
            if ((++seen & 0xFFFU) == 0 && deadline.Passed()) {
                throw TimeUp{};
            }
            if (child->type != XML_ELEMENT_NODE || xml::NamespaceOf(child) != kXsdNs) {
                continue;
            }
            const std::string_view name(reinterpret_cast<const char*>(child->name));
            if (name == "enumeration") {
                // Only the values a template shows are kept; the others are counted.
                if (xmlHasProp(child, BAD_CAST "value") == nullptr) {
                    continue;
                }
                // Lets in kShownValues + 1 values: the first becomes the sample, the others the
                // list in the comment.
                if (values.size() <= kShownValues) {
                    values.push_back(xml::AttributeOr(child, "value"));
                }
                ++count;
                continue;
            }
            const std::optional<std::string> value = xml::Attribute(child, "value");
            if (!value) {
                continue;
            }
            // A number too large for 64 bits (or a negative one) reads as the largest.
            const auto size = [&] {
                const std::string& text = *value;
                if (text.find('-') != std::string::npos) {
                    return UINT64_MAX;
                }
                // strtoull sets errno on overflow but does not clear it, so an older ERANGE would
                // be taken for this number's.
                errno = 0;
                const unsigned long long read = std::strtoull(text.c_str(), nullptr, 10);
                return errno == ERANGE ? UINT64_MAX : static_cast<std::uint64_t>(read);
            };
            // Patterns within one restriction are alternatives, so matching the first is enough.
            if (name == "pattern" && !pattern) {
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
        // An enumeration is taken over whole: values of a base type are not mixed in, as the
        // derived type may have excluded them.
        if (count != 0 && enumerationCount == 0) {
            enumerations = std::move(values);
            enumerationCount = count;
        }
    }

    // The count of characters, octets or items the length facets ask for: `length`, else
    // `fallback` kept between `minLength` and `maxLength`.
    [[nodiscard]] std::uint64_t Size(std::uint64_t fallback) const {
        if (length) {
            return *length;
        }
        // clamp requires its lower bound not to exceed the upper, which a contradictory schema
        // could break; the inner max ensures it. With a fallback of 4, bounds 6 to 8 give 6, a
        // maximum of 3 gives 3, and a minimum of 6 with a maximum of 2 gives 6.
        return std::clamp<std::uint64_t>(
            fallback, minLength.value_or(0),
            std::max(minLength.value_or(0), maxLength.value_or(UINT64_MAX)));
    }

    [[nodiscard]] bool HasLength() const { return length || minLength || maxLength; }

    // "délka 6", "délka od 6 do 8" (`what`: "délka" or "počet položek").
    [[nodiscard]] std::string LengthNote(const std::string& what) const {
        // An exact length hides the range, as it does in Size. Without length facets the text is
        // empty, which callers take as no note.
        if (length) {
            return what + " " + std::to_string(*length);
        }
        std::string range;
        if (minLength) {
            range += " od " + std::to_string(*minLength);
        }
        if (maxLength) {
            range += " do " + std::to_string(*maxLength);
        }
        return range.empty() ? range : what + range;
    }
};

// The named types a walk has passed (a type met again closes a cycle) and its hops.
struct SampleValues::Path {
    // Used as a stack by WalkKey, so it holds the types on the current way down, not every type
    // seen.
    std::vector<const xmlNode*> types;
    // Counts calls of Walk and is not reduced on return, so it also limits chains of anonymous
    // types, which do not enter `types`.
    int hops = 0;
};

// The cache keeps the sample before numbering, so a type asked for twice is walked once and still
// gets two different ids. If the walk throws TimeUp, nothing is stored.
SampleValue SampleValues::OfType(const schema::Key& type) {
    auto found = byType_.find(type);
    if (found == byType_.end()) {
        Facets facets;
        Path path;
        found = byType_.emplace(type, WalkKey(type, facets, path)).first;
    }
    return Numbered(found->second);
}

// For types without a name, known by their place in the document. The key is the node's address,
// so cached entries hold only as long as the schema documents stay loaded.
SampleValue SampleValues::OfNode(const xmlNode* node) {
    auto found = byNode_.find(node);
    if (found == byNode_.end()) {
        Facets facets;
        Path path;
        found = byNode_.emplace(node, Walk(node, facets, path)).first;
    }
    return Numbered(found->second);
}

SampleValue SampleValues::OfBuiltin(const std::string& builtin) {
    return Numbered(Make(builtin, Facets{}));
}

// An ID must be unique in a document, so the counter is shared by the three public lookups. Works
// on a copy and leaves the cached sample without a number.
SampleValue SampleValues::Numbered(SampleValue sample) {
    if (sample.uniqueId) {
        sample.value = "id" + std::to_string(++ids_);
    }
    return sample;
}

// Goes one named type further. Built-in types end the walk in Make with the facets gathered so
// far; other names are looked up in the schema set and continue in Walk.
SampleValue SampleValues::WalkKey(const schema::Key& type, Facets& facets, Path& path) {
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
        SampleValue unknown = Unknown();
        unknown.unknownType = KeyText(type);
        return unknown;
    }
    // A type met again on its own way down is derived from itself (the schema is not valid): the
    // walk ends there, as a group inside itself is cut.
    if (std::find(path.types.begin(), path.types.end(), found->node) != path.types.end()) {
        SampleValue cycle = Unknown();
        cycle.cycle = type;
        return cycle;
    }
    // The type stays on the path only while its own derivation is walked. After an exception the
    // path is left as it is, which is harmless because it belongs to the abandoned lookup.
    path.types.push_back(found->node);
    SampleValue sample = Walk(found->node, facets, path);
    path.types.pop_back();
    return sample;
}

SampleValue SampleValues::Walk(const xmlNode* node, Facets& facets, Path& path) {
    if (node == nullptr) {
        return Unknown();
    }
    if (deadline_.Passed()) {
        throw TimeUp{};
    }
    // Each hop goes one type or one nesting further; a chain longer than this is cut.
    if (++path.hops > kMaxValueHops ||
        path.types.size() > static_cast<std::size_t>(kMaxValueChain)) {
        SampleValue cut = Unknown();
        cut.problem = "řetěz odvození typů je delší než " + std::to_string(kMaxValueChain) +
                      "; hodnotu doplňte";
        return cut;
    }
    if (xml::Is(node, kXsdNs, "complexType")) {
        const schema::Derivation derivation = schema::DerivationOf(node);
        return derivation.simpleContent && derivation.node ? Walk(derivation.node, facets, path)
                                                           : Make("anyType", facets);
    }
    if (xml::Is(node, kXsdNs, "simpleType")) {
        if (const xmlNode* restriction = schema::DerivationOf(node).node) {
            return Walk(restriction, facets, path);
        }
        if (const xmlNode* list = xml::FirstChild(node, kXsdNs, "list")) {
            return List(list, facets, path);
        }
        if (const xmlNode* member = xml::FirstChild(node, kXsdNs, "union")) {
            Facets memberFacets;
            const std::string members = xml::AttributeOr(member, "memberTypes");
            const std::vector<std::string_view> list = xml::SplitList(members);
            if (!list.empty()) {
                if (const auto key = set_.Resolve(member, list.front())) {
                    return WalkKey(*key, memberFacets, path);
                }
            }
            return Walk(xml::FirstChild(member, kXsdNs, "simpleType"), memberFacets, path);
        }
        return Make("anySimpleType", facets);
    }
    // A restriction or an extension.
    facets.Add(node, deadline_);
    if (const std::optional<std::string> base = xml::Attribute(node, "base")) {
        if (const std::optional<schema::Key> key = set_.Resolve(node, *base)) {
            return WalkKey(*key, facets, path);
        }
        SampleValue unknown = Unknown();
        unknown.unknownType = *base;
        return unknown;
    }
    return Walk(xml::FirstChild(node, kXsdNs, "simpleType"), facets, path);
}

// A list: its item as many times as the list's length facets ask (at least once), or the list's
// own enumeration or pattern.
SampleValue SampleValues::List(const xmlNode* list, const Facets& facets, Path& path) {
    // A length facet on the list counts items, while one on the item type counts characters, so
    // the two sets must not be mixed.
    Facets itemFacets; // the item type has facets of its own
    SampleValue item;
    if (const std::optional<std::string> itemType = xml::Attribute(list, "itemType")) {
        const std::optional<schema::Key> key = set_.Resolve(list, *itemType);
        if (!key) {
            item = Unknown();
            item.unknownType = *itemType;
        } else {
            item = WalkKey(*key, itemFacets, path);
        }
    } else {
        item = Walk(xml::FirstChild(list, kXsdNs, "simpleType"), itemFacets, path);
    }
    // An item that has no usable value is passed on unchanged, so its reason reaches the caller
    // and is not repeated many times over.
    if (!item.known || item.tooLong != 0) {
        return item;
    }
    // On a list these facets describe the whole text, not one item, so the value is made from them
    // directly and not by repeating the item.
    if (facets.enumerationCount != 0 || facets.pattern) {
        SampleValue own = Make(item.builtin, facets);
        own.builtin = item.builtin;
        return own;
    }
    const std::uint64_t count = std::max<std::uint64_t>(1, facets.Size(1));
    std::vector<std::string> notes;
    if (!item.facets.empty()) {
        notes.push_back(item.facets);
    }
    if (facets.HasLength()) {
        notes.push_back(facets.LengthNote("počet položek"));
    }
    item.facets.clear();
    for (const std::string& note : notes) {
        item.facets += (item.facets.empty() ? "" : ", ") + note;
    }
    if (count > 1) {
        // Each item takes its own bytes and one space, except for the missing space at the end.
        // Three items "0" take 3 * 2 - 1 = 5 bytes, "0 0 0". The size is checked before memory is
        // reserved for it.
        const std::uint64_t bytes = Times(count, item.value.size() + 1) - 1;
        if (bytes > kMaxValueBytes) {
            return TooLong(bytes, item);
        }
        // Items numbered afresh would each need a number of their own; one text repeats.
        item.uniqueId = false;
        // Collected in a separate string, since the loop still needs the single item from
        // `item.value`.
        std::string value = item.value;
        value.reserve(bytes);
        for (std::uint64_t i = 1; i < count; ++i) {
            value += ' ';
            value += item.value;
        }
        item.value = std::move(value);
    }
    return item;
}

// Chooses the value in order of strength: an enumeration settles it at once, a pattern replaces
// what the type would give, then come length facets and last the plain default. Notes about the
// facets are gathered beside it for the template's comment.
SampleValue SampleValues::Make(const std::string& builtin, const Facets& facets) {
    SampleValue sample;
    sample.builtin = builtin;
    std::vector<std::string> notes;
    // An enumerated value is valid by being listed, so the other facets need no look. The list has
    // a first value whenever the count is not zero.
    if (facets.enumerationCount != 0) {
        sample.value = facets.enumerations.front();
        if (facets.enumerationCount > 1) {
            sample.facets =
                "další hodnoty: " + CommentList(facets.enumerations, facets.enumerationCount);
        }
        return sample.value.size() > kMaxValueBytes ? TooLong(sample.value.size(), sample) : sample;
    }
    const bool integer = IntegerTypes().contains(builtin);
    // The texts whose length the length facets set; the size is known before anything is built.
    std::uint64_t bytes = 0;
    // Left empty when the branch below has already set the value; otherwise the value is built
    // from this unit near the end, once `bytes` has passed the size limit.
    std::string unit;
    if (integer || builtin == "decimal" || builtin == "float" || builtin == "double") {
        // Wide limits for types without a sign restriction; the named types below narrow one side.
        // Starting from 0, positiveInteger then gives 1 and negativeInteger -1.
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
        // The bound's own text when the value is that bound. Number would round it to six digits:
        // 0.1234562 would become 0.123456 and fall below the minimum.
        std::optional<std::string> exact;
        if (const auto min = Parse(facets.minInclusive); min && value < *min) {
            value = *min;
            exact = facets.minInclusive;
        }
        if (const auto min = Parse(facets.minExclusive); min && value <= *min) {
            // One above the bound is the next integer; for decimals it may go too far, which the
            // upper bounds below correct. The value is now computed, so the bound's text no longer
            // applies.
            value = *min + 1;
            exact.reset();
        }
        if (const auto max = Parse(facets.maxInclusive); max && value > *max) {
            value = *max;
            exact = facets.maxInclusive;
        }
        if (const auto max = Parse(facets.maxExclusive); max && value >= *max) {
            // Needed for decimals, where the middle between the bounds is taken. Between exclusive
            // bounds 0 and 1, the step above gave 1, which is not below the maximum, so the result
            // is (0 + 1) / 2 = 0.5. Without a lower bound, max - 2 stands in and the middle is max
            // - 1.
            const auto min =
                Parse(facets.minExclusive).value_or(Parse(facets.minInclusive).value_or(*max - 2));
            value = integer ? *max - 1 : (min + *max) / 2;
            exact.reset();
        }
        sample.value = exact ? *exact : Number(value, integer);
        std::string range;
        if (facets.minInclusive || facets.minExclusive) {
            range += (facets.minInclusive
                          ? "od " + Shown(*facets.minInclusive, kShownValueChars)
                          : "větší než " + Shown(*facets.minExclusive, kShownValueChars));
        }
        if (facets.maxInclusive || facets.maxExclusive) {
            range += (range.empty() ? "" : " ") +
                     (facets.maxInclusive
                          ? "do " + Shown(*facets.maxInclusive, kShownValueChars)
                          : "menší než " + Shown(*facets.maxExclusive, kShownValueChars));
        }
        if (!range.empty()) {
            notes.push_back(range);
        }
    } else if (builtin == "boolean") {
        sample.value = "true";
    } else if (builtin == "date") {
        // An inclusive lower bound is itself a value of the type, so it is used as written and no
        // date arithmetic is needed.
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
        // Two digits per octet; at least one octet.
        bytes = Times(std::max<std::uint64_t>(1, facets.Size(1)), 2);
        unit = "00";
    } else if (builtin == "base64Binary") {
        sample.binary = true;
        // Four characters per three octets; one octet ("AA==") unless a length asks otherwise.
        const std::uint64_t octets = facets.Size(1);
        // Rounds up to whole groups of three octets: 5 octets need 2 groups and 8 characters, 6
        // octets also 2 groups. Dividing first avoids the overflow that adding 2 to a huge length
        // would risk.
        bytes = Times(octets / 3 + (octets % 3 == 0 ? 0 : 1), 4);
        unit = "AAAA";
    } else if (builtin == "anyURI") {
        sample.value = "http://example.com/";
        if (facets.HasLength()) {
            // With any length facet the address gives way to a row of letters, which is still
            // valid as a relative reference. A maxLength of 10 turns the 19 characters into ten.
            bytes = facets.Size(sample.value.size());
            unit = "a";
        }
    } else if (builtin == "QName" || builtin == "Name" || builtin == "NCName") {
        sample.value = "nazev";
    } else if (builtin == "ID") {
        // The value stays empty until Numbered fills it in.
        sample.uniqueId = true; // numbered where it is written
    } else if (builtin == "IDREF" || builtin == "IDREFS") {
        sample.value = "id1";
    } else if (builtin == "language") {
        sample.value = "cs";
    } else if (builtin == "NMTOKEN" || builtin == "NMTOKENS") {
        sample.value = "token";
    } else if (builtin == "string" || builtin == "normalizedString" || builtin == "token") {
        sample.value = "text";
        // The unit is ASCII, so bytes and characters agree: minLength 6 gives "textte" and
        // maxLength 2 gives "te".
        if (facets.HasLength()) {
            bytes = facets.Size(sample.value.size());
            unit = "text";
        }
    } else if (builtin == "anyType" || builtin == "anySimpleType") {
        // Any text is valid for these types, so unlike in the last branch the sample is not marked
        // as unknown.
        sample.value = "?";
    } else {
        // ENTITY, NOTATION and names not built in: nothing valid can be made up.
        sample.value = "?";
        sample.known = false;
    }
    if (facets.pattern) {
        notes.push_back("vzor „" + Shown(*facets.pattern, kShownPatternChars) + "“");
        // The text has to match the pattern, so Numbered must not replace it with an id.
        sample.uniqueId = false;
        if (const std::optional<std::string> matching = PatternSample(*facets.pattern, deadline_)) {
            sample.value = *matching;
        } else {
            sample.value = "?";
            sample.known = false;
        }
    } else if (!unit.empty()) {
        if (bytes > kMaxValueBytes) {
            // The early return passes by the notes below, so the length is noted here first.
            sample.facets = facets.LengthNote("délka");
            return TooLong(bytes, sample);
        }
        if (builtin == "base64Binary") {
            // The last group carries the padding and is written apart. For 5 octets `bytes` is 8:
            // four characters from the unit, then "AAA=" for the remaining two octets. A multiple
            // of three needs no padding, and zero octets give an empty text.
            const std::uint64_t octets = facets.Size(1);
            sample.value =
                Cut(unit, bytes - (octets % 3 == 0 ? 0 : 4)) + (octets % 3 == 1   ? "AA=="
                                                                : octets % 3 == 2 ? "AAA="
                                                                                  : "");
        } else {
            sample.value = Cut(unit, bytes);
        }
    }
    // Added after a pattern too, where the length did not shape the value but the reader still has
    // to keep to it.
    const std::string length = facets.LengthNote("délka");
    if (!length.empty()) {
        notes.push_back(length);
    }
    for (const std::string& note : notes) {
        sample.facets += (sample.facets.empty() ? "" : ", ") + note;
    }
    // A value taken from the schema as it is (a bound written there, say) is bounded the same.
    return sample.value.size() > kMaxValueBytes ? TooLong(sample.value.size(), sample) : sample;
}

} // namespace quendarix::templates
