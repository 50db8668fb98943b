#pragma once
// Streaming XML reading: libxml2's SAX2 push parser fed in chunks, so a document of any size is
// read in constant memory. Safe settings always: no network, no DTD (a document type declaration
// is refused, so no entity beyond the five predefined ones can exist), no entity loading.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quendarix {

struct XmlNamespace {
    std::string_view prefix; // empty for the default namespace
    std::string_view uri;
};

struct XmlAttribute {
    std::string_view localName;
    std::string_view prefix;
    std::string_view uri;
    std::string value; // decoded
};

struct XmlElement {
    std::string_view localName;
    std::string_view prefix;              // empty when unprefixed
    std::string_view uri;                 // empty when in no namespace
    std::vector<XmlNamespace> namespaces; // declared on this element
    std::vector<XmlAttribute> attributes;

    // "prefix:local" or "local".
    [[nodiscard]] std::string QualifiedName() const;
};

// What a reader of the stream does with each event. Returning false from any callback stops the
// parse early (the document is then not read to its end).
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual bool StartElement(const XmlElement& element) = 0;
    virtual bool EndElement(std::string_view localName, std::string_view prefix,
                            std::string_view uri) = 0;
    // Character data, possibly in several pieces; `cdata` for a CDATA section.
    virtual bool Text(std::string_view text, bool cdata) = 0;
    virtual bool Comment(std::string_view /*text*/) { return true; }
    virtual bool ProcessingInstruction(std::string_view /*target*/, std::string_view /*data*/) {
        return true;
    }
};

struct XmlParseResult {
    bool wellFormed = true; // false: `line` and `message` say why
    bool stoppedEarly = false;
    int line = 0;
    std::string message; // libxml2's text, or ours for a refused DTD
};

// Reads up to `capacity` bytes into `buffer`; 0 at the end. Throws on a read error.
using XmlChunkReader = std::function<std::size_t(char* buffer, std::size_t capacity)>;

// A push parser fed piece by piece by its caller, for a document that someone else reads too (a
// request checked while it is sent). The same safe settings as ParseXml.
class XmlPushParser {
public:
    XmlPushParser(XmlHandler& handler, std::string documentName);
    XmlPushParser(const XmlPushParser&) = delete;
    XmlPushParser& operator=(const XmlPushParser&) = delete;
    ~XmlPushParser();

    // Parses the next bytes of the document. False once it is broken or the handler stopped it
    // (Result() says which); further bytes are then ignored. A handler's exception passes through.
    bool Feed(std::string_view bytes);
    // Ends the document: true when it is complete and well-formed.
    bool Finish();
    [[nodiscard]] XmlParseResult Result() const;

    // Bytes of the document consumed so far. Within a start element's callback this is the
    // position of the '>' (or "/>") that ends its tag; within an end element's, of the byte after
    // its '>'.
    [[nodiscard]] std::uint64_t ByteOffset() const;
    // True when the bytes are parsed as UTF-8 as they are, no other encoding being converted (only
    // then do ByteOffset() positions count the document's own bytes).
    [[nodiscard]] bool ReadsUtf8AsIs() const;

private:
    struct State;
    void Start(std::string_view head);
    bool Push(std::string_view bytes, bool end);

    std::unique_ptr<State> state_;
    std::string name_;
};

// Parses the stream to its end or until the handler stops it. Exceptions thrown by the handler
// pass through (after the parser has been released).
XmlParseResult ParseXml(XmlHandler& handler, const XmlChunkReader& read,
                        std::string_view documentName);

// Readers for the two sources of a document.
XmlChunkReader ReadFromMemory(std::string_view text);
// Reads `file` from its current position; a read error throws LibraryError naming `name`.
XmlChunkReader ReadFromFile(std::FILE* file, std::string name);

} // namespace quendarix
