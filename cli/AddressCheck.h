#pragma once
// Whether an address on the command line carries a password, judged as libcurl reads it: the
// library hands URL and proxy to libcurl, which sends the user information of any spelling it
// accepts ("http:/user:secret@host" with one slash, "user:secret@proxy" without a scheme) as
// Basic credentials before any challenge. So plomik asks libcurl's own URL parser (curl_url),
// loaded the way the library loads it: by its name "libcurl.so.4", at the first address that
// holds an "@" (without one there is no user information, and nothing is loaded).

#include <string_view>

namespace plomik::cli {

// True when libcurl reads a password in `address` (also an empty one, and a colon in the
// decoded user name, which Basic authentication reads as the start of a password). An address
// that libcurl cannot read at all is left to the library, which refuses it before sending
// anything. Throws a Failure (exit status 3) when libcurl cannot be loaded.
[[nodiscard]] bool HasPasswordInAddress(std::string_view address);

} // namespace plomik::cli
