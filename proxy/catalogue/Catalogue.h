#pragma once
// The service catalogue: interfaces (WSDL services with a SOAP port) and their methods (the
// operations of that port's binding), read from local WSDL files only.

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

class Catalogue {
public:
    // Reads every *.wsdl in `folders`, in order (files of one folder sorted by name). Throws
    // LibraryError (type kTypeCatalogue) for a file that is not well-formed or not WSDL, naming the
    // file (and the line of a parse error).
    static Catalogue Load(const std::vector<std::filesystem::path>& folders);

    // The folders the library reads: $XDG_CONFIG_HOME/Brelim/services (default ~/.config), then
    // the bundled samples, found from the library's own file: the folder "samples" beside it in a
    // build tree, the package's data folder (share/brelim-plomik/samples) when installed.
    static std::vector<std::filesystem::path> DefaultFolders();

    [[nodiscard]] const std::vector<Interface>& Interfaces() const { return interfaces_; }

    // The exact name, else the one interface whose name begins with `name`; throws LibraryError
    // for none or several.
    [[nodiscard]] const Interface& Find(std::string_view name) const;

private:
    std::vector<Interface> interfaces_;
};

} // namespace quendarix
