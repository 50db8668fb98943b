#include "catalogue/Catalogue.h"

#include "catalogue/CatalogueErrors.h"
#include "catalogue/Wsdl.h"
#include "common/NameLookup.h"

#include "base/XdgFolders.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <set>
#include <system_error>

namespace quendarix {

namespace {

namespace fs = std::filesystem;

// Empty when no home folder is known: the current directory is never searched instead.
fs::path UserFolder() {
    const fs::path config = base::XdgFolder("XDG_CONFIG_HOME", ".config");
    return config.empty() ? fs::path() : config / "Brelim" / "services";
}

// The file this code was linked into: the client library when it is loaded as one, the
// executable when the catalogue is linked straight into a program.
fs::path OwnFile() {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<const void*>(&OwnFile), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) == 0 ||
        !map || !map->l_name) {
        return {};
    }
    std::error_code error;
    if (*map->l_name == '\0') {
        // The main program has no name in its link map; its file is found through /proc.
        fs::path executable = fs::read_symlink("/proc/self/exe", error);
        return error ? fs::path() : executable;
    }
    fs::path file = fs::absolute(map->l_name, error);
    return error ? fs::path() : file;
}

// The bundled samples: in a build tree the folder beside the library; installed, the package's
// data folder, reached from the library's folder by a relative path fixed at build time. The
// build tree's folder is named when neither exists (it adds nothing then).
fs::path SamplesFolder(const fs::path& ownFolder) {
    fs::path beside = ownFolder / "samples";
    std::error_code error;
    if (fs::is_directory(beside, error)) {
        return beside;
    }
    fs::path installed = fs::weakly_canonical(ownFolder / QUENDARIX_INSTALLED_SAMPLES, error);
    if (!error && fs::is_directory(installed, error)) {
        return installed;
    }
    return beside;
}

std::vector<fs::path> WsdlFilesIn(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return {}; // a folder that does not exist adds no interfaces
    }
    std::vector<fs::path> files;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        // Hidden files (editor backups, locks) are left out, as a shell's *.wsdl would.
        if (name.starts_with('.') || path.extension() != ".wsdl") {
            continue;
        }
        std::error_code kindError;
        if (it->is_regular_file(kindError)) {
            files.push_back(path);
        }
    }
    if (error) {
        throw errors::FolderUnreadable(folder, error.message());
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().native() < b.filename().native();
    });
    return files;
}

} // namespace

Catalogue Catalogue::Load(const std::vector<std::filesystem::path>& folders) {
    Catalogue catalogue;
    std::set<std::string, std::less<>> names;
    for (const fs::path& folder : folders) {
        for (const fs::path& file : WsdlFilesIn(folder)) {
            for (Interface& item : wsdl::ReadInterfaces(file)) {
                // The first definition of a name wins: the user's folder shadows the samples, and a
                // service reached again through another file's import is not listed twice.
                if (names.insert(item.name).second) {
                    catalogue.interfaces_.push_back(std::move(item));
                }
            }
        }
    }
    return catalogue;
}

std::vector<std::filesystem::path> Catalogue::DefaultFolders() {
    std::vector<fs::path> folders;
    if (fs::path user = UserFolder(); !user.empty()) {
        folders.push_back(std::move(user));
    }
    if (const fs::path own = OwnFile(); !own.empty()) {
        folders.push_back(SamplesFolder(own.parent_path()));
    }
    return folders;
}

const Interface& Catalogue::Find(std::string_view name) const {
    if (name.empty()) {
        throw errors::UnknownInterface(name);
    }
    const auto matches = NameMatches(
        interfaces_, name, [](const Interface& item) -> const std::string& { return item.name; });
    if (matches.size() == 1) {
        return *matches.front();
    }
    if (matches.empty()) {
        throw errors::UnknownInterface(name);
    }
    std::vector<std::string> names;
    for (const Interface* match : matches) {
        names.push_back(match->name);
    }
    throw errors::AmbiguousInterface(name, names);
}

} // namespace quendarix
