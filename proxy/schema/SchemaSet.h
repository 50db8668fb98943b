#pragma once
// The XML Schema of a WSDL description, read for writing request templates: the schemas inside
// the `wsdl:types` of the description and of the WSDL files it imports, and the schema files they
// reach through xs:import, xs:include and xs:redefine. Local files only, read by the xml room's
// one loader of description files with its safe settings (no network, no DTD, no entity). The
// global components are indexed by their qualified names; the WSDL definitions are kept for the
// messages, port types and bindings.
//
// A schema or WSDL file that cannot be read (remote, missing, not well-formed) is skipped and
// named in Skipped(): a template can still be written, and the components that file would have
// given show as unknown.

#include "xml/DescriptionFiles.h"
#include "xml/XmlTree.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendarix::schema {

inline constexpr std::string_view kXsdNs = xml::kSchemaNs;
inline constexpr std::string_view kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";
using xml::kWsdlNs;
inline constexpr std::string_view kSoapEncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";

// Bounds of the files one description may bring in: the loader's (xml/DescriptionFiles.h).
inline constexpr std::size_t kMaxFiles = xml::DescriptionBounds{}.maxFiles;
inline constexpr std::uint64_t kMaxFileBytes = xml::DescriptionBounds{}.maxFileBytes;
inline constexpr std::uint64_t kMaxTotalBytes = xml::DescriptionBounds{}.maxTotalBytes;

struct Key {
    std::string ns;
    std::string name;
    bool operator==(const Key&) const = default;
    bool operator<(const Key& other) const {
        return ns < other.ns || (ns == other.ns && name < other.name);
    }
};

// One xs:schema element as it counts: its target namespace (a schema without one that is included
// takes the includer's), and its defaults for local element and attribute names.
struct SchemaInfo {
    std::string targetNamespace;
    bool chameleon = false; // included without a target namespace of its own
    bool elementsQualified = false;
    bool attributesQualified = false;
};

struct Component {
    const xmlNode* node = nullptr;
    const SchemaInfo* schema = nullptr;
};

struct WsdlDocument {
    std::filesystem::path file;
    const xmlNode* definitions = nullptr;
    std::string targetNamespace;
};

enum class Kind : std::uint8_t {
    Element,
    ComplexType,
    SimpleType,
    Group,
    AttributeGroup,
    Attribute,
};

class SchemaSet {
public:
    // Reads `wsdlFile`, the WSDL files it imports and every schema they reach. Throws LibraryError
    // only when `wsdlFile` itself cannot be read or the bounds are passed.
    static SchemaSet Load(const std::filesystem::path& wsdlFile);

    [[nodiscard]] const std::vector<WsdlDocument>& Wsdls() const { return wsdls_; }
    [[nodiscard]] const std::vector<std::string>& Skipped() const { return skipped_; }
    // Every xs:schema element read (inline ones and the roots of schema files), in reading order.
    [[nodiscard]] const std::vector<const xmlNode*>& Schemas() const { return schemas_; }

    [[nodiscard]] const Component* Find(Kind kind, const Key& key) const;
    // The schema that `node` stands in (its nearest xs:schema ancestor); null outside a schema.
    [[nodiscard]] const SchemaInfo* SchemaOf(const xmlNode* node) const;
    // A QName written at `node` (an attribute value), as a key; a chameleon schema's names in no
    // namespace take its target namespace.
    [[nodiscard]] std::optional<Key> Resolve(const xmlNode* node, std::string_view qname) const;

    // The global elements whose substitution group is `head` (directly), in document order.
    [[nodiscard]] std::vector<Component> Substitutes(const Key& head) const;
    // The named complex and simple types derived directly from `base`, in document order.
    [[nodiscard]] std::vector<Component> DerivedTypes(const Key& base) const;

    // The first global element (by namespace, then name) whose namespace `accepts`; null for none.
    template <typename Accepts> [[nodiscard]] const Component* FirstElement(Accepts accepts) const {
        for (const auto& [key, component] : components_) {
            if (key.first == Kind::Element && accepts(key.second.ns)) {
                return &component;
            }
        }
        return nullptr;
    }

    // The key of a global component (its name in its schema's target namespace).
    [[nodiscard]] Key KeyOf(const Component& component) const;

private:
    void AddSchema(const xmlNode* schema, const SchemaInfo& info);

    std::vector<xml::DocPtr> docs_;
    std::deque<SchemaInfo> infos_;
    std::map<const xmlNode*, const SchemaInfo*> bySchemaNode_;
    std::map<std::pair<Kind, Key>, Component> components_;
    std::multimap<Key, Component> substitutes_;
    std::multimap<Key, Component> derived_;
    std::vector<WsdlDocument> wsdls_;
    std::vector<std::string> skipped_;
    std::vector<const xmlNode*> schemas_;

    friend class Loader;
};

} // namespace quendarix::schema
