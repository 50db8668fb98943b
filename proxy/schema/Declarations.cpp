/*
 * Reads facts off single schema declarations (occurrence, qualified name, type, derivation,
 * wildcard, array item) and gathers the concrete components that can stand in for a given element
 * or type. The free functions keep no state of their own; where a value is a QName, it is resolved
 * through the SchemaSet from the node that carries it, since prefixes depend on that place.
 * Concrete answers its two queries with one shared breadth-first search and caches each finished
 * list by key. Limits from Bounds.h end walks that a cyclic schema would otherwise keep going.
 */
#include "schema/Declarations.h"

#include "schema/Bounds.h"
#include "xml/XmlList.h"
#include "xml/XmlTree.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

namespace quendarix::schema {

// An absent attribute leaves the default of Occurs in place, and text that does not start with a
// number counts as 1. An "unbounded" maximum becomes -1, so test for that before comparing it with
// the minimum.
Occurs ReadOccurs(const xmlNode* particle) {
    Occurs occurs;
    const auto number = [](const std::string& text, long fallback) {
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        return end == text.c_str() ? fallback : value;
    };
    if (const auto min = xml::Attribute(particle, "minOccurs")) {
        occurs.min = number(*min, 1);
    }
    if (const auto max = xml::Attribute(particle, "maxOccurs")) {
        occurs.max = *max == "unbounded" ? -1 : number(*max, 1);
    }
    return occurs;
}

// A direct child of xs:schema takes the target namespace. For a local declaration its own form
// attribute decides, and without one the schema's default for elements or for attributes; an
// unqualified name gets an empty namespace.
Key DeclaredName(const SchemaSet& set, const xmlNode* decl) {
    const SchemaInfo* info = set.SchemaOf(decl);
    bool qualified = decl != nullptr && xml::Is(decl->parent, kXsdNs, "schema");
    if (!qualified) {
        const bool element = xml::Is(decl, kXsdNs, "element");
        const std::optional<std::string> form = xml::Attribute(decl, "form");
        qualified = form ? *form == "qualified"
                         : info != nullptr &&
                               (element ? info->elementsQualified : info->attributesQualified);
    }
    return Key{qualified && info ? info->targetNamespace : "", xml::AttributeOr(decl, "name")};
}

// A type attribute wins over an inline type, and an element with neither borrows from its
// substitution group head. A type name that does not resolve is kept in `unresolved`; if the heads
// run out or the hop limit is reached, nothing is set.
ElementType TypeOfElement(const SchemaSet& set, const xmlNode* decl) {
    ElementType found;
    const xmlNode* typed = decl;
    for (int hop = 0; hop < bounds::kMaxHeadHops && typed; ++hop) {
        if (const auto type = xml::Attribute(typed, "type")) {
            found.named = set.Resolve(typed, *type);
            if (!found.named) {
                found.unresolved = *type;
            }
            return found;
        }
        found.inlineType = xml::FirstChild(typed, kXsdNs, "complexType");
        if (!found.inlineType) {
            found.inlineType = xml::FirstChild(typed, kXsdNs, "simpleType");
        }
        if (found.inlineType) {
            return found;
        }
        const auto heads = xml::Attribute(typed, "substitutionGroup");
        const std::vector<std::string_view> list =
            heads ? xml::SplitList(*heads) : std::vector<std::string_view>{};
        // Only the first head listed is followed. The next pass then reads the head's own node, so
        // a type="a:T" written there is resolved with the prefixes in scope at the head, not at
        // the original element.
        const std::optional<Key> head =
            list.empty() ? std::nullopt : set.Resolve(typed, list.front());
        const Component* headElement = head ? set.Find(Kind::Element, *head) : nullptr;
        typed = headElement ? headElement->node : nullptr;
    }
    return found;
}

Derivation DerivationOf(const xmlNode* type) {
    Derivation found;
    if (xml::Is(type, kXsdNs, "simpleType")) {
        // A simple type made by list or union has no restriction child, so its node stays null.
        found.node = xml::FirstChild(type, kXsdNs, "restriction");
        return found;
    }
    const xmlNode* content = xml::FirstChild(type, kXsdNs, "simpleContent");
    found.simpleContent = content != nullptr;
    if (!content) {
        content = xml::FirstChild(type, kXsdNs, "complexContent");
    }
    found.content = content;
    found.node = xml::FirstChild(content, kXsdNs, "extension");
    found.extension = found.node != nullptr;
    if (!found.node) {
        found.node = xml::FirstChild(content, kXsdNs, "restriction");
    }
    return found;
}

// "Other" refuses both the target namespace and names without a namespace. In a list, an empty
// string stands for no namespace, so such a name passes only if "##local" was listed.
bool Wildcard::Accepts(const std::string& ns) const {
    switch (kind) {
    case Kind::Any:
        return true;
    case Kind::Other:
        return !ns.empty() && ns != targetNamespace;
    case Kind::List:
        break;
    }
    return std::find(namespaces.begin(), namespaces.end(), ns) != namespaces.end();
}

Wildcard ReadWildcard(const SchemaSet& set, const xmlNode* any) {
    Wildcard wildcard;
    const SchemaInfo* info = set.SchemaOf(any);
    wildcard.targetNamespace = info ? info->targetNamespace : "";
    const std::string allowed = xml::AttributeOr(any, "namespace", "##any");
    const std::vector<std::string_view> items = xml::SplitList(allowed);
    for (const std::string_view item : items) {
        (wildcard.shown += wildcard.shown.empty() ? "" : " ") += item;
    }
    // "##any" and "##other" have their special meaning only when they stand alone; several items
    // are read as a list. With target namespace urn:a, "##targetNamespace ##local" gives the list
    // "urn:a" and "".
    const std::string_view only = items.size() == 1 ? items.front() : std::string_view();
    if (only == "##any") {
        wildcard.kind = Wildcard::Kind::Any;
    } else if (only == "##other") {
        wildcard.kind = Wildcard::Kind::Other;
    } else {
        wildcard.kind = Wildcard::Kind::List;
        wildcard.namespaces.reserve(items.size());
        for (const std::string_view item : items) {
            wildcard.namespaces.emplace_back(item == "##targetNamespace"
                                                 ? std::string_view(wildcard.targetNamespace)
                                             : item == "##local" ? std::string_view()
                                                                 : item);
        }
    }
    return wildcard;
}

std::optional<Key> ArrayItemType(const SchemaSet& set, const xmlNode* restriction) {
    std::string arrayType;
    const xmlNode* where = nullptr;
    for (const xmlNode* attribute : xml::Children(restriction, kXsdNs, "attribute")) {
        for (const xmlAttr* property = attribute->properties; property; property = property->next) {
            if (property->ns &&
                std::string_view(reinterpret_cast<const char*>(property->ns->href)) == kWsdlNs &&
                std::string_view(reinterpret_cast<const char*>(property->name)) == "arrayType") {
                // xmlGetNsProp returns a newly allocated string, which has to be copied and then
                // released with xmlFree.
                xmlChar* value = xmlGetNsProp(const_cast<xmlNode*>(attribute), property->name,
                                              property->ns->href);
                if (value) {
                    arrayType = reinterpret_cast<const char*>(value);
                    xmlFree(value);
                }
                where = attribute;
            }
        }
    }
    // The array dimensions are cut off before resolving: "tns:Item[,]" becomes "tns:Item". Text
    // without a bracket is used whole.
    return where ? set.Resolve(where, arrayType.substr(0, arrayType.find('['))) : std::nullopt;
}

namespace {

// The concrete ones among the components `next` gives for a key, at any depth (a visited set:
// groups and derivations may form cycles in a hostile schema).
template <typename Next, typename IsConcrete>
std::vector<Component> Gather(const SchemaSet& set, const Deadline& deadline, const Key& first,
                              Next next, IsConcrete concrete) {
    std::vector<Component> found;
    std::vector<Key> pending{first};
    // The starting key counts as seen, so a cycle leading back to it neither repeats the walk nor
    // lists it as its own substitute.
    std::set<Key> seen{first};
    // Indexed because `pending` grows inside the loop. The size limit is checked between keys, so
    // the members of the last key are still all added.
    for (std::size_t at = 0; at < pending.size() && found.size() < bounds::kMaxConcrete; ++at) {
        if (deadline.Passed()) {
            throw bounds::TimeUp{};
        }
        for (const Component& member : next(pending[at])) {
            const Key key = set.KeyOf(member);
            if (!seen.insert(key).second) {
                continue;
            }
            // Queued before the concrete test, so an abstract member is left out of the result
            // while its own members are still reached.
            pending.push_back(key);
            if (concrete(member)) {
                found.push_back(member);
            }
        }
    }
    return found;
}

bool Abstract(const Component& component) {
    return xml::AttributeOr(component.node, "abstract") == "true";
}

} // namespace

// The search may throw TimeUp, which happens before the emplace, so a partial list never enters
// the cache.
const std::vector<Component>& Concrete::Substitutes(const Key& head) {
    if (const auto cached = substitutes_.find(head); cached != substitutes_.end()) {
        return cached->second;
    }
    std::vector<Component> found = Gather(
        set_, deadline_, head, [&](const Key& key) { return set_.Substitutes(key); },
        [](const Component& member) { return !Abstract(member); });
    return substitutes_.emplace(head, std::move(found)).first->second;
}

const std::vector<Component>& Concrete::DerivedTypes(const Key& base) {
    if (const auto cached = derived_.find(base); cached != derived_.end()) {
        return cached->second;
    }
    std::vector<Component> found = Gather(
        set_, deadline_, base, [&](const Key& key) { return set_.DerivedTypes(key); },
        [](const Component& type) {
            // Simple types are dropped from the result only; complex types derived from them are
            // still found through the queue.
            return !Abstract(type) && xml::Is(type.node, kXsdNs, "complexType");
        });
    return derived_.emplace(base, std::move(found)).first->second;
}

} // namespace quendarix::schema
