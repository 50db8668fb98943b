// The UsernameToken: the PasswordDigest against the published example, fresh nonces, the UTC
// creation time, and the element with its exact namespaces and types.

#include "ProxyTestSupport.h"
#include "mime/Base64Stream.h"
#include "soap/WsSecurity.h"

#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

using namespace quendarix;
using namespace quendarix::test;

namespace {

// Checks the UsernameToken code at two levels. The digest, Base64, nonce and timestamp helpers are
// compared with fixed values, then whole tokens are built, read back by Qt's XML reader and
// examined as TokenParts. Parse flattens a token into maps keyed by local name, so the tests do
// not depend on the prefixes the builder picks. The digest test and the digest token test share
// one nonce, time and password, so both must arrive at the same digest.
struct TokenParts {
    QMap<QString, QString> texts;      // element local name -> text
    QMap<QString, QString> namespaces; // element local name -> namespace
    QString passwordType;
    QString nonceEncoding;
};

TokenParts Parse(const std::string& xml) {
    TokenParts parts;
    QXmlStreamReader reader(Bytes(xml));
    QString current;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // Set at start tags and never reset at end tags, so text after a closing tag is added
            // to the element opened last. In an indented token the line breaks would join the
            // values and the exact comparisons would fail.
            current = reader.name().toString();
            parts.namespaces[current] = reader.namespaceUri().toString();
            if (current == QStringLiteral("Password"))
                parts.passwordType = reader.attributes().value(QStringLiteral("Type")).toString();
            if (current == QStringLiteral("Nonce"))
                parts.nonceEncoding =
                    reader.attributes().value(QStringLiteral("EncodingType")).toString();
        } else if (reader.isCharacters()) {
            parts.texts[current] += reader.text().toString();
        }
    }
    // An XML error does not stop the test here: the parts read so far are returned and the
    // caller's comparisons decide.
    if (reader.hasError())
        qWarning() << reader.errorString();
    return parts;
}

const QString kWsse =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const QString kWsu =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";

} // namespace

class WsSecurityTest : public QObject {
    Q_OBJECT
private slots:
    void digestOfThePublishedExample() {
        // The digest takes the decoded bytes, not the Base64 text: 24 characters with two pads
        // give 24 / 4 * 3 - 2 = 16.
        const std::string nonce = Base64Decode("LKqI6G/AikKCQrN0zqZFlg==");
        QCOMPARE(nonce.size(), std::size_t{16});
        QCOMPARE(Bytes(PasswordDigest(nonce, "2010-09-16T07:50:45Z", "userpassword")),
                 QByteArray("tuPHnTkVsKCkmge1NLPppEcEAAD="));
    }

    void base64RoundTrip_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("one byte, two pads") << QByteArray("f") << QByteArray("Zg==");
        QTest::newRow("two bytes, one pad") << QByteArray("fo") << QByteArray("Zm8=");
        QTest::newRow("three bytes") << QByteArray("foo") << QByteArray("Zm9v");
        // The explicit length is needed because the data starts with a zero byte, at which a plain
        // C string would end.
        QTest::newRow("binary") << QByteArray("\x00\xff\x10", 3) << QByteArray("AP8Q");
    }

    // Each direction is compared with the fixed text, so an encoder and a decoder with the same
    // mistake cannot cancel each other out.
    void base64RoundTrip() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, text);
        QCOMPARE(Bytes(Base64Encode(Std(bytes))), text);
        QCOMPARE(Bytes(Base64Decode(Std(text))), bytes);
    }

    void noncesAreFresh() {
        QSet<QByteArray> seen;
        for (int i = 0; i < 64; ++i) {
            const Nonce nonce = FreshNonce();
            seen.insert(QByteArray(reinterpret_cast<const char*>(nonce.data()), 16));
        }
        QCOMPARE(seen.size(), 64);
    }

    void createdIsUtc() {
        // 2010-09-16T07:50:45Z as seconds since the epoch.
        const auto when = std::chrono::system_clock::from_time_t(1284623445);
        QCOMPARE(Bytes(UtcTimestamp(when)), QByteArray("2010-09-16T07:50:45Z"));
        // Fractions are cut, not rounded: 45.999 seconds still gives 45.
        QCOMPARE(Bytes(UtcTimestamp(when + std::chrono::milliseconds(999))),
                 QByteArray("2010-09-16T07:50:45Z"));
    }

    void digestTokenCarriesItsParts() {
        Nonce nonce{};
        const std::string raw = Base64Decode("LKqI6G/AikKCQrN0zqZFlg==");
        std::copy(raw.begin(), raw.end(), nonce.begin());
        const std::string xml =
            UsernameTokenDigest("uživatel <&>", "userpassword", nonce, "2010-09-16T07:50:45Z");
        const TokenParts parts = Parse(xml);
        QCOMPARE(parts.namespaces.value("Security"), kWsse);
        QCOMPARE(parts.namespaces.value("UsernameToken"), kWsse);
        QCOMPARE(parts.namespaces.value("Created"), kWsu);
        // The name mixes non-ASCII letters with markup characters, so it comes back whole only if
        // the builder escapes it and keeps the encoding.
        QCOMPARE(parts.texts.value("Username"), QStringLiteral("uživatel <&>"));
        QCOMPARE(parts.texts.value("Password"), QStringLiteral("tuPHnTkVsKCkmge1NLPppEcEAAD="));
        QCOMPARE(parts.passwordType,
                 QStringLiteral("http://docs.oasis-open.org/wss/2004/01/"
                                "oasis-200401-wss-username-token-profile-1.0#PasswordDigest"));
        QCOMPARE(parts.texts.value("Nonce"), QStringLiteral("LKqI6G/AikKCQrN0zqZFlg=="));
        QCOMPARE(parts.nonceEncoding,
                 QStringLiteral("http://docs.oasis-open.org/wss/2004/01/"
                                "oasis-200401-wss-soap-message-security-1.0#Base64Binary"));
        QCOMPARE(parts.texts.value("Created"), QStringLiteral("2010-09-16T07:50:45Z"));
        // Searches the raw XML, which also covers attributes and comments that Parse does not
        // collect.
        QVERIFY(!QByteArray::fromStdString(xml).contains("userpassword"));
    }

    void textTokenCarriesThePassword() {
        const std::string xml = UsernameTokenText("user", "pa<ss>&\"word");
        const TokenParts parts = Parse(xml);
        QCOMPARE(parts.texts.value("Username"), QStringLiteral("user"));
        // Here the password itself travels, so its markup characters must survive escaping and
        // parsing.
        QCOMPARE(parts.texts.value("Password"), QStringLiteral("pa<ss>&\"word"));
        QCOMPARE(parts.passwordType,
                 QStringLiteral("http://docs.oasis-open.org/wss/2004/01/"
                                "oasis-200401-wss-username-token-profile-1.0#PasswordText"));
        QVERIFY(!parts.texts.contains("Nonce"));
    }
};

QTEST_GUILESS_MAIN(WsSecurityTest)
#include "test_proxy_wssecurity.moc"
