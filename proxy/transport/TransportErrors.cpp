#include "transport/TransportErrors.h"

#include "common/ErrorText.h"
#include "common/Files.h"
#include "common/Parameters.h"
#include "common/Text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quendarix::errors {

namespace {

std::string Field(Param param) {
    return "„" + std::string(Info(param).field) + "“";
}

constexpr std::string_view kAnswerNotWritten =
    "Zápis odpovědi do dočasného souboru selhal (plný disk?).";

// When a row of the table applies, beside its codes.
enum class When : std::uint8_t {
    Always,
    Direct,              // no proxy
    ViaProxy,            // through the form's proxy
    ProxyAuthentication, // the proxy asked for credentials (HTTP 407)
    ProxyRefused,        // the proxy answered CONNECT with another failure
    TlsDefault,          // no TLS version chosen
    TlsPinned,           // the form chose a TLS version
    WithCertificate,     // a client certificate was offered
    WriteFailed,         // the answer's file could not be written
};

// Which HTTP status goes with the error.
enum class Status : std::uint8_t { None, Answer, Connect, ProxyAuthentication };

// A failed transfer in Czech. In the text, {name} stands for a detail of the request or of the
// outcome (url, limit, timeout, connect, tls, certificate, technical) or, for a parameter's
// name, for the caption of its form field.
struct TransferText {
    std::array<CURLcode, 4> codes; // the codes it answers; none listed: any code
    When when;
    const char* type;
    Status status;
    std::string_view text;
};

constexpr std::array<CURLcode, 4> kTlsFailures{CURLE_SSL_CONNECT_ERROR, CURLE_SSL_CIPHER,
                                               CURLE_SSL_ISSUER_ERROR, CURLE_SSL_ENGINE_INITFAILED};

// The first row that answers the code and whose condition holds wins; the last answers all.
constexpr std::array kTransferTexts{
    TransferText{{CURLE_FILESIZE_EXCEEDED},
                 When::Always,
                 kTypeMessageSize,
                 Status::Answer,
                 "Odpověď služby je větší než nastavený limit {limit} bajtů. Limit lze zvýšit v "
                 "poli {MaxMessageSize}."},
    TransferText{{},
                 When::ProxyAuthentication,
                 kTypeConnection,
                 Status::ProxyAuthentication,
                 "Proxy server vyžaduje přihlášení nebo odmítl zadané údaje (HTTP 407). Jméno a "
                 "heslo pro proxy lze uvést v poli {Proxy} ve tvaru "
                 "http://jméno:heslo@server:port."},
    TransferText{{},
                 When::ProxyRefused,
                 kTypeConnection,
                 Status::Connect,
                 "Proxy server odmítl otevřít spojení ke službě (HTTP {connect})."},
    TransferText{{CURLE_OPERATION_TIMEDOUT},
                 When::Always,
                 kTypeTimeout,
                 Status::Answer,
                 "Služba neodpověděla v časovém limitu {timeout} s. Limit lze zvýšit v poli "
                 "{Timeout}."},
    TransferText{{CURLE_UNSUPPORTED_PROTOCOL, CURLE_URL_MALFORMAT},
                 When::Always,
                 kTypeInput,
                 Status::None,
                 "Adresa služby „{url}“ není platná adresa http:// nebo https:// (pole {Url})."},
    TransferText{{CURLE_COULDNT_RESOLVE_PROXY},
                 When::Always,
                 kTypeConnection,
                 Status::None,
                 "Název proxy serveru z pole {Proxy} nelze přeložit."},
    TransferText{{CURLE_COULDNT_RESOLVE_HOST},
                 When::Always,
                 kTypeConnection,
                 Status::None,
                 "Název serveru z adresy služby „{url}“ nelze přeložit."},
    TransferText{{CURLE_COULDNT_CONNECT},
                 When::Direct,
                 kTypeConnection,
                 Status::None,
                 "Ke službě „{url}“ se nelze připojit."},
    TransferText{{CURLE_COULDNT_CONNECT},
                 When::ViaProxy,
                 kTypeConnection,
                 Status::None,
                 "K proxy serveru z pole {Proxy} nebo přes něj ke službě se nelze připojit."},
    TransferText{{CURLE_PROXY},
                 When::Always,
                 kTypeConnection,
                 Status::None,
                 "Proxy server z pole {Proxy} spojení odmítl."},
    TransferText{{CURLE_PEER_FAILED_VERIFICATION},
                 When::Always,
                 kTypeConnection,
                 Status::None,
                 "Certifikát serveru se nepodařilo ověřit: není podepsán důvěryhodnou autoritou, "
                 "vypršel nebo nepatří k adrese serveru. Pokud serveru důvěřujete, zapněte "
                 "přepínač {AllowUnstrustedSslCertificate}."},
    TransferText{kTlsFailures, When::TlsDefault, kTypeConnection, Status::None,
                 "Zabezpečené spojení (TLS) se serverem se nepodařilo navázat."},
    TransferText{kTlsFailures, When::TlsPinned, kTypeConnection, Status::None,
                 "Zabezpečené spojení (TLS) se serverem se nepodařilo navázat: server zřejmě "
                 "nepodporuje verzi {tls} zvolenou v poli {SecurityProtocol}."},
    TransferText{{CURLE_SSL_CERTPROBLEM},
                 When::WithCertificate,
                 kTypeCertificate,
                 Status::None,
                 "Knihovna TLS odmítla klientský certifikát ze souboru {certificate}."},
    TransferText{{CURLE_SSL_CERTPROBLEM},
                 When::Always,
                 kTypeCertificate,
                 Status::None,
                 "Knihovna TLS odmítla klientský certifikát."},
    TransferText{{CURLE_SEND_ERROR, CURLE_RECV_ERROR, CURLE_GOT_NOTHING, CURLE_PARTIAL_FILE},
                 When::Always,
                 kTypeConnection,
                 Status::Answer,
                 "Spojení se službou bylo přerušeno; odpověď nepřišla celá."},
    TransferText{
        {CURLE_WRITE_ERROR}, When::WriteFailed, kTypeOther, Status::Answer, kAnswerNotWritten},
    TransferText{{CURLE_READ_ERROR, CURLE_ABORTED_BY_CALLBACK},
                 When::Always,
                 kTypeOther,
                 Status::None,
                 "Čtení požadavku z dočasného souboru selhalo."},
    TransferText{
        {}, When::Always, kTypeOther, Status::Answer, "Volání služby selhalo: {technical}."},
};

std::string_view TlsName(TlsVersion version) {
    switch (version) {
    case TlsVersion::Tls10:
        return "Tls (TLS 1.0)";
    case TlsVersion::Tls11:
        return "Tls11 (TLS 1.1)";
    case TlsVersion::Tls12:
        return "Tls12 (TLS 1.2)";
    case TlsVersion::Tls13:
        return "Tls13 (TLS 1.3)";
    case TlsVersion::Default:
        break;
    }
    return "Výchozí";
}

bool Answers(const TransferText& row, CURLcode code) {
    const auto listed = [](CURLcode c) { return c != CURLE_OK; };
    if (std::none_of(row.codes.begin(), row.codes.end(), listed))
        return true;
    return listed(code) && std::find(row.codes.begin(), row.codes.end(), code) != row.codes.end();
}

bool Holds(When when, const TransferOutcome& outcome, const HttpRequest& request) {
    const bool proxy = !request.proxy.empty();
    switch (when) {
    case When::Always:
        return true;
    case When::Direct:
        return !proxy;
    case When::ViaProxy:
        return proxy;
    case When::ProxyAuthentication:
        return proxy && (outcome.connectStatus == 407 || outcome.status == 407);
    case When::ProxyRefused:
        return proxy && outcome.connectStatus >= 300;
    case When::TlsDefault:
        return request.tls == TlsVersion::Default;
    case When::TlsPinned:
        return request.tls != TlsVersion::Default;
    case When::WithCertificate:
        return request.certificate != nullptr;
    case When::WriteFailed:
        return outcome.writeFailed;
    }
    return false;
}

long StatusOf(Status status, const TransferOutcome& outcome) {
    switch (status) {
    case Status::None:
        break;
    case Status::Answer:
        return outcome.status;
    case Status::Connect:
        return outcome.connectStatus;
    case Status::ProxyAuthentication:
        return 407;
    }
    return 0;
}

std::string Detail(std::string_view name, const TransferOutcome& outcome,
                   const HttpRequest& request) {
    if (const auto param = FindParam(name))
        return Field(*param);
    if (name == "url")
        return request.url;
    if (name == "limit")
        return std::to_string(request.maxAnswerBytes);
    if (name == "timeout")
        return std::to_string(request.timeoutSeconds);
    if (name == "connect")
        return std::to_string(outcome.connectStatus);
    if (name == "tls")
        return std::string(TlsName(request.tls));
    if (name == "certificate" && request.certificate != nullptr)
        return QuotedPath(request.certificate->file);
    if (name == "technical")
        return outcome.technical;
    return "{" + std::string(name) + "}";
}

// The text with each {name} replaced by its detail.
std::string Fill(std::string_view text, const TransferOutcome& outcome,
                 const HttpRequest& request) {
    std::string message;
    for (;;) {
        const auto open = text.find('{');
        const auto close = text.find('}', open);
        if (open == std::string_view::npos || close == std::string_view::npos)
            return message.append(text);
        message.append(text.substr(0, open));
        message += Detail(text.substr(open + 1, close - open - 1), outcome, request);
        text.remove_prefix(close + 1);
    }
}

LibraryError Certificate(const std::string& message, std::string technical = {}) {
    return LibraryError(message, kTypeCertificate, 0, 0, std::move(technical));
}

std::string CertificateFile(const std::filesystem::path& file) {
    return "Soubor s certifikátem " + QuotedPath(file);
}

} // namespace

LibraryError TransferFailure(const TransferOutcome& outcome, const HttpRequest& request) {
    // An answer over the limit fails with whatever code the cut gave; it reads as libcurl's own.
    const CURLcode code = outcome.answerTooLarge ? CURLE_FILESIZE_EXCEEDED : outcome.code;
    const auto row = std::find_if(kTransferTexts.begin(), kTransferTexts.end(), [&](const auto& r) {
        return Answers(r, code) && Holds(r.when, outcome, request);
    });
    return LibraryError(Fill(row->text, outcome, request), row->type,
                        static_cast<std::int32_t>(StatusOf(row->status, outcome)),
                        static_cast<std::int32_t>(outcome.code), outcome.technical);
}

LibraryError CurlUnavailable() {
    return LibraryError("Knihovnu libcurl nelze inicializovat.", kTypeOther);
}

LibraryError CurlOptionRefused() {
    return LibraryError("Knihovna libcurl odmítla nastavení přenosu.", kTypeOther);
}

LibraryError HeadersOutOfMemory() {
    return LibraryError("Nedostatek paměti pro hlavičky HTTP.", kTypeOther);
}

LibraryError HeaderControlCharacter() {
    return LibraryError("Hlavička HTTP obsahuje řídicí znak; požadavek nebyl odeslán.", kTypeInput);
}

LibraryError NotHttpAnswer(const HttpRequest& request, int code, std::string technical) {
    const std::string who =
        request.proxy.empty()
            ? "Server na adrese „" + request.url + "“ neodpověděl"
            : "Proxy server z pole " + Field(Param::Proxy) + " nebo služba za ním neodpověděl";
    return LibraryError(who + " protokolem HTTP: to, co poslal, není platná odpověď HTTP. Na "
                              "zadané adrese a portu zřejmě běží jiná služba.",
                        kTypeConnection, 0, code, std::move(technical));
}

LibraryError AnswerNotWritten() {
    return LibraryError(std::string(kAnswerNotWritten), kTypeOther);
}

LibraryError OpenSslUnavailable() {
    return LibraryError("Knihovna OpenSSL nemůže připravit čtení certifikátu.", kTypeOther);
}

LibraryError InvalidThumbprint(std::string_view text) {
    return LibraryError("Otisk certifikátu " + Quoted(text) + " v poli " +
                            Field(Param::CertificateThumbprint) +
                            " není platný: očekává se otisk SHA-1, 40 šestnáctkových číslic "
                            "(mezery a dvojtečky se nepočítají).",
                        kTypeInput);
}

LibraryError ThumbprintNotComputed(std::string technical) {
    return Certificate("Otisk certifikátu nelze spočítat.", std::move(technical));
}

LibraryError CertificateNotConverted(std::string technical) {
    return Certificate("Certifikát nelze předat knihovně libcurl.", std::move(technical));
}

LibraryError CertificateFileTooLarge(const std::filesystem::path& file) {
    return Certificate(CertificateFile(file) +
                       " je větší než 1 MiB; to není soubor PKCS#12 (.pfx, .p12).");
}

LibraryError CertificateFileUnreadable(const std::filesystem::path& file) {
    return LibraryError(CertificateFile(file) + " nelze přečíst.", kTypeInput);
}

LibraryError CertificateWithoutKey(const std::filesystem::path& file) {
    return Certificate(CertificateFile(file) +
                       " neobsahuje soukromý klíč; klientský certifikát bez klíče nelze použít. "
                       "Vyexportujte certifikát i s klíčem.");
}

LibraryError KeyWithoutCertificate(const std::filesystem::path& file) {
    return Certificate(CertificateFile(file) + " neobsahuje certifikát ke klíči.");
}

LibraryError KeyNotOfCertificate(const std::filesystem::path& file, std::string technical) {
    return Certificate("Soukromý klíč v souboru " + QuotedPath(file) +
                           " nepatří k jeho certifikátu.",
                       std::move(technical));
}

LibraryError NotPkcs12(const std::filesystem::path& file, std::string technical) {
    return Certificate(CertificateFile(file) +
                           " není soubor PKCS#12 (.pfx, .p12) s certifikátem a klíčem.",
                       std::move(technical));
}

LibraryError CertificatePassphrase(const std::filesystem::path& file, bool passwordGiven,
                                   std::string technical) {
    if (!passwordGiven) {
        return Certificate(CertificateFile(file) + " je chráněn heslem: zadejte je do pole " +
                               Field(Param::Pwd) + ".",
                           std::move(technical));
    }
    return Certificate(CertificateFile(file) + " nelze otevřít prázdným heslem ani heslem z pole " +
                           Field(Param::Pwd) + ": heslo není správné.",
                       std::move(technical));
}

LibraryError CertificateDamaged(const std::filesystem::path& file, std::string technical) {
    return Certificate(CertificateFile(file) +
                           " nelze přečíst (poškozený soubor nebo nepodporovaný algoritmus).",
                       std::move(technical));
}

LibraryError ThumbprintMismatch(const std::filesystem::path& file, std::string_view found,
                                std::string_view wanted) {
    return Certificate("Certifikát v souboru " + QuotedPath(file) + " má otisk " +
                       std::string(found) + ", ne " + std::string(wanted) + " zadaný v poli " +
                       Field(Param::CertificateThumbprint) + ".");
}

LibraryError CertificateTooCostly(const std::filesystem::path& file, std::uint64_t asked,
                                  std::uint64_t limit) {
    const std::string count = asked == UINT64_MAX ? "nesmyslný" : std::to_string(asked);
    return Certificate(CertificateFile(file) + " žádá " + count +
                       " opakování odvození klíče z hesla, víc než přípustných " +
                       std::to_string(limit) +
                       " (skutečné soubory PKCS#12 jich mají nejvýš desítky tisíc). Soubor se "
                       "neotvírá: je poškozený, nebo vytvořený tak, aby otevírání zaměstnalo "
                       "počítač na minuty.");
}

LibraryError ThumbprintNotFound(const CertificateSearch& search) {
    std::string message = "Certifikát s otiskem " + std::string(search.thumbprint) + " (pole " +
                          Field(Param::CertificateThumbprint) + ") ";
    if (!search.keyless.empty()) {
        message += "je ve složce certifikátů " + QuotedPath(search.folder) + " jen v souboru „" +
                   search.keyless + "“ bez soukromého klíče.";
    } else if (search.candidates == 0) {
        message += "nebyl nalezen: složka certifikátů " + QuotedPath(search.folder) +
                   " neobsahuje žádný soubor .pfx ani .p12.";
    } else {
        message += "nebyl nalezen ve složce certifikátů " + QuotedPath(search.folder) +
                   " (prohledané soubory: " + std::to_string(search.candidates) + ").";
    }
    if (!search.closed.empty()) {
        message += " Tyto soubory nešlo otevřít prázdným heslem ani heslem z pole " +
                   Field(Param::Pwd) + ": " + JoinList(search.closed) + ".";
    }
    if (!search.tooCostly.empty()) {
        message += " Tyto soubory žádají víc než " + std::to_string(search.maxIterations) +
                   " opakování odvození klíče z hesla, a proto nebyly otevřeny: " +
                   JoinList(search.tooCostly) + ".";
    }
    message += " Certifikát lze zadat i přímo v poli " + Field(Param::CertificateFile) + ".";
    return Certificate(message);
}

} // namespace quendarix::errors
