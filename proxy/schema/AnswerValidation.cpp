#include "schema/AnswerValidation.h"

#include "base/TempFolder.h"
#include "common/LibraryError.h"
#include "common/SoapVersion.h"
#include "schema/MethodMessage.h"
#include "schema/SchemaSet.h"
#include "xml/DescriptionFiles.h"
#include "xml/XmlTree.h"

#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quendarix::schema {

namespace {

namespace fs = std::filesystem;

// The target namespace of the schema that imports the description's schemas for the validator.
constexpr const char* kMainNamespace = "urn:brelim:quendarix:answer-validation";

LibraryError CannotValidate(const std::string& why) {
    return LibraryError("Odpověď nelze ověřit podle schématu popisu služby: " + why,
                        kTypeCatalogue);
}

const xmlChar* X(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

std::string Named(const Key& key) {
    return key.ns.empty() ? key.name : "{" + key.ns + "}" + key.name;
}

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct SchemaParserFree {
    void operator()(xmlSchemaParserCtxt* context) const { xmlSchemaFreeParserCtxt(context); }
};
struct ValidatorFree {
    void operator()(xmlSchemaValidCtxt* context) const { xmlSchemaFreeValidCtxt(context); }
};
struct NsListFree {
    void operator()(xmlNs** list) const { xmlFree(static_cast<void*>(list)); }
};

// A private folder for the copies that the schema parser reads, removed with its files.
base::TempFolder ScratchFolder() {
    const fs::path parent = base::TempFolder::SystemFolder();
    std::optional<base::TempFolder> folder = base::TempFolder::Make(parent, "quendarix-schema-");
    if (!folder)
        throw CannotValidate("nelze vytvořit pomocnou složku v „" +
                             (parent / "quendarix-schema-XXXXXX").native() + "“");
    return std::move(*folder);
}

// The first error that libxml2 reports, with its line.
struct FirstError {
    std::string message;
    int line = 0;
};

void KeepFirstError(void* data, xmlErrorPtr error) {
    auto* first = static_cast<FirstError*>(data);
    if (error == nullptr || error->level < XML_ERR_ERROR || !first->message.empty() ||
        error->message == nullptr)
        return;
    first->message = error->message;
    while (!first->message.empty() &&
           (first->message.back() == '\n' || first->message.back() == ' ' ||
            first->message.back() == '.'))
        first->message.pop_back();
    first->line = error->line;
}

// ---- The output message of the method -------------------------------------------------------

// The parts of the output message that go into the body, in message order, as the model reads
// them (soap:body parts="…" when given, else every part not bound as a header); each must be an
// element.
std::vector<Part> OutputParts(const SchemaSet& set, const Interface& service,
                              const Operation& operation) {
    MethodMessage message = ReadMethodMessage(set, service, operation, Direction::Output);
    if (message.missing != MethodMessage::Missing::Nothing)
        throw CannotValidate("vazbu portu „" + service.portName + "“ služby „" + service.name +
                             "“ se v popisu nepodařilo najít.");
    if (!message.notes.empty())
        throw CannotValidate("výstupní zprávu metody „" + operation.name +
                             "“ se v popisu nepodařilo najít.");
    for (const Part& part : message.body) {
        if (!part.element)
            throw CannotValidate("část „" + part.name + "“ výstupní zprávy metody „" +
                                 operation.name +
                                 "“ je dána typem, ne prvkem schématu; ověřit lze jen části dané "
                                 "prvkem (document/literal).");
    }
    return std::move(message.body);
}

// ---- The schemas as the validator reads them -------------------------------------------------
//
// libxml2's schema parser reads a schema from a file and follows xs:import, xs:include and
// xs:redefine by their locations itself. The schemas of a description are inline in WSDL files,
// and their imports name namespaces of other inline schemas without a location; so each schema
// that SchemaSet read goes into a file of its own in a private folder (with the namespaces in
// scope at its place declared on it), each reference points to the copy of the file it names,
// an import of an inline schema's namespace to a schema that includes every inline schema of
// that namespace, and whatever SchemaSet did not read (remote, missing) is left out. So the
// parser reads only these copies: nothing from the network, and nothing SchemaSet's bounds and
// safe settings have not read already.

std::string CopyName(std::size_t index) {
    return "s" + std::to_string(index) + ".xsd";
}
std::string NamespaceName(std::size_t index) {
    return "n" + std::to_string(index) + ".xsd";
}

const char* FileOf(const xmlNode* node) {
    return node->doc != nullptr && node->doc->URL != nullptr
               ? reinterpret_cast<const char*>(node->doc->URL)
               : "";
}

bool IsInline(const xmlNode* schema) {
    return schema->parent != nullptr && schema->parent->type == XML_ELEMENT_NODE &&
           xml::Is(schema->parent, kWsdlNs, "types");
}

void Save(xmlDoc* doc, const fs::path& file) {
    if (xmlSaveFileEnc(file.c_str(), doc, "UTF-8") < 0)
        throw CannotValidate("pomocný soubor „" + file.native() + "“ nelze zapsat.");
}

std::unique_ptr<xmlDoc, DocFree> NewSchemaDocument(const std::string& targetNamespace,
                                                   bool withNamespace) {
    std::unique_ptr<xmlDoc, DocFree> doc(xmlNewDoc(X("1.0")));
    if (!doc)
        throw std::bad_alloc();
    xmlNode* root = xmlNewDocNode(doc.get(), nullptr, X("schema"), nullptr);
    xmlDocSetRootElement(doc.get(), root);
    xmlSetNs(root, xmlNewNs(root, X(std::string(kXsdNs).c_str()), X("xs")));
    if (withNamespace)
        xmlNewProp(root, X("targetNamespace"), X(targetNamespace.c_str()));
    return doc;
}

void AddReference(xmlNode* root, const char* kind, const std::optional<std::string>& ns,
                  const std::string& location) {
    xmlNode* reference = xmlNewChild(root, root->ns, X(kind), nullptr);
    if (ns)
        xmlNewProp(reference, X("namespace"), X(ns->c_str()));
    xmlNewProp(reference, X("schemaLocation"), X(location.c_str()));
}

// Writes the copies and the main schema into `folder`; returns the main schema's file. The main
// schema imports the namespaces of `parts` only, so that a schema of the description that this
// message does not reach (one whose imports could not be read, say) does not stand in the way.
fs::path WriteSchemas(const SchemaSet& set, const std::vector<Part>& parts,
                      const fs::path& folder) {
    const std::vector<const xmlNode*>& schemas = set.Schemas();
    std::map<fs::path, std::size_t> byFile; // a schema file's first copy
    std::map<std::string, std::vector<std::size_t>> inlineByNamespace;
    for (std::size_t i = 0; i < schemas.size(); ++i) {
        const xmlNode* schema = schemas[i];
        if (IsInline(schema))
            inlineByNamespace[xml::AttributeOr(schema, "targetNamespace")].push_back(i);
        else if (xmlDocGetRootElement(schema->doc) == schema)
            byFile.emplace(xml::FileIdentity(FileOf(schema)), i);
    }
    // A schema file of a namespace that no inline schema has (a description whose types only
    // import it).
    std::map<std::string, std::size_t> fileByNamespace;
    for (const auto& [file, index] : byFile)
        fileByNamespace.emplace(xml::AttributeOr(schemas[index], "targetNamespace"), index);
    std::map<std::string, std::string> namespaceFile;
    for (const auto& [ns, members] : inlineByNamespace)
        namespaceFile[ns] = NamespaceName(namespaceFile.size());

    for (std::size_t i = 0; i < schemas.size(); ++i) {
        const xmlNode* original = schemas[i];
        const std::unique_ptr<xmlDoc, DocFree> copy(xmlNewDoc(X("1.0")));
        xmlNode* root = copy ? xmlDocCopyNode(const_cast<xmlNode*>(original), copy.get(), 1)
                             : nullptr; // NOLINT(*-const-cast): libxml2 copies from a const node
        if (root == nullptr)
            throw std::bad_alloc();
        xmlDocSetRootElement(copy.get(), root);
        // QNames in attribute values use prefixes declared around the schema (on
        // wsdl:definitions, say): each one in scope there is declared on the copy.
        const std::unique_ptr<xmlNs*, NsListFree> inScope(xmlGetNsList(original->doc, original));
        for (xmlNs** ns = inScope.get(); ns != nullptr && *ns != nullptr; ++ns) {
            bool declared = false;
            for (const xmlNs* own = root->nsDef; own != nullptr && !declared; own = own->next)
                declared = xmlStrEqual(own->prefix, (*ns)->prefix) != 0;
            if (!declared)
                xmlNewNs(root, (*ns)->href, (*ns)->prefix);
        }
        const std::string ownNamespace = xml::AttributeOr(original, "targetNamespace");
        const fs::path from = FileOf(original);
        for (xmlNode* child = root->children; child != nullptr;) {
            xmlNode* next = child->next;
            const xml::ReferenceElement* reference = xml::ReferenceOf(child);
            const bool import =
                reference != nullptr && reference->kind == xml::ReferenceKind::SchemaImport;
            if (reference != nullptr && reference->kind != xml::ReferenceKind::WsdlImport) {
                const std::string location = xml::AttributeOr(child, reference->attribute);
                std::optional<std::string> target;
                if (!location.empty() && xml::IsLocalPath(location)) {
                    const fs::path file =
                        (from.parent_path() / xml::PathOfReference(location)).lexically_normal();
                    if (const auto found = byFile.find(xml::FileIdentity(file));
                        found != byFile.end())
                        target = CopyName(found->second);
                }
                const std::string ns = xml::AttributeOr(child, "namespace");
                if (import && !target && ns != ownNamespace) {
                    if (const auto found = namespaceFile.find(ns); found != namespaceFile.end())
                        target = found->second;
                }
                if (target) {
                    xmlSetProp(child, X("schemaLocation"), X(target->c_str()));
                } else if (import) {
                    xmlUnsetProp(child, X("schemaLocation"));
                } else {
                    xmlUnlinkNode(child);
                    xmlFreeNode(child);
                }
            }
            child = next;
        }
        Save(copy.get(), folder / CopyName(i));
    }

    // A schema per inline namespace that includes its inline schemas, and the main schema that
    // imports those of the message's elements.
    for (const auto& [ns, members] : inlineByNamespace) {
        const auto wrapper = NewSchemaDocument(ns, !ns.empty());
        for (const std::size_t member : members)
            AddReference(xmlDocGetRootElement(wrapper.get()), "include", std::nullopt,
                         CopyName(member));
        Save(wrapper.get(), folder / namespaceFile[ns]);
    }
    const auto main = NewSchemaDocument(kMainNamespace, true);
    xmlNode* mainRoot = xmlDocGetRootElement(main.get());
    std::set<std::string> imported;
    for (const Part& part : parts) {
        const std::string& ns = part.element->ns;
        if (!imported.insert(ns).second)
            continue;
        const std::optional<std::string> name = ns.empty() ? std::nullopt : std::optional(ns);
        if (const auto found = namespaceFile.find(ns); found != namespaceFile.end())
            AddReference(mainRoot, "import", name, found->second);
        else if (const auto file = fileByNamespace.find(ns); file != fileByNamespace.end())
            AddReference(mainRoot, "import", name, CopyName(file->second));
    }
    fs::path mainFile = folder / "main.xsd";
    Save(main.get(), mainFile);
    return mainFile;
}

std::string Where(const FirstError& error) {
    return error.line > 0 ? " (řádek " + std::to_string(error.line) + ")" : std::string();
}

Key KeyOf(const xmlNode* node) {
    return {std::string(xml::NamespaceOf(node)), std::string(xml::LocalNameOf(node))};
}

} // namespace

void AnswerSchema::SchemaFree::operator()(xmlSchema* schema) const {
    xmlSchemaFree(schema);
}

AnswerSchema AnswerSchema::Compile(const Interface& service, const Operation& operation) {
    if (operation.style == "rpc" || operation.use == "encoded")
        throw CannotValidate(
            "metoda „" + operation.name + "“ je " + operation.style + "/" + operation.use +
            "; ověřit lze jen metody document/literal (obal těla u rpc a typy kódování SOAP u "
            "encoded schéma popisu nepopisuje).");
    const SchemaSet set = SchemaSet::Load(service.wsdlFile);
    AnswerSchema compiled;
    compiled.version_ = service.version;
    compiled.operationName_ = operation.name;
    compiled.parts_ = OutputParts(set, service, operation);

    // The parser reads the copies while it compiles; the compiled schema needs them no more.
    const base::TempFolder folder = ScratchFolder();
    const fs::path mainFile = WriteSchemas(set, compiled.parts_, folder.Path());
    FirstError parseError;
    const std::unique_ptr<xmlSchemaParserCtxt, SchemaParserFree> parser(
        xmlSchemaNewParserCtxt(mainFile.c_str()));
    if (!parser)
        throw std::bad_alloc();
    xmlSchemaSetParserStructuredErrors(parser.get(), &KeepFirstError, &parseError);
    compiled.schema_.reset(xmlSchemaParse(parser.get()));
    if (!compiled.schema_)
        throw CannotValidate("schémata popisu „" + service.wsdlFile.filename().native() +
                             "“ nelze sestavit: " + parseError.message + ".");
    return compiled;
}

std::string AnswerSchema::Judge(const std::filesystem::path& answerFile) const {
    const std::vector<Part>& parts = parts_;
    const std::string& operationName = operationName_;
    const xml::DocPtr answer = xml::ParseFile(answerFile, kMaxValidatedAnswerBytes);
    xmlNode* envelope = xmlDocGetRootElement(answer.get());
    const std::string_view envelopeNs = EnvelopeNamespace(version_);
    if (!xml::Is(envelope, envelopeNs, "Envelope"))
        return "Odpověď není obálka SOAP " +
               std::string(version_ == SoapVersion::Soap12 ? "1.2" : "1.1") +
               ": kořenový prvek je " + Named(KeyOf(envelope)) + ".";
    xmlNode* body = nullptr;
    for (xmlNode* child = envelope->children; child != nullptr && body == nullptr;
         child = child->next) {
        if (xml::Is(child, envelopeNs, "Body"))
            body = child;
    }
    if (body == nullptr)
        return "Obálka SOAP odpovědi nemá tělo (Body).";
    std::vector<xmlNode*> elements;
    for (xmlNode* child = body->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            elements.push_back(child);
    }
    if (!elements.empty() && xml::Is(elements.front(), envelopeNs, "Fault"))
        return "V těle odpovědi je chyba SOAP (Fault), ne výstupní zpráva metody „" +
               operationName + "“.";
    if (elements.size() != parts.size()) {
        std::string expected;
        for (const Part& part : parts)
            expected.append(expected.empty() ? "" : ", ").append(Named(*part.element));
        return "V těle odpovědi má být podle výstupní zprávy metody „" + operationName + "“ " +
               std::to_string(parts.size()) + " prvků (" + (expected.empty() ? "žádný" : expected) +
               "), je jich " + std::to_string(elements.size()) + ".";
    }
    const std::unique_ptr<xmlSchemaValidCtxt, ValidatorFree> validator(
        xmlSchemaNewValidCtxt(schema_.get()));
    if (!validator)
        throw std::bad_alloc();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (KeyOf(elements[i]) != *parts[i].element)
            return "V těle odpovědi je prvek " + Named(KeyOf(elements[i])) +
                   ", podle výstupní zprávy metody „" + operationName + "“ má být " +
                   Named(*parts[i].element) + ".";
        FirstError error;
        xmlSchemaSetValidStructuredErrors(validator.get(), &KeepFirstError, &error);
        const int result = xmlSchemaValidateOneElement(validator.get(), elements[i]);
        if (result != 0)
            return "Odpověď neodpovídá schématu výstupní zprávy metody „" + operationName + "“" +
                   Where(error) + ": " +
                   (error.message.empty() ? "validátor libxml2 ji odmítl" : error.message) + ".";
    }
    return {};
}

std::string ValidateAnswer(const Interface& service, const Operation& operation,
                           const std::filesystem::path& answerFile) {
    return AnswerSchema::Compile(service, operation).Judge(answerFile);
}

} // namespace quendarix::schema
