// Request templates sent as they are: for every operation the python3-spyne peer offers, over
// SOAP 1.1 and 1.2, the template that GetRequestTemplate writes from the peer's own WSDL (body
// element and whole envelope) goes to the peer through CallWebMethod with its example values
// unchanged, MTOM included for the binary data.

#include "CallClient.h"
#include "Peers.h"
#include "quendarix/QuendarixExtensions.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

#include <array>
#include <memory>
#include <vector>

using namespace quendarix::peers;
using namespace quendarix::test;

// Runs one pass per SOAP version, and each pass starts its own peer, saves that peer's WSDL into
// the services folder and walks through the operations listed by the client. The client is loaded
// once for the whole run, and the template function is looked up in the same library, so templates
// and calls come from one loaded copy. Each template is written to a file, sent, and judged by the
// outcome and, for some operations, by the answer file. The WSDL has to be saved before the client
// chooses the service or a template is requested. A failed check leaves the test function at once,
// so the remaining calls of that pass are not made.
class TemplateCallTest : public QObject {
    Q_OBJECT

    CallFolders folders_;
    std::unique_ptr<Client> client_;
    void* library_ = nullptr;
    // Points into the library held by library_, so it may be called only until cleanupTestCase
    // closes that handle.
    quendarix::GetRequestTemplateFn template_ = nullptr;

    // Calls the function twice: first with no buffer to learn the size, then with a buffer of that
    // size. A result of 0 from the second call becomes an empty array, which the caller treats as
    // failure.
    QByteArray Template(const QByteArray& method, int flags) {
        std::int32_t needed = 0;
        template_("PeerService", method.constData(), flags, nullptr, 0, &needed);
        // At least one byte is allocated, so a reported size of 0 still gives a real buffer.
        std::vector<char> text(static_cast<std::size_t>(std::max(needed, 1)));
        if (template_("PeerService", method.constData(), flags, text.data(), needed, &needed) == 0)
            return {};
        // Copies up to the first NUL, so padding after the text is dropped.
        return QByteArray(text.data());
    }

private slots:
    void initTestCase() {
        client_ = folders_.LoadClient();
        QVERIFY(client_->IsLoaded());
        // The same library the client loaded (dlopen counts references; no second copy).
        library_ = dlopen(QUENDARIX_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
        // With RTLD_NOLOAD, dlopen returns null unless the library is already loaded, so the
        // client must be loaded first.
        QVERIFY(library_ != nullptr);
        template_ = quendarix::test::Symbol<quendarix::GetRequestTemplateFn>(
            library_, quendarix::kGetRequestTemplateName);
        QVERIFY(template_ != nullptr);
    }

    void cleanupTestCase() {
        // The handle is still null if initTestCase stopped at an earlier check.
        if (library_)
            dlclose(library_);
    }

    void everyOperation_data() {
        // The enum travels as a plain int, and the type here must match the one in QFETCH.
        QTest::addColumn<int>("version");
        QTest::newRow("SOAP 1.1") << static_cast<int>(SoapVersion::Soap11);
        QTest::newRow("SOAP 1.2") << static_cast<int>(SoapVersion::Soap12);
    }

    void everyOperation() {
        QFETCH(int, version);
        const Credentials user = RandomCredentials(QStringLiteral("sablona"));
        SoapPeer peer(static_cast<SoapVersion>(version), user);
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        QString error;
        QVERIFY2(peer.SaveWsdl(folders_.Services() + QStringLiteral("/peer.wsdl"), &error),
                 qPrintable(error));
        QString methods;
        QVERIFY(client_->Choose("PeerService", &methods));
        const QStringList names = methods.split(u',');
        // The exact list and order are compared, so an operation added to the peer fails here
        // until this test takes it into account.
        QCOMPARE(names, (QStringList{"Echo", "Inspect", "RaiseFault", "Sleep", "CheckUser",
                                     "UploadAttachment"}));

        // Non-ASCII bytes, line breaks and a boundary-like line would expose a MIME reader that
        // cuts the data early. In UTF-8 one repeat is 32 bytes, so the file has 1600.
        const QByteArray binary = QByteArray("binární data\r\n--MIMEBoundary\r\n").repeated(50);
        const QString binaryFile = folders_.File(binary, QString());
        for (const QString& name : names) {
            for (const int flags : {0, QUENDARIX_TEMPLATE_ENVELOPE}) {
                const QByteArray text = Template(name.toUtf8(), flags);
                QVERIFY2(!text.isEmpty(), qPrintable(name));
                const bool binaryData = text.contains("<?brelim-binary?>");
                // Fails both ways: when the marker is missing from UploadAttachment and when it
                // turns up in another operation.
                QCOMPARE(binaryData, name == QStringLiteral("UploadAttachment"));
                // With binary data: inline base64 and MTOM; the template is the same file.
                const QStringList mtoms =
                    binaryData ? QStringList{"false", "true"} : QStringList{"false"};
                // Five operations give two calls each and UploadAttachment gives four, so a pass
                // makes 14 calls.
                for (const QString& mtom : mtoms) {
                    const QString output = folders_.NextPath(QStringLiteral("out%1"));
                    quendarix::test::Params params{{"Method", name},
                                                   {"InputFile", folders_.File(text, QString())},
                                                   {"OutputFile", output},
                                                   {"Url", peer.Url()},
                                                   {"UseMtom", mtom}};
                    if (binaryData)
                        params.insert("RequestBinaryFile", binaryFile);
                    // Uses the credentials this pass's peer was started with.
                    if (name == QStringLiteral("CheckUser")) {
                        params.insert("User", user.user);
                        params.insert("Pwd", user.password);
                        params.insert("PasswordSecurity", "Plain-text");
                    }
                    const Outcome outcome = client_->Call(params);
                    const QByteArray answer = ReadFile(output);
                    const QString label = name + (flags ? " (envelope)" : "") + " MTOM " + mtom;
                    if (name == QStringLiteral("RaiseFault")) {
                        // The operation answers a fault by design; its own fault shows that the
                        // request reached it: the example code is refused by the operation, not
                        // by the peer's schema.
                        QVERIFY2(!outcome.ok, qPrintable(label));
                        QVERIFY2(outcome.type == "soap-chyba", outcome.Describe());
                        QVERIFY2(outcome.technical.contains(QStringLiteral("BadCode")),
                                 outcome.Describe());
                        continue;
                    }
                    QVERIFY2(outcome.ok, qPrintable(label + ": " + outcome.Describe() + "\n" +
                                                    QString::fromUtf8(text)));
                    if (binaryData) {
                        // Length and hash come from the peer's answer, so they show that all 1600
                        // bytes arrived unchanged, whether inline or by MTOM.
                        QCOMPARE(Element(answer, QStringLiteral("length")),
                                 QString::number(binary.size()));
                        QCOMPARE(Element(answer, QStringLiteral("sha256")),
                                 QString::fromLatin1(
                                     QCryptographicHash::hash(binary, QCryptographicHash::Sha256)
                                         .toHex()));
                    }
                    // The expected value is the template's own example string, returned by the
                    // peer.
                    if (name == QStringLiteral("Echo"))
                        QCOMPARE(Element(answer, QStringLiteral("EchoResult")),
                                 QStringLiteral("text"));
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(TemplateCallTest)
#include "test_proxy_template_call.moc"
