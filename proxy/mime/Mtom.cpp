/*
 * Builds the MIME framing of an MTOM request and turns a multipart answer back into one XML
 * document. On decoding, the parts are first scanned into byte ranges and, when a folder is given,
 * every part but the root is saved to a file. Only then is the root part parsed, because each
 * include met on the way needs its file name already. The parser pulls decoded bytes through a
 * PartReader and pushes events into RootCopier, which writes markup through a buffer and inlined
 * attachments directly. All failures leave as LibraryError, so the output may by then hold a
 * partial document.
 */
#include "mime/Mtom.h"

#include "common/HeaderValue.h"
#include "common/LibraryError.h"
#include "common/SoapVersion.h"
#include "common/Text.h"
#include "mime/Base64Stream.h"
#include "mime/Multipart.h"
#include "xml/XmlStream.h"
#include "xml/XmlText.h"

#include "base/Descriptors.h"
#include "base/ErrnoText.h"
#include "base/Hex.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <system_error>

namespace quendarix {

namespace {

// Bytes read from an attachment at a time: whole groups of three for base64, 192 KiB.
constexpr std::size_t kPartBlock = std::size_t{3} * 64 * 1024;
// Markup collects up to this size before RootCopier writes it; one event may push the buffer
// beyond it.
constexpr std::size_t kOutputBlock = std::size_t{64} * 1024;
constexpr int kMaxNameTries = 1000;

// Returns two lower-case hex digits per byte, so 16 bytes give 32 characters. RAND_bytes reports
// success with exactly 1, and any other result must not be used as random data.
std::string RandomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (RAND_bytes(raw.data(), static_cast<int>(bytes)) != 1)
        throw LibraryError("Generátor náhodných čísel knihovny OpenSSL selhal.", kTypeOther);
    return base::HexOf(raw, base::HexCase::Lower);
}

// Marks the error as the answer's fault, unlike the kTypeOther used for local write failures.
[[noreturn]] void Malformed(const std::string& why) {
    throw LibraryError(why, kTypeAnswer);
}

void WriteAll(int fd, std::string_view bytes, const std::string& name) {
    const base::Transfer written = base::WriteAll(fd, std::as_bytes(std::span(bytes)));
    if (written.error != 0)
        throw LibraryError("Zápis přílohy do souboru „" + name + "“ selhal (plný disk?).",
                           kTypeOther, 0, 0, base::ErrnoText(written.error));
}

void WriteAll(std::FILE* out, std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
        throw LibraryError("Zápis odpovědi do dočasného souboru selhal (plný disk?).", kTypeOther,
                           0, 0, base::ErrnoText(errno));
}

// The bytes of one part as they were before their transfer encoding, read a block at a time.
class PartReader {
public:
    // The encoding is compared as it stands because the scan already put it in lower case. The
    // number serves only the messages and counts from 1, so callers pass index + 1. The deadline
    // is kept by reference and must outlive the reader.
    PartReader(int fd, const MimePart& part, std::size_t number, const Deadline& deadline)
        : fd_(fd), at_(part.begin), end_(part.end), number_(number), deadline_(deadline) {
        const std::string& encoding = part.transferEncoding;
        if (encoding == "base64") {
            base64_ = true;
        } else if (!encoding.empty() && encoding != "binary" && encoding != "8bit" &&
                   encoding != "7bit") {
            Malformed("část " + std::to_string(number) + " má nepodporované kódování přenosu „" +
                      encoding + "“ (podporováno je binary, 8bit, 7bit a base64)");
        }
    }

    // Replaces `out` with the next bytes; false at the end.
    bool Next(std::string& out) {
        out.clear();
        // Loops until there is something to hand out: a base64 block of nothing but line breaks
        // decodes to no bytes, and returning then would look like the end of the part.
        while (out.empty() && at_ < end_) {
            deadline_.Check();
            const auto count =
                static_cast<std::size_t>(std::min<std::uint64_t>(kPartBlock, end_ - at_));
            if (!base64_) {
                ReadRange(fd_, at_, count, out);
                // The scan promised bytes up to end_, so a short read means the file no longer
                // matches the ranges.
                if (out.size() != count)
                    Malformed("část " + std::to_string(number_) + " je kratší, než udává zpráva");
            } else {
                ReadRange(fd_, at_, count, raw_);
                if (raw_.size() != count || !decoder_.Update(raw_, out))
                    Malformed("část " + std::to_string(number_) +
                              " neobsahuje platný text v kódování base64");
            }
            at_ += count;
        }
        // Runs already on the call that returns the last bytes, so a base64 text cut inside a
        // group throws before its tail is handed on. An empty part reaches this check without
        // reading anything.
        if (at_ >= end_ && base64_ && !decoder_.Final())
            Malformed("text base64 části " + std::to_string(number_) + " je neúplný");
        return !out.empty();
    }

private:
    int fd_;
    // Each reader keeps its own offset and passes it to ReadRange. This lets an include read its
    // attachment from the same descriptor while the root part is still being read.
    std::uint64_t at_;
    std::uint64_t end_;
    std::size_t number_;
    const Deadline& deadline_;
    bool base64_ = false;
    Base64Decoder decoder_;
    // Holds the encoded block while it is decoded; reused between blocks.
    std::string raw_;
};

// "cid:a%40b" -> "a@b" (RFC 2392: the Content-ID, %-escaped); nullopt for other references.
std::optional<std::string> ContentIdOf(std::string_view href) {
    if (href.size() < 4 || !EqualsNoCase(href.substr(0, 4), "cid:"))
        return std::nullopt;
    return base::PercentDecoded(href.substr(4));
}

// Copies the root part into the output, each xop:Include replaced by its attachment.
class RootCopier : public XmlHandler {
public:
    // The maps and the message are kept by reference and must outlive the copier. The declaration
    // enters the buffer first, so it precedes whatever the parser reports.
    RootCopier(std::FILE* out, int fd, const Multipart& message,
               const std::map<std::string, std::size_t>& partsById,
               const std::map<std::size_t, std::string>& fileNames, const Deadline& deadline)
        : out_(out), fd_(fd), message_(message), partsById_(partsById), fileNames_(fileNames),
          deadline_(deadline) {
        buffer_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    }

    bool StartElement(const XmlElement& element) override {
        // Counts nesting inside a dropped include. The include sets skip_ to 1, a child raises it
        // to 2, the child's end returns it to 1 and the include's own end to 0, after which
        // copying resumes. The include itself never enters depth_, so both counters stay balanced.
        if (skip_ > 0) {
            ++skip_;
            return true;
        }
        if (element.uri == kXopNamespace && element.localName == "Include") {
            Include(element);
            skip_ = 1;
            return true;
        }
        AppendStartTag(buffer_, element, false);
        ++depth_;
        return Flush();
    }

    bool EndElement(std::string_view localName, std::string_view prefix,
                    std::string_view /*uri*/) override {
        if (skip_ > 0) {
            --skip_;
            return true;
        }
        --depth_;
        AppendEndTag(buffer_, localName, prefix);
        return Flush();
    }

    bool Text(std::string_view text, bool cdata) override {
        if (skip_ == 0)
            AppendText(buffer_, text, cdata);
        return Flush();
    }

    bool Comment(std::string_view text) override {
        if (skip_ == 0) {
            buffer_ += "<!--";
            buffer_ += text;
            buffer_ += "-->";
        }
        return Flush();
    }

    bool ProcessingInstruction(std::string_view target, std::string_view data) override {
        if (skip_ == 0) {
            buffer_ += "<?";
            buffer_ += target;
            if (!data.empty()) {
                buffer_ += ' ';
                buffer_ += data;
            }
            buffer_ += "?>";
        }
        return Flush();
    }

    void Finish() {
        WriteAll(out_, buffer_);
        buffer_.clear();
    }

private:
    // Keeps memory bounded by writing once the buffer reaches kOutputBlock. The result is always
    // true; a failed write leaves as an exception instead.
    bool Flush() {
        if (buffer_.size() >= kOutputBlock)
            Finish();
        return true;
    }

    void Include(const XmlElement& element) {
        // With no copied element open, the include would be the document's root, and base64 text
        // in its place would leave no XML document.
        if (depth_ == 0)
            Malformed("kořenovým prvkem kořenové části je xop:Include");
        // Only an href without a namespace counts; a prefixed one is ignored.
        const auto href = std::find_if(
            element.attributes.begin(), element.attributes.end(),
            [](const XmlAttribute& a) { return a.localName == "href" && a.uri.empty(); });
        if (href == element.attributes.end())
            Malformed("prvek xop:Include nemá atribut href");
        const auto id = ContentIdOf(href->value);
        // An include of the root part is refused like an unknown one, since the root is the
        // document being copied and is never saved as a file.
        const auto part = id ? partsById_.find(*id) : partsById_.end();
        if (part == partsById_.end() || part->second == message_.root)
            Malformed("prvek xop:Include odkazuje na „" + href->value +
                      "“, ale taková příloha ve zprávě není");
        if (const auto file = fileNames_.find(part->second); file != fileNames_.end()) {
            // The include stays and names the saved file, relative to the document.
            XmlElement pointer = element;
            // The iterator belongs to the original element, so its index is used to reach the same
            // attribute in the copy.
            pointer.attributes[static_cast<std::size_t>(href - element.attributes.begin())].value =
                file->second;
            AppendStartTag(buffer_, pointer, false);
            // The end tag is written here because the caller now sets skip_, which swallows the
            // parser's own end event along with any content.
            AppendEndTag(buffer_, element.localName, element.prefix);
            Flush();
            return;
        }
        // Inline: the attachment as base64 text in the place of the include. Once only: an
        // answer that names one part many times would otherwise grow without bound (a few bytes
        // per include, the whole part each time); the document stays linear in the answer.
        if (!inlined_.insert(part->second).second)
            Malformed("příloha „" + href->value +
                      "“ je v kořenové části vložena vícekrát (xop:Include); bez ukládání "
                      "příloh do souborů lze každou přílohu vložit do dokumentu jen jednou");
        // The attachment bypasses the buffer, so the markup before it, such as the parent's start
        // tag, has to reach the file first.
        Finish();
        PartReader reader(fd_, message_.parts[part->second], part->second + 1, deadline_);
        Base64Encoder encoder;
        std::string bytes;
        std::string text;
        // The encoder carries up to two bytes from one block to the next, so padding appears only
        // at the very end. That matters for decoded base64 parts, whose blocks may have any length
        // because line breaks are skipped.
        while (reader.Next(bytes)) {
            encoder.Update(bytes, text);
            WriteAll(out_, text);
            text.clear();
        }
        encoder.Final(text);
        WriteAll(out_, text);
    }

    std::FILE* out_;
    int fd_;
    const Multipart& message_;
    const std::map<std::string, std::size_t>& partsById_;
    const std::map<std::size_t, std::string>& fileNames_;
    const Deadline& deadline_;
    std::string buffer_;
    std::set<std::size_t> inlined_; // the parts already put in as base64
    // Copied elements that are still open.
    int depth_ = 0;
    int skip_ = 0; // inside an xop:Include: its content is dropped
};

// The next name to try: "stem-name.ext", then "stem-name-2.ext", "stem-name-3.ext"...
std::string CandidateName(std::string_view stem, const std::string& safe, int attempt) {
    std::string name = std::string(stem) + "-";
    if (attempt == 1)
        return name + safe;
    // A short extension stays last so the file keeps its type: stem "out", name "photo.jpeg" and
    // attempt 2 give "out-photo-2.jpeg". The limit of 10 includes the dot; with a longer tail the
    // number goes at the very end.
    const auto dot = safe.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0 && safe.size() - dot <= 10;
    const std::string base = hasExtension ? safe.substr(0, dot) : safe;
    const std::string extension = hasExtension ? safe.substr(dot) : std::string();
    return name + base + "-" + std::to_string(attempt) + extension;
}

} // namespace

MtomRequest MakeMtomRequest(SoapVersion version, const std::string& action) {
    // One token serves the boundary and both Content-IDs. The boundary comes to 23 + 32 = 55
    // characters, within MIME's limit of 70.
    const std::string token = RandomHex(16);
    const std::string boundary = "MIMEBoundary_quendarix_" + token;
    const std::string rootId = "root." + token + "@quendarix";
    const std::string binaryId = "binary." + token + "@quendarix";
    const std::string soapType =
        version == SoapVersion::Soap12 ? "application/soap+xml" : "text/xml";

    MtomRequest request;
    request.contentType = "multipart/related; type=\"application/xop+xml\"; boundary=\"" +
                          boundary + "\"; start=\"<" + rootId + ">\"; start-info=\"" + soapType +
                          "\"";
    if (version == SoapVersion::Soap12 && !action.empty())
        request.contentType += "; action=" + QuotedString(action);
    request.rootHeader = "--" + boundary +
                         "\r\nContent-Type: application/xop+xml; charset=UTF-8; type=\"" +
                         soapType + "\"\r\nContent-Transfer-Encoding: binary\r\nContent-ID: <" +
                         rootId + ">\r\n\r\n";
    // The leading line break belongs to the delimiter, not to the envelope before it, and the
    // blank line at the end closes the headers. The sending order is rootHeader, envelope,
    // attachmentHeader, binary data, closing.
    request.attachmentHeader = "\r\n--" + boundary +
                               "\r\nContent-Type: application/octet-stream\r\n"
                               "Content-Transfer-Encoding: binary\r\nContent-ID: <" +
                               binaryId + ">\r\n\r\n";
    request.closing = "\r\n--" + boundary + "--\r\n";
    // The reference must equal the attachment's Content-ID without its angle brackets. The id
    // holds only letters, digits, dots and "@", so it needs no percent-escaping.
    request.include = "<xop:Include xmlns:xop=\"" + std::string(kXopNamespace) +
                      "\" href=\"cid:" + binaryId + "\"/>";
    return request;
}

std::string SafeAttachmentName(std::string_view contentId) {
    const auto at = contentId.rfind('@');
    // An id that begins with its only "@" has no local part and is used whole: "@host" becomes
    // "_host".
    if (at != std::string_view::npos && at > 0)
        contentId = contentId.substr(0, at);
    std::string name;
    for (const char c : contentId) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        // Dots are dropped only while the name is empty: "../a b@x" gives "_a_b". No slash can
        // survive, so the name adds no folder to the path.
        if (name.empty() && c == '.')
            continue;
        name += plain ? c : '_';
        if (name.size() == 64)
            break;
    }
    return name.empty() ? std::string("priloha") : name;
}

// Descriptors are closed even after Keep(), so those returned by Create are valid only while this
// object lives.
AttachmentFiles::~AttachmentFiles() {
    for (const int fd : fds_)
        ::close(fd);
    if (!kept_) {
        for (const auto& path : paths_)
            ::unlink(path.c_str());
    }
}

int AttachmentFiles::Create(const std::filesystem::path& folder, std::string_view stem,
                            std::string_view contentId, std::string& name) {
    const std::string safe = SafeAttachmentName(contentId);
    // Room is made before the file exists, so neither vector has to grow between the open and the
    // moment the destructor knows of the file.
    paths_.reserve(paths_.size() + 1);
    fds_.reserve(fds_.size() + 1);
    for (int attempt = 1; attempt <= kMaxNameTries; ++attempt) {
        name = CandidateName(stem, safe, attempt);
        const std::filesystem::path path = folder / name;
        // O_EXCL: never an existing file, nor a link planted under the name.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            paths_.push_back(path);
            fds_.push_back(fd);
            return fd;
        }
        // Only a taken name is worth another try; a missing folder or denied access would fail the
        // same way each time.
        if (errno != EEXIST) {
            throw LibraryError("Přílohu odpovědi nelze uložit do souboru „" + path.string() + "“.",
                               kTypeInput, 0, 0, base::ErrnoText(errno));
        }
    }
    throw LibraryError("Pro přílohu odpovědi „" + std::string(contentId) +
                           "“ se ve složce výstupního souboru nenašlo volné jméno souboru.",
                       kTypeInput);
}

void DecodeMtomAnswer(int fd, std::uint64_t size, std::string_view contentType, std::FILE* out,
                      const MtomDecoding& decoding, AttachmentFiles& files) {
    const Multipart message =
        ScanMultipart(fd, size, ParseMediaType(contentType), decoding.deadline);
    std::map<std::string, std::size_t> partsById;
    // emplace keeps the first part when two share a Content-ID; later ones cannot be reached by an
    // include, though they are still saved as files.
    for (std::size_t i = 0; i < message.parts.size(); ++i)
        partsById.emplace(message.parts[i].contentId, i);

    // Attachments saved first, so that the document can name their files.
    std::map<std::size_t, std::string> fileNames;
    if (!decoding.folder.empty()) {
        std::string bytes;
        for (std::size_t i = 0; i < message.parts.size(); ++i) {
            if (i == message.root)
                continue;
            std::string name;
            const int file =
                files.Create(decoding.folder, decoding.stem, message.parts[i].contentId, name);
            PartReader reader(fd, message.parts[i], i + 1, decoding.deadline);
            // An empty attachment never enters the loop and leaves an empty file.
            while (reader.Next(bytes))
                WriteAll(file, bytes, name);
            fileNames.emplace(i, std::move(name));
        }
    }

    PartReader root(fd, message.parts[message.root], message.root + 1, decoding.deadline);
    std::string pending;
    std::size_t used = 0;
    // Hands the parser as much of the decoded block as it has room for: with a capacity of 65536,
    // a block of 196608 bytes lasts three calls. At the end Next leaves pending empty, so the
    // result is 0, again on any further call.
    const XmlChunkReader read = [&](char* buffer, std::size_t capacity) {
        if (used == pending.size()) {
            root.Next(pending);
            used = 0;
        }
        const std::size_t n = std::min(capacity, pending.size() - used);
        std::copy_n(pending.data() + used, n, buffer);
        used += n;
        return n;
    };
    RootCopier copier(out, fd, message, partsById, fileNames, decoding.deadline);
    const XmlParseResult result = ParseXml(copier, read, "mtom-root");
    if (!result.wellFormed) {
        Malformed("kořenová část neobsahuje správně utvořené XML (řádek " +
                  std::to_string(result.line) + "): " + result.message);
    }
    // Writes the markup still below the threshold; a small document is written only here.
    copier.Finish();
    // stdio may still hold data, so a full disk could otherwise go unnoticed until after this
    // function has reported success. The stream stays open for the caller.
    if (std::fflush(out) != 0)
        throw LibraryError("Zápis odpovědi do dočasného souboru selhal (plný disk?).", kTypeOther,
                           0, 0, base::ErrnoText(errno));
}

} // namespace quendarix
