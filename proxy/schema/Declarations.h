#pragma once
// Readings of the schema's declarations that every user of the model needs, written once: the
// qualified name of an element or attribute declaration, an element's type, occurrences, the
// derivation of a type, and the concrete substitutes and derived types that may stand for an
// abstract element or type. The template writer and the check of an answer read the schema
// through these.

#include "common/Deadline.h"
#include "schema/SchemaSet.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quendarix::schema {

struct Occurs {
    long min = 1;
    long max = 1; // -1: unbounded
};

// minOccurs and maxOccurs of a particle (1 where a value is missing or no number).
Occurs ReadOccurs(const xmlNode* particle);

// The qualified name of an xs:element or xs:attribute declaration (not a reference): a global one
// in its schema's target namespace, a local one by its `form` or its schema's
// elementFormDefault / attributeFormDefault.
Key DeclaredName(const SchemaSet& set, const xmlNode* decl);

// The type of an element declaration: named, inline, or its substitution group head's (an
// element without a type of its own); neither for xs:anyType.
struct ElementType {
    const xmlNode* inlineType = nullptr; // an xs:complexType or xs:simpleType
    std::optional<Key> named;
    std::optional<std::string> unresolved; // a type= that names no QName, as written
};
ElementType TypeOfElement(const SchemaSet& set, const xmlNode* decl);

// How a type derives from its base: the xs:extension or xs:restriction of a complex type's
// simpleContent or complexContent, or a simple type's xs:restriction; no node for a type that
// is not derived so (a complex type's own content, a list, a union).
struct Derivation {
    const xmlNode* node = nullptr;
    const xmlNode* content = nullptr; // a complex type's simpleContent or complexContent
    bool extension = false;
    bool simpleContent = false;
};
Derivation DerivationOf(const xmlNode* type);

// The namespaces an xs:any accepts: any, any other than its schema's target namespace (and not
// none), or those its list names (##targetNamespace and ##local read as what they stand for).
struct Wildcard {
    enum class Kind : std::uint8_t { Any, Other, List };
    Kind kind = Kind::Any;
    std::string targetNamespace;         // of the wildcard's schema
    std::vector<std::string> namespaces; // of a list, in order
    std::string shown;                   // the namespace attribute on one line, as written
    [[nodiscard]] bool Accepts(const std::string& ns) const;
};
Wildcard ReadWildcard(const SchemaSet& set, const xmlNode* any);

// The item type of a SOAP-encoded array (a restriction of soapenc:Array): the wsdl:arrayType of
// one of its attributes without the dimensions; nothing when none is given or it is no QName.
std::optional<Key> ArrayItemType(const SchemaSet& set, const xmlNode* restriction);

// The concrete members of a substitution group and the concrete complex types derived from a
// base, at any depth, at most bounds::kMaxConcrete each, in document order; worked out once per
// head or base. Throws bounds::TimeUp once `deadline` has passed.
class Concrete {
public:
    Concrete(const SchemaSet& set, const Deadline& deadline) : set_(set), deadline_(deadline) {}

    const std::vector<Component>& Substitutes(const Key& head);
    const std::vector<Component>& DerivedTypes(const Key& base);

private:
    const SchemaSet& set_;
    const Deadline& deadline_;
    std::map<Key, std::vector<Component>> substitutes_;
    std::map<Key, std::vector<Component>> derived_;
};

} // namespace quendarix::schema
