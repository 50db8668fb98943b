#include "import/ImportErrors.h"

#include "common/Parameters.h"
#include "common/Untrusted.h"

#include "base/ErrnoText.h"

#include <string>

namespace quendarix::errors {

namespace {

constexpr std::size_t kQuotedBytes = 300;

std::string Quoted(std::string_view text) {
    return "„" + Sanitize(text, kQuotedBytes) + "“";
}

std::string Field(Param param) {
    return "„" + std::string(Info(param).field) + "“";
}

std::string Mebibytes(std::uint64_t bytes) {
    if (bytes % (std::uint64_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bajtů";
}

constexpr std::string_view kNothingAdded = " Nic nebylo přidáno.";

} // namespace

LibraryError ImportUrlMissing() {
    return LibraryError("Chybí adresa popisu služby (WSDL).", kTypeInput);
}

LibraryError ImportUrlInvalid(std::string_view url) {
    return LibraryError("Adresa " + Quoted(url) +
                            " není platná adresa http:// nebo https:// popisu služby (WSDL).",
                        kTypeInput);
}

LibraryError ImportSchemeRefused(std::string_view url, std::string_view scheme) {
    return LibraryError("Adresa " + Quoted(url) + " používá schéma " + Quoted(scheme) +
                            "; služby lze přidávat jen z adres http:// a https://.",
                        kTypeInput);
}

LibraryError ImportControlCharacter(std::string_view field) {
    return LibraryError("Hodnota " + std::string(field) +
                            " obsahuje řídicí znak (například konec řádku); takovou hodnotu nelze "
                            "poslat v hlavičce HTTP.",
                        kTypeInput);
}

LibraryError ImportFlagsUnknown(std::int32_t flags) {
    return LibraryError("Neznámé příznaky přidání služby: " + std::to_string(flags) + ".",
                        kTypeInput);
}

LibraryError ImportLocationSchemeRefused(std::string_view document, std::string_view location,
                                         std::string_view scheme) {
    return LibraryError("Soubor " + Quoted(document) + " odkazuje na " + Quoted(location) +
                            " se schématem " + Quoted(scheme) +
                            "; import stahuje jen z adres http:// a https://." +
                            std::string(kNothingAdded),
                        kTypeCatalogue);
}

LibraryError ImportLocationInvalid(std::string_view document, std::string_view location) {
    return LibraryError("Soubor " + Quoted(document) + " odkazuje na " + Quoted(location) +
                            ", což není platná adresa." + std::string(kNothingAdded),
                        kTypeCatalogue);
}

LibraryError ImportNotWsdl(std::string_view url, std::string_view rootNs,
                           std::string_view rootName) {
    return LibraryError("Dokument na adrese " + Quoted(url) +
                            " není popis služby WSDL 1.1 (kořenový prvek " + Quoted(rootName) +
                            " v jmenném prostoru " + Quoted(rootNs) + ")." +
                            std::string(kNothingAdded),
                        kTypeCatalogue);
}

LibraryError ImportNoInterfaces(std::string_view url) {
    return LibraryError("Popis služby z adresy " + Quoted(url) +
                            " nedefinuje žádné rozhraní (službu s portem SOAP), které by šlo "
                            "volat." +
                            std::string(kNothingAdded),
                        kTypeCatalogue);
}

LibraryError ImportShadowed(std::string_view interfaceName, const std::filesystem::path& file) {
    return LibraryError(
        "Rozhraní " + Quoted(interfaceName) + " už definuje soubor " + Quoted(file.string()) +
            ", který se čte dříve; nová služba by nešla vybrat." + std::string(kNothingAdded),
        kTypeCatalogue);
}

LibraryError ImportUnreadable(std::string_view url, std::string_view reason) {
    return LibraryError("Popis služby z adresy " + Quoted(url) +
                            " nelze přečíst: " + std::string(reason) + std::string(kNothingAdded),
                        kTypeCatalogue);
}

LibraryError ImportHttpStatus(std::string_view url, long status, std::string_view reason) {
    std::string message =
        "Server na adresu " + Quoted(url) + " odpověděl stavem HTTP " + std::to_string(status);
    if (!reason.empty())
        message += " (" + Foreign(reason, 200) + ")";
    message += ".";
    if (status == 401)
        message += " Server vyžaduje přihlášení: jméno a heslo se zadávají v polích " +
                   Field(Param::User) + " a " + Field(Param::Pwd) + ".";
    return LibraryError(message + std::string(kNothingAdded), kTypeHttp,
                        static_cast<std::int32_t>(status));
}

LibraryError ImportRedirected(std::string_view url, long status, std::string_view target) {
    std::string message =
        "Server adresu " + Quoted(url) + " přesměrovává (HTTP " + std::to_string(status) + ")";
    if (!target.empty())
        message += " na " + Foreign(target, kQuotedBytes);
    return LibraryError(message + "; přesměrování se nenásleduje, zadejte přímo cílovou adresu." +
                            std::string(kNothingAdded),
                        kTypeHttp, static_cast<std::int32_t>(status));
}

LibraryError ImportFileTooLarge(std::string_view url, std::uint64_t limit) {
    return LibraryError("Soubor z adresy " + Quoted(url) + " je větší než " + Mebibytes(limit) +
                            ", nejvíc, co import stáhne pro jeden soubor." +
                            std::string(kNothingAdded),
                        kTypeMessageSize);
}

LibraryError ImportTotalTooLarge(std::string_view url, std::uint64_t limit) {
    return LibraryError("Se souborem z adresy " + Quoted(url) + " by služba měla víc než " +
                            Mebibytes(limit) + ", nejvíc, co import stáhne pro jednu službu." +
                            std::string(kNothingAdded),
                        kTypeMessageSize);
}

LibraryError ImportTooManyFiles(std::size_t limit) {
    return LibraryError("Služba se skládá z více než " + std::to_string(limit) +
                            " souborů (WSDL a schémat), víc import nestáhne." +
                            std::string(kNothingAdded),
                        kTypeCatalogue);
}

LibraryError ImportTimedOut(long seconds) {
    return LibraryError("Přidání služby nebylo dokončeno v časovém limitu " +
                            std::to_string(seconds) + " s. Limit lze zvýšit v poli " +
                            Field(Param::Timeout) + "." + std::string(kNothingAdded),
                        kTypeTimeout);
}

LibraryError ImportNoServicesFolder() {
    return LibraryError("Složku služeb nelze určit: není známa domovská složka uživatele "
                        "(proměnné HOME a XDG_CONFIG_HOME).",
                        kTypeOther);
}

LibraryError ImportServiceExists(std::string_view name, const std::filesystem::path& folder) {
    return LibraryError("Služba " + Quoted(name) + " už ve složce služeb je (" +
                            Quoted(folder.native()) +
                            "). Chcete-li ji nahradit, přidejte ji znovu s volbou nahrazení." +
                            std::string(kNothingAdded),
                        kTypeInput);
}

LibraryError ImportFolderFailure(std::string_view what, const std::filesystem::path& path,
                                 int error) {
    return LibraryError(std::string(what) + " " + Quoted(path.native()) + " selhalo: " +
                            base::ErrnoText(error) + "." + std::string(kNothingAdded),
                        kTypeOther, 0, error, base::ErrnoText(error));
}

} // namespace quendarix::errors
