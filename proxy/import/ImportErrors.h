#pragma once
// The Czech texts of an import's failures, in one place. Each names the address, file or folder
// concerned. Addresses are quoted without user name and password; every quoted text and reason
// is marked as foreign (Foreign()), so that recording the error masks a password in it.

#include "catalogue/Catalogue.h"
#include "common/LibraryError.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quendarix::errors {

// A failure that stopped an import: the same error with "Nic nebylo přidáno." at the end of its
// message, once (a text that ends so already is kept as it is). The messages below are written
// without it; the import adds it where it stops.
LibraryError ImportStopped(const LibraryError& error);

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
LibraryError ImportHides(const HiddenService& hidden);
LibraryError ImportUnreadable(std::string_view url, std::string_view reason);
// Documents on another host, port or scheme than the service's own, not fetched: the message
// lists them, the technical description holds them one per line (for the caller to allow them),
// the code is kImportElsewhereCode.
LibraryError ImportElsewhere(std::string_view url, const std::vector<std::string>& addresses);

// ---- The transfers and the bounds
LibraryError ImportHttpStatus(std::string_view url, long status, std::string_view reason);
LibraryError ImportRedirected(std::string_view url, long status, std::string_view target);
LibraryError ImportFileTooLarge(std::string_view url, std::uint64_t limit);
LibraryError ImportTotalTooLarge(std::string_view url, std::uint64_t limit);
// The copy of the document at `url` (or, `total`, all copies with it) would be larger on disk than
// `limit`.
LibraryError ImportCopyTooLarge(std::string_view url, std::uint64_t limit, bool total);
LibraryError ImportTooManyFiles(std::size_t limit);
LibraryError ImportTimedOut(long seconds);

// ---- The services folder
LibraryError ImportNoServicesFolder();
LibraryError ImportServiceExists(std::string_view name, const std::filesystem::path& folder);
LibraryError ImportFolderFailure(std::string_view what, const std::filesystem::path& path,
                                 int error);

} // namespace quendarix::errors
