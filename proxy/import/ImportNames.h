#pragma once
// Addresses and local names of an import: which addresses may be fetched, how a location in a
// document is resolved against the document's address, and the names the files get on disk. No
// name on disk comes from the server as it is: each one is cut down to a safe character set.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace quendarix::import {

// An absolute http or https address, as libcurl spells it, without its fragment.
struct WebAddress {
    std::string url;     // what is fetched, the key that makes each address fetched once
    std::string scheme;  // "http" or "https"
    std::string origin;  // scheme://host:port, for where credentials may go
    std::string display; // the address without user name and password, for messages
    std::string path;    // the path, as written (still %-encoded)
    std::string query;   // the query, without "?"; may be empty
};

// The address the user gave. Throws LibraryError (input type) for another scheme or a text that
// is not an absolute address.
WebAddress ParseStartAddress(std::string_view text);

// `location`, found in the document at `base`, resolved against it (RFC 3986). Throws LibraryError
// (catalogue type) naming the document for another scheme than http and https (a relative
// reference keeps the document's) and for a location that is not an address.
WebAddress ResolveLocation(const WebAddress& base, std::string_view location);

// A name for a file or folder on disk made of `text`: letters, digits, '-', '_', '.' and any
// non-ASCII UTF-8 character are kept, everything else becomes '_'; no leading dot (so neither
// hidden nor "." nor ".."), at most `maxBytes` bytes cut at a whole character. Empty when nothing
// usable remains.
std::string SafeName(std::string_view text, std::size_t maxBytes);

// The service's name from its address, when its description names no service: the last segment
// of the path without its extension, else the host.
std::string NameFromAddress(const WebAddress& address);

// Local file names, each unique within one folder (compared without letter case, so the folder
// also survives a copy to a case-insensitive file system).
class LocalNames {
public:
    // Reserves `name` as it is; false when it is taken.
    bool Reserve(const std::string& name);
    // A fresh name for the document at `address`: its last path segment and query made safe,
    // with `extension` (".wsdl", ".xsd") added unless it ends with ".wsdl" or ".xsd" already, and
    // "-2", "-3", … before the extension where the name is taken.
    std::string For(const WebAddress& address, std::string_view extension);

private:
    std::set<std::string, std::less<>> taken_; // lower case
};

} // namespace quendarix::import
