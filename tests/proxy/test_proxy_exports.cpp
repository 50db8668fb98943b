// The shared object as the tool loads it: its file name and place, exactly the seven exports and
// the four optional ones in its dynamic symbol table, and a round trip through the C entry
// points.

#include "quendarix/QuendarixApi.h"
#include "quendarix/QuendarixExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <dlfcn.h>

#include <array>
#include <memory>

namespace {

const QString kLibrary = QStringLiteral(QUENDARIX_LIBRARY_FILE);

struct Closer {
    void operator()(void* handle) const { dlclose(handle); }
};

template <typename Fn> Fn Symbol(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name)); // NOLINT(*-reinterpret-cast)
}

// Whether the process has the shared object of this name mapped, without loading it.
bool Mapped(const char* soname) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr)
        dlclose(library);
    return library != nullptr;
}

} // namespace

class ExportsTest : public QObject {
    Q_OBJECT
private slots:
    void fileSitsBesideTheTool() {
        const QFileInfo info(kLibrary);
        QCOMPARE(info.fileName(), QStringLiteral("Brelim.Tools.Quendarix_x64.so"));
        QVERIFY2(info.exists(), qPrintable(kLibrary));
        QCOMPARE(info.absolutePath(), QFileInfo(QStringLiteral(PLOMIK_BIN_DIR)).absoluteFilePath());
        QVERIFY(QFileInfo(info.absolutePath() + QStringLiteral("/samples")).isDir());
    }

    void exportsExactlyTheContract() {
        QProcess nm;
        nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                        QStringLiteral("--format=posix"), kLibrary});
        QVERIFY(nm.waitForFinished(30000));
        QCOMPARE(nm.exitCode(), 0);
        QStringList names;
        for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
            if (!line.trimmed().isEmpty())
                names << QString::fromLatin1(line.split(' ').value(0));
        }
        names.sort();
        QCOMPARE(names, QStringList({"CallWebMethod", "GetCatalogueReport", "GetError",
                                     "GetErrorProperties", "GetMethodAddressing", "GetParameter",
                                     "GetRequestTemplate", "GetSupportedInterfaces",
                                     "GetSupportedMethods", "ImportService",
                                     "ImportServiceAllowing", "SetParameter", "ValidateAnswer"}));
    }

    void linksWithoutQt() {
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), kLibrary});
        QVERIFY(readelf.waitForFinished(30000));
        const QByteArray dynamic = readelf.readAllStandardOutput();
        // libcurl comes with the first transfer, libcrypto with its first use, not with the
        // library (see the next tests).
        QVERIFY2(!dynamic.contains("libcurl"), dynamic.constData());
        QVERIFY2(!dynamic.contains("libcrypto"), dynamic.constData());
        QVERIFY2(!dynamic.contains("libssl"), dynamic.constData());
        QVERIFY(dynamic.contains("libxml2"));
        QVERIFY2(!dynamic.contains("libQt"), dynamic.constData());
    }

    // Loading the library and all that the tool's start asks of it (the lists, a request
    // template, the catalogue report, parameters with secrets, wiped when replaced) map no
    // libcrypto; a client certificate, opened before any transfer, does. Runs before the first
    // transfer: libcurl brings libcrypto too.
    void libcryptoIsLoadedByTheFirstUseOnly() {
        QVERIFY(!Mapped("libcrypto.so.3"));
        const std::unique_ptr<void, Closer> handle(
            dlopen(kLibrary.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL));
        QVERIFY2(handle, dlerror());
        std::array<char, 1024> list{};
        QVERIFY(Symbol<quendarix::GetSupportedInterfacesFn>(handle.get(), "GetSupportedInterfaces")(
                    list.data(), 1024) != 0);
        std::array<char, 10240> text{};
        QVERIFY(Symbol<quendarix::GetSupportedMethodsFn>(handle.get(), "GetSupportedMethods")(
                    "DemoService", text.data(), 10240) != 0);
        std::int32_t needed = 0;
        QVERIFY(Symbol<quendarix::GetRequestTemplateFn>(handle.get(),
                                                        quendarix::kGetRequestTemplateName)(
                    "DemoService", "Echo", 0, text.data(), 10240, &needed) != 0);
        QVERIFY(Symbol<quendarix::GetCatalogueReportFn>(
                    handle.get(), quendarix::kGetCatalogueReportName)(text.data(), 10240,
                                                                      &needed) != 0);
        const auto setParameter = Symbol<quendarix::SetParameterFn>(handle.get(), "SetParameter");
        QVERIFY(setParameter("Pwd", "heslo") != 0);
        QVERIFY(setParameter("Pwd", "jine heslo") != 0);
        QVERIFY(setParameter("Url", "http://uzivatel:heslo@127.0.0.1:1/") != 0);
        QVERIFY(!Mapped("libcrypto.so.3"));

        // Any file that is not PKCS#12 will do: OpenSSL reads it and refuses it.
        QVERIFY(setParameter("Method", "Echo") != 0);
        QVERIFY(setParameter("Url", "http://127.0.0.1:1/") != 0);
        QVERIFY(setParameter("RequestData", "<a/>") != 0);
        QVERIFY(setParameter("CertificateFile", QUENDARIX_LIBRARY_FILE) != 0);
        QCOMPARE(Symbol<quendarix::CallWebMethodFn>(handle.get(), "CallWebMethod")(), 0);
        QVERIFY(Symbol<quendarix::GetErrorFn>(handle.get(), "GetError")(text.data(), 10240) != 0);
        QVERIFY2(QByteArray(text.data()).contains("není soubor PKCS#12"), text.data());
        QVERIFY(Mapped("libcrypto.so.3"));
        QVERIFY(!Mapped("libcurl.so.4"));
        QVERIFY(setParameter("CertificateFile", "") != 0);
    }

    // A libcrypto.so.3 without the functions the library needs (first on LD_LIBRARY_PATH, in a
    // process of its own): the call fails with the library's own message, and nothing crashes.
    void callWithLackingLibcrypto_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("client certificate")
            << QStringList{QStringLiteral("certificate"), kLibrary}
            << QStringLiteral("Knihovna OpenSSL nemůže připravit čtení certifikátu.");
        QTest::newRow("password digest")
            << QStringList{QStringLiteral("digest")}
            << QStringLiteral("Generátor náhodných čísel nevydal jednorázovou hodnotu (nonce).");
    }

    void callWithLackingLibcrypto() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                           QStringLiteral(LACKING_LIBCRYPTO_DIR));
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(LIBCRYPTO_CALL_PROBE), arguments);
        QVERIFY(probe.waitForFinished(30000));
        const QString output = QString::fromUtf8(probe.readAllStandardOutput());
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QVERIFY2(probe.exitCode() == 0, qPrintable(output));
        QCOMPARE(output, QStringLiteral("0\n") + message + QStringLiteral("\n"));
    }

    void libcurlIsLoadedByTheFirstTransferOnly() {
        const auto curlLoaded = [] {
            void* curl = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
            if (curl != nullptr)
                dlclose(curl);
            return curl != nullptr;
        };
        QVERIFY(!curlLoaded());
        const std::unique_ptr<void, Closer> handle(
            dlopen(kLibrary.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL));
        QVERIFY2(handle, dlerror());
        std::array<char, 1024> list{};
        Symbol<quendarix::GetSupportedInterfacesFn>(handle.get(),
                                                    "GetSupportedInterfaces")(list.data(), 1024);
        std::array<char, 10240> methods{};
        QVERIFY(Symbol<quendarix::GetSupportedMethodsFn>(handle.get(), "GetSupportedMethods")(
                    "DemoService", methods.data(), 10240) != 0);
        QVERIFY(!curlLoaded());
        // A call to a closed port of this machine: it fails, but it went through libcurl.
        const auto setParameter = Symbol<quendarix::SetParameterFn>(handle.get(), "SetParameter");
        QVERIFY(setParameter("Method", "Echo") != 0);
        QVERIFY(setParameter("Url", "http://127.0.0.1:1/") != 0);
        QVERIFY(setParameter("RequestData", "<a/>") != 0);
        Symbol<quendarix::CallWebMethodFn>(handle.get(), "CallWebMethod")();
        QVERIFY(curlLoaded());
    }

    void roundTripThroughTheCEntryPoints() {
        const std::unique_ptr<void, Closer> handle(
            dlopen(kLibrary.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL));
        QVERIFY2(handle, dlerror());
        const auto setParameter = Symbol<quendarix::SetParameterFn>(handle.get(), "SetParameter");
        const auto getParameter = Symbol<quendarix::GetParameterFn>(handle.get(), "GetParameter");
        const auto getError = Symbol<quendarix::GetErrorFn>(handle.get(), "GetError");
        QVERIFY(setParameter && getParameter && getError);

        QCOMPARE(setParameter("MaxMessageSize", "131072"), 1);
        std::array<char, 16> value{};
        QCOMPARE(getParameter("MaxMessageSize", value.data(), 16), 1);
        QCOMPARE(QByteArray(value.data()), QByteArray("131072"));

        QCOMPARE(setParameter("Heslo", "x"), 0);
        std::array<char, 10240> text{};
        QCOMPARE(getError(text.data(), 10240), 1);
        QCOMPARE(QString::fromUtf8(text.data()), QStringLiteral("Neznámý parametr „Heslo“."));
    }

    // libcurl stays loaded when the library is unloaded: loaded again, the library still makes
    // transfers (libcurl keeps no pointer into the copy that went).
    void loadedAgainAfterATransfer() {
        for (int round = 0; round < 3; ++round) {
            const std::unique_ptr<void, Closer> handle(
                dlopen(kLibrary.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL));
            QVERIFY2(handle, dlerror());
            std::array<char, 10240> methods{};
            QVERIFY(Symbol<quendarix::GetSupportedMethodsFn>(handle.get(), "GetSupportedMethods")(
                        "DemoService", methods.data(), 10240) != 0);
            const auto setParameter =
                Symbol<quendarix::SetParameterFn>(handle.get(), "SetParameter");
            QVERIFY(setParameter("Method", "Echo") != 0);
            QVERIFY(setParameter("Url", "http://127.0.0.1:1/") != 0);
            QVERIFY(setParameter("RequestData", "<a/>") != 0);
            QCOMPARE(Symbol<quendarix::CallWebMethodFn>(handle.get(), "CallWebMethod")(), 0);
            std::array<char, 30> type{};
            std::array<char, 1024> text{};
            std::int32_t code = 0;
            std::int32_t additional = 0;
            QVERIFY(Symbol<quendarix::GetErrorPropertiesFn>(handle.get(), "GetErrorProperties")(
                        text.data(), 1024, type.data(), 30, &code, &additional, text.data(), 1024,
                        text.data(), 1024) != 0);
            QCOMPARE(QByteArray(type.data()), QByteArray("spojeni-chyba"));
            QCOMPARE(additional, 7);
        }
    }
};

QTEST_GUILESS_MAIN(ExportsTest)
#include "test_proxy_exports.moc"
