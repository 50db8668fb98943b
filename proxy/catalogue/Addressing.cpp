#include "catalogue/Addressing.h"

#include "common/WsaNamespaces.h"
#include "xml/DescriptionFiles.h"
#include "xml/XmlList.h"
#include "xml/XmlTree.h"

#include <libxml/xmlmemory.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

namespace quendarix::addressing {

namespace {

using xml::kWsdlNs;
constexpr std::string_view kWsuNs =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
constexpr std::array<std::string_view, 2> kPolicyNamespaces{
    "http://schemas.xmlsoap.org/ws/2004/09/policy", "http://www.w3.org/ns/ws-policy"};

// Elements that say a port uses addressing, on a binding or a port or as policy assertions.
struct Marker {
    std::string_view ns;
    std::string_view localName;
    AddressingVersion version;
};
constexpr std::array kMarkers{
    Marker{"http://www.w3.org/2006/05/addressing/wsdl", "UsingAddressing", AddressingVersion::W3c},
    Marker{"http://www.w3.org/2007/05/addressing/metadata", "Addressing", AddressingVersion::W3c},
    // The draft WSDL binding of 2005, which some services still declare with WS-Addressing 1.0.
    Marker{"http://www.w3.org/2005/02/addressing/wsdl", "UsingAddressing", AddressingVersion::W3c},
    Marker{"http://schemas.xmlsoap.org/ws/2004/08/addressing/policy", "UsingAddressing",
           AddressingVersion::Submission},
    Marker{"http://schemas.xmlsoap.org/ws/2004/08/addressing", "UsingAddressing",
           AddressingVersion::Submission},
};

// Attributes of a port type's input that name its action, in the order they are looked for.
constexpr std::array<std::string_view, 4> kActionNamespaces{
    "http://www.w3.org/2007/05/addressing/metadata",
    "http://www.w3.org/2006/05/addressing/wsdl",
    "http://www.w3.org/2005/02/addressing/wsdl",
    "http://schemas.xmlsoap.org/ws/2004/08/addressing",
};

// Policy references are followed this deep (a policy may refer to another, or to itself).
constexpr int kMaxPolicyDepth = 8;

struct XmlFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

std::optional<std::string> NsAttribute(const xmlNode* node, std::string_view ns, const char* name) {
    const std::string nsText(ns);
    const std::unique_ptr<xmlChar, XmlFree> value(
        xmlGetNsProp(node, reinterpret_cast<const xmlChar*>(name),
                     reinterpret_cast<const xmlChar*>(nsText.c_str())));
    if (!value) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(value.get()));
}

bool IsPolicyNamespace(std::string_view ns) {
    return std::find(kPolicyNamespaces.begin(), kPolicyNamespaces.end(), ns) !=
           kPolicyNamespaces.end();
}

const Marker* MarkerOf(const xmlNode* node) {
    for (const Marker& marker : kMarkers) {
        if (xml::Is(node, marker.ns, marker.localName)) {
            return &marker;
        }
    }
    return nullptr;
}

// The policy attribute `name` (Optional, PolicyURIs) in whichever policy namespace it stands.
std::optional<std::string> PolicyAttribute(const xmlNode* node, const char* name) {
    for (const std::string_view ns : kPolicyNamespaces) {
        if (std::optional<std::string> value = NsAttribute(node, ns, name)) {
            return value;
        }
    }
    return std::nullopt;
}

bool IsTrue(const std::optional<std::string>& value) {
    return value && (*value == "true" || *value == "1");
}

// What one element and the policies attached to it declare.
struct Declared {
    AddressingVersion version = AddressingVersion::None;
    bool required = false;

    void Add(AddressingVersion found, bool isRequired) {
        if (version == AddressingVersion::None) {
            version = found;
        }
        required = required || isRequired;
    }
};

class PolicyWalk {
public:
    PolicyWalk(const std::map<std::string, const xmlNode*, std::less<>>& policies,
               Declared& declared)
        : policies_(policies), declared_(declared) {}

    // The assertions anywhere inside a policy, and the policies it refers to.
    void Policy(const xmlNode* policy, int depth) {
        for (const xmlNode* child = policy->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) {
                continue;
            }
            if (const Marker* marker = MarkerOf(child)) {
                declared_.Add(marker->version, !IsTrue(PolicyAttribute(child, "Optional")));
            } else if (IsPolicyNamespace(xml::NamespaceOf(child)) &&
                       xml::LocalNameOf(child) == "PolicyReference") {
                Reference(xml::AttributeOr(child, "URI"), depth);
            } else if (IsPolicyNamespace(xml::NamespaceOf(child))) {
                Policy(child, depth); // ExactlyOne, All, a nested Policy
            }
        }
    }

    // A reference within the description: "#id". Others name documents that are not read.
    void Reference(std::string_view uri, int depth) {
        if (depth >= kMaxPolicyDepth || !uri.starts_with('#')) {
            return;
        }
        const auto found = policies_.find(uri.substr(1));
        if (found != policies_.end() && visited_.insert(found->second).second) {
            Policy(found->second, depth + 1);
        }
    }

    // A WSDL element (binding, port, binding operation or input): the UsingAddressing elements
    // among its children, inline policies, policy references and the PolicyURIs attribute.
    void Element(const xmlNode* element) {
        for (const xmlNode* child = element->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) {
                continue;
            }
            if (const Marker* marker = MarkerOf(child)) {
                declared_.Add(marker->version, IsTrue(NsAttribute(child, kWsdlNs, "required")) ||
                                                   (marker->localName == "Addressing" &&
                                                    !IsTrue(PolicyAttribute(child, "Optional"))));
            } else if (IsPolicyNamespace(xml::NamespaceOf(child))) {
                if (xml::LocalNameOf(child) == "Policy") {
                    Policy(child, 0);
                } else if (xml::LocalNameOf(child) == "PolicyReference") {
                    Reference(xml::AttributeOr(child, "URI"), 0);
                }
            }
        }
        if (const std::optional<std::string> uris = PolicyAttribute(element, "PolicyURIs")) {
            for (const std::string_view uri : xml::SplitList(*uris)) {
                Reference(uri, 0);
            }
        }
    }

private:
    const std::map<std::string, const xmlNode*, std::less<>>& policies_;
    Declared& declared_;
    std::set<const xmlNode*> visited_;
};

// The id a policy is referred to by: wsu:Id, else xml:id, else the policy's own Id attribute.
std::optional<std::string> PolicyId(const xmlNode* policy) {
    if (std::optional<std::string> id = NsAttribute(policy, kWsuNs, "Id")) {
        return id;
    }
    if (std::optional<std::string> id =
            NsAttribute(policy, "http://www.w3.org/XML/1998/namespace", "id")) {
        return id;
    }
    return xml::Attribute(policy, "Id");
}

// The operations of a binding or port type by name, read once per port. Overloads share a name:
// the first one stands, as in the catalogue.
std::map<std::string, const xmlNode*, std::less<>> OperationsByName(const xmlNode* parent) {
    std::map<std::string, const xmlNode*, std::less<>> operations;
    for (const xmlNode* node : xml::Children(parent, kWsdlNs, "operation")) {
        operations.try_emplace(xml::AttributeOr(node, "name"), node);
    }
    return operations;
}

const xmlNode* Find(const std::map<std::string, const xmlNode*, std::less<>>& operations,
                    std::string_view name) {
    const auto found = operations.find(name);
    return found == operations.end() ? nullptr : found->second;
}

// The default action of WS-Addressing 1.0 Metadata for a port type's input:
// [target namespace][delimiter][port type name][delimiter][input name], the delimiter ":" for a
// URN namespace and "/" otherwise, not doubled when the namespace ends with it. An input without
// a name is named after its operation, with "Request" added when the operation has an output.
std::string DefaultAction(std::string_view targetNamespace, std::string_view portTypeName,
                          const xmlNode* operation, const xmlNode* input) {
    std::string prefix(targetNamespace.substr(0, 4));
    std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const char delimiter = prefix == "urn:" ? ':' : '/';
    std::string inputName = xml::AttributeOr(input, "name");
    if (inputName.empty()) {
        inputName = xml::AttributeOr(operation, "name");
        if (xml::FirstChild(operation, kWsdlNs, "output")) {
            inputName += "Request";
        }
    }
    std::string action(targetNamespace);
    if (!action.ends_with(delimiter)) {
        action += delimiter;
    }
    action += portTypeName;
    action += delimiter;
    action += inputName;
    return action;
}

} // namespace

std::string Line(const Addressing& addressing) {
    if (addressing.version == AddressingVersion::None) {
        return {};
    }
    const std::string_view ns =
        addressing.version == AddressingVersion::W3c ? kWsaNamespace : kWsaSubmissionNamespace;
    return std::string(ns) + (addressing.required ? "\t1\t" : "\t0\t") +
           EscapedReportField(addressing.action) + "\n";
}

Reader::Reader(const std::vector<const xmlNode*>& definitions) {
    for (const xmlNode* root : definitions) {
        if (!root) {
            continue;
        }
        const std::string targetNamespace = xml::AttributeOr(root, "targetNamespace");
        for (const xmlNode* child = root->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) {
                continue;
            }
            if (IsPolicyNamespace(xml::NamespaceOf(child)) && xml::LocalNameOf(child) == "Policy") {
                if (const std::optional<std::string> id = PolicyId(child)) {
                    policies_.try_emplace(*id, child);
                }
            } else if (xml::Is(child, kWsdlNs, "portType")) {
                portTypes_.try_emplace({targetNamespace, xml::AttributeOr(child, "name")}, child);
            }
        }
    }
}

void Reader::Apply(const xmlNode* port, const xmlNode* binding, Interface& item) const {
    Declared portWide;
    PolicyWalk(policies_, portWide).Element(port);
    PolicyWalk(policies_, portWide).Element(binding);

    const xmlNode* portType = nullptr;
    std::string portTypeNamespace;
    if (const std::optional<xml::QName> type =
            xml::ResolveQName(binding, xml::AttributeOr(binding, "type"))) {
        const auto found = portTypes_.find(std::pair{type->ns, type->localName});
        if (found != portTypes_.end()) {
            portType = found->second;
            portTypeNamespace = type->ns;
        }
    }

    const auto bindingOperations = OperationsByName(binding);
    std::optional<std::map<std::string, const xmlNode*, std::less<>>> portTypeOperations;
    for (Operation& operation : item.operations) {
        Declared declared = portWide;
        if (const xmlNode* node = Find(bindingOperations, operation.name)) {
            PolicyWalk(policies_, declared).Element(node);
            if (const xmlNode* input = xml::FirstChild(node, kWsdlNs, "input")) {
                PolicyWalk(policies_, declared).Element(input);
            }
        }
        if (declared.version == AddressingVersion::None) {
            continue;
        }
        operation.addressing.version = declared.version;
        operation.addressing.required = declared.required;
        operation.addressing.action = operation.soapAction;
        if (!portType) {
            continue;
        }
        if (!portTypeOperations) {
            portTypeOperations = OperationsByName(portType); // only once addressing is declared
        }
        if (const xmlNode* node = Find(*portTypeOperations, operation.name)) {
            const xmlNode* input = xml::FirstChild(node, kWsdlNs, "input");
            if (!input) {
                continue;
            }
            std::optional<std::string> action;
            for (const std::string_view ns : kActionNamespaces) {
                action = NsAttribute(input, ns, "Action");
                if (action) {
                    break;
                }
            }
            operation.addressing.action =
                action ? *action
                       : DefaultAction(portTypeNamespace, xml::AttributeOr(portType, "name"), node,
                                       input);
        }
    }
}

} // namespace quendarix::addressing
