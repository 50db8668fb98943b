#pragma once
// The twenty named parameters: the library's whole vocabulary. One table names them, with the
// caption of the form field that feeds each one, so that a message can point the user at the field.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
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

struct ParamInfo {
    Param param;
    std::string_view name;  // exact, case-sensitive
    std::string_view field; // the form field (or what stands for it) in Czech
};

inline constexpr std::array<ParamInfo, 20> kParams{{
    {Param::RequestData, "RequestData", "data požadavku"},
    {Param::TicketData, "TicketData", "data vstupenky"},
    {Param::Method, "Method", "Název webové metody"},
    {Param::Url, "Url", "URL webové služby"},
    {Param::User, "User", "Přihlašovací jméno"},
    {Param::Pwd, "Pwd", "Uživatelské heslo"},
    {Param::InputFile, "InputFile", "Soubor se vstupními daty"},
    {Param::OutputFile, "OutputFile", "Soubor s výstupními daty"},
    {Param::TicketFile, "TicketFile", "Souboru se vstupenkou"},
    {Param::RequestBinaryFile, "RequestBinaryFile", "Soubor s binárními daty"},
    {Param::CertificateFile, "CertificateFile", "Soubor s certifikátem"},
    {Param::CertificateThumbprint, "CertificateThumbprint", "Otisk certifikátu ( miniatura )"},
    {Param::Timeout, "Timeout", "Časový limit pro dokončení"},
    {Param::Proxy, "Proxy", "Adresa proxy serveru"},
    {Param::MaxMessageSize, "MaxMessageSize", "Maximální velikost zprávy"},
    {Param::PasswordSecurity, "PasswordSecurity", "Způsob předání hesla"},
    {Param::AllowUnstrustedSslCertificate, "AllowUnstrustedSslCertificate",
     "Neověřovat SSL certifikát"},
    {Param::UseMtom, "UseMtom", "Použít MTOM"},
    {Param::UseMtomFiles, "UseMtomFiles", "Ukládat MTOM data do souborů"},
    {Param::SecurityProtocol, "SecurityProtocol", "Zabezpečení komunikace"},
}};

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

inline constexpr long kDefaultTimeoutSeconds = 60;
inline constexpr long kMaxTimeoutSeconds = 24L * 60 * 60;
inline constexpr std::uint64_t kDefaultMaxMessageSize = 65536;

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
