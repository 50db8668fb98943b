// The request scanner on any request file: sent as it is (the scan for the envelope's insertions,
// the parser beside the upload) and staged (the copy into an envelope), with and without header
// blocks, and read as a ticket. What would go out must be a well-formed SOAP envelope whenever
// the library accepts the file.

#include "FuzzSupport.h"
#include "common/LibraryError.h"
#include "mime/UploadBody.h"
#include "soap/Envelope.h"
#include "soap/RequestStream.h"

#include <algorithm>

namespace {

using quendarix::LibraryError;

constexpr std::string_view kBlocks = "<t:Ticket xmlns:t=\"urn:fuzz\">x</t:Ticket>";
constexpr std::string_view kBinary = "QUJD"; // base64 text in the marker's place
constexpr std::string_view kRefusal = "marker without a binary file";

void CheckEnvelope(const std::string& sent, std::string_view way) {
    std::string why;
    fuzz::Check(fuzz::WellFormed(sent, why),
                std::string(way) + ": the request sent is not well-formed XML: " + why, sent);
}

// The message may quote the file's bytes as libxml2 cut them (see docs/fuzzing.md).
void CheckRefusal(const LibraryError& error) {
    fuzz::Check(error.type == quendarix::kTypeInput, "an unexpected error type",
                error.type + ": " + error.what());
}

// The file as it goes out unstaged: its bytes with the insertions, read as libcurl reads them.
void Streamed(const quendarix::XmlSource& source, bool withBlocks) {
    std::string sent;
    try {
        auto request = quendarix::StreamRequestFile(source, quendarix::SoapVersion::Soap11,
                                                    withBlocks, std::string(kRefusal));
        if (!request)
            return; // the staged way takes it
        quendarix::UploadBody body;
        quendarix::AddStreamedRequest(body, *request, withBlocks ? kBlocks : "", "request");
        std::string buffer(std::size_t{16} * 1024, '\0');
        std::size_t n = 0;
        while ((n = body.Read(buffer.data(), buffer.size())) > 0)
            sent.append(buffer.data(), n);
        request->check->Finish();
    } catch (const LibraryError& error) {
        CheckRefusal(error);
        return;
    }
    CheckEnvelope(sent, "streamed");
}

// The staged envelope with the header blocks and the binary data spliced in at their places.
void Staged(const quendarix::XmlSource& source, bool withBlocks) {
    std::string sent;
    try {
        const quendarix::PreparedRequest request =
            quendarix::PrepareRequest(source, quendarix::SoapVersion::Soap12, withBlocks);
        sent.resize(request.size);
        fuzz::Check(std::fread(sent.data(), 1, sent.size(), request.body.get()) == sent.size(),
                    "the staged request is shorter than its size");
        fuzz::Check(request.headerOffset <= request.size &&
                        request.binaryOffset.value_or(0) <= request.size,
                    "an insertion beyond the staged request");
        // The later place first, so that the earlier stays valid; blocks first on a tie.
        const std::uint64_t binaryAt = request.binaryOffset.value_or(0);
        if (request.binaryOffset && binaryAt >= request.headerOffset)
            sent.insert(binaryAt, kBinary);
        if (withBlocks)
            sent.insert(request.headerOffset, kBlocks);
        if (request.binaryOffset && binaryAt < request.headerOffset)
            sent.insert(binaryAt, kBinary);
    } catch (const LibraryError& error) {
        CheckRefusal(error);
        return;
    }
    CheckEnvelope(sent, "staged");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file("request");
    file.Fill(fuzz::Bytes(data, size));
    const quendarix::XmlSource source{{}, file.Path(), "Soubor se vstupními daty"};
    for (const bool withBlocks : {false, true}) {
        Streamed(source, withBlocks);
        Staged(source, withBlocks);
    }
    try {
        const std::string ticket = quendarix::ReadTicket(source);
        std::string why;
        fuzz::Check(fuzz::WellFormed(ticket, why), "the ticket read is not well-formed: " + why,
                    ticket);
    } catch (const LibraryError& error) {
        CheckRefusal(error);
    }
    return 0;
}
