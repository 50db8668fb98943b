#pragma once
// Real servers from Debian's packages on 127.0.0.1 for the client library's integration tests.
//
// Each peer writes its own configuration into a temporary folder, starts the server there as a
// foreground process on a free port, waits (at most kReadyTimeoutMs) until the port accepts, and
// on destruction stops the process by its id, with whatever it forked. A peer never throws: check
// IsRunning() and show Error(), e.g. QVERIFY2(peer.IsRunning(), qPrintable(peer.Error())).
// Make and drop a peer in one thread: the server gets SIGTERM when the thread that started it
// ends (so a crashed test leaves nothing behind either).
//
// As root, the servers that drop privileges (nginx workers, apache2, squid, tinyproxy) run as
// www-data, proxy or nobody; the peer's folder is handed to that user so they can read it.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace quendarix::peers {

inline constexpr int kReadyTimeoutMs = 10'000;

// A port on 127.0.0.1 that was free a moment ago (bound to port 0, then released); 0 on failure.
[[nodiscard]] quint16 FreePort();

// A user name and password for one of the peers. Only letters, digits and "._~-" are accepted,
// since they end up in configuration files.
struct Credentials {
    QString user = {};
    QString password = {};
};

// Credentials with the given user name and a fresh random password.
[[nodiscard]] Credentials RandomCredentials(const QString& user);

// --------------------------------------------------------------------------------------------
// Certificates made with the openssl command in a temporary folder: a CA, a server certificate
// for localhost and 127.0.0.1, and a client certificate (clientAuth) with PKCS#12 bundles.
class TestCertificates {
public:
    TestCertificates();

    [[nodiscard]] bool IsValid() const { return error_.isEmpty(); }
    [[nodiscard]] const QString& Error() const { return error_; }
    [[nodiscard]] QString Folder() const { return dir_.path(); }

    [[nodiscard]] QString CaFile() const { return File("ca.pem"); }
    [[nodiscard]] QString ServerCertificateFile() const { return File("server.pem"); }
    [[nodiscard]] QString ServerKeyFile() const { return File("server.key"); }
    [[nodiscard]] QString ClientCertificateFile() const { return File("client.pem"); }
    [[nodiscard]] QString ClientKeyFile() const { return File("client.key"); }
    // Certificate and key, sealed with ClientPkcs12Passphrase() (random, made per instance).
    [[nodiscard]] QString ClientPkcs12File() const { return File("client.p12"); }
    [[nodiscard]] const QString& ClientPkcs12Passphrase() const { return passphrase_; }
    // Certificate and key with an empty passphrase.
    [[nodiscard]] QString ClientPkcs12NoPassphraseFile() const { return File("client-nopass.p12"); }
    // The certificate alone, no key (empty passphrase).
    [[nodiscard]] QString ClientPkcs12WithoutKeyFile() const { return File("client-nokey.p12"); }
    // SHA-1 of the client certificate's DER form, upper-case hex without separators.
    [[nodiscard]] const QString& ClientThumbprint() const { return thumbprint_; }

private:
    [[nodiscard]] QString File(const char* name) const;
    bool Make();

    QTemporaryDir dir_;
    QString passphrase_;
    QString thumbprint_;
    QString error_;
};

// --------------------------------------------------------------------------------------------
// The common part: one server process in a temporary folder.
class Peer {
public:
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    Peer(Peer&&) = delete;
    Peer& operator=(Peer&&) = delete;
    virtual ~Peer();

    [[nodiscard]] bool IsRunning() const;
    // Why the peer is not running, with the tail of what the server wrote.
    [[nodiscard]] const QString& Error() const { return error_; }
    [[nodiscard]] quint16 Port() const { return port_; }
    [[nodiscard]] qint64 ProcessId() const { return pid_; }
    [[nodiscard]] QString Folder() const { return dir_.path(); }
    // Everything the server wrote: its console and the log files of Folder()/logs.
    [[nodiscard]] QString Log() const;
    // Stops the server (SIGTERM, waiting at most 5 s, then SIGKILL; squid gets SIGKILL at once),
    // then SIGKILL to whatever is left in its process group; safe to call twice.
    void Stop();

protected:
    struct Command {
        QString program = {};
        QStringList arguments = {};
        QStringList environment = {}; // NAME=value pairs added to this process's environment
        const char* runAs = nullptr;  // as root: the user the server drops to, owning Folder()
        bool orderlyStop = true;      // SIGTERM first; false: SIGKILL at once (nothing to save)
    };
    // Builds the command (and writes its configuration) for a port; nullopt with an error.
    using Prepare = std::function<std::optional<Command>(quint16 port, QString& error)>;

    explicit Peer(const QString& name);
    // Picks a port, prepares and starts the server, waits until it accepts. A server that exits
    // before it accepts (its port taken meanwhile) is tried again on another port, three times.
    bool Launch(const Prepare& prepare);
    [[nodiscard]] QString Path(const QString& name) const { return dir_.filePath(name); }
    bool WriteFile(const QString& name, const QByteArray& content, QString& error) const;

private:
    bool WaitUntilAccepting(QString& why);

    QString name_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
    qint64 pid_ = 0;
    bool orderlyStop_ = true;
    QString error_;
};

// --------------------------------------------------------------------------------------------
// python3-spyne, document/literal, one SOAP version. Namespace kSoapPeerNamespace, service
// "PeerService", WSDL at /?wsdl. Operations (request element = operation name):
//   Echo(text) -> EchoResult                      the text it got
//   Inspect() -> contentType, soapAction, headers  what arrived: HTTP Content-Type, SOAPAction,
//                                                  SOAP header elements as {namespace}name
//   RaiseFault(code, subcode?, reason, detail?)    a fault: code Client|Server (SOAP 1.2: Sender|
//                                                  Receiver), subcode, faultstring/Reason, and
//                                                  detail as <Message>detail</Message>
//   Sleep(seconds) -> SleepResult                  answers after that many seconds (max 600)
//   CheckUser() -> user, passwordType              checks the wsse:UsernameToken of the header:
//                                                  PasswordText, or PasswordDigest with a nonce
//                                                  not seen before and wsu:Created within 5 min;
//                                                  else fault Client.FailedAuthentication
//   UploadAttachment(data) -> length, sha256       base64 inline or MTOM/XOP; sha256 lower hex
// MTOM requests must use Content-IDs whose cid: reference needs no %-escaping.
enum class SoapVersion { Soap11, Soap12 };
inline constexpr auto kSoapPeerNamespace = "urn:quendarix:peer";

[[nodiscard]] QByteArray SoapEnvelopeNamespace(SoapVersion version);
[[nodiscard]] QByteArray SoapContentType(SoapVersion version);
// <soap:Envelope> with an optional <soap:Header> around a body element (prefix "soap").
[[nodiscard]] QByteArray SoapEnvelope(SoapVersion version, const QByteArray& body,
                                      const QByteArray& header = {});
// A body element calling one of the peer's operations: <p:Name xmlns:p="...">children</p:Name>.
[[nodiscard]] QByteArray SoapPeerOperation(const QByteArray& name, const QByteArray& children = {});

class SoapPeer : public Peer {
public:
    // Empty credentials: user "peer-user" with a random password (see User()).
    explicit SoapPeer(SoapVersion version = SoapVersion::Soap11, Credentials user = {});

    [[nodiscard]] SoapVersion Version() const { return version_; }
    [[nodiscard]] const Credentials& User() const { return user_; }
    [[nodiscard]] QString Url() const; // http://127.0.0.1:port/
    [[nodiscard]] QString WsdlUrl() const { return Url() + QStringLiteral("?wsdl"); }
    // Fetches the WSDL (its address names this peer's port) and writes it to the file whole.
    bool SaveWsdl(const QString& file, QString* error = nullptr) const;

private:
    SoapVersion version_;
    Credentials user_;
};

// --------------------------------------------------------------------------------------------
// nginx-light with the echo module. Every peer serves:
//   /slow/N    answers a small SOAP 1.1 EchoResponse after N seconds (echo_sleep)
//   /echo      answers the request body as it came
//   /discard   answers a small SOAP 1.1 EchoResponse at once and drops the request body as it
//              comes, in memory (a sink for benchmarks; the answer may precede the upload's end)
//   /receive   reads the whole request body (into Folder()), then answers like /discard
//   /large     when largeAnswerBytes > 0: a SOAP 1.1 EchoResponse of exactly that many bytes
//   canned answers at their paths, for any method; everything else 404.
// Basic authentication, when set, guards every path.
enum class TlsMode { Off, Any, Tls12Only, Tls13Only };

struct CannedAnswer {
    QString path = {}; // "/fault"
    QByteArray body = {};
    QByteArray contentType = "text/xml; charset=utf-8";
    int status = 200;
};

struct MimePart {
    QByteArray contentId = {}; // without angle brackets
    QByteArray contentType = {};
    QByteArray body = {};
};

// An MTOM/XOP answer: multipart/related with the root XML part (application/xop+xml) first, then
// the attachments, CRLF framed, boundary and start in the Content-Type.
[[nodiscard]] CannedAnswer MtomAnswer(const QString& path, SoapVersion version,
                                      const QByteArray& rootXml,
                                      const std::vector<MimePart>& attachments, int status = 200);

struct NginxOptions {
    TlsMode tls = TlsMode::Off;
    const TestCertificates* certificates = nullptr; // needed unless tls is Off
    bool requireClientCertificate = false;          // signed by the certificates' CA; else HTTP 400
    std::optional<Credentials> basicAuth = std::nullopt;
    std::vector<CannedAnswer> answers = {};
    qint64 largeAnswerBytes = 0;
};

class NginxPeer : public Peer {
public:
    explicit NginxPeer(NginxOptions options);

    // http(s)://127.0.0.1:port + path
    [[nodiscard]] QString Url(const QString& path = QStringLiteral("/")) const;

private:
    std::optional<Command> Configure(quint16 port, QString& error) const;

    NginxOptions options_;
};

// --------------------------------------------------------------------------------------------
// apache2 with mod_auth_digest: HTTP Digest (MD5, qop="auth") on every path, in front of either a
// backend (mod_proxy_http, Host kept) or one canned answer served for any path and method.
struct ApacheOptions {
    Credentials digestUser = {};
    QString realm = QStringLiteral("Quendarix peers");
    QString backendUrl = {}; // e.g. SoapPeer::Url(); empty: the canned answer
    QByteArray answer = {};
    QByteArray answerContentType = "text/xml; charset=utf-8";
};

class ApachePeer : public Peer {
public:
    explicit ApachePeer(ApacheOptions options);

    [[nodiscard]] QString Url(const QString& path = QStringLiteral("/")) const;

private:
    std::optional<Command> Configure(quint16 port, QString& error) const;

    ApacheOptions options_;
};

// --------------------------------------------------------------------------------------------
// A forward HTTP proxy: plain forwarding and CONNECT to any port, optionally with Basic proxy
// authentication. tinyproxy starts fastest, but to a POST or a CONNECT without valid credentials
// it answers 407 and resets the connection, or only resets it (a receive error at the client);
// squid answers every such request with a clean 407 and Proxy-Authenticate, and starts in ~0.3 s.
enum class ProxyKind { Tinyproxy, Squid };

struct ProxyOptions {
    ProxyKind kind = ProxyKind::Tinyproxy;
    std::optional<Credentials> basicAuth = std::nullopt;
};

class ProxyPeer : public Peer {
public:
    explicit ProxyPeer(ProxyOptions options = {});
    ~ProxyPeer() override;

    [[nodiscard]] QString Address() const; // 127.0.0.1:port
    [[nodiscard]] QString Url() const;     // http://127.0.0.1:port

private:
    std::optional<Command> Configure(quint16 port, QString& error) const;

    ProxyOptions options_;
    // squid names its shared memory segments after its service name: one of its own per peer.
    QString serviceName_;
};

// --------------------------------------------------------------------------------------------
// A raw-socket server in a thread of this process, for what no real server says: bytes that are
// not HTTP, a reason phrase or Content-Type with control characters or invalid UTF-8. It also
// shows the bytes of each request exactly as they came (a header line included that a real
// server would take apart). It reads a request (its head, then a body of its Content-Length),
// keeps it, and answers with the next of `answers` as raw bytes (the last one again when they run
// out). Every piece of work is bounded: kRawMaxConnections connections, kRawMaxRequestBytes per
// connection, kRawLifetimeMs in all, and each wait is a short poll that also watches for the
// stop. The server stops when the object goes.
inline constexpr int kRawMaxConnections = 32;
inline constexpr qsizetype kRawMaxRequestBytes = qsizetype{16} * 1024 * 1024;
inline constexpr int kRawLifetimeMs = 120'000;

struct RawOptions {
    std::vector<QByteArray> answers = {};
    // True: the connection is closed after each answer. False: further requests are read from it
    // (and answered) until the client closes it.
    bool closeAfterAnswer = true;
};

struct RawRequest {
    int connection = 0; // 1 for the first connection accepted
    QByteArray head;    // the request line and header lines, up to and with the empty line
    QByteArray body;
};

// A complete HTTP/1.1 answer for the raw peer: the status line as given ("HTTP/1.1 200 OK"), the
// header lines (each ended by CRLF), a Content-Length for the body, and the body.
[[nodiscard]] QByteArray HttpAnswer(const QByteArray& statusLine, const QByteArray& headers,
                                    const QByteArray& body);
// The header line `name` (any case) of a request's head, trimmed; empty when it has none.
[[nodiscard]] QByteArray HeaderLine(const QByteArray& head, const QByteArray& name);

class RawPeer {
public:
    explicit RawPeer(RawOptions options);
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    RawPeer(RawPeer&&) = delete;
    RawPeer& operator=(RawPeer&&) = delete;
    ~RawPeer();

    [[nodiscard]] bool IsRunning() const;
    [[nodiscard]] const QString& Error() const { return error_; }
    [[nodiscard]] quint16 Port() const { return port_; }
    [[nodiscard]] QString Url(const QString& path = QStringLiteral("/")) const;
    // The requests read so far, in their order, and the connections accepted.
    [[nodiscard]] std::vector<RawRequest> Requests() const;
    [[nodiscard]] int Connections() const;
    // Stops the server and waits for its thread; safe to call twice.
    void Stop();

private:
    struct State;
    std::unique_ptr<State> state_;
    std::thread thread_;
    quint16 port_ = 0;
    QString error_;
};

} // namespace quendarix::peers
