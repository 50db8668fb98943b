#include "schema/SchemaSet.h"

#include "common/LibraryError.h"
#include "common/LocalReference.h"
#include "schema/Declarations.h"
#include "schema/SchemaErrors.h"
#include "xml/XmlList.h"

#include <set>
#include <system_error>
#include <utility>

namespace quendarix::schema {

namespace {

namespace fs = std::filesystem;

struct Pending {
    fs::path file;
    std::string location;  // as the referring document wrote it
    fs::path referrer;     // the referring document; empty for the first file
    std::string chameleon; // an included schema without a namespace takes this one
};

std::string ReadableName(const Pending& item) {
    return item.location + " (" + item.referrer.filename().native() + ")";
}

} // namespace

class Loader {
public:
    explicit Loader(SchemaSet& set) : set_(set) {}

    void Run(const fs::path& first) {
        Queue(Pending{first, {}, {}, {}});
        for (std::size_t next = 0; next < pending_.size(); ++next) {
            Pending item = pending_[next];
            xml::DocPtr doc;
            if (next == 0) {
                doc = xml::ParseFile(item.file, kMaxFileBytes);
            } else {
                try {
                    doc = xml::ParseFile(item.file, kMaxFileBytes);
                } catch (const LibraryError&) {
                    set_.skipped_.push_back(ReadableName(item));
                    continue;
                }
            }
            const xmlNode* root = xmlDocGetRootElement(doc.get());
            if (xml::Is(root, kWsdlNs, "definitions")) {
                AddWsdl(item.file, root);
            } else if (xml::Is(root, kXsdNs, "schema")) {
                AddSchema(item.file, root, item.chameleon);
            } else if (next == 0) {
                // The catalogue read this file as WSDL; it cannot be anything else now.
                set_.skipped_.push_back(item.file.native());
            } else {
                set_.skipped_.push_back(ReadableName(item));
            }
            set_.docs_.push_back(std::move(doc));
        }
    }

private:
    void Queue(Pending item) {
        const auto identity = std::pair{FileIdentity(item.file), item.chameleon};
        if (!seen_.insert(identity).second) {
            return;
        }
        if (pending_.size() >= kMaxFiles) {
            throw errors::SchemaFilesTooMany(pending_.front().file, kMaxFiles);
        }
        std::error_code error;
        const std::uint64_t size = fs::file_size(item.file, error);
        total_ += error ? 0 : size;
        if (total_ > kMaxTotalBytes) {
            throw errors::SchemaFilesTooLarge(pending_.empty() ? item.file : pending_.front().file,
                                              kMaxTotalBytes);
        }
        pending_.push_back(std::move(item));
    }

    // A location found in `from`; remote and missing files are noted, not followed.
    void Follow(const fs::path& from, const std::string& location, const std::string& chameleon) {
        if (location.empty()) {
            return; // a namespace without a location: found among the schemas already read
        }
        Pending item{{}, location, from, chameleon};
        if (!IsLocalPath(location)) {
            set_.skipped_.push_back(ReadableName(item));
            return;
        }
        item.file = (from.parent_path() / PathOfReference(location)).lexically_normal();
        std::error_code error;
        if (!fs::is_regular_file(item.file, error)) {
            set_.skipped_.push_back(ReadableName(item));
            return;
        }
        Queue(std::move(item));
    }

    void AddWsdl(const fs::path& file, const xmlNode* definitions) {
        set_.wsdls_.push_back(
            {file, definitions, xml::AttributeOr(definitions, "targetNamespace")});
        for (const xmlNode* import : xml::Children(definitions, kWsdlNs, "import")) {
            Follow(file, xml::AttributeOr(import, "location"), {});
        }
        for (const xmlNode* types : xml::Children(definitions, kWsdlNs, "types")) {
            for (const xmlNode* schema : xml::Children(types, kXsdNs, "schema")) {
                AddSchema(file, schema, {});
            }
        }
    }

    void AddSchema(const fs::path& file, const xmlNode* schema, const std::string& chameleon) {
        SchemaInfo info;
        const std::optional<std::string> tns = xml::Attribute(schema, "targetNamespace");
        info.targetNamespace = tns ? *tns : chameleon;
        info.chameleon = !tns && !chameleon.empty();
        info.elementsQualified = xml::AttributeOr(schema, "elementFormDefault") == "qualified";
        info.attributesQualified = xml::AttributeOr(schema, "attributeFormDefault") == "qualified";
        set_.AddSchema(schema, info);
        for (const xmlNode* child = schema->children; child; child = child->next) {
            if (xml::Is(child, kXsdNs, "import")) {
                Follow(file, xml::AttributeOr(child, "schemaLocation"), {});
            } else if (xml::Is(child, kXsdNs, "include") || xml::Is(child, kXsdNs, "redefine")) {
                Follow(file, xml::AttributeOr(child, "schemaLocation"), info.targetNamespace);
            }
        }
    }

    SchemaSet& set_;
    std::vector<Pending> pending_;
    std::set<std::pair<fs::path, std::string>> seen_;
    std::uint64_t total_ = 0;
};

SchemaSet SchemaSet::Load(const std::filesystem::path& wsdlFile) {
    SchemaSet set;
    Loader(set).Run(wsdlFile);
    return set;
}

void SchemaSet::AddSchema(const xmlNode* schema, const SchemaInfo& info) {
    const SchemaInfo* kept = &infos_.emplace_back(info);
    bySchemaNode_[schema] = kept;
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
    const auto [first, last] = substitutes_.equal_range(head);
    for (auto it = first; it != last; ++it) {
        found.push_back(it->second);
    }
    return found;
}

std::vector<Component> SchemaSet::DerivedTypes(const Key& base) const {
    std::vector<Component> found;
    const auto [first, last] = derived_.equal_range(base);
    for (auto it = first; it != last; ++it) {
        found.push_back(it->second);
    }
    return found;
}

Key SchemaSet::KeyOf(const Component& component) const {
    return Key{component.schema ? component.schema->targetNamespace : std::string(),
               xml::AttributeOr(component.node, "name")};
}

} // namespace quendarix::schema
