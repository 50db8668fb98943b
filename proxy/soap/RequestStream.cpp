#include "soap/RequestStream.h"

#include "common/LibraryError.h"

#include "base/Descriptors.h"
#include "base/ErrnoText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The loader runs the resolver of a function built twice (target_clones) while it relocates the
// program, before the thread sanitizer's runtime is set up, and the sanitizer's instrumented
// resolver then crashes: under it, one build.
#if defined(__SANITIZE_THREAD__)
#define QUENDARIX_AVX2_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUENDARIX_AVX2_CLONES
#endif
#endif
#ifndef QUENDARIX_AVX2_CLONES
#define QUENDARIX_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#endif

namespace quendarix {

namespace {

// Read at a time before the upload, and where the upload left something out.
constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;
// Given to the parser as they are at a time while the insertions' places are looked for.
constexpr std::size_t kHeadStepBytes = std::size_t{4} * 1024;
// The stretch read before the upload starts, at most: an envelope's start is short. Longer ones
// take the staged way.
constexpr std::size_t kMaxHeadBytes = std::size_t{4} * 1024 * 1024;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Fewer bytes than `count` only at the end of the file.
std::size_t ReadAt(int fd, char* buffer, std::size_t count, std::uint64_t offset,
                   const XmlSource& source) {
    const base::Transfer read =
        base::ReadAllAt(fd, std::as_writable_bytes(std::span(buffer, count)), offset);
    if (read.error != 0) {
        throw LibraryError("Čtení souboru " + QuotedPath(source.file) + " selhalo.", kTypeInput, 0,
                           0, base::ErrnoText(read.error));
    }
    return read.bytes;
}

// What the check hands the parser of a long stretch of plain text. A large request's bulk is base64
// in one element, which libxml2 reads at a fraction of the upload's speed. A stretch of letters,
// digits, '+', '/', '=' and white space right after a '>' in text (element content, a comment, a
// CDATA section, the data of a processing instruction; not an attribute value, whose tag has a
// length limit) is well-formed and stays so shortened: the parser gets its first letters and
// every white-space byte (so a failure names the same line, and white space stays white space),
// the other letters are passed over. Every other byte goes to the parser as it is. Where the
// markup is broken the parser says so at a byte it was given, before any stretch matters.
class TextSkim {
public:
    // The bytes of `in` the parser needs, at the start of `out` (which grows to `in`'s size; what
    // lies beyond the bytes returned is left as it is).
    std::string_view Skim(std::string_view in, std::string& out) {
        if (out.size() < in.size())
            out.resize(in.size());
        char* kept = out.data();
        const char* at = in.data();
        const char* const end = in.data() + in.size();
        while (at != end) {
            if (inStretch_) {
                if (lettersKept_ == kLettersKept) {
                    at = PassOver(at, end, kept);
                    if (at == end)
                        break;
                } else if (const CharClass kind = Class(*at); kind != CharClass::Other) {
                    lettersKept_ += kind == CharClass::Letter ? 1 : 0;
                    *kept++ = *at++;
                    continue;
                }
            }
            const char c = *at++;
            *kept++ = c;
            Lex(c);
            inStretch_ = c == '>' && state_ != State::Tag && state_ != State::Value &&
                         state_ != State::Declaration;
            lettersKept_ = 0;
        }
        return {out.data(), static_cast<std::size_t>(kept - out.data())};
    }

private:
    enum class CharClass : std::uint8_t { Other, Letter, Space };
    // Where a byte stands. Letters and white space never change it, so the letters passed over
    // leave it as the parser would see it.
    enum class State : std::uint8_t {
        Text,        // element content, or outside the root
        Markup,      // after '<'
        Bang,        // after "<!"
        CommentOpen, // after "<!-"
        Comment,
        Cdata,
        Instruction, // after "<?"
        Tag,         // a start or end tag, outside its attribute values
        Value,       // an attribute value
        Declaration, // "<!DOCTYPE ...", refused by the parser anyway
    };
    static constexpr std::size_t kLettersKept = 16;

    static constexpr std::array<CharClass, 256> kClasses = [] {
        std::array<CharClass, 256> classes{};
        for (int c = 0; c < 256; ++c) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '+' || c == '/' || c == '=')
                classes[static_cast<std::size_t>(c)] = CharClass::Letter;
            else if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
                classes[static_cast<std::size_t>(c)] = CharClass::Space;
        }
        return classes;
    }();

    static CharClass Class(char c) { return kClasses[static_cast<unsigned char>(c)]; }

    // Passes over the letters of a stretch from `at` and copies its white space to `kept`, up to
    // the first other byte (`end` when there is none). 32 bytes at a time where the processor has
    // the instructions for it (a line break costs one more test), the rest by the table. Built
    // twice, the second time for processors with AVX2 (its three-operand forms save the copies
    // of SSE2's two-operand ones: a quarter of the instructions); the loader picks one.
    QUENDARIX_AVX2_CLONES static const char* PassOver(const char* at, const char* end,
                                                      char*& kept) {
#if defined(__SSE2__)
        // Bit i for byte i of the 32 from `from` that `test` marks.
        const auto bits = [](const char* from, auto test) {
            return static_cast<std::uint32_t>(_mm_movemask_epi8(test(from))) |
                   static_cast<std::uint32_t>(_mm_movemask_epi8(test(from + 16))) << 16U;
        };
        for (; end - at >= 32; at += 32) {
            const std::uint32_t letters = bits(at, LetterBytes);
            if (letters == 0xFFFFFFFFU)
                continue;
            const std::uint32_t spaces = bits(at, SpaceBytes);
            const std::uint32_t others = ~(letters | spaces);
            const int stop = others == 0 ? 32 : std::countr_zero(others);
            const std::uint32_t before =
                stop == 32 ? ~0U : (1U << static_cast<unsigned>(stop)) - 1U;
            for (std::uint32_t space = spaces & before; space != 0; space &= space - 1U)
                *kept++ = at[std::countr_zero(space)];
            if (others != 0)
                return at + stop;
        }
#endif
        for (; at != end; ++at) {
            const CharClass kind = Class(*at);
            if (kind == CharClass::Other)
                break;
            if (kind == CharClass::Space)
                *kept++ = *at;
        }
        return at;
    }

#if defined(__SSE2__)
    // 0xFF in each of the sixteen bytes at `at` that is a letter, 0 in the others. A range test is
    // one signed comparison: the byte moved so that the range starts at -128.
    static __m128i LetterBytes(const char* at) {
        __m128i bytes;
        std::memcpy(&bytes, at, sizeof bytes);
        const auto below = [](__m128i moved, char count) {
            return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + count)));
        };
        const auto from = [](__m128i b, char first) {
            return _mm_add_epi8(b, _mm_set1_epi8(static_cast<char>(-128 - first)));
        };
        // 'A'-'Z' and 'a'-'z' are one range with the case bit set.
        const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
        const __m128i alpha = below(from(folded, 'a'), 26);
        const __m128i digit = below(from(bytes, '0'), 10);
        // '+' (0x2B) and '/' (0x2F) are the two bytes that are '/' with bit 2 set.
        const __m128i signs = _mm_or_si128(
            _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x04)), _mm_set1_epi8('/')),
            _mm_cmpeq_epi8(bytes, _mm_set1_epi8('=')));
        return _mm_or_si128(_mm_or_si128(alpha, digit), signs);
    }

    // The same for white space.
    static __m128i SpaceBytes(const char* at) {
        __m128i bytes;
        std::memcpy(&bytes, at, sizeof bytes);
        const auto is = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
        return _mm_or_si128(_mm_or_si128(is(' '), is('\n')), _mm_or_si128(is('\r'), is('\t')));
    }
#endif

    void Lex(char c) {
        switch (state_) {
        case State::Text:
            if (c == '<')
                state_ = State::Markup;
            return;
        case State::Markup:
            state_ = c == '!' ? State::Bang : c == '?' ? State::Instruction : State::Tag;
            if (state_ == State::Tag)
                Lex(c);
            return;
        case State::Bang:
            state_ = c == '-' ? State::CommentOpen : c == '[' ? State::Cdata : State::Declaration;
            run_ = 0;
            return;
        case State::CommentOpen:
            state_ = State::Comment;
            return;
        case State::Comment: // ends at "-->"
            return Close(c, '-', 2);
        case State::Cdata: // ends at "]]>"
            return Close(c, ']', 2);
        case State::Instruction: // ends at "?>"
            return Close(c, '?', 1);
        case State::Tag:
        case State::Declaration:
            if (c == '"' || c == '\'') {
                quote_ = c;
                inDeclaration_ = state_ == State::Declaration;
                state_ = State::Value;
            } else if (c == '>') {
                state_ = State::Text;
            }
            return;
        case State::Value:
            if (c == quote_)
                state_ = inDeclaration_ ? State::Declaration : State::Tag;
            return;
        }
    }

    // A section that ends at `count` times `mark` and a '>'.
    void Close(char c, char mark, int count) {
        if (c == '>' && run_ >= count)
            state_ = State::Text;
        run_ = c == mark ? run_ + 1 : 0;
    }

    State state_ = State::Text;
    char quote_ = '"';
    bool inDeclaration_ = false;
    int run_ = 0; // marks just before
    bool inStretch_ = false;
    std::size_t lettersKept_ = 0;
};

} // namespace

// Finds where the envelope needs insertions while the start of the file is read, then refuses the
// binary marker in the rest.
class RequestScan final : public XmlHandler {
public:
    RequestScan(const XmlSource& source, std::uint64_t size, SoapVersion portVersion,
                bool wantHeader, std::string markerRefusal)
        : source_(source), size_(size), version_(portVersion), wantHeader_(wantHeader),
          markerRefusal_(std::move(markerRefusal)) {}

    void Attach(const XmlPushParser& parser) { parser_ = &parser; }
    // The bytes read before the upload, which the tags located lie in; given up once the
    // insertions are known.
    std::string& Head() { return head_; }
    void DropHead() { std::string().swap(head_); }
    // Bytes of the head the parser gets as they are (its positions must be the file's), followed
    // by the skim.
    void Follow(std::string_view bytes) { skim_.Skim(bytes, followed_); }
    // The bytes after those that the parser needs (see TextSkim), in `out`.
    std::string_view Skim(std::string_view bytes, std::string& out) {
        return skim_.Skim(bytes, out);
    }

    bool StartElement(const XmlElement& element) override {
        const bool root = depth_ == 0;
        const bool firstChild = depth_ == 1 && envelope_ && !known_;
        ++depth_;
        if (!root && !firstChild)
            return true;
        const std::optional<Tag> tag = LocateTag(element);
        if (!tag) {
            unusable_ = true;
            return false;
        }
        if (root)
            Root(element, *tag);
        else
            FirstChild(element, *tag);
        return true;
    }

    bool EndElement(std::string_view /*localName*/, std::string_view /*prefix*/,
                    std::string_view /*uri*/) override {
        --depth_;
        if (depth_ == 0 && !known_)
            NoHeaderPlace(source_); // an envelope without a child element
        return true;
    }

    bool Text(std::string_view /*text*/, bool /*cdata*/) override { return true; }

    bool ProcessingInstruction(std::string_view target, std::string_view /*data*/) override {
        if (target == kBinaryMarker)
            throw LibraryError(markerRefusal_, kTypeInput);
        return true;
    }

    // The insertions are all known.
    [[nodiscard]] bool Known() const { return known_; }
    // The positions the parser gave did not fit the bytes: the file takes the staged way.
    [[nodiscard]] bool Unusable() const { return unusable_; }
    [[nodiscard]] SoapVersion Version() const { return version_; }
    std::vector<Insertion> TakeInsertions() { return std::move(insertions_); }

private:
    // A start tag in the file: its '<', its '>' or the '/' of "/>", and which of the two it is.
    struct Tag {
        std::uint64_t start = 0;
        std::uint64_t close = 0;
        bool empty = false;
    };

    // The start tag of `element`, the event being reported; nothing when the bytes are not what
    // the parser says.
    [[nodiscard]] std::optional<Tag> LocateTag(const XmlElement& element) const {
        Tag tag{.close = parser_->ByteOffset()};
        const std::uint64_t close = tag.close;
        if (close + 1 > head_.size())
            return std::nullopt;
        tag.empty = head_[close] == '/';
        if (tag.empty ? close + 2 > head_.size() || head_[close + 1] != '>' : head_[close] != '>')
            return std::nullopt;
        // No '<' can stand inside a tag, not even in an attribute value.
        const auto open = head_.rfind('<', close);
        const std::string name = element.QualifiedName();
        if (open == std::string::npos || head_.compare(open + 1, name.size(), name) != 0)
            return std::nullopt;
        tag.start = open;
        return tag;
    }

    void Root(const XmlElement& element, const Tag& tag) {
        if (const auto version = KeptEnvelopeVersion(element)) {
            version_ = *version;
            envelope_ = true;
            envelopePrefix_ = std::string(element.prefix);
            known_ = !wantHeader_;
            if (tag.empty && wantHeader_)
                NoHeaderPlace(source_);
            return;
        }
        // Any other root goes into an envelope of the port's version; what follows the root
        // (white space, comments) then ends up inside the Body.
        insertions_.push_back({.at = tag.start, .text = WrapOpening(version_, wantHeader_)});
        insertions_.push_back({.at = size_, .text = {.before = std::string(kWrapClosing)}});
        known_ = true;
    }

    void FirstChild(const XmlElement& element, const Tag& tag) {
        switch (HeaderPlacementOf(element, version_)) {
        case HeaderPlacement::InHeader:
            // After the start tag; the "/>" of an empty Header gives way to the opened one.
            if (tag.empty)
                insertions_.push_back(
                    {.at = tag.close, .skip = 2, .text = OpenedEmptyHeader(element)});
            else
                insertions_.push_back({.at = tag.close + 1, .text = {.headerBlocks = true}});
            break;
        case HeaderPlacement::BeforeBody:
            insertions_.push_back({.at = tag.start, .text = NewHeader(envelopePrefix_)});
            break;
        case HeaderPlacement::None:
            NoHeaderPlace(source_);
        }
        known_ = true;
    }

    const XmlPushParser* parser_ = nullptr;
    std::string head_;
    TextSkim skim_; // where the head left it
    std::string followed_;
    XmlSource source_;
    std::uint64_t size_;
    SoapVersion version_;
    bool wantHeader_;
    std::string markerRefusal_;
    int depth_ = 0;
    bool envelope_ = false;
    std::string envelopePrefix_; // empty for the default namespace
    bool known_ = false;
    bool unusable_ = false;
    std::vector<Insertion> insertions_;
};

RequestCheck::RequestCheck(std::unique_ptr<RequestScan> scan, std::unique_ptr<XmlPushParser> parser,
                           XmlSource source, int fd, std::uint64_t fed, std::uint64_t end,
                           bool parsed)
    : scan_(std::move(scan)), parser_(std::move(parser)), source_(std::move(source)), fd_(fd),
      end_(end), fed_(fed), done_(parsed) {}

RequestCheck::~RequestCheck() = default;

void RequestCheck::Check(std::uint64_t position, std::string_view bytes) {
    if (failure_)
        std::rethrow_exception(failure_);
    // Read again after a rewind: checked already.
    if (done_ || position + bytes.size() <= fed_)
        return;
    try {
        // Bytes the upload leaves out (a byte order mark) still go to the parser.
        if (position > fed_)
            ReadUpTo(position);
        Take(bytes.substr(static_cast<std::size_t>(fed_ - position)));
        // The last byte goes out once the document has ended well.
        if (fed_ == end_)
            End();
    } catch (...) {
        failure_ = std::current_exception();
        throw;
    }
}

void RequestCheck::Finish() {
    if (!done_ && !failure_) {
        try {
            ReadUpTo(end_);
            End();
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    if (failure_)
        std::rethrow_exception(failure_);
}

void RequestCheck::Take(std::string_view bytes) {
    if (!parser_->Feed(scan_->Skim(bytes, skimmed_)))
        NotWellFormed(source_, parser_->Result());
    fed_ += bytes.size();
}

void RequestCheck::ReadUpTo(std::uint64_t position) {
    std::string chunk(
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, position - fed_)), '\0');
    while (fed_ < position) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), position - fed_));
        const std::size_t n = ReadAt(fd_, chunk.data(), want, fed_, source_);
        if (n == 0) {
            throw LibraryError("Čtení souboru " + QuotedPath(source_.file) +
                                   " během odesílání selhalo: soubor se mezitím zkrátil.",
                               kTypeInput, 0, 0, "unexpected end of file");
        }
        Take({chunk.data(), n});
    }
}

void RequestCheck::End() {
    if (!parser_->Finish())
        NotWellFormed(source_, parser_->Result());
    done_ = true;
}

std::optional<StreamedRequest> StreamRequestFile(const XmlSource& source, SoapVersion portVersion,
                                                 bool withHeaderBlocks, std::string markerRefusal) {
    StreamedRequest request;
    request.file = OpenInputFile(source.file, source.what);
    request.size = FileSize(request.file.get());
    const int fd = ::fileno(request.file.get());

    auto scan = std::make_unique<RequestScan>(source, request.size, portVersion, withHeaderBlocks,
                                              std::move(markerRefusal));
    auto parser = std::make_unique<XmlPushParser>(*scan, source.file.string());
    scan->Attach(*parser);

    // Up to the insertions' places, before anything is sent: the file read in steps, the parser
    // given a few kilobytes at a time (the places are near the start; what was read beyond them
    // goes through the skim).
    std::string& head = scan->Head();
    std::size_t fed = 0;
    bool parsed = false;
    while (!scan->Known()) {
        std::string_view bytes;
        if (fed == head.size()) {
            if (head.size() >= kMaxHeadBytes)
                return std::nullopt;
            // Never past the size measured: what is parsed is what is sent.
            const std::size_t had = head.size();
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, request.size - had));
            head.resize(had + want);
            head.resize(had + (want == 0 ? 0 : ReadAt(fd, head.data() + had, want, had, source)));
            parsed = head.size() == had;
        }
        if (!parsed) {
            bytes = std::string_view(head).substr(fed, kHeadStepBytes);
            scan->Follow(bytes);
            fed += bytes.size();
        }
        const bool fine = parsed ? parser->Finish() : parser->Feed(bytes);
        if (scan->Unusable())
            return std::nullopt;
        if (!fine)
            NotWellFormed(source, parser->Result());
        if (parsed)
            break;
    }
    // Only UTF-8 goes as it is; the staged way writes other encodings as UTF-8.
    if (!parser->ReadsUtf8AsIs())
        return std::nullopt;
    // A file read whole already (most requests are small) is ended here: no thread for it.
    if (!parsed && head.size() == request.size) {
        if (!parser->Feed(std::string_view(head).substr(fed)) || !parser->Finish())
            NotWellFormed(source, parser->Result());
        parsed = true;
    }

    request.version = scan->Version();
    if (head.starts_with(kUtf8Mark))
        request.insertions.push_back({.skip = kUtf8Mark.size()});
    for (Insertion& insertion : scan->TakeInsertions())
        request.insertions.push_back(std::move(insertion));
    scan->DropHead();
    request.check = std::make_unique<RequestCheck>(std::move(scan), std::move(parser), source, fd,
                                                   fed, request.size, parsed);
    return request;
}

void AddStreamedRequest(UploadBody& body, StreamedRequest& request, std::string_view blocks,
                        const std::string& what) {
    const int fd = ::fileno(request.file.get());
    std::uint64_t from = 0;
    for (const Insertion& insertion : request.insertions) {
        body.AddFile(fd, from, insertion.at - from, what, request.check.get());
        body.AddView(insertion.text.before);
        if (insertion.text.headerBlocks)
            body.AddView(blocks);
        body.AddView(insertion.text.after);
        from = insertion.at + insertion.skip;
    }
    body.AddFile(fd, from, request.size - from, what, request.check.get());
}

} // namespace quendarix
