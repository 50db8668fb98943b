// A failed transfer in the user's words, without a server: every row of the table from libcurl's
// codes to error type, message and HTTP status, the conditions that choose between rows, and
// libcurl's code and text carried along.

#include "ProxyTestSupport.h"
#include "transport/ClientCertificate.h"
#include "transport/TransportErrors.h"

#include <QTest>

using namespace quendarix;
using namespace quendarix::test;

namespace {

// What differs from a plain direct transfer to kUrl.
struct Case {
    bool proxy = false;
    TlsVersion tls = TlsVersion::Default;
    bool certificate = false;
    bool tooLarge = false;
    bool writeFailed = false;
    long status = 0;
    long connect = 0;
};

constexpr const char* kUrl = "http://calc.example/ws";
constexpr const char* kTechnical = "libcurl's own text";

} // namespace

Q_DECLARE_METATYPE(Case)

class TransferErrorsTest : public QObject {
    Q_OBJECT
private slots:
    void failure_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<Case>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("status"); // the HTTP status the error carries

        const auto row = [](const char* name, CURLcode code, Case state, const QString& message,
                            const char* type, int status) {
            QTest::newRow(name) << static_cast<int>(code) << state << message << QByteArray(type)
                                << status;
        };
        const QString tooLarge = QStringLiteral(
            "Odpověď služby je větší než nastavený limit 65536 bajtů. Limit lze zvýšit v poli "
            "„Maximální velikost zprávy“.");
        const QString proxyLogin = QStringLiteral(
            "Proxy server vyžaduje přihlášení nebo odmítl zadané údaje (HTTP 407). Jméno a heslo "
            "pro proxy lze uvést v poli „Adresa proxy serveru“ ve tvaru "
            "http://jméno:heslo@server:port.");
        const QString broken =
            QStringLiteral("Spojení se službou bylo přerušeno; odpověď nepřišla celá.");
        const QString tlsFailed =
            QStringLiteral("Zabezpečené spojení (TLS) se serverem se nepodařilo navázat.");
        const QString tlsPinned = QStringLiteral(
            "Zabezpečené spojení (TLS) se serverem se nepodařilo navázat: server zřejmě "
            "nepodporuje verzi %1 zvolenou v poli „Zabezpečení komunikace“.");
        const QString badUrl = QStringLiteral("Adresa služby „http://calc.example/ws“ není platná "
                                              "adresa http:// nebo https:// (pole „URL webové "
                                              "služby“).");
        const QString otherFailure = QStringLiteral("Volání služby selhalo: libcurl's own text.");

        // The answer over the limit wins over every other state, whatever the code.
        row("answer cut by the limit", CURLE_WRITE_ERROR, {.tooLarge = true, .status = 200},
            tooLarge, kTypeMessageSize, 200);
        row("libcurl's own size limit", CURLE_FILESIZE_EXCEEDED,
            {.proxy = true, .status = 200, .connect = 407}, tooLarge, kTypeMessageSize, 200);
        // The proxy's answers, whatever the code.
        row("proxy wants credentials for CONNECT", CURLE_RECV_ERROR,
            {.proxy = true, .connect = 407}, proxyLogin, kTypeConnection, 407);
        row("proxy wants credentials for plain HTTP", CURLE_HTTP_RETURNED_ERROR,
            {.proxy = true, .status = 407}, proxyLogin, kTypeConnection, 407);
        row("407 without a proxy is the service's", CURLE_GOT_NOTHING, {.status = 407}, broken,
            kTypeConnection, 407);
        row("proxy refuses CONNECT", CURLE_RECV_ERROR, {.proxy = true, .connect = 403},
            QStringLiteral("Proxy server odmítl otevřít spojení ke službě (HTTP 403)."),
            kTypeConnection, 403);
        row("a refused CONNECT without a proxy is not one", CURLE_RECV_ERROR, {.connect = 403},
            broken, kTypeConnection, 0);
        // One row per code.
        row("time-out", CURLE_OPERATION_TIMEDOUT, {.status = 100},
            QStringLiteral("Služba neodpověděla v časovém limitu 60 s. Limit lze zvýšit v poli "
                           "„Časový limit pro dokončení“."),
            kTypeTimeout, 100);
        row("unsupported protocol", CURLE_UNSUPPORTED_PROTOCOL, {.status = 200}, badUrl, kTypeInput,
            0);
        row("malformed URL", CURLE_URL_MALFORMAT, {}, badUrl, kTypeInput, 0);
        row("proxy name unknown", CURLE_COULDNT_RESOLVE_PROXY, {.proxy = true},
            QStringLiteral("Název proxy serveru z pole „Adresa proxy serveru“ nelze přeložit."),
            kTypeConnection, 0);
        row("server name unknown", CURLE_COULDNT_RESOLVE_HOST, {},
            QStringLiteral("Název serveru z adresy služby „http://calc.example/ws“ nelze "
                           "přeložit."),
            kTypeConnection, 0);
        row("no connection", CURLE_COULDNT_CONNECT, {},
            QStringLiteral("Ke službě „http://calc.example/ws“ se nelze připojit."),
            kTypeConnection, 0);
        row("no connection through the proxy", CURLE_COULDNT_CONNECT, {.proxy = true},
            QStringLiteral("K proxy serveru z pole „Adresa proxy serveru“ nebo přes něj ke "
                           "službě se nelze připojit."),
            kTypeConnection, 0);
        row("proxy refuses", CURLE_PROXY, {.proxy = true},
            QStringLiteral("Proxy server z pole „Adresa proxy serveru“ spojení odmítl."),
            kTypeConnection, 0);
        row("server certificate not verified", CURLE_PEER_FAILED_VERIFICATION, {},
            QStringLiteral("Certifikát serveru se nepodařilo ověřit: není podepsán důvěryhodnou "
                           "autoritou, vypršel nebo nepatří k adrese serveru. Pokud serveru "
                           "důvěřujete, zapněte přepínač „Neověřovat SSL certifikát“."),
            kTypeConnection, 0);
        row("TLS handshake", CURLE_SSL_CONNECT_ERROR, {}, tlsFailed, kTypeConnection, 0);
        row("TLS handshake, TLS 1.2 chosen", CURLE_SSL_CONNECT_ERROR, {.tls = TlsVersion::Tls12},
            tlsPinned.arg(QStringLiteral("Tls12 (TLS 1.2)")), kTypeConnection, 0);
        row("TLS cipher, TLS 1.0 chosen", CURLE_SSL_CIPHER, {.tls = TlsVersion::Tls10},
            tlsPinned.arg(QStringLiteral("Tls (TLS 1.0)")), kTypeConnection, 0);
        row("TLS issuer", CURLE_SSL_ISSUER_ERROR, {}, tlsFailed, kTypeConnection, 0);
        row("TLS engine, TLS 1.3 chosen", CURLE_SSL_ENGINE_INITFAILED, {.tls = TlsVersion::Tls13},
            tlsPinned.arg(QStringLiteral("Tls13 (TLS 1.3)")), kTypeConnection, 0);
        row("client certificate refused", CURLE_SSL_CERTPROBLEM, {.certificate = true},
            QStringLiteral("Knihovna TLS odmítla klientský certifikát ze souboru "
                           "„/c/klient.pfx“."),
            kTypeCertificate, 0);
        row("client certificate refused, none given", CURLE_SSL_CERTPROBLEM, {},
            QStringLiteral("Knihovna TLS odmítla klientský certifikát."), kTypeCertificate, 0);
        row("send failed", CURLE_SEND_ERROR, {}, broken, kTypeConnection, 0);
        row("receive failed", CURLE_RECV_ERROR, {.status = 200}, broken, kTypeConnection, 200);
        row("empty reply", CURLE_GOT_NOTHING, {}, broken, kTypeConnection, 0);
        row("answer cut short", CURLE_PARTIAL_FILE, {.status = 200}, broken, kTypeConnection, 200);
        row("answer's file not written", CURLE_WRITE_ERROR, {.writeFailed = true, .status = 200},
            QStringLiteral("Zápis odpovědi do dočasného souboru selhal (plný disk?)."), kTypeOther,
            200);
        row("write error of libcurl's own", CURLE_WRITE_ERROR, {.status = 200}, otherFailure,
            kTypeOther, 200);
        row("request not read", CURLE_READ_ERROR, {.status = 200},
            QStringLiteral("Čtení požadavku z dočasného souboru selhalo."), kTypeOther, 0);
        row("upload aborted", CURLE_ABORTED_BY_CALLBACK, {},
            QStringLiteral("Čtení požadavku z dočasného souboru selhalo."), kTypeOther, 0);
        row("any other code", CURLE_TOO_MANY_REDIRECTS, {.proxy = true, .status = 302},
            otherFailure, kTypeOther, 302);
    }

    void failure() {
        QFETCH(int, code);
        QFETCH(Case, state);
        ClientCertificate certificate;
        certificate.file = "/c/klient.pfx";
        HttpRequest request;
        request.url = kUrl;
        request.proxy = state.proxy ? "http://proxy.example:3128" : "";
        request.tls = state.tls;
        request.certificate = state.certificate ? &certificate : nullptr;
        const errors::TransferOutcome outcome{static_cast<CURLcode>(code),
                                              kTechnical,
                                              state.status,
                                              state.connect,
                                              state.tooLarge,
                                              state.writeFailed};

        const LibraryError error = errors::TransferFailure(outcome, request);
        QTEST(QString::fromUtf8(error.what()), "message");
        QTEST(QByteArray::fromStdString(error.type), "type");
        QTEST(static_cast<int>(error.code), "status");
        QCOMPARE(error.additional, code);
        QCOMPARE(QString::fromStdString(error.technical), QString::fromUtf8(kTechnical));
    }

    // The request's own values go into the texts as they are.
    void detailsFromTheRequest() {
        HttpRequest request;
        request.url = "https://jinde.example/{url}";
        request.timeoutSeconds = 3605;
        request.maxAnswerBytes = 1048576;
        const auto message = [&](CURLcode code, bool tooLarge = false) {
            const errors::TransferOutcome outcome{code, "{technical}", 0, 0, tooLarge, false};
            return QString::fromUtf8(errors::TransferFailure(outcome, request).what());
        };
        QCOMPARE(message(CURLE_COULDNT_CONNECT),
                 QStringLiteral("Ke službě „https://jinde.example/{url}“ se nelze připojit."));
        QVERIFY2(message(CURLE_OPERATION_TIMEDOUT).contains(QStringLiteral(" 3605 s.")),
                 qPrintable(message(CURLE_OPERATION_TIMEDOUT)));
        QVERIFY2(message(CURLE_WRITE_ERROR, true).contains(QStringLiteral(" 1048576 bajtů.")),
                 qPrintable(message(CURLE_WRITE_ERROR, true)));
        QCOMPARE(message(CURLE_LOGIN_DENIED),
                 QStringLiteral("Volání služby selhalo: {technical}."));
    }
};

QTEST_GUILESS_MAIN(TransferErrorsTest)
#include "test_proxy_transfer_errors.moc"
