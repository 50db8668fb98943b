#pragma once
// The twenty named parameters: the library's whole vocabulary. The names and their order come from
// the contract's table; this one adds the caption of the form field that feeds each parameter, so
// that a message can point the user at the field.

#include "quendarix/QuendarixParameters.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendarix {

struct ParamInfo {
    Param param{};
    std::string_view name;  // exact, case-sensitive
    std::string_view field; // the form field (or what stands for it) in Czech
};

struct FieldCaption {
    Param param;
    std::string_view field;
};

inline constexpr std::array<FieldCaption, kParameterNames.size()> kFieldCaptions{{
    {Param::RequestData, "data požadavku"},
    {Param::TicketData, "data vstupenky"},
    {Param::Method, "Název webové metody"},
    {Param::Url, "URL webové služby"},
    {Param::User, "Přihlašovací jméno"},
    {Param::Pwd, "Uživatelské heslo"},
    {Param::InputFile, "Soubor se vstupními daty"},
    {Param::OutputFile, "Soubor s výstupními daty"},
    {Param::TicketFile, "Souboru se vstupenkou"},
    {Param::RequestBinaryFile, "Soubor s binárními daty"},
    {Param::CertificateFile, "Soubor s certifikátem"},
    {Param::CertificateThumbprint, "Otisk certifikátu ( miniatura )"},
    {Param::Timeout, "Časový limit pro dokončení"},
    {Param::Proxy, "Adresa proxy serveru"},
    {Param::MaxMessageSize, "Maximální velikost zprávy"},
    {Param::PasswordSecurity, "Způsob předání hesla"},
    {Param::AllowUnstrustedSslCertificate, "Neověřovat SSL certifikát"},
    {Param::UseMtom, "Použít MTOM"},
    {Param::UseMtomFiles, "Ukládat MTOM data do souborů"},
    {Param::SecurityProtocol, "Zabezpečení komunikace"},
}};

// The contract's table with the captions: in enum order, as the contract's.
inline constexpr std::array<ParamInfo, kParameterNames.size()> kParams = [] {
    std::array<ParamInfo, kParameterNames.size()> params{};
    for (std::size_t i = 0; i < params.size(); ++i) {
        params[i] = {kParameterNames[i].param, kParameterNames[i].name, {}};
        for (const FieldCaption& caption : kFieldCaptions) {
            if (caption.param == params[i].param)
                params[i].field = caption.field;
        }
    }
    return params;
}();

namespace detail {
constexpr bool EveryParameterHasACaption() {
    for (const ParamInfo& info : kParams) {
        if (info.field.empty())
            return false;
    }
    return true;
}
} // namespace detail
static_assert(detail::EveryParameterHasACaption(), "a parameter lacks its field caption");

// The entry of a parameter; the table is in enum order.
constexpr const ParamInfo& Info(Param param) {
    return kParams[static_cast<std::size_t>(param)];
}

std::optional<Param> FindParam(std::string_view name);

// The values as last set; every one starts empty.
class Parameters {
public:
    Parameters() = default;
    Parameters(const Parameters&) = delete;
    Parameters& operator=(const Parameters&) = delete;
    ~Parameters();

    // Throws LibraryError for an unknown name.
    void Set(std::string_view name, std::string_view value);
    // Throws LibraryError for an unknown name and for the password, which is write-only.
    [[nodiscard]] const std::string& Get(std::string_view name) const;

    [[nodiscard]] const std::string& Value(Param param) const {
        return values_[static_cast<std::size_t>(param)];
    }
    void SetValue(Param param, std::string_view value);

private:
    std::array<std::string, kParams.size()> values_;
};

// ---- Values read from the parameters, checked. Each parser throws LibraryError (input type)
// naming the form field when the text is not valid.

enum class PasswordSecurity : std::uint8_t { PlainText, Hashed, HttpBasic, HttpDigest };
enum class TlsVersion : std::uint8_t { Default, Tls10, Tls11, Tls12, Tls13 };

// The defaults and the longest time-out are the contract's (kDefaultTimeoutSeconds,
// kMaxTimeoutSeconds, kDefaultMaxMessageSize).

// Whole seconds ("90") or hh:mm:ss ("00:01:30"); empty gives 60 s. From 1 s to 24 h.
long ParseTimeout(std::string_view text);
// Bytes, a positive whole number; empty gives 65536.
std::uint64_t ParseMaxMessageSize(std::string_view text);
// "true" or "false" (any letter case); empty is false.
bool ParseSwitch(Param param, std::string_view text);
// "Plain-text", "Hashed", "Http-basic", "Http-digest"; empty is "Hashed", as in the form when no
// box is checked.
PasswordSecurity ParsePasswordSecurity(std::string_view text);
// Empty, "Tls", "Tls11", "Tls12", "Tls13"; "Ssl3" fails: SSL 3.0 is broken and not offered.
TlsVersion ParseSecurityProtocol(std::string_view text);

} // namespace quendarix
