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

LibraryError ParseFailed(const std::filesystem::path& file, int line, std::string_view detail);
LibraryError FileUnreadable(const std::filesystem::path& file, std::string_view reason);
LibraryError DoctypeRefused(const std::filesystem::path& file, int line);
LibraryError FileTooLarge(const std::filesystem::path& file, std::uint64_t maxBytes);
LibraryError ImportTooLarge(const std::filesystem::path& file, std::string_view location,
                            std::uint64_t maxBytes);
LibraryError ImportsTooLarge(const std::filesystem::path& file, std::uint64_t maxBytes);
LibraryError NotWsdl(const std::filesystem::path& file, std::string_view rootNs,
                     std::string_view rootName);
LibraryError RemoteImport(const std::filesystem::path& file, std::string_view location);
LibraryError ImportUnreadable(const std::filesystem::path& file, std::string_view location);
LibraryError InvalidName(const std::filesystem::path& file, std::string_view element,
                         std::string_view name);
LibraryError UnknownBinding(const std::filesystem::path& file, std::string_view service,
                            std::string_view port, std::string_view binding);
LibraryError FolderUnreadable(const std::filesystem::path& folder, std::string_view reason);
LibraryError UnknownInterface(std::string_view name);
LibraryError AmbiguousInterface(std::string_view name, const std::vector<std::string>& matches);

} // namespace quendarix::errors
