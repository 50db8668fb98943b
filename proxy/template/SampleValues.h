#pragma once
// Example values of XML Schema simple types, for request templates: a value that the type and
// its facets accept (the first enumeration value, a number inside the bounds, a text of an
// allowed length, a text that matches a pattern), and a short Czech description of the facets.

#include "schema/SchemaSet.h"

#include <optional>
#include <string>

namespace quendarix::templates {

struct SampleValue {
    std::string value;       // the example text; "?" when none could be made
    bool known = true;       // false: no valid value could be made (value is "?")
    bool binary = false;     // xs:base64Binary: the place for binary data
    std::string builtin;     // the built-in type it derives from ("int"), empty when unknown
    std::string unknownType; // a type that was not found, as {namespace}name
    std::string facets;      // Czech description of the facets, may be empty
};

class SampleValues {
public:
    explicit SampleValues(const schema::SchemaSet& set) : set_(set) {}

    // A named type (built-in or from the schema; a complex type with simple content counts).
    SampleValue OfType(const schema::Key& type);
    // An inline xs:simpleType, or the xs:restriction / xs:extension of a simple content.
    SampleValue OfNode(const xmlNode* node);

    // The example of a built-in type without facets.
    SampleValue OfBuiltin(const std::string& builtin);

private:
    struct Facets;
    SampleValue Walk(const xmlNode* node, Facets& facets, int guard);
    SampleValue WalkKey(const schema::Key& type, Facets& facets, int guard);
    SampleValue Make(const std::string& builtin, const Facets& facets);

    const schema::SchemaSet& set_;
    int ids_ = 0; // xs:ID values are unique in a document
};

// A string that the XML Schema regular expression `pattern` matches in whole; nothing when the
// expression uses a construct this does not know.
std::optional<std::string> PatternSample(const std::string& pattern);

} // namespace quendarix::templates
