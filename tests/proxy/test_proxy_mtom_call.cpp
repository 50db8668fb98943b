// MTOM/XOP through the real shared object against real servers on 127.0.0.1: a request whose
// binary data python3-spyne decodes (it answers the data's length and SHA-256) for SOAP 1.1 and
// 1.2, sent as MTOM and inline from one request file; the package as it goes on the wire (nginx
// echoes it); MTOM answers served by nginx as canned files, decoded inline and into files, with
// Content-IDs that try to leave the folder, names already taken, and broken packages that must
// leave no file behind.

#include "CallClient.h"
#include "Peers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace quendarix::peers;
using namespace quendarix::test;

namespace {

constexpr auto kXopNs = "http://www.w3.org/2004/08/xop/include";

// Random bytes with line breaks and dashes where multipart framing could trip over them.
QByteArray BinaryData(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));
    const QByteArray traps = "\r\n--MIMEBoundary_quendarix_\r\n\r\n--\n";
    // The trap has 34 bytes and replaces as many, so the size stays. For 200'000 bytes it is put
    // at 0, 40'000, 80'000, 120'000 and 160'000. Data of 34 bytes or less is left without one, and
    // that condition also matters for the loop itself: below five bytes the step size / 5 is 0 and
    // the loop, once entered, would not end.
    for (qsizetype at = 0; at + traps.size() < size; at += size / 5)
        bytes.replace(at, traps.size(), traps);
    return bytes;
}

// The digest as lower-case hex digits, to be compared as text with the one in the service's
// answer.
QString Sha256(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// The id is put into the URL as it is, so a caller whose id has characters not allowed there must
// escape them first, as contentIdCannotLeaveTheFolder does.
QByteArray Include(const QByteArray& contentId) {
    return "<xop:Include xmlns:xop=\"" + QByteArray(kXopNs) + "\" href=\"cid:" + contentId + "\"/>";
}

// The root of an MTOM answer: two elements whose content is an attachment each.
QByteArray AnswerRoot(SoapVersion version, const QByteArray& firstId, const QByteArray& secondId) {
    // The two ids may be the same, which makes two includes of one part, or name a part the
    // package does not have. Other tests here use both.
    return SoapEnvelope(version, "<p:UploadResponse xmlns:p=\"" + QByteArray(kSoapPeerNamespace) +
                                     "\"><p:first>" + Include(firstId) + "</p:first><p:second>" +
                                     Include(secondId) + "</p:second></p:UploadResponse>");
}

// The href of the n-th xop:Include in a document.
QString IncludeHref(const QByteArray& xml, int n) {
    // The pattern looks for the literal prefix "xop", so it fits documents built from Include()
    // whose prefixes were kept. It returns the attribute as written, without resolving escapes.
    const QRegularExpression pattern(QStringLiteral("<xop:Include[^>]*href=\"([^\"]*)\""));
    auto it = pattern.globalMatch(QString::fromUtf8(xml));
    // `n` counts from 0. With fewer includes than that the loop runs out and an empty string is
    // returned, which no test here expects, so a lost include shows as a failed comparison.
    for (int i = 0; it.hasNext(); ++i) {
        const auto match = it.next();
        if (i == n)
            return match.captured(1);
    }
    return {};
}

} // namespace

// The fields are made once and used by all tests, so the service chosen by one test stays chosen
// in the next; that is why each test calls Use() before its first call. Members are destroyed in
// reverse order: the peers and the client go before the folders, which are declared first.
class MtomCallTest : public QObject {
    Q_OBJECT

    CallFolders folders_;
    std::unique_ptr<Client> client_;
    std::unique_ptr<SoapPeer> soap11_;
    std::unique_ptr<SoapPeer> soap12_;

    // Each peer's description is written under the same file name in the services folder and the
    // service is then chosen by name, so the order of these two steps matters. A false result has
    // to be checked by the caller, since QVERIFY in here could not end the test.
    bool Use(const SoapPeer& peer) {
        QString error;
        if (!peer.SaveWsdl(folders_.Services() + QStringLiteral("/peer.wsdl"), &error)) {
            qWarning() << error;
            return false;
        }
        return client_->Choose("PeerService");
    }

    // With MTOM an xop:Include takes the place of the marker, without it the file's base64. In
    // both cases the line breaks and indents around the marker have to go, or they would become
    // part of the element's content.
    static QByteArray UploadRequest() {
        // The marker alone in its element, on a line of its own: one file serves both ways.
        return "<p:UploadAttachment xmlns:p=\"" + QByteArray(kSoapPeerNamespace) +
               "\">\n  <p:data>\n    <?brelim-binary?>\n  </p:data>\n</p:UploadAttachment>\n";
    }

private slots:
    // Qt Test calls this once before the tests, and if a check in it fails the tests are not run.
    // So they can rely on a loaded client and two running peers without asking again.
    void initTestCase() {
        client_ = folders_.LoadClient();
        // dlerror() gives the dynamic loader's reason, which is the useful part when the shared
        // object or a library it needs cannot be loaded.
        QVERIFY2(client_->IsLoaded(), dlerror());
        soap11_ = std::make_unique<SoapPeer>(SoapVersion::Soap11);
        soap12_ = std::make_unique<SoapPeer>(SoapVersion::Soap12);
        QVERIFY2(soap11_->IsRunning(), qPrintable(soap11_->Error()));
        QVERIFY2(soap12_->IsRunning(), qPrintable(soap12_->Error()));
    }

    // ---- Requests -----------------------------------------------------------------------------

    void serviceDecodesBinaryData_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("mtom");
        QTest::addColumn<bool>("headerBlocks");
        QTest::newRow("SOAP 1.1, MTOM") << 11 << true << false;
        QTest::newRow("SOAP 1.2, MTOM") << 12 << true << false;
        QTest::newRow("SOAP 1.1, inline base64") << 11 << false << false;
        QTest::newRow("SOAP 1.2, inline base64") << 12 << false << false;
        // The last two rows add header blocks, one row for each way of sending and each SOAP
        // version, without repeating all combinations.
        QTest::newRow("SOAP 1.1, MTOM with ticket and UsernameToken") << 11 << true << true;
        QTest::newRow("SOAP 1.2, inline with ticket and UsernameToken") << 12 << false << true;
    }

    void serviceDecodesBinaryData() {
        QFETCH(int, version);
        QFETCH(bool, mtom);
        QFETCH(bool, headerBlocks);
        const SoapPeer& peer = version == 11 ? *soap11_ : *soap12_;
        QVERIFY(Use(peer));
        // Not a multiple of three, so base64 needs its padding.
        const QByteArray data = BinaryData(1024 * 1024 + 2);
        const QString output = folders_.NextPath(QStringLiteral("out%1.xml"));
        // Apart from UseMtom, the parameters are the same in both ways of sending: the same
        // request text and the same kind of binary file.
        Params call{{"Method", "UploadAttachment"},
                    {"InputFile", folders_.File(UploadRequest())},
                    {"RequestBinaryFile", folders_.File(data, QStringLiteral(".p7s"))},
                    {"UseMtom", mtom ? "true" : "false"},
                    {"OutputFile", output}};
        // These become blocks in the envelope's header, in front of the body. They move the place
        // where the binary data goes, so an offset taken before they are added would be wrong.
        if (headerBlocks) {
            call["TicketData"] = QStringLiteral("<t:Ticket xmlns:t=\"urn:ticket\">T-1</t:Ticket>");
            call["User"] = QStringLiteral("someone");
            call["PasswordSecurity"] = QStringLiteral("Plain-text");
        }
        const Outcome outcome = client_->Call(call);
        QVERIFY2(outcome.ok, outcome.Describe());
        const QByteArray answer = ReadFile(output);
        // The service computes both values from the bytes it decoded. The length shows data cut or
        // padded wrongly, the digest also a single changed byte.
        QCOMPARE(Element(answer, QStringLiteral("length")), QString::number(data.size()));
        QCOMPARE(Element(answer, QStringLiteral("sha256")), Sha256(data));
    }

    // What the service saw besides the body: the package's Content-Type, and SOAPAction.
    void mtomContentType_data() {
        // `startInfo` is the media type the envelope would have outside a package, and it differs
        // between the SOAP versions.
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("startInfo");
        QTest::addColumn<QString>("soapAction");
        QTest::newRow("SOAP 1.1") << 11 << "text/xml"
                                  << "\"Inspect\"";
        // SOAP 1.2 has no SOAPAction header, so the service must report it as empty.
        QTest::newRow("SOAP 1.2") << 12 << "application/soap+xml"
                                  << "";
    }

    void mtomContentType() {
        QFETCH(int, version);
        QFETCH(QString, startInfo);
        QFETCH(QString, soapAction);
        const SoapPeer& peer = version == 11 ? *soap11_ : *soap12_;
        QVERIFY(Use(peer));
        const QString output = folders_.NextPath(QStringLiteral("out%1.xml"));
        // MTOM without binary data: a package of the root part alone.
        const Outcome outcome =
            client_->Call({{"Method", "Inspect"},
                           {"RequestData", "<p:Inspect xmlns:p=\"" +
                                               QString::fromLatin1(kSoapPeerNamespace) + "\"/>"},
                           {"UseMtom", "true"},
                           {"OutputFile", output}});
        QVERIFY2(outcome.ok, outcome.Describe());
        const QByteArray answer = ReadFile(output);
        const QString type = Element(answer, QStringLiteral("contentType"));
        QVERIFY2(type.startsWith(QStringLiteral("multipart/related; ")), qPrintable(type));
        // The value is looked for in the answer's XML as it stands, where "<" is written as &lt;.
        // The parameters are checked one by one, so their order in the header does not matter.
        for (const QString& parameter :
             {QStringLiteral("type=\"application/xop+xml\""), QStringLiteral("start=\"&lt;root."),
              QStringLiteral("start-info=\"") + startInfo + QStringLiteral("\""),
              QStringLiteral("boundary=\"MIMEBoundary_quendarix_")}) {
            QVERIFY2(type.contains(parameter), qPrintable(type));
        }
        QCOMPARE(Element(answer, QStringLiteral("soapAction")), soapAction);
    }

    // The package on the wire, as nginx echoes it: root part, raw attachment, closing delimiter.
    void mtomPackageOnTheWire() {
        NginxPeer nginx(NginxOptions{});
        QVERIFY2(nginx.IsRunning(), qPrintable(nginx.Error()));
        // The service description comes from the Python peer, but the Url parameter below sends
        // the call to nginx. The library thus builds a normal request, and the test gets it back
        // byte for byte.
        QVERIFY(Use(*soap11_));
        const QByteArray data = BinaryData(200'000);
        const QString output = folders_.NextPath(QStringLiteral("out%1.xml"));
        // The echo is as large as the request, so MaxMessageSize has to be above the 200'000 bytes
        // of data and the framing around them.
        const Outcome outcome = client_->Call({{"Method", "UploadAttachment"},
                                               {"Url", nginx.Url(QStringLiteral("/echo"))},
                                               {"InputFile", folders_.File(UploadRequest())},
                                               {"RequestBinaryFile", folders_.File(data)},
                                               {"UseMtom", "true"},
                                               {"MaxMessageSize", "10000000"},
                                               {"OutputFile", output}});
        // The echo is no SOAP answer, but it is kept: it is the package as sent.
        QCOMPARE(outcome.type, QByteArray("odpoved-chyba"));
        const QByteArray sent = ReadFile(output);
        // Anchored at the start: nothing may stand before the first delimiter. The boundary's 32
        // hex digits and the root's id are not known beforehand, so the pattern captures the
        // boundary for building the rest of the expected package.
        const QRegularExpression frame(QStringLiteral(
            "^--(MIMEBoundary_quendarix_[0-9a-f]{32})\r\n"
            "Content-Type: application/xop\\+xml; charset=UTF-8; type=\"text/xml\"\r\n"
            "Content-Transfer-Encoding: binary\r\nContent-ID: <(root\\.[0-9a-f]+@quendarix)>\r\n"
            "\r\n<\\?xml version=\"1.0\" encoding=\"UTF-8\"\\?>\n"));
        // Latin-1 turns each byte into one character, so binary bytes cannot upset the conversion.
        // 400 bytes reach past the root part's headers.
        const auto head = frame.match(QString::fromLatin1(sent.left(400)));
        QVERIFY2(head.hasMatch(), sent.left(400));
        const QByteArray boundary = head.captured(1).toLatin1();
        // The marker's element holds the include alone: its white space is gone.
        const QRegularExpression include(QStringLiteral(
            "<p:data><xop:Include xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" "
            "href=\"cid:(binary\\.[0-9a-f]+@quendarix)\"/></p:data>"));
        // The captured id ties the two halves together: the attachment's Content-ID must be the
        // one the include refers to, or a receiver could not find the data.
        const auto reference = include.match(QString::fromLatin1(sent.left(2000)));
        QVERIFY2(reference.hasMatch(), sent.left(2000));
        const QByteArray attachment = "\r\n--" + boundary +
                                      "\r\nContent-Type: application/octet-stream\r\n"
                                      "Content-Transfer-Encoding: binary\r\nContent-ID: <" +
                                      reference.captured(1).toLatin1() + ">\r\n\r\n";
        const auto at = sent.indexOf(attachment);
        QVERIFY2(at > 0, sent.left(2000));
        // All that follows the attachment's headers is compared, so the data must be unchanged and
        // nothing may come after the closing delimiter. The data holds lines that begin like the
        // boundary but lack its hex digits, and these must pass through as they are.
        QCOMPARE(sent.mid(at + attachment.size()), data + "\r\n--" + boundary + "--\r\n");
        // The root part ends with the envelope's end tag. The line break after it already belongs
        // to the next delimiter.
        QVERIFY(sent.left(at).endsWith("</soap:Envelope>"));
    }

    // The inline request on the wire, as nginx echoes it: the marker's element holds exactly
    // the file's base64, whatever its length's remainder and however libcurl's blocks (64 KiB,
    // 512 KiB from 16 MiB on) cut its groups; around it the same bytes as for a file of three.
    void inlineRequestOnTheWire_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("one byte, padded twice") << 1;
        QTest::newRow("two bytes, padded once") << 2;
        // 1'048'577 bytes leave a remainder of two, so this large text ends in a padding character
        // as well.
        QTest::newRow("1 MiB and one byte, in 64 KiB blocks") << 1024 * 1024 + 1;
        QTest::newRow("16 MiB and two bytes, in 512 KiB blocks") << 16 * 1024 * 1024 + 2;
    }

    void inlineRequestOnTheWire() {
        QFETCH(int, size);
        NginxPeer nginx(NginxOptions{});
        QVERIFY2(nginx.IsRunning(), qPrintable(nginx.Error()));
        QVERIFY(Use(*soap11_));
        // One request file serves both calls, so the two envelopes can differ only in the data put
        // into them.
        const QString request = folders_.File(UploadRequest());
        QStringList failures;
        // QVERIFY returns from the function it stands in without a value, which does not fit a
        // lambda that returns the echo. Problems are therefore collected in `failures`, and the
        // test checks the list after each call.
        const auto send = [&](const QByteArray& data) {
            const QString output = folders_.NextPath(QStringLiteral("out%1.xml"));
            const Outcome outcome = client_->Call({{"Method", "UploadAttachment"},
                                                   {"Url", nginx.Url(QStringLiteral("/echo"))},
                                                   {"InputFile", request},
                                                   {"RequestBinaryFile", folders_.File(data)},
                                                   {"UseMtom", "false"},
                                                   {"MaxMessageSize", "100000000"},
                                                   {"OutputFile", output}});
            // The echo of the envelope is an answer the library takes.
            if (!outcome.ok)
                failures << outcome.Describe();
            return ReadFile(output);
        };
        const QByteArray data = BinaryData(size);
        const QByteArray text = data.toBase64();
        const QByteArray sent = send(data);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        const QByteArray open = "<p:data>";
        // If the tag is not found, indexOf gives -1 and the sum is 7, below the tag's own length
        // of 8. The next check catches exactly that case.
        const qsizetype at = sent.indexOf(open) + open.size();
        QVERIFY2(at >= open.size(), sent.left(2000));
        QVERIFY(sent.mid(at, text.size()) == text);
        // The end tag must follow at once, so neither a line break nor a padding character too
        // many may come after the text.
        QVERIFY2(sent.mid(at + text.size()).startsWith("</p:data>"),
                 sent.mid(at + text.size(), 100));

        // Three bytes make one whole group of four characters, "YWJj", without padding. This is
        // the plainest case to compare the rest of the envelope with.
        const QByteArray small = "abc";
        const QByteArray reference = send(small);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QCOMPARE(sent.left(at), reference.left(at));
        // The data differs in length, so each envelope is cut behind its own text: the small one
        // four characters after `at`. What remains must be the same.
        QCOMPARE(sent.mid(at + text.size()), reference.mid(at + small.toBase64().size()));
    }

    void binaryDataProblems_data() {
        QTest::addColumn<QByteArray>("request");
        // The word only selects what the test puts into RequestBinaryFile; the file or folder is
        // created there for each row.
        QTest::addColumn<QString>("binary"); // "file", "missing", "folder", "none"
        QTest::addColumn<QString>("messagePart");
        const QByteArray open =
            "<p:UploadAttachment xmlns:p=\"" + QByteArray(kSoapPeerNamespace) + "\">";
        const QByteArray close = "</p:UploadAttachment>";
        QTest::newRow("binary file missing")
            << UploadRequest() << "missing" << QStringLiteral("Soubor s binárními daty „");
        QTest::newRow("binary file is a folder")
            << UploadRequest() << "folder" << QStringLiteral("je složka");
        QTest::newRow("marker, but no binary file")
            << UploadRequest() << "none" << QStringLiteral("„Soubor s binárními daty“ je prázdné");
        // The other way round from the row before: data is given but the request has no place for
        // it. It must be refused, or the file would be left out without notice.
        QTest::newRow("binary file, but no marker")
            << open + "<p:data/>" + close << "file" << QStringLiteral("neoznačuje, kam data patří");
        QTest::newRow("marker twice")
            << open + "<p:data><?brelim-binary?></p:data><p:x><?brelim-binary?></p:x>" + close
            << "file" << QStringLiteral("smí být v požadavku jen jednou");
        QTest::newRow("marker beside text")
            << open + "<p:data>AAAA<?brelim-binary?></p:data>" + close << "file"
            << QStringLiteral("jediným obsahem svého prvku");
        // The marker is read before the element that makes it wrong, so the check has to go on
        // after the marker until its element ends.
        QTest::newRow("element after the marker")
            << open + "<p:data><?brelim-binary?><p:x/></p:data>" + close << "file"
            << QStringLiteral("jediným obsahem svého prvku");
        QTest::newRow("marker outside every element")
            << "<?brelim-binary?>" + open + close << "file"
            << QStringLiteral("musí stát uvnitř prvku");
    }

    void binaryDataProblems() {
        QFETCH(QByteArray, request);
        QFETCH(QString, binary);
        QFETCH(QString, messagePart);
        // A server of its own for each row, so its log holds only what this row may have sent.
        NginxPeer nginx(NginxOptions{});
        QVERIFY2(nginx.IsRunning(), qPrintable(nginx.Error()));
        QVERIFY(Use(*soap11_));
        // Stays empty for "none", and the parameter is then passed with an empty value.
        QString binaryFile;
        if (binary == QStringLiteral("file"))
            binaryFile = folders_.File("data");
        if (binary == QStringLiteral("missing"))
            binaryFile = folders_.WorkPath(QStringLiteral("no-such.p7s"));
        if (binary == QStringLiteral("folder"))
            binaryFile = folders_.NewFolder();
        // The rules for the marker and the file do not depend on how the data is sent, so both
        // ways must give the same error type and message.
        for (const char* mtom : {"true", "false"}) {
            const Outcome outcome = client_->Call({{"Method", "UploadAttachment"},
                                                   {"Url", nginx.Url(QStringLiteral("/echo"))},
                                                   {"InputFile", folders_.File(request)},
                                                   {"RequestBinaryFile", binaryFile},
                                                   {"UseMtom", mtom}});
            QCOMPARE(outcome.type, QByteArray("vstup-chyba"));
            QVERIFY2(outcome.message.contains(messagePart), outcome.Describe());
        }
        // The errors must be found before anything goes out: a request refused as bad input must
        // not have reached the server even in part.
        QVERIFY2(!nginx.Log().contains(QStringLiteral("POST /echo")), qPrintable(nginx.Log()));
    }

    // ---- Answers ------------------------------------------------------------------------------

    void mtomAnswerDecoded_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("asFiles");
        QTest::newRow("SOAP 1.1, inline") << 11 << false;
        QTest::newRow("SOAP 1.2, inline") << 12 << false;
        QTest::newRow("SOAP 1.1, files") << 11 << true;
        QTest::newRow("SOAP 1.2, files") << 12 << true;
    }

    // Decoded whatever UseMtom says (it only shapes the request).
    void mtomAnswerDecoded() {
        QFETCH(int, version);
        QFETCH(bool, asFiles);
        const SoapVersion soap = version == 11 ? SoapVersion::Soap11 : SoapVersion::Soap12;
        // 300'001 leaves a remainder of one, so the inline form needs two padding characters.
        const QByteArray binary = BinaryData(300'001);
        const QByteArray text = "Příloha – text\r\n";
        NginxOptions options;
        options.answers = {MtomAnswer(QStringLiteral("/mtom"), soap,
                                      AnswerRoot(soap, "payload.1@peers.test", "text.2@peers.test"),
                                      {{"payload.1@peers.test", "application/octet-stream", binary},
                                       {"text.2@peers.test", "text/plain", text}})};
        NginxPeer nginx(options);
        QVERIFY2(nginx.IsRunning(), qPrintable(nginx.Error()));
        // The SOAP 1.1 service is chosen for each row; `version` shapes only the canned answer.
        // The 1.2 rows therefore show that the decoding goes by the answer and not by the chosen
        // service.
        QVERIFY(Use(*soap11_));
        // A new folder for each row, so its listing shows exactly what this call has written.
        const QString folder = folders_.NewFolder();
        const QString output = folder + QStringLiteral("/odpoved.xml");
        const Outcome outcome = client_->Call({{"Method", "Echo"},
                                               {"Url", nginx.Url(QStringLiteral("/mtom"))},
                                               {"RequestData", "<p:Echo xmlns:p=\"urn:x\"/>"},
                                               {"UseMtomFiles", asFiles ? "true" : "false"},
                                               {"MaxMessageSize", "10000000"},
                                               {"OutputFile", output}});
        QVERIFY2(outcome.ok, outcome.Describe());
        const QByteArray document = ReadFile(output);
        QVERIFY2(document.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soap:Envelope"),
                 document.left(200));
        // No piece of the multipart framing may be left in the document. Base64 has no dashes, so
        // the inline data cannot cause a false hit.
        QVERIFY(!document.contains("--MIME"));
        if (!asFiles) {
            QCOMPARE(Element(document, QStringLiteral("first")).toLatin1(), binary.toBase64());
            QCOMPARE(Element(document, QStringLiteral("second")).toLatin1(), text.toBase64());
            // Inline decoding must leave nothing beside the document, not even a file used on the
            // way.
            QCOMPARE(folders_.Listing(folder), QStringList{QStringLiteral("odpoved.xml")});
            return;
        }
        // Each include now names its file beside the document.
        QCOMPARE(IncludeHref(document, 0), QStringLiteral("odpoved-payload.1"));
        QCOMPARE(IncludeHref(document, 1), QStringLiteral("odpoved-text.2"));
        QCOMPARE(ReadFile(folder + QStringLiteral("/odpoved-payload.1")), binary);
        QCOMPARE(ReadFile(folder + QStringLiteral("/odpoved-text.2")), text);
        // The document and its two attachments, nothing else.
        QCOMPARE(folders_.Listing(folder).size(), 3);
    }

    void contentIdCannotLeaveTheFolder_data() {
        QTest::addColumn<QByteArray>("contentId");
        QTest::addColumn<QString>("expectedName");
        // The part before the "@" is "../../escape.bin". Its slashes become underscores and its
        // leading dots are dropped, which leaves "_.._escape.bin". The dots in the middle do no
        // harm without a slash.
        QTest::newRow("parent folders")
            << QByteArray("../../escape.bin@evil") << "odpoved-_.._escape.bin";
        QTest::newRow("absolute path")
            << QByteArray("/etc/cron.d/job") << "odpoved-_etc_cron.d_job";
        // Nothing is left once the dots are dropped, so the fallback name is used.
        QTest::newRow("dots only") << QByteArray("..@x") << "odpoved-priloha";
        // The header's value is not a URL, so its escapes are not resolved: each "%" is just a
        // character to replace. Resolving them here would bring the slash back.
        QTest::newRow("escaped slashes, taken as they are")
            << QByteArray("%2e%2e%2fout@x") << "odpoved-_2e_2e_2fout";
        QTest::newRow("backslashes and shell characters")
            << QByteArray("a\\b;c|d*e?$(f)@h") << "odpoved-a_b_c_d_e___f_";
        // The part taken from the id is cut to 64 characters, which keeps the whole name within
        // the limits of common file systems.
        QTest::newRow("very long") << QByteArray(300, 'x') + "@h"
                                   << "odpoved-" + QString(64, QLatin1Char('x'));
    }

    void contentIdCannotLeaveTheFolder() {
        QFETCH(QByteArray, contentId);
        QFETCH(QString, expectedName);
        // The href is the cid: URL of the Content-ID, %-escaped where needed.
        const QByteArray href = contentId.toPercentEncoding("@!$&'()*+,;=");
        NginxOptions options;
        // The same href is given twice for a single part. For the first row it is
        // "..%2F..%2Fescape.bin@evil", which has to be unescaped to match the part, while the
        // header has the id as it is.
        options.answers = {MtomAnswer(QStringLiteral("/mtom"), SoapVersion::Soap11,
                                      AnswerRoot(SoapVersion::Soap11, href, href),
                                      {{contentId, "application/octet-stream", "secret data"}})};
        NginxPeer nginx(options);
        QVERIFY2(nginx.IsRunning(), qPrintable(nginx.Error()));
        QVERIFY(Use(*soap11_));
        const QString parent = folders_.NewFolder();
        // The output goes one level below a folder of the test's own, so a file that got out by
        // one step would appear in the listing of `parent`.
        const QString folder = parent + QStringLiteral("/inner");
        QVERIFY(QDir().mkpath(folder));
        const QString output = folder + QStringLiteral("/odpoved.xml");
        const Outcome outcome = client_->Call({{"Method", "Echo"},
                                               {"Url", nginx.Url(QStringLiteral("/mtom"))},
                                               {"RequestData", "<p:Echo xmlns:p=\"urn:x\"/>"},
                                               {"UseMtomFiles", "true"},
                                               {"OutputFile", output}});
        QVERIFY2(outcome.ok, outcome.Describe());
        QCOMPARE(folders_.Listing(parent), QStringList{QStringLiteral("inner")});
        // The lists are compared in order, the attachment first. A single attachment file is
        // expected although two includes refer to the part.
        QCOMPARE(folders_.Listing(folder),
                 QStringList({expectedName, QStringLiteral("odpoved.xml")}));
        QCOMPARE(ReadFile(folder + QLatin1Char('/') + expectedName), QByteArray("secret data"));
        // Both includes name the one saved file.
        QCOMPARE(IncludeHref(ReadFile(output), 0), expectedName);
        QCOMPARE(IncludeHref(ReadFile(output), 1), expectedName);
    }

    // A name already taken, as a file or as a link planted to elsewhere, is never written.
    void takenNamesAreNeverWritten() {
        NginxOptions options;
        options.answers = {MtomAnswer(QStringLiteral("/mtom"), SoapVersion::Soap11,
                                      AnswerRoot(SoapVersion::Soap11, "payload.bin@x", "link@x"),
                                      {{"payload.bin@x", "application/octet-stream", "new data"},
                                       {"link@x", "application/octet-stream", "link data"}})};
        NginxPeer nginx(options);
        QVERIFY2(nginx.IsRunning(), qPrintable(nginx.Error()));
        QVERIFY(Use(*soap11_));
        const QString parent = folders_.NewFolder();
        const QString folder = parent + QStringLiteral("/inner");
        QVERIFY(QDir().mkpath(folder));
        QFile taken(folder + QStringLiteral("/odpoved-payload.bin"));
        // Seven is the length of "keep me", so a short write ends the test here and not in a
        // confusing comparison later.
        QVERIFY(taken.open(QIODevice::WriteOnly) && taken.write("keep me") == 7);
        taken.close();
        const QString victim = parent + QStringLiteral("/victim");
        // The target does not exist, which makes this the harder case: a check that follows the
        // link reports the name as free, and opening it for writing would then create `victim`
        // outside the output folder.
        QVERIFY(QFile::link(victim, folder + QStringLiteral("/odpoved-link")));
        const QString output = folder + QStringLiteral("/odpoved.xml");
        const Outcome outcome = client_->Call({{"Method", "Echo"},
                                               {"Url", nginx.Url(QStringLiteral("/mtom"))},
                                               {"RequestData", "<p:Echo xmlns:p=\"urn:x\"/>"},
                                               {"UseMtomFiles", "true"},
                                               {"OutputFile", output}});
        QVERIFY2(outcome.ok, outcome.Describe());
        QCOMPARE(ReadFile(folder + QStringLiteral("/odpoved-payload.bin")), QByteArray("keep me"));
        // Had the library written through the link, the file would exist now.
        QVERIFY(!QFile::exists(victim));
        const QByteArray document = ReadFile(output);
        // The number goes before the extension, so "payload.bin" becomes "payload-2.bin" and keeps
        // its type; "link" has no extension and gets it at the end. The document has to name the
        // file really written, not the one first tried.
        QCOMPARE(IncludeHref(document, 0), QStringLiteral("odpoved-payload-2.bin"));
        QCOMPARE(IncludeHref(document, 1), QStringLiteral("odpoved-link-2"));
        QCOMPARE(ReadFile(folder + QStringLiteral("/odpoved-payload-2.bin")),
                 QByteArray("new data"));
        QCOMPARE(ReadFile(folder + QStringLiteral("/odpoved-link-2")), QByteArray("link data"));
    }

    void brokenMtomAnswer_data() {
        // The words in this column are compared in the test to choose the damage, so a row and its
        // branch there have to be changed together.
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("cut in the attachment")
            << "truncated" << QStringLiteral("není ukončena hranicí");
        QTest::newRow("no boundary") << "no boundary" << QStringLiteral("boundary");
        QTest::newRow("start names no part")
            << "wrong start" << QStringLiteral("uvedená v parametru start chybí");
        QTest::newRow("include of no part")
            << "wrong include" << QStringLiteral("taková příloha ve zprávě není");
        QTest::newRow("root part not XML")
            << "root not xml" << QStringLiteral("neobsahuje správně utvořené XML");
        QTest::newRow("quoted-printable attachment")
            << "quoted-printable" << QStringLiteral("nepodporované kódování přenosu");
    }

    // Nothing is written: the previous output stays, no attachment file is left.
    void brokenMtomAnswer() {
        QFETCH(QString, breakage);
        QFETCH(QString, messagePart);
        const QByteArray payload = BinaryData(100'000);
        // Both includes name the one part, so the package is correct until one of the branches
        // below damages it. Each row then has a single cause of failure.
        QByteArray root = AnswerRoot(SoapVersion::Soap11, "payload.1@x", "payload.1@x");
        // The root is changed before MtomAnswer builds the package around it; the other kinds of
        // damage are done afterwards to the finished body or Content-Type.
        if (breakage == QStringLiteral("wrong include"))
            root = AnswerRoot(SoapVersion::Soap11, "payload.1@x", "other@x");
        if (breakage == QStringLiteral("root not xml"))
            root = "<soap:Envelope>not closed";
        CannedAnswer answer = MtomAnswer(QStringLiteral("/mtom"), SoapVersion::Soap11, root,
                                         {{"payload.1@x", "application/octet-stream", payload}});
        // The attachment has 100'000 bytes and is the last part, so 5000 bytes less remove the
        // closing delimiter and some of the data, while the root part stays whole.
        if (breakage == QStringLiteral("truncated"))
            answer.body.truncate(answer.body.size() - 5000);
        // The type is still multipart/related, only the parameter needed to split the body is
        // gone.
        if (breakage == QStringLiteral("no boundary"))
            answer.contentType.replace("boundary=", "frontier=");
        if (breakage == QStringLiteral("wrong start"))
            answer.contentType.replace("start=\"<root", "start=\"<elsewhere");
        // Both header lines are matched together because the encoding line alone could also be
        // found in the root part. This way only the attachment's encoding changes.
        if (breakage == QStringLiteral("quoted-printable"))
            answer.body.replace("Content-Type: application/octet-stream\r\n"
                                "Content-Transfer-Encoding: binary",
                                "Content-Type: application/octet-stream\r\n"
                                "Content-Transfer-Encoding: quoted-printable");
        NginxOptions options;
        options.answers = {answer};
        NginxPeer nginx(options);
        QVERIFY2(nginx.IsRunning(), qPrintable(nginx.Error()));
        QVERIFY(Use(*soap11_));
        const QString folder = folders_.NewFolder();
        const QString output = folder + QStringLiteral("/odpoved.xml");
        QFile previous(output);
        // 15 is the length of "previous answer". The content must be in the file before the first
        // call, as the checks below compare with it after each one.
        QVERIFY(previous.open(QIODevice::WriteOnly) && previous.write("previous answer") == 15);
        previous.close();
        // Writing files can leave attachments behind, decoding inline can leave a half-written
        // document, so both are tried. The second call starts from the same folder only if the
        // first one has left it untouched.
        for (const char* asFiles : {"true", "false"}) {
            const Outcome outcome = client_->Call({{"Method", "Echo"},
                                                   {"Url", nginx.Url(QStringLiteral("/mtom"))},
                                                   {"RequestData", "<p:Echo xmlns:p=\"urn:x\"/>"},
                                                   {"UseMtomFiles", asFiles},
                                                   {"MaxMessageSize", "10000000"},
                                                   {"OutputFile", output}});
            QCOMPARE(outcome.type, QByteArray("odpoved-chyba"));
            // The HTTP exchange itself succeeded, and its status is still reported beside the
            // error about the content.
            QCOMPARE(outcome.code, 200);
            QVERIFY2(outcome.message.contains(messagePart), outcome.Describe());
            QVERIFY2(outcome.message.contains(QStringLiteral("MTOM")), outcome.Describe());
            QCOMPARE(ReadFile(output), QByteArray("previous answer"));
            // The listing also shows temporary files or attachments saved before the error was
            // met, as in the row where the first include is good and the second is not.
            QCOMPARE(folders_.Listing(folder), QStringList{QStringLiteral("odpoved.xml")});
        }
    }

    // A fault may come as MTOM too: decoded, kept, and reported as the fault it is.
    void mtomFault() {
        // The attachment is referred to from the fault's detail, so the package has to be decoded
        // before the fault can be read and reported in full.
        const QByteArray root = SoapEnvelope(
            SoapVersion::Soap12,
            "<soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code>"
            "<soap:Reason><soap:Text xml:lang=\"cs\">Příloha nepřišla</soap:Text></soap:Reason>"
            "<soap:Detail><d>" +
                Include("trace@x") + "</d></soap:Detail></soap:Fault>");
        NginxOptions options;
        // The last argument is the HTTP status. A fault comes with 500, and the body of such an
        // answer must be decoded all the same.
        options.answers = {MtomAnswer(QStringLiteral("/fault"), SoapVersion::Soap12, root,
                                      {{"trace@x", "text/plain", "stack"}}, 500)};
        NginxPeer nginx(options);
        QVERIFY2(nginx.IsRunning(), qPrintable(nginx.Error()));
        QVERIFY(Use(*soap12_));
        const QString output = folders_.NextPath(QStringLiteral("out%1.xml"));
        const Outcome outcome = client_->Call({{"Method", "Echo"},
                                               {"Url", nginx.Url(QStringLiteral("/fault"))},
                                               {"RequestData", "<p:Echo xmlns:p=\"urn:x\"/>"},
                                               {"UseMtom", "true"},
                                               {"OutputFile", output}});
        QCOMPARE(outcome.type, QByteArray("soap-chyba"));
        QCOMPARE(outcome.code, 500);
        // The text for the user is the fault's reason, with its non-ASCII characters intact.
        QCOMPARE(outcome.user, QStringLiteral("Příloha nepřišla"));
        // "c3RhY2s=" is the base64 of "stack", so the attachment was put in place of the include,
        // both in the technical details and in the saved document.
        QVERIFY2(outcome.technical.contains(QStringLiteral("<d>c3RhY2s=</d>")), outcome.Describe());
        QVERIFY(ReadFile(output).contains("<d>c3RhY2s=</d>"));
    }
};

// Makes a main() of its own for this file, so these tests are a separate program from those of the
// parts, again without a GUI.
QTEST_GUILESS_MAIN(MtomCallTest)
#include "test_proxy_mtom_call.moc"
