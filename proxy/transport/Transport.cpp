#include "transport/Transport.h"

#include "common/Files.h"
#include "common/HeaderValue.h"
#include "common/LibraryError.h"
#include "common/Untrusted.h"

#include <curl/curl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

namespace quendarix {

namespace {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// The upload, read by libcurl through its callbacks. A failure to read (a file that shrank) is
// kept and thrown again once libcurl has given up the transfer: no exception may cross libcurl.
class UploadReader {
public:
    explicit UploadReader(UploadBody& body) : body_(body) {}

    static std::size_t Read(char* buffer, std::size_t size, std::size_t count, void* self) {
        auto& reader = *static_cast<UploadReader*>(self);
        try {
            return reader.body_.Read(buffer, size * count);
        } catch (...) {
            reader.failure_ = std::current_exception();
            return CURL_READFUNC_ABORT;
        }
    }

    static int Seek(void* self, curl_off_t offset, int origin) {
        auto& reader = *static_cast<UploadReader*>(self);
        if (origin != SEEK_SET || offset < 0)
            return CURL_SEEKFUNC_FAIL;
        return reader.body_.Seek(static_cast<std::uint64_t>(offset)) ? CURL_SEEKFUNC_OK
                                                                     : CURL_SEEKFUNC_FAIL;
    }

    void RethrowFailure() const {
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    UploadBody& body_;
    std::exception_ptr failure_;
};

// The answer body into its file, under the limit. Each new response (after a 401 challenge, a 100
// Continue, a proxy's CONNECT answer) starts the file again, so only the final answer stays.
class AnswerWriter {
public:
    AnswerWriter(std::FILE* file, std::uint64_t limit) : file_(file), limit_(limit) {}

    static std::size_t Write(char* data, std::size_t size, std::size_t count, void* self) {
        auto& writer = *static_cast<AnswerWriter*>(self);
        const std::size_t n = size * count;
        if (n > writer.limit_ - writer.written_) {
            writer.tooLarge_ = true;
            return 0;
        }
        if (std::fwrite(data, 1, n, writer.file_) != n) {
            writer.writeFailed_ = true;
            return 0;
        }
        writer.written_ += n;
        return n;
    }

    static std::size_t Header(char* data, std::size_t size, std::size_t count, void* self) {
        auto& writer = *static_cast<AnswerWriter*>(self);
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            writer.Restart();
            // "HTTP/1.1 404 Not Found": the phrase after the code, without the line end.
            const auto code = line.find(' ');
            const auto phrase = code == std::string_view::npos ? code : line.find(' ', code + 1);
            writer.reason_.clear();
            if (phrase != std::string_view::npos) {
                writer.reason_ = line.substr(phrase + 1);
                while (!writer.reason_.empty() &&
                       (writer.reason_.back() == '\r' || writer.reason_.back() == '\n'))
                    writer.reason_.pop_back();
            }
        }
        return size * count;
    }

    [[nodiscard]] bool TooLarge() const { return tooLarge_; }
    [[nodiscard]] bool WriteFailed() const { return writeFailed_; }
    [[nodiscard]] std::uint64_t Written() const { return written_; }
    [[nodiscard]] const std::string& Reason() const { return reason_; }

private:
    void Restart() {
        if (written_ == 0)
            return;
        std::fflush(file_);
        if (::ftruncate(::fileno(file_), 0) != 0)
            writeFailed_ = true;
        std::rewind(file_);
        written_ = 0;
    }

    std::FILE* file_;
    std::uint64_t limit_;
    std::uint64_t written_ = 0;
    bool tooLarge_ = false;
    bool writeFailed_ = false;
    std::string reason_;
};

long SslVersion(TlsVersion version) {
    switch (version) {
    case TlsVersion::Tls10:
        return static_cast<long>(CURL_SSLVERSION_TLSv1_0) |
               static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_0);
    case TlsVersion::Tls11:
        return static_cast<long>(CURL_SSLVERSION_TLSv1_1) |
               static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_1);
    case TlsVersion::Tls12:
        return static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
               static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2);
    case TlsVersion::Tls13:
        return static_cast<long>(CURL_SSLVERSION_TLSv1_3) |
               static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3);
    case TlsVersion::Default:
        break;
    }
    return CURL_SSLVERSION_DEFAULT;
}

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

std::string Field(Param param) {
    return "„" + std::string(Info(param).field) + "“";
}

// Every transfer failure with its type, in Czech, naming the field that can fix it.
[[noreturn]] void TransferFailure(CURLcode code, const char* errorText, long status,
                                  long connectStatus, const HttpRequest& request,
                                  const AnswerWriter& writer) {
    const std::string technical = Foreign(
        (errorText != nullptr && errorText[0] != '\0') ? errorText : curl_easy_strerror(code));
    const auto error = [&](const std::string& message, const char* type, long httpStatus = 0) {
        return LibraryError(message, type, static_cast<std::int32_t>(httpStatus),
                            static_cast<std::int32_t>(code), technical);
    };
    if (writer.TooLarge() || code == CURLE_FILESIZE_EXCEEDED) {
        throw error("Odpověď služby je větší než nastavený limit " +
                        std::to_string(request.maxAnswerBytes) +
                        " bajtů. Limit lze zvýšit v poli " + Field(Param::MaxMessageSize) + ".",
                    kTypeMessageSize, status);
    }
    if (!request.proxy.empty() && (connectStatus == 407 || status == 407)) {
        throw error("Proxy server vyžaduje přihlášení nebo odmítl zadané údaje (HTTP 407). Jméno a "
                    "heslo pro proxy lze uvést v poli " +
                        Field(Param::Proxy) + " ve tvaru http://jméno:heslo@server:port.",
                    kTypeConnection, 407);
    }
    if (!request.proxy.empty() && connectStatus >= 300) {
        throw error("Proxy server odmítl otevřít spojení ke službě (HTTP " +
                        std::to_string(connectStatus) + ").",
                    kTypeConnection, connectStatus);
    }
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        throw error("Služba neodpověděla v časovém limitu " +
                        std::to_string(request.timeoutSeconds) + " s. Limit lze zvýšit v poli " +
                        Field(Param::Timeout) + ".",
                    kTypeTimeout, status);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        throw error("Adresa služby „" + request.url +
                        "“ není platná adresa http:// nebo https:// (pole " + Field(Param::Url) +
                        ").",
                    kTypeInput);
    case CURLE_COULDNT_RESOLVE_PROXY:
        throw error("Název proxy serveru z pole " + Field(Param::Proxy) + " nelze přeložit.",
                    kTypeConnection);
    case CURLE_COULDNT_RESOLVE_HOST:
        throw error("Název serveru z adresy služby „" + request.url + "“ nelze přeložit.",
                    kTypeConnection);
    case CURLE_COULDNT_CONNECT:
        throw error(request.proxy.empty() ? "Ke službě „" + request.url + "“ se nelze připojit."
                                          : "K proxy serveru z pole " + Field(Param::Proxy) +
                                                " nebo přes něj ke službě se nelze připojit.",
                    kTypeConnection);
    case CURLE_PROXY:
        throw error("Proxy server z pole " + Field(Param::Proxy) + " spojení odmítl.",
                    kTypeConnection);
    case CURLE_PEER_FAILED_VERIFICATION:
        throw error(
            "Certifikát serveru se nepodařilo ověřit: není podepsán důvěryhodnou autoritou, "
            "vypršel nebo nepatří k adrese serveru. Pokud serveru důvěřujete, zapněte přepínač " +
                Field(Param::AllowUnstrustedSslCertificate) + ".",
            kTypeConnection);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_ENGINE_INITFAILED:
        throw error(
            request.tls == TlsVersion::Default
                ? std::string("Zabezpečené spojení (TLS) se serverem se nepodařilo navázat.")
                : "Zabezpečené spojení (TLS) se serverem se nepodařilo navázat: server "
                  "zřejmě nepodporuje verzi " +
                      std::string(TlsName(request.tls)) + " zvolenou v poli " +
                      Field(Param::SecurityProtocol) + ".",
            kTypeConnection);
    case CURLE_SSL_CERTPROBLEM:
        throw error("Knihovna TLS odmítla klientský certifikát" +
                        (request.certificate != nullptr
                             ? " ze souboru " + QuotedPath(request.certificate->file)
                             : std::string()) +
                        ".",
                    kTypeCertificate);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        throw error("Spojení se službou bylo přerušeno; odpověď nepřišla celá.", kTypeConnection,
                    status);
    case CURLE_WRITE_ERROR:
        if (writer.WriteFailed())
            throw error("Zápis odpovědi do dočasného souboru selhal (plný disk?).", kTypeOther,
                        status);
        break;
    case CURLE_READ_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
        throw error("Čtení požadavku z dočasného souboru selhalo.", kTypeOther);
    default:
        break;
    }
    throw error("Volání služby selhalo: " + technical + ".", kTypeOther, status);
}

// Bytes that are not HTTP at all (another protocol on the port, garbage): the server's failure,
// not a bad URL, although libcurl reports an HTTP/0.9 answer as an unsupported protocol.
void FailIfNotHttp(CURL* curl, CURLcode code, const char* errorText, const HttpRequest& request) {
    long connections = 0;
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connections);
    const bool notHttp =
        code == CURLE_WEIRD_SERVER_REPLY || (code == CURLE_UNSUPPORTED_PROTOCOL && connections > 0);
    if (!notHttp)
        return;
    const std::string who =
        request.proxy.empty()
            ? "Server na adrese „" + request.url + "“ neodpověděl"
            : "Proxy server z pole " + Field(Param::Proxy) + " nebo služba za ním neodpověděl";
    throw LibraryError(who + " protokolem HTTP: to, co poslal, není platná odpověď HTTP. Na zadané "
                             "adrese a portu zřejmě běží jiná služba.",
                       kTypeConnection, 0, static_cast<std::int32_t>(code),
                       Foreign((errorText != nullptr && errorText[0] != '\0')
                                   ? errorText
                                   : curl_easy_strerror(code)));
}

template <typename T> void Set(CURL* curl, CURLoption option, T value) {
    if (curl_easy_setopt(curl, option, value) != CURLE_OK)
        throw LibraryError("Knihovna libcurl odmítla nastavení přenosu.", kTypeOther);
}

} // namespace

HttpAnswer Post(const HttpRequest& request) {
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle)
        throw LibraryError("Knihovnu libcurl nelze inicializovat.", kTypeOther);
    CURL* curl = handle.get();
    std::array<char, CURL_ERROR_SIZE> errorText{};
    UploadReader reader(*request.body);
    AnswerWriter writer(request.answer, request.maxAnswerBytes);

    HeaderList headers;
    const auto addHeader = [&](const std::string& line) {
        // The callers refuse such values where they come in; no line may ever carry one.
        if (HasControlCharacter(line))
            throw LibraryError("Hlavička HTTP obsahuje řídicí znak; požadavek nebyl odeslán.",
                               kTypeInput);
        curl_slist* list = curl_slist_append(headers.get(), line.c_str());
        if (list == nullptr)
            throw LibraryError("Nedostatek paměti pro hlavičky HTTP.", kTypeOther);
        static_cast<void>(headers.release());
        headers.reset(list);
    };
    addHeader("Content-Type: " + request.contentType);
    if (request.soapActionHeader)
        addHeader("SOAPAction: " + QuotedString(request.soapAction));
    // No "Expect: 100-continue" round trip: not every SOAP stack answers it.
    addHeader("Expect:");

    Set(curl, CURLOPT_ERRORBUFFER, errorText.data());
    Set(curl, CURLOPT_NOSIGNAL, 1L);
    Set(curl, CURLOPT_URL, request.url.c_str());
    Set(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    Set(curl, CURLOPT_FOLLOWLOCATION, 0L);
    Set(curl, CURLOPT_USERAGENT, "Brelim.Tools.Quendarix/488.3");
    Set(curl, CURLOPT_HTTPHEADER, headers.get());
    Set(curl, CURLOPT_POST, 1L);
    Set(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->Size()));
    Set(curl, CURLOPT_READFUNCTION, &UploadReader::Read);
    Set(curl, CURLOPT_READDATA, &reader);
    Set(curl, CURLOPT_SEEKFUNCTION, &UploadReader::Seek);
    Set(curl, CURLOPT_SEEKDATA, &reader);
    // Large receive blocks: fewer write calls and system calls per byte of a large answer.
    Set(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
    Set(curl, CURLOPT_WRITEFUNCTION, &AnswerWriter::Write);
    Set(curl, CURLOPT_WRITEDATA, &writer);
    Set(curl, CURLOPT_HEADERFUNCTION, &AnswerWriter::Header);
    Set(curl, CURLOPT_HEADERDATA, &writer);
    Set(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxAnswerBytes));
    Set(curl, CURLOPT_TIMEOUT_MS,
        request.deadline.IsSet() ? request.deadline.RemainingMs() : request.timeoutSeconds * 1000);

    // The proxy is the form's alone: an empty field means none, whatever the environment says.
    Set(curl, CURLOPT_PROXY, request.proxy.c_str());
    Set(curl, CURLOPT_NOPROXY, "");
    // Proxy credentials from the proxy URL are sent at once (Basic), also in CONNECT.
    Set(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));

    if (request.auth.scheme != HttpAuth::Scheme::None) {
        Set(curl, CURLOPT_HTTPAUTH,
            static_cast<long>(request.auth.scheme == HttpAuth::Scheme::Basic ? CURLAUTH_BASIC
                                                                             : CURLAUTH_DIGEST));
        Set(curl, CURLOPT_USERNAME, request.auth.user.c_str());
        Set(curl, CURLOPT_PASSWORD, request.auth.password.c_str());
    }

    Set(curl, CURLOPT_SSLVERSION, SslVersion(request.tls));
    if (request.tls == TlsVersion::Tls10 || request.tls == TlsVersion::Tls11) {
        // OpenSSL 3 offers TLS 1.0 and 1.1 only at security level 0. Lowered only when the user
        // pins one of them, to reach a legacy service; the certificate is still verified.
        Set(curl, CURLOPT_SSL_CIPHER_LIST, "DEFAULT:@SECLEVEL=0");
    }
    // The client certificate from memory, as PEM: libcurl reads our buffers (no copy, so the key
    // is in one place only, wiped with the certificate object after the transfer).
    curl_blob certificateBlob{};
    curl_blob keyBlob{};
    if (request.certificate != nullptr) {
        certificateBlob = {const_cast<char*>(request.certificate->certificates.data()), // NOLINT
                           request.certificate->certificates.size(), CURL_BLOB_NOCOPY};
        keyBlob = {const_cast<char*>(request.certificate->key.data()), // NOLINT
                   request.certificate->key.size(), CURL_BLOB_NOCOPY};
        Set(curl, CURLOPT_SSLCERT_BLOB, &certificateBlob);
        Set(curl, CURLOPT_SSLCERTTYPE, "PEM");
        Set(curl, CURLOPT_SSLKEY_BLOB, &keyBlob);
        Set(curl, CURLOPT_SSLKEYTYPE, "PEM");
    }
    const long verify = request.verifyPeer ? 1L : 0L;
    Set(curl, CURLOPT_SSL_VERIFYPEER, verify);
    Set(curl, CURLOPT_SSL_VERIFYHOST, request.verifyPeer ? 2L : 0L);
    Set(curl, CURLOPT_PROXY_SSL_VERIFYPEER, verify);
    Set(curl, CURLOPT_PROXY_SSL_VERIFYHOST, request.verifyPeer ? 2L : 0L);
    // OpenSSL's own convention for another trust store; the system's store otherwise.
    if (const char* caFile = std::getenv("SSL_CERT_FILE"); caFile != nullptr && *caFile != '\0')
        Set(curl, CURLOPT_CAINFO, caFile);
    if (const char* caDir = std::getenv("SSL_CERT_DIR"); caDir != nullptr && *caDir != '\0')
        Set(curl, CURLOPT_CAPATH, caDir);

    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    long connectStatus = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    if (result != CURLE_OK) {
        reader.RethrowFailure();
        FailIfNotHttp(curl, result, errorText.data(), request);
        TransferFailure(result, errorText.data(), status, connectStatus, request, writer);
    }

    HttpAnswer answer;
    answer.status = status;
    answer.reasonPhrase = writer.Reason();
    answer.size = writer.Written();
    const char* contentType = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK &&
        contentType != nullptr)
        answer.contentType = contentType;
    if (std::fflush(request.answer) != 0)
        throw LibraryError("Zápis odpovědi do dočasného souboru selhal (plný disk?).", kTypeOther);
    return answer;
}

} // namespace quendarix
