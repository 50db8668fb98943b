// Client certificates through the real shared object against nginx on 127.0.0.1 that requires one
// signed by the test CA: reached with the PKCS#12 file (with and without a passphrase), refused
// without it (nginx answers 400), with a wrong passphrase, with a file without a key and with a
// thumbprint that does not match; the thumbprint alone finds the certificate among the files of
// the user's certificate folder.

#include "CallClient.h"
#include "Peers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace quendarix::peers;
using namespace quendarix::test;

namespace {

// "AB12…" as a certificate dialog shows it: "ab 12 …" in lower case with colons every byte.
QString Spelled(const QString& thumbprint) {
    // "AB12CD" becomes the pairs "ab", "12" and "cd" and leaves as " ab:12:cd ". The row that uses
    // this passes only if the library ignores case, colons and the blanks at both ends when it
    // compares thumbprints.
    QStringList pairs;
    for (qsizetype i = 0; i < thumbprint.size(); i += 2)
        pairs << thumbprint.mid(i, 2).toLower();
    return QStringLiteral(" ") + pairs.join(QLatin1Char(':')) + QStringLiteral(" ");
}

} // namespace

class CertificateCallTest : public QObject {
    Q_OBJECT

    CallFolders folders_;
    std::unique_ptr<Client> client_;
    std::unique_ptr<SoapPeer> soap_;
    std::unique_ptr<TestCertificates> certificates_;
    std::unique_ptr<NginxPeer> nginx_;
    int calls_ = 0;

    QString CertificateFolder() const {
        return folders_.DataHome() + QStringLiteral("/Brelim/certificates");
    }

private slots:
    void initTestCase() {
        client_ = folders_.LoadClient();
        QVERIFY2(client_->IsLoaded(), dlerror());
        soap_ = std::make_unique<SoapPeer>(SoapVersion::Soap11);
        QVERIFY2(soap_->IsRunning(), qPrintable(soap_->Error()));
        QString error;
        QVERIFY2(soap_->SaveWsdl(folders_.Services() + QStringLiteral("/peer.wsdl"), &error),
                 qPrintable(error));
        QVERIFY(client_->Choose("PeerService"));
        certificates_ = std::make_unique<TestCertificates>();
        QVERIFY2(certificates_->IsValid(), qPrintable(certificates_->Error()));
        nginx_ = std::make_unique<NginxPeer>(NginxOptions{.tls = TlsMode::Any,
                                                          .certificates = certificates_.get(),
                                                          .requireClientCertificate = true});
        QVERIFY2(nginx_->IsRunning(), qPrintable(nginx_->Error()));
        qputenv("SSL_CERT_FILE", certificates_->CaFile().toUtf8());

        // The user's folder: the certificate (with its passphrase) among files that do not fit.
        QVERIFY(QDir().mkpath(CertificateFolder()));
        QVERIFY(QFile::copy(certificates_->ClientPkcs12WithoutKeyFile(),
                            CertificateFolder() + QStringLiteral("/a-bez-klice.p12")));
        QFile junk(CertificateFolder() + QStringLiteral("/b-poskozeny.pfx"));
        QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("not PKCS#12") > 0);
        junk.close();
        QVERIFY(QFile::copy(certificates_->ClientPkcs12File(),
                            CertificateFolder() + QStringLiteral("/C-klient.PFX")));
    }

    void cleanupTestCase() { qunsetenv("SSL_CERT_FILE"); }

    // The words in the first three columns are keys that clientCertificate() turns into
    // parameters. An empty type stands for success, and an empty messagePart is contained in any
    // message, so successful rows check no text.
    void clientCertificate_data() {
        QTest::addColumn<QString>("file");       // "pass", "nopass", "nokey", "none"
        QTest::addColumn<QString>("password");   // "right", "wrong", "none"
        QTest::addColumn<QString>("thumbprint"); // "", "same", "spelled", "other"
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("PKCS#12 with its passphrase") << "pass"
                                                     << "right"
                                                     << "" << QByteArray() << 0 << QString();
        QTest::newRow("PKCS#12 without a passphrase") << "nopass"
                                                      << "none"
                                                      << "" << QByteArray() << 0 << QString();
        // The one refusal that comes from the server: the request does reach nginx, so the code is
        // its HTTP status. The failures found by the library itself have code 0.
        QTest::newRow("no certificate: nginx answers 400")
            << "none"
            << "none"
            << "" << QByteArray("http-chyba") << 400 << QStringLiteral("klientský certifikát");
        QTest::newRow("wrong passphrase")
            << "pass"
            << "wrong"
            << "" << QByteArray("certifikat-chyba") << 0 << QStringLiteral("heslo není správné");
        // The same file as in the row above but with no Pwd at all. The user must be told which
        // field to fill in, not that the passphrase was wrong.
        QTest::newRow("passphrase missing")
            << "pass"
            << "none"
            << "" << QByteArray("certifikat-chyba") << 0
            << QStringLiteral("je chráněn heslem: zadejte je do pole „Uživatelské heslo“");
        QTest::newRow("file without a key") << "nokey"
                                            << "none"
                                            << "" << QByteArray("certifikat-chyba") << 0
                                            << QStringLiteral("neobsahuje soukromý klíč");
        QTest::newRow("file with its thumbprint, spelled as a dialog shows it")
            << "pass"
            << "right"
            << "spelled" << QByteArray() << 0 << QString();
        // File and passphrase are right here, so the thumbprint alone causes the refusal. It is
        // sent in lower case with colons and expected back in the message as 40 capital digits
        // without them.
        QTest::newRow("file with another thumbprint")
            << "pass"
            << "right"
            << "other" << QByteArray("certifikat-chyba") << 0
            << QStringLiteral("ne 00112233445566778899AABBCCDDEEFF00112233 zadaný v poli „Otisk");
        // Pwd is still needed without a CertificateFile: it opens the file that the search finds
        // in the folder.
        QTest::newRow("thumbprint alone, found in the user's folder")
            << "none"
            << "right"
            << "same" << QByteArray() << 0 << QString();
        QTest::newRow("thumbprint alone, in no file of the folder")
            << "none"
            << "right"
            << "other" << QByteArray("certifikat-chyba") << 0
            << QStringLiteral("s otiskem 00112233445566778899AABBCCDDEEFF00112233");
        // With no passphrase the thumbprint cannot lead to a usable certificate, so the message
        // has to name the file in the folder that asks for one.
        QTest::newRow("thumbprint alone, the folder's file needs the password")
            << "none"
            << "none"
            << "same" << QByteArray("certifikat-chyba") << 0 << QStringLiteral("C-klient.PFX");
    }

    void clientCertificate() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QString, thumbprint);
        QFETCH(QByteArray, type);
        QFETCH(int, code);
        QFETCH(QString, messagePart);
        const QString wrongPassword = QStringLiteral("Wrong-Secret-42");
        // Each call's own query, so that nginx's late lines about an earlier call never count.
        const QString target = QStringLiteral("/discard?call=%1").arg(++calls_);
        Params call{{"Method", "Echo"},
                    {"Url", nginx_->Url(target)},
                    {"RequestData", "<p:Echo xmlns:p=\"urn:quendarix:peer\"/>"}};
        if (file == QStringLiteral("pass"))
            call["CertificateFile"] = certificates_->ClientPkcs12File();
        if (file == QStringLiteral("nopass"))
            call["CertificateFile"] = certificates_->ClientPkcs12NoPassphraseFile();
        if (file == QStringLiteral("nokey"))
            call["CertificateFile"] = certificates_->ClientPkcs12WithoutKeyFile();
        if (password == QStringLiteral("right"))
            call["Pwd"] = certificates_->ClientPkcs12Passphrase();
        if (password == QStringLiteral("wrong"))
            call["Pwd"] = wrongPassword;
        if (thumbprint == QStringLiteral("same"))
            call["CertificateThumbprint"] = certificates_->ClientThumbprint();
        if (thumbprint == QStringLiteral("spelled"))
            call["CertificateThumbprint"] = Spelled(certificates_->ClientThumbprint());
        if (thumbprint == QStringLiteral("other"))
            call["CertificateThumbprint"] =
                QStringLiteral("00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff:00:11:22:33");
        const QString output = folders_.NextPath(QStringLiteral("out%1.xml"));
        call["OutputFile"] = output;

        const Outcome outcome = client_->Call(call);
        QCOMPARE(outcome.type, type);
        QCOMPARE(outcome.ok, type.isEmpty());
        QCOMPARE(outcome.code, code);
        QVERIFY2(outcome.message.contains(messagePart), outcome.Describe());
        // Neither passphrase ever shows in an error.
        QVERIFY(!outcome.Describe().contains(wrongPassword.toUtf8()));
        QVERIFY(!outcome.Describe().contains(certificates_->ClientPkcs12Passphrase().toUtf8()));
        if (outcome.ok) {
            QCOMPARE(Element(ReadFile(output), QStringLiteral("EchoResult")),
                     QStringLiteral("discarded"));
        } else if (type == QByteArray("certifikat-chyba")) {
            // Refused before anything was sent.
            QVERIFY2(!nginx_->Log().contains(QStringLiteral("POST ") + target + QLatin1Char(' ')),
                     qPrintable(nginx_->Log()));
        }
    }
};

// Runs the test with a QCoreApplication, so no display is needed. The .moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(CertificateCallTest)
#include "test_proxy_certificate_call.moc"
