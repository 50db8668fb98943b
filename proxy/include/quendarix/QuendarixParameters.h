/*
 * The twenty named parameters of SetParameter and GetParameter: the library's whole vocabulary,
 * in the order in which the tool sets them before every call. Names are exact and
 * case-sensitive. Every value is a text; where the library gives an empty text a value of its
 * own, `whenEmpty` holds it.
 *
 * C++ only, constants only: the library, the tool's run and the benchmark all take the names from
 * this one table.
 */
#ifndef BRELIM_QUENDARIX_PARAMETERS_H
#define BRELIM_QUENDARIX_PARAMETERS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quendarix {

enum class Param : std::uint8_t {
    RequestData,
    TicketData,
    Method,
    Url,
    User,
    Pwd,
    InputFile,
    OutputFile,
    TicketFile,
    RequestBinaryFile,
    CertificateFile,
    CertificateThumbprint,
    Timeout,
    Proxy,
    MaxMessageSize,
    PasswordSecurity,
    AllowUnstrustedSslCertificate,
    UseMtom,
    UseMtomFiles,
    SecurityProtocol,
};

// The limits that an empty "Timeout" and "MaxMessageSize" stand for, and the longest time-out.
inline constexpr long kDefaultTimeoutSeconds = 60;
inline constexpr long kMaxTimeoutSeconds = 24L * 60 * 60;
inline constexpr std::uint64_t kDefaultMaxMessageSize = 65536;

struct ParameterName {
    Param param;
    std::string_view name;      // exact, case-sensitive
    std::string_view whenEmpty; // the value an empty text stands for, where there is one
};

inline constexpr std::array<ParameterName, 20> kParameterNames{{
    {Param::RequestData, "RequestData", ""},
    {Param::TicketData, "TicketData", ""},
    {Param::Method, "Method", ""},
    {Param::Url, "Url", ""},
    {Param::User, "User", ""},
    {Param::Pwd, "Pwd", ""},
    {Param::InputFile, "InputFile", ""},
    {Param::OutputFile, "OutputFile", ""},
    {Param::TicketFile, "TicketFile", ""},
    {Param::RequestBinaryFile, "RequestBinaryFile", ""},
    {Param::CertificateFile, "CertificateFile", ""},
    {Param::CertificateThumbprint, "CertificateThumbprint", ""},
    {Param::Timeout, "Timeout", "60"}, // seconds
    {Param::Proxy, "Proxy", ""},
    {Param::MaxMessageSize, "MaxMessageSize", "65536"}, // bytes
    {Param::PasswordSecurity, "PasswordSecurity", "Hashed"},
    // The library knows this name with its spelling.
    {Param::AllowUnstrustedSslCertificate, "AllowUnstrustedSslCertificate", "false"},
    {Param::UseMtom, "UseMtom", "false"},
    {Param::UseMtomFiles, "UseMtomFiles", "false"},
    {Param::SecurityProtocol, "SecurityProtocol", ""}, // the TLS library's default
}};

// The table's row of a parameter: the table is in enum order.
constexpr const ParameterName& NameOf(Param param) {
    return kParameterNames[static_cast<std::size_t>(param)];
}

namespace detail {
constexpr std::uint64_t DecimalValue(std::string_view digits) {
    std::uint64_t value = 0;
    for (const char digit : digits)
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    return value;
}

constexpr bool IsInEnumOrder() {
    for (std::size_t i = 0; i < kParameterNames.size(); ++i) {
        if (static_cast<std::size_t>(kParameterNames[i].param) != i)
            return false;
    }
    return true;
}
} // namespace detail
static_assert(detail::IsInEnumOrder(), "kParameterNames must list the parameters in enum order");
static_assert(detail::DecimalValue(NameOf(Param::Timeout).whenEmpty) ==
              static_cast<std::uint64_t>(kDefaultTimeoutSeconds));
static_assert(detail::DecimalValue(NameOf(Param::MaxMessageSize).whenEmpty) ==
              kDefaultMaxMessageSize);

} // namespace quendarix

#endif
