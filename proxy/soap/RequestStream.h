#pragma once
// A request file sent as it is, without a staged copy. It is read only as far as the envelope
// needs something inserted (its start when the request is wrapped, the place of the header
// blocks); the rest is read once, by the upload, and each block goes to the parser before it goes
// out (the parser passing over most letters of a long plain text, which are well-formed wherever
// they stand). No byte is sent before the parser has read it and the file's last byte only once
// the whole file has proved well-formed, so a broken request is never delivered whole. The bytes
// on the wire are the file's own (a UTF-8 byte order mark aside).

#include "mime/UploadBody.h"
#include "soap/Envelope.h"
#include "soap/EnvelopeRules.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendarix {

// Text sent in place of `skip` bytes of the file at `at`.
struct Insertion {
    std::uint64_t at = 0;
    std::uint64_t skip = 0;
    EnvelopeText text = {};
};

class RequestScan;

// The parser reading the rest of the file as the upload reads it: the upload's gate.
class RequestCheck final : public UploadGate {
public:
    // `parser` has read the file up to `fed` (to its end when `parsed`).
    RequestCheck(std::unique_ptr<RequestScan> scan, std::unique_ptr<XmlPushParser> parser,
                 XmlSource source, int fd, std::uint64_t fed, std::uint64_t end, bool parsed);
    RequestCheck(const RequestCheck&) = delete;
    RequestCheck& operator=(const RequestCheck&) = delete;
    ~RequestCheck() override;

    void Check(std::uint64_t position, std::string_view bytes) override;
    // Reads what the upload did not (a transfer that ended early) and throws LibraryError (input
    // type) when the file is not a well-formed request; again the same when asked again.
    void Finish();

private:
    // The file's next bytes to the parser.
    void Take(std::string_view bytes);
    // The file's bytes up to `position` to the parser, read here.
    void ReadUpTo(std::uint64_t position);
    void End();

    std::unique_ptr<RequestScan> scan_;
    std::unique_ptr<XmlPushParser> parser_;
    XmlSource source_;
    int fd_;
    std::uint64_t end_;
    std::uint64_t fed_;
    bool done_;
    std::exception_ptr failure_;
    std::string skimmed_;
};

struct StreamedRequest {
    SoapVersion version = SoapVersion::Soap11;
    UniqueFile file;
    std::uint64_t size = 0;
    std::vector<Insertion> insertions; // by position; the last may stand at `size`
    std::unique_ptr<RequestCheck> check;
};

// Prepares `source` (a file) to be sent as it is: kept as the SOAP envelope it is or wrapped into
// one of `portVersion`, with a place for the header blocks when `withHeaderBlocks`. The file may
// hold no binary marker: `markerRefusal` is the message when it does. Returns nothing when the
// file must take the staged way instead (an encoding other than UTF-8, or an unusually long stretch
// before the place of an insertion). Throws LibraryError (input type) for a missing or unreadable
// file and for what is found wrong before the first byte goes out.
std::optional<StreamedRequest> StreamRequestFile(const XmlSource& source, SoapVersion portVersion,
                                                 bool withHeaderBlocks, std::string markerRefusal);

// Adds the request to `body`: the file with the insertions in their places, each byte of the file
// waiting for the parser; `blocks` are the header blocks, `what` names the file in a read error.
void AddStreamedRequest(UploadBody& body, StreamedRequest& request, std::string_view blocks,
                        const std::string& what);

} // namespace quendarix
