#pragma once
// The two SOAP versions and the envelope namespaces that tell them apart.
#include <optional>
#include <string_view>

namespace quendarix {

enum class SoapVersion { Soap11, Soap12 };

inline constexpr std::string_view kSoap11Namespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kSoap12Namespace = "http://www.w3.org/2003/05/soap-envelope";

constexpr std::string_view EnvelopeNamespace(SoapVersion version) {
    return version == SoapVersion::Soap12 ? kSoap12Namespace : kSoap11Namespace;
}

// The version whose envelope namespace `uri` is; nothing for any other namespace.
constexpr std::optional<SoapVersion> VersionOfNamespace(std::string_view uri) {
    if (uri == kSoap11Namespace)
        return SoapVersion::Soap11;
    if (uri == kSoap12Namespace)
        return SoapVersion::Soap12;
    return std::nullopt;
}

} // namespace quendarix
