// Proves the peers harness with the curl command line tool: each peer starts, answers as its
// configuration says, refuses what it must refuse, and leaves no process behind.

#include "Peers.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cerrno>
#include <memory>
#include <signal.h>

using namespace quendarix::peers;

namespace {

// A curl that hangs is killed after this time, so a stuck peer fails its check and does not block
// the run.
constexpr int kCurlTimeoutMs = 60'000;
// curl's exit codes that the checks expect.
constexpr int kCurlOk = 0;
constexpr int kCurlTimedOut = 28;
constexpr int kCurlTlsConnect = 35;
constexpr int kCurlBadClientCertificate = 58;
constexpr int kCurlUnverifiedPeer = 60;

// The defaults stand for a curl that was killed: -1 is no exit code of curl, so no check that
// expects one can pass by accident.
struct CurlResult {
    int exitCode = -1;
    int status = 0;
    qint64 uploaded = 0; // request body bytes curl sent
    QByteArray headers;
    QByteArray body;
};

// Runs curl without a shell, ignoring any ~/.curlrc and proxy variables of the environment.
CurlResult Curl(const QStringList& arguments, const QByteArray& input = {}) {
    // Body and headers go into files here, which leaves curl's standard output to the -w line
    // alone. The folder is removed on return, after both files have been read.
    QTemporaryDir dir;
    QProcess curl;
    auto env = QProcessEnvironment::systemEnvironment();
    for (const auto* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        env.remove(QString::fromLatin1(name));
    }
    curl.setProcessEnvironment(env);
    // -q works only as the first argument; further back curl would already have read ~/.curlrc. -s
    // with -S hides the progress meter but keeps error messages.
    curl.start(QStringLiteral("curl"),
               QStringList{QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("-S"),
                           QStringLiteral("-o"), dir.filePath(QStringLiteral("body")),
                           QStringLiteral("-D"), dir.filePath(QStringLiteral("headers")),
                           QStringLiteral("-w"), QStringLiteral("%{http_code} %{size_upload}")} +
                   arguments);
    // Reaches the server only in calls that pass "--data-binary @-"; for the others the input is
    // empty and curl ignores it.
    curl.write(input);
    curl.closeWriteChannel();
    CurlResult result;
    if (!curl.waitForFinished(kCurlTimeoutMs)) {
        curl.kill();
        curl.waitForFinished();
        return result;
    }
    result.exitCode = curl.exitCode();
    // "200 1234" becomes status 200 and 1234 uploaded bytes. value() gives an empty string for a
    // missing field, which converts to 0.
    const auto written = curl.readAllStandardOutput().split(' ');
    result.status = written.value(0).toInt();
    result.uploaded = written.value(1).toLongLong();
    // A file that curl never wrote, as after a failed TLS handshake, reads as empty. The check on
    // the exit code then tells what happened.
    const auto read = [&dir](const QString& name) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    result.headers = read(QStringLiteral("headers"));
    result.body = read(QStringLiteral("body"));
    return result;
}

// A SOAP call of the SOAP peer's operation with the body element's children.
CurlResult Call(const SoapPeer& peer, const QByteArray& operation, const QByteArray& children,
                const QByteArray& header = {}, const QStringList& extra = {}) {
    // The prefix p is bound on the operation element, so the children passed in must use p: for
    // their own names.
    const QByteArray body = "<p:" + operation + " xmlns:p=\"" + kSoapPeerNamespace + "\">" +
                            children + "</p:" + operation + ">";
    // The extra arguments follow the URL, which curl accepts, so a caller can add headers or a
    // time limit without repeating the rest.
    return Curl(QStringList{QStringLiteral("-H"),
                            QStringLiteral("Content-Type: ") +
                                QString::fromLatin1(SoapContentType(peer.Version())),
                            QStringLiteral("--data-binary"), QStringLiteral("@-"), peer.Url()} +
                    extra,
                SoapEnvelope(peer.Version(), body, header));
}

// The text of the first element with this local name.
QString Element(const QByteArray& xml, const QString& localName) {
    // Allows any prefix and attributes, but the content must be plain text: an element with
    // children does not match and the search goes on to a later one of that name. Entities are not
    // decoded, so "&amp;" comes back as written. Without a match the result is empty.
    const QRegularExpression pattern(
        QStringLiteral("<(?:\\w+:)?%1(?:\\s[^>]*)?>([^<]*)</").arg(localName));
    return pattern.match(QString::fromUtf8(xml)).captured(1);
}

QByteArray PasswordDigest(const QByteArray& nonce, const QByteArray& created,
                          const QByteArray& password) {
    // The nonce goes in as raw bytes, not in the base64 form that the token carries. Order
    // matters: nonce, created, password.
    return QCryptographicHash::hash(nonce + created + password, QCryptographicHash::Sha1)
        .toBase64();
}

constexpr auto kWsse =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
constexpr auto kWsu =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
constexpr auto kTokenProfile =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0";

// Builds the whole wsse:Security header element. With `digest` false the nonce and the time are
// ignored and the password stands in the token as it is. Nothing is escaped, so the user name and
// password must hold no XML special characters.
QByteArray UsernameToken(const Credentials& user, bool digest, const QByteArray& nonce = {},
                         const QByteArray& created = {}) {
    QByteArray token = QByteArray("<wsse:Security xmlns:wsse=\"") + kWsse + "\" xmlns:wsu=\"" +
                       kWsu + "\"><wsse:UsernameToken><wsse:Username>" + user.user.toUtf8() +
                       "</wsse:Username><wsse:Password Type=\"" + kTokenProfile;
    if (!digest) {
        return token + "#PasswordText\">" + user.password.toUtf8() +
               "</wsse:Password></wsse:UsernameToken></wsse:Security>";
    }
    // The nonce is sent in base64 while the digest was taken over its raw bytes, so the server has
    // to decode it before it can compute the same value.
    return token + "#PasswordDigest\">" + PasswordDigest(nonce, created, user.password.toUtf8()) +
           "</wsse:Password><wsse:Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">" +
           nonce.toBase64() + "</wsse:Nonce><wsu:Created>" + created +
           "</wsu:Created></wsse:UsernameToken></wsse:Security>";
}

// Returns 7 bytes more than asked for, because of the tail: RandomBytes(16) has 23. The size must
// be a multiple of 4, since the generator fills whole 32-bit words and would leave the last bytes
// unset.
QByteArray RandomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    // Line breaks of every kind where multipart framing could trip over them.
    return bytes + "\r\n\r\r\n--";
}

// True as soon as something accepts on the loopback port, whichever process it is.
bool Accepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(1000);
}

// The demo service for new users, on a free port instead of its fixed one.
class DemoService : public Peer {
public:
    DemoService() : Peer(QStringLiteral("demo")) {
        Launch([](quint16 port, QString&) -> std::optional<Command> {
            return Command{QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral("-B"),
                            QStringLiteral(PLOMIK_SOURCE_DIR "/proxy/demo/demo_service.py"),
                            QStringLiteral("--port"), QString::number(port)}};
        });
    }
};

// Lists names in document order, with repeats. A WSDL names each operation in its portType and
// again in its binding, so three operations give six names. Only the literal prefix wsdl: is
// recognised.
QStringList OperationNames(const QByteArray& wsdl) {
    static const QRegularExpression operation(QStringLiteral("<wsdl:operation name=\"(\\w+)\""));
    QStringList names;
    for (const auto& match : operation.globalMatch(QString::fromUtf8(wsdl))) {
        names << match.captured(1);
    }
    return names;
}

} // namespace

// Qt Test runs initTestCase first and then the private slots in the order of their declaration. A
// slot whose name ends in _data fills the table for its namesake, which then runs once for each
// row.
class TestPeers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void soapPeer_data();
    void soapPeer();
    void soapPeerUsernameToken_data();
    void soapPeerUsernameToken();
    void soapPeerAttachment_data();
    void soapPeerAttachment();
    void soapPeerSlow();

    void nginxTls_data();
    void nginxTls();
    void nginxClientCertificate_data();
    void nginxClientCertificate();
    void nginxBasicAuth_data();
    void nginxBasicAuth();
    void nginxAnswers();

    void apacheDigest();
    void apacheInFrontOfSoapPeer();

    void proxy_data();
    void proxy();

    void rawPeer();

    void stopLeavesNothing_data();
    void stopLeavesNothing();

    void demoServiceAnswersSamples();

private:
    // Made once in initTestCase and shared by the TLS tests. Peers get a plain pointer to it, so
    // it has to outlive them; they are all local to a test function.
    std::unique_ptr<TestCertificates> certs_;
};

void TestPeers::initTestCase() {
    certs_ = std::make_unique<TestCertificates>();
    // When initTestCase fails, Qt Test runs none of the tests, so they can rely on valid
    // certificates.
    QVERIFY2(certs_->IsValid(), qPrintable(certs_->Error()));
    // The thumbprint is the SHA-1 of the certificate's DER form, read here without openssl.
    QFile pem(certs_->ClientCertificateFile());
    QVERIFY(pem.open(QIODevice::ReadOnly));
    const QByteArray text = pem.readAll();
    // The base64 text starts after the first line, the BEGIN marker, and ends before "-----END".
    // fromBase64 skips the line breaks in between.
    const auto begin = text.indexOf('\n') + 1;
    const QByteArray der =
        QByteArray::fromBase64(text.mid(begin, text.indexOf("-----END") - begin));
    QCOMPARE(certs_->ClientThumbprint(),
             QString::fromLatin1(
                 QCryptographicHash::hash(der, QCryptographicHash::Sha1).toHex().toUpper()));
}

void TestPeers::soapPeer_data() {
    // The fault code differs in form, not just in prefix: SOAP 1.1 appends the subcode with a dot,
    // as in "Client.Quota", while SOAP 1.2 says "Sender" and carries the subcode in an element of
    // its own.
    QTest::addColumn<SoapVersion>("version");
    QTest::addColumn<QString>("faultCode");
    QTest::addColumn<QString>("bindingNamespace");
    QTest::newRow("SOAP 1.1") << SoapVersion::Soap11 << QStringLiteral("soap11env:Client.Quota")
                              << QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");
    QTest::newRow("SOAP 1.2") << SoapVersion::Soap12 << QStringLiteral("soap12env:Sender")
                              << QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap12/");
}

void TestPeers::soapPeer() {
    QFETCH(SoapVersion, version);
    QFETCH(QString, faultCode);
    QFETCH(QString, bindingNamespace);
    SoapPeer peer(version);
    QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));

    // The expected text is still escaped because Element() does not decode entities. It shows that
    // the accented letters survive as UTF-8 and that the server escapes '&' and '<' again in its
    // answer.
    const auto echo = Call(peer, "Echo", "<p:text>Žluťoučký kůň &amp; &lt;tag&gt;</p:text>");
    QCOMPARE(echo.status, 200);
    QCOMPARE(Element(echo.body, QStringLiteral("EchoResult")),
             QStringLiteral("Žluťoučký kůň &amp; &lt;tag&gt;"));
    // The answer has to use the same SOAP version as the request.
    QVERIFY(echo.body.contains(SoapEnvelopeNamespace(version)));

    // A chunked body, as a client streaming a request of unknown length sends it.
    const auto chunked = Call(peer, "Echo", "<p:text>in chunks</p:text>", {},
                              {QStringLiteral("-H"), QStringLiteral("Transfer-Encoding: chunked")});
    QCOMPARE(chunked.status, 200);
    QCOMPARE(Element(chunked.body, QStringLiteral("EchoResult")), QStringLiteral("in chunks"));

    const auto fault = Call(peer, "RaiseFault",
                            "<p:code>Client</p:code><p:subcode>Quota</p:subcode>"
                            "<p:reason>Over the limit</p:reason><p:detail>42 of 10</p:detail>");
    // Both versions expect 500 here, the SOAP 1.2 Sender fault included.
    QCOMPARE(fault.status, 500);
    if (version == SoapVersion::Soap11) {
        QCOMPARE(Element(fault.body, QStringLiteral("faultcode")), faultCode);
        QCOMPARE(Element(fault.body, QStringLiteral("faultstring")),
                 QStringLiteral("Over the limit"));
    } else {
        // Element() finds the first Value, which is the code. The subcode's Value comes later in
        // the document, so the next line looks for it together with its parent.
        QCOMPARE(Element(fault.body, QStringLiteral("Value")), faultCode);
        QVERIFY(fault.body.contains("<soap12env:Subcode><soap12env:Value>Quota</soap12env:Value>"));
        QCOMPARE(Element(fault.body, QStringLiteral("Text")), QStringLiteral("Over the limit"));
    }
    QCOMPARE(Element(fault.body, QStringLiteral("Message")), QStringLiteral("42 of 10"));

    // What arrived besides the body: content type, SOAPAction, header elements in order.
    const auto inspect =
        Call(peer, "Inspect", {},
             "<t:Ticket xmlns:t=\"urn:t\">1</t:Ticket><u:Second xmlns:u=\"urn:u\"/>",
             {QStringLiteral("-H"), QStringLiteral("SOAPAction: \"Inspect\"")});
    QCOMPARE(inspect.status, 200);
    // Compared whole, so a charset parameter that got lost or rewritten on the way would show.
    QCOMPARE(Element(inspect.body, QStringLiteral("contentType")).toLatin1(),
             SoapContentType(version));
    // The quotes are part of the header's value and must arrive with it.
    QCOMPARE(Element(inspect.body, QStringLiteral("soapAction")), QStringLiteral("\"Inspect\""));
    // Each header element is listed as {namespace}name. One string holds both, so a changed order
    // fails too, and the empty second element has to be listed like the first.
    QVERIFY(inspect.body.contains(
        "<tns:string>{urn:t}Ticket</tns:string><tns:string>{urn:u}Second</tns:string>"));

    // An operation the service does not know must come back as a SOAP fault that names the reason.
    const auto unknown = Call(peer, "NoSuchOperation", {});
    QCOMPARE(unknown.status, 500);
    QVERIFY(unknown.body.contains("ResourceNotFound"));

    QTemporaryDir dir;
    const QString wsdl = dir.filePath(QStringLiteral("PeerService.wsdl"));
    QString error;
    QVERIFY2(peer.SaveWsdl(wsdl, &error), qPrintable(error));
    QFile file(wsdl);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray document = file.readAll();
    QVERIFY(document.contains("<wsdl:service name=\"PeerService\">"));
    // The closing slash of the namespace tells the versions apart: without it "wsdl/soap" would
    // also match a SOAP 1.2 binding.
    QVERIFY(document.contains(bindingNamespace.toLatin1()));
    // The address must carry the port this peer was given, so that a client reading the file
    // reaches this very server.
    QVERIFY(document.contains("location=\"" + peer.Url().toLatin1() + "\""));
}

void TestPeers::soapPeerUsernameToken_data() {
    QTest::addColumn<bool>("digest");
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<qint64>("createdOffsetSeconds");
    // How often the same header is sent. The row for a repeated nonce sends it twice and expects
    // the second call to fail.
    QTest::addColumn<int>("sends");
    QTest::addColumn<QString>("expected"); // passwordType, or the fault detail's reason
    QTest::newRow("text") << false << true << 0LL << 1 << QStringLiteral("PasswordText");
    QTest::newRow("text, wrong password")
        << false << false << 0LL << 1 << QStringLiteral("wrong user name or password");
    QTest::newRow("digest") << true << true << 0LL << 1 << QStringLiteral("PasswordDigest");
    QTest::newRow("digest, wrong password")
        << true << false << 0LL << 1 << QStringLiteral("wrong user name or password");
    QTest::newRow("digest, nonce again")
        << true << true << 0LL << 2 << QStringLiteral("nonce already used");
    // Minus 600 seconds puts wsu:Created ten minutes into the past, with a digest that is
    // otherwise right.
    QTest::newRow("digest, created 10 min ago")
        << true << true << -600LL << 1 << QStringLiteral("wsu:Created is not current");
}

void TestPeers::soapPeerUsernameToken() {
    QFETCH(bool, digest);
    QFETCH(bool, rightPassword);
    QFETCH(qint64, createdOffsetSeconds);
    QFETCH(int, sends);
    QFETCH(QString, expected);
    // The digest as the OASIS example publishes it, so the tokens below are built right.
    QCOMPARE(PasswordDigest(QByteArray::fromBase64("LKcI3S/PgrHPNiW2alOIhk=="),
                            "2010-09-16T07:50:45Z", "userpassword"),
             QByteArray("tuOSpGlFlIXsozq4HFNeeGeFLEI="));

    SoapPeer peer(SoapVersion::Soap11);
    QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
    // A copy, so peer.User() still holds the right credentials for the checks below.
    Credentials user = peer.User();
    if (!rightPassword) {
        // Adding a letter keeps the token well formed, so the password is the only thing wrong
        // with it.
        user.password += QStringLiteral("x");
    }
    // Cuts off the 7 bytes of line breaks that RandomBytes appends and leaves a nonce of 16 bytes.
    const QByteArray nonce = RandomBytes(16).left(16);
    // A UTC time in ISO format ends in "Z", as in "2010-09-16T07:50:45Z". The digest covers
    // exactly these characters, so the same string goes into the token.
    const QByteArray created = QDateTime::currentDateTimeUtc()
                                   .addSecs(createdOffsetSeconds)
                                   .toString(Qt::ISODate)
                                   .toLatin1();
    const QByteArray header = UsernameToken(user, digest, nonce, created);
    CurlResult answer;
    // Every round sends the same header, nonce included. Only the last answer is kept and checked.
    for (int i = 0; i < sends; ++i) {
        answer = Call(peer, "CheckUser", {}, header);
    }
    // The expected text also picks the branch: a password type means success, anything else is the
    // reason in the fault.
    if (expected.startsWith(QStringLiteral("Password"))) {
        QCOMPARE(answer.status, 200);
        QCOMPARE(Element(answer.body, QStringLiteral("user")), peer.User().user);
        QCOMPARE(Element(answer.body, QStringLiteral("passwordType")), expected);
    } else {
        QCOMPARE(answer.status, 500);
        QCOMPARE(Element(answer.body, QStringLiteral("faultcode")),
                 QStringLiteral("soap11env:Client.FailedAuthentication"));
        QCOMPARE(Element(answer.body, QStringLiteral("Reason")), expected);
        // The wrong password is the right one plus "x", so this single search finds either of them
        // if the server repeats it.
        QVERIFY(!answer.body.contains(peer.User().password.toUtf8()));
    }
}

void TestPeers::soapPeerAttachment_data() {
    // With `mtom` the bytes travel as a separate part of a multipart message; without it they
    // stand as base64 text inside the envelope. Both ways must deliver the same bytes.
    QTest::addColumn<SoapVersion>("version");
    QTest::addColumn<bool>("mtom");
    QTest::newRow("SOAP 1.1, MTOM") << SoapVersion::Soap11 << true;
    QTest::newRow("SOAP 1.2, MTOM") << SoapVersion::Soap12 << true;
    QTest::newRow("SOAP 1.1, inline base64") << SoapVersion::Soap11 << false;
}

void TestPeers::soapPeerAttachment() {
    QFETCH(SoapVersion, version);
    QFETCH(bool, mtom);
    SoapPeer peer(version);
    QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
    // 300,007 bytes: random data with line breaks and dashes at the end, where a parser looking
    // for the multipart boundary could cut too early or too late.
    const QByteArray data = RandomBytes(300'000);
    const QByteArray value =
        mtom ? QByteArray("<xop:Include xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" "
                          "href=\"cid:payload.1@peers.test\"/>")
             : data.toBase64();
    const QByteArray envelope =
        SoapEnvelope(version, QByteArray("<p:UploadAttachment xmlns:p=\"") + kSoapPeerNamespace +
                                  "\"><p:data>" + value + "</p:data></p:UploadAttachment>");
    CurlResult answer;
    if (mtom) {
        // The same framing an MTOM answer has, sent as a request.
        const auto request =
            MtomAnswer(QStringLiteral("/"), version, envelope,
                       {{"payload.1@peers.test", "application/octet-stream", data}});
        // The content type comes from the built message because it holds the boundary that
        // separates the parts of this very body.
        answer = Curl({QStringLiteral("-H"),
                       QStringLiteral("Content-Type: ") + QString::fromLatin1(request.contentType),
                       QStringLiteral("--data-binary"), QStringLiteral("@-"), peer.Url()},
                      request.body);
    } else {
        answer =
            Curl({QStringLiteral("-H"),
                  QStringLiteral("Content-Type: ") + QString::fromLatin1(SoapContentType(version)),
                  QStringLiteral("--data-binary"), QStringLiteral("@-"), peer.Url()},
                 envelope);
    }
    QCOMPARE(answer.status, 200);
    // The length shows lost or added bytes; the hash below also catches bytes that were changed
    // without changing the length, such as a converted line break.
    QCOMPARE(Element(answer.body, QStringLiteral("length")), QString::number(data.size()));
    QCOMPARE(
        Element(answer.body, QStringLiteral("sha256")),
        QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()));
}

void TestPeers::soapPeerSlow() {
    SoapPeer peer(SoapVersion::Soap12);
    QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
    QElapsedTimer timer;
    timer.start();
    // The server sleeps for 3 seconds but curl gives up after 1, which it reports as exit code 28.
    const auto late = Call(peer, "Sleep", "<p:seconds>3</p:seconds>", {},
                           {QStringLiteral("--max-time"), QStringLiteral("1")});
    QCOMPARE(late.exitCode, kCurlTimedOut);
    // Stays below the 3 seconds of the sleep, so passing proves that curl did not wait for the
    // answer.
    QVERIFY(timer.elapsed() < 2500);
    timer.restart();
    // A second call shows that the peer still serves after a client has left it in the middle of
    // an answer, and that the sleep really takes its time.
    const auto slept = Call(peer, "Sleep", "<p:seconds>1</p:seconds>");
    QCOMPARE(slept.status, 200);
    QVERIFY(timer.elapsed() >= 1000);
}

void TestPeers::nginxTls_data() {
    QTest::addColumn<TlsMode>("mode");
    QTest::addColumn<QStringList>("clientArguments");
    QTest::addColumn<int>("exitCode");
    // Stands in the rows without its value: nginxTls puts the path of the CA file right behind it.
    const QString ca = QStringLiteral("--cacert");
    QTest::newRow("1.2 only, client up to 1.2")
        << TlsMode::Tls12Only << QStringList{ca, QStringLiteral("--tls-max"), QStringLiteral("1.2")}
        << kCurlOk;
    // --tlsv1.3 sets the lowest version the client takes and --tls-max the highest. Here the two
    // sides have no version in common, so the handshake fails and curl ends with 35.
    QTest::newRow("1.2 only, client 1.3")
        << TlsMode::Tls12Only << QStringList{ca, QStringLiteral("--tlsv1.3")} << kCurlTlsConnect;
    QTest::newRow("1.3 only, client 1.3")
        << TlsMode::Tls13Only << QStringList{ca, QStringLiteral("--tlsv1.3")} << kCurlOk;
    QTest::newRow("1.3 only, client up to 1.2")
        << TlsMode::Tls13Only << QStringList{ca, QStringLiteral("--tls-max"), QStringLiteral("1.2")}
        << kCurlTlsConnect;
    // Without --cacert curl knows nothing of the test CA and refuses the certificate with 60. The
    // row after it shows that --insecure alone makes the same connection work.
    QTest::newRow("any, CA unknown to the client")
        << TlsMode::Any << QStringList{} << kCurlUnverifiedPeer;
    QTest::newRow("any, CA unknown, not verified")
        << TlsMode::Any << QStringList{QStringLiteral("--insecure")} << kCurlOk;
}

void TestPeers::nginxTls() {
    QFETCH(TlsMode, mode);
    QFETCH(QStringList, clientArguments);
    QFETCH(int, exitCode);
    NginxPeer peer({.tls = mode, .certificates = certs_.get()});
    QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
    if (clientArguments.value(0) == QStringLiteral("--cacert")) {
        clientArguments.insert(1, certs_->CaFile());
    }
    // "localhost" checks the certificate's DNS name, the peer's URL its IP address.
    for (const QString& url : {peer.Url(QStringLiteral("/discard")),
                               QStringLiteral("https://localhost:%1/discard").arg(peer.Port())}) {
        const auto answer =
            Curl(clientArguments + QStringList{QStringLiteral("-d"), QStringLiteral("x"), url});
        // Both URLs must end the same way. Status and body are looked at only for a working
        // connection, since a failed handshake brings no HTTP answer.
        QCOMPARE(answer.exitCode, exitCode);
        if (exitCode == kCurlOk) {
            QCOMPARE(answer.status, 200);
            QCOMPARE(Element(answer.body, QStringLiteral("EchoResult")),
                     QStringLiteral("discarded"));
        }
    }
}

void TestPeers::nginxClientCertificate_data() {
    QTest::addColumn<int>(
        "credential"); // 0 none, 1 PKCS#12, 2 PKCS#12 wrong passphrase, 3 empty passphrase, 4 PEM
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("status");
    // The handshake succeeds even without a client certificate. nginx refuses afterwards with an
    // HTTP 400, so curl itself ends with 0.
    QTest::newRow("no certificate") << 0 << kCurlOk << 400;
    QTest::newRow("PKCS#12 with passphrase") << 1 << kCurlOk << 200;
    // curl cannot open its own key file here, so it stops before any request; the status stays 0.
    QTest::newRow("PKCS#12, wrong passphrase") << 2 << kCurlBadClientCertificate << 0;
    QTest::newRow("PKCS#12, empty passphrase") << 3 << kCurlOk << 200;
    QTest::newRow("PEM certificate and key") << 4 << kCurlOk << 200;
}

void TestPeers::nginxClientCertificate() {
    QFETCH(int, credential);
    QFETCH(int, exitCode);
    QFETCH(int, status);
    NginxPeer peer(
        {.tls = TlsMode::Any, .certificates = certs_.get(), .requireClientCertificate = true});
    QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
    const QString p12 = QStringLiteral("P12");
    // Indexed by `credential`, so the order must follow the numbers in
    // nginxClientCertificate_data. curl takes the passphrase after the colon; a colon with nothing
    // behind it gives an empty one.
    const QStringList table[] = {
        {},
        {QStringLiteral("--cert-type"), p12, QStringLiteral("--cert"),
         certs_->ClientPkcs12File() + QLatin1Char(':') + certs_->ClientPkcs12Passphrase()},
        {QStringLiteral("--cert-type"), p12, QStringLiteral("--cert"),
         certs_->ClientPkcs12File() + QStringLiteral(":wrong")},
        {QStringLiteral("--cert-type"), p12, QStringLiteral("--cert"),
         certs_->ClientPkcs12NoPassphraseFile() + QLatin1Char(':')},
        {QStringLiteral("--cert"), certs_->ClientCertificateFile(), QStringLiteral("--key"),
         certs_->ClientKeyFile()},
    };
    const auto answer =
        Curl(table[credential] + QStringList{QStringLiteral("--cacert"), certs_->CaFile(),
                                             QStringLiteral("-d"), QStringLiteral("x"),
                                             peer.Url(QStringLiteral("/discard"))});
    QCOMPARE(answer.exitCode, exitCode);
    QCOMPARE(answer.status, status);
}

void TestPeers::nginxBasicAuth_data() {
    QTest::addColumn<QString>("userSuffix");
    QTest::addColumn<QString>("passwordSuffix");
    QTest::addColumn<bool>("sendCredentials");
    // 200 here means "let through": the status then expected is the one listed for the path in
    // nginxBasicAuth.
    QTest::addColumn<int>("status");
    QTest::newRow("none") << QString() << QString() << false << 401;
    QTest::newRow("wrong password") << QString() << QStringLiteral("x") << true << 401;
    QTest::newRow("wrong user") << QStringLiteral("x") << QString() << true << 401;
    QTest::newRow("right") << QString() << QString() << true << 200;
}

void TestPeers::nginxBasicAuth() {
    QFETCH(QString, userSuffix);
    QFETCH(QString, passwordSuffix);
    QFETCH(bool, sendCredentials);
    QFETCH(int, status);
    const auto user = RandomCredentials(QStringLiteral("basic-user"));
    // One canned answer is set up so that the loop can also try a location that comes from the
    // options.
    NginxPeer peer({.basicAuth = user, .answers = {{.path = QStringLiteral("/canned")}}});
    QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
    // Every kind of location is guarded, whatever nginx phase answers it.
    for (const auto& [path, found] : {std::pair{"/discard", 200},
                                      {"/receive", 200},
                                      {"/canned", 200},
                                      {"/slow/0", 200},
                                      {"/echo", 200},
                                      {"/nowhere", 404}}) {
        QStringList arguments{QStringLiteral("-d"), QStringLiteral("x"),
                              peer.Url(QString::fromLatin1(path))};
        if (sendCredentials) {
            // Empty suffixes give the right pair. An "x" after the name or after the password
            // makes just that half wrong.
            arguments << QStringLiteral("-u")
                      << user.user + userSuffix + QLatin1Char(':') + user.password + passwordSuffix;
        }
        const auto answer = Curl(arguments);
        QCOMPARE(answer.exitCode, kCurlOk);
        // With refused credentials even /nowhere answers 401, so authentication comes before the
        // lookup of the path. With the right ones each path shows its own status, 404 for
        // /nowhere.
        QCOMPARE(answer.status, status == 401 ? 401 : found);
        if (status == 401) {
            QVERIFY(answer.headers.contains("WWW-Authenticate: Basic realm=\"Quendarix peers\""));
        }
    }
}

void TestPeers::nginxAnswers() {
    const QByteArray fault =
        SoapEnvelope(SoapVersion::Soap11, "<soap:Fault><faultcode>soap:Server</faultcode>"
                                          "<faultstring>canned</faultstring></soap:Fault>");
    const auto mtom = MtomAnswer(QStringLiteral("/mtom"), SoapVersion::Soap12, "<root/>",
                                 {{"a@b", "application/octet-stream", "\x00\x01\r\n"}});
    // 3,145,735 bytes. The odd 7 shows that the peer meets the exact size and does not round to a
    // block.
    constexpr qint64 kLarge = 3 * 1024 * 1024 + 7;
    NginxPeer peer(
        {.answers = {{QStringLiteral("/fault"), fault, "text/xml; charset=utf-8", 500}, mtom},
         .largeAnswerBytes = kLarge});
    QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));

    // Canned answers come for a POST too, with their status and content type.
    const auto canned =
        Curl({QStringLiteral("-d"), QStringLiteral("x"), peer.Url(QStringLiteral("/fault"))});
    QCOMPARE(canned.status, 500);
    QCOMPARE(canned.body, fault);
    // The line end belongs to the search text, so nothing may be appended to the content type,
    // such as a second charset.
    QVERIFY(canned.headers.contains("Content-Type: text/xml; charset=utf-8\r\n"));
    const auto multipart =
        Curl({QStringLiteral("-d"), QStringLiteral("x"), peer.Url(QStringLiteral("/mtom"))});
    QCOMPARE(multipart.status, 200);
    QCOMPARE(multipart.body, mtom.body);
    QVERIFY(multipart.headers.contains("Content-Type: " + mtom.contentType + "\r\n"));
    // In an MTOM message start-info names the SOAP version's own media type, because the root part
    // itself is typed as XOP.
    QVERIFY(mtom.contentType.contains("start-info=\"application/soap+xml\""));

    const auto large =
        Curl({QStringLiteral("-d"), QStringLiteral("x"), peer.Url(QStringLiteral("/large"))});
    QCOMPARE(large.status, 200);
    QCOMPARE(large.body.size(), kLarge);
    // The closing tags at the very end show that the padding sits inside a complete envelope and
    // that the answer was not cut off.
    QVERIFY(large.body.endsWith("</EchoResult></EchoResponse></soap:Body></soap:Envelope>"));

    // 2 MiB of random data plus the 7-byte tail, 2,097,159 bytes in all.
    const QByteArray sent = RandomBytes(qsizetype{2} * 1024 * 1024);
    const auto echo = Curl(
        {QStringLiteral("--data-binary"), QStringLiteral("@-"), peer.Url(QStringLiteral("/echo"))},
        sent);
    QCOMPARE(echo.status, 200);
    QVERIFY(echo.body == sent);
    for (const auto& [path, text] :
         {std::pair{"/discard", "discarded"}, std::pair{"/receive", "received"}}) {
        const auto sunk = Curl({QStringLiteral("--data-binary"), QStringLiteral("@-"),
                                peer.Url(QString::fromLatin1(path))},
                               sent);
        QCOMPARE(sunk.exitCode, kCurlOk);
        QCOMPARE(sunk.status, 200);
        // A server may answer before it has read the whole body. The upload count shows that curl
        // really sent all of it.
        QCOMPARE(sunk.uploaded, sent.size());
        QCOMPARE(Element(sunk.body, QStringLiteral("EchoResult")), QString::fromLatin1(text));
    }

    QElapsedTimer timer;
    timer.start();
    // A delay of 5 seconds against a limit of 1. The bound of 3 seconds below leaves room for a
    // slow machine and still proves that curl did not wait for the answer.
    const auto slow = Curl({QStringLiteral("--max-time"), QStringLiteral("1"), QStringLiteral("-d"),
                            QStringLiteral("x"), peer.Url(QStringLiteral("/slow/5"))});
    QCOMPARE(slow.exitCode, kCurlTimedOut);
    QVERIFY(timer.elapsed() < 3000);
    const auto slept =
        Curl({QStringLiteral("-d"), QStringLiteral("x"), peer.Url(QStringLiteral("/slow/1"))});
    QCOMPARE(slept.status, 200);
    QCOMPARE(Element(slept.body, QStringLiteral("EchoResult")), QStringLiteral("slow"));

    // Without -d this is a GET, for a path that no option set up.
    QCOMPARE(Curl({peer.Url(QStringLiteral("/elsewhere"))}).status, 404);
}

void TestPeers::apacheDigest() {
    const auto user = RandomCredentials(QStringLiteral("digest-user"));
    const QByteArray answer = SoapEnvelope(SoapVersion::Soap11, "<ok/>");
    ApachePeer peer({.digestUser = user, .answer = answer});
    QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
    const QStringList post{QStringLiteral("-d"), QStringLiteral("x"),
                           peer.Url(QStringLiteral("/any/path"))};

    const auto challenge = Curl(post);
    QCOMPARE(challenge.status, 401);
    // The nonce differs on each run, so it is matched as any quoted text. The other parameters
    // must appear literally and in this order.
    const QRegularExpression digest(
        QStringLiteral("WWW-Authenticate: Digest realm=\"Quendarix peers\", nonce=\"[^\"]+\", "
                       "algorithm=MD5, domain=\"/\", qop=\"auth\""));
    QVERIFY2(digest.match(QString::fromLatin1(challenge.headers)).hasMatch(),
             challenge.headers.constData());

    // With --digest curl first fetches the challenge and then repeats the request with the
    // computed response. The status it reports is that of the last answer, so a 200 means that the
    // response was accepted.
    const auto right = Curl(QStringList{QStringLiteral("--digest"), QStringLiteral("-u"),
                                        user.user + QLatin1Char(':') + user.password} +
                            post);
    QCOMPARE(right.status, 200);
    QCOMPARE(right.body, answer);
    QVERIFY(right.headers.contains("Content-Type: text/xml; charset=utf-8\r\n"));

    // The "x" goes in front of the password here, behind the colon, so the user name stays right.
    const auto wrong = Curl(QStringList{QStringLiteral("--digest"), QStringLiteral("-u"),
                                        user.user + QStringLiteral(":x") + user.password} +
                            post);
    QCOMPARE(wrong.status, 401);
    // Basic credentials are not taken where Digest is required.
    const auto basic = Curl(QStringList{QStringLiteral("--basic"), QStringLiteral("-u"),
                                        user.user + QLatin1Char(':') + user.password} +
                            post);
    QCOMPARE(basic.status, 401);
}

void TestPeers::apacheInFrontOfSoapPeer() {
    // Declared before the Apache peer and so destroyed after it: the backend is there for as long
    // as the front may forward to it.
    SoapPeer soap(SoapVersion::Soap11);
    QVERIFY2(soap.IsRunning(), qPrintable(soap.Error()));
    const auto user = RandomCredentials(QStringLiteral("digest-user"));
    ApachePeer peer({.digestUser = user, .backendUrl = soap.Url()});
    QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
    const QByteArray request =
        SoapEnvelope(SoapVersion::Soap11, QByteArray("<p:Echo xmlns:p=\"") + kSoapPeerNamespace +
                                              "\"><p:text>through apache</p:text></p:Echo>");
    const QStringList post{QStringLiteral("-H"),
                           QStringLiteral("Content-Type: text/xml; charset=utf-8"),
                           QStringLiteral("--data-binary"), QStringLiteral("@-"), peer.Url()};
    // Shows that Apache asks for credentials before it forwards; the Echo operation behind it
    // needs none.
    QCOMPARE(Curl(post, request).status, 401);
    const auto answer = Curl(QStringList{QStringLiteral("--digest"), QStringLiteral("-u"),
                                         user.user + QLatin1Char(':') + user.password} +
                                 post,
                             request);
    QCOMPARE(answer.status, 200);
    // The echoed text can only come from the SOAP peer, so it proves that the authenticated
    // request was passed on with its body intact.
    QCOMPARE(Element(answer.body, QStringLiteral("EchoResult")), QStringLiteral("through apache"));
}

void TestPeers::proxy_data() {
    QTest::addColumn<ProxyKind>("kind");
    QTest::addColumn<bool>("authentication");
    QTest::newRow("tinyproxy") << ProxyKind::Tinyproxy << false;
    QTest::newRow("tinyproxy, Basic") << ProxyKind::Tinyproxy << true;
    QTest::newRow("squid") << ProxyKind::Squid << false;
    QTest::newRow("squid, Basic") << ProxyKind::Squid << true;
}

void TestPeers::proxy() {
    QFETCH(ProxyKind, kind);
    QFETCH(bool, authentication);
    SoapPeer soap(SoapVersion::Soap11);
    QVERIFY2(soap.IsRunning(), qPrintable(soap.Error()));
    // A second target, for the https part of the test: the proxy can only tunnel to it, while it
    // fetches from the plain SOAP peer itself.
    NginxPeer tls({.tls = TlsMode::Tls13Only, .certificates = certs_.get()});
    QVERIFY2(tls.IsRunning(), qPrintable(tls.Error()));
    const auto user = RandomCredentials(QStringLiteral("proxy-user"));
    ProxyPeer proxy(
        {.kind = kind, .basicAuth = authentication ? std::optional(user) : std::nullopt});
    QVERIFY2(proxy.IsRunning(), qPrintable(proxy.Error()));

    // Collects the proxy options. The credentials join them only after the refusal has been
    // checked, and both requests further down use the finished list.
    QStringList through{QStringLiteral("--proxy"), proxy.Url()};
    if (authentication) {
        // A GET: without credentials both proxies answer a clean 407.
        const auto refused = Curl(through + QStringList{soap.WsdlUrl()});
        // 407 is the proxy's own refusal; a 401 would have come from the server behind it.
        QCOMPARE(refused.status, 407);
        QVERIFY(refused.headers.contains("Proxy-Authenticate: Basic realm="));
        through << QStringLiteral("--proxy-user") << user.user + QLatin1Char(':') + user.password;
    }
    const auto forwarded = Curl(through + QStringList{soap.WsdlUrl()});
    QCOMPARE(forwarded.exitCode, kCurlOk);
    QCOMPARE(forwarded.status, 200);
    // The service name shows that the document came from the SOAP peer and is not a page made by
    // the proxy.
    QVERIFY(forwarded.body.contains("<wsdl:service name=\"PeerService\">"));

    // An https URL through a proxy goes by CONNECT; TLS is end to end with the nginx peer.
    const auto tunnelled = Curl(through + QStringList{QStringLiteral("--cacert"), certs_->CaFile(),
                                                      QStringLiteral("-d"), QStringLiteral("x"),
                                                      tls.Url(QStringLiteral("/discard"))});
    QCOMPARE(tunnelled.exitCode, kCurlOk);
    QCOMPARE(tunnelled.status, 200);
    // curl writes the proxy's answer to CONNECT into the header file first and the headers of the
    // real answer after it. That is why the start is checked here, while `status` is the one from
    // nginx.
    QVERIFY(tunnelled.headers.startsWith("HTTP/1.") &&
            tunnelled.headers.contains(" 200 Connection established"));
    QCOMPARE(Element(tunnelled.body, QStringLiteral("EchoResult")), QStringLiteral("discarded"));
}

void TestPeers::rawPeer() {
    const QByteArray first = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst";
    // An escape sequence and the byte 0xff in the status line make it invalid as text. The peer
    // must send such bytes unchanged, so that clients can be tried against them.
    const QByteArray second = "HTTP/1.1 503 \x1b[31mRed\xff\r\nContent-Length: 6\r\n\r\nsecond";
    // Kept outside the block so that the port can be tried again once the peer is gone.
    quint16 port = 0;
    {
        RawPeer peer({.answers = {first, second}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        port = peer.Port();
        // Each request gets the next answer as raw bytes, the last one again when they run out.
        const auto one =
            Curl({QStringLiteral("-d"), QStringLiteral("hello"), peer.Url(QStringLiteral("/a"))});
        QCOMPARE(one.status, 200);
        QCOMPARE(one.body, QByteArray("first"));
        // Three requests meet two answers: the second request gets the second answer and the third
        // gets it again.
        for (int i = 0; i < 2; ++i) {
            const auto other =
                Curl({QStringLiteral("-d"), QStringLiteral("x"), peer.Url(QStringLiteral("/b"))});
            QCOMPARE(other.status, 503);
            QVERIFY2(other.headers.startsWith("HTTP/1.1 503 \x1b[31mRed\xff\r\n"), other.headers);
            QCOMPARE(other.body, QByteArray("second"));
        }
        const auto requests = peer.Requests();
        QCOMPARE(requests.size(), std::size_t{3});
        QVERIFY2(requests[0].head.startsWith("POST /a HTTP/1.1\r\n"), requests[0].head);
        QVERIFY(requests[0].head.endsWith("\r\n\r\n"));
        QCOMPARE(requests[0].body, QByteArray("hello"));
        // Connections are numbered from 1 and each curl run opens its own, so the third request
        // came on connection 3.
        QCOMPARE(requests[2].connection, 3);
        QCOMPARE(peer.Connections(), 3);
        peer.Stop();
        QVERIFY(!peer.IsRunning());
    }
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, port);
    // The listener was closed with the peer, so a new client is refused.
    QVERIFY(!refused.waitForConnected(1000));

    // Kept open: two requests on one connection, each read and answered.
    RawPeer kept({.answers = {first}, .closeAfterAnswer = false});
    QVERIFY2(kept.IsRunning(), qPrintable(kept.Error()));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, kept.Port());
    QVERIFY(socket.waitForConnected(kReadyTimeoutMs));
    // Both requests go out in one write. The first has no Content-Length and so no body; what
    // follows its blank line must be kept for the second and not be taken as its body.
    socket.write(
        "GET /x HTTP/1.1\r\nHost: a\r\n\r\nPOST /y HTTP/1.1\r\nContent-Length: 2\r\n\r\nok");
    QByteArray answers;
    QDeadlineTimer deadline(kReadyTimeoutMs);
    // The connection stays open, so there is no end of stream to wait for. The loop counts bytes
    // instead: each answer has 43, so it stops at 86 or when the time is up.
    while (answers.size() < 2 * first.size() && !deadline.hasExpired() &&
           socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
        answers += socket.readAll();
    QCOMPARE(answers, first + first);
    const auto requests = kept.Requests();
    QCOMPARE(requests.size(), std::size_t{2});
    // Still connection 1, although it is the second request.
    QCOMPARE(requests[1].connection, 1);
    QVERIFY(requests[1].head.startsWith("POST /y "));
    QCOMPARE(requests[1].body, QByteArray("ok"));
}

void TestPeers::stopLeavesNothing_data() {
    QTest::addColumn<int>("which");
    QTest::newRow("soap") << 0;
    QTest::newRow("nginx") << 1;
    QTest::newRow("apache2") << 2;
    QTest::newRow("tinyproxy") << 3;
    QTest::newRow("squid") << 4;
}

void TestPeers::stopLeavesNothing() {
    QFETCH(int, which);
    std::unique_ptr<Peer> peer;
    switch (which) {
    case 0:
        peer = std::make_unique<SoapPeer>();
        break;
    case 1:
        peer = std::make_unique<NginxPeer>(
            NginxOptions{.tls = TlsMode::Any, .certificates = certs_.get()});
        break;
    case 2:
        peer = std::make_unique<ApachePeer>(
            ApacheOptions{.digestUser = RandomCredentials(QStringLiteral("u"))});
        break;
    default:
        // Cases 3 and 4 share this branch; the number picks the kind of proxy.
        peer = std::make_unique<ProxyPeer>(
            ProxyOptions{.kind = which == 3 ? ProxyKind::Tinyproxy : ProxyKind::Squid});
    }
    QVERIFY2(peer->IsRunning(), qPrintable(peer->Error()));
    // Copied now, because the peer that knows them is destroyed before the checks.
    const auto pid = static_cast<pid_t>(peer->ProcessId());
    const quint16 port = peer->Port();
    const QString folder = peer->Folder();
    // Signal 0 delivers nothing and only asks whether the process exists. Success here gives the
    // later failure its meaning: the id was that of a running process.
    QVERIFY(::kill(pid, 0) == 0);
    // Runs the destructor, which has to stop the server and remove its folder before it returns;
    // the checks below do not wait.
    peer.reset();
    // The server, everything it forked (its process group), its port and its folder are gone.
    QVERIFY(::kill(pid, 0) == -1 && errno == ESRCH);
    // A negative id asks for the whole process group. ESRCH means that it has no member left;
    // EPERM would mean that one is still there under another user. A child that ended but was not
    // reaped would still count as existing.
    QVERIFY(::kill(-pid, 0) == -1 && errno == ESRCH);
    QVERIFY(!Accepts(port));
    QVERIFY(!QFile::exists(folder));
    // Nor shared memory left under its name (squid's segments, made as its service user).
    QVERIFY2(QDir(QStringLiteral("/dev/shm")).entryList({QStringLiteral("quendarix*")}).isEmpty(),
             qPrintable(QDir(QStringLiteral("/dev/shm")).entryList().join(QLatin1Char(' '))));
}

void TestPeers::demoServiceAnswersSamples() {
    DemoService demo;
    QVERIFY2(demo.IsRunning(), qPrintable(demo.Error()));
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(demo.Port());

    // The bundled WSDL is the one the service serves, but for the fixed port.
    QFile bundled(QStringLiteral(PLOMIK_SOURCE_DIR "/proxy/samples/DemoService.wsdl"));
    QVERIFY(bundled.open(QIODevice::ReadOnly));
    const QByteArray sample = bundled.readAll();
    const auto served = Curl({url + QStringLiteral("?wsdl")});
    QCOMPARE(served.status, 200);
    QVERIFY(sample.contains("<wsdlsoap11:address location=\"http://127.0.0.1:18080/\"/>"));
    // The sample describes only a SOAP 1.1 binding, which matches the envelopes sent below.
    QVERIFY(!sample.contains("wsdlsoap12:binding"));
    // Compares the names and their order, not the whole text, since the address differs between
    // the two documents.
    QCOMPARE(OperationNames(sample), OperationNames(served.body));
    // Each operation is listed twice, so six names stand for at least three operations. It also
    // keeps the comparison above from passing with two empty lists.
    QVERIFY(OperationNames(sample).size() >= 6); // portType and binding

    // Every sample request gets an answer, not a fault: a whole envelope as it is, a bare body
    // element wrapped into a SOAP 1.1 envelope.
    const QDir requests(QStringLiteral(PLOMIK_SOURCE_DIR "/proxy/samples/requests"));
    const auto files = requests.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    QVERIFY(files.size() >= 2);
    // An XML declaration may stand only at the very start of a document, so it must go before the
    // text is put inside an envelope. The dot matches line breaks here, which lets a comment span
    // several lines, and the lazy match ends at the first "-->".
    static const QRegularExpression prolog(QStringLiteral("<\\?xml[^>]*\\?>|<!--.*?-->"),
                                           QRegularExpression::DotMatchesEverythingOption);
    // These two make sure that both kinds of sample were tried; a folder with only one kind would
    // otherwise pass.
    bool sawEnvelope = false;
    bool sawBare = false;
    for (const auto& name : files) {
        QFile file(requests.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QXmlStreamReader reader(text);
        // Moves past the declaration and comments to the root element. atEnd() is also true after
        // a parse error, so the loop ends on broken files too and the check below reports them by
        // name.
        while (!reader.isStartElement() && !reader.atEnd()) {
            reader.readNext();
        }
        QVERIFY2(!reader.hasError(), qPrintable(name));
        // Name and namespace must both match. An Envelope of another SOAP version would be treated
        // as a bare element.
        const bool envelope =
            reader.name() == QStringLiteral("Envelope") &&
            reader.namespaceUri().toLatin1() == SoapEnvelopeNamespace(SoapVersion::Soap11);
        (envelope ? sawEnvelope : sawBare) = true;
        const QByteArray request =
            envelope ? text
                     : SoapEnvelope(SoapVersion::Soap11,
                                    QString::fromUtf8(text).remove(prolog).trimmed().toUtf8());
        const auto answer =
            Curl({QStringLiteral("-H"), QStringLiteral("Content-Type: text/xml; charset=utf-8"),
                  QStringLiteral("--data-binary"), QStringLiteral("@-"), url},
                 request);
        // Sample files are named after their operation: "Echo.xml" without its last 4 characters
        // gives "Echo", and the answer must then contain "<tns:EchoResponse>".
        const QString operation = name.chopped(4);
        // Prints the answer when it fails, so the text of the fault shows up in the test log.
        QVERIFY2(answer.status == 200, answer.body.constData());
        QVERIFY2(answer.body.contains(QStringLiteral("<tns:%1Response>").arg(operation).toUtf8()),
                 answer.body.constData());
    }
    QVERIFY(sawEnvelope && sawBare);
}

// Makes a main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestPeers)
#include "test_peers.moc"
