/*
 * Reads XML answers into libxml2 trees and examines them: XPath values, the first difference
 * between two trees, a SOAP fault. It also loads an answer's raw bytes and computes a file's
 * SHA-256. AnswerReader keeps one parser context and one XPath context between calls, so calls on
 * the same reader share state and must not overlap. Parsing, XPath and hashing report failure by
 * throwing, whereas ReadAnswerFile puts its messages in the result. Comparison first evaluates the
 * ignore expressions on both trees, then walks the trees in step.
 */
#include "Answer.h"

#include "base/Descriptors.h"
#include "base/ErrnoText.h"
#include "base/Hex.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <span>
#include <sstream>
#include <stdexcept>

namespace plomik::suite {

namespace fs = std::filesystem;

namespace {

// No network, no substitution of entities, no external DTD, nothing printed.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

constexpr std::string_view kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kSoap12 = "http://www.w3.org/2003/05/soap-envelope";

struct ContextFree {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
struct XPathContextFree {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct XPathObjectFree {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
struct XmlCharFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

const xmlChar* X(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}
std::string_view View(const xmlChar* text) {
    return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text))
                           : std::string_view();
}

// Lives on the stack of AnswerReader::Parse; the handlers below reach it through the context's
// _private. An empty message means that no error has been kept yet.
struct ParseState {
    bool doctype = false;
    int line = 0;
    std::string message;
};

// Takes the place of the tree builder's own handler, which runs before the internal subset is
// read, so stopping here means that no entity is ever declared. The line overwrites one that an
// earlier error may have left.
void RefuseDoctype(void* userData, const xmlChar* /*name*/, const xmlChar* /*externalId*/,
                   const xmlChar* /*systemId*/) {
    auto* context = static_cast<xmlParserCtxt*>(userData);
    auto* state = static_cast<ParseState*>(context->_private);
    state->doctype = true;
    state->line = xmlSAX2GetLineNumber(context);
    xmlStopParser(context);
}

// Keeps the first report of at least error level; later ones are often just consequences of it. A
// kept error does not refuse the document by itself: Parse decides by the well-formedness flag and
// uses the message only for its text.
void KeepFirstError(void* /*userData*/, xmlErrorPtr error) {
    const auto* context =
        error != nullptr ? static_cast<const xmlParserCtxt*>(error->ctxt) : nullptr;
    auto* state = context != nullptr ? static_cast<ParseState*>(context->_private) : nullptr;
    if (state != nullptr && state->message.empty() && error->level >= XML_ERR_ERROR &&
        error->message != nullptr) {
        state->message = error->message;
        // libxml2 ends its messages with a line break, which would split the parenthesis that
        // Parse puts the message in.
        while (!state->message.empty() && state->message.back() == '\n')
            state->message.pop_back();
        state->line = error->line;
    }
}

// Silences libxml2's reports without a context (XPath compile errors among them).
void IgnoreError(void* /*data*/, xmlErrorPtr /*error*/) {}

// For an element this is the text of all its descendants joined together, so <a>1<b>2</b></a>
// gives "12". libxml2 allocates the text; it is copied and freed here.
std::string NodeValue(xmlNode* node) {
    const std::unique_ptr<xmlChar, XmlCharFree> text(xmlNodeGetContent(node));
    return std::string(View(text.get()));
}

// Strips just the four XML white space characters, and only at the ends: " a  b\n" becomes "a  b",
// while a no-break space stays.
std::string Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Writes "{uri}local", or the bare name without a namespace, so that two documents binding
// different prefixes to one namespace still give equal names.
std::string NameOf(const xmlNode* node) {
    std::string name;
    if (node->ns != nullptr && node->ns->href != nullptr)
        name.append("{").append(View(node->ns->href)).append("}");
    return name.append(View(node->name));
}

// Whole values are written without a fraction or exponent, so 3.0 gives "3" and a path such as
// count(//x) reads naturally. Others get 15 significant digits, which hides binary rounding: 0.1 +
// 0.2 gives "0.3".
std::string FormatNumber(double value) {
    if (std::isnan(value))
        return "NaN";
    // The bound also keeps the cast within long long; an infinity equals its own floor but fails
    // the bound and goes to the stream.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    std::ostringstream out;
    out.precision(15);
    out << value;
    return out.str();
}

// One evaluation on a context that may have served another document before: pointed at `doc`
// with the case's prefixes and nothing else of the last evaluation.
class XPathRun {
public:
    XPathRun(xmlXPathContext* context, xmlDoc* doc, const Namespaces& namespaces,
             const std::string& path) {
        context->doc = doc;
        // The context node may belong to the document evaluated before, which can be freed by now.
        context->node = nullptr;
        context->contextSize = -1;
        context->proximityPosition = -1;
        // Without this, a prefix declared for an earlier case would still resolve in a later one
        // that forgot to declare it.
        xmlXPathRegisteredNsCleanup(context);
        for (const auto& [prefix, uri] : namespaces)
            xmlXPathRegisterNs(context, X(prefix.c_str()), X(uri.c_str()));
        // Set before evaluating, so that a mistyped expression is not printed by libxml2; it shows
        // up as the null object tested below.
        context->error = &IgnoreError;
        object_.reset(xmlXPathEvalExpression(X(path.c_str()), context));
        if (!object_)
            throw std::runtime_error("výraz XPath „" + path +
                                     "“ nelze vyhodnotit (chyba zápisu nebo nedeklarovaná "
                                     "předpona; předpony patří do [namespaces])");
    }

    [[nodiscard]] xmlXPathObject* Object() const { return object_.get(); }

private:
    // A node set holds pointers into the document, so the run must end before that document is
    // freed.
    std::unique_ptr<xmlXPathObject, XPathObjectFree> object_;
};

std::unique_ptr<xmlXPathContext, XPathContextFree> NewXPathContext() {
    std::unique_ptr<xmlXPathContext, XPathContextFree> context(xmlXPathNewContext(nullptr));
    if (!context)
        throw std::bad_alloc();
    return context;
}

// The nodes that the expressions select, elements and attributes.
std::set<const xmlNode*> Selected(xmlDoc* doc, const std::vector<std::string>& paths,
                                  const Namespaces& namespaces) {
    std::set<const xmlNode*> nodes;
    if (paths.empty())
        return nodes;
    const auto context = NewXPathContext();
    for (const std::string& path : paths) {
        const XPathRun run(context.get(), doc, namespaces, path);
        const xmlNodeSet* set = run.Object()->nodesetval;
        // An expression that gives a number, text or truth value selects no nodes and is passed
        // over; one that cannot be evaluated has already thrown in XPathRun.
        if (run.Object()->type != XPATH_NODESET || set == nullptr)
            continue;
        for (int i = 0; i < set->nodeNr; ++i)
            nodes.insert(set->nodeTab[i]);
    }
    return nodes;
}

// Walks two trees in step, depth first, and stops at the first difference. The ignored nodes are
// known by address, which is why each document needs its own set. Ignoring an element drops its
// whole subtree, since the walk never enters it.
struct Comparer {
    std::set<const xmlNode*> ignoreAnswer;
    std::set<const xmlNode*> ignoreStored;

    // The children that count: elements and text that is not white space alone.
    [[nodiscard]] std::vector<xmlNode*> Children(xmlNode* node,
                                                 const std::set<const xmlNode*>& ignore) const {
        std::vector<xmlNode*> children;
        for (xmlNode* child = node->children; child != nullptr; child = child->next) {
            if (ignore.count(child) != 0)
                continue;
            // Comments and processing instructions are neither elements nor text, so they never
            // count; the indentation of a pretty-printed document drops out through the white
            // space test.
            const bool text = child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE;
            if (child->type == XML_ELEMENT_NODE || (text && !Trimmed(View(child->content)).empty()))
                children.push_back(child);
        }
        return children;
    }

    [[nodiscard]] static std::map<std::string, std::string>
    Attributes(xmlNode* node, const std::set<const xmlNode*>& ignore) {
        // The map sorts by name, so the order in which attributes are written makes no difference.
        // Namespace declarations are not among the properties in libxml2 and are therefore not
        // compared.
        std::map<std::string, std::string> attributes;
        for (xmlAttr* attribute = node->properties; attribute != nullptr;
             attribute = attribute->next) {
            // libxml2 lets an attribute stand in for a node in a node set, so the address compared
            // here is the same one that Selected stored.
            if (ignore.count(reinterpret_cast<const xmlNode*>(attribute)) != 0)
                continue;
            std::string name;
            if (attribute->ns != nullptr)
                name.append("{").append(View(attribute->ns->href)).append("}");
            name.append(View(attribute->name));
            attributes[name] = NodeValue(reinterpret_cast<xmlNode*>(attribute));
        }
        return attributes;
    }

    [[nodiscard]] static std::string Describe(xmlNode* node) {
        if (node == nullptr)
            return "(nic)";
        if (node->type == XML_ELEMENT_NODE)
            return "prvek " + NameOf(node);
        return "text „" + Trimmed(View(node->content)) + "“";
    }

    // Both arguments must be elements. Names are compared first, then attributes, then children,
    // and the result gives the stored side as expected and the answer as actual. The ignore sets
    // are consulted for attributes and children, so the root itself is compared even if an
    // expression selects it.
    std::optional<XmlDifference> Compare(xmlNode* answer, xmlNode* stored,
                                         const std::string& where) const {
        if (NameOf(answer) != NameOf(stored))
            return XmlDifference{where, Describe(stored), Describe(answer)};
        const auto answerAttributes = Attributes(answer, ignoreAnswer);
        const auto storedAttributes = Attributes(stored, ignoreStored);
        // Values must match exactly here, without the trimming that text gets. On a mismatch the
        // complete lists are shown, for instance id="1" kind="a" against id="2" kind="a".
        if (answerAttributes != storedAttributes) {
            std::string expected;
            std::string actual;
            for (const auto& [name, value] : storedAttributes)
                expected.append(expected.empty() ? "" : " ")
                    .append(name)
                    .append("=\"")
                    .append(value)
                    .append("\"");
            for (const auto& [name, value] : answerAttributes)
                actual.append(actual.empty() ? "" : " ")
                    .append(name)
                    .append("=\"")
                    .append(value)
                    .append("\"");
            return XmlDifference{where + " (atributy)", expected.empty() ? "(žádné)" : expected,
                                 actual.empty() ? "(žádné)" : actual};
        }
        const std::vector<xmlNode*> a = Children(answer, ignoreAnswer);
        const std::vector<xmlNode*> s = Children(stored, ignoreStored);
        // Counts the steps of one local name to number them: children a, b, a become a[1], b[1],
        // a[2]. Ignored children are not counted, so a number can be lower than the position in
        // the file.
        std::map<std::string, int> seen;
        // Runs to the longer list so that surplus children are found: with two children in the
        // answer and three stored, the third round has no left node and reports it as "(nic)".
        for (std::size_t i = 0; i < std::max(a.size(), s.size()); ++i) {
            xmlNode* left = i < a.size() ? a[i] : nullptr;
            xmlNode* right = i < s.size() ? s[i] : nullptr;
            // The stored side names the step; the answer's node does so once the stored children
            // have run out. One of them exists, as the index is below the longer length.
            const xmlNode* named = right != nullptr ? right : left;
            const bool element = named->type == XML_ELEMENT_NODE;
            const std::string local = element ? std::string(View(named->name)) : "text()";
            std::string here = where;
            here.append("/")
                .append(local)
                .append("[")
                .append(std::to_string(++seen[local]))
                .append("]");
            // The null tests must come first, as the others dereference both nodes. A CDATA
            // section and plain text are different types and so differ even with equal characters.
            if (left == nullptr || right == nullptr || left->type != right->type ||
                (left->type != XML_ELEMENT_NODE) != (right->type != XML_ELEMENT_NODE))
                return XmlDifference{here, Describe(right), Describe(left)};
            if (left->type == XML_ELEMENT_NODE) {
                if (auto difference = Compare(left, right, here))
                    return difference;
            } else if (Trimmed(View(left->content)) != Trimmed(View(right->content))) {
                return XmlDifference{here, Describe(right), Describe(left)};
            }
        }
        return std::nullopt;
    }
};

// Looks at direct children only. A null parent gives null, so lookups can be nested without a test
// between them. An empty `ns` asks for an element in no namespace, not in any namespace.
xmlNode* ChildElement(xmlNode* parent, std::string_view ns, std::string_view local) {
    for (xmlNode* child = parent != nullptr ? parent->children : nullptr; child != nullptr;
         child = child->next) {
        if (child->type == XML_ELEMENT_NODE && View(child->name) == local &&
            (ns.empty() ? child->ns == nullptr
                        : child->ns != nullptr && View(child->ns->href) == ns))
            return child;
    }
    return nullptr;
}

// Copies everything out of the XPath object, so the value stays valid after the object and the
// document are gone. A node set becomes one string per node; the other types become a single
// scalar, and a number is kept as a double as well.
XPathValue ValueOf(xmlXPathObject* object, const std::string& path) {
    XPathValue value;
    switch (object->type) {
    case XPATH_NODESET:
        value.isNodeSet = true;
        // An empty result may come without a set at all; it is still marked as a node set, with no
        // nodes.
        if (object->nodesetval != nullptr) {
            for (int i = 0; i < object->nodesetval->nodeNr; ++i)
                value.nodes.push_back(NodeValue(object->nodesetval->nodeTab[i]));
        }
        break;
    case XPATH_BOOLEAN:
        value.scalar = object->boolval != 0 ? "true" : "false";
        break;
    case XPATH_NUMBER:
        value.number = object->floatval;
        value.scalar = FormatNumber(object->floatval);
        break;
    case XPATH_STRING:
        value.scalar = std::string(View(object->stringval));
        break;
    default:
        throw std::runtime_error("výraz XPath „" + path + "“ nedává uzly, číslo, text ani pravdu");
    }
    return value;
}

} // namespace

XmlDocument ParseXmlFile(const fs::path& file) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error)
        throw std::runtime_error("soubor „" + file.string() + "“ nelze číst: " + error.message());
    if (size > kMaxAnswerBytes)
        throw std::runtime_error("soubor „" + file.string() + "“ je větší než 256 MiB");
    // Read here rather than by libxml2, so the file's name is never taken for a URI.
    std::ifstream in(file, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("soubor „" + file.string() + "“ nelze číst");
    // The size is checked again there on the bytes really read, since the file may have grown
    // after the check above.
    return AnswerReader().Parse(content, file);
}

// Names a reused parser context may hold in its dictionary before it is made anew.
constexpr int kMaxKeptNames = 65536;

// Both are created at first use and then kept, which saves setting them up for every answer.
struct AnswerReader::Contexts {
    std::unique_ptr<xmlParserCtxt, ContextFree> parser;
    std::unique_ptr<xmlXPathContext, XPathContextFree> xpath;
};

AnswerReader::AnswerReader() : contexts_(std::make_unique<Contexts>()) {}
// Defined here, where Contexts is complete, because the owning pointer needs the whole type to
// destroy it.
AnswerReader::~AnswerReader() = default;

// `file` serves the messages only; the bytes come from `content`. The returned tree belongs to the
// caller and holds its own reference to the parser's dictionary, so it outlives both a later parse
// and the replacement of the context.
XmlDocument AnswerReader::Parse(const std::string& content, const fs::path& file) {
    if (content.size() > kMaxAnswerBytes)
        throw std::runtime_error("soubor „" + file.string() + "“ je větší než 256 MiB");
    // xmlCtxtReadMemory resets the context first; its handlers and dictionary stay. The dictionary
    // keeps every name of every answer read with it, so a context whose dictionary has grown
    // large (a long suite, or answers full of new names) is given up for a fresh one.
    if (contexts_->parser && xmlDictSize(contexts_->parser->dict) > kMaxKeptNames)
        contexts_->parser.reset();
    if (!contexts_->parser) {
        contexts_->parser.reset(xmlNewParserCtxt());
        if (!contexts_->parser)
            throw std::bad_alloc();
        // Installed once per context, right after its creation, as they survive the reset before
        // each parse.
        contexts_->parser->sax->serror = &KeepFirstError;
        contexts_->parser->sax->internalSubset = &RefuseDoctype;
    }
    xmlParserCtxt* context = contexts_->parser.get();
    ParseState state;
    // Must be set before the read starts: RefuseDoctype uses the pointer without testing it.
    context->_private = &state;
    XmlDocument doc(xmlCtxtReadMemory(context, content.data(), static_cast<int>(content.size()),
                                      nullptr, nullptr, kParseOptions));
    context->_private = nullptr; // the state goes with this call
    const std::string where =
        file.string() + (state.line > 0 ? ":" + std::to_string(state.line) : "");
    // Tested before the tree, because a parse stopped at the declaration may leave no usable
    // document, and the general message would hide the reason.
    if (state.doctype)
        throw std::runtime_error(where + ": deklarace typu dokumentu (<!DOCTYPE>) se nečte");
    // A namespace error such as an undeclared prefix does not clear wellFormed, so such a document
    // is accepted even though KeepFirstError has noted the error.
    if (!doc || context->wellFormed == 0 || xmlDocGetRootElement(doc.get()) == nullptr)
        throw std::runtime_error(where + ": není správně utvořené XML" +
                                 (state.message.empty() ? "" : " (" + state.message + ")"));
    return doc;
}

XPathValue AnswerReader::Evaluate(xmlDoc* doc, const Namespaces& namespaces,
                                  const std::string& path) {
    if (!contexts_->xpath)
        contexts_->xpath = NewXPathContext();
    const XPathRun run(contexts_->xpath.get(), doc, namespaces, path);
    // The context keeps no pointer into this document once the value is taken.
    XPathValue value = ValueOf(run.Object(), path);
    contexts_->xpath->doc = nullptr;
    return value;
}

// Never throws for a file that is missing, too large or unreadable; the caller looks at `error`,
// which is empty on success. `exists` tells an answer that did not arrive from one that arrived
// but could not be taken.
AnswerFile ReadAnswerFile(const fs::path& file, AnswerContent content) {
    AnswerFile answer;
    answer.error = "odpověď nepřišla";
    // Without O_NONBLOCK, opening a FIFO of that name would wait for a writer; the check for a
    // regular file then turns it away as if nothing had arrived.
    const base::Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return answer;
    answer.exists = true;
    answer.size = static_cast<long long>(status.st_size);
    if (static_cast<std::uintmax_t>(status.st_size) > kMaxAnswerBytes) {
        answer.error = "soubor „" + file.string() + "“ je větší než 256 MiB";
        return answer;
    }
    // The caller wants just the existence and the size, so the content stays empty and this counts
    // as success.
    if (content == AnswerContent::Skip) {
        answer.error.clear();
        return answer;
    }
    answer.content.resize(static_cast<std::size_t>(status.st_size));
    const base::Transfer read =
        base::ReadAll(fd.Get(), std::as_writable_bytes(std::span(answer.content)));
    if (read.error != 0) {
        answer.error = "soubor „" + file.string() + "“ nelze číst: " + base::ErrnoText(read.error);
        answer.content.clear();
        return answer;
    }
    // The buffer was sized from fstat; if the file has shrunk since, this cuts off the part that
    // was never filled.
    answer.content.resize(read.bytes);
    answer.error.clear();
    return answer;
}

// Both documents must have a root element, which AnswerReader::Parse ensures. An ignore expression
// that cannot be evaluated throws before anything is compared. The reported path starts with the
// stored root's local name, without a number, as in /Envelope/Body[1]/item[2].
std::optional<XmlDifference> CompareXml(xmlDoc* answer, xmlDoc* stored,
                                        const std::vector<std::string>& ignore,
                                        const Namespaces& namespaces) {
    Comparer comparer{Selected(answer, ignore, namespaces), Selected(stored, ignore, namespaces)};
    xmlNode* a = xmlDocGetRootElement(answer);
    xmlNode* s = xmlDocGetRootElement(stored);
    return comparer.Compare(a, s, "/" + std::string(View(s->name)));
}

// Looks for Body and Fault in the SOAP 1.1 namespace and then in that of 1.2; the namespace that
// matches decides how the fault is read. The root's own name is not checked.
std::optional<Fault> FaultOf(xmlDoc* doc) {
    xmlNode* envelope = xmlDocGetRootElement(doc);
    for (const std::string_view ns : {kSoap11, kSoap12}) {
        xmlNode* fault = ChildElement(ChildElement(envelope, ns, "Body"), ns, "Fault");
        if (fault == nullptr)
            continue;
        Fault result;
        if (ns == kSoap11) {
            // In SOAP 1.1 these children are in no namespace, unlike the Fault around them.
            if (xmlNode* code = ChildElement(fault, "", "faultcode"))
                result.code = Trimmed(NodeValue(code));
            if (xmlNode* text = ChildElement(fault, "", "faultstring"))
                result.text = Trimmed(NodeValue(text));
        } else {
            xmlNode* code = ChildElement(fault, ns, "Code");
            // SOAP 1.2 nests its codes, so the values are joined from the outermost inwards:
            // env:Sender with the subcode m:Timeout gives "env:Sender/m:Timeout".
            while (code != nullptr) {
                if (xmlNode* value = ChildElement(code, ns, "Value"))
                    result.code.append(result.code.empty() ? "" : "/")
                        .append(Trimmed(NodeValue(value)));
                code = ChildElement(code, ns, "Subcode");
            }
            // A reason may be given in several languages; the first one in the document is taken.
            if (xmlNode* text = ChildElement(ChildElement(fault, ns, "Reason"), ns, "Text"))
                result.text = Trimmed(NodeValue(text));
        }
        return result;
    }
    return std::nullopt;
}

// Hashes in blocks of 64 KiB, so the size of the attachment does not affect the memory used.
std::string Sha256OfFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("přílohu „" + file.string() + "“ nelze číst");
    const std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 nelze spočítat");
    std::array<char, 65536> block{};
    while (in) {
        in.read(block.data(), block.size());
        // The last read usually falls short and sets the fail state, yet its bytes still count. A
        // file of 70000 bytes gives 65536 and then 4464, after which the loop ends; an empty file
        // is hashed as no bytes.
        if (in.gcount() > 0 && EVP_DigestUpdate(context.get(), block.data(),
                                                static_cast<std::size_t>(in.gcount())) != 1)
            throw std::runtime_error("SHA-256 nelze spočítat");
    }
    // Reaching the end also leaves the stream in a failed state, so only bad() marks a real read
    // error.
    if (in.bad())
        throw std::runtime_error("přílohu „" + file.string() + "“ nelze číst");
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1)
        throw std::runtime_error("SHA-256 nelze spočítat");
    // The array has room for the largest digest; SHA-256 fills the first 32 bytes, and `length`
    // limits the text to those.
    return base::HexOf(std::span(digest.data(), length), base::HexCase::Lower);
}

} // namespace plomik::suite
