#pragma once
// The Czech texts of the catalogue's failures, in one place. Each names the file, folder or
// interface concerned, so the user knows what to fix.

#include "common/LibraryError.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quendarix::errors {

// The fault of one WSDL file (or of a file it imports), for which the catalogue skips the file
// it lists. `line` is the line of the fault in the file the message names first, 0 when no line
// applies; `entryLine`, set by the reader, is the line in the file listed that leads to the fault
// (the import, for a fault in an imported file).
struct FileError : LibraryError {
    FileError(const std::string& message, std::string technical, int faultLine)
        : LibraryError(message, kTypeCatalogue, 0, 0, std::move(technical)), line(faultLine),
          entryLine(faultLine) {}
    int line = 0;
    int entryLine = 0;
};

FileError ParseFailed(const std::filesystem::path& file, int line, std::string_view detail);
FileError FileUnreadable(const std::filesystem::path& file, std::string_view reason);
FileError DoctypeRefused(const std::filesystem::path& file, int line);
FileError FileTooLarge(const std::filesystem::path& file, std::uint64_t maxBytes);
// `line`: the line of the import in `file`.
FileError ImportTooLarge(const std::filesystem::path& file, int line, std::string_view location,
                         std::uint64_t maxBytes);
FileError ImportsTooLarge(const std::filesystem::path& file, int line, std::uint64_t maxBytes);
FileError NotWsdl(const std::filesystem::path& file, std::string_view rootNs,
                  std::string_view rootName);
FileError RemoteImport(const std::filesystem::path& file, int line, std::string_view location);
FileError ImportUnreadable(const std::filesystem::path& file, int line, std::string_view location);
FileError InvalidName(const std::filesystem::path& file, int line, std::string_view element,
                      std::string_view name);
// `undeclaredPrefix`: the prefix of `binding` that is not declared, empty when it is declared.
FileError UnknownBinding(const std::filesystem::path& file, int line, std::string_view service,
                         std::string_view port, std::string_view binding,
                         std::string_view undeclaredPrefix);
// An element the catalogue reads, or may read, whose prefix is not declared: what it is, so
// which service, port, binding or operation it describes, is unclear.
FileError UndeclaredPrefix(const std::filesystem::path& file, int line,
                           std::string_view qualifiedName);
LibraryError FolderUnreadable(const std::filesystem::path& folder, std::string_view reason);
LibraryError NothingUsable(const std::vector<std::string>& reasons);
LibraryError UnknownInterface(std::string_view name);
LibraryError AmbiguousInterface(std::string_view name, const std::vector<std::string>& matches);

} // namespace quendarix::errors
