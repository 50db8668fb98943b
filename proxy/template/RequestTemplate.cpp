#include "template/RequestTemplate.h"

#include "common/Deadline.h"
#include "common/SoapVersion.h"
#include "common/WsaNamespaces.h"
#include "schema/Declarations.h"
#include "schema/MethodMessage.h"
#include "schema/SchemaSet.h"
#include "template/SampleValues.h"
#include "template/TemplateErrors.h"
#include "xml/StandardSchemas.h"
#include "xml/XmlList.h"
#include "xml/XmlTree.h"

#include <libxml/parser.h>

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace quendarix::templates {

using namespace bounds; // the bounds of the work, named once in schema/Bounds.h

namespace {

using schema::Component;
using schema::DeclaredName;
using schema::DerivationOf;
using schema::Key;
using schema::Kind;
using schema::kXsdNs;
using schema::kXsiNs;
using schema::Occurs;
using schema::ReadOccurs;

constexpr std::string_view kMarker = "<?brelim-binary?>";

// One element of the template (or, without a name, a comment standing alone).
struct Node {
    // Plain text without comment delimiters. Serialize trims its end and breaks up double hyphens,
    // so callers need not prepare it.
    std::string comment;
    std::string name; // prefixed
    std::vector<std::pair<std::string, std::string>> attributes;
    // Written when there is neither a marker nor a child. It stays filled behind a marker, so that
    // a copy without the marker still has a value.
    std::string text;
    // Takes precedence over both text and children when the element is written.
    bool marker = false;
    std::vector<Node> children;
};

// Empty parts are dropped together with their separator: "a", "" and "b" joined by ", " give "a,
// b". Callers can therefore pass notes that may be empty.
std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (!part.empty()) {
            out += (out.empty() ? "" : std::string(separator)) + part;
        }
    }
    return out;
}

// A comment may not hold "--" nor end with "-".
std::string CommentText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // The test looks at the end of the output, not of the input, so a run of hyphens is broken
        // up completely: "---" becomes "- - -", and the check after the loop adds a space behind
        // the last one.
        if (c == '-' && !out.empty() && out.back() == '-') {
            out += ' ';
        }
        out += c;
    }
    if (!out.empty() && out.back() == '-') {
        out += ' ';
    }
    return out;
}

// In an attribute, tabs and line feeds are written as character references because a parser would
// turn the plain characters into spaces. A carriage return is a reference in both places, as a
// parser would otherwise read it as a line feed.
std::string Escaped(std::string_view text, bool attribute) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Writes the comment on a line of its own before the element. The cases are tried in order:
// marker, children, text, empty element. A marker or text is put directly between the tags, since
// indentation there would become part of the value.
void Serialize(const Node& node, int indent, std::string& out) {
    const std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
    std::string_view comment = node.comment;
    // OccursNote ends with "; " so that more notes can follow. When none does, "nepovinný; " is
    // cut back to "nepovinný", and a comment of nothing but such characters disappears.
    while (!comment.empty() && (comment.back() == ' ' || comment.back() == ';')) {
        comment.remove_suffix(1); // an occurrence note with nothing after it
    }
    if (!comment.empty()) {
        out += pad + "<!-- " + CommentText(comment) + " -->\n";
    }
    // A node without a name is a comment standing alone, and that has just been written.
    if (node.name.empty()) {
        return;
    }
    out += pad + "<" + node.name;
    for (const auto& [name, value] : node.attributes) {
        out += " " + name + "=\"" + Escaped(value, true) + "\"";
    }
    if (node.marker) {
        out += ">" + std::string(kMarker) + "</" + node.name + ">\n";
    } else if (!node.children.empty()) {
        out += ">\n";
        for (const Node& child : node.children) {
            Serialize(child, indent + 1, out);
        }
        out += pad + "</" + node.name + ">\n";
    } else if (!node.text.empty()) {
        out += ">" + Escaped(node.text, false) + "</" + node.name + ">\n";
    } else {
        out += "/>\n";
    }
}

// Splits at the first colon and checks both halves, so "a:b:c" is tried as "a" and "b:c", and the
// second half fails because an NCName holds no colon.
bool IsQName(const std::string& name) {
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos) {
        return xml::IsNcName(name);
    }
    return xml::IsNcName(name.substr(0, colon)) && xml::IsNcName(name.substr(colon + 1));
}

// The first element or attribute name at `node` or below that is no XML name (a description may
// hold anything where a name belongs); null when every one is a name.
const std::string* FirstBadName(const Node& node) {
    // The pointer returned refers into the tree, so it is valid only while the tree is left
    // unchanged. A nameless comment node is no fault and is passed over.
    if (!node.name.empty() && !IsQName(node.name)) {
        return &node.name;
    }
    for (const auto& [name, value] : node.attributes) {
        if (!IsQName(name)) {
            return &name;
        }
    }
    for (const Node& child : node.children) {
        if (const std::string* bad = FirstBadName(child)) {
            return bad;
        }
    }
    return nullptr;
}

// Empty when `text` is a namespace-well-formed document, else libxml2's reason. The last guard
// before a template leaves: whatever the description holds, the caller gets a document or an
// error.
std::string WellFormedness(const std::string& text) {
    struct ContextFree {
        void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
    };
    struct DocFree {
        void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
    };
    const std::unique_ptr<xmlParserCtxt, ContextFree> context(xmlNewParserCtxt());
    if (!context) {
        throw std::bad_alloc();
    }
    // The parser may not reach the network and prints nothing; the reason for a failure is read
    // from the context afterwards. Write has compared the length with kMaxTemplateBytes before it
    // comes here.
    const std::unique_ptr<xmlDoc, DocFree> doc(
        xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), "template.xml",
                          "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // All three conditions are needed: libxml2 can return a tree and still report the text as
    // well-formed while a prefix is undeclared, which it records in nsWellFormed alone.
    if (doc && context->wellFormed != 0 && context->nsWellFormed != 0) {
        return {};
    }
    const xmlError* error = xmlCtxtGetLastError(context.get());
    // An empty answer means success, so a failure for which libxml2 gives no message is reported
    // as "?".
    std::string reason = error != nullptr && error->message != nullptr ? error->message : "?";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) {
        reason.pop_back();
    }
    return reason;
}

// Prefixes of the namespaces the template uses, declared on its root.
class Prefixes {
public:
    // Asking for a prefix is what declares the namespace: the first request records it for the
    // root, later ones get the same prefix back. A namespace stays declared even when the element
    // that asked for it is left out in the end. "xml" is not recorded, because XML predefines it.
    std::string For(const std::string& ns) {
        if (ns == schema::kXmlNs) {
            return "xml";
        }
        const auto found = byNs_.find(ns);
        if (found != byNs_.end()) {
            return found->second;
        }
        std::string prefix;
        if (ns == kXsdNs) {
            prefix = "xs";
        } else if (ns == kXsiNs) {
            prefix = "xsi";
        } else if (ns == kSoap11Namespace || ns == kSoap12Namespace) {
            prefix = "soapenv";
        } else if (ns == schema::kSoapEncodingNs) {
            prefix = "soapenc";
        } else {
            // Numbered in the order of first use: the first namespace without a fixed prefix gets
            // ns1, the next ns2. The same description therefore gives the same prefixes as long as
            // the walk keeps its order.
            prefix = "ns" + std::to_string(++count_);
        }
        byNs_.emplace(ns, prefix);
        order_.emplace_back(prefix, ns);
        return prefix;
    }

    // A name without a namespace stays bare. That is correct because the declarations made here
    // all carry a prefix, so no default namespace can capture it.
    std::string Name(const Key& key) {
        return key.ns.empty() ? key.name : For(key.ns) + ":" + key.name;
    }

    // To be called after the last request for a name; a namespace first asked for later would be
    // missing on the root.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> Declarations() const {
        std::vector<std::pair<std::string, std::string>> declarations;
        for (const auto& [prefix, ns] : order_) {
            declarations.emplace_back("xmlns:" + prefix, ns);
        }
        return declarations;
    }

private:
    // The map finds a prefix by its namespace, while the vector beside it keeps the order in which
    // the declarations are written. For() fills both together.
    std::map<std::string, std::string> byNs_;
    std::vector<std::pair<std::string, std::string>> order_;
    int count_ = 0;
};

struct Attribute {
    Key name;
    std::string value;
    bool required = false;
    bool removed = false; // named again further down the derivation
    std::string problem;  // why its value is "?", for the element's comment
};

// The attributes of one element in order; one named again replaces the earlier one, found by
// name (a type may have very many attributes).
struct Attributes {
    std::vector<Attribute> list;
    std::map<Key, std::size_t> byName;
    bool cut = false; // more were declared than one element reads

    // The entry is marked and not erased, so the positions stored in `byName` for the other
    // attributes stay right. An unknown name is ignored.
    void Remove(const Key& name) {
        const auto found = byName.find(name);
        if (found != byName.end()) {
            list[found->second].removed = true;
            byName.erase(found);
        }
    }
    // Expects that an earlier attribute of the same name went through Remove first, as
    // OneAttribute does. Otherwise the map would point to the new entry while the old one was
    // still written.
    void Add(Attribute attribute) {
        byName[attribute.name] = list.size();
        list.push_back(std::move(attribute));
    }
};

// Thrown when the template would pass kMaxTemplateBytes: the work stops at once.
struct TooLarge {};

// The bytes an element adds to the text by itself (its children count on their own). The values
// of attributes from the schema count when they are made; a copy counts them again.
std::size_t OwnBytes(const Node& node, bool attributeValues = false) {
    // An estimate: the name counts twice for the two tags, 16 bytes stand for brackets, line ends
    // and indentation, and 4 per attribute for the space, the equals sign and the quotes. An
    // element "ns1:id" with the text "1" and nothing else counts 12 + 1 + 16 = 29.
    std::size_t bytes = node.comment.size() + 2 * node.name.size() + node.text.size() + 16;
    for (const auto& [name, value] : node.attributes) {
        bytes += name.size() + (attributeValues ? value.size() : 0) + 4;
    }
    return bytes;
}

// The whole subtree with its attribute values. Used for repeated copies, whose bytes have not been
// counted by the walk that built the first one.
std::size_t Bytes(const Node& node) {
    std::size_t bytes = OwnBytes(node, true);
    for (const Node& child : node.children) {
        bytes += Bytes(child);
    }
    return bytes;
}

class Writer {
public:
    Writer(const schema::SchemaSet& set, const Deadline& deadline)
        : set_(set), deadline_(deadline), values_(set, deadline), concrete_(set, deadline) {}

    // The writer's own table, not a copy: Write takes the names of the envelope and the rpc
    // wrapper from it, so they share prefixes and declarations with the schema elements.
    Prefixes& Names() { return prefixes_; }

    // A global element by name, as a body or header part.
    Node GlobalElement(const Key& key) {
        const Component* element = set_.Find(Kind::Element, key);
        if (!element) {
            Node node;
            node.name = prefixes_.Name(key);
            node.text = "?";
            node.comment = Missing("prvek", key.ns, node.name);
            Charge(OwnBytes(node));
            return node;
        }
        return Element(element->node, key, true, Occurs{}, 0, false).value_or(Node{});
    }

    // An element of `type` with a name of its own (an rpc or typed document part, an item of a
    // SOAP array at `depth`).
    Node TypedElement(const Key& name, const std::optional<Key>& type, bool withXsiType,
                      int depth = 0) {
        Node node;
        node.name = prefixes_.Name(name);
        std::vector<std::string> notes;
        if (!type) {
            node.text = "?";
            notes.emplace_back("část zprávy bez typu");
        } else {
            if (withXsiType) {
                node.attributes.emplace_back(prefixes_.Name({std::string(kXsiNs), "type"}),
                                             prefixes_.Name(*type));
            }
            FillByType(*type, node, depth, false, false, notes);
        }
        node.comment = Join(notes, "; ");
        Charge(OwnBytes(node));
        return node;
    }

    // Notes for the comment at the top.
    [[nodiscard]] bool RecursionCut() const { return recursionCut_; }
    [[nodiscard]] bool DepthCut() const { return depthCut_; }
    [[nodiscard]] bool Truncated() const { return truncated_; }
    [[nodiscard]] const std::string& MarkerElement() const { return markerElement_; }
    [[nodiscard]] const std::set<std::string>& Unknown() const { return unknown_; }
    [[nodiscard]] const std::set<std::string>& Cycles() const { return cycles_; }
    [[nodiscard]] const std::set<std::string>& LongValues() const { return longValues_; }
    [[nodiscard]] bool ChainCut() const { return chainCut_; }

private:
    // The note for a component that the schema does not hold. One of a standard schema (built
    // in, never downloaded: xml/StandardSchemas.h) is named as such; any other is unknown.
    std::string Missing(std::string_view what, std::string_view ns, const std::string& name) {
        if (const xml::StandardSchema* standard = xml::FindStandardSchema(ns)) {
            return std::string(what) + " " + name + " ze standardního schématu " +
                   std::string(standard->title) + ": vzor jej nerozepisuje";
        }
        unknown_.insert(name);
        return std::string(what) + " " + name + " se ve schématu nepodařilo najít";
    }

    // ----- elements

    // The element declared by `decl` (a global or local xs:element, or a reference), or a comment
    // alone when it is left out; nothing when it may not occur at all. Its bytes count toward the
    // template's bound (its children have counted already).
    std::optional<Node> Element(const xmlNode* decl, std::optional<Key> globalKey, bool global,
                                Occurs occurs, int depth, bool optionalContext) {
        std::optional<Node> node =
            UncountedElement(decl, std::move(globalKey), global, occurs, depth, optionalContext);
        if (node) {
            Charge(OwnBytes(*node));
        }
        return node;
    }

    std::optional<Node> UncountedElement(const xmlNode* decl, std::optional<Key> globalKey,
                                         bool global, Occurs occurs, int depth,
                                         bool optionalContext) {
        if (occurs.max == 0) {
            return std::nullopt;
        }
        std::vector<std::string> notes;
        if (const auto ref = xml::Attribute(decl, "ref")) {
            const std::optional<Key> key = set_.Resolve(decl, *ref);
            const Component* target = key ? set_.Find(Kind::Element, *key) : nullptr;
            if (!target) {
                Node node;
                node.name = key ? prefixes_.Name(*key) : *ref;
                node.text = "?";
                node.comment = OccursNote(occurs) + Missing("prvek", key ? key->ns : "", node.name);
                return node;
            }
            decl = target->node;
            globalKey = key;
            global = true;
        }
        Key name = global && globalKey ? *globalKey : DeclaredName(set_, decl);

        // An abstract element stands for a member of its substitution group.
        if (global && xml::AttributeOr(decl, "abstract") == "true") {
            const std::vector<Component>& members = concrete_.Substitutes(name);
            const std::string head = prefixes_.Name(name);
            if (!members.empty()) {
                decl = members.front().node;
                name = set_.KeyOf(members.front());
                std::vector<std::string> others;
                for (std::size_t i = 1; i < members.size(); ++i) {
                    others.push_back(prefixes_.Name(set_.KeyOf(members[i])));
                }
                notes.push_back(
                    "abstraktní prvek " + head + " nahrazen prvkem " + prefixes_.Name(name) +
                    (others.empty() ? "" : " (další náhrady: " + Join(others, ", ") + ")"));
            } else {
                notes.push_back("abstraktní prvek " + head +
                                " nemá ve schématu náhradu; doplňte prvek jeho skupiny náhrad");
            }
        } else if (global) {
            std::vector<std::string> others;
            for (const Component& member : concrete_.Substitutes(name)) {
                others.push_back(prefixes_.Name(set_.KeyOf(member)));
            }
            if (!others.empty()) {
                notes.push_back("místo něj lze použít prvek ze skupiny náhrad: " +
                                Join(others, ", "));
            }
        }

        Node node;
        node.name = prefixes_.Name(name);
        const bool optional = optionalContext || occurs.min == 0;
        if (elements_ >= kMaxElements || steps_ >= kMaxSteps) {
            truncated_ = true;
            if (optional) {
                return Comment("prvek " + node.name + " vynechán: vzor má nejvýše " +
                               std::to_string(kMaxElements) + " prvků");
            }
            node.comment =
                "obsah vynechán: vzor má nejvýše " + std::to_string(kMaxElements) + " prvků";
            return node;
        }
        ++elements_;
        if (xml::AttributeOr(decl, "nillable") == "true") {
            notes.emplace_back("může být prázdný s xsi:nil=\"true\"");
        }

        // The element's type: named, inline, from its substitution group's head, or any.
        const schema::ElementType type = schema::TypeOfElement(set_, decl);
        if (type.unresolved) {
            node.text = "?";
            notes.push_back("typ " + *type.unresolved + " nelze určit");
            node.comment = OccursNote(occurs) + Join(notes, "; ");
            return node;
        }
        const xmlNode* inlineType = type.inlineType;
        const std::optional<Key>& typeKey = type.named;

        // Only content made of elements goes deeper; a simple value, simple content and
        // attributes are written at any depth. Inside an element written flat (at a cut), content
        // made of elements is left out at its place.
        const xmlNode* complexType = inlineType;
        if (!inlineType && typeKey) {
            const Component* named = set_.Find(Kind::ComplexType, *typeKey);
            complexType = named ? named->node : nullptr;
        }
        const bool elementContent = HasElementContent(complexType);
        if (elementContent && flat_) {
            return Comment("prvek " + node.name + " vynechán: " + flatReason_);
        }
        bool flat = false;
        if (elementContent && depth >= kMaxDepth) {
            depthCut_ = true;
            if (optional) {
                return Comment("prvek " + node.name + " vynechán: " + DepthReason());
            }
            flat = true; // its attributes and simple children still stand
        }

        if (inlineType && xml::Is(inlineType, kXsdNs, "simpleType")) {
            Simple(values_.OfNode(inlineType), "", node, notes);
        } else if (inlineType) {
            if (!WriteComplex(inlineType, node, depth, optional, flat, notes)) {
                return Comment(notes.back());
            }
        } else if (typeKey) {
            if (!FillByType(*typeKey, node, depth, optional, flat, notes)) {
                return Comment(notes.back());
            }
        } else {
            node.text = "?";
            notes.emplace_back("libovolný obsah (xs:anyType)");
        }

        const std::optional<std::string> fixed = xml::Attribute(decl, "fixed");
        const std::optional<std::string> preset = fixed ? fixed : xml::Attribute(decl, "default");
        if (preset && node.children.empty() && !node.marker) {
            node.text = *preset;
            notes.push_back(fixed ? "pevná hodnota" : "výchozí hodnota");
        }
        node.comment = OccursNote(occurs) + Join(notes, "; ");
        return node;
    }

    // A copy keeps no binary marker: the request may hold one only (the copy keeps the value
    // its type gives).
    static void WithoutMarker(Node& node) {
        if (node.marker) {
            node.marker = false;
        }
        for (Node& child : node.children) {
            WithoutMarker(child);
        }
    }

    // Counts as elements_ does: comments standing alone are left out, the element itself and its
    // descendants are included.
    static int Count(const Node& node) {
        int count = node.name.empty() ? 0 : 1;
        for (const Node& child : node.children) {
            count += Count(child);
        }
        return count;
    }

    // Counts `count` steps of the walk through the schema; false once the template has taken its
    // share (groups that refer to each other can fan out without writing any element). Throws
    // TimeUp once the time limit has passed.
    bool Step(long count = 1) {
        // The clock is checked before the count, so a walk that has used up its steps still stops
        // on time. Since steps_ only grows, once this returns false it stays false, and the
        // callers simply return until the walk has unwound.
        if (deadline_.Passed()) {
            throw TimeUp{};
        }
        steps_ += count;
        if (steps_ > kMaxSteps) {
            truncated_ = true;
            return false;
        }
        return true;
    }

    // Counts bytes that go into the template; throws TooLarge once they pass its bound, before
    // more is built.
    void Charge(std::size_t bytes) {
        // The total follows the estimate of OwnBytes, so it stops runaway growth early. Write
        // compares the finished text with the same limit again.
        bytes_ += bytes;
        if (bytes_ > kMaxTemplateBytes) {
            throw TooLarge{};
        }
    }

    static Node Comment(std::string text) {
        Node node;
        node.comment = std::move(text);
        return node;
    }

    // Adds a comment among the children, at the place where the following content is going to
    // stand. The 16 bytes allow for delimiters and indentation.
    void AddComment(Node& node, std::string text) {
        Charge(text.size() + 16);
        node.children.push_back(Comment(std::move(text)));
    }

    // Gives an empty text for exactly once, otherwise notes that end with "; ". A minimum of 0
    // with no upper bound gives "nepovinný, opakovatelný bez omezení; ". Callers that put it
    // inside a sentence cut off the last two characters.
    static std::string OccursNote(const Occurs& occurs) {
        std::vector<std::string> notes;
        if (occurs.min == 0) {
            notes.emplace_back("nepovinný");
        }
        if (occurs.max < 0) {
            notes.emplace_back("opakovatelný bez omezení");
        } else if (occurs.max > 1) {
            notes.push_back("opakovatelný nejvýše " + std::to_string(occurs.max) + "×");
        }
        if (occurs.min > 1) {
            notes.push_back("nejméně " + std::to_string(occurs.min) + "×, zde jednou");
        }
        std::string text = Join(notes, ", ");
        return text.empty() ? text : text + "; ";
    }

    // The time check of Step without counting a step, for searches that write nothing.
    void CheckTime() const {
        if (deadline_.Passed()) {
            throw TimeUp{};
        }
    }

    // True when `type` stands kMaxRecursion times among the types being written (a type that
    // repeats on the path: real recursion); the note says where the recursion was cut.
    bool Recursive(const xmlNode* type, const std::string& element, bool optional,
                   std::vector<std::string>& notes) {
        if (std::count(stack_.begin(), stack_.end(), type) < kMaxRecursion) {
            return false;
        }
        recursionCut_ = true;
        notes.push_back(optional
                            ? "rekurzivní prvek " + element + " vynechán: " + RecursionReason()
                            : "rekurze ukončena, vnořené prvky vynechány: " + RecursionReason());
        return true;
    }

    static std::string DepthReason() {
        return "vzor má nejvýše " + std::to_string(kMaxDepth) + " úrovní";
    }
    static std::string RecursionReason() {
        return "jeden typ se ve vzoru zanořuje nejvýše " + std::to_string(kMaxRecursion) + "×";
    }

    // True for a complex type whose content holds elements (not simple content, not attributes
    // alone): the content that goes deeper.
    static bool HasElementContent(const xmlNode* type) {
        if (type == nullptr || !xml::Is(type, kXsdNs, "complexType") ||
            xml::FirstChild(type, kXsdNs, "simpleContent") != nullptr) {
            return false;
        }
        for (const xmlNode* child = type->children; child; child = child->next) {
            if (xml::Is(child, kXsdNs, "complexContent") || xml::Is(child, kXsdNs, "sequence") ||
                xml::Is(child, kXsdNs, "choice") || xml::Is(child, kXsdNs, "all") ||
                xml::Is(child, kXsdNs, "group")) {
                return true;
            }
        }
        return false;
    }

    // The content of `node` by the complex type `type`; false when the element is left out
    // (optional, and its type repeats on the path) and the last note says why. A required element
    // cut there, or at the depth bound (`flat`), is written flat: what is finite stays (its
    // attributes, simple content, children of simple types), its children with element content
    // are left out at their place.
    bool WriteComplex(const xmlNode* type, Node& node, int depth, bool optional, bool flat,
                      std::vector<std::string>& notes) {
        std::string reason = DepthReason();
        if (Recursive(type, node.name, optional, notes)) {
            if (optional) {
                return false;
            }
            flat = true;
            reason = RecursionReason();
        }
        if (!flat) {
            Complex(type, node, depth, notes);
            return true;
        }
        // Children with element content are left out inside, so this never nests.
        flat_ = true;
        flatReason_ = std::move(reason);
        Complex(type, node, depth, notes);
        flat_ = false;
        return true;
    }

    // The content of `node` by a named type; false when the element is left out (recursion) and
    // the last note says why.
    bool FillByType(const Key& type, Node& node, int depth, bool optional, bool flat,
                    std::vector<std::string>& notes) {
        if (type.ns == kXsdNs) {
            if (type.name == "anyType") {
                node.text = "?";
                notes.emplace_back("libovolný obsah (xs:anyType)");
            } else {
                Simple(values_.OfType(type), prefixes_.Name(type), node, notes);
            }
            return true;
        }
        if (set_.Find(Kind::SimpleType, type) || type.ns == schema::kSoapEncodingNs) {
            if (type.ns == schema::kSoapEncodingNs && type.name == "Array") {
                node.text = "";
                notes.emplace_back("pole SOAP (soapenc:Array) bez udaného typu položek");
                return true;
            }
            Simple(values_.OfType(type), prefixes_.Name(type), node, notes);
            return true;
        }
        const Component* complex = set_.Find(Kind::ComplexType, type);
        if (!complex) {
            node.text = "?";
            notes.push_back(Missing("typ", type.ns, prefixes_.Name(type)));
            return true;
        }
        const xmlNode* chosen = complex->node;
        if (xml::AttributeOr(chosen, "abstract") == "true") {
            const std::vector<Component>& derived = concrete_.DerivedTypes(type);
            const std::string base = prefixes_.Name(type);
            if (derived.empty()) {
                notes.push_back("abstraktní typ " + base +
                                " nemá ve schématu odvozený typ; doplňte xsi:type");
            } else {
                chosen = derived.front().node;
                const std::string name = prefixes_.Name(set_.KeyOf(derived.front()));
                node.attributes.emplace_back(prefixes_.Name({std::string(kXsiNs), "type"}), name);
                std::vector<std::string> others;
                for (std::size_t i = 1; i < derived.size(); ++i) {
                    others.push_back(prefixes_.Name(set_.KeyOf(derived[i])));
                }
                notes.push_back("abstraktní typ " + base + ", zvolen odvozený typ " + name +
                                (others.empty() ? "" : " (další: " + Join(others, ", ") + ")"));
            }
        }
        return WriteComplex(chosen, node, depth, optional, flat, notes);
    }

    // Turns a sample value into text and notes. An empty `typeName` stands for an anonymous type.
    void Simple(const SampleValue& sample, const std::string& typeName, Node& node,
                std::vector<std::string>& notes) {
        std::string label = typeName;
        // The built-in type is added only where it says something new: "ns1:Code" based on string
        // gives "typ ns1:Code, xs:string", while "xs:int" stays alone.
        if (!sample.builtin.empty() && typeName != "xs:" + sample.builtin) {
            label += (label.empty() ? "" : ", ") + std::string("xs:") + sample.builtin;
        }
        if (!sample.unknownType.empty()) {
            label += (label.empty() ? "" : ", ") + std::string("neznámý typ ") + sample.unknownType;
            unknown_.insert(sample.unknownType);
        }
        if (!label.empty()) {
            notes.push_back("typ " + label);
        }
        if (!sample.facets.empty()) {
            notes.push_back(sample.facets);
        }
        // The value, also behind the marker: a copy of the element writes it instead.
        node.text = sample.value;
        // The first binary value of the walk gets the marker, and the name stored here keeps later
        // ones from getting another. Those are written with their sample value and a note.
        if (sample.binary && markerElement_.empty()) {
            node.marker = true;
            markerElement_ = node.name;
            notes.emplace_back("binární data: sem patří soubor z pole „Soubor s binárními daty“");
            return;
        }
        if (sample.binary) {
            notes.emplace_back("binární data v base64 (značka souboru je ve vzoru jen jednou)");
        }
        // A problem already tells the reader to supply the value or why there is none, so the
        // general request to fill it in is left for values that are merely unknown.
        if (const std::string problem = ProblemOf(sample, node.name); !problem.empty()) {
            notes.push_back(problem);
        } else if (!sample.known) {
            notes.emplace_back("hodnotu doplňte");
        }
    }

    // Why no value could be made, when the top comment names it too (a value of `where`).
    std::string ProblemOf(const SampleValue& sample, const std::string& where) {
        // `where` is the element's name, also when the value belongs to one of its attributes, so
        // the top comment points to an element in both cases. A cycle is recorded by type instead.
        if (sample.tooLong != 0) {
            longValues_.insert(where);
        }
        if (sample.cycle) {
            const std::string name = prefixes_.Name(*sample.cycle);
            cycles_.insert(name);
            return "typ " + name + " je odvozen sám ze sebe; hodnotu doplňte";
        }
        return sample.problem;
    }

    // ----- complex types

    void Complex(const xmlNode* type, Node& node, int depth, std::vector<std::string>& notes) {
        // The type is on the stack exactly while its content is written, which is how Recursive
        // sees it from the elements inside. An exception skips the pop, but it also ends the use
        // of this writer.
        stack_.push_back(type);
        Attributes attributes;
        // The chain starts with the type itself, so a type that names itself as its base is caught
        // at the first step.
        std::vector<const xmlNode*> chain{type};
        ComplexBody(type, node, attributes, depth, notes, chain);
        std::vector<std::string> optionalNames;
        std::size_t written = 0;
        // Attributes are written only after the whole derivation has been read, because a type
        // further down may replace or prohibit an inherited one. Up to 256 are written; finding
        // one more sets `cut`, which leads to the note below.
        for (const Attribute& attribute : attributes.list) {
            if (attribute.removed) {
                continue;
            }
            if (++written > kMaxAttributes) {
                attributes.cut = true;
                break;
            }
            const std::string name = prefixes_.Name(attribute.name);
            node.attributes.emplace_back(name, attribute.value);
            // Optional attributes are written as well and then listed in one note, so the reader
            // knows which of them can be deleted.
            if (!attribute.required) {
                optionalNames.push_back(name);
            }
            if (!attribute.problem.empty()) {
                notes.push_back("atribut " + name + ": " + attribute.problem);
            }
        }
        if (!optionalNames.empty()) {
            notes.push_back("nepovinné atributy: " + Join(optionalNames, ", "));
        }
        if (attributes.cut) {
            notes.push_back("další atributy vynechány: prvek jich ve vzoru má nejvýše " +
                            std::to_string(kMaxAttributes));
        }
        stack_.pop_back();
    }

    // The complex type that `derivation` names as its base, or null. A base already on the
    // derivation's way down (`chain`, from the type written) would make the walk endless: the
    // type is derived from itself, which no valid schema does. The walk ends there with a note,
    // as it does for a group inside itself; so it does past kMaxChain bases.
    const Component* BaseType(const xmlNode* derivation, const std::vector<const xmlNode*>& chain,
                              std::vector<std::string>& notes) {
        const std::optional<Key> base =
            set_.Resolve(derivation, xml::AttributeOr(derivation, "base"));
        const Component* baseType = base ? set_.Find(Kind::ComplexType, *base) : nullptr;
        if (!baseType) {
            return nullptr;
        }
        if (std::find(chain.begin(), chain.end(), baseType->node) != chain.end()) {
            const std::string name = prefixes_.Name(*base);
            cycles_.insert(name);
            notes.push_back("typ " + name + " je odvozen sám ze sebe; odvození ukončeno");
            return nullptr;
        }
        // The chain holds the written type and the bases taken so far. A size above kMaxChain
        // therefore means that kMaxChain bases have been followed already, and this would be one
        // more.
        if (chain.size() > static_cast<std::size_t>(kMaxChain)) {
            chainCut_ = true;
            notes.push_back("odvození typů delší než " + std::to_string(kMaxChain) +
                            " úrovní ukončeno u typu " + prefixes_.Name(*base));
            return nullptr;
        }
        return baseType;
    }

    // The content and attributes of a complex type, its bases' first.
    void ComplexBody(const xmlNode* type, Node& node, Attributes& attributes, int depth,
                     std::vector<std::string>& notes, std::vector<const xmlNode*>& chain) {
        const schema::Derivation derived = DerivationOf(type);
        if (derived.simpleContent) {
            if (const xmlNode* derivation = derived.node) {
                Simple(values_.OfNode(derivation), "", node, notes);
                BaseAttributes(derivation, attributes, chain, notes, node.name);
                AttributesOf(derivation, attributes, 0, node.name);
            }
            return;
        }
        if (derived.content) {
            const xmlNode* derivation = derived.node;
            if (!derivation) {
                return;
            }
            const std::optional<Key> base =
                set_.Resolve(derivation, xml::AttributeOr(derivation, "base"));
            if (base && base->ns == schema::kSoapEncodingNs && base->name == "Array") {
                SoapArray(derivation, node, depth, notes);
                return;
            }
            if (derived.extension) {
                if (const Component* baseType = BaseType(derivation, chain, notes)) {
                    chain.push_back(baseType->node);
                    ComplexBody(baseType->node, node, attributes, depth, notes, chain);
                    chain.pop_back();
                } else if (!base || base->ns == kXsdNs ||
                           set_.Find(Kind::ComplexType, *base) != nullptr) {
                    // xs:anyType (nothing to inherit), or a derivation cut above
                } else {
                    notes.push_back(Missing("základní typ", base->ns, prefixes_.Name(*base)));
                }
            } else {
                BaseAttributes(derivation, attributes, chain, notes, node.name);
            }
            Particles(derivation, node, depth, false);
            AttributesOf(derivation, attributes, 0, node.name);
            return;
        }
        Particles(type, node, depth, false);
        AttributesOf(type, attributes, 0, node.name);
    }

    // A restriction keeps the attributes of its base that it does not name again: those of the
    // base's own bases first.
    void BaseAttributes(const xmlNode* derivation, Attributes& attributes,
                        std::vector<const xmlNode*>& chain, std::vector<std::string>& notes,
                        const std::string& element) {
        const Component* baseType = BaseType(derivation, chain, notes);
        if (!baseType || !Step()) {
            return;
        }
        chain.push_back(baseType->node);
        const schema::Derivation derived = DerivationOf(baseType->node);
        const xmlNode* holder = derived.content ? derived.node : baseType->node;
        if (derived.content && holder) {
            BaseAttributes(holder, attributes, chain, notes, element);
        }
        chain.pop_back();
        if (holder) {
            AttributesOf(holder, attributes, 0, element);
        }
    }

    // The attributes and attribute groups declared in `holder`. Each attribute is a step.
    void AttributesOf(const xmlNode* holder, Attributes& attributes, int guard,
                      const std::string& element) {
        if (guard > kMaxAttributeGroupNesting || !Step()) {
            return;
        }
        for (const xmlNode* child = holder->children; child; child = child->next) {
            if (xml::Is(child, kXsdNs, "attributeGroup")) {
                const std::optional<Key> key = set_.Resolve(child, xml::AttributeOr(child, "ref"));
                const Component* group = key ? set_.Find(Kind::AttributeGroup, *key) : nullptr;
                if (group && std::find(groupStack_.begin(), groupStack_.end(), group->node) ==
                                 groupStack_.end()) {
                    groupStack_.push_back(group->node);
                    AttributesOf(group->node, attributes, guard + 1, element);
                    groupStack_.pop_back();
                }
            } else if (xml::Is(child, kXsdNs, "attribute")) {
                // One element reads a few times the attributes it may write, and no more.
                if (attributes.list.size() >= kMaxAttributeReads) {
                    attributes.cut = true;
                    return;
                }
                if (!Step()) {
                    return;
                }
                OneAttribute(child, attributes, element);
            }
        }
    }

    void OneAttribute(const xmlNode* decl, Attributes& attributes, const std::string& element) {
        const std::string use = xml::AttributeOr(decl, "use", "optional");
        Attribute attribute;
        attribute.required = use == "required";
        const xmlNode* typed = decl;
        if (const auto ref = xml::Attribute(decl, "ref")) {
            const std::optional<Key> key = set_.Resolve(decl, *ref);
            if (!key) {
                return;
            }
            attribute.name = *key;
            const Component* global = set_.Find(Kind::Attribute, *key);
            typed = global ? global->node : nullptr;
        } else {
            attribute.name = DeclaredName(set_, decl);
        }
        if (attribute.name.name.empty()) {
            return;
        }
        attributes.Remove(attribute.name);
        if (use == "prohibited") {
            return;
        }
        std::optional<std::string> preset = xml::Attribute(decl, "fixed");
        if (!preset) {
            preset = xml::Attribute(decl, "default");
        }
        if (!preset && typed) {
            preset = xml::Attribute(typed, "fixed");
            if (!preset) {
                preset = xml::Attribute(typed, "default");
            }
        }
        if (preset) {
            attribute.value = *preset;
        } else if (typed) {
            SampleValue sample;
            if (const auto type = xml::Attribute(typed, "type")) {
                const std::optional<Key> key = set_.Resolve(typed, *type);
                sample = key ? values_.OfType(*key) : values_.OfBuiltin("anySimpleType");
            } else if (const xmlNode* inlineType = xml::FirstChild(typed, kXsdNs, "simpleType")) {
                sample = values_.OfNode(inlineType);
            } else {
                sample = values_.OfBuiltin("anySimpleType");
            }
            attribute.value = sample.value;
            attribute.problem = ProblemOf(sample, element);
        } else {
            attribute.value = "?";
        }
        Charge(attribute.value.size() + attribute.name.name.size() + 4);
        attributes.Add(std::move(attribute));
    }

    // A SOAP encoding array: its items' type from wsdl:arrayType, one item written.
    void SoapArray(const xmlNode* restriction, Node& node, int depth,
                   std::vector<std::string>& notes) {
        Particles(restriction, node, depth, false);
        if (!node.children.empty()) {
            return;
        }
        const std::optional<Key> itemType = schema::ArrayItemType(set_, restriction);
        if (!itemType) {
            notes.emplace_back("pole SOAP (soapenc:Array) bez udaného typu položek");
            return;
        }
        const std::string typeName = prefixes_.Name(*itemType);
        node.attributes.emplace_back(
            prefixes_.Name({std::string(schema::kSoapEncodingNs), "arrayType"}), typeName + "[1]");
        notes.push_back("pole SOAP položek typu " + typeName + ", zde s jednou položkou");
        // The item goes one level deeper: arrays of arrays end at the depth bound like elements.
        if (depth + 1 >= kMaxDepth) {
            depthCut_ = true;
            Node item;
            item.name = "item";
            item.attributes.emplace_back(prefixes_.Name({std::string(kXsiNs), "type"}), typeName);
            item.comment =
                "obsah vynechán: vzor má nejvýše " + std::to_string(kMaxDepth) + " úrovní";
            Charge(OwnBytes(item));
            node.children.push_back(std::move(item));
            return;
        }
        node.children.push_back(TypedElement({"", "item"}, itemType, true, depth + 1));
    }

    // ----- particles

    void Particles(const xmlNode* holder, Node& node, int depth, bool optional) {
        // Takes the content models directly under a type, an extension or a restriction and passes
        // over annotations and attributes. The nesting count starts again at 0 here, so it applies
        // within one content model.
        for (const xmlNode* child = holder->children; child; child = child->next) {
            if (xml::Is(child, kXsdNs, "sequence") || xml::Is(child, kXsdNs, "choice") ||
                xml::Is(child, kXsdNs, "all") || xml::Is(child, kXsdNs, "group")) {
                Particle(child, node, depth, optional, 0);
            }
        }
    }

    void Particle(const xmlNode* particle, Node& node, int depth, bool optional, int groups) {
        if (groups > kMaxGroupNesting || !Step()) {
            return;
        }
        const Occurs occurs = ReadOccurs(particle);
        if (occurs.max == 0) {
            return;
        }
        const bool inner = optional || occurs.min == 0;
        if (xml::Is(particle, kXsdNs, "element")) {
            if (std::optional<Node> element =
                    Element(particle, std::nullopt, false, occurs, depth + 1, optional)) {
                // An element that must stand several times is written as often as it must.
                const long copies =
                    element->name.empty() ? 1 : std::clamp<long>(occurs.min, 1, kMaxCopies);
                Node again = *element;
                again.comment.clear();
                WithoutMarker(again);
                node.children.push_back(std::move(*element));
                const std::size_t bytes = copies > 1 ? Bytes(again) : 0;
                for (long copy = 1; copy < copies && elements_ < kMaxElements; ++copy) {
                    Charge(bytes);
                    elements_ += Count(again);
                    node.children.push_back(again);
                }
            }
            return;
        }
        if (xml::Is(particle, kXsdNs, "any")) {
            Any(particle, occurs, node, depth, optional);
            return;
        }
        if (xml::Is(particle, kXsdNs, "group")) {
            const std::optional<Key> key =
                set_.Resolve(particle, xml::AttributeOr(particle, "ref"));
            const Component* group = key ? set_.Find(Kind::Group, *key) : nullptr;
            if (!group) {
                AddComment(node, "skupinu prvků " + xml::AttributeOr(particle, "ref") +
                                     " se ve schématu nepodařilo najít");
                return;
            }
            // A group inside itself has no end (the schema is not valid); it is cut at once.
            if (std::find(groupStack_.begin(), groupStack_.end(), group->node) !=
                groupStack_.end()) {
                AddComment(node,
                           "skupina " + prefixes_.Name(*key) + " obsahuje sama sebe; vynechána");
                return;
            }
            const std::string note = OccursNote(occurs);
            if (!note.empty()) {
                AddComment(node, "skupina " + prefixes_.Name(*key) + ": " +
                                     note.substr(0, note.size() - 2));
            }
            groupStack_.push_back(group->node);
            for (const xmlNode* child = group->node->children; child; child = child->next) {
                if (xml::Is(child, kXsdNs, "sequence") || xml::Is(child, kXsdNs, "choice") ||
                    xml::Is(child, kXsdNs, "all")) {
                    Particle(child, node, depth, inner, groups + 1);
                }
            }
            groupStack_.pop_back();
            return;
        }
        std::vector<const xmlNode*> members;
        for (const xmlNode* child = particle->children; child; child = child->next) {
            if (xml::Is(child, kXsdNs, "element") || xml::Is(child, kXsdNs, "any") ||
                xml::Is(child, kXsdNs, "sequence") || xml::Is(child, kXsdNs, "choice") ||
                xml::Is(child, kXsdNs, "group")) {
                members.push_back(child);
            }
        }
        if (xml::Is(particle, kXsdNs, "choice")) {
            if (members.empty()) {
                return;
            }
            // The first alternatives by name, then how many more.
            std::vector<std::string> names;
            for (std::size_t i = 0; i < members.size() && i < kShownAlternatives; ++i) {
                names.push_back(MemberName(members[i]));
            }
            if (members.size() > kShownAlternatives) {
                names.push_back("… (dalších " +
                                std::to_string(members.size() - kShownAlternatives) + ")");
            }
            // A required choice that may not stay empty takes the first alternative that is not
            // cut where it stands (its type repeats on the path, or element content inside an
            // element written flat): left out, it would leave the choice empty.
            const xmlNode* chosen = members.front();
            const bool emptiable =
                std::any_of(members.begin(), members.end(),
                            [](const xmlNode* m) { return ReadOccurs(m).min == 0; });
            if (!inner && !emptiable) {
                const auto open =
                    std::find_if(members.begin(), members.end(),
                                 [&](const xmlNode* member) { return !CutAt(member); });
                chosen = open == members.end() ? members.front() : *open;
            }
            const std::string note = OccursNote(occurs);
            AddComment(node,
                       (note.empty() ? "" : "volba (" + note.substr(0, note.size() - 2) + "): ") +
                           std::string(note.empty() ? "volba: " : "") + "právě jedna z možností " +
                           Join(names, " | ") +
                           (chosen == members.front()
                                ? "; zvolena první"
                                : "; zvolena " + MemberName(chosen) +
                                      ", dřívější možnosti se zanořují bez konce"));
            Particle(chosen, node, depth, inner, groups + 1);
            return;
        }
        const std::string note = OccursNote(occurs);
        if (!note.empty()) {
            AddComment(node,
                       std::string(xml::Is(particle, kXsdNs, "all") ? "skupina (libovolné pořadí)"
                                                                    : "posloupnost") +
                           ": " + note.substr(0, note.size() - 2));
        } else if (xml::Is(particle, kXsdNs, "all") && members.size() > 1) {
            AddComment(node, "prvky v libovolném pořadí");
        }
        for (const xmlNode* member : members) {
            Particle(member, node, depth, inner, groups + 1);
        }
    }

    // True when the element `member` of a choice would be cut where it stands: content made of
    // elements inside an element written flat, or a type that stands kMaxRecursion times on the
    // path already.
    bool CutAt(const xmlNode* member) {
        if (!xml::Is(member, kXsdNs, "element")) {
            return false;
        }
        const xmlNode* decl = member;
        if (const auto ref = xml::Attribute(member, "ref")) {
            const std::optional<Key> key = set_.Resolve(member, *ref);
            const Component* target = key ? set_.Find(Kind::Element, *key) : nullptr;
            if (!target) {
                return false;
            }
            decl = target->node;
        }
        const schema::ElementType type = schema::TypeOfElement(set_, decl);
        const xmlNode* complexType = type.inlineType;
        if (!complexType && type.named) {
            const Component* named = set_.Find(Kind::ComplexType, *type.named);
            complexType = named ? named->node : nullptr;
        }
        if (!HasElementContent(complexType)) {
            return false;
        }
        return flat_ || std::count(stack_.begin(), stack_.end(), complexType) >= kMaxRecursion;
    }

    std::string MemberName(const xmlNode* member) {
        if (xml::Is(member, kXsdNs, "element")) {
            if (const auto ref = xml::Attribute(member, "ref")) {
                const std::optional<Key> key = set_.Resolve(member, *ref);
                return key ? prefixes_.Name(*key) : *ref;
            }
            return prefixes_.Name(DeclaredName(set_, member));
        }
        if (xml::Is(member, kXsdNs, "any")) {
            return "libovolný prvek";
        }
        if (xml::Is(member, kXsdNs, "group")) {
            return "skupina " + xml::AttributeOr(member, "ref");
        }
        return xml::Is(member, kXsdNs, "choice") ? "volba" : "posloupnost";
    }

    // xs:any: a comment, and where an element is required, a declared element that fits (the
    // only choice a strict wildcard accepts), else a stand-in.
    void Any(const xmlNode* any, const Occurs& occurs, Node& node, int depth, bool optional) {
        const schema::Wildcard wildcard = schema::ReadWildcard(set_, any);
        const std::string process = xml::AttributeOr(any, "processContents", "strict");
        const std::string text = OccursNote(occurs) + "libovolný prvek (xs:any, jmenné prostory " +
                                 wildcard.shown + ", kontrola " + process + ")";
        if (occurs.min == 0 || optional) {
            AddComment(node, text + "; lze vynechat");
            return;
        }
        // The same wildcard in many places asks once.
        const auto [cached, fresh] =
            firstElements_.try_emplace({wildcard.shown, wildcard.targetNamespace}, nullptr);
        if (fresh) {
            CheckTime();
            cached->second =
                set_.FirstElement([&](const std::string& ns) { return wildcard.Accepts(ns); });
        }
        if (const Component* element = cached->second) {
            if (std::optional<Node> chosen = Element(element->node, set_.KeyOf(*element), true,
                                                     Occurs{}, depth + 1, false)) {
                chosen->comment = text + "; zvolen prvek ze schématu" +
                                  (chosen->comment.empty() ? "" : "; " + chosen->comment);
                node.children.push_back(std::move(*chosen));
                return;
            }
        }
        std::string ns;
        if (wildcard.kind != schema::Wildcard::Kind::List) {
            ns = "urn:example:libovolny";
        } else if (!wildcard.namespaces.empty()) {
            ns = wildcard.namespaces.front();
        }
        Node stand;
        stand.name = prefixes_.Name({ns, "prvek"});
        stand.text = "?";
        stand.comment = text + "; zde zástupný prvek, nahraďte jej";
        Charge(OwnBytes(stand));
        node.children.push_back(std::move(stand));
    }

    const schema::SchemaSet& set_;
    const Deadline& deadline_;
    SampleValues values_;
    Prefixes prefixes_;
    std::vector<const xmlNode*> stack_;
    // Writing an element flat (at a cut): children with element content are left out, and why.
    bool flat_ = false;
    std::string flatReason_;
    std::vector<const xmlNode*> groupStack_; // the groups and attribute groups being written
    int elements_ = 0;
    long steps_ = 0;
    std::size_t bytes_ = 0; // of the template so far, about
    bool recursionCut_ = false;
    bool depthCut_ = false;
    bool truncated_ = false;
    bool chainCut_ = false;
    std::string markerElement_;
    std::set<std::string> unknown_;
    std::set<std::string> cycles_;     // complex and simple types derived from themselves
    std::set<std::string> longValues_; // elements whose value was too long to write
    // Worked out once per template: each may be asked for by thousands of elements.
    schema::Concrete concrete_;
    std::map<std::pair<std::string, std::string>, const Component*> firstElements_;
};

// The last component alone, so the template names the description without showing the directory it
// lies in.
std::string FileName(const std::filesystem::path& file) {
    return file.filename().native();
}

// The WS-Addressing headers of an operation that uses addressing, first in the envelope's Header:
// Action and the anonymous ReplyTo as the call sends them, and a comment that the call adds
// MessageID (fresh each time) and To (the URL used), which a template could only hold stale.
void AddAddressingHeaders(const Operation& operation, Prefixes& names,
                          const std::string& envelopeNs, std::vector<Node>& header) {
    const Addressing& addressing = operation.addressing;
    if (addressing.version == AddressingVersion::None) {
        return;
    }
    const bool w3c = addressing.version == AddressingVersion::W3c;
    const std::string ns(w3c ? kWsaNamespace : kWsaSubmissionNamespace);
    Node comment;
    comment.comment = std::string("Hlavičky WS-Addressing ") + (w3c ? "1.0" : "2004/08") +
                      ": wsa:MessageID (pokaždé nové urn:uuid) a wsa:To (použitá adresa služby) "
                      "doplní knihovna při každém volání, stejně jako hlavičky, které zde chybí";
    Node action;
    action.name = "wsa:Action";
    action.attributes = {{"xmlns:wsa", ns}, {names.Name({envelopeNs, "mustUnderstand"}), "1"}};
    action.text = addressing.action;
    Node address;
    address.name = "wsa:Address";
    address.text = w3c ? "http://www.w3.org/2005/08/addressing/anonymous"
                       : "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";
    Node replyTo;
    replyTo.name = "wsa:ReplyTo";
    replyTo.attributes = {{"xmlns:wsa", ns}};
    replyTo.children.push_back(std::move(address));
    header.insert(header.begin(), {std::move(comment), std::move(action), std::move(replyTo)});
}

// The time limit counts from here: reading the files is bounded by their sizes already, and
// costs what listing the catalogue costs.
std::string Write(const Interface& service, const Operation& operation,
                  const TemplateOptions& options, const schema::SchemaSet& set) {
    const Deadline deadline(options.timeLimit);
    const schema::MethodMessage parts = schema::ReadMethodMessage(set, service, operation);
    switch (parts.missing) {
    case schema::MethodMessage::Missing::Nothing:
        break;
    case schema::MethodMessage::Missing::Port:
        throw errors::TemplateBindingMissing(service, "port „" + service.portName + "“");
    case schema::MethodMessage::Missing::Binding:
        throw errors::TemplateBindingMissing(service, "vazba portu „" + service.portName + "“");
    case schema::MethodMessage::Missing::Operation:
        throw errors::TemplateOperationMissing(service, operation.name);
    }
    Writer writer(set, deadline);
    Prefixes& names = writer.Names();
    const bool rpc = operation.style == "rpc";
    const bool encoded = operation.use == "encoded";
    const std::string envelopeNs(EnvelopeNamespace(service.version));

    std::vector<Node> bodyNodes;
    if (rpc) {
        Node wrapper;
        wrapper.name = names.Name({operation.inputNamespace, operation.name});
        if (encoded) {
            wrapper.attributes.emplace_back(names.Name({envelopeNs, "encodingStyle"}),
                                            parts.encodingStyle.empty()
                                                ? std::string(schema::kSoapEncodingNs)
                                                : parts.encodingStyle);
        }
        for (const schema::Part& part : parts.body) {
            if (part.element) {
                wrapper.children.push_back(writer.GlobalElement(*part.element));
            } else {
                wrapper.children.push_back(
                    writer.TypedElement({"", part.name}, part.type, encoded && part.type));
            }
        }
        bodyNodes.push_back(std::move(wrapper));
    } else {
        for (const schema::Part& part : parts.body) {
            if (part.element) {
                bodyNodes.push_back(writer.GlobalElement(*part.element));
            } else {
                bodyNodes.push_back(writer.TypedElement({"", part.name}, part.type, encoded));
            }
        }
    }
    std::vector<Node> headerNodes;
    for (const schema::Part& part : parts.headers) {
        if (part.element) {
            headerNodes.push_back(writer.GlobalElement(*part.element));
        } else {
            headerNodes.push_back(writer.TypedElement({"", part.name}, part.type, encoded));
        }
    }

    // The top comment: what this is, and everything the template could not say by itself.
    std::vector<std::string> lines;
    lines.push_back("Vzor požadavku metody „" + operation.name + "“ rozhraní „" + service.name +
                    "“ (" + (rpc ? "rpc" : "document") + "/" + (encoded ? "encoded" : "literal") +
                    ", SOAP " + (service.version == SoapVersion::Soap12 ? "1.2" : "1.1") +
                    "), napsaný podle schématu popisu služby " + FileName(service.wsdlFile) + ".");
    lines.emplace_back("Ukázkové hodnoty odpovídají schématu; komentáře uvádějí typ a co je "
                       "nepovinné, opakovatelné nebo na výběr.");
    const bool envelope = options.envelope || bodyNodes.size() != 1;
    if (!options.envelope && bodyNodes.empty()) {
        lines.emplace_back("Tělo zprávy této metody je prázdné, proto vzor obsahuje celou obálku "
                           "SOAP.");
    } else if (!options.envelope && bodyNodes.size() > 1) {
        lines.push_back("Tělo zprávy této metody má " + std::to_string(bodyNodes.size()) +
                        " prvky, proto vzor obsahuje celou obálku SOAP.");
    }
    if (!envelope && !headerNodes.empty()) {
        lines.emplace_back("Metoda má i části v hlavičce SOAP; ty obsahuje vzor celé obálky.");
    }
    if (writer.RecursionCut()) {
        lines.push_back("Rekurzivní typy jsou zanořeny nejvýše " + std::to_string(kMaxRecursion) +
                        "×; hlubší úrovně jsou vynechány.");
    }
    if (writer.DepthCut()) {
        lines.push_back("Vzor má nejvýše " + std::to_string(kMaxDepth) +
                        " úrovní prvků; hlubší obsah je vynechán.");
    }
    if (writer.Truncated()) {
        lines.push_back("Vzor má nejvýše " + std::to_string(kMaxElements) +
                        " prvků a schéma prochází nejvýše " + std::to_string(kMaxSteps) +
                        " kroky; další prvky jsou vynechány.");
    }
    if (!writer.Cycles().empty()) {
        lines.push_back("Pozor: typy " +
                        Join({writer.Cycles().begin(), writer.Cycles().end()}, ", ") +
                        " jsou odvozeny samy ze sebe (schéma není platné); odvození je u nich "
                        "ukončeno.");
    }
    if (writer.ChainCut()) {
        lines.push_back("Odvození typů je ve vzoru vedeno nejvýše přes " +
                        std::to_string(kMaxChain) + " základních typů; další jsou vynechány.");
    }
    if (!writer.LongValues().empty()) {
        lines.push_back("Pozor: hodnoty prvků " +
                        Join({writer.LongValues().begin(), writer.LongValues().end()}, ", ") +
                        " by byly delší než " + std::to_string(kMaxValueBytes >> 20) +
                        " MiB; místo nich je „?“.");
    }
    if (!writer.MarkerElement().empty()) {
        lines.push_back("Prvek " + writer.MarkerElement() +
                        " nese značku binárních dat: pole „Soubor s binárními daty“ "
                        "(RequestBinaryFile) ji nahradí obsahem souboru, s MTOM jako přílohou.");
    }
    for (const std::string& note : parts.notes) {
        lines.push_back("Pozor: " + note + ".");
    }
    if (!writer.Unknown().empty()) {
        lines.push_back("Pozor: schéma neobsahuje " +
                        Join({writer.Unknown().begin(), writer.Unknown().end()}, ", ") +
                        "; místo hodnot je „?“.");
    }
    if (!set.Skipped().empty()) {
        lines.push_back("Nepřečtené importy (vzdálené, chybějící nebo vadné soubory): " +
                        Join(set.Skipped(), ", ") + ".");
    }

    Node root;
    if (envelope) {
        root.name = names.Name({envelopeNs, "Envelope"});
        Node header;
        header.name = names.Name({envelopeNs, "Header"});
        header.children = std::move(headerNodes);
        AddAddressingHeaders(operation, names, envelopeNs, header.children);
        Node body;
        body.name = names.Name({envelopeNs, "Body"});
        body.children = std::move(bodyNodes);
        root.children.push_back(std::move(header));
        root.children.push_back(std::move(body));
    } else {
        root = std::move(bodyNodes.front());
    }
    // Every namespace is declared on the root; an element comment of the root goes up top.
    std::vector<std::pair<std::string, std::string>> attributes = names.Declarations();
    attributes.insert(attributes.end(), root.attributes.begin(), root.attributes.end());
    root.attributes = std::move(attributes);
    if (!root.comment.empty()) {
        lines.push_back("Prvek " + root.name + ": " + root.comment + ".");
        root.comment.clear();
    }

    if (const std::string* bad = FirstBadName(root)) {
        throw errors::TemplateBadName(service, operation.name, *bad);
    }
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--\n";
    for (const std::string& line : lines) {
        text += "  " + CommentText(line) + "\n";
    }
    text += "-->\n";
    Serialize(root, 0, text);
    if (text.size() > kMaxTemplateBytes) {
        throw errors::TemplateTooLarge(service, operation.name, kMaxTemplateBytes);
    }
    if (deadline.Passed()) {
        throw TimeUp{};
    }
    if (const std::string reason = WellFormedness(text); !reason.empty()) {
        throw errors::TemplateNotWellFormed(service, operation.name, reason);
    }
    return text;
}

} // namespace

std::string WriteRequestTemplate(const Interface& service, const Operation& operation,
                                 const TemplateOptions& options) {
    // Loaded outside the try block and before the deadline is created, so errors of reading pass
    // through unchanged. The set stays alive for the whole of Write, whose nodes and components
    // point into it.
    const schema::SchemaSet set = schema::SchemaSet::Load(service.wsdlFile);
    // The two signals thrown from deep in the walk carry no details. Here, where service,
    // operation and limits are known, they become errors for the caller.
    try {
        return Write(service, operation, options, set);
    } catch (const TooLarge&) {
        throw errors::TemplateTooLarge(service, operation.name, kMaxTemplateBytes);
    } catch (const TimeUp&) {
        throw errors::TemplateTimedOut(service, operation.name, options.timeLimit.count());
    }
}

} // namespace quendarix::templates
