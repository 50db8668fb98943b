#include "catalogue/Wsdl.h"

#include "catalogue/Addressing.h"
#include "catalogue/CatalogueErrors.h"
#include "xml/DescriptionFiles.h"
#include "xml/XmlTree.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

namespace quendarix::wsdl {

namespace {

namespace fs = std::filesystem;

// The catalogue's bounds are the loader's: 16 MiB a file, 64 MiB a file with all it imports.
constexpr xml::DescriptionBounds kBounds{};

using xml::kSchemaNs;
using xml::kWsdlNs;
constexpr std::string_view kMimeNs = "http://schemas.xmlsoap.org/wsdl/mime/";

struct SoapBindingKind {
    std::string_view ns;
    SoapVersion version;
};

// A binding is SOAP when it carries a binding element of one of these namespaces; the same
// namespace holds its operation, body and address elements.
constexpr std::array kSoapBindings{
    SoapBindingKind{"http://schemas.xmlsoap.org/wsdl/soap/", SoapVersion::Soap11},
    SoapBindingKind{"http://schemas.xmlsoap.org/wsdl/soap12/", SoapVersion::Soap12},
};

struct Document {
    fs::path file;
    const xmlNode* definitions = nullptr; // null for an imported XML Schema, which adds nothing
    std::string targetNamespace;
    int entryLine =
        0; // an imported file: the line of the import in the file listed that leads here
};

// A fault of `document` is reported, for the file listed, at the import that leads to it.
[[noreturn]] void Throw(errors::FileError error, const Document& document) {
    if (document.entryLine > 0) {
        error.entryLine = document.entryLine;
    }
    throw std::move(error);
}

// The local names of the elements the catalogue reads. An element whose prefix is not declared
// is in no namespace, so what it is cannot be told: bearing one of these names it could be one
// the catalogue looks for, and the file is refused; otherwise it is an extension that the
// catalogue would not read anyway.
constexpr std::array<std::string_view, 9> kReadNames{
    "definitions", "import", "binding", "operation", "input", "body", "service", "port", "address"};

bool IsReadName(std::string_view localName) {
    return std::find(kReadNames.begin(), kReadNames.end(), localName) != kReadNames.end();
}

// The namespaces of the elements the catalogue reads inside bindings and services (MIME parts
// may wrap the input's soap:body). Elements of any other namespace (WS-Policy, addressing, ...)
// are extensions it never reads, and whatever they hold is not looked at.
bool IsReadNamespace(std::string_view ns) {
    return ns == kWsdlNs || ns == kMimeNs ||
           std::any_of(kSoapBindings.begin(), kSoapBindings.end(),
                       [ns](const SoapBindingKind& kind) { return kind.ns == ns; });
}

// Refuses the first element below `parent` (in a part the catalogue reads) whose prefix is not
// declared and that could be one the catalogue reads. Documentation, the messages it does not
// use (output, fault) and extension elements are passed over with all they hold.
void CheckReadPart(const Document& document, const xmlNode* parent) {
    for (const xmlNode* child = parent->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (xml::HasUndeclaredPrefix(child)) {
            if (IsReadName(xml::LocalNameOf(child))) {
                Throw(errors::UndeclaredPrefix(document.file, xml::LineOf(child),
                                               reinterpret_cast<const char*>(child->name)),
                      document);
            }
            CheckReadPart(document, child);
            continue;
        }
        const std::string_view ns = xml::NamespaceOf(child);
        if (!IsReadNamespace(ns) || xml::Is(child, kWsdlNs, "documentation") ||
            xml::Is(child, kWsdlNs, "output") || xml::Is(child, kWsdlNs, "fault")) {
            continue;
        }
        CheckReadPart(document, child);
    }
}

// The parts of a WSDL document that the catalogue reads: its imports, bindings and services.
// Types, messages, port types, documentation and top-level extensions (policies) are not read,
// so a namespace fault there does not matter.
void CheckReadParts(const Document& document) {
    for (const xmlNode* child = document.definitions->children; child; child = child->next) {
        if (xml::HasUndeclaredPrefix(child)) {
            const std::string_view localName = xml::LocalNameOf(child);
            if (localName == "import" || localName == "binding" || localName == "service") {
                Throw(errors::UndeclaredPrefix(document.file, xml::LineOf(child),
                                               reinterpret_cast<const char*>(child->name)),
                      document);
            }
        } else if (xml::Is(child, kWsdlNs, "import") || xml::Is(child, kWsdlNs, "binding") ||
                   xml::Is(child, kWsdlNs, "service")) {
            CheckReadPart(document, child);
        }
    }
}

// A file the loader read, as the catalogue takes it: WSDL 1.1, or (imported) an XML Schema,
// which adds nothing; the parts it reads without an undeclared prefix.
Document ReadDocument(const xml::DescriptionFile& loaded) {
    Document document{loaded.file, nullptr, {}, loaded.entryLine};
    const xmlNode* root = xmlDocGetRootElement(loaded.doc.get());
    if (xml::HasUndeclaredPrefix(root)) {
        Throw(errors::UndeclaredPrefix(loaded.file, xml::LineOf(root),
                                       reinterpret_cast<const char*>(root->name)),
              document);
    }
    if (xml::Is(root, kWsdlNs, "definitions")) {
        Document wsdl{loaded.file, root, xml::AttributeOr(root, "targetNamespace"),
                      loaded.entryLine};
        CheckReadParts(wsdl);
        return wsdl;
    }
    const bool imported = !loaded.referrer.empty();
    if (!(imported && xml::Is(root, kSchemaNs, "schema"))) {
        Throw(errors::NotWsdl(loaded.file, xml::NamespaceOf(root),
                              reinterpret_cast<const char*>(root->name)),
              document);
    }
    return document;
}

// An import that the loader did not follow: the catalogue is strict, so the file listed (`file`)
// is refused, at the line of the import in it that leads there.
[[noreturn]] void Refuse(const fs::path& file, const xml::Unfollowed& problem) {
    using Why = xml::Unfollowed::Why;
    const Document from{problem.from.file, nullptr, {}, problem.from.entryLine};
    switch (problem.why) {
    case Why::Remote:
        Throw(errors::RemoteImport(from.file, problem.line, problem.location), from);
    case Why::Missing:
        Throw(errors::ImportUnreadable(from.file, problem.line, problem.location), from);
    case Why::TooLarge:
        Throw(
            errors::ImportTooLarge(from.file, problem.line, problem.location, kBounds.maxFileBytes),
            from);
    case Why::Unreadable:
        break;
    case Why::TooMany: {
        errors::FileError tooMany = errors::ImportsTooMany(file, kBounds.maxFiles);
        tooMany.entryLine = problem.entryLine;
        throw tooMany;
    }
    case Why::TooLargeAll: {
        errors::FileError tooLarge = errors::ImportsTooLarge(file, 0, kBounds.maxTotalBytes);
        tooLarge.entryLine = problem.entryLine;
        throw tooLarge;
    }
    }
    errors::FileError error = *problem.error;
    if (problem.entryLine > 0) {
        error.entryLine = problem.entryLine;
    }
    throw error;
}

// `file` and, breadth first, every local document it imports (xml/DescriptionFiles.h), each
// once; the loaded files own the trees the documents point into.
struct Description {
    std::vector<Document> documents;
    std::vector<xml::DescriptionFile> files;
};

Description LoadWithImports(const fs::path& file) {
    Description description;
    xml::DescriptionReader reader;
    reader.schemas = false; // the catalogue reads no schema
    reader.bounds = kBounds;
    reader.read = [&](const xml::DescriptionFile& loaded) {
        description.documents.push_back(ReadDocument(loaded));
    };
    reader.unfollowed = [&](const xml::Unfollowed& problem) { Refuse(file, problem); };
    description.files = xml::LoadDescription(file, reader);
    return description;
}

struct BindingRef {
    const xmlNode* binding = nullptr;
    const Document* document = nullptr;
};

// The bindings of all documents by {target namespace, name}: the first definition stands, as a
// search in document order would find it. Built once, so that each port finds its binding in
// log time however many services and bindings a description has.
using BindingIndex = std::map<std::pair<std::string, std::string>, BindingRef, std::less<>>;

BindingIndex IndexBindings(const std::vector<Document>& documents) {
    BindingIndex index;
    for (const Document& document : documents) {
        for (const xmlNode* binding : xml::Children(document.definitions, kWsdlNs, "binding")) {
            const std::optional<std::string> name = xml::Attribute(binding, "name");
            if (name) {
                index.try_emplace({document.targetNamespace, *name},
                                  BindingRef{binding, &document});
            }
        }
    }
    return index;
}

BindingRef FindBinding(const BindingIndex& bindings, const xml::QName& name) {
    const auto found = bindings.find(std::pair{name.ns, name.localName});
    return found == bindings.end() ? BindingRef{} : found->second;
}

const SoapBindingKind* SoapKindOf(const xmlNode* binding) {
    for (const SoapBindingKind& kind : kSoapBindings) {
        if (xml::FirstChild(binding, kind.ns, "binding")) {
            return &kind;
        }
    }
    return nullptr;
}

std::vector<Operation> OperationsOf(const BindingRef& ref, const SoapBindingKind& kind) {
    const xmlNode* soapBinding = xml::FirstChild(ref.binding, kind.ns, "binding");
    const std::string bindingStyle = xml::AttributeOr(soapBinding, "style", "document");
    std::vector<Operation> operations;
    std::set<std::string> names;
    for (const xmlNode* node : xml::Children(ref.binding, kWsdlNs, "operation")) {
        Operation operation;
        operation.name = xml::AttributeOr(node, "name");
        if (!xml::IsNcName(operation.name)) {
            Throw(errors::InvalidName(ref.document->file, xml::LineOf(node), "operation",
                                      operation.name),
                  *ref.document);
        }
        // Overloads share a name; a method is chosen by name, so the first one stands.
        if (!names.insert(operation.name).second) {
            continue;
        }
        const xmlNode* soapOperation = xml::FirstChild(node, kind.ns, "operation");
        operation.soapAction = xml::AttributeOr(soapOperation, "soapAction");
        operation.style = xml::AttributeOr(soapOperation, "style", bindingStyle);
        const xmlNode* input = xml::FirstChild(node, kWsdlNs, "input");
        const xmlNode* body = xml::FirstDescendant(input, kind.ns, "body");
        operation.use = xml::AttributeOr(body, "use", "literal");
        operation.inputNamespace = xml::AttributeOr(body, "namespace");
        operations.push_back(std::move(operation));
    }
    return operations;
}

struct SoapPort {
    const xmlNode* port = nullptr;
    BindingRef binding;
    const SoapBindingKind* kind = nullptr;
};

// The first SOAP 1.1 port of the service, else its first SOAP 1.2 port; none when it has neither.
SoapPort ChoosePort(const BindingIndex& bindings, const Document& document, const xmlNode* service,
                    const std::string& serviceName) {
    std::array<SoapPort, kSoapBindings.size()> firsts{};
    for (const xmlNode* port : xml::Children(service, kWsdlNs, "port")) {
        const std::string portName = xml::AttributeOr(port, "name");
        const std::string bindingName = xml::AttributeOr(port, "binding");
        const std::optional<xml::QName> qname = xml::ResolveQName(port, bindingName);
        const BindingRef binding = qname ? FindBinding(bindings, *qname) : BindingRef{};
        if (!binding.binding) {
            const std::string prefix =
                qname ? std::string() : bindingName.substr(0, bindingName.find(':'));
            Throw(errors::UnknownBinding(document.file, xml::LineOf(port), serviceName, portName,
                                         bindingName, prefix),
                  document);
        }
        const SoapBindingKind* kind = SoapKindOf(binding.binding);
        if (!kind) {
            continue; // HTTP, MIME-only or other bindings cannot be called over SOAP
        }
        SoapPort& first = firsts[static_cast<std::size_t>(kind - kSoapBindings.data())];
        if (!first.port) {
            first = {port, binding, kind};
        }
    }
    for (const SoapPort& first : firsts) {
        if (first.port) {
            return first;
        }
    }
    return {};
}

} // namespace

std::vector<Interface> ReadInterfaces(const std::filesystem::path& file) {
    const Description description = LoadWithImports(file);
    const std::vector<Document>& documents = description.documents;
    const BindingIndex bindings = IndexBindings(documents);
    std::vector<const xmlNode*> definitions;
    std::transform(documents.begin(), documents.end(), std::back_inserter(definitions),
                   [](const Document& document) { return document.definitions; });
    const addressing::Reader addressingReader(definitions);
    std::vector<Interface> interfaces;
    for (const Document& document : documents) {
        for (const xmlNode* service : xml::Children(document.definitions, kWsdlNs, "service")) {
            const std::string name = xml::AttributeOr(service, "name");
            // Names travel in comma-separated lists; an NCName never holds a comma or a space.
            if (!xml::IsNcName(name)) {
                Throw(errors::InvalidName(document.file, xml::LineOf(service), "service", name),
                      document);
            }
            const SoapPort chosen = ChoosePort(bindings, document, service, name);
            if (!chosen.port) {
                continue;
            }
            Interface item;
            item.name = name;
            item.portName = xml::AttributeOr(chosen.port, "name");
            item.version = chosen.kind->version;
            item.address = xml::AttributeOr(
                xml::FirstChild(chosen.port, chosen.kind->ns, "address"), "location");
            item.targetNamespace = document.targetNamespace;
            item.wsdlFile = document.file;
            item.operations = OperationsOf(chosen.binding, *chosen.kind);
            addressingReader.Apply(chosen.port, chosen.binding.binding, item);
            interfaces.push_back(std::move(item));
        }
    }
    return interfaces;
}

} // namespace quendarix::wsdl
