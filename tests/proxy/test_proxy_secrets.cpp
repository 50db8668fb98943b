// Secrets of the form through the real shared object: masked in a server's texts in every
// spelling (white space collapsed, XML-escaped, %-encoded, cut at a length limit), never in the
// library's own words; and no copy of the password left in the process's heap after a call.

#include "CallClient.h"
#include "Peers.h"
#include "ProxyTestSupport.h"
#include "UserDirs.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

using namespace quendarix::peers;
using quendarix::test::Client;
using quendarix::test::Outcome;
using quendarix::test::Params;
using quendarix::test::RefusingPort;
using quendarix::test::WriteWsdl;

namespace {

QByteArray Http(const QByteArray& statusLine, const QByteArray& body) {
    return statusLine + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray Fault(const QByteArray& reason, const QByteArray& detail = {}) {
    return Http(
        "HTTP/1.1 500 Internal Server Error",
        SoapEnvelope(SoapVersion::Soap11,
                     "<soap:Fault><faultcode>soap:Client</faultcode><faultstring>" + reason +
                         "</faultstring>" +
                         (detail.isEmpty() ? QByteArray() : "<detail>" + detail + "</detail>") +
                         "</soap:Fault>"));
}

// ---- The heap, read through /proc/self/mem --------------------------------------------------

// Base64 of `in` into `out` (zero-terminated), on the caller's stack: no copy on the heap.
template <std::size_t N> void Base64(std::string_view in, std::array<char, N>& out) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t o = 0;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, in.size() - i);
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j)
            group = (group << 8U) | (j < n ? static_cast<unsigned char>(in[i + j]) : 0U);
        for (std::size_t j = 0; j < 4; ++j)
            out.at(o++) = j <= n ? kAlphabet[(group >> (18U - 6U * j)) & 0x3FU] : '=';
    }
    out.at(o) = '\0';
}

// How often `needle` occurs in this process's heap: the [heap] mapping and the anonymous writable
// mappings (other threads' malloc arenas, large blocks, a sanitizer's heap), read through
// /proc/self/mem into a buffer on the stack. Mappings over 1 GiB (a sanitizer's shadow) are
// skipped, and so is the calling thread's stack.
int CountInHeap(std::string_view needle) {
    struct Region {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
    };
    std::vector<Region> regions;
    {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line)) {
            std::uint64_t begin = 0;
            std::uint64_t end = 0;
            std::array<char, 5> perms{};
            std::array<char, 256> path{};
            const int fields = std::sscanf(line.c_str(), "%lx-%lx %4s %*s %*s %*s %255s", &begin,
                                           &end, perms.data(), path.data());
            const std::string_view name = fields >= 4 ? path.data() : "";
            if (fields < 3 || perms[0] != 'r' || perms[1] != 'w' ||
                (!name.empty() && name != "[heap]") || end - begin > (std::uint64_t{1} << 30))
                continue;
            regions.push_back({begin, end});
        }
    }
    const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int count = 0;
    std::array<char, std::size_t{64} * 1024> block{};
    for (const Region& region : regions) {
        std::size_t kept = 0; // the end of the previous block, for a needle across two blocks
        for (std::uint64_t at = region.begin; at < region.end;) {
            const std::size_t want = std::min<std::uint64_t>(block.size() - kept, region.end - at);
            const ssize_t n = ::pread(fd, block.data() + kept, want, static_cast<off_t>(at));
            if (n <= 0)
                break;
            const std::string_view data(block.data(), kept + static_cast<std::size_t>(n));
            for (std::size_t hit = data.find(needle); hit != std::string_view::npos;
                 hit = data.find(needle, hit + 1))
                ++count;
            at += static_cast<std::uint64_t>(n);
            kept = std::min(needle.size() - 1, data.size());
            std::memmove(block.data(), data.data() + data.size() - kept, kept);
            // The overlap holds no whole needle, so none is counted twice.
        }
    }
    ::close(fd);
    explicit_bzero(block.data(), block.size());
    return count;
}

} // namespace

class SecretsTest : public QObject {
    Q_OBJECT

    plomik::test::UserDirs dirs_;
    QTemporaryDir work_;
    std::unique_ptr<Client> client_;
    std::unique_ptr<NginxPeer> nginx_;

    QString Services() const { return dirs_.ConfigHome() + QStringLiteral("/Brelim/services"); }

    bool Use(const QByteArray& address) {
        return WriteWsdl(Services() + QStringLiteral("/service.wsdl"), "Tajemstvi", address, false,
                         {{"Op", "urn:op"}}) &&
               client_->Choose("Tajemstvi");
    }

private slots:
    void initTestCase() {
        QVERIFY(QDir().mkpath(Services()));
        client_ = std::make_unique<Client>();
        QVERIFY2(client_->IsLoaded(), dlerror());
        nginx_ = std::make_unique<NginxPeer>(NginxOptions{});
        QVERIFY2(nginx_->IsRunning(), qPrintable(nginx_->Error()));
    }

    // ---- Masked in every spelling, only in the server's texts -----------------------------------

    void maskedInEverySpelling_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("security");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("forbidden"); // in no text of the error
        QTest::addColumn<QString>("message");       // a pattern the message must match

        QTest::newRow("echoed as it is")
            << "Tajne-Heslo-31"
            << "Plain-text" << Fault("Heslo Tajne-Heslo-31 je chybné")
            << QStringList{"Tajne-Heslo-31", "Heslo-31"}
            << "^Služba vrátila chybu SOAP: Heslo \\*\\*\\* je chybné\\.$";
        QTest::newRow("white space collapsed")
            << "Tajne  heslo\t42x"
            << "Plain-text" << Fault("Heslo Tajne\n   heslo  42x je chybné")
            << QStringList{"Tajne  heslo", "heslo 42x", "42x"}
            << "^Služba vrátila chybu SOAP: Heslo \\*\\*\\* je chybné\\.$";
        QTest::newRow("XML-escaped in the detail")
            << "a<b&c>\"d'Q9"
            << "Plain-text" << Fault("Špatné heslo", "<m>a&lt;b&amp;c&gt;\"d'Q9</m>")
            << QStringList{"a<b&c>", "b&amp;c", "d'Q9"}
            << "^Služba vrátila chybu SOAP: Špatné heslo\\.$";
        QTest::newRow("cut at the field's length limit")
            << "Zx81Qw93Lk27"
            << "Plain-text" << Fault(QByteArray("Zx81Qw93Lk27 ").repeated(500))
            << QStringList{"Zx81Qw93Lk27", "Zx8", "Lk27"}
            << "^Služba vrátila chybu SOAP: (\\*\\*\\*| )+…\\.$";
        QTest::newRow("cut after much white space")
            << "Zx81Qw93Lk27"
            << "Plain-text" << Fault(QByteArray(4088, ' ') + "Zx81Qw93Lk27")
            << QStringList{"Zx81Qw93Lk27", "Zx8"} << "^Služba vrátila chybu SOAP: \\*\\*\\*…\\.$";
        QTest::newRow("in the reason phrase")
            << "Tajne-77"
            << "Plain-text" << Http("HTTP/1.1 500 Bad password Tajne-77", "<html/>")
            << QStringList{"Tajne-77"}
            << "^Služba odpověděla chybou HTTP 500 Bad password \\*\\*\\*\\.$";
        QTest::newRow("base64 of user:password echoed")
            << "Basic-Secret-5"
            << "Http-basic"
            << Fault("Odmítnuto", "<h>Authorization: Basic " +
                                      QByteArray("jan:Basic-Secret-5").toBase64() + "</h>")
            << QStringList{"Basic-Secret-5",
                           QString::fromLatin1(QByteArray("jan:Basic-Secret-5").toBase64())}
            << "^Služba vrátila chybu SOAP: Odmítnuto\\.$";
        // The library's own words stay as they are, whatever the password.
        QTest::newRow("a word of the library's own message")
            << "Uživatelské"
            << "Http-basic" << Http("HTTP/1.1 401 Unauthorized", "") << QStringList{"***"}
            << "„Přihlašovací jméno“ a „Uživatelské heslo“";
        QTest::newRow("a word of the error type")
            << "chyba"
            << "Http-basic" << Http("HTTP/1.1 401 Unauthorized", "") << QStringList{"***"}
            << "^Služba odpověděla chybou HTTP 401 Unauthorized\\.";
    }

    void maskedInEverySpelling() {
        QFETCH(QString, password);
        QFETCH(QString, security);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, forbidden);
        QFETCH(QString, message);
        RawPeer peer({.answers = {answer}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        QVERIFY(Use(peer.Url().toUtf8()));
        const Outcome outcome = client_->Call({{"Method", "Op"},
                                               {"RequestData", "<Op xmlns=\"urn:test\"/>"},
                                               {"User", "jan"},
                                               {"Pwd", password},
                                               {"PasswordSecurity", security}});
        QVERIFY(!outcome.ok);
        QVERIFY2(QRegularExpression(message).match(outcome.message).hasMatch(), outcome.Describe());
        const QString all = QString::fromUtf8(outcome.Describe());
        for (const QString& text : forbidden)
            QVERIFY2(!all.contains(text), outcome.Describe());
        QVERIFY2(outcome.type == "soap-chyba" || outcome.type == "http-chyba", outcome.type);
    }

    // The password of a URL, %-encoded as a URL holds it, is masked where the URL is quoted.
    void urlPasswordAsWritten() {
        RefusingPort port;
        QVERIFY(Use("http://127.0.0.1:1/"));
        const QString url =
            QStringLiteral("http://jan:p%40ss%2Fw0rd%21@127.0.0.1:%1/").arg(port.Port());
        const Outcome outcome = client_->Call(
            {{"Method", "Op"}, {"RequestData", "<Op xmlns=\"urn:test\"/>"}, {"Url", url}});
        QCOMPARE(outcome.type, QByteArray("spojeni-chyba"));
        QVERIFY2(outcome.message.contains(QStringLiteral("„http://jan:***@127.0.0.1:")),
                 outcome.Describe());
        for (const char* text : {"p%40ss", "w0rd", "p@ss"})
            QVERIFY2(!outcome.Describe().contains(text), outcome.Describe());
    }

    // ---- No copy of a secret left in the heap ------------------------------------------------

    void noCopyLeftInTheHeap_data() {
        QTest::addColumn<QString>("security");
        QTest::addColumn<bool>("requestFile");
        QTest::addColumn<bool>("mtom");
        QTest::addColumn<bool>("inUrl"); // the password in the URL rather than in "Pwd"
        QTest::newRow("Plain-text, request file") << "Plain-text" << true << false << false;
        QTest::newRow("Plain-text, RequestData, MTOM") << "Plain-text" << false << true << false;
        QTest::newRow("Hashed") << "Hashed" << true << false << false;
        QTest::newRow("Http-basic") << "Http-basic" << true << false << false;
        QTest::newRow("password in the URL") << "Http-basic" << true << false << true;
    }

    void noCopyLeftInTheHeap() {
        QFETCH(QString, security);
        QFETCH(bool, requestFile);
        QFETCH(bool, mtom);
        QFETCH(bool, inUrl);
        void* library = dlopen(QUENDARIX_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        QVERIFY(library != nullptr);
        const auto set =
            quendarix::test::Symbol<quendarix::SetParameterFn>(library, "SetParameter");
        const auto call =
            quendarix::test::Symbol<quendarix::CallWebMethodFn>(library, "CallWebMethod");
        const auto error = quendarix::test::Symbol<quendarix::GetErrorFn>(library, "GetError");

        // The secrets live on this stack only: the test holds no copy on the heap.
        static constexpr std::string_view kLetters =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::array<char, 49> password{};
        for (std::size_t i = 0; i + 1 < password.size(); ++i)
            password.at(i) = kLetters[QRandomGenerator::system()->bounded(
                static_cast<quint32>(kLetters.size()))];
        std::array<char, 64> credentials{};
        std::snprintf(credentials.data(), credentials.size(), "heap-user:%s", password.data());
        std::array<char, 96> basic{};
        Base64(credentials.data(), basic);
        std::array<char, 160> url{};
        std::snprintf(url.data(), url.size(), "http://heap-user:%s@127.0.0.1:%u/discard",
                      password.data(), static_cast<unsigned>(nginx_->Port()));
        // A freed block loses its first bytes to the allocator's lists: the tails are looked for.
        const std::string_view passwordTail(password.data() + 24, 24);
        const std::string_view basicTail(basic.data() + std::strlen(basic.data()) - 24, 24);

        {
            // The scan finds a copy on the heap, and none once it is wiped.
            auto copy = std::make_unique<std::array<char, 64>>();
            std::memcpy(copy->data() + 8, passwordTail.data(), passwordTail.size());
            QVERIFY(CountInHeap(passwordTail) >= 1);
            explicit_bzero(copy->data(), copy->size());
        }
        QCOMPARE(CountInHeap(passwordTail), 0);
        QCOMPARE(CountInHeap(basicTail), 0);

        QVERIFY(Use(nginx_->Url(QStringLiteral("/discard")).toUtf8()));
        const QString input = work_.filePath(QStringLiteral("request.xml"));
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<Op xmlns=\"urn:test\"/>");
        file.close();
        const QList<std::pair<const char*, QByteArray>> values{
            {"Method", "Op"},
            {"RequestData", requestFile ? "" : "<Op xmlns=\"urn:test\"/>"},
            {"InputFile", requestFile ? input.toUtf8() : ""},
            {"OutputFile", ""},
            {"User", inUrl ? "" : "heap-user"},
            {"PasswordSecurity", security.toUtf8()},
            {"UseMtom", mtom ? "true" : "false"},
            {"UseMtomFiles", "false"}};
        for (const auto& [name, value] : values)
            QVERIFY(set(name, value.constData()) != 0);
        QVERIFY(set("Pwd", inUrl ? "" : password.data()) != 0);
        QVERIFY(set("Url", inUrl ? url.data() : "") != 0);
        const bool ok = call() != 0;
        std::array<char, 2048> text{};
        error(text.data(), static_cast<std::int32_t>(text.size()));
        // The library keeps the values until they are replaced: then its copies are wiped.
        QVERIFY(set("Pwd", "") != 0);
        QVERIFY(set("Url", "") != 0);
        const int passwordCopies = CountInHeap(passwordTail);
        const int basicCopies = CountInHeap(basicTail);
        explicit_bzero(password.data(), password.size());
        explicit_bzero(credentials.data(), credentials.size());
        explicit_bzero(basic.data(), basic.size());
        explicit_bzero(url.data(), url.size());
        dlclose(library);
        QVERIFY2(ok, text.data());
        QCOMPARE(passwordCopies, 0);
        QCOMPARE(basicCopies, 0);
    }
};

QTEST_GUILESS_MAIN(SecretsTest)
#include "test_proxy_secrets.moc"
