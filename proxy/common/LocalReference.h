#pragma once
// Following a reference from one local description file to another (a WSDL import, a schema's
// import or include): only local paths are followed, the network never.

#include <filesystem>
#include <string>
#include <string_view>

namespace quendarix {

// False for a URI reference with a scheme (http:, https:, file:, ...) or an authority
// ("//host/..."): only local paths are followed.
bool IsLocalPath(std::string_view location);

// The file path of a relative URI reference: no query or fragment, percent escapes decoded.
std::string PathOfReference(std::string_view location);

// The identity of a file for cycle detection: the same file reached by two spellings is one.
std::filesystem::path FileIdentity(const std::filesystem::path& file);

} // namespace quendarix
