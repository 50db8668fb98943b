#pragma once
// The Czech texts of an import's failures, in one place. Each names the address, file or folder
// concerned. Addresses are quoted without user name and password; a location from a document is
// quoted as Sanitize() shows it.

#include "common/LibraryError.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace quendarix::errors {

// ---- The address the user gave
LibraryError ImportUrlMissing();
LibraryError ImportUrlInvalid(std::string_view url);
LibraryError ImportSchemeRefused(std::string_view url, std::string_view scheme);
LibraryError ImportControlCharacter(std::string_view field);
LibraryError ImportFlagsUnknown(std::int32_t flags);

// ---- What the documents say
LibraryError ImportLocationSchemeRefused(std::string_view document, std::string_view location,
                                         std::string_view scheme);
LibraryError ImportLocationInvalid(std::string_view document, std::string_view location);
LibraryError ImportNotWsdl(std::string_view url, std::string_view rootNs,
                           std::string_view rootName);
LibraryError ImportNoInterfaces(std::string_view url);
LibraryError ImportShadowed(std::string_view interfaceName, const std::filesystem::path& file);
LibraryError ImportUnreadable(std::string_view url, std::string_view reason);

// ---- The transfers and the bounds
LibraryError ImportHttpStatus(std::string_view url, long status, std::string_view reason);
LibraryError ImportRedirected(std::string_view url, long status, std::string_view target);
LibraryError ImportFileTooLarge(std::string_view url, std::uint64_t limit);
LibraryError ImportTotalTooLarge(std::string_view url, std::uint64_t limit);
LibraryError ImportTooManyFiles(std::size_t limit);
LibraryError ImportTimedOut(long seconds);

// ---- The services folder
LibraryError ImportNoServicesFolder();
LibraryError ImportServiceExists(std::string_view name, const std::filesystem::path& folder);
LibraryError ImportFolderFailure(std::string_view what, const std::filesystem::path& path,
                                 int error);

} // namespace quendarix::errors
