/*
 * Tells local paths from references with a scheme or host and decodes them by text work alone;
 * only the file identity asks the file system.
 */
#include "common/LocalReference.h"

#include <cctype>
#include <system_error>

namespace quendarix {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

} // namespace

bool IsLocalPath(std::string_view location) {
    if (location.starts_with("//")) {
        return false;
    }
    if (location.empty() || !std::isalpha(static_cast<unsigned char>(location.front()))) {
        return true;
    }
    // A colon met while all characters so far could belong to a scheme marks one: "urn:x" is
    // refused, while "a/b:c" is local because the slash comes first.
    for (const char c : location) {
        if (c == ':') {
            return false;
        }
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return true;
        }
    }
    return true;
}

std::string PathOfReference(std::string_view location) {
    // Cut before decoding, so an escaped "%23" stays in the path as "#". Decoding is a single
    // pass: "%2520" gives "%20".
    location = location.substr(0, location.find_first_of("?#"));
    std::string path;
    for (std::size_t i = 0; i < location.size(); ++i) {
        if (location[i] == '%' && i + 2 < location.size() && HexValue(location[i + 1]) >= 0 &&
            HexValue(location[i + 2]) >= 0) {
            path += static_cast<char>(HexValue(location[i + 1]) * 16 + HexValue(location[i + 2]));
            i += 2;
        } else {
            path += location[i];
        }
    }
    return path;
}

std::filesystem::path FileIdentity(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(file, error);
    // canonical() fails for a file that does not exist; the fallback then tidies "." and ".." by
    // text, without resolving symbolic links.
    return error ? std::filesystem::absolute(file, error).lexically_normal() : canonical;
}

} // namespace quendarix
