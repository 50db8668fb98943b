/*
 * Builds the text of a Security header block that carries a user name with either the plain
 * password or a digest of it. Both public builders prepare a finished password element and hand it
 * to one shared helper, which escapes the user name and wraps everything. For the digest form the
 * caller supplies the nonce and the creation time, which go into the hash and into the XML alike.
 * No state is kept between calls.
 */
#include "soap/WsSecurity.h"

#include "common/LibraryError.h"
#include "common/Text.h"
#include "mime/Base64Stream.h"
#include "xml/XmlText.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <ctime>

namespace quendarix {

namespace {

// The longest a text can grow when escaped: "&#13;" for one byte.
constexpr std::size_t kMaxEscapedGrowth = 5;

// Only `user` is escaped here. `passwordElement` and `extra` go in as they are, so they must
// already be well-formed XML; they may use the wsse and wsu prefixes, which the outer element
// declares.
std::string SecurityElement(std::string_view user, std::string_view passwordElement,
                            std::string_view extra) {
    std::string xml;
    // Room for all of it first: the password element is copied once, never left behind in a
    // buffer given up as the text grows.
    xml.reserve(256 + kWsseNamespace.size() + kWsuNamespace.size() +
                kMaxEscapedGrowth * user.size() + passwordElement.size() + extra.size());
    xml += "<wsse:Security xmlns:wsse=\"";
    xml += kWsseNamespace;
    xml += "\" xmlns:wsu=\"";
    xml += kWsuNamespace;
    xml += "\"><wsse:UsernameToken><wsse:Username>";
    AppendEscapedText(xml, user);
    xml += "</wsse:Username>";
    xml += passwordElement;
    xml += extra;
    xml += "</wsse:UsernameToken></wsse:Security>";
    return xml;
}

} // namespace

std::string PasswordDigest(std::string_view nonce, std::string_view created,
                           std::string_view password) {
    std::string input;
    // The exact total, so the appends never reallocate and leave a part of the password in a freed
    // buffer.
    input.reserve(nonce.size() + created.size() + password.size());
    input.append(nonce).append(created).append(password);
    std::array<unsigned char, SHA_DIGEST_LENGTH> hash{};
    unsigned int length = 0;
    const bool ok =
        EVP_Digest(input.data(), input.size(), hash.data(), &length, EVP_sha1(), nullptr) == 1;
    // Before the result is tested, so that the throw below does not skip it.
    Wipe(input);
    if (!ok)
        throw LibraryError("Výpočet otisku hesla (SHA-1) selhal.");
    // The 20 bytes of a SHA-1 hash become 28 characters.
    return Base64Encode(
        {reinterpret_cast<const char*>(hash.data()), length}); // NOLINT(*-reinterpret-cast)
}

Nonce FreshNonce() {
    Nonce nonce{};
    // Anything but 1 is a failure; throwing keeps the all-zero array from being used as a nonce.
    if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1)
        throw LibraryError("Generátor náhodných čísel nevydal jednorázovou hodnotu (nonce).");
    return nonce;
}

std::string UtcTimestamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::array<char, 32> text{};
    // The text takes 20 characters for a four-digit year, as in 2024-01-31T08:05:09Z, and
    // fractions of a second are dropped.
    const std::size_t size = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return {text.data(), size};
}

std::string UsernameTokenText(std::string_view user, std::string_view password) {
    std::string passwordElement;
    // The fixed markup takes 39 characters, within the 64, and each password byte has room for its
    // longest escape, so the buffer is not reallocated while it holds the password.
    passwordElement.reserve(64 + kPasswordTextType.size() + kMaxEscapedGrowth * password.size());
    passwordElement += "<wsse:Password Type=\"";
    passwordElement += kPasswordTextType;
    passwordElement += "\">";
    AppendEscapedText(passwordElement, password);
    passwordElement += "</wsse:Password>";
    std::string xml = SecurityElement(user, passwordElement, {});
    // The returned text still holds the password, so clearing that copy is up to the caller.
    Wipe(passwordElement);
    return xml;
}

std::string UsernameTokenDigest(std::string_view user, std::string_view password,
                                const Nonce& nonce, std::string_view created) {
    const std::string_view nonceBytes(reinterpret_cast<const char*>(nonce.data()), // NOLINT
                                      nonce.size());
    std::string passwordElement = "<wsse:Password Type=\"";
    passwordElement += kPasswordDigestType;
    passwordElement += "\">";
    // The hash takes the raw nonce bytes and the unescaped `created`; the receiver gets the same
    // values back by decoding the Base64 and the XML escapes below.
    passwordElement += PasswordDigest(nonceBytes, created, password);
    passwordElement += "</wsse:Password>";
    std::string extra = "<wsse:Nonce EncodingType=\"";
    extra += kBase64BinaryType;
    extra += "\">";
    extra += Base64Encode(nonceBytes);
    extra += "</wsse:Nonce><wsu:Created>";
    AppendEscapedText(extra, created);
    extra += "</wsu:Created>";
    return SecurityElement(user, passwordElement, extra);
}

} // namespace quendarix
