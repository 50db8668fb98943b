#pragma once
// Reading one WSDL 1.1 file, with the local files it imports, into catalogue interfaces.

#include "catalogue/Catalogue.h"

#include <filesystem>
#include <vector>

namespace quendarix::wsdl {

// The interfaces of the services defined in `file` and in the files it imports (in the order the
// documents were loaded, services in document order). Throws LibraryError (catalogue type) for a
// file that cannot be read, is not well-formed, is not WSDL, imports a remote document or names a
// binding that none of the documents defines.
std::vector<Interface> ReadInterfaces(const std::filesystem::path& file);

} // namespace quendarix::wsdl
