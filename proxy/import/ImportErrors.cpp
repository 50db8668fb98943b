/*
 * Builds the errors that end a service import: the functions put a Czech message together and
 * return it as a LibraryError, and the import code decides when to throw it. The error type
 * separates causes: input the user can correct, faults in the fetched documents, HTTP answers,
 * size limits, the time-out and local failures. Text passes through small quoting helpers on its
 * way into a message, so where it came from decides how it is treated. ImportService finally hands
 * whatever LibraryError it catches to ImportStopped, which adds the closing sentence, so the other
 * messages leave it out.
 */
#include "import/ImportErrors.h"

#include "common/Parameters.h"
#include "common/Untrusted.h"
#include "quendarix/QuendarixExtensions.h"

#include "base/ErrnoText.h"

#include <string>

namespace quendarix::errors {

namespace {

// The size limit handed on for one quoted piece of text. It applies per piece, so a message
// quoting several addresses can be much longer.
constexpr std::size_t kQuotedBytes = 300;

// Every text of an import's message that the server had a hand in (an address, a location, an
// element's or a service's name, a folder named after it, the parser's words) is marked as
// foreign: the error's record masks a password in it as it does in a call's errors.
std::string Quoted(std::string_view text) {
    return "„" + Foreign(text, kQuotedBytes) + "“";
}

// A path of the user's own disk: made safe to show, never masked.
std::string QuotedPath(std::string_view text) {
    return "„" + Sanitize(text, kQuotedBytes) + "“";
}

// The label of a parameter's field, in Czech quotation marks. It comes from the parameter table
// and not from a server, so it isn't marked as foreign.
std::string Field(Param param) {
    return "„" + std::string(Info(param).field) + "“";
}

// Whole mebibytes are shown as MiB, anything else in exact bytes, so a limit is never rounded:
// 3145728 gives "3 MiB", while 1572864 (one and a half) stays "1572864 bajtů".
std::string Mebibytes(std::uint64_t bytes) {
    if (bytes % (std::uint64_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bajtů";
}

// ImportStopped both looks for this text and appends it; sharing one constant keeps the check and
// the addition in step.
constexpr std::string_view kNothingAdded = "Nic nebylo přidáno.";

} // namespace

// Rebuilds the error because its message changes; type, code, additional, technical and user must
// all be carried over. Callers depend on them: ImportElsewhere, for instance, puts its address
// list in technical. An empty message becomes the closing sentence alone, without a leading space.
LibraryError ImportStopped(const LibraryError& error) {
    std::string message = error.what();
    if (!message.ends_with(kNothingAdded))
        message += (message.empty() ? "" : " ") + std::string(kNothingAdded);
    return LibraryError(message, error.type, error.code, error.additional, error.technical,
                        error.user);
}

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

// `field` goes in as it stands, so the caller supplies the wording with its quotation marks, such
// as pole „…“. Only the field is named; the refused value, a proxy or a user name, is not
// repeated.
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

// Catalogue type, unlike ImportSchemeRefused: the bad address stands in a fetched document, not in
// what the user typed. That is why the document is named too.
LibraryError ImportLocationSchemeRefused(std::string_view document, std::string_view location,
                                         std::string_view scheme) {
    return LibraryError("Soubor " + Quoted(document) + " odkazuje na " + Quoted(location) +
                            " se schématem " + Quoted(scheme) +
                            "; import stahuje jen z adres http:// a https://.",
                        kTypeCatalogue);
}

LibraryError ImportLocationInvalid(std::string_view document, std::string_view location) {
    return LibraryError("Soubor " + Quoted(document) + " odkazuje na " + Quoted(location) +
                            ", což není platná adresa.",
                        kTypeCatalogue);
}

// Both name and namespace are reported because either one can be the mismatch: a root called
// "definitions" in another namespace is refused as well.
LibraryError ImportNotWsdl(std::string_view url, std::string_view rootNs,
                           std::string_view rootName) {
    return LibraryError("Dokument na adrese " + Quoted(url) +
                            " není popis služby WSDL 1.1 (kořenový prvek " + Quoted(rootName) +
                            " v jmenném prostoru " + Quoted(rootNs) + ").",
                        kTypeCatalogue);
}

LibraryError ImportNoInterfaces(std::string_view url) {
    return LibraryError("Popis služby z adresy " + Quoted(url) +
                            " nedefinuje žádné rozhraní (službu s portem SOAP), které by šlo "
                            "volat.",
                        kTypeCatalogue);
}

// Two services would answer to one name, and the one read first wins. If that is the existing one,
// the new service could not be selected; otherwise the new one would take over calls meant for the
// existing one, along with its stored credentials. The file path is the user's own, so it goes
// through QuotedPath.
LibraryError ImportHides(const HiddenService& hidden) {
    const std::string file = QuotedPath(hidden.existingFile.native());
    if (hidden.addedIsHidden)
        return LibraryError("Nová služba " + Quoted(hidden.added) +
                                " by nešla vybrat: stejný název má služba " +
                                Quoted(hidden.existing) + " ze souboru " + file +
                                ", který se čte dříve. Přejmenujte nebo odstraňte jednu z nich.",
                            kTypeCatalogue);
    return LibraryError("Nová služba " + Quoted(hidden.added) + " by zakryla službu " +
                            Quoted(hidden.existing) + " ze souboru " + file +
                            ": volání podle jejího názvu by šla na jinou adresu, i s uloženými "
                            "přihlašovacími údaji. Nahradit lze jen složku téže služby; jinak "
                            "jednu z nich nejprve přejmenujte nebo odstraňte.",
                        kTypeCatalogue);
}

// `reason` ends the message. Technical stays unset here; CheckInterfaces fills it in afterwards.
LibraryError ImportUnreadable(std::string_view url, std::string_view reason) {
    return LibraryError("Popis služby z adresy " + Quoted(url) +
                            " nelze přečíst: " + Foreign(reason),
                        kTypeCatalogue);
}

LibraryError ImportElsewhere(std::string_view url, const std::vector<std::string>& addresses) {
    std::string list;
    std::string lines;
    for (const std::string& address : addresses) {
        list += (list.empty() ? "" : ", ") + Quoted(address);
        // The address's own length is the limit here, not kQuotedBytes: the caller allows a
        // document by its exact address, so a shortened one would not match. Every line, the last
        // included, ends with a newline.
        lines += Foreign(address, address.size()) + "\n"; // each line marked on its own
    }
    return LibraryError("Popis služby z adresy " + Quoted(url) +
                            " odkazuje na dokumenty na jiném serveru (jiný počítač, port nebo "
                            "schéma): " +
                            list +
                            ". Bez souhlasu se nestahují; povolte je, chcete-li je stáhnout.",
                        kTypeCatalogue, QUENDARIX_IMPORT_ELSEWHERE_CODE, 0, lines);
}

// The HTTP status also becomes the error's code. A 404 with the reason "Not Found" reads "… stavem
// HTTP 404 (Not Found)."; without a reason the brackets are left out. Fetch sends 3xx answers to
// ImportRedirected instead.
LibraryError ImportHttpStatus(std::string_view url, long status, std::string_view reason) {
    std::string message =
        "Server na adresu " + Quoted(url) + " odpověděl stavem HTTP " + std::to_string(status);
    if (!reason.empty())
        message += " (" + Foreign(reason, 200) + ")";
    message += ".";
    if (status == 401)
        message += " Server vyžaduje přihlášení: jméno a heslo se zadávají v polích " +
                   Field(Param::User) + " a " + Field(Param::Pwd) + ".";
    return LibraryError(message, kTypeHttp, static_cast<std::int32_t>(status));
}

LibraryError ImportRedirected(std::string_view url, long status, std::string_view target) {
    std::string message =
        "Server adresu " + Quoted(url) + " přesměrovává (HTTP " + std::to_string(status) + ")";
    // A redirect answer may carry no target; the message then only says that the address
    // redirects.
    if (!target.empty())
        message += " na " + Foreign(target, kQuotedBytes);
    return LibraryError(message + "; přesměrování se nenásleduje, zadejte přímo cílovou adresu.",
                        kTypeHttp, static_cast<std::int32_t>(status));
}

LibraryError ImportFileTooLarge(std::string_view url, std::uint64_t limit) {
    return LibraryError("Soubor z adresy " + Quoted(url) + " je větší než " + Mebibytes(limit) +
                            ", nejvíc, co import stáhne pro jeden soubor.",
                        kTypeMessageSize);
}

// Used when the remaining total, not the per-file limit, is what stopped the download. With limits
// of 10 MiB per file and 50 MiB in total, and 45 MiB already fetched, only 5 MiB remain, so a
// larger document ends here and the message names 50 MiB.
LibraryError ImportTotalTooLarge(std::string_view url, std::uint64_t limit) {
    return LibraryError("Se souborem z adresy " + Quoted(url) + " by služba měla víc než " +
                            Mebibytes(limit) + ", nejvíc, co import stáhne pro jednu službu.",
                        kTypeMessageSize);
}

// `total` switches the opening and the verb together, since the subject changes from one file to
// all the copies. Save tests the file limit first, so a copy over both limits is reported as a
// single file.
LibraryError ImportCopyTooLarge(std::string_view url, std::uint64_t limit, bool total) {
    return LibraryError(std::string(total ? "Se souborem" : "Soubor") + " z adresy " + Quoted(url) +
                            (total ? " by kopie služby na disku měly" : " by na disku měl") +
                            " víc než " + Mebibytes(limit) +
                            " (po převodu do UTF-8 a nahrazení znaků odkazy), víc, než katalog "
                            "služeb přečte.",
                        kTypeMessageSize);
}

// The main document counts too: with a limit of 3, the fourth distinct address raises this.
LibraryError ImportTooManyFiles(std::size_t limit) {
    return LibraryError("Služba se skládá z více než " + std::to_string(limit) +
                            " souborů (WSDL a schémat), víc import nestáhne.",
                        kTypeCatalogue);
}

// `seconds` is the limit for the whole import, not for one transfer.
LibraryError ImportTimedOut(long seconds) {
    return LibraryError("Přidání služby nebylo dokončeno v časovém limitu " +
                            std::to_string(seconds) + " s. Limit lze zvýšit v poli " +
                            Field(Param::Timeout) + ".",
                        kTypeTimeout);
}

LibraryError ImportNoServicesFolder() {
    return LibraryError("Složku služeb nelze určit: není známa domovská složka uživatele "
                        "(proměnné HOME a XDG_CONFIG_HOME).",
                        kTypeOther);
}

// The folder is marked as foreign although it lies on the user's disk, because its last part is
// the service name, which can come from the server's description.
LibraryError ImportServiceExists(std::string_view name, const std::filesystem::path& folder) {
    return LibraryError("Služba " + Quoted(name) + " už ve složce služeb je (" +
                            Quoted(folder.native()) +
                            "). Chcete-li ji nahradit, přidejte ji znovu s volbou nahrazení.",
                        kTypeInput);
}

// `what` opens the sentence and names the failed step. `error` is an errno value, kept as a number
// in additional and as text in both the message and technical; callers must take it before another
// call can change errno.
LibraryError ImportFolderFailure(std::string_view what, const std::filesystem::path& path,
                                 int error) {
    return LibraryError(std::string(what) + " " + Quoted(path.native()) +
                            " selhalo: " + base::ErrnoText(error) + ".",
                        kTypeOther, 0, error, base::ErrnoText(error));
}

} // namespace quendarix::errors
