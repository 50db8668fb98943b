#include "xml/XmlTree.h"

#include "xml/XmlErrorRoute.h"
#include "xml/XmlErrors.h"
#include "xml/XmlPieces.h"

#include <fcntl.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <system_error>
#include <utility>

namespace quendarix::xml {

namespace {

// No network, no substitution of entities (so no external entity is ever read) and no external
// DTD; errors are taken from the context rather than printed.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// A push parser's context, with the tree it was building when the parse stopped midway.
struct PushContextFree {
    void operator()(xmlParserCtxt* context) const {
        if (context->myDoc != nullptr) {
            xmlFreeDoc(std::exchange(context->myDoc, nullptr));
        }
        xmlFreeParserCtxt(context);
    }
};

struct XmlCharFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlText = std::unique_ptr<xmlChar, XmlCharFree>;

// libxml2 goes on after a fatal error and reports what follows from it; the first error is the
// one that tells the user what is wrong.
struct FirstError {
    bool seen = false;
    bool doctype = false; // a document type declaration stopped the parse
    bool refused = false; // a bound of ours stopped it
    int line = 0;
    std::string message;
};

// A document type declaration stops the parse where it stands, before its internal subset is
// read: no entity is ever declared (so none is expanded, in text or in attributes) and no DTD
// is loaded. A WSDL has no use for one.
void RefuseDoctype(void* userData, const xmlChar* /*name*/, const xmlChar* /*externalId*/,
                   const xmlChar* /*systemId*/) {
    auto* context = static_cast<xmlParserCtxt*>(userData);
    auto* first = static_cast<FirstError*>(context->_private);
    if (!first->seen) {
        first->seen = true;
        first->doctype = true;
        first->line = xmlSAX2GetLineNumber(context);
    }
    xmlStopParser(context);
}

// Stops the parse for a reason of ours, reported as the first error.
void Refuse(xmlParserCtxt* context, std::string message) {
    auto* first = static_cast<FirstError*>(context->_private);
    if (!first->seen) {
        first->seen = true;
        first->line = xmlSAX2GetLineNumber(context);
        first->message = std::move(message);
    }
    first->refused = true;
    xmlStopParser(context);
}

// The tree builder's start of an element, for at most kMaxAttributes attributes and namespace
// declarations.
void StartElementBounded(void* userData, const xmlChar* localName, const xmlChar* prefix,
                         const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                         int attributeCount, int defaulted, const xmlChar** attributes) {
    auto* context = static_cast<xmlParserCtxt*>(userData);
    if (namespaceCount + attributeCount > kMaxAttributes) {
        Refuse(context, TooManyAttributes(namespaceCount + attributeCount));
        return;
    }
    xmlSAX2StartElementNs(context, localName, prefix, uri, namespaceCount, namespaces,
                          attributeCount, defaulted, attributes);
}

struct Descriptor {
    explicit Descriptor(int value) : fd(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    int fd;
};

// The whole file, at most `maxBytes` of it. Opened without blocking (a FIFO put in the folder
// is refused, not waited on) and checked to be a regular file; the size is checked before a
// byte is read, and again while reading (the file may grow meanwhile).
std::string ReadBounded(const std::filesystem::path& file, std::uint64_t maxBytes,
                        DescriptionKind kind) {
    const Descriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (in.fd < 0) {
        throw errors::FileUnreadable(file, std::generic_category().message(errno), kind);
    }
    struct stat info {};
    if (::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw errors::FileUnreadable(file, "not a regular file", kind);
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        throw errors::FileTooLarge(file, maxBytes, kind);
    }
    std::string content;
    std::array<char, 65536> block{};
    while (true) {
        const ssize_t n = ::read(in.fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw errors::FileUnreadable(file, std::generic_category().message(errno), kind);
        }
        if (n == 0) {
            return content;
        }
        content.append(block.data(), static_cast<std::size_t>(n));
        if (content.size() > maxBytes) {
            throw errors::FileTooLarge(file, maxBytes, kind);
        }
    }
}

void KeepFirstError(void* /*userData*/, xmlErrorPtr error) {
    const auto* context = error ? static_cast<const xmlParserCtxt*>(error->ctxt) : nullptr;
    auto* first = context ? static_cast<FirstError*>(context->_private) : nullptr;
    // Namespace errors (an undeclared prefix, an empty namespace name, a name with two colons)
    // leave a well-formed document; the element or attribute concerned keeps its prefixed name
    // and no namespace, and the reader judges whether that matters where it stands. A namespace
    // name that is an IRI (Czech letters) or relative is only a warning's worth anyway.
    const bool namespaceError = error && error->domain == XML_FROM_NAMESPACE;
    if (!first || first->seen || error->level < XML_ERR_ERROR || namespaceError) {
        return;
    }
    first->seen = true;
    first->line = error->line;
    first->message = error->message ? error->message : "";
}

// An error that libxml2 reports without its parser context (an encoding it cannot convert).
void KeepFirstUnboundError(void* first, xmlErrorPtr error) {
    auto* kept = static_cast<FirstError*>(first);
    if (error == nullptr || kept->seen || error->level < XML_ERR_ERROR)
        return;
    kept->seen = true;
    kept->line = error->line;
    kept->message = error->message ? error->message : "";
}

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// White space before the XML declaration (after a byte-order mark, if any) is a fatal error for
// libxml2, and some services ship their WSDL so. The space is moved behind the declaration, where
// it is allowed: every line after the declaration keeps its number.
void MoveSpaceBehindDeclaration(std::string& content) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    const std::size_t start = content.starts_with(kBom) ? kBom.size() : 0;
    std::size_t declaration = start;
    while (declaration < content.size() && IsXmlSpace(content[declaration])) {
        ++declaration;
    }
    constexpr std::string_view kOpening = "<?xml";
    const std::string_view rest = std::string_view(content).substr(declaration);
    if (declaration == start || !rest.starts_with(kOpening) || rest.size() == kOpening.size() ||
        !IsXmlSpace(rest[kOpening.size()])) {
        return;
    }
    const std::size_t end = content.find("?>", declaration);
    if (end == std::string::npos) {
        return;
    }
    const std::string space = content.substr(start, declaration - start);
    content.erase(start, space.size());
    content.insert(end + 2 - space.size(), space);
}

std::string_view View(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

} // namespace

DocPtr ParseFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                 const std::function<void()>& checkTime, DescriptionKind kind) {
    // The file is read here rather than by libxml2, so its name is never taken for a URI.
    std::string content = ReadBounded(file, std::min<std::uint64_t>(maxBytes, INT_MAX), kind);
    MoveSpaceBehindDeclaration(content);

    // libxml2's own tree builder, fed in pieces (XmlPieces.h) so that no step takes long and the
    // time can be checked between them.
    xmlSAXHandler sax{};
    xmlSAXVersion(&sax, 2);
    sax.serror = KeepFirstError;
    sax.internalSubset = RefuseDoctype;
    sax.startElementNs = StartElementBounded;
    FirstError first;
    const XmlErrorRoute route(&KeepFirstUnboundError, &first);
    std::string_view bytes(content);
    const std::string_view head = bytes.substr(0, 4); // libxml2 detects the encoding from it
    bytes.remove_prefix(head.size());
    const std::unique_ptr<xmlParserCtxt, PushContextFree> context(xmlCreatePushParserCtxt(
        &sax, nullptr, head.data(), static_cast<int>(head.size()), file.c_str()));
    if (!context) {
        throw std::bad_alloc();
    }
    context->_private = &first;
    xmlCtxtUseOptions(context.get(), kParseOptions);
    do {
        if (checkTime) {
            checkTime();
        }
        const PieceOutcome outcome = FeedPiece(context.get(), bytes, true);
        if (outcome.startTagTooLong) {
            Refuse(context.get(), StartTagTooLong());
        }
        if (first.refused || context->disableSAX != 0 || context->instate == XML_PARSER_EOF ||
            outcome.rc != 0) {
            break;
        }
    } while (!bytes.empty());
    if (first.doctype) {
        throw errors::DoctypeRefused(file, first.line, kind);
    }
    DocPtr doc(std::exchange(context->myDoc, nullptr));
    if (!doc || !context->wellFormed || first.refused) {
        throw errors::ParseFailed(file, first.line, first.message, kind);
    }
    if (!xmlDocGetRootElement(doc.get())) {
        throw errors::ParseFailed(file, 0, "", kind);
    }
    return doc;
}

bool Is(const xmlNode* node, std::string_view ns, std::string_view localName) {
    return node && node->type == XML_ELEMENT_NODE && View(node->name) == localName &&
           NamespaceOf(node) == ns;
}

std::vector<const xmlNode*> Children(const xmlNode* parent, std::string_view ns,
                                     std::string_view localName) {
    std::vector<const xmlNode*> found;
    for (const xmlNode* child = parent ? parent->children : nullptr; child; child = child->next) {
        if (Is(child, ns, localName)) {
            found.push_back(child);
        }
    }
    return found;
}

const xmlNode* FirstChild(const xmlNode* parent, std::string_view ns, std::string_view localName) {
    for (const xmlNode* child = parent ? parent->children : nullptr; child; child = child->next) {
        if (Is(child, ns, localName)) {
            return child;
        }
    }
    return nullptr;
}

const xmlNode* FirstDescendant(const xmlNode* parent, std::string_view ns,
                               std::string_view localName) {
    for (const xmlNode* child = parent ? parent->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (Is(child, ns, localName)) {
            return child;
        }
        if (const xmlNode* below = FirstDescendant(child, ns, localName)) {
            return below;
        }
    }
    return nullptr;
}

std::optional<std::string> Attribute(const xmlNode* node, const char* name) {
    if (!node) {
        return std::nullopt;
    }
    const XmlText value(
        xmlGetNoNsProp(const_cast<xmlNode*>(node), reinterpret_cast<const xmlChar*>(name)));
    if (!value) {
        return std::nullopt;
    }
    return std::string(View(value.get()));
}

std::string AttributeOr(const xmlNode* node, const char* name, std::string fallback) {
    return Attribute(node, name).value_or(std::move(fallback));
}

std::string_view NamespaceOf(const xmlNode* node) {
    return node && node->ns ? View(node->ns->href) : std::string_view();
}

std::optional<QName> ResolveQName(const xmlNode* node, std::string_view value) {
    const std::size_t colon = value.find(':');
    const std::string prefix(colon == std::string_view::npos ? "" : value.substr(0, colon));
    std::string localName(colon == std::string_view::npos ? value : value.substr(colon + 1));
    const xmlNs* ns =
        xmlSearchNs(node->doc, const_cast<xmlNode*>(node),
                    prefix.empty() ? nullptr : reinterpret_cast<const xmlChar*>(prefix.c_str()));
    if (!ns && !prefix.empty()) {
        return std::nullopt;
    }
    return QName{std::string(ns ? View(ns->href) : std::string_view()), std::move(localName)};
}

bool HasUndeclaredPrefix(const xmlNode* node) {
    return node && node->type == XML_ELEMENT_NODE && !node->ns &&
           View(node->name).find(':') != std::string_view::npos;
}

std::string_view LocalNameOf(const xmlNode* node) {
    const std::string_view name = node ? View(node->name) : std::string_view();
    const std::size_t colon = node && !node->ns ? name.rfind(':') : std::string_view::npos;
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

int LineOf(const xmlNode* node) {
    return node ? static_cast<int>(xmlGetLineNo(node)) : 0;
}

bool IsNcName(const std::string& name) {
    return !name.empty() &&
           xmlValidateNCName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) == 0;
}

} // namespace quendarix::xml
