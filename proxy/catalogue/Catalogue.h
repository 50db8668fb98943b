#pragma once
// The service catalogue: interfaces (WSDL services with a SOAP port) and their methods (the
// operations of that port's binding), read from local WSDL files only.

#include "common/LibraryError.h"
#include "common/SoapVersion.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendarix {

// The WS-Addressing headers an operation's requests carry (catalogue/Addressing.h): none, those
// of WS-Addressing 1.0, or those of the 2004/08 submission.
enum class AddressingVersion : std::uint8_t { None, W3c, Submission };

struct Addressing {
    AddressingVersion version = AddressingVersion::None;
    bool required = false; // the description requires it (else it only allows it)
    std::string action;    // the input's action; empty when version is None
};

struct Operation {
    std::string name;
    std::string soapAction;     // may be empty
    std::string style;          // "document" or "rpc"
    std::string use;            // "literal" or "encoded"
    std::string inputNamespace; // rpc: the soap:body namespace of the input; may be empty
    Addressing addressing = {};
};

struct Interface {
    std::string name; // the wsdl:service name
    std::string portName;
    SoapVersion version = SoapVersion::Soap11;
    std::string address; // the port's soap:address location; may be empty
    std::string targetNamespace;
    std::filesystem::path wsdlFile;    // where the service is defined
    std::vector<Operation> operations; // in binding order
};

// A file (or a folder) that a listing left out, and why.
struct SkippedFile {
    std::filesystem::path file;
    int line = 0;       // the line of the fault in `file`; 0 when no line applies
    std::string reason; // a Czech sentence
};

// A listing found WSDL files and could use none of them: the message names each one.
struct CatalogueUnusable : LibraryError {
    explicit CatalogueUnusable(std::vector<SkippedFile> files);
    std::vector<SkippedFile> skipped;
};

// A service folder that the import is about to commit: listed as the entry `entry` of `folder`
// (in place of an entry of that name), its main file read from where it is staged.
struct StagedEntry {
    std::filesystem::path folder;
    std::string entry;
    std::filesystem::path mainFile;
};

class Catalogue {
public:
    // Reads, in `folders` in order, every *.wsdl file and the main file X/X.wsdl of every
    // subfolder X (hidden entries left out), in byte order of the entries' names. Each file is
    // judged on its own: one that cannot be used (not well-formed, not WSDL, an unclear service,
    // port, binding or operation, ...) is skipped and recorded in Skipped(), as is a folder that
    // cannot be listed. Throws CatalogueUnusable (type kTypeCatalogue) when something was skipped
    // and no file could be used. With `staged`, the listing is the one the import's commit will
    // make.
    static Catalogue Load(const std::vector<std::filesystem::path>& folders,
                          const StagedEntry* staged = nullptr);

    // The folders the library reads: $XDG_CONFIG_HOME/Brelim/services (default ~/.config), then
    // the bundled samples, found from the library's own file: the folder "samples" beside it in a
    // build tree, the package's data folder (share/brelim-plomik/samples) when installed.
    static std::vector<std::filesystem::path> DefaultFolders();

    [[nodiscard]] const std::vector<Interface>& Interfaces() const { return interfaces_; }
    // The names GetSupportedInterfaces lists, parallel to Interfaces() (see ListedNames.h).
    [[nodiscard]] const std::vector<std::string>& ListedNames() const { return listed_; }
    // The files and folders left out, in the order they were read.
    [[nodiscard]] const std::vector<SkippedFile>& Skipped() const { return skipped_; }

    // The interface `name` stands for: a listed name, a real name, or the beginning of one listed
    // name (the tool's cut; see MatchListed). Throws LibraryError for none or several.
    [[nodiscard]] const Interface& Find(std::string_view name) const;

private:
    std::vector<Interface> interfaces_;
    std::vector<std::string> listed_;
    std::vector<SkippedFile> skipped_;
};

// A service that a commit would hide, or that an existing one would hide: a lookup by a name that
// found `existing` before the commit would find another service (or none) after it, or the new
// service `added` is not listed since a file read earlier defines its name.
struct HiddenService {
    bool addedIsHidden = false; // true: `existing` keeps its name and `added` is not listed
    std::string added;          // the new service's name
    std::string existing;       // the service listed before, and its file
    std::filesystem::path existingFile;
};

// Compares the listing `before` the commit of a staged service folder with the listing `after`
// it (Catalogue::Load with the StagedEntry). `addedNames` are the staged service's interfaces,
// `stagedFolder` the folder they are read from, `entryFolder` the folder the commit takes (its
// old services are the ones replaced, so they may change). Every name by which a service was
// found before (its listed name, its real name and the cuts of both) must find that same service
// after; every added service must be listed. Returns the first service that breaks this.
std::optional<HiddenService> FindHidden(const Catalogue& before, const Catalogue& after,
                                        const std::vector<std::string>& addedNames,
                                        const std::filesystem::path& stagedFolder,
                                        const std::filesystem::path& entryFolder);

// The names GetSupportedMethods lists for the operations of `service`, in binding order.
std::vector<std::string> ListedMethods(const Interface& service);

// The text of GetCatalogueReport: one line "<line> TAB <file> TAB <reason> LF" per skipped file,
// control characters, backslashes and bytes that are not UTF-8 written as C escapes (\t, \n,
// \\, \xHH).
std::string CatalogueReport(const std::vector<SkippedFile>& skipped);
// One field of such a line, escaped so.
std::string EscapedReportField(std::string_view text);

} // namespace quendarix
