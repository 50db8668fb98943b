#pragma once
// The Czech texts of the faults met while reading a description file (WSDL or XML Schema) as
// XML, in one place: unreadable, too large, not well-formed, a document type declaration. Each
// names the file as what it was read for, so a schema's fault says schema.

#include "common/LibraryError.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quendarix::xml {

// What a description file is read as: the file listed and those a wsdl:import names are WSDL,
// those an xs:import, xs:include or xs:redefine names are schemas.
enum class DescriptionKind : std::uint8_t { Wsdl, Schema };

} // namespace quendarix::xml

namespace quendarix::errors {

// The fault of one description file (or of a file it imports), for which the catalogue skips the
// file it lists. `line` is the line of the fault in the file the message names first, 0 when no
// line applies; `entryLine`, set by the reader, is the line in the file listed that leads to the
// fault (the import, for a fault in an imported file).
struct FileError : LibraryError {
    FileError(const std::string& message, std::string technical, int faultLine)
        : LibraryError(message, kTypeCatalogue, 0, 0, std::move(technical)), line(faultLine),
          entryLine(faultLine) {}
    int line = 0;
    int entryLine = 0;
};

FileError ParseFailed(const std::filesystem::path& file, int line, std::string_view detail,
                      xml::DescriptionKind kind = xml::DescriptionKind::Wsdl);
FileError FileUnreadable(const std::filesystem::path& file, std::string_view reason,
                         xml::DescriptionKind kind = xml::DescriptionKind::Wsdl);
FileError DoctypeRefused(const std::filesystem::path& file, int line,
                         xml::DescriptionKind kind = xml::DescriptionKind::Wsdl);
FileError FileTooLarge(const std::filesystem::path& file, std::uint64_t maxBytes,
                       xml::DescriptionKind kind = xml::DescriptionKind::Wsdl);

} // namespace quendarix::errors
