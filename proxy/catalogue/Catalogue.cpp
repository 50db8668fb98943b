#include "catalogue/Catalogue.h"

#include "catalogue/CatalogueErrors.h"
#include "catalogue/ListedNames.h"
#include "catalogue/Wsdl.h"

#include "base/Hex.h"
#include "base/TextCut.h"
#include "base/Utf8.h"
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

// The files a folder offers, in byte order of the entries' names: every regular file named
// *.wsdl, and for every subfolder X the main file X/X.wsdl of a service imported there (the other
// files of the subfolder are reached through its imports). Hidden entries (editor backups,
// locks, the import's work in progress) are left out, as a shell's * would. Throws
// FolderUnreadable for a folder that exists but cannot be listed. `staged` takes the place of its
// entry when it belongs to this folder.
std::vector<fs::path> WsdlFilesIn(const fs::path& folder, const StagedEntry* staged) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (error && error != std::errc::no_such_file_or_directory &&
        error != std::errc::not_a_directory) {
        throw errors::FolderUnreadable(folder, error.message());
    }
    if (!fs::is_directory(status)) {
        return {}; // a folder that does not exist adds no interfaces
    }
    std::vector<std::pair<std::string, fs::path>> files;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::path& path = it->path();
        std::string name = path.filename().string();
        if (name.starts_with('.')) {
            continue;
        }
        std::error_code kindError;
        if (path.extension() == ".wsdl" && it->is_regular_file(kindError)) {
            files.emplace_back(std::move(name), path);
        } else if (it->is_directory(kindError)) {
            fs::path main = path / (name + ".wsdl");
            const fs::file_status mainStatus = fs::status(main, kindError);
            // A main file that cannot be looked at is read all the same: reading it says why.
            if (fs::is_regular_file(mainStatus) ||
                (kindError && kindError != std::errc::no_such_file_or_directory)) {
                files.emplace_back(std::move(name), std::move(main));
            }
        }
    }
    if (error) {
        throw errors::FolderUnreadable(folder, error.message());
    }
    if (staged != nullptr && folder.lexically_normal() == staged->folder.lexically_normal()) {
        std::erase_if(files, [&](const auto& item) { return item.first == staged->entry; });
        files.emplace_back(staged->entry, staged->mainFile);
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<fs::path> paths;
    paths.reserve(files.size());
    for (auto& [name, path] : files) {
        paths.push_back(std::move(path));
    }
    return paths;
}

std::vector<std::string> Reasons(const std::vector<SkippedFile>& skipped) {
    std::vector<std::string> reasons;
    reasons.reserve(skipped.size());
    for (const SkippedFile& item : skipped) {
        reasons.push_back(item.reason);
    }
    return reasons;
}

void AppendHex(std::string& out, unsigned char byte) {
    out += "\\x";
    base::AppendHex(out, byte);
}

// A report field: control characters (C0, DEL and C1), a backslash and bytes that are not UTF-8
// written as C escapes, so that the field holds neither a tab nor a line break.
std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = base::Utf8SequenceLength(text.substr(at));
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (length == 0 || byte < 0x20 || byte == 0x7F) {
            AppendHex(out, byte);
        } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            AppendHex(out, byte); // U+0080 to U+009F
            AppendHex(out, static_cast<unsigned char>(text[at + 1]));
        } else {
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        at += length == 0 ? 1 : length;
    }
    return out;
}

} // namespace

CatalogueUnusable::CatalogueUnusable(std::vector<SkippedFile> files)
    : LibraryError(errors::NothingUsable(Reasons(files))), skipped(std::move(files)) {}

Catalogue Catalogue::Load(const std::vector<std::filesystem::path>& folders,
                          const StagedEntry* staged) {
    Catalogue catalogue;
    std::set<std::string, std::less<>> names;
    bool anyRead = false;
    for (const fs::path& folder : folders) {
        std::vector<fs::path> files;
        try {
            files = WsdlFilesIn(folder, staged);
        } catch (const LibraryError& error) {
            catalogue.skipped_.push_back({folder, 0, error.what()});
            continue;
        }
        for (const fs::path& file : files) {
            std::vector<Interface> interfaces;
            try {
                interfaces = wsdl::ReadInterfaces(file);
            } catch (const errors::FileError& error) {
                catalogue.skipped_.push_back({file, error.entryLine, error.what()});
                continue;
            } catch (const LibraryError& error) {
                catalogue.skipped_.push_back({file, 0, error.what()});
                continue;
            }
            anyRead = true;
            for (Interface& item : interfaces) {
                // The first definition of a name wins: the user's folder shadows the samples, and a
                // service reached again through another file's import is not listed twice.
                if (names.insert(item.name).second) {
                    catalogue.interfaces_.push_back(std::move(item));
                }
            }
        }
    }
    if (!anyRead && !catalogue.skipped_.empty()) {
        throw CatalogueUnusable(std::move(catalogue.skipped_));
    }
    std::vector<std::string> realNames;
    realNames.reserve(catalogue.interfaces_.size());
    for (const Interface& item : catalogue.interfaces_) {
        realNames.push_back(item.name);
    }
    catalogue.listed_ = quendarix::ListedNames(realNames, kInterfaceNameBytes);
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
    std::vector<std::string> realNames;
    realNames.reserve(interfaces_.size());
    for (const Interface& item : interfaces_) {
        realNames.push_back(item.name);
    }
    const std::vector<std::size_t> matches =
        MatchListed(listed_, realNames, name, kInterfaceNameBytes);
    if (matches.size() == 1) {
        return interfaces_[matches.front()];
    }
    if (matches.empty()) {
        throw errors::UnknownInterface(name);
    }
    std::vector<std::string> names;
    names.reserve(matches.size());
    for (const std::size_t match : matches) {
        names.push_back(listed_[match]);
    }
    throw errors::AmbiguousInterface(name, names);
}

namespace {

bool IsWithin(const fs::path& file, const fs::path& folder) {
    const fs::path normalFile = file.lexically_normal();
    const fs::path normalFolder = folder.lexically_normal();
    return !normalFolder.empty() && std::mismatch(normalFolder.begin(), normalFolder.end(),
                                                  normalFile.begin(), normalFile.end())
                                            .first == normalFolder.end();
}

// The one item `key` finds in `catalogue`, as Find() finds it; nullptr for none or several.
const Interface* FoundBy(const Catalogue& catalogue, std::string_view key) {
    const auto& items = catalogue.Interfaces();
    std::vector<std::string> realNames;
    realNames.reserve(items.size());
    for (const Interface& item : items) {
        realNames.push_back(item.name);
    }
    const std::vector<std::size_t> matches =
        MatchListed(catalogue.ListedNames(), realNames, key, kInterfaceNameBytes);
    return matches.size() == 1 ? &items[matches.front()] : nullptr;
}

bool SameService(const Interface& a, const Interface& b) {
    return a.name == b.name && a.wsdlFile.lexically_normal() == b.wsdlFile.lexically_normal();
}

} // namespace

std::optional<HiddenService> FindHidden(const Catalogue& before, const Catalogue& after,
                                        const std::vector<std::string>& addedNames,
                                        const std::filesystem::path& stagedFolder,
                                        const std::filesystem::path& entryFolder) {
    // An added service that an earlier file's service of the same name keeps from the list.
    for (const std::string& name : addedNames) {
        const auto& items = after.Interfaces();
        const auto item = std::find_if(items.begin(), items.end(),
                                       [&](const Interface& each) { return each.name == name; });
        if (item != items.end() && !IsWithin(item->wsdlFile, stagedFolder)) {
            return HiddenService{true, name, item->name, item->wsdlFile};
        }
    }
    // A service listed before that a name of its own would no longer find.
    const auto& items = before.Interfaces();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Interface& existing = items[i];
        if (IsWithin(existing.wsdlFile, entryFolder)) {
            continue; // the folder the commit replaces
        }
        const std::string& listed = before.ListedNames()[i];
        for (const std::string_view key :
             {std::string_view(listed), std::string_view(existing.name),
              base::CutUtf8(listed, kInterfaceNameBytes),
              base::CutUtf8(existing.name, kInterfaceNameBytes)}) {
            if (FoundBy(before, key) != &existing) {
                continue; // this name did not find it before either
            }
            const Interface* now = FoundBy(after, key);
            if (now != nullptr && SameService(*now, existing)) {
                continue;
            }
            std::string added =
                now != nullptr && IsWithin(now->wsdlFile, stagedFolder) ? now->name : std::string();
            if (added.empty()) {
                for (const std::string& name : addedNames) {
                    added += (added.empty() ? "" : ", ") + name;
                }
            }
            return HiddenService{false, std::move(added), existing.name, existing.wsdlFile};
        }
    }
    return std::nullopt;
}

std::vector<std::string> ListedMethods(const Interface& service) {
    std::vector<std::string> names;
    names.reserve(service.operations.size());
    for (const Operation& operation : service.operations) {
        names.push_back(operation.name);
    }
    return ListedNames(names, kMethodNameBytes);
}

std::string EscapedReportField(std::string_view text) {
    return Escaped(text);
}

std::string CatalogueReport(const std::vector<SkippedFile>& skipped) {
    std::string report;
    for (const SkippedFile& item : skipped) {
        report += std::to_string(item.line) + "\t" + Escaped(item.file.native()) + "\t" +
                  Escaped(item.reason) + "\n";
    }
    return report;
}

} // namespace quendarix
