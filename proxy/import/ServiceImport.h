#pragma once
// A service added from its address: its WSDL and every WSDL and schema it imports or includes,
// downloaded into a folder of its own under the services folder, with the locations rewritten to
// the local copies, committed at once or not at all (docs/import.md).

#include "catalogue/Catalogue.h"
#include "common/Parameters.h"
#include "xml/DescriptionFiles.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quendarix {

// What one import may cost. Real services stay far below these; they bound a hostile or broken
// server. The bytes are the loader's bounds (xml/DescriptionFiles.h), what the catalogue reads.
struct ImportLimits {
    std::size_t maxFiles = 200; // documents, the main WSDL included
    std::uint64_t maxFileBytes = xml::DescriptionBounds{}.maxFileBytes;   // one document
    std::uint64_t maxTotalBytes = xml::DescriptionBounds{}.maxTotalBytes; // all of the service
};

struct ImportOptions {
    std::filesystem::path servicesFolder; // made (0700) when missing
    bool replace = false;                 // replace a service folder of the same name
    ImportLimits limits;
    // Documents on another host, port or scheme than `url`'s are fetched only when their address
    // (as a refusal lists it, without user name and password) is here; the others are listed in
    // the refusal (errors::ImportElsewhere) once everything on the service's own server is read.
    std::set<std::string, std::less<>> allowedElsewhere;
    // Called once everything is staged and checked, before anything is committed, with the
    // interface names, the staged main file and the service's folder name: a throw leaves nothing
    // behind.
    std::function<void(const std::vector<std::string>& interfaces,
                       const std::filesystem::path& stagedMainFile, const std::string& name)>
        beforeCommit;
};

struct ImportResult {
    std::string name;                    // the service's folder and main file's stem
    std::filesystem::path folder;        // servicesFolder/name
    std::filesystem::path mainFile;      // folder/name.wsdl
    std::vector<std::string> interfaces; // as the catalogue reads them from mainFile
    std::size_t files = 0;               // documents downloaded
    std::uint64_t bytes = 0;             // bytes downloaded
};

// The user's services folder: $XDG_CONFIG_HOME/Brelim/services (default ~/.config/…). Throws
// LibraryError when no home folder is known.
std::filesystem::path ServicesFolder();

// Imports the service described at `url`, fetched with the transfer parameters of a call (proxy,
// TLS, client certificate, credentials when the server asks, "Timeout" for the whole import).
// Throws LibraryError for every failure, its message ending with "Nic nebylo přidáno."; nothing is
// left behind then.
ImportResult ImportService(std::string_view url, const Parameters& parameters,
                           const ImportOptions& options);

} // namespace quendarix
