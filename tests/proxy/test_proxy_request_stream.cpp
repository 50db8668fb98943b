// A request file sent as it is: its own bytes with the envelope's insertions, the header blocks in
// their place, and a parser beside the upload that holds back the last byte until the whole file
// has proved well-formed.

#include "ProxyTestSupport.h"
#include "soap/RequestStream.h"
#include "xml/XmlStream.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quendarix;
using namespace quendarix::test;

// Qt Test keeps the values of a data column in QVariant, which needs the type to be declared as a
// metatype. The macro has to stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(quendarix::SoapVersion)

namespace {

QByteArray Env11() {
    return Bytes(kSoap11Namespace);
}
QByteArray Env12() {
    return Bytes(kSoap12Namespace);
}
// The message for a marker in a request without binary data.
std::string Refusal() {
    // The tests pass this text to StreamRequestFile and look for it in the failure, which shows
    // that the caller's own message comes through.
    return "značka bez souboru";
}

// What one pass over the upload gave. The bytes read before a failure are kept, so a test can
// check both how far the upload got and why it stopped.
struct Upload {
    QByteArray sent;
    std::optional<LibraryError> failure;
};

// Reads the whole upload as libcurl does, in blocks, until it ends or throws.
Upload ReadUpload(StreamedRequest& request, std::string_view blocks) {
    UploadBody body;
    AddStreamedRequest(body, request, blocks, "„request.xml“");
    Upload upload;
    std::string buffer(std::size_t{512} * 1024, '\0');
    try {
        std::size_t n = 0;
        // Bytes are added only after Read returns, so a block whose Read throws doesn't count as
        // sent. Zero marks the end of the body.
        while ((n = body.Read(buffer.data(), buffer.size())) > 0)
            upload.sent.append(buffer.data(), static_cast<qsizetype>(n));
        // Reached only when the body ended without an exception. Finish asks for the verdict on
        // the file, and a failure it throws is recorded like one thrown by Read.
        request.check->Finish();
    } catch (const LibraryError& error) {
        upload.failure = error;
    }
    return upload;
}

class RequestFile {
public:
    // The local QFile is closed when the constructor ends, so the content is on disk before a test
    // opens the path. qFail only records the failure and doesn't leave the constructor.
    explicit RequestFile(const QByteArray& content) {
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            QTest::qFail("cannot write the request file", __FILE__, __LINE__);
    }
    [[nodiscard]] XmlSource Source() const {
        return {{}, path_.toStdString(), "Soubor se vstupními daty"};
    }

private:
    // Has to be declared before path_, whose initializer uses it. The directory is deleted with
    // this object, so a RequestFile has to outlive the reading of the request made from it.
    QTemporaryDir dir_;
    QString path_ = dir_.filePath(QStringLiteral("request.xml"));
};

// `count` bytes of base64-like text: a large element content.
QByteArray Filler(qsizetype count) {
    // A plain letter needs no escaping and breaks no line. Filler therefore shifts byte offsets by
    // exactly its length and leaves line numbers as they were.
    return QByteArray(count, 'Q');
}

// Reads a whole document and keeps nothing: libxml2's own verdict.
class Ignore final : public XmlHandler {
public:
    bool StartElement(const XmlElement& /*element*/) override { return true; }
    bool EndElement(std::string_view /*localName*/, std::string_view /*prefix*/,
                    std::string_view /*uri*/) override {
        return true;
    }
    bool Text(std::string_view /*text*/, bool /*cdata*/) override { return true; }
};

} // namespace

// Each test writes its input to a temporary file and calls StreamRequestFile, which has three
// outcomes: a request to stream, an empty optional for files that need the staged way, or a
// LibraryError for input refused at once. A streamed request is then added to an UploadBody, and
// reading that body is what brings out faults further on in the file. request.check->Finish()
// gives the final verdict, also when the body was not read to its end.
class RequestStreamTest : public QObject {
    Q_OBJECT
private slots:
    void sendsOwnBytes_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<SoapVersion>("portVersion");
        QTest::addColumn<bool>("withBlocks");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<SoapVersion>("sentVersion");

        const QByteArray decl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
        const QByteArray env = "<s:Envelope xmlns:s=\"" + Env11() + "\">";
        // The reference, the CR LF and the two-byte letter are there to expose any rewriting: a
        // parser reports "&amp;" as "&" and CR LF as a single LF, so content written out again
        // from its events would differ from the input.
        const QByteArray body = "<s:Body><m:E xmlns:m=\"urn:m\">a &amp; b\r\n  č</m:E></s:Body>";
        // The port asks for SOAP 1.2, but the file brings an envelope of 1.1, and the envelope's
        // namespace decides the version sent.
        QTest::newRow("envelope as it is, line ends and references untouched")
            << decl + "<!-- c -->" + env + body + "</s:Envelope>\n"
            << SoapVersion::Soap12 << false << decl + "<!-- c -->" + env + body + "</s:Envelope>\n"
            << SoapVersion::Soap11;
        // The '>' inside the attribute value is not the end of the tag. Blocks inserted there
        // would break the attribute, so they have to follow the second '>'.
        QTest::newRow("blocks first in the Header")
            << env + "<s:Header a=\"x>y\"><t/></s:Header>" + body + "</s:Envelope>"
            << SoapVersion::Soap11 << true
            << env + "<s:Header a=\"x>y\">[H]<t/></s:Header>" + body + "</s:Envelope>"
            << SoapVersion::Soap11;
        // Only the "/>" is replaced, by '>', the blocks and an end tag. The space before it stays,
        // as the file's other bytes do.
        QTest::newRow("empty Header opened")
            << env + "<s:Header a=\"x>y\" />" + body + "</s:Envelope>" << SoapVersion::Soap11
            << true << env + "<s:Header a=\"x>y\" >[H]</s:Header>" + body + "</s:Envelope>"
            << SoapVersion::Soap11;
        // The envelope has no prefix, so the new Header gets none either and falls into the same
        // default namespace. It goes directly before the Body, after the white space and the
        // comment.
        QTest::newRow("Header made before the Body, default namespace")
            << "<Envelope xmlns=\"" + Env12() + "\">\n <!-- x --> <Body><e/></Body></Envelope>"
            << SoapVersion::Soap11 << true
            << "<Envelope xmlns=\"" + Env12() +
                   "\">\n <!-- x --> <Header>[H]</Header><Body><e/></Body></Envelope>"
            << SoapVersion::Soap12;
        // With no envelope in the file, the port's version decides. The XML declaration is allowed
        // only at the very start of a document, so the wrapper has to open after the prolog. The
        // line end after the root lands inside the Body.
        QTest::newRow("other root wrapped, prolog kept before the envelope")
            << decl + "<!-- p --><m:E xmlns:m=\"urn:m\"/>\n"
            << SoapVersion::Soap12 << true
            << decl + "<!-- p --><soap:Envelope xmlns:soap=\"" + Env12() +
                   "\"><soap:Header>[H]</soap:Header><soap:Body><m:E xmlns:m=\"urn:m\"/>\n"
                   "</soap:Body></soap:Envelope>"
            << SoapVersion::Soap12;
        // The wrapper's start tag goes before the file's first element, so a mark kept from the
        // file would no longer stand at the start of the document. Without blocks no Header is
        // made.
        QTest::newRow("UTF-8 byte order mark left out")
            << QByteArray("\xEF\xBB\xBF<e>x</e>") << SoapVersion::Soap11 << false
            << "<soap:Envelope xmlns:soap=\"" + Env11() + "\"><soap:Body><e>x</e>" +
                   "</soap:Body></soap:Envelope>"
            << SoapVersion::Soap11;
        // The parser gets the head 4 KiB at a time: a tag across the end of such a step, and the
        // Header's place only in the second 64 KiB read.
        const auto comment = [&](qsizetype endsAt) {
            // The 7 is the length of "<!--" and "-->" together, so the comment ends exactly
            // `endsAt` bytes into the file when it follows env.
            return "<!--" + Filler(endsAt - env.size() - 7) + "-->";
        };
        // The tag starts at byte 4090, so the first 4096 bytes end after "<s:Hea" and the next
        // step begins with "der>".
        QTest::newRow("Header tag across a step of the parser")
            << env + comment(4090) + "<s:Header><t/></s:Header>" + body + "</s:Envelope>"
            << SoapVersion::Soap11 << true
            << env + comment(4090) + "<s:Header>[H]<t/></s:Header>" + body + "</s:Envelope>"
            << SoapVersion::Soap11;
        // From byte 4086 the nine characters of "<s:Header" reach byte 4094. The '/' is then byte
        // 4095, the last of its step, and the '>' is the first of the next.
        QTest::newRow("empty Header's \"/>\" across a step of the parser")
            << env + comment(4086) + "<s:Header/>" + body + "</s:Envelope>" << SoapVersion::Soap11
            << true << env + comment(4086) + "<s:Header>[H]</s:Header>" + body + "</s:Envelope>"
            << SoapVersion::Soap11;
        // 70000 is more than the 65536 bytes of the first read, so the Body's tag comes only with
        // the second.
        QTest::newRow("Body first, after the first read")
            << env + comment(70000) + body + "</s:Envelope>" << SoapVersion::Soap11 << true
            << env + comment(70000) + "<s:Header>[H]</s:Header>" + body + "</s:Envelope>"
            << SoapVersion::Soap11;
        // The 17 extra bytes keep the length from being a multiple of any block size used here.
        const QByteArray large = Filler(qsizetype{3} * 1024 * 1024 + 17);
        QTest::newRow("large content after the head")
            << env + "<s:Body><d>" + large + "</d></s:Body></s:Envelope>" << SoapVersion::Soap11
            << true
            << env + "<s:Header>[H]</s:Header><s:Body><d>" + large + "</d></s:Body></s:Envelope>"
            << SoapVersion::Soap11;
    }
    void sendsOwnBytes() {
        QFETCH(QByteArray, input);
        QFETCH(SoapVersion, portVersion);
        QFETCH(bool, withBlocks);
        QFETCH(QByteArray, expected);
        QFETCH(SoapVersion, sentVersion);

        const RequestFile file(input);
        std::optional<StreamedRequest> request =
            StreamRequestFile(file.Source(), portVersion, withBlocks, Refusal());
        QVERIFY2(request.has_value(), "a UTF-8 request takes the direct way");
        QCOMPARE(request->version, sentVersion);
        // "[H]" stands for the header blocks and is passed only when the request was made with
        // withBlocks, so both calls agree on whether there is something to insert.
        const Upload upload = ReadUpload(*request, withBlocks ? "[H]" : "");
        // The message can be evaluated even when the check holds, so it must not reach into an
        // empty optional.
        QVERIFY2(!upload.failure, upload.failure ? upload.failure->what() : "");
        QCOMPARE(upload.sent, expected);
    }

    // Whatever is wrong after the head shows while the file is sent: the upload stops before the
    // file's last byte, and the failure names the line.
    void brokenRestNeverSentWhole_data() {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("message");
        QTest::newRow("mismatched end tag")
            << QByteArray("</x></s:Body></s:Envelope>") << QStringLiteral("řádek 3");
        QTest::newRow("document cut short")
            << QByteArray("</d></s:Body>") << QStringLiteral("řádek 3");
        // This document is well-formed, so the failure can come only from the marker, and the
        // message is the refusal rather than a line.
        QTest::newRow("binary marker") << QByteArray("</d><?brelim-binary?></s:Body></s:Envelope>")
                                       << QString::fromStdString(Refusal());
        // The check passes over most letters of a long text: what is wrong in it or after it
        // still shows, on its own line.
        const QByteArray end = "</d></s:Body></s:Envelope>";
        QTest::newRow("letters after the root")
            << end + Filler(100000) << QStringLiteral("řádek 3");
        QTest::newRow("control character in a long text")
            << Filler(100000) + "\x01" + Filler(10) + end << QStringLiteral("řádek 3");
        QTest::newRow("line breaks counted through a long text")
            << "\n" + Filler(70000) + "\n\n" + Filler(10) + "</x></s:Body></s:Envelope>"
            << QStringLiteral("řádek 6");
        // Two hyphens in a row may stand in a comment only as part of its end, so the "--x" is the
        // fault.
        QTest::newRow("double hyphen in a long comment")
            << "</d><!-- >" + Filler(100000) + "--x --></s:Body></s:Envelope>"
            << QStringLiteral("řádek 3");
    }
    void brokenRestNeverSentWhole() {
        QFETCH(QByteArray, tail);
        QFETCH(QString, message);

        // The 6 MiB of letters put the tail far behind the head, so StreamRequestFile still
        // returns a request and the fault has to show during the upload.
        const QByteArray content = "<s:Envelope xmlns:s=\"" + Env11() + "\">\n<s:Body><d>\n" +
                                   Filler(qsizetype{6} * 1024 * 1024) + tail;
        const RequestFile file(content);
        std::optional<StreamedRequest> request =
            StreamRequestFile(file.Source(), SoapVersion::Soap11, false, Refusal());
        QVERIFY(request.has_value());
        const Upload upload = ReadUpload(*request, "");
        QVERIFY(upload.failure.has_value());
        QCOMPARE(upload.failure->type, std::string(kTypeInput));
        QVERIFY2(QString::fromUtf8(upload.failure->what()).contains(message),
                 upload.failure->what());
        // The file has its own envelope and gets no blocks, so nothing is inserted and the bytes
        // sent can be compared with the file directly. They have to be a true beginning of it and
        // shorter than the whole, so the receiver never holds the complete request.
        QVERIFY(upload.sent.size() < content.size());
        QVERIFY(content.startsWith(upload.sent));
        // Asked again (after the transfer), the same failure.
        const LibraryError again = Failure([&] { request->check->Finish(); });
        QCOMPARE(QString::fromUtf8(again.what()), QString::fromUtf8(upload.failure->what()));
    }

    // A long text in every place where a '>' can stand before it, sent after the head: the
    // check, which passes over most of its letters, says what libxml2 says of the whole file.
    void checkAgreesWithTheParser_data() {
        QTest::addColumn<QByteArray>("part");
        // More than 64 KiB, so the text can't fit into one step of the check, with a line break
        // late in it.
        const QByteArray text = Filler(100000) + "\n" + Filler(5000);
        QTest::newRow("element content") << "<a>" + text + "</a>";
        QTest::newRow("entity reference after it") << "<a>" + text + "&amp;</a>";
        QTest::newRow("unknown entity after it") << "<a>" + text + "&bogus;</a>";
        // "]]>" is not allowed in element content outside a CDATA section.
        QTest::newRow("CDATA end in content") << "<a>" + text + "]]></a>";
        // The byte C3 opens a two-byte sequence, but a '<' follows instead of a continuation byte.
        QTest::newRow("broken UTF-8 after it") << "<a>" + text + "\xC3</a>";
        QTest::newRow("UTF-8 after it") << "<a>" + text + "\xC4\x8D</a>";
        // A start tag longer than 64 KiB is refused, shortened or not.
        QTest::newRow("attribute value after a '>'") << "<a b=\">" + text + "\">x</a>";
        // None of the quotes before the tag opens an attribute value. A check that counted them
        // would be wrong about whether the long text stands inside quotes.
        QTest::newRow("the same after quotes in a comment, a CDATA section and text")
            << "<!-- \" ' --><![CDATA[ \" ]]><?pi \" ?>\"'<a b=\">" + text + "\">x</a>";
        QTest::newRow("'<' in that attribute value") << "<a b=\">" + text + "<\">x</a>";
        QTest::newRow("comment") << "<!-- >" + text + " -->";
        // The text of a comment may not end with a hyphen, so "--->" is not a proper end.
        QTest::newRow("comment ending in three hyphens") << "<!-- >" + text + "--->";
        QTest::newRow("CDATA section") << "<![CDATA[>" + text + "]]>";
        QTest::newRow("processing instruction") << "<?pi >" + text + "?>";
        QTest::newRow("white space only") << "<a>" + QByteArray(100000, ' ') + "</a>";
    }
    void checkAgreesWithTheParser() {
        QFETCH(QByteArray, part);
        // The 70000 letters push the tested part beyond the first 64 KiB.
        const QByteArray content = "<s:Envelope xmlns:s=\"" + Env11() + "\"><s:Body><p>" +
                                   Filler(70000) + "</p>" + part + "</s:Body></s:Envelope>";
        Ignore ignore;
        const std::string whole = content.toStdString();
        // The rows carry no expected verdict. It is taken here from a parse of the whole document,
        // and the upload has to come to the same one.
        const bool wellFormed = ParseXml(ignore, ReadFromMemory(whole), "request").wellFormed;
        const RequestFile file(content);
        std::optional<StreamedRequest> request =
            StreamRequestFile(file.Source(), SoapVersion::Soap11, false, Refusal());
        QVERIFY(request.has_value());
        const Upload upload = ReadUpload(*request, "");
        QCOMPARE(!upload.failure.has_value(), wellFormed);
        // Works both ways: a well-formed file has to arrive complete and unchanged, and a broken
        // one must not.
        QCOMPARE(upload.sent == content, wellFormed);
    }

    // The check reads the file in steps of 64 KiB and passes over letters 32 at a time: what
    // stands at the edge of a step or of 32 letters, at each of the 36 places up to and just past
    // the end of the second step (every place among 32 letters), is judged as libxml2 judges the
    // whole file, and a failure names libxml2's line.
    void agreesAtEveryEdgeOfAStep_data() {
        QTest::addColumn<QByteArray>("open");
        QTest::addColumn<QByteArray>("edge");
        QTest::addColumn<QByteArray>("close");
        QTest::addColumn<bool>("wellFormed");
        const QByteArray a = "<a>";
        const QByteArray endA = "</a>";
        QTest::newRow("line break") << a << QByteArray("\n") << endA << true;
        QTest::newRow("CR LF") << a << QByteArray("\r\n") << endA << true;
        QTest::newRow("tab and space") << a << QByteArray("\t ") << endA << true;
        // The text stops at the edge and another element begins, so the letters after the edge
        // belong to new content.
        QTest::newRow("text ends before a '<'") << a << QByteArray("</a><a>") << endA << true;
        QTest::newRow("root ends, letters after it")
            << a << QByteArray("\n</a></s:Body></s:Envelope>") << QByteArray() << false;
        QTest::newRow("control character") << a << QByteArray("\x01") << endA << false;
        QTest::newRow("UTF-8 letter") << a << QByteArray("\xC4\x8D") << endA << true;
        QTest::newRow("broken UTF-8") << a << QByteArray("\n\xC4Q") << endA << false;
        QTest::newRow("entity reference") << a << QByteArray("&amp;") << endA << true;
        QTest::newRow("unknown entity") << a << QByteArray("\n&bogus;") << endA << false;
        QTest::newRow("CDATA end in content") << a << QByteArray("\n]]>") << endA << false;
        // Brackets without a '>' after them are plain text, the counterpart of the row above.
        QTest::newRow("brackets in content") << a << QByteArray("]]]") << endA << true;
        QTest::newRow("double hyphen in a comment")
            << QByteArray("<!-- >") << QByteArray("\n--") << QByteArray(" -->") << false;
        QTest::newRow("hyphen in a comment")
            << QByteArray("<!-- >") << QByteArray("\n-") << QByteArray(" -->") << true;
        QTest::newRow("CDATA section ends")
            << QByteArray("<![CDATA[>") << QByteArray("]]><a>") << endA << true;
    }
    void agreesAtEveryEdgeOfAStep() {
        QFETCH(QByteArray, open);
        QFETCH(QByteArray, edge);
        QFETCH(QByteArray, close);
        QFETCH(bool, wellFormed);
        const QByteArray head = "<s:Envelope xmlns:s=\"" + Env11() + "\"><s:Body>" + open;
        // The 100 letters after the edge are more than three groups of 32, so the passing over can
        // set in again behind it.
        const QByteArray tail = Filler(100) + close + "</s:Body></s:Envelope>";
        constexpr qsizetype kStepEnd = qsizetype{2} * 64 * 1024;
        // `at` runs from 131039 to 131074, which is 36 places. With `at` at 131071 a two-byte edge
        // is split between two steps.
        for (qsizetype at = kStepEnd - 33; at <= kStepEnd + 2; ++at) {
            // The filler is shortened by the length of the head, so the edge starts exactly at
            // byte `at` of the file.
            const QByteArray content = head + Filler(at - head.size()) + edge + tail;
            Ignore ignore;
            const std::string whole = content.toStdString();
            const XmlParseResult verdict = ParseXml(ignore, ReadFromMemory(whole), "request");
            const RequestFile file(content);
            std::optional<StreamedRequest> request =
                StreamRequestFile(file.Source(), SoapVersion::Soap11, false, Refusal());
            QVERIFY(request.has_value());
            const Upload upload = ReadUpload(*request, "");
            const QByteArray where = "at " + QByteArray::number(at);
            // Holds the row's expectation against libxml2 first, so a mistake in the table isn't
            // taken for one in the check.
            QVERIFY2(verdict.wellFormed == wellFormed, where.constData());
            QVERIFY2(!upload.failure.has_value() == verdict.wellFormed, where.constData());
            QVERIFY2((upload.sent == content) == verdict.wellFormed, where.constData());
            if (!verdict.wellFormed) {
                // The closing bracket ends the number: without it "řádek 2" would also be found in
                // "řádek 21".
                const std::string line = "řádek " + std::to_string(verdict.line) + ")";
                QVERIFY2(std::string(upload.failure->what()).find(line) != std::string::npos,
                         (where + ": " + upload.failure->what() + ", libxml2: " + line.c_str())
                             .constData());
            }
        }
    }

    // Found before anything goes out.
    void refusedAtOnce_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        QTest::newRow("not well-formed at the start")
            << QByteArray("<a><b></a>") << QStringLiteral("neobsahuje správně utvořené XML");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("řádek");
        QTest::newRow("marker in the head")
            << QByteArray("<a><?brelim-binary?></a>") << QString::fromStdString(Refusal());
        // The Body does follow, but the first child is neither Header nor Body, and that alone is
        // refused.
        QTest::newRow("envelope without Header or Body first")
            << "<s:Envelope xmlns:s=\"" + Env11() + "\"><x/><s:Body/></s:Envelope>"
            << QStringLiteral("bez prvku Header i Body");
        QTest::newRow("envelope without a child")
            << "<s:Envelope xmlns:s=\"" + Env11() + "\"></s:Envelope>"
            << QStringLiteral("bez prvku Header i Body");
    }
    void refusedAtOnce() {
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        const RequestFile file(input);
        // No UploadBody exists here, so the error has to come from StreamRequestFile itself,
        // before there is anything to send from.
        const LibraryError error = Failure(
            [&] { (void)StreamRequestFile(file.Source(), SoapVersion::Soap11, true, Refusal()); });
        QCOMPARE(error.type, std::string(kTypeInput));
        QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
    }

    // These take the staged way, which re-encodes them.
    void stagedWhenNotPlain_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("withBlocks");
        // The byte E8 is a letter in windows-1250, but before a '<' it is not valid UTF-8, so
        // these bytes can't go out unchanged as UTF-8.
        QTest::newRow("windows-1250")
            << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1250\"?><e>\xE8</e>") << false;
        // The length is given because the text contains zero bytes, at the first of which the
        // constructor would otherwise stop. It is 2 bytes of byte order mark and 4 characters of 2
        // bytes each, 10 in all.
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE<\0e\0/\0>\0", 10) << false;
        // Blocks are asked for, so the Header's place has to be found, and the 5 MiB comment puts
        // it out of reach.
        QTest::newRow("header place beyond the first 4 MiB")
            << "<s:Envelope xmlns:s=\"" + Env11() + "\"><!--" + Filler(qsizetype{5} * 1024 * 1024) +
                   "--><s:Body/></s:Envelope>"
            << true;
    }
    void stagedWhenNotPlain() {
        QFETCH(QByteArray, input);
        QFETCH(bool, withBlocks);
        const RequestFile file(input);
        QVERIFY(!StreamRequestFile(file.Source(), SoapVersion::Soap11, withBlocks, Refusal()));
    }

    // A transfer that ended early (the server answered, the connection broke) leaves the rest of
    // the file to the check: it is read there, and the verdict is the whole file's.
    void checkedToTheEndWhenTheUploadStops_data() {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("message");
        // An empty message stands for a file that has to pass.
        QTest::newRow("well-formed") << QByteArray("</e>") << QString();
        QTest::newRow("broken at the end") << QByteArray("\n</x>") << QStringLiteral("řádek 2");
    }
    void checkedToTheEndWhenTheUploadStops() {
        QFETCH(QByteArray, tail);
        QFETCH(QString, message);
        const RequestFile file("<e>" + Filler(qsizetype{300} * 1024) + tail);
        std::optional<StreamedRequest> request =
            StreamRequestFile(file.Source(), SoapVersion::Soap11, false, Refusal());
        QVERIFY(request.has_value());
        UploadBody body;
        AddStreamedRequest(body, *request, "", "„request.xml“");
        std::string buffer(std::size_t{64} * 1024, '\0');
        // One read of 64 KiB from a file of some 300 KiB leaves most of it, with the tail, unread.
        // The read has to fill the whole buffer, although the wrapper's start and the file's bytes
        // both go into it.
        QCOMPARE(body.Read(buffer.data(), buffer.size()), buffer.size());
        if (message.isEmpty()) {
            // Nothing is compared here: Finish returning without an exception is the result, since
            // one that escaped would fail the test.
            request->check->Finish();
            return;
        }
        const LibraryError error = Failure([&] { request->check->Finish(); });
        QCOMPARE(error.type, std::string(kTypeInput));
        QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
        // The upload, should it go on, sends nothing more.
        QVERIFY_THROWS_EXCEPTION(LibraryError, body.Read(buffer.data(), buffer.size()));
    }

    // libcurl reads the body again from its start after an HTTP Digest challenge.
    void readsAgainFromTheStart() {
        const QByteArray content = "<e>" + Filler(qsizetype{2} * 1024 * 1024) + "</e>";
        const RequestFile file(content);
        std::optional<StreamedRequest> request =
            StreamRequestFile(file.Source(), SoapVersion::Soap11, false, Refusal());
        QVERIFY(request.has_value());
        UploadBody body;
        AddStreamedRequest(body, *request, "", "„request.xml“");
        std::string buffer(1000, '\0');
        QVERIFY(body.Read(buffer.data(), buffer.size()) > 0);
        // The document has to be judged afresh from here. A parser that went on from its old place
        // would meet the opening tag a second time and refuse a good file.
        QVERIFY(body.Seek(0));
        QByteArray sent;
        std::string big(std::size_t{512} * 1024, '\0');
        std::size_t n = 0;
        while ((n = body.Read(big.data(), big.size())) > 0)
            sent.append(big.data(), static_cast<qsizetype>(n));
        // The size announced has to equal the number of bytes the second pass gives, since an
        // upload that declares its length must deliver exactly that many.
        QCOMPARE(sent.size(), qsizetype(body.Size()));
        // The root is not an envelope, so the wrapper's end tags have to follow it, in the second
        // pass too.
        QVERIFY(sent.endsWith(Filler(100) + "</e></soap:Body></soap:Envelope>"));
    }
};

QTEST_GUILESS_MAIN(RequestStreamTest)
#include "test_proxy_request_stream.moc"
