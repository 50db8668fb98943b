/*
 * Makes a throwaway set of test certificates with the openssl tool in a temporary folder: a CA, a
 * server and a client certificate signed by it, and three PKCS#12 files for the client. The
 * constructor runs all of it through Make, where each step reads files that earlier ones wrote, so
 * their order matters. The first failure stops the work, leaving a message in error_ and an empty
 * thumbprint_.
 */
#include "Peers.h"
#include "Support.h"

#include <QDir>

namespace quendarix::peers {

namespace {

constexpr auto kDays = "7";

// Extensions of the certificates the CA signs, one table for both.
struct Leaf {
    // Stem of the file names: "server" gives server.ext, server.key, server.csr and server.pem.
    const char* name;
    const char* subject;
    const char* extensions;
};
constexpr Leaf kLeaves[] = {
    {"server", "/CN=localhost",
     "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
     "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n"},
    {"client", "/CN=Quendarix test client",
     "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
     "extendedKeyUsage=clientAuth\n"},
};

// Arguments that let one "req" call create the key along with the request or certificate. -nodes
// leaves the key unencrypted, so later steps can read it without a passphrase prompt.
QStringList NewKey(const QString& keyFile) {
    return {QStringLiteral("-newkey"),
            QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:P-256"),
            QStringLiteral("-nodes"),
            QStringLiteral("-keyout"),
            keyFile};
}

} // namespace

// Make can fail after it has set thumbprint_, at its length check, so the value is cleared here to
// keep a failed set from showing one.
TestCertificates::TestCertificates() : passphrase_(detail::RandomToken(20)) {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("cannot create a temporary folder: ") + dir_.errorString();
        return;
    }
    if (!Make()) {
        thumbprint_.clear();
    }
}

QString TestCertificates::File(const char* name) const {
    return dir_.filePath(QString::fromLatin1(name));
}

bool TestCertificates::Make() {
    // Runs one openssl command and records a failure in error_. The empty optional tests as false,
    // so callers can chain commands with || and stop at the first that fails.
    const auto openssl = [this](const QStringList& arguments,
                                const QStringList& environment = {}) -> std::optional<QByteArray> {
        QString problem;
        auto output =
            detail::RunTool(QStringLiteral("openssl"), arguments, {}, environment, problem);
        if (!output) {
            error_ = QStringLiteral("making test certificates: ") + problem;
        }
        return output;
    };
    if (!openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} +
                 NewKey(File("ca.key")) +
                 QStringList{QStringLiteral("-out"), CaFile(), QStringLiteral("-days"),
                             QString::fromLatin1(kDays), QStringLiteral("-subj"),
                             QStringLiteral("/CN=Quendarix test CA"), QStringLiteral("-addext"),
                             QStringLiteral("basicConstraints=critical,CA:TRUE"),
                             QStringLiteral("-addext"),
                             QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")})) {
        return false;
    }
    // The bundles below read ClientCertificateFile and ClientKeyFile, which only this loop can
    // have written, so those names must agree with client.pem and client.key.
    for (const auto& leaf : kLeaves) {
        const QString name = QString::fromLatin1(leaf.name);
        const QString extensions = dir_.filePath(name + QStringLiteral(".ext"));
        QFile ext(extensions);
        if (!ext.open(QIODevice::WriteOnly) || ext.write(leaf.extensions) < 0) {
            error_ = QStringLiteral("cannot write ") + extensions;
            return false;
        }
        // Closing flushes the buffered text to disk before openssl reads it through -extfile.
        ext.close();
        const QString request = dir_.filePath(name + QStringLiteral(".csr"));
        // First a key and a request, then the CA's signature over it. The extensions are given at
        // signing, where -extfile puts them into the certificate. The serial is the hex of a
        // random token's characters, a valid number whatever letters it has: "aZ" would become
        // 0x615a.
        if (!openssl(QStringList{QStringLiteral("req")} +
                     NewKey(dir_.filePath(name + QStringLiteral(".key"))) +
                     QStringList{QStringLiteral("-out"), request, QStringLiteral("-subj"),
                                 QString::fromLatin1(leaf.subject)}) ||
            !openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                      request, QStringLiteral("-CA"), CaFile(), QStringLiteral("-CAkey"),
                      File("ca.key"), QStringLiteral("-set_serial"),
                      QStringLiteral("0x") + detail::RandomToken(16).toLatin1().toHex(),
                      QStringLiteral("-days"), QString::fromLatin1(kDays),
                      QStringLiteral("-extfile"), extensions, QStringLiteral("-out"),
                      dir_.filePath(name + QStringLiteral(".pem"))})) {
            return false;
        }
    }
    // The passphrase goes through the environment: a command line is visible to every user.
    const QStringList bundle{QStringLiteral("pkcs12"),    QStringLiteral("-export"),
                             QStringLiteral("-in"),       ClientCertificateFile(),
                             QStringLiteral("-inkey"),    ClientKeyFile(),
                             QStringLiteral("-certfile"), CaFile(),
                             QStringLiteral("-name"),     QStringLiteral("Quendarix test client")};
    // The first two files hold the same key and certificates and differ in the passphrase
    // argument. The third cannot reuse the shared list, which names the key and the CA: it takes
    // the client certificate alone, with -nokeys.
    if (!openssl(bundle + QStringList{QStringLiteral("-out"), ClientPkcs12File(),
                                      QStringLiteral("-passout"),
                                      QStringLiteral("env:QUENDARIX_P12_PASS")},
                 {QStringLiteral("QUENDARIX_P12_PASS=") + passphrase_}) ||
        !openssl(bundle + QStringList{QStringLiteral("-out"), ClientPkcs12NoPassphraseFile(),
                                      QStringLiteral("-passout"), QStringLiteral("pass:")}) ||
        !openssl({QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-nokeys"),
                  QStringLiteral("-in"), ClientCertificateFile(), QStringLiteral("-out"),
                  ClientPkcs12WithoutKeyFile(), QStringLiteral("-passout"),
                  QStringLiteral("pass:")})) {
        return false;
    }
    const auto fingerprint = openssl({QStringLiteral("x509"), QStringLiteral("-in"),
                                      ClientCertificateFile(), QStringLiteral("-noout"),
                                      QStringLiteral("-fingerprint"), QStringLiteral("-sha1")});
    if (!fingerprint) {
        return false;
    }
    // "sha1 Fingerprint=AB:CD:..." (the label's case differs between openssl versions)
    thumbprint_ = QString::fromLatin1(fingerprint->mid(fingerprint->indexOf('=') + 1).trimmed())
                      .remove(QLatin1Char(':'))
                      .toUpper();
    // SHA-1 has 20 bytes: openssl prints 40 hex digits and 19 colons, and 40 characters remain
    // without the colons. Output of another form is caught here.
    if (thumbprint_.size() != 40) {
        error_ = QStringLiteral("unexpected fingerprint from openssl: ") +
                 QString::fromLatin1(*fingerprint);
        return false;
    }
    return true;
}

} // namespace quendarix::peers
