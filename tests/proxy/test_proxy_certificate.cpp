// The client certificate as the library opens it, on real PKCS#12 files made with openssl:
// thumbprints as users type them, what libcurl gets (PEM of the certificate with its chain and
// of the key), a file exported with the legacy algorithms of older systems, files that are no
// certificate, and the user's certificate folder.

#include "Peers.h"
#include "ProxyTestSupport.h"
#include "UserDirs.h"
#include "transport/ClientCertificate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace quendarix;
using namespace quendarix::test;

namespace {

std::string Path(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

class CertificateTest : public QObject {
    Q_OBJECT

    plomik::test::UserDirs dirs_;
    QTemporaryDir work_;
    std::unique_ptr<peers::TestCertificates> certificates_;

private slots:
    void initTestCase() {
        certificates_ = std::make_unique<peers::TestCertificates>();
        QVERIFY2(certificates_->IsValid(), qPrintable(certificates_->Error()));
    }

    void thumbprints_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("normalized"); // empty: refused
        const QString hex = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
        QTest::newRow("as it is") << hex << hex;
        QTest::newRow("lower case") << hex.toLower() << hex;
        QTest::newRow("colons") << QStringLiteral("01:23:45:67:89:ab:cd:ef:01:23:45:67:89:AB:CD:"
                                                  "EF:01:23:45:67")
                                << hex;
        QTest::newRow("spaces and tabs around and inside")
            << QStringLiteral(" 01 23 45 67 89 ab cd ef 01 23\t45 67 89 ab cd ef 01 23 45 67 ")
            << hex;
        QTest::newRow("left-to-right mark a certificate dialog adds")
            << QStringLiteral("\u200e") + hex.toLower() << hex;
        QTest::newRow("one digit short") << hex.left(39) << QString();
        QTest::newRow("SHA-256 length") << hex + hex.left(24) << QString();
        QTest::newRow("not hex") << QStringLiteral("G") + hex.mid(1) << QString();
        QTest::newRow("dashes are not ignored")
            << QStringLiteral("01-23-45-67-89-ab-cd-ef-01-23-45-67-89-ab-cd-ef-01-23-45-67")
            << QString();
    }

    void thumbprints() {
        QFETCH(QString, typed);
        QFETCH(QString, normalized);
        const std::string text = typed.toStdString();
        if (!normalized.isEmpty()) {
            QCOMPARE(QString::fromStdString(NormalizeThumbprint(text)), normalized);
            return;
        }
        const LibraryError error = Failure([&] { NormalizeThumbprint(text); });
        QCOMPARE(error.type, std::string(kTypeInput));
        QVERIFY2(QString::fromUtf8(error.what())
                     .contains(QStringLiteral("„Otisk certifikátu ( miniatura )“")),
                 error.what());
    }

    // What libcurl is given: PEM of the certificate, then the CA the file carries, and the key.
    void givesPemInMemory() {
        const auto certificate =
            LoadClientCertificate(Path(certificates_->ClientPkcs12File()), {},
                                  certificates_->ClientPkcs12Passphrase().toStdString(), {});
        QCOMPARE(QString::fromStdString(certificate->thumbprint),
                 certificates_->ClientThumbprint());
        QFile clientPem(certificates_->ClientCertificateFile());
        QFile caPem(certificates_->CaFile());
        QVERIFY(clientPem.open(QIODevice::ReadOnly) && caPem.open(QIODevice::ReadOnly));
        QCOMPARE(Bytes(certificate->certificates), clientPem.readAll() + caPem.readAll());
        QVERIFY(Bytes(certificate->key).startsWith("-----BEGIN PRIVATE KEY-----\n"));
        QVERIFY(Bytes(certificate->key).endsWith("-----END PRIVATE KEY-----\n"));

        // The key is the certificate's: openssl derives the same public key from both.
        const QString keyFile = work_.filePath(QStringLiteral("key.pem"));
        QFile key(keyFile);
        QVERIFY(key.open(QIODevice::WriteOnly) &&
                key.write(Bytes(certificate->key)) == static_cast<qint64>(certificate->key.size()));
        key.close();
        const auto publicKey = [](const QStringList& arguments) {
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"), arguments);
            openssl.waitForFinished(10'000);
            return openssl.readAllStandardOutput();
        };
        const QByteArray fromKey = publicKey(
            {QStringLiteral("pkey"), QStringLiteral("-in"), keyFile, QStringLiteral("-pubout")});
        QVERIFY(fromKey.startsWith("-----BEGIN PUBLIC KEY-----"));
        QCOMPARE(fromKey, publicKey({QStringLiteral("x509"), QStringLiteral("-in"),
                                     certificates_->ClientCertificateFile(),
                                     QStringLiteral("-noout"), QStringLiteral("-pubkey")}));
    }

    // Older systems export with RC2 and 3DES, which OpenSSL 3 keeps in its legacy provider.
    void opensLegacyExport() {
        const QString legacy = work_.filePath(QStringLiteral("legacy.pfx"));
        QProcess openssl;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LEGACY_PASS"), QStringLiteral("Stare-heslo-1"));
        openssl.setProcessEnvironment(environment);
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("pkcs12"), QStringLiteral("-export"),
                       QStringLiteral("-legacy"), QStringLiteral("-in"),
                       certificates_->ClientCertificateFile(), QStringLiteral("-inkey"),
                       certificates_->ClientKeyFile(), QStringLiteral("-out"), legacy,
                       QStringLiteral("-passout"), QStringLiteral("env:LEGACY_PASS")});
        QVERIFY(openssl.waitForFinished(10'000));
        QVERIFY2(openssl.exitCode() == 0, openssl.readAllStandardError());
        const auto certificate = LoadClientCertificate(
            Path(legacy), Std(certificates_->ClientThumbprint().toLatin1()), "Stare-heslo-1", {});
        QCOMPARE(QString::fromStdString(certificate->thumbprint),
                 certificates_->ClientThumbprint());
    }

    void refusesFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("missing") << "missing" << QByteArray(kTypeInput)
                                 << QStringLiteral("neexistuje");
        QTest::newRow("a folder") << "folder" << QByteArray(kTypeInput)
                                  << QStringLiteral("je složka");
        QTest::newRow("PEM instead of PKCS#12")
            << "pem" << QByteArray(kTypeCertificate) << QStringLiteral("není soubor PKCS#12");
        QTest::newRow("empty file")
            << "empty" << QByteArray(kTypeCertificate) << QStringLiteral("není soubor PKCS#12");
        QTest::newRow("larger than any certificate")
            << "huge" << QByteArray(kTypeCertificate) << QStringLiteral("větší než 1 MiB");
    }

    void refusesFiles() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, type);
        QFETCH(QString, messagePart);
        QString path = work_.filePath(kind + QStringLiteral(".p12"));
        if (kind == QStringLiteral("folder"))
            QVERIFY(QDir().mkpath(path));
        if (kind == QStringLiteral("pem"))
            path = certificates_->ClientCertificateFile();
        if (kind == QStringLiteral("empty") || kind == QStringLiteral("huge")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (kind == QStringLiteral("huge"))
                QVERIFY(file.write(QByteArray(qsizetype{2} * 1024 * 1024, '\x30')) > 0);
        }
        const LibraryError error =
            Failure([&] { LoadClientCertificate(Path(path), {}, "heslo", {}); });
        QCOMPARE(QByteArray::fromStdString(error.type), type);
        QVERIFY2(QString::fromUtf8(error.what()).contains(messagePart), error.what());
    }

    void refusesAbsurdIterationCounts_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("absurd");
        QTest::newRow("65,536 for the MAC and the key, as exported")
            << QStringList{QStringLiteral("-iter"), QStringLiteral("65536")} << false;
        QTest::newRow("MAC and key made 8,388,607")
            << QStringList{QStringLiteral("-iter"), QStringLiteral("65536")} << true;
        QTest::newRow("no MAC, key and certificate encryption made 8,388,607")
            << QStringList{QStringLiteral("-nomac"), QStringLiteral("-iter"),
                           QStringLiteral("65536")}
            << true;
    }

    // A key derivation repeated millions of times costs minutes of CPU for nothing a real file
    // needs: refused before any of it is done, named, and also when it is one of the files the
    // thumbprint is looked for in.
    void refusesAbsurdIterationCounts() {
        QFETCH(QStringList, options);
        QFETCH(bool, absurd);
        const QString exported = work_.filePath(QStringLiteral("iterations.p12"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      QStringList{QStringLiteral("pkcs12"), QStringLiteral("-export"),
                                  QStringLiteral("-in"), certificates_->ClientCertificateFile(),
                                  QStringLiteral("-inkey"), certificates_->ClientKeyFile(),
                                  QStringLiteral("-out"), exported, QStringLiteral("-passout"),
                                  QStringLiteral("pass:")} +
                          options);
        QVERIFY(openssl.waitForFinished(30'000));
        QVERIFY2(openssl.exitCode() == 0, openssl.readAllStandardError());
        QFile file(exported);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // INTEGER 65536 becomes INTEGER 8388607, of the same length: wherever the file has it.
        const QByteArray count("\x02\x03\x01\x00\x00", 5);
        QVERIFY(bytes.contains(count));
        if (absurd)
            bytes.replace(count, QByteArray("\x02\x03\x7f\xff\xff", 5));
        const QString folder = work_.filePath(QStringLiteral("iterations"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/soubor.p12");
        QFile::remove(path);
        QFile patched(path);
        QVERIFY(patched.open(QIODevice::WriteOnly) && patched.write(bytes) == bytes.size());
        patched.close();
        const std::string thumbprint = Std(certificates_->ClientThumbprint().toLatin1());
        if (!absurd) {
            const auto certificate = LoadClientCertificate(Path(path), thumbprint, {}, {});
            QCOMPARE(QString::fromStdString(certificate->thumbprint),
                     certificates_->ClientThumbprint());
            return;
        }
        QElapsedTimer timer;
        timer.start();
        const LibraryError named =
            Failure([&] { LoadClientCertificate(Path(path), {}, "heslo", {}); });
        QCOMPARE(named.type, std::string(kTypeCertificate));
        QVERIFY2(QString::fromUtf8(named.what()).contains(QStringLiteral("8388607")) &&
                     QString::fromUtf8(named.what()).contains(QStringLiteral("1000000")),
                 named.what());
        const LibraryError searched =
            Failure([&] { LoadClientCertificate({}, thumbprint, "heslo", Path(folder)); });
        QVERIFY2(QString::fromUtf8(searched.what()).contains(QStringLiteral("soubor.p12")),
                 searched.what());
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    void thumbprintAloneWithoutFolder() {
        const QString missing = work_.filePath(QStringLiteral("no-certificates"));
        const std::string thumbprint = Std(certificates_->ClientThumbprint().toLatin1());
        const LibraryError error =
            Failure([&] { LoadClientCertificate({}, thumbprint, {}, Path(missing)); });
        QCOMPARE(error.type, std::string(kTypeCertificate));
        QVERIFY2(QString::fromUtf8(error.what()).contains(QString::fromStdString(thumbprint)),
                 error.what());
        QVERIFY2(QString::fromUtf8(error.what()).contains(QStringLiteral("žádný soubor .pfx")),
                 error.what());
    }

    // The user's folder: $XDG_DATA_HOME/Brelim/certificates, else under the home folder.
    void certificateFolder() {
        QCOMPARE(QString::fromStdString(CertificateFolder().string()),
                 dirs_.DataHome() + QStringLiteral("/Brelim/certificates"));
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(QString::fromStdString(CertificateFolder().string()),
                 QDir::homePath() + QStringLiteral("/.local/share/Brelim/certificates"));
        // A relative value is no XDG folder: the default holds.
        qputenv("XDG_DATA_HOME", "relative/data");
        QCOMPARE(QString::fromStdString(CertificateFolder().string()),
                 QDir::homePath() + QStringLiteral("/.local/share/Brelim/certificates"));
        qputenv("XDG_DATA_HOME", saved);
    }
};

QTEST_GUILESS_MAIN(CertificateTest)
#include "test_proxy_certificate.moc"
