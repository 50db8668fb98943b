#include "soap/Envelope.h"

#include "common/LibraryError.h"
#include "soap/EnvelopeRules.h"
#include "xml/XmlStream.h"
#include "xml/XmlText.h"

#include "base/ErrnoText.h"

#include <cerrno>
#include <optional>

namespace quendarix {

namespace {

// A ticket is a header block, not a payload; this is far above any real one.
constexpr std::size_t kMaxTicketBytes = std::size_t{16} * 1024 * 1024;
// White space held back in case the marker follows; more than this is content.
constexpr std::size_t kMaxPendingSpace = std::size_t{64} * 1024;

// Writes everything that is not an element the same way for both copiers.
class CopierBase : public XmlHandler {
public:
    bool Comment(std::string_view text) override {
        Out() += "<!--";
        Out() += text;
        Out() += "-->";
        return Flush();
    }
    bool ProcessingInstruction(std::string_view target, std::string_view data) override {
        Out() += "<?";
        Out() += target;
        if (!data.empty()) {
            Out() += ' ';
            Out() += data;
        }
        Out() += "?>";
        return Flush();
    }

protected:
    virtual std::string& Out() = 0;
    virtual bool Flush() = 0;
};

// Copies the request into the staging file, adding the envelope or the header place.
class RequestCopier : public CopierBase {
public:
    RequestCopier(std::FILE* file, SoapVersion portVersion, bool withHeaderBlocks,
                  std::string sourceName)
        : file_(file), version_(portVersion), wantHeader_(withHeaderBlocks),
          sourceName_(std::move(sourceName)) {
        buffer_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    }

    bool StartElement(const XmlElement& element) override {
        if (depth_ > 0)
            BeforeContent();
        if (depth_ == 0) {
            if (const auto version = KeptEnvelopeVersion(element)) {
                version_ = *version;
                envelopePrefix_ = std::string(element.prefix);
                AppendStartTag(buffer_, element, false);
            } else {
                wrapped_ = true;
                Append(WrapOpening(version_, wantHeader_));
                AppendStartTag(buffer_, element, false);
            }
        } else if (depth_ == 1 && !wrapped_ && !sawEnvelopeChild_) {
            sawEnvelopeChild_ = true;
            const HeaderPlacement place = HeaderPlacementOf(element, version_);
            if (place == HeaderPlacement::BeforeBody && wantHeader_)
                Append(NewHeader(envelopePrefix_));
            // The copy writes an empty Header as a start and an end tag: the place is the same.
            AppendStartTag(buffer_, element, false);
            if (place == HeaderPlacement::InHeader && wantHeader_)
                MarkHeaderPlace();
        } else {
            AppendStartTag(buffer_, element, false);
        }
        ++depth_;
        contentSeen_ = false;
        markerHere_ = false;
        return Flush();
    }

    bool EndElement(std::string_view localName, std::string_view prefix,
                    std::string_view /*uri*/) override {
        // White space around the marker goes: an XOP element holds nothing but its include.
        if (markerHere_)
            pendingSpace_.clear();
        FlushSpace();
        --depth_;
        AppendEndTag(buffer_, localName, prefix);
        if (depth_ == 0 && wrapped_)
            buffer_ += kWrapClosing;
        contentSeen_ = true;
        markerHere_ = false;
        return Flush();
    }

    bool Text(std::string_view text, bool cdata) override {
        if (!cdata && IsSpace(text)) {
            if (markerHere_)
                return true;
            pendingSpace_ += text;
            if (pendingSpace_.size() > kMaxPendingSpace) {
                FlushSpace();
                contentSeen_ = true;
            }
            return Flush();
        }
        BeforeContent();
        AppendText(buffer_, text, cdata);
        return Flush();
    }

    bool Comment(std::string_view text) override {
        if (depth_ > 0)
            BeforeContent();
        return CopierBase::Comment(text);
    }

    bool ProcessingInstruction(std::string_view target, std::string_view data) override {
        if (target == kBinaryMarker) {
            MarkBinaryPlace();
            return true;
        }
        if (depth_ > 0)
            BeforeContent();
        return CopierBase::ProcessingInstruction(target, data);
    }

    [[nodiscard]] SoapVersion Version() const { return version_; }
    [[nodiscard]] std::optional<std::uint64_t> HeaderPlace() const { return headerPlace_; }
    [[nodiscard]] std::optional<std::uint64_t> BinaryPlace() const { return binaryPlace_; }
    [[nodiscard]] std::uint64_t Written() const { return written_ + buffer_.size(); }

    void FinalFlush() { Write(); }

protected:
    std::string& Out() override { return buffer_; }
    bool Flush() override {
        // Whole pieces go out in blocks; the place of the header is counted, not sought.
        if (buffer_.size() >= std::size_t{64} * 1024)
            Write();
        return true;
    }

private:
    // The place of the header blocks is counted where they would stand.
    void Append(const EnvelopeText& text) {
        buffer_ += text.before;
        if (text.headerBlocks)
            MarkHeaderPlace();
        buffer_ += text.after;
    }

    void MarkHeaderPlace() { headerPlace_ = Written(); }

    static bool IsSpace(std::string_view text) {
        return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
    }

    [[noreturn]] void MarkerFailure(std::string_view why) const {
        throw LibraryError(sourceName_ + ": značka <?" + std::string(kBinaryMarker) + "?> " +
                               std::string(why),
                           kTypeInput);
    }

    // Content of the current element other than white space: it may not share the element with
    // the marker.
    void BeforeContent() {
        if (markerHere_)
            MarkerFailure("musí být jediným obsahem svého prvku (kromě bílých znaků).");
        FlushSpace();
        contentSeen_ = true;
    }

    void FlushSpace() {
        AppendEscapedText(buffer_, pendingSpace_); // a CR must stay a reference
        pendingSpace_.clear();
    }

    void MarkBinaryPlace() {
        if (depth_ == 0)
            MarkerFailure("musí stát uvnitř prvku, jehož obsahem budou binární data.");
        if (binaryPlace_)
            MarkerFailure("smí být v požadavku jen jednou.");
        if (contentSeen_)
            MarkerFailure("musí být jediným obsahem svého prvku (kromě bílých znaků).");
        pendingSpace_.clear();
        binaryPlace_ = Written();
        markerHere_ = true;
    }

    void Write() {
        if (!buffer_.empty() &&
            std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
            throw LibraryError("Zápis dočasného souboru s požadavkem selhal.", kTypeOther, 0, 0,
                               base::ErrnoText(errno));
        written_ += buffer_.size();
        buffer_.clear();
    }

    std::FILE* file_;
    SoapVersion version_;
    bool wantHeader_;
    bool wrapped_ = false;
    bool sawEnvelopeChild_ = false;
    std::string envelopePrefix_;
    int depth_ = 0;
    std::string buffer_;
    std::uint64_t written_ = 0;
    std::optional<std::uint64_t> headerPlace_;
    std::string sourceName_;
    // White space of the current element not written yet: dropped when the marker turns out to
    // be the element's content.
    std::string pendingSpace_;
    bool contentSeen_ = false; // the current element has content besides white space
    bool markerHere_ = false;  // the marker is the current element's content
    std::optional<std::uint64_t> binaryPlace_;
};

// Copies the root element of a ticket into memory.
class TicketCopier : public CopierBase {
public:
    bool StartElement(const XmlElement& element) override {
        bool clearDefault = false;
        if (depth_ == 0) {
            bool declaresDefault = false;
            for (const XmlNamespace& ns : element.namespaces)
                declaresDefault = declaresDefault || ns.prefix.empty();
            clearDefault = element.uri.empty() && !declaresDefault;
        }
        AppendStartTag(text_, element, clearDefault);
        ++depth_;
        return Flush();
    }
    bool EndElement(std::string_view localName, std::string_view prefix,
                    std::string_view /*uri*/) override {
        --depth_;
        AppendEndTag(text_, localName, prefix);
        return Flush();
    }
    bool Text(std::string_view text, bool cdata) override {
        AppendText(text_, text, cdata);
        return Flush();
    }
    bool Comment(std::string_view text) override {
        // Comments and instructions outside the element do not belong to the header block.
        return depth_ == 0 ? true : CopierBase::Comment(text);
    }
    bool ProcessingInstruction(std::string_view target, std::string_view data) override {
        return depth_ == 0 ? true : CopierBase::ProcessingInstruction(target, data);
    }

    std::string Take() { return std::move(text_); }

protected:
    std::string& Out() override { return text_; }
    bool Flush() override {
        if (text_.size() > kMaxTicketBytes)
            throw LibraryError("Vstupenka je větší než 16 MiB; to není hlavička SOAP.", kTypeInput);
        return true;
    }

private:
    int depth_ = 0;
    std::string text_;
};

// Parses `source` into `handler`; a missing or broken source throws LibraryError (input type).
void Parse(XmlHandler& handler, const XmlSource& source) {
    XmlParseResult result;
    if (!source.text.empty()) {
        result = ParseXml(handler, ReadFromMemory(source.text), source.what);
    } else {
        const UniqueFile file = OpenInputFile(source.file, source.what);
        result =
            ParseXml(handler, ReadFromFile(file.get(), SourceName(source)), source.file.string());
    }
    if (!result.wellFormed)
        NotWellFormed(source, result);
}

} // namespace

std::string SourceName(const XmlSource& source) {
    return source.text.empty() ? std::string(source.what) + " " + QuotedPath(source.file)
                               : std::string(source.what);
}

void NotWellFormed(const XmlSource& source, const XmlParseResult& result) {
    const std::string where = "řádek " + std::to_string(result.line);
    throw LibraryError(SourceName(source) + " neobsahuje správně utvořené XML (" + where +
                           "): " + result.message + ".",
                       kTypeInput, 0, 0, where + ": " + result.message);
}

void NoHeaderPlace(const XmlSource& source) {
    throw LibraryError(SourceName(source) +
                           " obsahuje obálku SOAP bez prvku Header i Body na začátku; "
                           "hlavičku (vstupenku, přihlášení) nelze vložit.",
                       kTypeInput);
}

PreparedRequest PrepareRequest(const XmlSource& source, SoapVersion portVersion,
                               bool withHeaderBlocks) {
    PreparedRequest request;
    request.body = AnonymousTempFile();
    RequestCopier copier(request.body.get(), portVersion, withHeaderBlocks, SourceName(source));
    Parse(copier, source);
    copier.FinalFlush();
    if (withHeaderBlocks && !copier.HeaderPlace())
        NoHeaderPlace(source);
    request.version = copier.Version();
    request.headerOffset = copier.HeaderPlace().value_or(0);
    request.binaryOffset = copier.BinaryPlace();
    request.size = FileSize(request.body.get());
    std::rewind(request.body.get());
    return request;
}

std::string ReadTicket(const XmlSource& source) {
    TicketCopier copier;
    Parse(copier, source);
    return copier.Take();
}

} // namespace quendarix
