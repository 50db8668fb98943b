#include "xml/XmlStream.h"

#include "base/Utf8.h"
#include "common/LibraryError.h"
#include "xml/XmlErrorRoute.h"
#include "xml/XmlPieces.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <forward_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace quendarix {

namespace {

std::string_view View(const xmlChar* text) {
    return text == nullptr ? std::string_view{}
                           : std::string_view(reinterpret_cast<const char*>(text)); // NOLINT
}

std::string_view View(const xmlChar* begin, const xmlChar* end) {
    return {reinterpret_cast<const char*>(begin), // NOLINT(*-reinterpret-cast)
            static_cast<std::size_t>(end - begin)};
}

// Without entity substitution libxml2 keeps an '&' of an attribute value as "&#38;" (for its own
// tree builder), namespace names included. No other '&' can be left in a value (no DTD, so no
// other entity), so turning each "&#38;" back gives exactly the decoded value.
std::string DecodeAttribute(std::string_view raw) {
    std::string value;
    value.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        if (raw.compare(i, 5, "&#38;") == 0) {
            value += '&';
            i += 5;
        } else {
            value += raw[i++];
        }
    }
    return value;
}

// A namespace name as the handler sees it: decoded, and kept in `store` when that changed it.
std::string_view NamespaceName(const xmlChar* raw, std::forward_list<std::string>& store) {
    const std::string_view name = View(raw);
    if (name.find('&') == std::string_view::npos)
        return name;
    return store.emplace_front(DecodeAttribute(name));
}

struct ContextDeleter {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

// The SAX callbacks' state: the handler, the context to stop, the first error.
class SaxSession {
public:
    explicit SaxSession(XmlHandler& handler) : handler_(handler) {}

    void Attach(xmlParserCtxt* context) { context_ = context; }

    // An error reported while the context was made; false when there was one.
    bool TakeCreationError() {
        const xmlError* error = xmlCtxtGetLastError(context_);
        if (error != nullptr && error->code != XML_ERR_OK)
            Record(*error);
        return result_.wellFormed;
    }

    static xmlSAXHandler Callbacks() {
        xmlSAXHandler sax{};
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = &SaxSession::OnStart;
        sax.endElementNs = &SaxSession::OnEnd;
        sax.characters = &SaxSession::OnCharacters;
        sax.ignorableWhitespace = &SaxSession::OnCharacters;
        sax.cdataBlock = &SaxSession::OnCData;
        sax.comment = &SaxSession::OnComment;
        sax.processingInstruction = &SaxSession::OnPi;
        sax.internalSubset = &SaxSession::OnDoctype;
        sax.serror = &SaxSession::OnError;
        return sax;
    }

    // An error that libxml2 reports without its parser context (an encoding it cannot convert):
    // the same as any other, and the cause the user is told when it comes first.
    static void OnUnboundError(void* session, xmlErrorPtr error) {
        if (error == nullptr || error->level < XML_ERR_ERROR)
            return;
        auto& self = *static_cast<SaxSession*>(session);
        if (!self.result_.wellFormed || self.stopped_)
            return;
        self.result_.wellFormed = false;
        self.result_.line = self.context_ != nullptr ? xmlSAX2GetLineNumber(self.context_) : 1;
        self.result_.message = Message(error);
        // Not stopped from here: libxml2 is in the middle of switching the input, and stops by
        // itself; the handler gets nothing more.
        self.stopped_ = true;
    }

    // Ends the document as not accepted, for a reason of ours.
    void Refuse(std::string message) {
        if (!result_.wellFormed || stopped_)
            return;
        result_.wellFormed = false;
        result_.line = context_ != nullptr ? xmlSAX2GetLineNumber(context_) : 1;
        result_.message = std::move(message);
        stopped_ = true;
    }

    // A fault that libxml2 does not report to the context: the document is not well-formed.
    void Broken(int line, std::string message) {
        if (stopped_ || !result_.wellFormed)
            return;
        result_.wellFormed = false;
        result_.line = line;
        result_.message = std::move(message);
        Stop(true);
    }

    [[nodiscard]] const XmlParseResult& Result() const { return result_; }
    void RethrowHandlerFailure() const {
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    static SaxSession& Self(void* context) {
        auto* parser = static_cast<xmlParserCtxt*>(context);
        return *static_cast<SaxSession*>(parser->_private);
    }

    // Runs one handler call; a false result or an exception stops the parser.
    template <typename Call> void Dispatch(Call&& call) {
        if (stopped_)
            return;
        try {
            if (!call())
                Stop(false);
        } catch (...) {
            failure_ = std::current_exception();
            Stop(false);
        }
    }

    void Stop(bool asError) {
        stopped_ = true;
        if (!asError)
            result_.stoppedEarly = true;
        xmlStopParser(context_);
    }

    static void OnStart(void* context, const xmlChar* localName, const xmlChar* prefix,
                        const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                        int attributeCount, int /*defaulted*/, const xmlChar** attributes) {
        SaxSession& self = Self(context);
        if (attributeCount + namespaceCount > xml::kMaxAttributes) {
            self.Broken(xmlSAX2GetLineNumber(context),
                        xml::TooManyAttributes(attributeCount + namespaceCount));
            return;
        }
        self.Dispatch([&] {
            std::forward_list<std::string> names; // decoded namespace names, for this call
            XmlElement element;
            element.localName = View(localName);
            element.prefix = View(prefix);
            element.uri = NamespaceName(uri, names);
            element.namespaces.reserve(static_cast<std::size_t>(namespaceCount));
            for (int i = 0; i < namespaceCount; ++i) {
                element.namespaces.push_back(
                    {View(namespaces[2 * i]),                       // NOLINT
                     NamespaceName(namespaces[2 * i + 1], names)}); // NOLINT
            }
            element.attributes.reserve(static_cast<std::size_t>(attributeCount));
            for (int i = 0; i < attributeCount; ++i) {
                const xmlChar** a =
                    attributes + static_cast<std::ptrdiff_t>(i) * 5; // NOLINT(*-pointer-arithmetic)
                element.attributes.push_back({View(a[0]), View(a[1]), NamespaceName(a[2], names),
                                              DecodeAttribute(View(a[3], a[4]))});
            }
            return self.handler_.StartElement(element);
        });
    }

    static void OnEnd(void* context, const xmlChar* localName, const xmlChar* prefix,
                      const xmlChar* uri) {
        SaxSession& self = Self(context);
        self.Dispatch([&] {
            std::forward_list<std::string> names;
            return self.handler_.EndElement(View(localName), View(prefix),
                                            NamespaceName(uri, names));
        });
    }

    static void OnCharacters(void* context, const xmlChar* text, int length) {
        SaxSession& self = Self(context);
        self.Dispatch([&] { return self.handler_.Text(View(text, text + length), false); });
    }

    static void OnCData(void* context, const xmlChar* text, int length) {
        SaxSession& self = Self(context);
        const std::string_view bytes = View(text, text + length);
        // Fed in pieces, libxml2 checks CDATA sections less strictly than the rest: an overlong
        // UTF-8 form passes.
        if (!base::IsUtf8(bytes)) {
            self.Broken(xmlSAX2GetLineNumber(context),
                        "sekce CDATA obsahuje bajty, které nejsou platné UTF-8");
            return;
        }
        self.Dispatch([&] { return self.handler_.Text(bytes, true); });
    }

    static void OnComment(void* context, const xmlChar* text) {
        SaxSession& self = Self(context);
        self.Dispatch([&] { return self.handler_.Comment(View(text)); });
    }

    static void OnPi(void* context, const xmlChar* target, const xmlChar* data) {
        SaxSession& self = Self(context);
        self.Dispatch(
            [&] { return self.handler_.ProcessingInstruction(View(target), View(data)); });
    }

    static void OnDoctype(void* context, const xmlChar* /*name*/, const xmlChar* /*externalId*/,
                          const xmlChar* /*systemId*/) {
        SaxSession& self = Self(context);
        if (self.stopped_)
            return;
        self.result_.wellFormed = false;
        self.result_.line = xmlSAX2GetLineNumber(context);
        self.result_.message = "deklarace typu dokumentu (<!DOCTYPE>) není povolena";
        self.Stop(true);
    }

    static void OnError(void* context, xmlErrorPtr error) {
        // serror gets the parser context as its user data. While libxml2 is still making the
        // context (an encoding it cannot read is reported then), the session does not ride in it
        // yet: such an error is taken from the context afterwards (TakeCreationError).
        auto* parser = static_cast<xmlParserCtxt*>(context);
        if (error == nullptr || parser == nullptr || parser->_private == nullptr)
            return;
        Self(context).Record(*error);
    }

    void Record(const xmlError& error) {
        if (error.level < XML_ERR_ERROR || !result_.wellFormed || stopped_)
            return;
        result_.wellFormed = false;
        result_.line = error.line;
        result_.message = Message(&error);
        // The first error is the one reported; nothing after it is worth reading.
        Stop(true);
    }

    static std::string Message(const xmlError* error) {
        std::string message = error->message != nullptr ? error->message : "neznámá chyba";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        return message;
    }

    XmlHandler& handler_;
    xmlParserCtxt* context_ = nullptr;
    XmlParseResult result_;
    std::exception_ptr failure_;
    bool stopped_ = false;
};

} // namespace

std::string XmlElement::QualifiedName() const {
    if (prefix.empty())
        return std::string(localName);
    std::string name(prefix);
    name += ':';
    name += localName;
    return name;
}

struct XmlPushParser::State {
    explicit State(XmlHandler& handler) : session(handler) {}
    SaxSession session;
    xmlSAXHandler sax = SaxSession::Callbacks();
    std::unique_ptr<xmlParserCtxt, ContextDeleter> context;
    bool running = true; // neither broken nor stopped nor ended
    std::string held;    // the ']' that ended the last piece, parsed with the next
};

XmlPushParser::XmlPushParser(XmlHandler& handler, std::string documentName)
    : state_(std::make_unique<State>(handler)), name_(std::move(documentName)) {}

XmlPushParser::~XmlPushParser() = default;

void XmlPushParser::Start(std::string_view head) {
    // The first bytes go in with the context: libxml2 detects the encoding from them. The
    // context's user data is the context itself (so serror and the SAX callbacks see the same
    // pointer); the session rides in its _private field.
    state_->context.reset(xmlCreatePushParserCtxt(&state_->sax, nullptr, head.data(),
                                                  static_cast<int>(head.size()), name_.c_str()));
    if (!state_->context)
        throw LibraryError("Nelze vytvořit parser XML (nedostatek paměti).");
    xmlParserCtxt* context = state_->context.get();
    context->_private = &state_->session;
    context->userData = context;
    state_->session.Attach(context);
    // No network, no DTD loading, no entity substitution, no XInclude: only the options we name.
    xmlCtxtUseOptions(context, XML_PARSE_NONET);
    if (!state_->session.TakeCreationError())
        state_->running = false;
}

bool XmlPushParser::Push(std::string_view bytes, bool end) {
    if (!state_->running)
        return false;
    const XmlErrorRoute route(&SaxSession::OnUnboundError, &state_->session);
    if (!state_->context) {
        const std::size_t head = std::min<std::size_t>(bytes.size(), 4);
        Start(bytes.substr(0, head));
        bytes.remove_prefix(head);
        if (!state_->running)
            return false;
    }
    xmlParserCtxt* context = state_->context.get();
    do {
        const xml::PieceOutcome outcome = xml::FeedPiece(context, bytes, end);
        const int rc = outcome.rc;
        if (outcome.startTagTooLong)
            state_->session.Refuse(xml::StartTagTooLong());
        if (context->disableSAX != 0 || context->instate == XML_PARSER_EOF || rc != 0 ||
            !state_->session.Result().wellFormed)
            state_->running = false;
        // libxml2 gives up on bytes it cannot convert from the document's encoding without an
        // error on the context (it says why only on its generic channel).
        if (rc != 0)
            state_->session.Broken(xmlSAX2GetLineNumber(context),
                                   "bajty dokumentu nelze převést z jeho kódování");
    } while (state_->running && !bytes.empty());
    state_->session.RethrowHandlerFailure();
    if (end)
        state_->running = false;
    return state_->running || (end && Result().wellFormed && !Result().stoppedEarly);
}

bool XmlPushParser::Feed(std::string_view bytes) {
    // libxml2 reads text to the end of what it has and misses a "]]>" whose '>' comes in the
    // next piece: one or two ']' at the end wait for it.
    std::string joined;
    if (!state_->held.empty()) {
        joined = std::exchange(state_->held, {});
        joined += bytes;
        bytes = joined;
    }
    std::size_t held = 0;
    while (held < 2 && held < bytes.size() && bytes[bytes.size() - 1 - held] == ']')
        ++held;
    state_->held.assign(bytes.substr(bytes.size() - held));
    bytes.remove_suffix(held);
    return bytes.empty() ? state_->running : Push(bytes, false);
}

bool XmlPushParser::Finish() {
    const std::string held = std::exchange(state_->held, {});
    return Push(held, true);
}

XmlParseResult XmlPushParser::Result() const {
    XmlParseResult result = state_->session.Result();
    xmlParserCtxt* context = state_->context.get();
    if (context != nullptr && result.wellFormed && !result.stoppedEarly &&
        context->wellFormed == 0) {
        result.wellFormed = false;
        result.line = xmlSAX2GetLineNumber(context);
        result.message = "dokument není úplný";
    }
    return result;
}

std::uint64_t XmlPushParser::ByteOffset() const {
    const long consumed =
        state_->context ? xmlByteConsumed(state_->context.get()) : 0; // NOLINT(*-runtime-int)
    return consumed < 0 ? 0 : static_cast<std::uint64_t>(consumed);
}

bool XmlPushParser::ReadsUtf8AsIs() const {
    const xmlParserCtxt* context = state_->context.get();
    return context != nullptr && context->charset == XML_CHAR_ENCODING_UTF8 &&
           context->input != nullptr && context->input->buf != nullptr &&
           context->input->buf->encoder == nullptr;
}

XmlParseResult ParseXml(XmlHandler& handler, const XmlChunkReader& read,
                        std::string_view documentName) {
    XmlPushParser parser(handler, std::string(documentName));
    std::array<char, std::size_t{64} * 1024> chunk{};
    while (true) {
        const std::size_t size = read(chunk.data(), chunk.size());
        if (size == 0) {
            parser.Finish();
            break;
        }
        if (!parser.Feed({chunk.data(), size}))
            break;
    }
    return parser.Result();
}

XmlChunkReader ReadFromMemory(std::string_view text) {
    return [text, offset = std::size_t{0}](char* buffer, std::size_t capacity) mutable {
        const std::size_t n = std::min(capacity, text.size() - offset);
        std::copy_n(text.data() + offset, n, buffer);
        offset += n;
        return n;
    };
}

XmlChunkReader ReadFromFile(std::FILE* file, std::string name) {
    return [file, name = std::move(name)](char* buffer, std::size_t capacity) {
        const std::size_t n = std::fread(buffer, 1, capacity, file);
        if (n == 0 && std::ferror(file) != 0)
            throw LibraryError("Čtení souboru " + name + " selhalo.", kTypeInput);
        return n;
    };
}

} // namespace quendarix
