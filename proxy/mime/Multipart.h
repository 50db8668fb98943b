#pragma once
// MIME multipart bodies (multipart/related, as MTOM/XOP uses them) read from a file in bounded
// memory: the parts' headers are read, their bodies stay in the file as byte ranges.

#include "common/Deadline.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendarix {

// A Content-Type header: "type/subtype" in lower case and its parameters (names in lower case,
// quoted values unquoted).
struct MediaType {
    std::string type;
    std::vector<std::pair<std::string, std::string>> parameters;

    // The value of a parameter; empty when it is missing.
    [[nodiscard]] std::string Parameter(std::string_view name) const;
};

MediaType ParseMediaType(std::string_view header);

struct MimePart {
    std::string contentId;        // without its angle brackets
    std::string contentType;      // as sent
    std::string transferEncoding; // lower case; empty when not given
    std::uint64_t begin = 0;      // the body: bytes [begin, end) of the file
    std::uint64_t end = 0;
};

struct Multipart {
    std::vector<MimePart> parts;
    std::size_t root = 0; // the part named by "start", else the first
};

// Reads the parts of the multipart body in the first `size` bytes of `fd`, framed as `type` says
// (its boundary and start). Throws LibraryError (answer type) for a body that is not a complete
// multipart message: no boundary, no parts, a part cut short, no closing delimiter, a start that
// names no part. The deadline is checked for each block read (a time-out error once it passed).
Multipart ScanMultipart(int fd, std::uint64_t size, const MediaType& type,
                        const Deadline& deadline = {});

// Reads bytes [offset, offset + count) of `fd` into `out` (replacing it); fewer at the end of the
// file. Throws LibraryError when the file cannot be read.
void ReadRange(int fd, std::uint64_t offset, std::size_t count, std::string& out);

} // namespace quendarix
