#pragma once
// The WS-Security UsernameToken header block (OASIS Username Token Profile 1.0).

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quendarix {

inline constexpr std::string_view kWsseNamespace =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
inline constexpr std::string_view kWsuNamespace =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
inline constexpr std::string_view kPasswordTextType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0"
    "#PasswordText";
inline constexpr std::string_view kPasswordDigestType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0"
    "#PasswordDigest";
inline constexpr std::string_view kBase64BinaryType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0"
    "#Base64Binary";

using Nonce = std::array<unsigned char, 16>;

// Base64(SHA-1(nonce + created + password)), nonce as raw bytes.
std::string PasswordDigest(std::string_view nonce, std::string_view created,
                           std::string_view password);

// 16 bytes from the operating system's CSPRNG (through OpenSSL).
Nonce FreshNonce();

// "YYYY-MM-DDThh:mm:ssZ", UTC.
std::string UtcTimestamp(std::chrono::system_clock::time_point when);

// The wsse:Security element with a UsernameToken: PasswordText, or PasswordDigest with the given
// nonce and creation time. Declares its own namespaces, so it can stand in any SOAP header.
std::string UsernameTokenText(std::string_view user, std::string_view password);
std::string UsernameTokenDigest(std::string_view user, std::string_view password,
                                const Nonce& nonce, std::string_view created);

} // namespace quendarix
