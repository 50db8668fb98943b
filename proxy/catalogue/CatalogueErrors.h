#pragma once
// The Czech texts of the catalogue's failures, in one place. Each names the file, folder or
// interface concerned, so the user knows what to fix. The faults of reading a file as XML
// (errors::FileError and its texts) are the xml room's (xml/XmlErrors.h).

#include "common/LibraryError.h"
#include "xml/XmlErrors.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quendarix::errors {

// `line`: the line of the import in `file`.
FileError ImportTooLarge(const std::filesystem::path& file, int line, std::string_view location,
                         std::uint64_t maxBytes);
FileError ImportsTooLarge(const std::filesystem::path& file, int line, std::uint64_t maxBytes);
FileError ImportsTooMany(const std::filesystem::path& file, std::size_t maxFiles);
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
