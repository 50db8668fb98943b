// The MTOM answer decoder (multipart/related, XOP) on whatever a server sends. An input is the
// answer's Content-Type on the first line, then the body. Each input is decoded twice: every
// attachment inline as base64, and every attachment saved as a file. A decoded answer must be a
// well-formed XML document.

#include "mime/Mtom.h"
#include "FuzzSupport.h"
#include "common/LibraryError.h"

namespace {

// Decodes larger outputs without checking them: the check would only cost time.
constexpr std::uint64_t kMaxChecked = std::uint64_t{4} << 20;

bool Empty(const std::filesystem::path& folder) {
    return folder.empty() ||
           std::filesystem::directory_iterator(folder) == std::filesystem::directory_iterator();
}

void Decode(const fuzz::MemoryFile& body, std::string_view contentType, fuzz::MemoryFile& out,
            const quendarix::MtomDecoding& decoding) {
    out.Clear();
    bool decoded = false;
    {
        quendarix::AttachmentFiles files; // removed again when it goes: Keep() is never called
        try {
            quendarix::DecodeMtomAnswer(body.Fd(), body.Size(), contentType, out.Stream(), decoding,
                                        files);
            decoded = true;
        } catch (const quendarix::LibraryError& error) {
            // The message may quote the server's bytes as they came (see docs/fuzzing.md).
            fuzz::Check(error.type == quendarix::kTypeAnswer, "an unexpected error type",
                        error.type + ": " + error.what());
        }
    }
    fuzz::Check(Empty(decoding.folder), "attachment files left behind");
    if (decoded && out.Size() <= kMaxChecked) {
        const std::string document = out.Content();
        std::string why;
        fuzz::Check(fuzz::WellFormed(document, why),
                    "the decoded answer is not well-formed XML: " + why, document);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile body("mtom-body");
    static fuzz::MemoryFile out("mtom-out");
    static const fuzz::TempFolder folder;

    const std::string_view input = fuzz::Bytes(data, size);
    const std::size_t lineEnd = input.find('\n');
    const std::string_view contentType = input.substr(0, lineEnd);
    body.Fill(lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1));

    Decode(body, contentType, out, {});
    Decode(body, contentType, out, {folder.Path(), "odpoved"});
    return 0;
}
