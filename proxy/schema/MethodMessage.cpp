#include "schema/MethodMessage.h"

#include "common/SoapVersion.h"
#include "xml/XmlList.h"
#include "xml/XmlTree.h"

#include <algorithm>
#include <utility>

namespace quendarix::schema {

namespace {

constexpr std::string_view kSoap11BindingNs = "http://schemas.xmlsoap.org/wsdl/soap/";
constexpr std::string_view kSoap12BindingNs = "http://schemas.xmlsoap.org/wsdl/soap12/";

std::vector<Part> PartsOf(const SchemaSet& set, const xmlNode* message) {
    std::vector<Part> parts;
    for (const xmlNode* part : xml::Children(message, kWsdlNs, "part")) {
        Part item;
        item.name = xml::AttributeOr(part, "name");
        if (const auto element = xml::Attribute(part, "element")) {
            item.element = set.Resolve(part, *element);
        }
        if (const auto type = xml::Attribute(part, "type")) {
            item.type = set.Resolve(part, *type);
        }
        parts.push_back(std::move(item));
    }
    return parts;
}

void CollectHeaders(const xmlNode* parent, std::string_view soapNs,
                    std::vector<const xmlNode*>& headers) {
    for (const xmlNode* child = parent ? parent->children : nullptr; child; child = child->next) {
        if (xml::Is(child, soapNs, "header")) {
            headers.push_back(child);
        } else if (child->type == XML_ELEMENT_NODE) {
            CollectHeaders(child, soapNs, headers);
        }
    }
}

// The port of the service the catalogue chose.
const xmlNode* FindPort(const SchemaSet& set, const Interface& service) {
    for (const WsdlDocument& document : set.Wsdls()) {
        for (const xmlNode* candidate : xml::Children(document.definitions, kWsdlNs, "service")) {
            if (xml::AttributeOr(candidate, "name") != service.name) {
                continue;
            }
            for (const xmlNode* item : xml::Children(candidate, kWsdlNs, "port")) {
                if (xml::AttributeOr(item, "name") == service.portName) {
                    return item;
                }
            }
        }
    }
    return nullptr;
}

} // namespace

const xmlNode* FindDefinition(const SchemaSet& set, std::string_view kind, const Key& key) {
    for (const WsdlDocument& document : set.Wsdls()) {
        if (document.targetNamespace != key.ns) {
            continue;
        }
        for (const xmlNode* node : xml::Children(document.definitions, kWsdlNs, kind)) {
            if (xml::AttributeOr(node, "name") == key.name) {
                return node;
            }
        }
    }
    return nullptr;
}

MethodMessage ReadMethodMessage(const SchemaSet& set, const Interface& service,
                                const Operation& operation, Direction direction) {
    const std::string_view soapNs =
        service.version == SoapVersion::Soap12 ? kSoap12BindingNs : kSoap11BindingNs;
    const char* way = direction == Direction::Input ? "input" : "output";
    MethodMessage result;
    // The service and port the catalogue chose, then the port's binding.
    const xmlNode* port = FindPort(set, service);
    if (!port) {
        result.missing = MethodMessage::Missing::Port;
        return result;
    }
    const std::optional<Key> bindingKey = set.Resolve(port, xml::AttributeOr(port, "binding"));
    const xmlNode* binding = bindingKey ? FindDefinition(set, "binding", *bindingKey) : nullptr;
    if (!binding) {
        result.missing = MethodMessage::Missing::Binding;
        return result;
    }
    const xmlNode* bindingOperation = nullptr;
    for (const xmlNode* item : xml::Children(binding, kWsdlNs, "operation")) {
        if (xml::AttributeOr(item, "name") == operation.name) {
            bindingOperation = item;
            break;
        }
    }
    if (!bindingOperation) {
        result.missing = MethodMessage::Missing::Operation;
        return result;
    }
    const xmlNode* bindingMessage = xml::FirstChild(bindingOperation, kWsdlNs, way);
    const xmlNode* body = xml::FirstDescendant(bindingMessage, soapNs, "body");
    result.encodingStyle = xml::AttributeOr(body, "encodingStyle");

    // The port type's operation and its message.
    const std::optional<Key> portTypeKey = set.Resolve(binding, xml::AttributeOr(binding, "type"));
    const xmlNode* portType = portTypeKey ? FindDefinition(set, "portType", *portTypeKey) : nullptr;
    const xmlNode* abstract = nullptr;
    const std::optional<std::string> messageName = xml::Attribute(bindingMessage, "name");
    for (const xmlNode* item : xml::Children(portType, kWsdlNs, "operation")) {
        if (xml::AttributeOr(item, "name") != operation.name) {
            continue;
        }
        const xmlNode* candidate = xml::FirstChild(item, kWsdlNs, way);
        if (!abstract || (messageName && xml::AttributeOr(candidate, "name") == *messageName)) {
            abstract = candidate;
        }
    }
    const std::string messageRef = xml::AttributeOr(abstract, "message");
    const std::optional<Key> messageKey =
        abstract ? set.Resolve(abstract, messageRef) : std::nullopt;
    const xmlNode* message = messageKey ? FindDefinition(set, "message", *messageKey) : nullptr;
    const bool input = direction == Direction::Input;
    if (!portType) {
        result.notes.push_back("typ portu vazby se v popisu nepodařilo najít, tělo je bez částí");
    } else if (!abstract) {
        result.notes.emplace_back(input ? "metoda nemá vstupní zprávu"
                                        : "metoda nemá výstupní zprávu");
    } else if (!message) {
        result.notes.push_back(std::string(input ? "vstupní" : "výstupní") + " zprávu " +
                               messageRef + " se v popisu nepodařilo najít, tělo je bez částí");
    }
    std::vector<Part> parts = PartsOf(set, message);
    std::vector<const xmlNode*> headers;
    CollectHeaders(bindingMessage, soapNs, headers);
    // soap:body parts="..." names the parts of the body; the others go elsewhere (headers, MIME).
    if (const auto listed = xml::Attribute(body, "parts")) {
        const std::vector<std::string_view> names = xml::SplitList(*listed);
        std::erase_if(parts, [&](const Part& part) {
            return std::find(names.begin(), names.end(), part.name) == names.end();
        });
    } else if (body == nullptr && headers.empty()) {
        // no soap:body: the whole message is the body
    } else {
        // Parts bound as soap:header are not part of the body.
        for (const xmlNode* header : headers) {
            const std::optional<Key> key = set.Resolve(header, xml::AttributeOr(header, "message"));
            if (key && messageKey && *key == *messageKey) {
                const std::string part = xml::AttributeOr(header, "part");
                std::erase_if(parts, [&](const Part& item) { return item.name == part; });
            }
        }
    }
    result.body = std::move(parts);

    for (const xmlNode* header : headers) {
        const std::optional<Key> key = set.Resolve(header, xml::AttributeOr(header, "message"));
        const xmlNode* headerMessage = key ? FindDefinition(set, "message", *key) : nullptr;
        const std::string partName = xml::AttributeOr(header, "part");
        for (Part& part : PartsOf(set, headerMessage)) {
            if (part.name == partName) {
                result.headers.push_back(std::move(part));
            }
        }
    }
    return result;
}

} // namespace quendarix::schema
