// The two ways a request goes out, staged (written again) and streamed (the file as it is), follow
// the same envelope rules: for a file already in the form the staged copy writes, both send the
// same bytes, and both refuse the same envelopes.

#include "ProxyTestSupport.h"
#include "soap/RequestStream.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quendarix;
using namespace quendarix::test;

Q_DECLARE_METATYPE(quendarix::SoapVersion)

namespace {

constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr std::string_view kBlocks = "<b:Block xmlns:b=\"urn:b\"></b:Block>";

QByteArray Staged(const XmlSource& source, SoapVersion port, bool withBlocks) {
    const PreparedRequest request = PrepareRequest(source, port, withBlocks);
    QByteArray sent = ReadAll(request.body.get());
    if (withBlocks)
        sent.insert(static_cast<qsizetype>(request.headerOffset), Bytes(kBlocks));
    return sent;
}

QByteArray Streamed(const XmlSource& source, SoapVersion port, bool withBlocks) {
    std::optional<StreamedRequest> request = StreamRequestFile(source, port, withBlocks, "");
    if (!request)
        throw LibraryError("the file did not take the streamed way", kTypeOther);
    UploadBody body;
    AddStreamedRequest(body, *request, withBlocks ? kBlocks : "", "request.xml");
    QByteArray sent(static_cast<qsizetype>(body.Size()), '\0');
    qsizetype at = 0;
    while (at < sent.size()) {
        const std::size_t n =
            body.Read(sent.data() + at, static_cast<std::size_t>(sent.size() - at));
        if (n == 0)
            break;
        at += static_cast<qsizetype>(n);
    }
    request->check->Finish();
    return sent.left(at);
}

} // namespace

class EnvelopeRulesTest : public QObject {
    Q_OBJECT
private slots:
    void bothWaysSendTheSameEnvelope_data() {
        QTest::addColumn<QByteArray>("root");
        QTest::addColumn<SoapVersion>("portVersion");
        QTest::addColumn<bool>("withBlocks");

        const QByteArray env11 = "<s:Envelope xmlns:s=\"" + Bytes(kSoap11Namespace) + "\">";
        const QByteArray body = "<s:Body><m:E xmlns:m=\"urn:m\">x</m:E></s:Body></s:Envelope>";
        const QByteArray echo = "<m:Echo xmlns:m=\"urn:m\"><t>a &amp; b</t></m:Echo>";
        for (const bool blocks : {false, true}) {
            const char* with = blocks ? "with blocks" : "without blocks";
            QTest::addRow("Header first, %s", with)
                << env11 + "<s:Header><o:Own xmlns:o=\"urn:o\"></o:Own></s:Header>" + body
                << SoapVersion::Soap12 << blocks;
            QTest::addRow("Body first, %s", with) << env11 + body << SoapVersion::Soap11 << blocks;
            QTest::addRow("SOAP 1.2 in the default namespace, Body first, %s", with)
                << "<Envelope xmlns=\"" + Bytes(kSoap12Namespace) +
                       "\"><Body><e xmlns=\"urn:e\"></e></Body></Envelope>"
                << SoapVersion::Soap11 << blocks;
            QTest::addRow("other root wrapped for a 1.1 port, %s", with)
                << echo << SoapVersion::Soap11 << blocks;
            QTest::addRow("other root wrapped for a 1.2 port, %s", with)
                << echo << SoapVersion::Soap12 << blocks;
        }
        // Without blocks the streamed way keeps "<s:Header/>" as it is.
        QTest::newRow("empty Header opened, with blocks")
            << env11 + "<s:Header/>" + body << SoapVersion::Soap11 << true;
    }

    void bothWaysSendTheSameEnvelope() {
        QFETCH(QByteArray, root);
        QFETCH(SoapVersion, portVersion);
        QFETCH(bool, withBlocks);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("request.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray content = Bytes(kDecl) + root;
        QCOMPARE(file.write(content), content.size());
        file.close();
        const XmlSource source{{}, path.toStdString(), "Soubor se vstupními daty"};

        const QByteArray staged = Staged(source, portVersion, withBlocks);
        QCOMPARE(Streamed(source, portVersion, withBlocks), staged);
        QCOMPARE(staged.contains(Bytes(kBlocks)), withBlocks);
    }

    void bothWaysRefuseTheSameEnvelopes_data() {
        QTest::addColumn<QByteArray>("root");
        const QByteArray env11 = "<s:Envelope xmlns:s=\"" + Bytes(kSoap11Namespace) + "\">";
        QTest::newRow("another element first") << env11 + "<x></x><s:Body></s:Body></s:Envelope>";
        QTest::newRow("a Header of the other version")
            << env11 + "<h:Header xmlns:h=\"" + Bytes(kSoap12Namespace) +
                   "\"></h:Header><s:Body></s:Body></s:Envelope>";
        QTest::newRow("no child element") << env11 + "</s:Envelope>";
        QTest::newRow("empty envelope")
            << "<s:Envelope xmlns:s=\"" + Bytes(kSoap11Namespace) + "\"/>";
    }

    void bothWaysRefuseTheSameEnvelopes() {
        QFETCH(QByteArray, root);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("request.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(root), root.size());
        file.close();
        const XmlSource source{{}, path.toStdString(), "Soubor se vstupními daty"};

        const LibraryError staged = Failure([&] { Staged(source, SoapVersion::Soap11, true); });
        const LibraryError streamed = Failure([&] { Streamed(source, SoapVersion::Soap11, true); });
        QCOMPARE(QString::fromUtf8(streamed.what()), QString::fromUtf8(staged.what()));
        QVERIFY2(
            QString::fromUtf8(staged.what()).contains(QStringLiteral("bez prvku Header i Body")),
            staged.what());
    }
};

QTEST_GUILESS_MAIN(EnvelopeRulesTest)
#include "test_proxy_envelope_rules.moc"
