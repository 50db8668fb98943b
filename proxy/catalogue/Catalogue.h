#pragma once
// The service catalogue: interfaces (WSDL services with a SOAP port) and their methods (the
// operations of that port's binding), read from local WSDL files only.

#include "common/LibraryError.h"
#include "common/SoapVersion.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quendarix {

struct Operation {
    std::string name;
    std::string soapAction;     // may be empty
    std::string style;          // "document" or "rpc"
    std::string use;            // "literal" or "encoded"
    std::string inputNamespace; // rpc: the soap:body namespace of the input; may be empty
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

// The names GetSupportedMethods lists for the operations of `service`, in binding order.
std::vector<std::string> ListedMethods(const Interface& service);

// The text of GetCatalogueReport: one line "<line> TAB <file> TAB <reason> LF" per skipped file,
// control characters, backslashes and bytes that are not UTF-8 written as C escapes (\t, \n,
// \\, \xHH).
std::string CatalogueReport(const std::vector<SkippedFile>& skipped);

} // namespace quendarix
