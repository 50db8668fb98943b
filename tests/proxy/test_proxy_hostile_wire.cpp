// Hostile servers and inputs through the real shared object: values from a WSDL or the form that
// would end an HTTP header line, answers that are not HTTP or carry control characters and
// invalid UTF-8, encoding errors that libxml2 would print on standard error, and work after the
// transfer that must stay inside the call's time-out.

#include "CallClient.h"
#include "Peers.h"
#include "ProxyTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QTest>

#include <dlfcn.h>
#include <unistd.h>

#include <memory>

using namespace quendarix::peers;
using namespace quendarix::test;

namespace {

// The envelope is SOAP 1.1 even when the call is SOAP 1.2. actionQuotedInHeaders expects such a
// call to succeed, so the version of the answer does not matter to the tests that use it.
QByteArray OkAnswer() {
    return HttpAnswer("HTTP/1.1 200 OK", "Content-Type: text/xml; charset=utf-8\r\n",
                      SoapEnvelope(SoapVersion::Soap11, "<OpResponse xmlns=\"urn:test\"/>"));
}

// A soapAction that ends the header line and smuggles a second request into the connection.
constexpr auto kSmuggledAction =
    "urn:op&quot;&#13;&#10;Content-Length: 0&#13;&#10;&#13;&#10;POST /smuggled HTTP/1.1&#13;&#10;"
    "Host: 127.0.0.1&#13;&#10;X-Rest: &quot;";

// True when the text is valid UTF-8 without control characters (C0, DEL, C1).
bool CleanUtf8(const QByteArray& text, QString& why) {
    // Stateless makes a sequence cut off at the end of the text an error. A stateful decoder would
    // keep the incomplete bytes for a next call and report nothing.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(text);
    // hasError is about what has been decoded so far, so it can be asked only after decode.
    if (decoder.hasError()) {
        why = QStringLiteral("invalid UTF-8");
        return false;
    }
    // The loop sees UTF-16 code units. Halves of surrogate pairs start at 0xD800 and so never fall
    // into the refused ranges. A line feed is below 0x20 and is refused too, so callers split or
    // replace line ends first.
    for (const QChar c : decoded) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)) {
            // Four hexadecimal digits padded with zeros: 0x9B is reported as "U+009b".
            why =
                QStringLiteral("control character U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            return false;
        }
    }
    return true;
}

// Standard error of this process goes into a temporary file while the object lives.
class CapturedStandardError {
public:
    // The original descriptor is duplicated before anything is redirected. If dup fails, saved_ is
    // -1 and standard error is left alone; if the file cannot be opened, Restore merely puts the
    // same target back. The flush keeps text buffered earlier out of the file.
    CapturedStandardError() : saved_(::dup(STDERR_FILENO)) {
        if (file_.open() && saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(file_.handle(), STDERR_FILENO);
        }
    }
    // A copy would hold the same descriptor number, and both objects would restore and close it.
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;
    // Covers a test that returns before it calls Text. After Text this does nothing, because
    // saved_ is -1 by then.
    ~CapturedStandardError() { Restore(); }

    // What was written meanwhile; standard error is back to where it was.
    QByteArray Text() {
        // Restoring comes first because it flushes what is still buffered into the file. It also
        // sends later failure reports of the test to the real standard error again.
        Restore();
        return ReadFile(file_.fileName());
    }

private:
    void Restore() {
        // A second call finds -1 and returns, so Text and the destructor can both come here
        // without closing a descriptor twice.
        if (saved_ >= 0) {
            // The flush has to precede dup2, else text written during the capture would come out
            // on the real standard error.
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }

    // The file is removed together with this member, which happens after the destructor's body has
    // already pointed standard error away from it.
    QTemporaryFile file_;
    // Duplicate of the original standard error, owned by this object; -1 when there is nothing to
    // restore.
    int saved_;
};

} // namespace

// Most tests go the same way: start a peer with prepared answers, write a WSDL that points to it
// with Use, call "Op" through the loaded library, then check both the outcome and what the peer
// saw. The client and the folders are shared by all tests, while peers live for one row.
class HostileWireTest : public QObject {
    Q_OBJECT

    CallFolders folders_;
    // Declared after folders_, so it is destroyed first and the folders outlast the loaded
    // library.
    std::unique_ptr<Client> client_;

    // The one WSDL of the user's folder: service `name` with the operation "Op" and its
    // soapAction (written into the attribute as it is, so it may hold character references).
    bool Use(const QByteArray& name, const QByteArray& address, bool soap12,
             const QByteArray& soapAction = "urn:op") {
        // The path is the same for all tests, so a test has to call this before its own call;
        // otherwise the client would still be pointed at an earlier test's service.
        if (!WriteWsdl(folders_.Services() + QStringLiteral("/service.wsdl"), name, address, soap12,
                       {{"Op", soapAction}}))
            return false;
        // Needs the file written above, since the name is looked up in the WSDL there. False from
        // either step ends the test at its QVERIFY.
        return client_->Choose(name.constData());
    }

    static constexpr auto kRequest = "<Op xmlns=\"urn:test\"/>";

private slots:
    // Qt Test runs this once before the other functions and skips them all when it fails, so the
    // tests can use client_ without checking it.
    void initTestCase() {
        client_ = folders_.LoadClient();
        QVERIFY2(client_->IsLoaded(), dlerror());
    }

    // ---- Values that go into HTTP headers ------------------------------------------------------

    void soapActionWithControlCharacters_data() {
        // The column names have to match the QFETCH names in the test function, which looks them
        // up by text.
        QTest::addColumn<bool>("soap12");
        QTest::addColumn<bool>("mtom");
        QTest::addColumn<QByteArray>("action");
        // The character references become real CR, LF and quotes when the WSDL is parsed, so the
        // header code meets the control characters themselves and not their escaped form.
        QTest::newRow("SOAP 1.1, CR LF") << false << false << QByteArray(kSmuggledAction);
        QTest::newRow("SOAP 1.2, CR LF") << true << false << QByteArray(kSmuggledAction);
        QTest::newRow("SOAP 1.1, MTOM, CR LF") << false << true << QByteArray(kSmuggledAction);
        QTest::newRow("SOAP 1.2, MTOM, CR LF") << true << true << QByteArray(kSmuggledAction);
        // A line feed without CR, because some HTTP receivers accept it as a line end as well.
        QTest::newRow("SOAP 1.1, bare LF")
            << false << false << QByteArray("urn:op&#10;X-Injected: 1");
        // A tab cannot end a header line, yet it is refused too: the rule is about control
        // characters, not just line ends.
        QTest::newRow("SOAP 1.2, tab") << true << false << QByteArray("urn:op&#9;x");
    }

    // A WSDL's soapAction with a control character is refused before anything is sent.
    void soapActionWithControlCharacters() {
        QFETCH(bool, soap12);
        QFETCH(bool, mtom);
        QFETCH(QByteArray, action);
        // The peer leaves the connection open after its answer, so it would not itself cut off a
        // second request sent on the same connection.
        RawPeer peer({.answers = {OkAnswer()}, .closeAfterAnswer = false});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        QVERIFY(Use("Injected", peer.Url().toUtf8(), soap12, action));
        const Outcome outcome =
            client_->Call({{"Method", "Op"},
                           {"RequestData", kRequest},
                           {"UseMtom", mtom ? QStringLiteral("true") : QStringLiteral("false")}});
        // If the call gets through, the failure shows the head of the request, which tells whether
        // the action really broke the header.
        QVERIFY2(!outcome.ok, peer.Requests().empty() ? "no request" : peer.Requests()[0].head);
        // The value comes from the WSDL, so the failure counts as one of the catalogue; the same
        // characters in a form field give "vstup-chyba" in formValuesWithControlCharacters.
        QCOMPARE(outcome.type, QByteArray("katalog-chyba"));
        // The message has to name the attribute, the operation and the service, so that the user
        // can find the place in the WSDL.
        QVERIFY2(outcome.message.contains(QStringLiteral("soapAction")) &&
                     outcome.message.contains(QStringLiteral("„Op“")) &&
                     outcome.message.contains(QStringLiteral("„Injected“")),
                 outcome.Describe());
        QString why;
        // The raw error text separates its parts by line feeds, which CleanUtf8 would refuse,
        // hence the replacement by spaces.
        QVERIFY2(CleanUtf8(QByteArray(outcome.raw).replace('\n', ' '), why), qPrintable(why));
        // Stricter than counting requests: the refusal has to come before a connection is even
        // opened.
        QCOMPARE(peer.Connections(), 0);
    }

    void actionQuotedInHeaders_data() {
        QTest::addColumn<bool>("soap12");
        QTest::addColumn<QByteArray>("expected");
        // The CR LF belongs to the expected text, so nothing may follow the closing quote on that
        // line. SOAP 1.1 has a header of its own; SOAP 1.2 carries the action as the last
        // parameter of a header.
        QTest::newRow("SOAP 1.1") << false << QByteArray("\r\nSOAPAction: \"urn:a\\\"b\\\\c\"\r\n");
        QTest::newRow("SOAP 1.2") << true << QByteArray("; action=\"urn:a\\\"b\\\\c\"\r\n");
    }

    // A quote or backslash of the action is escaped inside its quoted string.
    void actionQuotedInHeaders() {
        QFETCH(bool, soap12);
        QFETCH(QByteArray, expected);
        RawPeer peer({.answers = {OkAnswer()}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        // In the WSDL this reads urn:a&quot;b\c, which the parser turns into urn:a"b\c. In the
        // header it has to be urn:a\"b\\c between quotes.
        QVERIFY(Use("Quoted", peer.Url().toUtf8(), soap12, "urn:a&quot;b\\c"));
        const Outcome outcome = client_->Call({{"Method", "Op"}, {"RequestData", kRequest}});
        QVERIFY2(outcome.ok, outcome.Describe());
        const auto requests = peer.Requests();
        // QCOMPARE returns from the test when it fails, so the index below is reached only with
        // exactly one request.
        QCOMPARE(requests.size(), std::size_t{1});
        QVERIFY2(requests[0].head.contains(expected), requests[0].head);
    }

    void formValuesWithControlCharacters_data() {
        QTest::addColumn<Params>("params");
        QTest::addColumn<QByteArray>("address"); // in the WSDL; "peer" for the raw peer's URL
        QTest::addColumn<QByteArray>("type");    // empty: the call goes through
        QTest::addColumn<QString>("field");
        // Digest puts the user name into its header as readable text, so a line break in it would
        // end the header line.
        const Params digest{{"User", "jan\r\nX-Injected: 1"},
                            {"Pwd", "heslo"},
                            {"PasswordSecurity", "Http-digest"}};
        QTest::newRow("User, Http-digest")
            << digest << QByteArray("peer") << QByteArray("vstup-chyba")
            << QStringLiteral("„Přihlašovací jméno“");
        // The peer's port is not known while the rows are built, so %1 stands for its URL and %2
        // for its host and port until the test fills them in.
        QTest::newRow("Url") << Params{{"Url", "%1\r\nX-Injected: 1"}} << QByteArray("peer")
                             << QByteArray("vstup-chyba") << QStringLiteral("„URL webové služby“");
        QTest::newRow("Proxy") << Params{{"Proxy", "%2\r\nX-Injected: 1"}} << QByteArray("peer")
                               << QByteArray("vstup-chyba")
                               << QStringLiteral("„Adresa proxy serveru“");
        // This address is the WSDL's, not the user's, so the same kind of character is reported as
        // a catalogue error and not as an input error.
        QTest::newRow("WSDL address")
            << Params{} << QByteArray("http://127.0.0.1:1/&#13;&#10;X-Injected: 1")
            << QByteArray("katalog-chyba") << QStringLiteral("adresu");
        // Basic sends the user name in base64: nothing to refuse.
        QTest::newRow("User, Http-basic, sent encoded")
            << Params{{"User", "jan\r\nX"}, {"Pwd", "heslo"}, {"PasswordSecurity", "Http-basic"}}
            << QByteArray("peer") << QByteArray() << QString();
    }

    void formValuesWithControlCharacters() {
        QFETCH(Params, params);
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, type);
        QFETCH(QString, field);
        const QByteArray challenge =
            HttpAnswer("HTTP/1.1 401 Unauthorized",
                       "WWW-Authenticate: Digest realm=\"r\", nonce=\"abc\", qop=\"auth\"\r\n", "");
        // A client asked for Digest may send the user name only once it has been challenged. The
        // 401 gives it that chance, and the second answer would serve the repeated request.
        RawPeer peer({.answers = {params.value("PasswordSecurity") == QStringLiteral("Http-digest")
                                      ? challenge
                                      : OkAnswer(),
                                  OkAnswer()}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        QVERIFY(Use("Form", address == "peer" ? peer.Url().toUtf8() : address, false));
        for (auto it = params.begin(); it != params.end(); ++it) {
            it->replace(QStringLiteral("%1"), peer.Url());
            it->replace(QStringLiteral("%2"), QStringLiteral("127.0.0.1:%1").arg(peer.Port()));
        }
        // Added after the loop, so the placeholders are replaced in the row's own values alone.
        params["Method"] = QStringLiteral("Op");
        params["RequestData"] = QString::fromLatin1(kRequest);
        const Outcome outcome = client_->Call(params);
        if (type.isEmpty()) {
            QVERIFY2(outcome.ok, outcome.Describe());
            const auto requests = peer.Requests();
            QCOMPARE(requests.size(), std::size_t{1});
            // The twelve bytes "jan", CR, LF, "X:heslo" become amFuDQpYOmhlc2xv. The line break is
            // inside the encoded text and cannot end the header.
            QVERIFY2(requests[0].head.contains("\r\nAuthorization: Basic " +
                                               QByteArray("jan\r\nX:heslo").toBase64() + "\r\n"),
                     requests[0].head);
            // The checks below are for refused rows; this row has already been checked completely.
            return;
        }
        QVERIFY2(!outcome.ok, peer.Requests().empty() ? "no request" : peer.Requests()[0].head);
        QCOMPARE(outcome.type, type);
        QVERIFY2(outcome.message.contains(field), outcome.Describe());
        QString why;
        QVERIFY2(CleanUtf8(QByteArray(outcome.raw).replace('\n', ' '), why), qPrintable(why));
        QCOMPARE(peer.Connections(), 0);
    }

    // ---- Untrusted bytes in messages ---------------------------------------------------------

    void untrustedBytesInMessages_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("expected");
        // The literal is split after \x9b because a hexadecimal escape would swallow the digits
        // "31" as well. The 3000 letters exceed the length allowed below, so passing means that
        // the phrase was cut.
        QTest::newRow("reason phrase and Content-Type")
            << HttpAnswer("HTTP/1.1 500 Chyba\x1b[2J\xc2\x9b"
                          "31m\xff\xfe\x07 " +
                              QByteArray(3000, 'r'),
                          "Content-Type: text/html\x1b]0;titulek\x07\xc3\r\n", "<html/>")
            << QByteArray("http-chyba") << QStringLiteral("HTTP 500 Chyba");
        // &#x9B; and &#x85; are legal in XML 1.0, so the parser lets them through and the code
        // that builds the message has to deal with them.
        const QByteArray fault = SoapEnvelope(
            SoapVersion::Soap11, "<soap:Fault><faultcode>soap:Server&#x9B;1m</faultcode>"
                                 "<faultstring>Chyba&#x9B;31m&#x85;konec" +
                                     QByteArray(6000, 'f') +
                                     "</faultstring><detail><d>&#x9B;</d></detail></soap:Fault>");
        QTest::newRow("fault") << HttpAnswer("HTTP/1.1 500 Internal Server Error",
                                             "Content-Type: text/xml\r\n", fault)
                               << QByteArray("soap-chyba") << QStringLiteral("Chyba");
    }

    // A server's texts reach the messages as valid UTF-8, without control characters, bounded.
    void untrustedBytesInMessages() {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, type);
        QFETCH(QString, expected);
        RawPeer peer({.answers = {answer}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        QVERIFY(Use("Untrusted", peer.Url().toUtf8(), false));
        const Outcome outcome = client_->Call({{"Method", "Op"}, {"RequestData", kRequest}});
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.type, type);
        QVERIFY2(outcome.message.contains(expected), outcome.Describe());
        // Splitting at line feeds gives the separate parts of the raw error, so the length limit
        // holds for a part and not for the whole.
        for (const QByteArray& text : outcome.raw.split('\n')) {
            QString why;
            QVERIFY2(CleanUtf8(text, why),
                     qPrintable(why + QStringLiteral(": ") +
                                QString::fromUtf8(text.toPercentEncoding(" „“:;.,/()=<>\"'"))));
            // Bytes, not characters, are counted. The reason phrase of 3000 letters and the fault
            // text of 6000 both have to be shortened to pass.
            QVERIFY2(text.size() <= 2500, text.left(200));
        }
    }

    void answerThatIsNotHttp_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("another protocol") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n");
        QTest::newRow("terminal escapes") << QByteArray("\x1b[31mgarbage\x1b[0m\r\n\r\n");
        // The length is given because the first byte is zero; without it the array would be empty.
        QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff\xfe", 5);
        QTest::newRow("broken status line") << QByteArray("HTTP/1.1 abc\r\n\r\n");
        QTest::newRow("broken Content-Length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: zz\r\n\r\n");
    }

    // Garbage instead of HTTP is the server's failure, not a bad URL.
    void answerThatIsNotHttp() {
        QFETCH(QByteArray, answer);
        RawPeer peer({.answers = {answer}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        QVERIFY(Use("Garbage", peer.Url().toUtf8(), false));
        const Outcome outcome = client_->Call({{"Method", "Op"}, {"RequestData", kRequest}});
        QVERIFY(!outcome.ok);
        // The address was fine and the peer did answer, so this has to be a connection error and
        // not an input error.
        QCOMPARE(outcome.type, QByteArray("spojeni-chyba"));
        QVERIFY2(outcome.message.contains(QStringLiteral("neodpověděl protokolem HTTP")),
                 outcome.Describe());
        QVERIFY2(!outcome.message.contains(QStringLiteral("není platná adresa")),
                 outcome.Describe());
        for (const QByteArray& text : outcome.raw.split('\n')) {
            QString why;
            QVERIFY2(CleanUtf8(text, why), qPrintable(why));
        }
    }

    void nothingOnStandardError_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("type");
        // In both documents the declared encoding is a known one, but a lead byte is followed by
        // one that cannot complete the character. The failure is thus one of conversion in the
        // middle of the text.
        const QByteArray shiftJis =
            "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x81\x20\x81</a>";
        const QByteArray eucJp = "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><a>\x8f\xa1</a>";
        QTest::newRow("answer, Shift_JIS")
            << HttpAnswer("HTTP/1.1 200 OK", "Content-Type: text/xml\r\n", shiftJis) << QByteArray()
            << QByteArray("odpoved-chyba");
        QTest::newRow("answer, EUC-JP")
            << HttpAnswer("HTTP/1.1 200 OK", "Content-Type: text/xml\r\n", eucJp) << QByteArray()
            << QByteArray("odpoved-chyba");
        // Here the bad bytes are in the user's own request, so the same libxml2 error has to be
        // reported as an input error.
        QTest::newRow("request file") << OkAnswer() << shiftJis << QByteArray("vstup-chyba");
    }

    // libxml2 reports encoding errors without a parser context; they reach the message, never
    // the caller's standard error.
    void nothingOnStandardError() {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, type);
        RawPeer peer({.answers = {answer}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        QVERIFY(Use("Encodings", peer.Url().toUtf8(), false));
        Params params{{"Method", "Op"}};
        if (request.isEmpty())
            params["RequestData"] = QString::fromLatin1(kRequest);
        else
            params["InputFile"] = folders_.File(request);
        // Started as late as possible and ended before the checks, so that the file gets what the
        // call prints and not the output of Qt Test.
        CapturedStandardError captured;
        const Outcome outcome = client_->Call(params);
        const QByteArray printed = captured.Text();
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.type, type);
        QVERIFY2(printed.isEmpty(), printed);
        // An empty standard error alone would also fit an error that was dropped. The word
        // "conversion" shows that the reason was passed on.
        QVERIFY2(outcome.Describe().contains("conversion"), outcome.Describe());
    }

    void nothingOnStandardErrorFromWsdl() {
        QFile wsdl(folders_.Services() + QStringLiteral("/service.wsdl"));
        QVERIFY(wsdl.open(QIODevice::WriteOnly));
        wsdl.write("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"
                   "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\">\x81\x20\x81"
                   "</definitions>\n");
        // Closing writes out the buffer; the library reads the file by its path right after.
        wsdl.close();
        CapturedStandardError captured;
        // The WSDL cannot be read, so no name can be chosen, and reading it must print nothing
        // either.
        const bool chosen = client_->Choose("Anything");
        const QByteArray printed = captured.Text();
        QVERIFY(!chosen);
        QVERIFY2(printed.isEmpty(), printed);
    }

    // ---- The time-out covers the work after the transfer --------------------------------------

    void workAfterTransferWithinTimeOut_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        const QByteArray mtom = "multipart/related; type=\"application/xop+xml\"; boundary=b; "
                                "start=\"<r>\"; start-info=\"text/xml\"";
        // Lines that begin like a delimiter but are none: costly for a decoder that looks at each
        // one afresh.
        const QByteArray fake = "\n--bX";
        // The boundary is "b", so "--bX" starts like a delimiter but goes on with another
        // character. Five bytes repeated 1,048,576 / 5 = 209,715 times fill almost 1 MiB.
        QTest::newRow("MTOM, false delimiters")
            << mtom
            << "--b\r\nContent-Type: application/xop+xml\r\nContent-ID: <r>\r\n\r\n<r/>" +
                   fake.repeated(qsizetype{1024} * 1024 / fake.size()) + "\r\n--b--\r\n";
        // A start tag with many attributes: libxml2 compares each with all before it.
        QByteArray attributes;
        // Names count in base 36, from a0 to a1aan, and all differ, because a duplicate would be
        // reported as such early on. Comparing each with those before it takes about 1.8 billion
        // steps.
        for (int i = 0; i < 60'000; ++i)
            attributes += " a" + QByteArray::number(i, 36) + "=\"\"";
        const QByteArray envelope = "<soap:Envelope xmlns:soap=\"" +
                                    SoapEnvelopeNamespace(SoapVersion::Soap11) + "\"" + attributes +
                                    "><soap:Body><r/></soap:Body></soap:Envelope>";
        QTest::newRow("start tag with 60,000 attributes") << QByteArray("text/xml") << envelope;
        QTest::newRow("the same in an MTOM root part")
            << mtom
            << "--b\r\nContent-Type: application/xop+xml\r\nContent-ID: <r>\r\n\r\n" + envelope +
                   "\r\n--b--\r\n";
    }

    // A call never runs much longer than its time-out, whatever the answer makes it do after the
    // transfer; beyond the time-out it can only fail as a time-out.
    void workAfterTransferWithinTimeOut() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        NginxPeer nginx({.answers = {{QStringLiteral("/answer"), body, contentType, 200}}});
        QVERIFY2(nginx.IsRunning(), qPrintable(nginx.Error()));
        QVERIFY(Use("Slow", nginx.Url(QStringLiteral("/answer")).toUtf8(), false));
        // The file exists beforehand with the content "old", so the last check can tell whether a
        // failed call has touched it.
        const QString output = folders_.File("old");
        constexpr qint64 kTimeoutMs = 2000;
        // Room for a busy machine: the call has to be back after at most 3500 ms.
        constexpr qint64 kMarginMs = 1500;
        QElapsedTimer timer;
        timer.start();
        const Outcome outcome = client_->Call({{"Method", "Op"},
                                               {"RequestData", kRequest},
                                               {"OutputFile", output},
                                               {"Timeout", QString::number(kTimeoutMs / 1000)},
                                               {"MaxMessageSize", QString::number(8 << 20)}});
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(elapsed <= kTimeoutMs + kMarginMs,
                 qPrintable(QString::number(elapsed) + QStringLiteral(" ms: ") +
                            QString::fromUtf8(outcome.Describe())));
        // These answers have to fail even when the machine is fast enough to finish with them in
        // time.
        QVERIFY(!outcome.ok);
        // Before the time-out has passed, a different error is acceptable as well; from 2000 ms on
        // it has to be the time-out.
        if (elapsed >= kTimeoutMs) {
            QCOMPARE(outcome.type, QByteArray("casovy-limit"));
            QVERIFY2(outcome.message.contains(QStringLiteral("„Časový limit pro dokončení“")),
                     outcome.Describe());
        }
        // A failed MTOM answer must leave the user's earlier output file as it was.
        if (contentType.startsWith("multipart/"))
            QCOMPARE(ReadFile(output), QByteArray("old"));
    }
};

// Provides main with a QCoreApplication, so no display is needed. The moc file is included because
// the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(HostileWireTest)
#include "test_proxy_hostile_wire.moc"
