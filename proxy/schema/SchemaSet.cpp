#include "schema/SchemaSet.h"

#include "common/LibraryError.h"
#include "schema/Declarations.h"
#include "schema/SchemaErrors.h"
#include "xml/DescriptionFiles.h"
#include "xml/XmlList.h"

#include <utility>

namespace quendarix::schema {

namespace fs = std::filesystem;

// The description's files from the one loader (xml/DescriptionFiles.h), read leniently: a file
// that cannot be read is named in Skipped() and left out; only the bounds of all files end it.
class Loader {
public:
    explicit Loader(SchemaSet& set) : set_(set) {}

    void Run(const fs::path& first) {
        xml::DescriptionReader reader;
        reader.bounds = {kMaxFiles, kMaxFileBytes, kMaxTotalBytes};
        reader.read = [this](const xml::DescriptionFile& file) { Read(file); };
        reader.unfollowed = [&](const xml::Unfollowed& problem) {
            if (problem.why == xml::Unfollowed::Why::TooMany) {
                throw errors::SchemaFilesTooMany(first, kMaxFiles);
            }
            if (problem.why == xml::Unfollowed::Why::TooLargeAll) {
                throw errors::SchemaFilesTooLarge(first, kMaxTotalBytes);
            }
            set_.skipped_.push_back(problem.location + " (" +
                                    problem.from.file.filename().native() + ")");
        };
        for (xml::DescriptionFile& file : xml::LoadDescription(first, reader)) {
            set_.docs_.push_back(std::move(file.doc));
        }
    }

private:
    void Read(const xml::DescriptionFile& file) {
        const xmlNode* root = xmlDocGetRootElement(file.doc.get());
        if (xml::Is(root, kWsdlNs, "definitions")) {
            AddWsdl(file.file, root);
        } else if (xml::Is(root, kXsdNs, "schema")) {
            AddSchema(root, file.chameleon);
        } else if (file.referrer.empty()) {
            // The catalogue read this file as WSDL; it cannot be anything else now.
            set_.skipped_.push_back(file.file.native());
        } else {
            set_.skipped_.push_back(file.location + " (" + file.referrer.filename().native() + ")");
        }
    }

    void AddWsdl(const fs::path& file, const xmlNode* definitions) {
        set_.wsdls_.push_back(
            {file, definitions, xml::AttributeOr(definitions, "targetNamespace")});
        for (const xmlNode* types : xml::Children(definitions, kWsdlNs, "types")) {
            for (const xmlNode* schema : xml::Children(types, kXsdNs, "schema")) {
                AddSchema(schema, {});
            }
        }
    }

    void AddSchema(const xmlNode* schema, const std::string& chameleon) {
        SchemaInfo info;
        const std::optional<std::string> tns = xml::Attribute(schema, "targetNamespace");
        info.targetNamespace = tns ? *tns : chameleon;
        info.chameleon = !tns && !chameleon.empty();
        info.elementsQualified = xml::AttributeOr(schema, "elementFormDefault") == "qualified";
        info.attributesQualified = xml::AttributeOr(schema, "attributeFormDefault") == "qualified";
        set_.AddSchema(schema, info);
    }

    SchemaSet& set_;
};

SchemaSet SchemaSet::Load(const std::filesystem::path& wsdlFile) {
    SchemaSet set;
    Loader(set).Run(wsdlFile);
    return set;
}

void SchemaSet::AddSchema(const xmlNode* schema, const SchemaInfo& info) {
    const SchemaInfo* kept = &infos_.emplace_back(info);
    bySchemaNode_[schema] = kept;
    schemas_.push_back(schema);
    const auto index = [&](const xmlNode* parent) {
        for (const xmlNode* child = parent->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE || xml::NamespaceOf(child) != kXsdNs) {
                continue;
            }
            const std::optional<std::string> name = xml::Attribute(child, "name");
            if (!name) {
                continue;
            }
            const std::string_view local(reinterpret_cast<const char*>(child->name));
            Kind kind{};
            if (local == "element") {
                kind = Kind::Element;
            } else if (local == "complexType") {
                kind = Kind::ComplexType;
            } else if (local == "simpleType") {
                kind = Kind::SimpleType;
            } else if (local == "group") {
                kind = Kind::Group;
            } else if (local == "attributeGroup") {
                kind = Kind::AttributeGroup;
            } else if (local == "attribute") {
                kind = Kind::Attribute;
            } else {
                continue;
            }
            const Component component{child, kept};
            const Key key{info.targetNamespace, *name};
            // The first definition stands, as a validator reading in this order would keep it.
            if (!components_.try_emplace({kind, key}, component).second) {
                continue;
            }
            if (kind == Kind::Element) {
                if (const auto heads = xml::Attribute(child, "substitutionGroup")) {
                    // A list of heads is allowed since XML Schema 1.1; each counts.
                    for (const std::string_view head : xml::SplitList(*heads)) {
                        if (auto resolved = Resolve(child, head)) {
                            substitutes_.emplace(std::move(*resolved), component);
                        }
                    }
                }
            } else if (kind == Kind::ComplexType || kind == Kind::SimpleType) {
                const xmlNode* derivation = DerivationOf(child).node;
                if (const std::optional<std::string> base = xml::Attribute(derivation, "base")) {
                    if (auto resolved = Resolve(derivation, *base)) {
                        derived_.emplace(std::move(*resolved), component);
                    }
                }
            }
        }
    };
    index(schema);
    for (const xmlNode* redefine : xml::Children(schema, kXsdNs, "redefine")) {
        index(redefine);
    }
}

const Component* SchemaSet::Find(Kind kind, const Key& key) const {
    const auto found = components_.find({kind, key});
    return found == components_.end() ? nullptr : &found->second;
}

const SchemaInfo* SchemaSet::SchemaOf(const xmlNode* node) const {
    for (; node; node = node->parent) {
        if (xml::Is(node, kXsdNs, "schema")) {
            const auto found = bySchemaNode_.find(node);
            return found == bySchemaNode_.end() ? nullptr : found->second;
        }
    }
    return nullptr;
}

std::optional<Key> SchemaSet::Resolve(const xmlNode* node, std::string_view qname) const {
    std::optional<xml::QName> resolved = xml::ResolveQName(node, xml::TrimXmlSpace(qname));
    if (!resolved) {
        return std::nullopt;
    }
    if (resolved->ns.empty()) {
        const SchemaInfo* info = SchemaOf(node);
        if (info && info->chameleon) {
            resolved->ns = info->targetNamespace;
        }
    }
    return Key{std::move(resolved->ns), std::move(resolved->localName)};
}

std::vector<Component> SchemaSet::Substitutes(const Key& head) const {
    std::vector<Component> found;
    // Equal keys of a multimap keep their insertion order, here the order of reading. Substitutes
    // of a substitute are not followed.
    const auto [first, last] = substitutes_.equal_range(head);
    for (auto it = first; it != last; ++it) {
        found.push_back(it->second);
    }
    return found;
}

// A type in xs:redefine may extend its own name, so the result can hold `base` itself; a caller
// that walks down the derivations must guard against going round.
std::vector<Component> SchemaSet::DerivedTypes(const Key& base) const {
    std::vector<Component> found;
    const auto [first, last] = derived_.equal_range(base);
    for (auto it = first; it != last; ++it) {
        found.push_back(it->second);
    }
    return found;
}

// Takes the namespace the schema counts as, not its attribute, so a chameleon component gets the
// key it was indexed under.
Key SchemaSet::KeyOf(const Component& component) const {
    return Key{component.schema ? component.schema->targetNamespace : std::string(),
               xml::AttributeOr(component.node, "name")};
}

} // namespace quendarix::schema
