/*
 * Turns the addresses met during an import into one normalised form and derives names for the disk
 * from them. ParseStartAddress() and ResolveLocation() load text into a libcurl URL handle, and
 * Describe() reads it back as a WebAddress, whose `url` identifies a document and whose `origin`
 * decides where credentials go. The first reports faults as the user's input, the second as faults
 * of the document. Names pass through SafeName(), and LocalNames remembers those handed out, so a
 * fixed name such as the main file's must be reserved before For() is called.
 */
#include "import/ImportNames.h"

#include "common/HeaderValue.h"
#include "common/Text.h"
#include "common/Untrusted.h"
#include "import/ImportErrors.h"

#include "base/TextCut.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace quendarix::import {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// Owns a string that curl_url_get() allocated and that must go back through curl_free(). Copying
// is deleted because two owners would free it twice; curl_free() accepts the initial null.
struct CurlText {
    char* text = nullptr;
    CurlText() = default;
    CurlText(const CurlText&) = delete;
    CurlText& operator=(const CurlText&) = delete;
    ~CurlText() { curl_free(text); }
};

Url NewUrl() {
    Url url(curl_url());
    if (!url)
        throw std::bad_alloc();
    return url;
}

// A part the address doesn't have is an error code in libcurl and becomes nullopt here, so the
// caller decides whether it is required or has a default.
std::optional<std::string> Part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
    CurlText value;
    if (curl_url_get(url, part, &value.text, flags) != CURLUE_OK || value.text == nullptr)
        return std::nullopt;
    return std::string(value.text);
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The lambda takes an unsigned char because std::tolower() is undefined for negative values,
    // which bytes of UTF-8 letters can be as plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The scheme of an absolute reference (RFC 3986: a letter, then letters, digits, "+-."; then a
// colon), lower case; nullopt for a relative one. "C:\x" counts as the scheme "c".
std::optional<std::string> SchemeOf(std::string_view reference) {
    if (reference.empty() || std::isalpha(static_cast<unsigned char>(reference.front())) == 0)
        return std::nullopt;
    // Any character not allowed in a scheme ends the search: "a/b:c" stops at the slash and is
    // relative, "types.xsd" ends without a colon and is relative too, but "localhost:8080/x"
    // yields "localhost".
    for (std::size_t i = 1; i < reference.size(); ++i) {
        const auto c = static_cast<unsigned char>(reference[i]);
        if (c == ':')
            return Lower(reference.substr(0, i));
        if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    return std::nullopt;
}

// Expects lower case, as SchemeOf() and Describe() deliver it.
bool IsWebScheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https";
}

// The parts of a parsed address; nullopt when libcurl cannot spell it again.
std::optional<WebAddress> Describe(CURLU* url) {
    // The fragment names a place inside a document; the document is the same.
    curl_url_set(url, CURLUPART_FRAGMENT, nullptr, 0);
    // Read before user name and password are removed below, so `url` keeps them for the transfer.
    auto whole = Part(url, CURLUPART_URL);
    auto scheme = Part(url, CURLUPART_SCHEME);
    auto host = Part(url, CURLUPART_HOST);
    auto port = Part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!whole || !scheme || !host || !port)
        return std::nullopt;
    WebAddress address;
    address.url = std::move(*whole);
    address.scheme = Lower(*scheme);
    address.origin = address.scheme + "://" + Lower(*host) + ":" + *port;
    address.path = Part(url, CURLUPART_PATH).value_or("/");
    address.query = Part(url, CURLUPART_QUERY).value_or("");
    // Changes only the handle; `address.url` is already a copy.
    curl_url_set(url, CURLUPART_USER, nullptr, 0);
    curl_url_set(url, CURLUPART_PASSWORD, nullptr, 0);
    address.display = Part(url, CURLUPART_URL).value_or(address.url);
    return address;
}

// Without the white space that an xs:anyURI may carry around it.
std::string_view TrimSpace(std::string_view text) {
    // These are the four white space characters of XML. Line breaks around a location go before
    // the check for control characters, so only one inside it is refused.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The size is tested first, since the subtraction would wrap around for a text shorter than the
// suffix.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// Bounds the stem alone; a number and the extension come on top, as in 80 + 2 + 5 = 87 bytes for
// "-2.wsdl".
constexpr std::size_t kMaxStemBytes = 80;

} // namespace

WebAddress ParseStartAddress(std::string_view text) {
    text = Trim(text);
    if (HasControlCharacter(text))
        throw errors::ImportUrlInvalid(text);
    // Tested before libcurl sees the text, to tell the two mistakes apart: "example.com/a" has no
    // scheme and is invalid, "example.com:80/a" is refused for the scheme "example.com".
    const std::optional<std::string> scheme = SchemeOf(text);
    if (!scheme)
        throw errors::ImportUrlInvalid(text);
    if (!IsWebScheme(*scheme))
        throw errors::ImportSchemeRefused(text, *scheme);
    const Url url = NewUrl();
    // The copy supplies the terminating null that libcurl needs and a string view doesn't promise.
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK)
        throw errors::ImportUrlInvalid(text);
    std::optional<WebAddress> address = Describe(url.get());
    if (!address || !IsWebScheme(address->scheme))
        throw errors::ImportUrlInvalid(text);
    return std::move(*address);
}

WebAddress ResolveLocation(const WebAddress& base, std::string_view location) {
    location = TrimSpace(location);
    if (HasControlCharacter(location))
        throw errors::ImportLocationInvalid(base.display, location);
    if (location.starts_with('#'))
        return base; // a place inside the same document (RFC 3986, 5.2.2: the base without it)
    // A relative location has no scheme and passes; it takes over the one of the base below.
    if (const std::optional<std::string> scheme = SchemeOf(location);
        scheme && !IsWebScheme(*scheme))
        throw errors::ImportLocationSchemeRefused(base.display, location, *scheme);
    const Url url = NewUrl();
    if (curl_url_set(url.get(), CURLUPART_URL, base.url.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, std::string(location).c_str(), 0) != CURLUE_OK)
        throw errors::ImportLocationInvalid(base.display, location);
    std::optional<WebAddress> address = Describe(url.get());
    if (!address)
        throw errors::ImportLocationInvalid(base.display, location);
    if (!IsWebScheme(address->scheme))
        throw errors::ImportLocationSchemeRefused(base.display, location, address->scheme);
    return std::move(*address);
}

// Works in steps that depend on their order: replace, repair the UTF-8, replace again, cut. "../a
// b" becomes "_._a_b": the first dot has nothing before it and turns into '_', the second one
// stays.
std::string SafeName(std::string_view text, std::size_t maxBytes) {
    std::string name;
    name.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = byte >= 0x80 || std::isalnum(byte) != 0 || c == '-' || c == '_' ||
                          (c == '.' && !name.empty());
        name += kept ? c : '_';
    }
    // Non-ASCII bytes are kept only as whole, valid UTF-8 characters.
    name = Sanitize(name, name.size());
    // Sanitize() may leave or insert ASCII characters outside the allowed set, so they are
    // filtered once more.
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x80 &&
            std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '_' && c != '.')
            c = '_';
    }
    name = std::string(base::CutUtf8(name, maxBytes));
    if (name.find_first_not_of("_.") == std::string::npos)
        return {};
    return name;
}

std::string NameFromAddress(const WebAddress& address) {
    std::string_view path = address.path;
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    // Without a slash find_last_of() returns npos, and npos + 1 wraps to 0, so the whole path is
    // the segment.
    std::string_view segment = path.substr(path.find_last_of('/') + 1);
    // Cuts at the first dot, so "Orders.v2.wsdl" gives "Orders"; a dot in first place is no
    // extension and cuts nothing.
    if (const auto dot = segment.find('.'); dot != std::string_view::npos && dot > 0)
        segment = segment.substr(0, dot);
    std::string name = SafeName(segment, kMaxStemBytes);
    if (name.empty()) {
        const Url url = NewUrl();
        if (curl_url_set(url.get(), CURLUPART_URL, address.url.c_str(), 0) == CURLUE_OK)
            name = SafeName(Part(url.get(), CURLUPART_HOST).value_or(""), kMaxStemBytes);
    }
    return name;
}

bool LocalNames::Reserve(const std::string& name) {
    return taken_.insert(Lower(name)).second;
}

// For the path "/a/Service.svc", the query "xsd=xsd0" and the extension ".xsd" the name is
// "Service.svc_xsd_xsd0.xsd".
std::string LocalNames::For(const WebAddress& address, std::string_view extension) {
    std::string_view path = address.path;
    std::string_view segment = path.substr(path.find_last_of('/') + 1);
    std::string stem(segment);
    if (!address.query.empty())
        stem += "_" + address.query;
    std::string suffix(extension);
    // A known ending is taken off before the stem is cut to length, so the cut can't damage it,
    // and it keeps its spelling: "Types.XSD" stays ".XSD".
    for (const std::string_view known : {".wsdl", ".xsd"}) {
        if (EndsWithNoCase(stem, known)) {
            suffix = stem.substr(stem.size() - known.size());
            stem.resize(stem.size() - known.size());
            break;
        }
    }
    stem = SafeName(stem, kMaxStemBytes);
    if (stem.empty())
        stem = "soubor";
    // Ends at the first free name, which is also reserved by the test: with "a.xsd" taken, the
    // next is "a-2.xsd". Calling twice for one address therefore gives two names, so the caller
    // has to remember the first.
    for (int number = 1;; ++number) {
        std::string name = stem;
        if (number > 1)
            name.append("-").append(std::to_string(number));
        name += suffix;
        if (Reserve(name))
            return name;
    }
}

} // namespace quendarix::import
