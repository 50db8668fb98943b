#include "transport/Transport.h"

#include "BrelimProduct.h"
#include "common/Files.h"
#include "common/HeaderValue.h"
#include "common/LibraryError.h"
#include "common/Untrusted.h"
#include "transport/TransportErrors.h"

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
    // `body` may be null for a transfer that sends none; then nothing is read.
    explicit UploadReader(UploadBody* body) : body_(body) {}

    static std::size_t Read(char* buffer, std::size_t size, std::size_t count, void* self) {
        auto& reader = *static_cast<UploadReader*>(self);
        try {
            return reader.body_ == nullptr ? 0 : reader.body_->Read(buffer, size * count);
        } catch (...) {
            reader.failure_ = std::current_exception();
            return CURL_READFUNC_ABORT;
        }
    }

    static int Seek(void* self, curl_off_t offset, int origin) {
        auto& reader = *static_cast<UploadReader*>(self);
        if (reader.body_ == nullptr || origin != SEEK_SET || offset < 0)
            return CURL_SEEKFUNC_FAIL;
        return reader.body_->Seek(static_cast<std::uint64_t>(offset)) ? CURL_SEEKFUNC_OK
                                                                      : CURL_SEEKFUNC_FAIL;
    }

    void RethrowFailure() const {
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    UploadBody* body_;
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

template <typename T> void Set(CURL* curl, CURLoption option, T value) {
    if (curl_easy_setopt(curl, option, value) != CURLE_OK)
        throw errors::CurlOptionRefused();
}

// One transfer: the handle and what libcurl reads and writes through it until it is done.
struct Transfer {
    explicit Transfer(const HttpRequest& request)
        : request(request), handle(curl_easy_init()), reader(request.body),
          writer(request.answer, request.maxAnswerBytes) {
        if (!handle)
            throw errors::CurlUnavailable();
    }

    const HttpRequest& request;
    std::unique_ptr<CURL, CurlDeleter> handle;
    std::array<char, CURL_ERROR_SIZE> errorText{};
    UploadReader reader;
    AnswerWriter writer;
    HeaderList headers;
    // The client certificate as libcurl reads it, from our buffers (see SetTls).
    curl_blob certificateBlob{};
    curl_blob keyBlob{};
};

// The handle: where the request goes, with which headers, within the time-out. A POST carries
// the content type and the SOAP action.
void SetHandle(Transfer& transfer, bool post) {
    const HttpRequest& request = transfer.request;
    const auto addHeader = [&](const std::string& line) {
        // The callers refuse such values where they come in; no line may ever carry one.
        if (HasControlCharacter(line))
            throw errors::HeaderControlCharacter();
        curl_slist* list = curl_slist_append(transfer.headers.get(), line.c_str());
        if (list == nullptr)
            throw errors::HeadersOutOfMemory();
        static_cast<void>(transfer.headers.release());
        transfer.headers.reset(list);
    };
    if (post) {
        addHeader("Content-Type: " + request.contentType);
        if (request.soapActionHeader)
            addHeader("SOAPAction: " + QuotedString(request.soapAction));
        // No "Expect: 100-continue" round trip: not every SOAP stack answers it.
        addHeader("Expect:");
    }

    CURL* curl = transfer.handle.get();
    Set(curl, CURLOPT_ERRORBUFFER, transfer.errorText.data());
    Set(curl, CURLOPT_NOSIGNAL, 1L);
    Set(curl, CURLOPT_URL, request.url.c_str());
    Set(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    Set(curl, CURLOPT_FOLLOWLOCATION, 0L);
    Set(curl, CURLOPT_USERAGENT, brelim::kLibraryUserAgent);
    Set(curl, CURLOPT_HTTPHEADER, transfer.headers.get());
    Set(curl, CURLOPT_TIMEOUT_MS,
        request.deadline.IsSet() ? request.deadline.RemainingMs() : request.timeoutSeconds * 1000);
}

// The body, read from its pieces; libcurl may rewind it (HTTP Digest).
void SetBody(Transfer& transfer) {
    CURL* curl = transfer.handle.get();
    Set(curl, CURLOPT_POST, 1L);
    Set(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.request.body->Size()));
    // Large send blocks for a large body: fewer reads of it and system calls per byte (base64
    // encoded as it goes: about a fifth less time at 100 MiB). A small body keeps libcurl's usual
    // blocks, whose memory is cheaper to touch than the time saved (at 1 MiB the large block cost
    // more than a hundred page faults), and so does a body checked as it goes, whose steps the
    // usual blocks follow better.
    constexpr std::uint64_t kLargeBody = std::uint64_t{16} * 1024 * 1024;
    if (!transfer.request.body->Gated() && transfer.request.body->Size() >= kLargeBody)
        Set(curl, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    Set(curl, CURLOPT_READFUNCTION, &UploadReader::Read);
    Set(curl, CURLOPT_READDATA, &transfer.reader);
    Set(curl, CURLOPT_SEEKFUNCTION, &UploadReader::Seek);
    Set(curl, CURLOPT_SEEKDATA, &transfer.reader);
}

// The answer, into its file under the limit.
void SetAnswer(Transfer& transfer) {
    CURL* curl = transfer.handle.get();
    // Large receive blocks: fewer write calls and system calls per byte of a large answer.
    Set(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
    Set(curl, CURLOPT_WRITEFUNCTION, &AnswerWriter::Write);
    Set(curl, CURLOPT_WRITEDATA, &transfer.writer);
    Set(curl, CURLOPT_HEADERFUNCTION, &AnswerWriter::Header);
    Set(curl, CURLOPT_HEADERDATA, &transfer.writer);
    Set(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.request.maxAnswerBytes));
}

void SetProxy(Transfer& transfer) {
    CURL* curl = transfer.handle.get();
    // The proxy is the form's alone: an empty field means none, whatever the environment says.
    Set(curl, CURLOPT_PROXY, transfer.request.proxy.c_str());
    Set(curl, CURLOPT_NOPROXY, "");
    // Proxy credentials from the proxy URL are sent at once (Basic), also in CONNECT.
    Set(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
}

void SetAuthentication(Transfer& transfer) {
    const HttpAuth& auth = transfer.request.auth;
    if (auth.scheme == HttpAuth::Scheme::None)
        return;
    CURL* curl = transfer.handle.get();
    unsigned long schemes = CURLAUTH_DIGEST;
    if (auth.scheme == HttpAuth::Scheme::Basic)
        schemes = CURLAUTH_BASIC;
    else if (auth.scheme == HttpAuth::Scheme::Asked)
        schemes = CURLAUTH_BASIC | CURLAUTH_DIGEST; // libcurl waits for the server's challenge
    Set(curl, CURLOPT_HTTPAUTH, static_cast<long>(schemes));
    Set(curl, CURLOPT_USERNAME, auth.user.c_str());
    Set(curl, CURLOPT_PASSWORD, auth.password.c_str());
}

// The TLS version, the client certificate and the verification of the server's.
void SetTls(Transfer& transfer) {
    const HttpRequest& request = transfer.request;
    CURL* curl = transfer.handle.get();
    Set(curl, CURLOPT_SSLVERSION, SslVersion(request.tls));
    if (request.tls == TlsVersion::Tls10 || request.tls == TlsVersion::Tls11) {
        // OpenSSL 3 offers TLS 1.0 and 1.1 only at security level 0. Lowered only when the user
        // pins one of them, to reach a legacy service; the certificate is still verified.
        Set(curl, CURLOPT_SSL_CIPHER_LIST, "DEFAULT:@SECLEVEL=0");
    }
    // The client certificate from memory, as PEM: libcurl reads our buffers (no copy, so the key
    // is in one place only, wiped with the certificate object after the transfer).
    if (request.certificate != nullptr) {
        transfer.certificateBlob = {
            const_cast<char*>(request.certificate->certificates.data()), // NOLINT
            request.certificate->certificates.size(), CURL_BLOB_NOCOPY};
        transfer.keyBlob = {const_cast<char*>(request.certificate->key.data()), // NOLINT
                            request.certificate->key.size(), CURL_BLOB_NOCOPY};
        Set(curl, CURLOPT_SSLCERT_BLOB, &transfer.certificateBlob);
        Set(curl, CURLOPT_SSLCERTTYPE, "PEM");
        Set(curl, CURLOPT_SSLKEY_BLOB, &transfer.keyBlob);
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
}

// Runs the transfer: the answer when a complete one came, else the failure.
HttpAnswer Perform(Transfer& transfer) {
    CURL* curl = transfer.handle.get();
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    long connectStatus = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    if (result != CURLE_OK) {
        transfer.reader.RethrowFailure();
        const char* errorText = transfer.errorText.data();
        const std::string technical =
            Foreign(errorText[0] != '\0' ? errorText : curl_easy_strerror(result));
        // Bytes that are not HTTP at all (another protocol on the port, garbage) are the server's
        // failure, not a bad URL, although libcurl reports an HTTP/0.9 answer as an unsupported
        // protocol.
        long connections = 0;
        curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connections);
        if (result == CURLE_WEIRD_SERVER_REPLY ||
            (result == CURLE_UNSUPPORTED_PROTOCOL && connections > 0))
            throw errors::NotHttpAnswer(transfer.request, result, technical);
        throw errors::TransferFailure({result, technical, status, connectStatus,
                                       transfer.writer.TooLarge(), transfer.writer.WriteFailed()},
                                      transfer.request);
    }

    HttpAnswer answer;
    answer.status = status;
    answer.reasonPhrase = transfer.writer.Reason();
    answer.size = transfer.writer.Written();
    const char* contentType = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK &&
        contentType != nullptr)
        answer.contentType = contentType;
    const char* redirect = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK &&
        redirect != nullptr)
        answer.redirect = redirect;
    if (std::fflush(transfer.request.answer) != 0)
        throw errors::AnswerNotWritten();
    return answer;
}

} // namespace

HttpAnswer Post(const HttpRequest& request) {
    Transfer transfer(request);
    SetHandle(transfer, true);
    SetBody(transfer);
    SetAnswer(transfer);
    SetProxy(transfer);
    SetAuthentication(transfer);
    SetTls(transfer);
    return Perform(transfer);
}

HttpAnswer Get(const HttpRequest& request) {
    Transfer transfer(request);
    SetHandle(transfer, false);
    Set(transfer.handle.get(), CURLOPT_HTTPGET, 1L);
    SetAnswer(transfer);
    SetProxy(transfer);
    SetAuthentication(transfer);
    SetTls(transfer);
    return Perform(transfer);
}

} // namespace quendarix
