// CallWebMethod of the real shared object against real servers on 127.0.0.1: SOAP 1.1 and 1.2
// answers and faults (python3-spyne), the ticket and WS-Security header blocks, HTTP Basic
// (nginx) and Digest (apache2), TLS versions and certificate checks (nginx), a slow and a large
// answer, forward proxies with CONNECT and proxy authentication (tinyproxy, squid), and each
// feature's failure as the tool reads it from GetErrorProperties.

#include "CallClient.h"
#include "Peers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <dlfcn.h>

#include <array>
#include <memory>

using namespace quendarix::peers;
using namespace quendarix::test;

// One CallTest object serves every row, so the loaded client and the two SOAP peers are shared
// state, while nginx, apache and the proxies are started inside a test with the options it needs
// and stop when it returns. The client remembers its chosen service between calls, so a test runs
// Use before its first Call. A test then checks the Outcome and, where it matters, the output file
// and the peer's log.
class CallTest : public QObject {
    Q_OBJECT

    CallFolders folders_;
    // These are pointers because their objects are made in initTestCase, where a failed start can
    // be reported with its reason. Members are destroyed in reverse order, so the client goes
    // before folders_, from which it was loaded.
    std::unique_ptr<Client> client_;
    std::unique_ptr<SoapPeer> soap11_;
    std::unique_ptr<SoapPeer> soap12_;
    std::unique_ptr<TestCertificates> certificates_;

    // Puts the peer's WSDL in the user's services folder and makes its service the chosen one.
    bool Use(const SoapPeer& peer) {
        // Both peers are saved under the same name and chosen under the same service name, so the
        // last Use decides which SOAP version the next call speaks. A test that alternates between
        // the peers has to call it again at each change. On failure the reason goes to the log as
        // a warning and the caller's QVERIFY ends the test.
        QString error;
        if (!peer.SaveWsdl(folders_.Services() + QStringLiteral("/peer.wsdl"), &error)) {
            qWarning() << error;
            return false;
        }
        return client_->Choose("PeerService");
    }

    // This is for tests that expect the call to create the file. Tests that want to see an older
    // file survive a failed call use folders_.File("previous answer") instead.
    QString NewOutput() { return folders_.NextPath(QStringLiteral("out%1.xml")); }

    // Files in the work folder other than those the test made: leftovers of an atomic write.
    QStringList Leftovers() const {
        // QDir::Hidden is needed because names with a leading dot are otherwise left out of the
        // listing. The tests' own outputs, named like out%1.xml, do not match the pattern, and
        // QDir::Files keeps the entries "." and ".." away.
        return QDir(folders_.WorkFolder())
            .entryList(QStringList{QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    }

private slots:
    // Qt Test runs this once before the other slots, and a failed check here keeps the test
    // functions from running at all. They can therefore use the pointers without testing them for
    // null.
    void initTestCase() {
        client_ = folders_.LoadClient();
        QVERIFY2(client_->IsLoaded(), dlerror());
        soap11_ = std::make_unique<SoapPeer>(SoapVersion::Soap11);
        soap12_ = std::make_unique<SoapPeer>(SoapVersion::Soap12);
        certificates_ = std::make_unique<TestCertificates>();
        QVERIFY2(soap11_->IsRunning(), qPrintable(soap11_->Error()));
        QVERIFY2(soap12_->IsRunning(), qPrintable(soap12_->Error()));
        QVERIFY2(certificates_->IsValid(), qPrintable(certificates_->Error()));
    }

    // This runs after each data row, not just after each test function. A call that was refused,
    // timed out or cut off by the size limit is thus held to the same rule as a successful one: no
    // hidden temporary file may stay in the work folder.
    void cleanup() {
        QVERIFY2(Leftovers().isEmpty(), qPrintable(Leftovers().join(',')));
        // The variable belongs to the whole process and is set by the TLS and proxy tests. If it
        // stayed set, a later row that expects the test certificate to be refused would find its
        // CA trusted.
        qunsetenv("SSL_CERT_FILE");
    }

    // ---- SOAP 1.1 and 1.2 answers ------------------------------------------------------------

    void answersOfBothVersions_data() {
        // The version is carried as 11 or 12, and the test turns it into a peer: 11 picks soap11_,
        // any other value soap12_.
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("asEnvelope");
        QTest::newRow("SOAP 1.1, body element") << 11 << false;
        QTest::newRow("SOAP 1.1, whole envelope") << 11 << true;
        QTest::newRow("SOAP 1.2, body element") << 12 << false;
        QTest::newRow("SOAP 1.2, whole envelope") << 12 << true;
    }

    void answersOfBothVersions() {
        QFETCH(int, version);
        QFETCH(bool, asEnvelope);
        const SoapPeer& peer = version == 11 ? *soap11_ : *soap12_;
        QVERIFY(Use(peer));
        // The text mixes two-byte UTF-8 letters with escaped markup, so a wrong charset or a lost
        // or doubled escaping changes the result. The same body is sent bare or already wrapped in
        // an envelope of the peer's version. Both forms must give the same answer, which shows
        // that a bare element gets an envelope and a ready one is not wrapped again.
        const QByteArray body =
            SoapPeerOperation("Echo", "<p:text>Žluťoučký kůň &amp; &lt;x&gt;</p:text>");
        const QString output = NewOutput();
        // No Url: the port's address from the WSDL.
        const Outcome outcome = client_->Call(
            {{"Method", "Echo"},
             {"InputFile", folders_.File(asEnvelope ? SoapEnvelope(peer.Version(), body) : body)},
             {"OutputFile", output}});
        QVERIFY2(outcome.ok, outcome.Describe());
        const QByteArray answer = ReadFile(output);
        // The envelope's namespace must be in the file, so what is stored is the whole message in
        // the version of the service and not just the content of its body.
        QVERIFY2(answer.contains(SoapEnvelopeNamespace(peer.Version())), answer);
        // The expected value still holds &amp; and &lt;, since Element gives the text as it is
        // written in the answer, with the entities not decoded.
        QCOMPARE(Element(answer, QStringLiteral("EchoResult")),
                 QStringLiteral("Žluťoučký kůň &amp; &lt;x&gt;"));
    }

    void sendsContentTypeAndAction_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("soapAction");
        // The two versions carry the action in different places. SOAP 1.1 has it quoted in a
        // SOAPAction header of its own, while SOAP 1.2 puts it into the content type as a
        // parameter, and the header is then expected to be empty.
        QTest::newRow("SOAP 1.1") << 11 << "text/xml; charset=utf-8"
                                  << "\"Inspect\"";
        QTest::newRow("SOAP 1.2") << 12 << "application/soap+xml; charset=utf-8; action=\"Inspect\""
                                  << "";
    }

    void sendsContentTypeAndAction() {
        QFETCH(int, version);
        QFETCH(QString, contentType);
        QFETCH(QString, soapAction);
        const SoapPeer& peer = version == 11 ? *soap11_ : *soap12_;
        QVERIFY(Use(peer));
        const QString output = NewOutput();
        // Inspect answers with what it received, so the headers are judged on the service's side
        // of the connection and not by what the client believes it sent. The URL is given here,
        // whereas answersOfBothVersions takes it from the WSDL.
        const Outcome outcome = client_->Call({{"Method", "Inspect"},
                                               {"Url", peer.Url()},
                                               {"RequestData", SoapPeerOperation("Inspect")},
                                               {"OutputFile", output}});
        QVERIFY2(outcome.ok, outcome.Describe());
        const QByteArray answer = ReadFile(output);
        QCOMPARE(Element(answer, QStringLiteral("contentType")), contentType);
        QCOMPARE(Element(answer, QStringLiteral("soapAction")), soapAction);
    }

    // ---- Faults -----------------------------------------------------------------------------

    void faultsOfBothVersions_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("children");
        QTest::addColumn<QString>("technicalPattern");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        // The message is this lead, the service's reason and a full stop, which is left out when
        // the reason already ends a sentence. So "Databáze spí" becomes "… SOAP: Databáze spí.",
        // while "Kde je spis?" stays without another mark. The reason column holds the bare text
        // that is expected in outcome.user.
        const QString lead = QStringLiteral("Služba vrátila chybu SOAP: ");
        // In SOAP 1.1 the subcode is joined to the code with a dot, giving Client.Validation. The
        // pattern accepts any namespace prefix before the code, because the prefix is the
        // service's choice.
        QTest::newRow("SOAP 1.1, client fault with subcode and detail")
            << 11
            << QByteArray("<p:code>Client</p:code><p:subcode>Validation</p:subcode>"
                          "<p:reason>Chybí číslo jednací</p:reason><p:detail>pole cj</p:detail>")
            << QStringLiteral("^faultcode: \\S*:?Client\\.Validation; detail: .*pole cj")
            << QStringLiteral("Chybí číslo jednací") << lead + "Chybí číslo jednací.";
        // The closing $ matters: a fault without a detail must not leave an empty "; detail:" part
        // behind its code.
        QTest::newRow("SOAP 1.1, server fault")
            << 11 << QByteArray("<p:code>Server</p:code><p:reason>Databáze spí</p:reason>")
            << QStringLiteral("^faultcode: \\S*:?Server$") << QStringLiteral("Databáze spí")
            << lead + "Databáze spí.";
        // The children sent are the same as in the SOAP 1.1 row, but this version reports Client
        // as Sender and gives the subcode a field of its own. The reason and the message must come
        // out the same in both versions, so a user does not see which one the service speaks.
        QTest::newRow("SOAP 1.2, sender fault with subcode and detail")
            << 12
            << QByteArray("<p:code>Client</p:code><p:subcode>Validation</p:subcode>"
                          "<p:reason>Chybí číslo jednací</p:reason><p:detail>pole cj</p:detail>")
            << QStringLiteral("^Code: \\S*:?Sender; Subcode: \\S*Validation; Detail: .*pole cj")
            << QStringLiteral("Chybí číslo jednací") << lead + "Chybí číslo jednací.";
        QTest::newRow("SOAP 1.2, receiver fault")
            << 12 << QByteArray("<p:code>Server</p:code><p:reason>Databáze spí</p:reason>")
            << QStringLiteral("^Code: \\S*:?Receiver") << QStringLiteral("Databáze spí")
            << lead + "Databáze spí.";
        // A reason that is a sentence of its own is not ended a second time.
        QTest::newRow("SOAP 1.1, reason ending with a full stop")
            << 11
            << QByteArray("<p:code>Client</p:code>"
                          "<p:reason>Element 'cj' is not present.</p:reason>")
            << QStringLiteral("^faultcode: \\S*:?Client$")
            << QStringLiteral("Element 'cj' is not present.")
            << lead + "Element 'cj' is not present.";
        QTest::newRow("SOAP 1.2, reason ending with a question mark")
            << 12 << QByteArray("<p:code>Server</p:code><p:reason>Kde je spis?</p:reason>")
            << QStringLiteral("^Code: \\S*:?Receiver") << QStringLiteral("Kde je spis?")
            << lead + "Kde je spis?";
    }

    void faultsOfBothVersions() {
        QFETCH(int, version);
        QFETCH(QByteArray, children);
        QFETCH(QString, technicalPattern);
        QFETCH(QString, reason);
        QFETCH(QString, message);
        const SoapPeer& peer = version == 11 ? *soap11_ : *soap12_;
        QVERIFY(Use(peer));
        const QString output = NewOutput();
        // The children tell the peer which fault to raise, so the row's input decides what comes
        // back. No Url is given, so the call goes to the address in the WSDL of the peer chosen
        // above.
        const Outcome outcome =
            client_->Call({{"Method", "RaiseFault"},
                           {"InputFile", folders_.File(SoapPeerOperation("RaiseFault", children))},
                           {"OutputFile", output}});
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.type, QByteArray("soap-chyba"));
        QCOMPARE(outcome.code, 500);
        // The value stays 0 because the transfer itself succeeded. The tests of time-outs and TLS
        // find a libcurl result code here.
        QCOMPARE(outcome.additional, 0);
        // The three texts have different contents: user is the service's reason word for word,
        // message is the whole sentence with the lead, and technical holds the codes and the
        // detail.
        QCOMPARE(outcome.user, reason);
        QCOMPARE(outcome.message, message);
        QVERIFY2(QRegularExpression(technicalPattern).match(outcome.technical).hasMatch(),
                 outcome.Describe());
        // The fault is the service's answer: it is in the output file.
        QVERIFY(ReadFile(output).contains("Fault"));
    }

    // A fault whatever the HTTP status; an HTTP error without one; a success that is not SOAP.
    void cannedAnswers_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("messageStart");
        // The fault decides here and not the status. A fault sent with HTTP 200 is still
        // soap-chyba, and the code then reports the 200 that really came.
        QTest::newRow("fault with HTTP 200")
            << "/fault200" << QByteArray("soap-chyba") << 200
            << QStringLiteral("Služba vrátila chybu SOAP: Odmítnuto.");
        QTest::newRow("HTML error page")
            << "/html500" << QByteArray("http-chyba") << 500
            << QStringLiteral("Služba odpověděla chybou HTTP 500 Internal Server Error.");
        QTest::newRow("not found") << "/nowhere" << QByteArray("http-chyba") << 404
                                   << QStringLiteral("Služba odpověděla chybou HTTP 404 Not Found. "
                                                     "Zkontrolujte adresu");
        QTest::newRow("success that is not SOAP")
            << "/html200" << QByteArray("odpoved-chyba") << 200
            << QStringLiteral("Služba odpověděla (HTTP 200 OK), ale odpověď není zpráva SOAP: "
                              "kořenový prvek html");
        // An empty answer with HTTP 200 counts as success, unlike an HTML page with the same
        // status. The code is 0 and not 200, since there is no error to describe. The empty
        // messageStart fits any message, so this row makes no claim about the text.
        QTest::newRow("empty success") << "/empty" << QByteArray() << 0 << QString();
    }

    void cannedAnswers() {
        QFETCH(QString, path);
        QFETCH(QByteArray, type);
        QFETCH(int, code);
        QFETCH(QString, messageStart);
        NginxOptions options;
        // The path /nowhere has no entry, which is how the row for 404 gets its answer. The first
        // entry leaves out the content type and the status, so it relies on the defaults of
        // NginxOptions, and its row expects HTTP 200.
        options.answers = {
            {QStringLiteral("/fault200"),
             SoapEnvelope(SoapVersion::Soap11,
                          "<soap:Fault><faultcode>soap:Client</faultcode><faultstring>Odmítnuto"
                          "</faultstring></soap:Fault>")},
            {QStringLiteral("/html500"), "<html><body>oops</body></html>", "text/html", 500},
            {QStringLiteral("/html200"), "<html><body>hello</body></html>", "text/html", 200},
            {QStringLiteral("/empty"), "", "text/xml", 200},
        };
        NginxPeer nginx(options);
        QVERIFY2(nginx.IsRunning(), qPrintable(nginx.Error()));
        // The SOAP peer only lends its description here, because a call needs a chosen service and
        // a method. The Url parameter then overrides the address from the WSDL, so the request
        // goes to nginx. The later tests with nginx and apache work the same way.
        QVERIFY(Use(*soap11_));
        const QString output = NewOutput();
        const Outcome outcome = client_->Call({{"Method", "Echo"},
                                               {"Url", nginx.Url(path)},
                                               {"RequestData", SoapPeerOperation("Echo")},
                                               {"OutputFile", output}});
        QCOMPARE(outcome.type, type);
        // An empty type means success, so one column of the table covers both values. The TLS and
        // proxy tests use the same rule.
        QCOMPARE(outcome.ok, type.isEmpty());
        QCOMPARE(outcome.code, code);
        QVERIFY2(outcome.message.startsWith(messageStart), outcome.Describe());
        QVERIFY(QFile::exists(output)); // every complete answer is kept
    }

    // ---- Header blocks ------------------------------------------------------------------------

    void ticketThenUsernameToken() {
        QVERIFY(Use(*soap11_));
        // The ticket file has an XML declaration and a line break around its element. A
        // declaration may stand only at the start of a document, so it has to be dropped when the
        // ticket goes into the header, or the request would no longer be well-formed.
        const QString ticket =
            folders_.File("<?xml version=\"1.0\"?>\n<t:Ticket xmlns:t=\"urn:ticket\">"
                          "A-1</t:Ticket>\n");
        const QString output = NewOutput();
        const Outcome outcome = client_->Call({{"Method", "Inspect"},
                                               {"RequestData", SoapPeerOperation("Inspect")},
                                               {"TicketFile", ticket},
                                               {"User", "someone"},
                                               {"Pwd", "whatever"},
                                               {"PasswordSecurity", "Plain-text"},
                                               {"OutputFile", output}});
        QVERIFY2(outcome.ok, outcome.Describe());
        // Inspect lists the names of the header blocks it received as {namespace}name. Comparing
        // whole lists also checks the order, with the ticket before the Security block, and that
        // nothing else was added.
        QCOMPARE(Elements(ReadFile(output), QStringLiteral("string")),
                 QStringList({"{urn:ticket}Ticket",
                              "{http://docs.oasis-open.org/wss/2004/01/"
                              "oasis-200401-wss-wssecurity-secext-1.0.xsd}Security"}));

        // The ticket alone for HTTP authentication; a ticket in no namespace stays in none.
        const Outcome plain = client_->Call({{"Method", "Inspect"},
                                             {"RequestData", SoapPeerOperation("Inspect")},
                                             {"TicketFile", folders_.File("<Ticket>B-2</Ticket>")},
                                             {"User", "someone"},
                                             {"PasswordSecurity", "Http-basic"},
                                             {"OutputFile", output}});
        QVERIFY2(plain.ok, plain.Describe());
        // A single name proves two things. Http-basic puts no Security block into the envelope,
        // and the name without braces shows that the ticket did not pick up a default namespace
        // from the envelope around it. The output path is the one used before, so the first answer
        // had to be replaced.
        QCOMPARE(Elements(ReadFile(output), QStringLiteral("string")), QStringList({"Ticket"}));
    }

    void brokenTicketStopsTheCall() {
        QVERIFY(Use(*soap11_));
        // The ticket's element is never closed. The expected type is the one for wrong input, not
        // for a fault or a connection, so the defect has to be found in the file itself and not by
        // the service.
        const Outcome outcome = client_->Call({{"Method", "Echo"},
                                               {"RequestData", SoapPeerOperation("Echo")},
                                               {"TicketFile", folders_.File("<Ticket>")}});
        QCOMPARE(outcome.type, QByteArray("vstup-chyba"));
        QVERIFY2(outcome.message.startsWith(QStringLiteral("Souboru se vstupenkou „")),
                 outcome.Describe());
    }

    void usernameToken_data() {
        QTest::addColumn<QString>("security");
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<QString>("passwordType");
        QTest::newRow("PasswordText") << "Plain-text" << true << "PasswordText";
        QTest::newRow("PasswordDigest") << "Hashed" << true << "PasswordDigest";
        // The password type stays empty in the rows with a wrong password because the test does
        // not compare it there: the peer refuses the user before it can report a type.
        QTest::newRow("PasswordText, wrong password") << "Plain-text" << false << "";
        QTest::newRow("PasswordDigest, wrong password") << "Hashed" << false << "";
    }

    void usernameToken() {
        QFETCH(QString, security);
        QFETCH(bool, rightPassword);
        QFETCH(QString, passwordType);
        // Each row makes four calls, two rounds with each peer. Use stands inside the loop because
        // choosing one peer replaces the other as the client's service.
        for (const SoapPeer* peer : {soap11_.get(), soap12_.get()}) {
            QVERIFY(Use(*peer));
            // Each peer has a user of its own, so the right password is taken from the peer in
            // hand. The wrong one contains "Secret", the word that is later looked for in the
            // error's whole description.
            const QString password =
                rightPassword ? peer->User().password : QStringLiteral("Wrong-Secret-77");
            // Twice: each digest carries a fresh nonce, which the peer checks. The request once as
            // data (staged), once as a file (sent as it is, the header put in on the way).
            for (int round = 0; round < 2; ++round) {
                const QString output = NewOutput();
                const QByteArray request = SoapPeerOperation("CheckUser");
                const Outcome outcome = client_->Call(
                    {{"Method", "CheckUser"},
                     {round == 0 ? QStringLiteral("RequestData") : QStringLiteral("InputFile"),
                      round == 0 ? QString::fromUtf8(request) : folders_.File(request)},
                     {"User", peer->User().user},
                     {"Pwd", password},
                     {"PasswordSecurity", security},
                     {"OutputFile", output}});
                if (rightPassword) {
                    QVERIFY2(outcome.ok, outcome.Describe());
                    QCOMPARE(Element(ReadFile(output), QStringLiteral("passwordType")),
                             passwordType);
                    continue;
                }
                // The service itself refuses a wrong WS-Security password, and it does so with a
                // SOAP fault. This is why the type differs from the http-chyba with code 401 that
                // a refused HTTP login gives.
                QCOMPARE(outcome.type, QByteArray("soap-chyba"));
                QVERIFY2(outcome.technical.contains(QStringLiteral("FailedAuthentication")),
                         outcome.Describe());
                QVERIFY(!outcome.Describe().contains("Secret"));
            }
        }
    }

    // ---- HTTP authentication -----------------------------------------------------------------

    void httpBasic_data() {
        QTest::addColumn<QString>("security");
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<bool>("ok");
        QTest::newRow("right password") << "Http-basic" << true << true;
        QTest::newRow("wrong password") << "Http-basic" << false << false;
        // The password is right here, but Plain-text puts it into the envelope and not into an
        // HTTP header. Nginx guards the path by HTTP Basic, so it sees no credentials and refuses
        // the call as it does a wrong password.
        QTest::newRow("no HTTP authentication chosen") << "Plain-text" << true << false;
    }

    void httpBasic() {
        QFETCH(QString, security);
        QFETCH(bool, rightPassword);
        QFETCH(bool, ok);
        const Credentials user = RandomCredentials(QStringLiteral("basic-user"));
        NginxOptions options;
        options.basicAuth = user;
        NginxPeer nginx(options);
        QVERIFY2(nginx.IsRunning(), qPrintable(nginx.Error()));
        QVERIFY(Use(*soap11_));
        const QString wrong = QStringLiteral("Wrong-Secret-88");
        // /receive answers in nginx's content phase, behind its access check.
        const Outcome outcome = client_->Call({{"Method", "Echo"},
                                               {"Url", nginx.Url(QStringLiteral("/receive"))},
                                               {"RequestData", SoapPeerOperation("Echo")},
                                               {"User", user.user},
                                               {"Pwd", rightPassword ? user.password : wrong},
                                               {"PasswordSecurity", security}});
        // A successful row ends here, as the checks below describe a refusal and would not hold
        // for it. No output file is named, so the outcome is all there is to look at.
        QCOMPARE(outcome.ok, ok);
        if (ok)
            return;
        QCOMPARE(outcome.type, QByteArray("http-chyba"));
        QCOMPARE(outcome.code, 401);
        QVERIFY2(outcome.message.contains(QStringLiteral("Přihlášení bylo odmítnuto")),
                 outcome.Describe());
        // Both passwords are looked for because the rows send different ones. The wrong one
        // travels in the second row, the right one in the third, and neither may show up in any of
        // the error's texts.
        QVERIFY(!outcome.Describe().contains(wrong.toUtf8()));
        QVERIFY(!outcome.Describe().contains(user.password.toUtf8()));
    }

    void httpDigest() {
        const Credentials user = RandomCredentials(QStringLiteral("digest-user"));
        ApacheOptions options;
        options.digestUser = user;
        // Apache checks the login and passes the request on to the SOAP 1.1 peer, so a successful
        // call returns a real Echo answer and proves that the request's body survived the repeated
        // sending.
        options.backendUrl = soap11_->Url();
        ApachePeer apache(options);
        QVERIFY2(apache.IsRunning(), qPrintable(apache.Error()));
        QVERIFY(Use(*soap11_));
        const QString output = NewOutput();
        const Params call{
            {"Method", "Echo"},
            {"Url", apache.Url()},
            // A file, sent as it is: libcurl may read it again after the challenge.
            {"InputFile", folders_.File(SoapPeerOperation("Echo", "<p:text>přes digest</p:text>"))},
            {"User", user.user},
            {"PasswordSecurity", "Http-digest"},
            {"OutputFile", output}};
        // The two calls are copies of one set of parameters and differ only in Pwd, so the
        // password alone explains why one passes and the other is refused.
        Params right = call;
        right["Pwd"] = user.password;
        const Outcome outcome = client_->Call(right);
        QVERIFY2(outcome.ok, outcome.Describe());
        // Only the final answer is kept, not the 401 challenge before it.
        const QByteArray answer = ReadFile(output);
        QVERIFY2(answer.startsWith("<?xml") || answer.startsWith("<soap"), answer);
        QCOMPARE(Element(answer, QStringLiteral("EchoResult")), QStringLiteral("přes digest"));

        Params wrong = call;
        wrong["Pwd"] = QStringLiteral("Wrong-Secret-99");
        const Outcome refused = client_->Call(wrong);
        QCOMPARE(refused.type, QByteArray("http-chyba"));
        QCOMPARE(refused.code, 401);
        QVERIFY(!refused.Describe().contains("Secret"));
    }

    // ---- TLS ----------------------------------------------------------------------------------

    void tlsVersionsAndCertificates_data() {
        QTest::addColumn<int>("serverMode");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("trust"); // "none", "switch", "ca"
        QTest::addColumn<QByteArray>("type");
        // This column expects a libcurl result code, as in timeOut: 60 when the certificate is not
        // accepted, 35 when the two sides find no common TLS version. It is 0 on success and also
        // for Ssl3, which is turned down as wrong input before libcurl connects.
        QTest::addColumn<int>("additional");
        QTest::addColumn<QString>("messagePart");

        const int tls12 = static_cast<int>(TlsMode::Tls12Only);
        const int tls13 = static_cast<int>(TlsMode::Tls13Only);
        // An empty protocol means that no version is pinned. With neither the switch nor a CA the
        // call must fail, and the message must name the field that would allow it, so the user
        // knows where to look.
        QTest::newRow("unverified certificate refused")
            << tls12 << ""
            << "none" << QByteArray("spojeni-chyba") << 60
            << QStringLiteral("„Neověřovat SSL certifikát“");
        QTest::newRow("then allowed by the switch") << tls12 << ""
                                                    << "switch" << QByteArray() << 0 << QString();
        QTest::newRow("verified against a trusted CA") << tls12 << ""
                                                       << "ca" << QByteArray() << 0 << QString();
        QTest::newRow("Tls12 pinned, server speaks 1.2") << tls12 << "Tls12"
                                                         << "ca" << QByteArray() << 0 << QString();
        // The rows with a version mismatch use the switch, so the certificate cannot be the cause
        // of the failure. Only the versions are left to explain it, and the message must name the
        // pinned one.
        QTest::newRow("Tls13 pinned, server speaks only 1.2")
            << tls12 << "Tls13"
            << "switch" << QByteArray("spojeni-chyba") << 35 << QStringLiteral("Tls13 (TLS 1.3)");
        QTest::newRow("Tls13 pinned, server speaks 1.3") << tls13 << "Tls13"
                                                         << "ca" << QByteArray() << 0 << QString();
        QTest::newRow("Tls12 pinned, server speaks only 1.3")
            << tls13 << "Tls12"
            << "switch" << QByteArray("spojeni-chyba") << 35 << QStringLiteral("Tls12 (TLS 1.2)");
        QTest::newRow("Tls11 pinned, server speaks only 1.2")
            << tls12 << "Tls11"
            << "switch" << QByteArray("spojeni-chyba") << 35 << QStringLiteral("Tls11 (TLS 1.1)");
        QTest::newRow("Ssl3 refused before any connection")
            << tls12 << "Ssl3"
            << "switch" << QByteArray("vstup-chyba") << 0 << QStringLiteral("SSL 3.0");
    }

    void tlsVersionsAndCertificates() {
        QFETCH(int, serverMode);
        QFETCH(QString, protocol);
        QFETCH(QString, trust);
        QFETCH(QByteArray, type);
        QFETCH(int, additional);
        QFETCH(QString, messagePart);
        NginxOptions options;
        options.tls = static_cast<TlsMode>(serverMode);
        options.certificates = certificates_.get();
        NginxPeer nginx(options);
        QVERIFY2(nginx.IsRunning(), qPrintable(nginx.Error()));
        QVERIFY(Use(*soap11_));
        // The client is a shared object loaded into this process, so a variable set here reaches
        // the TLS library it uses. It has to be set before the call, and cleanup removes it after
        // the row.
        if (trust == QStringLiteral("ca"))
            qputenv("SSL_CERT_FILE", certificates_->CaFile().toUtf8());
        const Outcome outcome =
            client_->Call({{"Method", "Echo"},
                           {"Url", nginx.Url(QStringLiteral("/discard"))},
                           {"RequestData", SoapPeerOperation("Echo")},
                           {"SecurityProtocol", protocol},
                           {"AllowUnstrustedSslCertificate",
                            trust == QStringLiteral("switch") ? "true" : "false"}});
        QCOMPARE(outcome.type, type);
        QCOMPARE(outcome.ok, type.isEmpty());
        QCOMPARE(outcome.additional, additional);
        // Rows that succeed have an empty messagePart, which every text contains, so the check has
        // an effect only where an error is expected.
        QVERIFY2(outcome.message.contains(messagePart), outcome.Describe());
    }

    // ---- Limits -------------------------------------------------------------------------------

    void timeOut_data() {
        QTest::addColumn<QString>("timeout");
        // Both spellings mean one second and must behave alike. The second call in the test uses
        // the longer form for ten seconds.
        QTest::newRow("whole seconds") << "1";
        QTest::newRow("hh:mm:ss") << "00:00:01";
    }

    void timeOut() {
        QFETCH(QString, timeout);
        NginxPeer nginx(NginxOptions{});
        QVERIFY2(nginx.IsRunning(), qPrintable(nginx.Error()));
        QVERIFY(Use(*soap11_));
        // The file exists before the call, so the test can tell a file left alone from one that
        // was emptied or overwritten by the failed call.
        const QString output = folders_.File("previous answer");
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = client_->Call({{"Method", "Echo"},
                                               {"Url", nginx.Url(QStringLiteral("/slow/5"))},
                                               {"RequestData", SoapPeerOperation("Echo")},
                                               {"Timeout", timeout},
                                               {"OutputFile", output}});
        // The limit is one second and the slow answer is asked to take five. Less than four
        // seconds leaves room for a busy machine, yet still proves that the limit ended the call
        // and not the arrival of the answer.
        QVERIFY(clock.elapsed() < 4000);
        QCOMPARE(outcome.type, QByteArray("casovy-limit"));
        QCOMPARE(outcome.additional, 28); // CURLE_OPERATION_TIMEDOUT
        QVERIFY2(outcome.message.contains(QStringLiteral("„Časový limit pro dokončení“")),
                 outcome.Describe());
        QCOMPARE(ReadFile(output), QByteArray("previous answer")); // left untouched

        // Within the limit the slow answer arrives.
        const Outcome patient = client_->Call({{"Method", "Echo"},
                                               {"Url", nginx.Url(QStringLiteral("/slow/1"))},
                                               {"RequestData", SoapPeerOperation("Echo")},
                                               {"Timeout", "00:00:10"},
                                               {"OutputFile", output}});
        QVERIFY2(patient.ok, patient.Describe());
        QCOMPARE(Element(ReadFile(output), QStringLiteral("EchoResult")), QStringLiteral("slow"));
    }

    void badLimitsNameTheirField_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        // The value 1:30 is neither a whole number of seconds nor a full hh:mm:ss, so it must be
        // refused and not read as some guess. The size 64 kB in the next row is refused likewise,
        // because a unit is not accepted.
        QTest::newRow("time-out") << "Timeout"
                                  << "1:30"
                                  << "„Časový limit pro dokončení“";
        QTest::newRow("message size") << "MaxMessageSize"
                                      << "64 kB"
                                      << "„Maximální velikost zprávy“";
    }

    void badLimitsNameTheirField() {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, field);
        QVERIFY(Use(*soap11_));
        // The name of the parameter comes from the row. The message must give the label of the
        // field as the user sees it, not the parameter's name.
        const Outcome outcome = client_->Call(
            {{"Method", "Echo"}, {"RequestData", SoapPeerOperation("Echo")}, {name, value}});
        QCOMPARE(outcome.type, QByteArray("vstup-chyba"));
        QVERIFY2(outcome.message.contains(field), outcome.Describe());
    }

    void largeAnswer_data() {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<bool>("ok");
        // The answer has 200000 bytes in every row. An empty limit falls back to 65536 and refuses
        // it. The next two rows fix the boundary: 199999 refuses and 200000 accepts, so the limit
        // is the largest size allowed and not the first one refused.
        QTest::newRow("default 65536 refuses 200000") << "" << false;
        QTest::newRow("one byte short") << "199999" << false;
        QTest::newRow("exactly the size") << "200000" << true;
        QTest::newRow("raised") << "1048576" << true;
    }

    void largeAnswer() {
        QFETCH(QString, limit);
        QFETCH(bool, ok);
        NginxOptions options;
        options.largeAnswerBytes = 200000;
        NginxPeer nginx(options);
        QVERIFY2(nginx.IsRunning(), qPrintable(nginx.Error()));
        QVERIFY(Use(*soap11_));
        const QString output = folders_.File("previous answer");
        const Outcome outcome = client_->Call({{"Method", "Echo"},
                                               {"Url", nginx.Url(QStringLiteral("/large"))},
                                               {"RequestData", SoapPeerOperation("Echo")},
                                               {"MaxMessageSize", limit},
                                               {"OutputFile", output}});
        QCOMPARE(outcome.ok, ok);
        if (ok) {
            QCOMPARE(QFileInfo(output).size(), 200000);
            return;
        }
        QCOMPARE(outcome.type, QByteArray("velikost-zpravy"));
        // The message has to state the limit that was applied even when the user left the field
        // empty, so an empty value is expected to show as 65536.
        const QString shown = limit.isEmpty() ? QStringLiteral("65536") : limit;
        QVERIFY2(
            outcome.message.contains(QStringLiteral("limit ") + shown + QStringLiteral(" bajtů")),
            outcome.Describe());
        QVERIFY2(outcome.message.contains(QStringLiteral("„Maximální velikost zprávy“")),
                 outcome.Describe());
        // The answer was cut off on the way, yet the old file is whole. Together with the check in
        // cleanup this means that a partial answer neither replaces the output nor stays beside
        // it.
        QCOMPARE(ReadFile(output), QByteArray("previous answer"));
    }

    // ---- Input --------------------------------------------------------------------------------

    void badInput_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("no input file named") << "none"
                                             << "vyplňte pole „Soubor se vstupními daty“";
        QTest::newRow("missing input file") << "missing"
                                            << "neexistuje";
        QTest::newRow("malformed input file") << "malformed"
                                              << "neobsahuje správně utvořené XML (řádek 2)";
        QTest::newRow("malformed far into a large input file")
            << "late"
            << "neobsahuje správně utvořené XML (řádek 1)";
        QTest::newRow("unknown method") << "method"
                                        << "nemá metodu „Smazat“";
        QTest::newRow("output folder missing") << "output"
                                               << "Soubor s výstupními daty";
    }

    void badInput() {
        QFETCH(QString, kind);
        QFETCH(QString, messagePart);
        // The requests would reach nginx's /echo; none may get there.
        NginxPeer nginx(NginxOptions{});
        QVERIFY2(nginx.IsRunning(), qPrintable(nginx.Error()));
        QVERIFY(Use(*soap11_));
        const QString output = folders_.File("previous answer");
        // These parameters make a valid call, and each kind below spoils just one of them. The
        // error that comes back can therefore be put down to that one change.
        Params call{{"Method", "Echo"},
                    {"Url", nginx.Url(QStringLiteral("/echo"))},
                    {"InputFile", folders_.File(SoapPeerOperation("Echo"))},
                    {"OutputFile", output}};
        if (kind == QStringLiteral("none"))
            call["InputFile"] = QString();
        // The path is only named and no file is made there, which sets this case apart from the
        // empty name above: the message must say that the file does not exist, not that the field
        // is to be filled in.
        if (kind == QStringLiteral("missing"))
            call["InputFile"] = folders_.WorkPath(QStringLiteral("no-such.xml"));
        if (kind == QStringLiteral("malformed"))
            call["InputFile"] =
                folders_.File("<p:Echo xmlns:p=\"urn:quendarix:peer\">\n<p:text></p:Echo>");
        // The text alone is 6 × 1024 × 1024 = 6291456 bytes, so the defect lies far behind the
        // start of the file. The multiplication is done in qsizetype, the type that the QByteArray
        // constructor takes for its length.
        if (kind == QStringLiteral("late")) {
            // Sent while it is checked: the end tag lacks its '>', so the file's last byte stays.
            QByteArray content = SoapPeerOperation(
                "Echo", "<p:text>" + QByteArray(qsizetype{6} * 1024 * 1024, 'x') + "</p:text>");
            content.chop(1);
            call["InputFile"] = folders_.File(content);
        }
        if (kind == QStringLiteral("method"))
            call["Method"] = QStringLiteral("Smazat");
        // The missing folder has to be noticed before anything is sent. Otherwise the service
        // would carry out the request and its answer would have nowhere to go, and the check of
        // nginx's log below would fail.
        if (kind == QStringLiteral("output"))
            call["OutputFile"] = folders_.WorkPath(QStringLiteral("no-folder/out.xml"));
        const Outcome outcome = client_->Call(call);
        QCOMPARE(outcome.type, QByteArray("vstup-chyba"));
        QVERIFY2(outcome.message.contains(messagePart), outcome.Describe());
        QCOMPARE(ReadFile(output), QByteArray("previous answer"));
        // A request found broken while it was sent reached nginx only in part, never answered.
        const QString never = kind == QStringLiteral("late")
                                  ? QStringLiteral("POST /echo HTTP/1.1\" 200")
                                  : QStringLiteral("POST /echo");
        // The log must not mention the request at all, except for the late kind. There a started
        // request may be logged, so only an entry with status 200 is ruled out, which would mean
        // that nginx took the broken request for a complete one.
        QVERIFY2(!nginx.Log().contains(never), qPrintable(nginx.Log()));
    }

    // ---- Proxies ------------------------------------------------------------------------------

    void throughProxy_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("auth");     // the proxy wants credentials
        QTest::addColumn<QString>("given"); // "right", "wrong", "none"
        QTest::addColumn<bool>("tls");      // CONNECT to an HTTPS service
        QTest::addColumn<QByteArray>("type");
        const int tiny = static_cast<int>(ProxyKind::Tinyproxy);
        const int squid = static_cast<int>(ProxyKind::Squid);
        QTest::newRow("tinyproxy, plain HTTP") << tiny << false << "none" << false << QByteArray();
        QTest::newRow("tinyproxy, CONNECT to TLS")
            << tiny << false << "none" << true << QByteArray();
        QTest::newRow("tinyproxy, authenticated")
            << tiny << true << "right" << false << QByteArray();
        QTest::newRow("tinyproxy, CONNECT authenticated")
            << tiny << true << "right" << true << QByteArray();
        QTest::newRow("squid, authenticated") << squid << true << "right" << false << QByteArray();
        // The two refusals by squid end in different types. Over plain HTTP the proxy's refusal
        // arrives as an ordinary HTTP answer, so it is http-chyba. In the next row CONNECT is
        // refused, no tunnel to the service comes about, and the failure is one of connection. The
        // code is 407 in both.
        QTest::newRow("squid, wrong proxy password")
            << squid << true << "wrong" << false << QByteArray("http-chyba");
        QTest::newRow("squid, CONNECT without credentials")
            << squid << true << "none" << true << QByteArray("spojeni-chyba");
    }

    void throughProxy() {
        QFETCH(int, kind);
        QFETCH(bool, auth);
        QFETCH(QString, given);
        QFETCH(bool, tls);
        QFETCH(QByteArray, type);
        // The user is made in every row, but the proxy asks for it only when auth is set. The name
        // and password are also used below to build the proxy's address and to search the error
        // texts.
        const Credentials user = RandomCredentials(QStringLiteral("proxy-user"));
        ProxyOptions options;
        options.kind = static_cast<ProxyKind>(kind);
        if (auth)
            options.basicAuth = user;
        ProxyPeer proxy(options);
        QVERIFY2(proxy.IsRunning(), qPrintable(proxy.Error()));
        NginxOptions nginxOptions;
        nginxOptions.tls = TlsMode::Any;
        nginxOptions.certificates = certificates_.get();
        NginxPeer https(nginxOptions);
        QVERIFY2(https.IsRunning(), qPrintable(https.Error()));
        QVERIFY(Use(*soap11_));

        // Without credentials the address is a bare host:port with no scheme, so the rows with
        // "none" also show that this short form is accepted. The other two forms are full URLs
        // with the user and password before the @. They are inserted without any encoding, so they
        // must not contain characters that have a meaning in a URL.
        QString proxyText = proxy.Address(); // host:port
        if (given == QStringLiteral("right"))
            proxyText =
                QStringLiteral("http://%1:%2@%3").arg(user.user, user.password, proxy.Address());
        if (given == QStringLiteral("wrong"))
            proxyText =
                QStringLiteral("http://%1:Wrong-Secret-55@%2").arg(user.user, proxy.Address());
        qputenv("SSL_CERT_FILE", certificates_->CaFile().toUtf8());
        const QString output = NewOutput();
        // User and Pwd are not given, so the proxy's credentials can come only from its address.
        // With tls the target is nginx, otherwise the SOAP 1.1 peer.
        const Outcome outcome = client_->Call(
            {{"Method", "Echo"},
             {"Url", tls ? https.Url(QStringLiteral("/discard")) : soap11_->Url()},
             {"InputFile", folders_.File(SoapPeerOperation("Echo", "<p:text>přes proxy</p:text>"))},
             {"Proxy", proxyText},
             {"OutputFile", output}});
        QCOMPARE(outcome.type, type);
        QCOMPARE(outcome.ok, type.isEmpty());
        QVERIFY(!outcome.Describe().contains("Secret"));
        QVERIFY(!outcome.Describe().contains(user.password.toUtf8()));
        // The log line differs with the kind of call. For HTTPS the proxy sees only CONNECT with a
        // host and port, for plain HTTP it sees POST with the service's full URL. Without this
        // check a client that ignored the Proxy parameter would pass, as both services can be
        // reached directly.
        if (options.kind == ProxyKind::Tinyproxy) {
            // The call really went through the proxy (squid logs only when it stops).
            const QString request = tls ? QStringLiteral("CONNECT 127.0.0.1:%1").arg(https.Port())
                                        : QStringLiteral("POST %1").arg(soap11_->Url());
            QVERIFY2(proxy.Log().contains(request), qPrintable(proxy.Log()));
        }
        if (outcome.ok) {
            // The expected text tells which service answered: nginx sends a fixed "discarded",
            // while the SOAP peer returns the text from the request and so proves that the body
            // came through the proxy unchanged.
            QCOMPARE(Element(ReadFile(output), QStringLiteral("EchoResult")),
                     tls ? QStringLiteral("discarded") : QStringLiteral("přes proxy"));
            return;
        }
        QCOMPARE(outcome.code, 407);
        QVERIFY2(outcome.message.contains(QStringLiteral("„Adresa proxy serveru“")),
                 outcome.Describe());
    }
};

// The generated main makes a QCoreApplication, so the tests run without a display. It calls the
// private slots in the order they are declared and feeds each from the slot of the same name with
// _data. The .moc file has to be included because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(CallTest)
#include "test_proxy_call.moc"
