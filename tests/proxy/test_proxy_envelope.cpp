// The request as it goes out: the caller's XML read as a stream and written again as a SOAP
// envelope, with the place of the header blocks; the ticket; every refused input.

#include "ProxyTestSupport.h"
#include "soap/Envelope.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace quendarix;
using namespace quendarix::test;

// Lets SoapVersion be a column of the test data and be fetched again. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(quendarix::SoapVersion)

namespace {

// The declaration that starts each expected request, line break included, whatever declaration or
// encoding the input had.
const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// The two envelope namespaces. An input counts as an envelope by its namespace, which also settles
// its SOAP version.
const QByteArray kEnv11 = "http://schemas.xmlsoap.org/soap/envelope/";
const QByteArray kEnv12 = "http://www.w3.org/2003/05/soap-envelope";

// The request as sent, with "[H]" where the header blocks are spliced in.
QByteArray Sent(const PreparedRequest& request, bool withBlocks) {
    // headerOffset counts bytes of the finished body. For an element wrapped into SOAP 1.1 it is
    // 122: 39 for the declaration, 70 for the Envelope tag and 13 for "<soap:Header>". The marker
    // therefore lands between the Header tags.
    QByteArray body = ReadAll(request.body.get());
    if (withBlocks)
        body.insert(static_cast<qsizetype>(request.headerOffset), "[H]");
    return body;
}

} // namespace

// Compares requests byte for byte, so a change in how the writer quotes, escapes or closes
// elements shows up here even if the XML would mean the same.
class EnvelopeTest : public QObject {
    Q_OBJECT
private slots:
    // portVersion is what the service's port speaks and sentVersion what the request ends up as.
    // They differ where the input is an envelope of its own, because its version wins.
    void writesEnvelope_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<SoapVersion>("portVersion");
        QTest::addColumn<bool>("withBlocks");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<SoapVersion>("sentVersion");

        // Carries its own namespace declaration and an escaped '&', so each row that embeds it
        // also checks that both survive.
        const QByteArray echo = "<m:Echo xmlns:m=\"urn:m\"><text>a &amp; b</text></m:Echo>";
        QTest::newRow("body element wrapped into SOAP 1.1")
            << echo << SoapVersion::Soap11 << false
            << kDecl + "<soap:Envelope xmlns:soap=\"" + kEnv11 + "\"><soap:Body>" + echo +
                   "</soap:Body></soap:Envelope>"
            << SoapVersion::Soap11;
        QTest::newRow("body element wrapped into SOAP 1.2 for a 1.2 port")
            << echo << SoapVersion::Soap12 << false
            << kDecl + "<soap:Envelope xmlns:soap=\"" + kEnv12 + "\"><soap:Body>" + echo +
                   "</soap:Body></soap:Envelope>"
            << SoapVersion::Soap12;
        // The Header element is written just when blocks are to follow; the two rows above have
        // none.
        QTest::newRow("wrapped with a header place")
            << echo << SoapVersion::Soap11 << true
            << kDecl + "<soap:Envelope xmlns:soap=\"" + kEnv11 +
                   "\"><soap:Header>[H]</soap:Header><soap:Body>" + echo +
                   "</soap:Body></soap:Envelope>"
            << SoapVersion::Soap11;

        const QByteArray env12 =
            "<e:Envelope xmlns:e=\"" + kEnv12 + "\"><e:Body>" + echo + "</e:Body></e:Envelope>";
        // The caller's envelope is copied and not wrapped a second time, and the request reports
        // version 1.2 although the port asked for 1.1.
        QTest::newRow("a 1.2 envelope keeps its version on a 1.1 port")
            << env12 << SoapVersion::Soap11 << false << kDecl + env12 << SoapVersion::Soap12;
        // The added Header takes the prefix "e" of the caller's Envelope; a fixed "soap" prefix
        // would be undeclared here.
        QTest::newRow("envelope without Header gets one before Body")
            << env12 << SoapVersion::Soap11 << true
            << kDecl + "<e:Envelope xmlns:e=\"" + kEnv12 + "\"><e:Header>[H]</e:Header><e:Body>" +
                   echo + "</e:Body></e:Envelope>"
            << SoapVersion::Soap12;
        // The blocks go right after the Header's start tag, ahead of the caller's own block, and
        // no second Header appears. The blanks before the Header are kept, and an empty element
        // comes out as a start and an end tag.
        QTest::newRow("blocks go first into an existing Header")
            << "<s:Envelope xmlns:s=\"" + kEnv11 +
                   "\">\n <s:Header><a:Own xmlns:a=\"urn:a\"/></s:Header><s:Body/></s:Envelope>"
            << SoapVersion::Soap12 << true
            << kDecl + "<s:Envelope xmlns:s=\"" + kEnv11 +
                   "\">\n <s:Header>[H]<a:Own xmlns:a=\"urn:a\"></a:Own></s:Header><s:Body>"
                   "</s:Body></s:Envelope>"
            << SoapVersion::Soap11;
        // With no prefix on the Envelope, the new Header has none either and so falls into the
        // same default namespace.
        QTest::newRow("envelope in the default namespace")
            << "<Envelope xmlns=\"" + kEnv11 + "\"><Body><x xmlns=\"urn:x\"/></Body></Envelope>"
            << SoapVersion::Soap11 << true
            << kDecl + "<Envelope xmlns=\"" + kEnv11 +
                   "\"><Header>[H]</Header><Body><x xmlns=\"urn:x\"></x></Body></Envelope>"
            << SoapVersion::Soap11;
        // The name alone does not make an envelope: this one is wrapped like any other element.
        QTest::newRow("an Envelope of another namespace is a body element")
            << QByteArray("<Envelope xmlns=\"urn:not-soap\"/>") << SoapVersion::Soap11 << false
            << kDecl + "<soap:Envelope xmlns:soap=\"" + kEnv11 +
                   "\"><soap:Body><Envelope xmlns=\"urn:not-soap\"></Envelope></soap:Body>"
                   "</soap:Envelope>"
            << SoapVersion::Soap11;
        // "&#38;" is read as '&' and written as "&amp;". "&#9;" and "&#13;" stay references, since
        // a raw tab in an attribute would be read back as a blank and a raw CR in text as a line
        // feed. "&#x17E;" becomes its two UTF-8 bytes, and single quotes become double ones.
        QTest::newRow("escapes survive the copy")
            << QByteArray("<r a=\"x &amp; &lt;y&gt; &quot;q&quot;\" b='&#38;&#9;' "
                          "xml:lang=\"cs\">1 &lt; 2 &#13; ]]&gt; &#x17E;</r>")
            << SoapVersion::Soap11 << false
            << kDecl + "<soap:Envelope xmlns:soap=\"" + kEnv11 +
                   "\"><soap:Body><r a=\"x &amp; &lt;y&gt; &quot;q&quot;\" b=\"&amp;&#9;\" "
                   "xml:lang=\"cs\">1 &lt; 2 &#13; ]]&gt; \xC5\xBE</r></soap:Body></soap:Envelope>"
            << SoapVersion::Soap11;
        // What stands before the root element goes before the Envelope, not into the Body. The
        // line break after the declaration is dropped there, while the one inside the root is kept
        // as LF.
        QTest::newRow("comments, instructions and CDATA kept; CRLF read as LF")
            << QByteArray("<?xml version=\"1.0\"?>\r\n<!-- before --><?app x=1?><r>\r\n"
                          "<![CDATA[<raw> & ]]><!--in--></r>")
            << SoapVersion::Soap11 << false
            << kDecl + "<!-- before --><?app x=1?><soap:Envelope xmlns:soap=\"" + kEnv11 +
                   "\"><soap:Body><r>\n<![CDATA[<raw> & ]]><!--in--></r></soap:Body>"
                   "</soap:Envelope>"
            << SoapVersion::Soap11;
        // Byte AE is one letter in ISO-8859-2 and becomes C5 BD in UTF-8; BB, E8 and FD likewise
        // become two bytes each. The declaration must change along with them, or the receiver
        // would decode the text wrongly.
        QTest::newRow("ISO-8859-2 input goes out as UTF-8")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><r>\xAE"
                          "lu\xBBou\xE8k\xFD</r>")
            << SoapVersion::Soap11 << false
            << kDecl + "<soap:Envelope xmlns:soap=\"" + kEnv11 +
                   "\"><soap:Body><r>\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD</r></soap:Body>"
                   "</soap:Envelope>"
            << SoapVersion::Soap11;
        // Found by fuzzing: libxml2 hands namespace names over with an '&' as "&#38;", which
        // was written out as "&amp;#38;", so the elements changed their namespace.
        QTest::newRow("an '&' in a namespace name stays one")
            << QByteArray("<r xmlns=\"urn:a&amp;b\" xmlns:p=\"urn:c&#38;d\"><p:x p:y=\"1\"/></r>")
            << SoapVersion::Soap11 << false
            << kDecl + "<soap:Envelope xmlns:soap=\"" + kEnv11 +
                   "\"><soap:Body><r xmlns=\"urn:a&amp;b\" xmlns:p=\"urn:c&amp;d\"><p:x p:y=\"1\">"
                   "</p:x></r></soap:Body></soap:Envelope>"
            << SoapVersion::Soap11;
        // The include element passes through as plain content with its attributes; no text of the
        // file it names appears in the request.
        QTest::newRow("XInclude is not processed")
            << QByteArray("<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include "
                          "href=\"/etc/passwd\" parse=\"text\"/></r>")
            << SoapVersion::Soap11 << false
            << kDecl + "<soap:Envelope xmlns:soap=\"" + kEnv11 +
                   "\"><soap:Body><r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include "
                   "href=\"/etc/passwd\" parse=\"text\"></xi:include></r></soap:Body>"
                   "</soap:Envelope>"
            << SoapVersion::Soap11;
    }

    void writesEnvelope() {
        QFETCH(QByteArray, input);
        QFETCH(SoapVersion, portVersion);
        QFETCH(bool, withBlocks);
        QFETCH(QByteArray, expected);
        QFETCH(SoapVersion, sentVersion);

        // Once from memory (RequestData), once from a file (InputFile): the same result.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("request.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(input);
        // Closing flushes the bytes to disk before PrepareRequest() opens the same path.
        file.close();
        const std::string text = Std(input);
        // A source has the XML text, a file path and the name used for it in messages. Here just
        // one of the first two is filled, which decides where the input is read from.
        for (const XmlSource& source :
             {XmlSource{text, {}, "data požadavku"},
              XmlSource{{}, path.toStdString(), "Soubor se vstupními daty"}}) {
            const PreparedRequest request = PrepareRequest(source, portVersion, withBlocks);
            QCOMPARE(Sent(request, withBlocks), expected);
            QCOMPARE(request.version, sentVersion);
            // The size is that of the body without header blocks, so the three bytes of "[H]" that
            // Sent() added are taken off the expected length.
            QCOMPARE(request.size,
                     static_cast<std::uint64_t>(expected.size() - (withBlocks ? 3 : 0)));
        }
    }

    // expectedText is a part of the message that shows the refusal came for the intended reason,
    // not just that there was one.
    void refusesInput_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("withBlocks");
        QTest::addColumn<QString>("expectedText");

        // The end tag that does not match "<a>" stands on the third line, and the message must say
        // so.
        QTest::newRow("not well-formed, with its line")
            << QByteArray("<r>\n<a>\n</r>") << false << QStringLiteral("(řádek 3)");
        // The DOCTYPE itself is refused, so the message names it and not the entity or the file
        // behind it.
        QTest::newRow("external entity in a DTD")
            << QByteArray("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>")
            << false << QStringLiteral("<!DOCTYPE>");
        // Expanded, "b" would be just 16 characters, four times "aaaa". The row is refused for its
        // DOCTYPE, so no limit on the expanded size is involved.
        QTest::newRow("entity expansion bomb")
            << QByteArray("<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                          "<r>&b;</r>")
            << false << QStringLiteral("<!DOCTYPE>");
        // XML itself knows five named entities: amp, lt, gt, quot and apos. "nbsp" comes from HTML
        // and would need a declaration.
        QTest::newRow("undeclared entity")
            << QByteArray("<r>&nbsp;</r>") << false << QStringLiteral("nbsp");
        // Without a declaration for "p" the element's namespace is unknown, so this is an error
        // here although the tags themselves balance.
        QTest::newRow("undeclared namespace prefix")
            << QByteArray("<p:r/>") << false << QStringLiteral("(řádek 1)");
        QTest::newRow("two roots")
            << QByteArray("<a/><b/>") << false << QStringLiteral("správně utvořené XML");
        QTest::newRow("text only")
            << QByteArray("plain text") << false << QStringLiteral("správně utvořené XML");
        // Found by fuzzing: libxml2 stops at bytes it cannot convert without reporting an error
        // to the parser, and the request was staged cut short. The reason is libxml2's own or
        // ours, whichever comes first; what counts is that the request is refused.
        QTest::newRow("bytes that the declared encoding cannot convert")
            << QByteArray("<?xml version=\"1.0\" encoding=\"SHIFT_JIS\"?><r>\x81\xFF</r>") << false
            << QStringLiteral("správně utvořené XML");
        // The length of 32 is given because the literal is full of zero bytes and would otherwise
        // end at the first one. In little-endian order the fourth character is 0x110000, one past
        // the last Unicode code point 0x10FFFF.
        QTest::newRow("UCS-4 that cannot be converted")
            << QByteArray("<\0\0\0r\0\0\0>\0\0\0\0\0\x11\0<\0\0\0/\0\0\0r\0\0\0>\0\0\0", 32)
            << false << QStringLiteral("správně utvořené XML");
        // Found by fuzzing: libxml2 fed in pieces lets an overlong UTF-8 form through in CDATA.
        QTest::newRow("overlong UTF-8 in CDATA")
            << QByteArray("<r><![CDATA[a\xC0\x8D]]></r>") << false << QStringLiteral("CDATA");
        // E0 81 81 decodes to 0x41, the letter "A", which UTF-8 must write as one byte. It stands
        // after a line break, so this row also checks the line number in the message.
        QTest::newRow("overlong three-byte UTF-8 in CDATA")
            << QByteArray("<r>\n<![CDATA[\xE0\x81\x81]]></r>") << false
            << QStringLiteral("(řádek 2)");
        // The header blocks need a place before the Body, and an unknown first child leaves it
        // unclear where. The row sets withBlocks because the place matters just then.
        QTest::newRow("envelope that starts with neither Header nor Body, header needed")
            << "<s:Envelope xmlns:s=\"" + kEnv11 + "\"><x/><s:Body/></s:Envelope>" << true
            << QStringLiteral("bez prvku Header i Body");
    }

    void refusesInput() {
        QFETCH(QByteArray, input);
        QFETCH(bool, withBlocks);
        QFETCH(QString, expectedText);

        const std::string text = Std(input);
        // Failure() runs the call and hands over the LibraryError it throws, so type and message
        // can be checked apart.
        const LibraryError error = Failure([&] {
            PrepareRequest({text, {}, "data požadavku"}, SoapVersion::Soap11, withBlocks);
        });
        QCOMPARE(error.type, std::string(kTypeInput));
        QVERIFY2(QString::fromUtf8(error.what()).contains(expectedText), error.what());
        // The message opens with the name given in the source, which tells the user which of the
        // inputs is at fault.
        QVERIFY2(QString::fromUtf8(error.what()).startsWith(QStringLiteral("data požadavku")),
                 error.what());
    }

    // The names refer to what refusesInputFiles() creates in its folder; "missing.xml" is the one
    // it does not create.
    void refusesInputFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expectedText");
        QTest::newRow("missing") << QStringLiteral("missing.xml") << QStringLiteral("neexistuje");
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("je složka");
        // An empty file can be opened, so it gets as far as the parser and is refused there with a
        // line number, unlike the other three rows.
        QTest::newRow("empty") << QStringLiteral("empty.xml")
                               << QStringLiteral("neobsahuje správně utvořené XML (řádek");
        QTest::newRow("unreadable")
            << QStringLiteral("locked.xml") << QStringLiteral("není přístupný");
    }

    void refusesInputFiles() {
        QFETCH(QString, name);
        QFETCH(QString, expectedText);
        // Root can read a file without any permission bits, so the expected refusal would not
        // occur.
        if (name == QStringLiteral("locked.xml") && ::geteuid() == 0)
            QSKIP("root reads files whatever their mode");

        QTemporaryDir dir;
        // All the files are made for each row, and the row's name picks the one to read.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        QFile empty(dir.filePath(QStringLiteral("empty.xml")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QFile locked(dir.filePath(QStringLiteral("locked.xml")));
        QVERIFY(locked.open(QIODevice::WriteOnly));
        locked.write("<r/>");
        locked.close();
        // The permissions are dropped after the content is written and the file closed. The
        // temporary folder can still be deleted, because removing a file needs rights to its
        // folder and not to the file.
        QVERIFY(locked.setPermissions(QFileDevice::Permissions{}));

        const std::string path = dir.filePath(name).toStdString();
        const LibraryError error = Failure([&] {
            PrepareRequest({{}, path, "Soubor se vstupními daty"}, SoapVersion::Soap11, false);
        });
        const QString message = QString::fromUtf8(error.what());
        QCOMPARE(error.type, std::string(kTypeInput));
        QVERIFY2(message.contains(expectedText), error.what());
        // For a file the message must also give the full path in Czech quotation marks, after the
        // name of the input.
        QVERIFY2(message.contains(QStringLiteral("Soubor se vstupními daty „") +
                                  QString::fromStdString(path) + QStringLiteral("“")),
                 error.what());
    }

    // A ticket is returned as a bare element to be placed inside other XML, so its declaration,
    // the comment before it and the line break after it are left out.
    void readsTicket_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("namespaced element as it is")
            << QByteArray("<?xml version=\"1.0\"?>\n<!-- issued --><t:Ticket xmlns:t=\"urn:t\" "
                          "id=\"7\">abc</t:Ticket>\n")
            << QByteArray("<t:Ticket xmlns:t=\"urn:t\" id=\"7\">abc</t:Ticket>");
        // The added xmlns="" keeps the ticket out of a default namespace declared around the place
        // where it is inserted. It is needed on the root alone, since "Id" inherits it.
        QTest::newRow("element in no namespace stays in none")
            << QByteArray("<Ticket><Id>1</Id></Ticket>")
            << QByteArray("<Ticket xmlns=\"\"><Id>1</Id></Ticket>");
        // A root that declares its own default namespace already shields its children, so nothing
        // is added.
        QTest::newRow("default namespace of its own")
            << QByteArray("<Ticket xmlns=\"urn:t\"><Id>1</Id></Ticket>")
            << QByteArray("<Ticket xmlns=\"urn:t\"><Id>1</Id></Ticket>");
        QTest::newRow("an '&' in a namespace name stays one")
            << QByteArray("<t:Ticket xmlns:t=\"urn:t?a=1&amp;b=2\"/>")
            << QByteArray("<t:Ticket xmlns:t=\"urn:t?a=1&amp;b=2\"></t:Ticket>");
    }

    void readsTicket() {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        const std::string text = Std(input);
        QCOMPARE(Bytes(ReadTicket({text, {}, "data vstupenky"})), expected);
    }

    void refusesBrokenTicket() {
        // The unclosed element is refused with the same error type as a broken request, and the
        // message again starts with the name of the input.
        const LibraryError error = Failure([] {
            ReadTicket({"<Ticket>", {}, "Souboru se vstupenkou"});
        });
        QCOMPARE(error.type, std::string(kTypeInput));
        QVERIFY2(
            QString::fromUtf8(error.what()).startsWith(QStringLiteral("Souboru se vstupenkou")),
            error.what());
    }

    // The staging file is read in blocks; a request far larger than one block comes out whole.
    void copiesLargeRequestWhole() {
        // One item is 26 bytes long, so 20000 of them make 520000 bytes. Each has escapes in an
        // attribute and in text, so many block boundaries are crossed and some may fall inside an
        // escape.
        QByteArray input = "<r>";
        const QByteArray item = "<i a=\"&amp;\">x &lt; y</i>\n";
        for (int i = 0; i < 20000; ++i)
            input += item;
        input += "</r>";
        const std::string text = Std(input);
        const PreparedRequest request =
            PrepareRequest({text, {}, "data požadavku"}, SoapVersion::Soap11, true);
        const QByteArray sent = Sent(request, true);
        QVERIFY(sent.size() > 400000);
        // Checks the start, where the header place must still be right in a large body.
        QVERIFY(sent.contains("<soap:Header>[H]</soap:Header><soap:Body><r><i a=\"&amp;\">"));
        // An item that was cut, doubled or altered at a block boundary would change this count.
        QCOMPARE(sent.count(item), 20000);
        // The closing tags at the very end show that the last, partly filled block was written and
        // read as well.
        QVERIFY(sent.endsWith("</i>\n</r></soap:Body></soap:Envelope>"));
    }
};

QTEST_GUILESS_MAIN(EnvelopeTest)
#include "test_proxy_envelope.moc"
