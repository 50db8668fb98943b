#pragma once
// MTOM/XOP: the framing of a request sent as multipart/related with its binary data as an
// attachment, and the decoding of an MTOM answer into one XML document, its attachments either
// put back inline as base64 or saved as files beside it.

#include "common/Deadline.h"
#include "common/SoapVersion.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quendarix {

inline constexpr std::string_view kXopNamespace = "http://www.w3.org/2004/08/xop/include";

// The MIME framing of one MTOM request, with fresh random boundary and Content-IDs.
struct MtomRequest {
    std::string contentType;      // the HTTP Content-Type (multipart/related; type=...; start...)
    std::string rootHeader;       // the first delimiter and the root part's headers
    std::string attachmentHeader; // after the envelope: the binary part's delimiter and headers
    std::string closing;          // the closing delimiter
    std::string include;          // the xop:Include element that refers to the binary part
};

// `action` is the binding's soapAction (SOAP 1.2 carries it in the Content-Type).
MtomRequest MakeMtomRequest(SoapVersion version, const std::string& action);

// Attachment files made while an answer is decoded. Until Keep() they are removed again when
// the object goes, so a failed call leaves none behind.
class AttachmentFiles {
public:
    AttachmentFiles() = default;
    AttachmentFiles(const AttachmentFiles&) = delete;
    AttachmentFiles& operator=(const AttachmentFiles&) = delete;
    ~AttachmentFiles();

    // Creates a new file in `folder` named after `stem` and `contentId` (only letters, digits,
    // '.', '_' and '-'; never an existing file: O_EXCL, a number added on a clash). Returns its
    // descriptor, owned here; `name` receives the file name.
    int Create(const std::filesystem::path& folder, std::string_view stem,
               std::string_view contentId, std::string& name);
    void Keep() { kept_ = true; }
    [[nodiscard]] const std::vector<std::filesystem::path>& Paths() const { return paths_; }

private:
    std::vector<std::filesystem::path> paths_;
    std::vector<int> fds_;
    bool kept_ = false;
};

struct MtomDecoding {
    // Where attachments go as files; empty: every attachment inline as base64.
    std::filesystem::path folder;
    std::string stem;       // the output file's name without its extension: begins theirs
    Deadline deadline = {}; // checked between blocks: a time-out error once it passed
};

// Writes the root part of the multipart/related answer (the first `size` bytes of `fd`, framed
// as `contentType` says) into `out` as an XML document, each xop:Include replaced by its
// attachment: base64 text in its place, or a file in `decoding.folder` that the xop:Include's
// href then names. Throws LibraryError (answer type) for a malformed package: a broken or cut
// multipart body, a root part that is not well-formed XML, an include of no part, a transfer
// encoding other than binary, 8bit, 7bit or base64.
void DecodeMtomAnswer(int fd, std::uint64_t size, std::string_view contentType, std::FILE* out,
                      const MtomDecoding& decoding, AttachmentFiles& files);

// A file name made of the Content-ID: its local part (before '@') with every byte other than
// ASCII letters, digits, '.', '_' and '-' turned into '_', leading dots dropped, at most 64
// bytes; "priloha" when nothing is left.
std::string SafeAttachmentName(std::string_view contentId);

} // namespace quendarix
