/*
 * Judges an address by having libcurl parse it and reading the parts back. An address with no "@"
 * is answered false at once; for any other a parser object is built for that one call, loads the
 * library, looks up its functions and puts the address into a URL handle. A missing library or
 * function raises a Failure, while an address the parser rejects gives false.
 */
#include "AddressCheck.h"

#include "Failure.h"
#include "base/DynamicLibrary.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace plomik::cli {

namespace {

// The functions of libcurl's URL parser, from the loaded library.
class CurlUrlParser {
public:
    CurlUrlParser() : library_("libcurl.so.4") {
        if (!library_.IsLoaded())
            throw Failure(kExitLibraryNotLoadable,
                          "nelze načíst knihovnu libcurl.so.4, podle které se posuzuje adresa: " +
                              library_.LoadError());
        Bind("curl_url", url_);
        Bind("curl_url_set", set_);
        Bind("curl_url_get", get_);
        Bind("curl_url_cleanup", cleanup_);
        Bind("curl_free", free_);
    }

    // user:@host is true at the first test, since an empty password part is still present. For
    // a%3Ab@host libcurl finds no password, but the decoded user name is a:b and its colon makes
    // the answer true.
    bool HasPassword(const std::string& address) const {
        const std::unique_ptr<CURLU, decltype(cleanup_)> url(url_(), cleanup_);
        if (!url)
            throw std::bad_alloc();
        // The flags of libcurl's own reading of a transfer's URL and proxy: a scheme guessed
        // when there is none, any scheme, the path as it is, spaces allowed.
        const unsigned int flags =
            CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE;
        if (set_(url.get(), CURLUPART_URL, address.c_str(), flags) != CURLUE_OK)
            return false;
        if (Has(url.get(), CURLUPART_PASSWORD, 0))
            return true;
        char* user = nullptr;
        if (get_(url.get(), CURLUPART_USER, &user, CURLU_URLDECODE) != CURLUE_OK || user == nullptr)
            return false;
        // The search comes before the overwrite, because the view points into the same buffer. The
        // overwrite comes before the release, so that the name does not linger in freed memory.
        const bool colon = std::string_view(user).find(':') != std::string_view::npos;
        ::explicit_bzero(user, std::strlen(user));
        free_(user);
        return colon;
    }

private:
    template <typename Fn> void Bind(const char* name, Fn& slot) {
        slot = library_.Function<Fn>(name);
        if (slot == nullptr)
            throw Failure(kExitLibraryNotLoadable,
                          std::string("knihovně libcurl.so.4 chybí funkce ") + name);
    }

    bool Has(CURLU* url, CURLUPart part, unsigned int flags) const {
        char* value = nullptr;
        if (get_(url, part, &value, flags) != CURLUE_OK || value == nullptr)
            return false;
        ::explicit_bzero(value, std::strlen(value));
        free_(value);
        return true;
    }

    // The pointers below lead into this library and are of use only while it stays loaded.
    DynamicLibrary library_;
    decltype(&::curl_url) url_ = nullptr;
    decltype(&::curl_url_set) set_ = nullptr;
    decltype(&::curl_url_get) get_ = nullptr;
    decltype(&::curl_url_cleanup) cleanup_ = nullptr;
    decltype(&::curl_free) free_ = nullptr;
};

} // namespace

bool HasPasswordInAddress(std::string_view address) {
    if (address.find('@') == std::string_view::npos)
        return false;
    const CurlUrlParser parser;
    return parser.HasPassword(std::string(address));
}

} // namespace plomik::cli
