// The last error as the tool reads it: texts cut to the caller's capacities at whole UTF-8
// characters and always zero-terminated, the structured properties of a failed call, the lists
// and the interface that the call uses, and no secret in any error.

#include "ProxyTestSupport.h"
#include "api/Library.h"
#include "catalogue/Catalogue.h"
#include "common/HeaderValue.h"
#include "common/Untrusted.h"

#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <vector>

using namespace quendarix;
using namespace quendarix::test;

namespace {

struct Properties {
    std::int32_t result = 0;
    QByteArray message, type, technical, user;
    std::int32_t code = -1, additional = -1;
};

// Reads the properties into buffers of the given capacities, each followed by guard bytes that
// must stay untouched.
Properties Read(Library& library, int messageCap = 7168, int typeCap = 30, int technicalCap = 1024,
                int userCap = 1024) {
    constexpr int kGuard = 8;
    std::vector<char> message(messageCap + kGuard, '#'), type(typeCap + kGuard, '#'),
        technical(technicalCap + kGuard, '#'), user(userCap + kGuard, '#');
    Properties p;
    p.result = library.GetErrorProperties(message.data(), messageCap, type.data(), typeCap, &p.code,
                                          &p.additional, technical.data(), technicalCap,
                                          user.data(), userCap);
    for (auto* buffer : {&message, &type, &technical, &user}) {
        const auto capacity = static_cast<int>(buffer->size()) - kGuard;
        for (int i = capacity; i < capacity + kGuard; ++i) {
            if ((*buffer)[i] != '#')
                QTest::qFail("a byte past the capacity was written", __FILE__, __LINE__);
        }
    }
    p.message = message.data();
    p.type = type.data();
    p.technical = technical.data();
    p.user = user.data();
    return p;
}

// A whole-character prefix of `full` that fills `capacity` as far as a whole character allows.
void CheckCut(const QByteArray& got, const QByteArray& full, int capacity) {
    QVERIFY(got.size() <= capacity - 1);
    QVERIFY(full.startsWith(got));
    QCOMPARE(QString::fromUtf8(got).toUtf8(), got); // no split character
    if (full.size() > capacity - 1)
        QVERIFY(got.size() >= capacity - 1 - 3); // nothing more cut than one character
    else
        QCOMPARE(got, full);
}

QByteArray ErrorOf(Library& library) {
    std::array<char, 1024> text{};
    library.GetError(text.data(), 1024);
    return text.data();
}

Library FromFolder(const QString& folder) {
    return Library([path = folder.toStdString()] { return Catalogue::Load({path}); });
}

} // namespace

class ErrorsTest : public QObject {
    Q_OBJECT
private slots:
    void noFailureYet() {
        Library library = FromFolder(QDir::tempPath());
        std::array<char, 16> text{'x'};
        QCOMPARE(library.GetError(text.data(), 16), 1);
        QCOMPARE(text[0], '\0');
        const Properties p = Read(library);
        QCOMPARE(p.result, 1);
        QCOMPARE(p.message, QByteArray());
        QCOMPARE(p.code, 0);
        QCOMPARE(p.additional, 0);
    }

    void errorTextCutAtWholeCharacters() {
        Library library = FromFolder(QDir::tempPath());
        // A message full of two- and three-byte characters.
        const QByteArray name = QString(QStringLiteral("žluť€")).repeated(20).toUtf8();
        QCOMPARE(library.SetParameter(name.constData(), "x"), 0);
        std::array<char, 2048> all{};
        QCOMPARE(library.GetError(all.data(), 2048), 1);
        const QByteArray full(all.data());
        QVERIFY(full.contains(name));
        for (int capacity = 1; capacity <= full.size() + 2; ++capacity) {
            std::vector<char> buffer(capacity + 4, '#');
            QCOMPARE(library.GetError(buffer.data(), capacity), 1);
            QCOMPARE(buffer[capacity], '#');
            CheckCut(QByteArray(buffer.data()), full, capacity);
        }
        // No room at all: nothing written, failure.
        std::array<char, 1> none{'#'};
        QCOMPARE(library.GetError(none.data(), 0), 0);
        QCOMPARE(none[0], '#');
        QCOMPARE(library.GetError(nullptr, 10), 0);
    }

    void callFailureIsStructured() {
        QTemporaryDir dir;
        RefusingPort port;
        QVERIFY(port.Port() != 0);
        const QByteArray address = "http://127.0.0.1:" + QByteArray::number(port.Port()) + "/calc";
        QVERIFY(WriteWsdl(dir.filePath("calc.wsdl"), "Kalkulačka", address, false,
                          {{"Add", "urn:add"}}));
        QTemporaryDir work;
        QFile request(work.filePath("in.xml"));
        QVERIFY(request.open(QIODevice::WriteOnly));
        request.write("<Add><a>1</a></Add>");
        request.close();

        Library library = FromFolder(dir.path());
        std::array<char, 64> list{};
        QVERIFY2(library.GetSupportedMethods("Kalkulačka", list.data(), 64) == 1,
                 ErrorOf(library).constData());
        QCOMPARE(library.SetParameter("Method", "Add"), 1);
        QCOMPARE(library.SetParameter("InputFile", request.fileName().toUtf8().constData()), 1);
        QCOMPARE(library.CallWebMethod(), 0);

        const Properties p = Read(library);
        QCOMPARE(p.result, 1);
        QCOMPARE(p.type, QByteArray("spojeni-chyba"));
        QCOMPARE(p.code, 0);       // no HTTP status
        QCOMPARE(p.additional, 7); // CURLE_COULDNT_CONNECT
        QVERIFY2(QString::fromUtf8(p.message).startsWith(QStringLiteral("Ke službě „") +
                                                         QString::fromUtf8(address)),
                 p.message.constData());
        QVERIFY(!p.technical.isEmpty()); // libcurl's text

        // Small capacities: every text cut at a whole character, zero-terminated, in bounds.
        for (const int capacity : {1, 2, 5, 9, 12}) {
            const Properties cut = Read(library, capacity, capacity, capacity, capacity);
            QCOMPARE(cut.result, 1);
            CheckCut(cut.message, p.message, capacity);
            CheckCut(cut.type, p.type, capacity);
            CheckCut(cut.technical, p.technical, capacity);
            QCOMPARE(cut.additional, 7);
        }
        // A missing output: failure, and the last error stays as it was.
        std::int32_t code = 0;
        std::array<char, 8> small{};
        QCOMPARE(library.GetErrorProperties(small.data(), 8, nullptr, 30, &code, &code,
                                            small.data(), 8, small.data(), 8),
                 0);
        QCOMPARE(Read(library).type, QByteArray("spojeni-chyba"));
    }

    void secretsNeverInErrors() {
        QTemporaryDir dir;
        RefusingPort port;
        QVERIFY(WriteWsdl(dir.filePath("svc.wsdl"), "Svc", "", false, {{"Echo", ""}}));
        Library library = FromFolder(dir.path());
        std::array<char, 64> list{};
        QCOMPARE(library.GetSupportedMethods("Svc", list.data(), 64), 1);
        const QByteArray url =
            "http://jan:Url-Secret-1@127.0.0.1:" + QByteArray::number(port.Port()) +
            "/Pwd-Secret-2";
        QCOMPARE(library.SetParameter("Url", url.constData()), 1);
        QCOMPARE(library.SetParameter("Pwd", "Pwd-Secret-2"), 1);
        QCOMPARE(library.SetParameter("User", "jan"), 1);
        QCOMPARE(library.SetParameter("PasswordSecurity", "Http-basic"), 1);
        QCOMPARE(library.SetParameter("RequestData", "<Echo>Pwd-Secret-2</Echo>"), 1);
        QCOMPARE(library.SetParameter("Method", "Echo"), 1);
        QCOMPARE(library.CallWebMethod(), 0);

        const Properties p = Read(library);
        QCOMPARE(p.type, QByteArray("spojeni-chyba"));
        for (const QByteArray& text : {p.message, p.type, p.technical, p.user}) {
            QVERIFY2(!text.contains("Secret"), text.constData());
        }
        QVERIFY2(p.message.contains("***"), p.message.constData()); // the URL shown, masked

        // A broken proxy URL with a password: the same.
        QCOMPARE(library.SetParameter("Url", ""), 1);
        QCOMPARE(library.SetParameter("Proxy", ("http://p:Proxy-Secret-3@127.0.0.1:" +
                                                QByteArray::number(port.Port()))
                                                   .constData()),
                 1);
        QCOMPARE(library.CallWebMethod(), 0); // the WSDL has no address and the Url is empty
        QCOMPARE(library.SetParameter("Url", "http://127.0.0.1:1/"), 1);
        QCOMPARE(library.CallWebMethod(), 0);
        const Properties viaProxy = Read(library);
        QCOMPARE(viaProxy.type, QByteArray("spojeni-chyba"));
        for (const QByteArray& text : {viaProxy.message, viaProxy.technical}) {
            QVERIFY2(!text.contains("Secret"), text.constData());
        }
    }

    // A server's text made fit to show: valid UTF-8, no control characters, bounded.
    void sanitizesForeignText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("Czech and a 4-byte character kept")
            << QByteArray("Žluťoučký kůň \xF0\x9F\x90\x8E") << 1024
            << QByteArray("Žluťoučký kůň \xF0\x9F\x90\x8E");
        QTest::newRow("C0 controls and DEL as escapes, white space as spaces")
            << QByteArray("a\x1B[2J\x07\x7F\x00"
                          "b\tc\r\nd",
                          14)
            << 1024 << QByteArray("a\\x1B[2J\\x07\\x7F\\x00b c  d");
        QTest::newRow("C1 controls as escapes") << QByteArray("\xC2\x9B"
                                                              "31m\xC2\x85")
                                                << 1024 << QByteArray("\\u009B31m\\u0085");
        QTest::newRow("invalid UTF-8 replaced byte by byte")
            << QByteArray("\xFF|\xC0\xAF|\xED\xA0\x80|\xF4\x90\x80\x80|\xE2\x82") << 1024
            << QByteArray("\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD|"
                          "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|"
                          "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|"
                          "\xEF\xBF\xBD\xEF\xBF\xBD");
        QTest::newRow("cut at a whole character, marked")
            << QByteArray("abcdžluť") << 9 << QByteArray("abcdž…");
        QTest::newRow("fits exactly") << QByteArray("abcdžluť") << 10 << QByteArray("abcdžluť");
    }

    void sanitizesForeignText() {
        QFETCH(QByteArray, text);
        QFETCH(int, limit);
        QFETCH(QByteArray, expected);
        const QByteArray got = Bytes(Sanitize(Std(text), static_cast<std::size_t>(limit)));
        QCOMPARE(got, expected);
        QVERIFY(got.size() <= limit);
    }

    // Secrets are masked in the foreign parts only, and marks cannot be forged by a server.
    void masksOnlyForeignParts() {
        SecretList spellings;
        AddSpellings(spellings, "heslo 1");
        const std::string text = "Pole „heslo 1“: " + Foreign("server řekl heslo 1 a\x02 heslo 1") +
                                 "; " + Foreign("konec: heslo 1 x", 14) + "; " +
                                 Foreign("konec: he");
        QCOMPARE(Bytes(Disclose(text, spellings)),
                 QByteArray("Pole „heslo 1“: server řekl *** a ***; konec: ***…; konec: he"));
    }

    void quotesHeaderValues() {
        QCOMPARE(Bytes(QuotedString("urn:a\"b\\c")), QByteArray("\"urn:a\\\"b\\\\c\""));
        QVERIFY(!HasControlCharacter("urn:x ž"));
        for (const char* bad : {"a\rb", "a\nb", "a\tb", "a\x7F"})
            QVERIFY2(HasControlCharacter(bad), bad);
    }

    void listsFitOrFail() {
        QTemporaryDir dir;
        QVERIFY(WriteWsdl(dir.filePath("a.wsdl"), "Podatelna", "http://127.0.0.1:1/", false,
                          {{"PodatDokument", ""}, {"StavPodani", ""}, {"Stav", ""}}));
        QVERIFY(WriteWsdl(dir.filePath("b.wsdl"), "Spisovna", "http://127.0.0.1:1/", true,
                          {{"Vyhledat", ""}}));
        Library library = FromFolder(dir.path());

        const QByteArray interfaces = "Podatelna,Spisovna";
        std::vector<char> exact(interfaces.size() + 1, '#');
        QCOMPARE(library.GetSupportedInterfaces(exact.data(), static_cast<int>(exact.size())), 1);
        QCOMPARE(QByteArray(exact.data()), interfaces);

        std::vector<char> short1(interfaces.size(), '#');
        QCOMPARE(library.GetSupportedInterfaces(short1.data(), static_cast<int>(short1.size())), 0);
        QCOMPARE(short1[0], '\0'); // no name cut in half
        std::array<char, 512> error{};
        QCOMPARE(library.GetError(error.data(), 512), 1);
        QVERIFY2(QString::fromUtf8(error.data()).contains(QStringLiteral("se nevejde")),
                 error.data());

        const QByteArray methods = "PodatDokument,StavPodani,Stav";
        std::vector<char> list(methods.size() + 1);
        // The tool cuts interface names; the one interface that begins with the text is meant.
        QCOMPARE(library.GetSupportedMethods("Podat", list.data(), static_cast<int>(list.size())),
                 1);
        QCOMPARE(QByteArray(list.data()), methods);
        QCOMPARE(library.GetSupportedMethods("Podatelna", list.data(), 10), 0);
        QCOMPARE(library.GetError(error.data(), 512), 1);
        QVERIFY2(QString::fromUtf8(error.data()).contains(QStringLiteral("„Podatelna“")),
                 error.data());
    }

    // The call goes to the interface last asked for; an unknown one leaves none chosen.
    void callUsesInterfaceLastAskedFor() {
        QTemporaryDir dir;
        RefusingPort port;
        const QByteArray address = "http://127.0.0.1:" + QByteArray::number(port.Port());
        QVERIFY(WriteWsdl(dir.filePath("a.wsdl"), "Alfa", address + "/alfa", false,
                          {{"Add", ""}, {"AddMany", ""}, {"Sub", ""}}));
        QVERIFY(WriteWsdl(dir.filePath("b.wsdl"), "Beta", address + "/beta", false, {{"Mul", ""}}));
        Library library = FromFolder(dir.path());
        std::array<char, 256> list{};
        std::array<char, 1024> error{};
        QCOMPARE(library.SetParameter("RequestData", "<x/>"), 1);
        const auto call = [&](const char* method) {
            library.SetParameter("Method", method);
            library.CallWebMethod();
            library.GetError(error.data(), 1024);
            return QString::fromUtf8(error.data());
        };

        QVERIFY(call("Add").startsWith(QStringLiteral("Není zvoleno webové rozhraní")));
        QCOMPARE(library.GetSupportedMethods("Alfa", list.data(), 256), 1);
        QVERIFY2(call("Add").contains(QStringLiteral("/alfa")), error.data());
        QVERIFY2(call("AddM").contains(QStringLiteral("/alfa")), error.data()); // cut name
        QCOMPARE(call("Mul"), QStringLiteral("Rozhraní „Alfa“ nemá metodu „Mul“."));
        QCOMPARE(call("A"), QStringLiteral("Název metody „A“ není v rozhraní „Alfa“ jednoznačný."));
        QVERIFY(call("").startsWith(QStringLiteral("Není zvolena webová metoda")));
        QCOMPARE(library.GetSupportedMethods("Beta", list.data(), 256), 1);
        QVERIFY2(call("Mul").contains(QStringLiteral("/beta")), error.data());
        QCOMPARE(library.GetSupportedMethods("Gama", list.data(), 256), 0);
        QVERIFY(call("Mul").startsWith(QStringLiteral("Není zvoleno webové rozhraní")));
    }
};

QTEST_GUILESS_MAIN(ErrorsTest)
#include "test_proxy_errors.moc"
