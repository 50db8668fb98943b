#pragma once
// Example values of XML Schema simple types, for request templates: a value that the type and
// its facets accept (the first enumeration value, a number inside the bounds, a text of an
// allowed length, a text that matches a pattern), and a short Czech description of the facets.
//
// The work is bounded: a value longer than bounds::kMaxValueBytes is never built (the sample says
// so instead), each type is worked out once per template, and the whole stops with TimeUp once the
// template's time limit has passed.

#include "common/Deadline.h"
#include "schema/SchemaSet.h"
#include "template/PatternSample.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace quendarix::templates {

struct SampleValue {
    std::string value;       // the example text; "?" when none could be made
    bool known = true;       // false: no valid value could be made (value is "?")
    bool binary = false;     // xs:base64Binary: the place for binary data
    bool uniqueId = false;   // xs:ID: numbered afresh each time it is written
    std::string builtin;     // the built-in type it derives from ("int"), empty when unknown
    std::string unknownType; // a type that was not found, as {namespace}name
    std::optional<schema::Key> cycle; // a type derived from itself (no value then)
    std::string facets;               // Czech description of the facets, may be empty
    std::string problem;       // why no value was made (too long, too long a chain), may be empty
    std::uint64_t tooLong = 0; // the bytes a value not built would have taken; 0 when built
};

class SampleValues {
public:
    SampleValues(const schema::SchemaSet& set, const Deadline& deadline)
        : set_(set), deadline_(deadline) {}

    // A named type (built-in or from the schema; a complex type with simple content counts).
    SampleValue OfType(const schema::Key& type);
    // An inline xs:simpleType, or the xs:restriction / xs:extension of a simple content.
    SampleValue OfNode(const xmlNode* node);

    // The example of a built-in type without facets.
    SampleValue OfBuiltin(const std::string& builtin);

private:
    struct Facets;
    struct Path;
    SampleValue Walk(const xmlNode* node, Facets& facets, Path& path);
    SampleValue WalkKey(const schema::Key& type, Facets& facets, Path& path);
    SampleValue List(const xmlNode* list, const Facets& facets, Path& path);
    SampleValue Make(const std::string& builtin, const Facets& facets);
    SampleValue Numbered(SampleValue sample);

    const schema::SchemaSet& set_;
    const Deadline& deadline_;
    int ids_ = 0; // xs:ID values are unique in a document
    // Each type once per template: a type with many enumeration values or a long pattern may be
    // used by thousands of elements.
    std::map<schema::Key, SampleValue> byType_;
    std::map<const xmlNode*, SampleValue> byNode_;
};

} // namespace quendarix::templates
