// The binding to the client library, against real shared objects: loading, the three states, the
// error readers and the texts raised for failures.

#include "FakeLibrary.h"
#include "ProxyBinding.h"
#include "SourceLines.h"
#include "base/TextCut.h"

#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

#include <filesystem>
#include <functional>

using namespace plomik;
using plomik::test::FakeLibrary;
using plomik::test::SourceLineOf;

// Rows of test data carry whole functions, and addColumn and QFETCH move values through Qt's
// metatype system, so the function type has to be declared to it. The macro specializes a Qt
// template, so it stands at global scope, ahead of the first use, with the type written out
// because the alias comes only later.
Q_DECLARE_METATYPE(std::function<void(ProxyBinding&)>)

namespace {

using Wrapper = std::function<void(ProxyBinding&)>;

// The expected line numbers are looked up in this source by searching for a piece of its text.
// Moving code there does no harm, but rewording or reformatting one of the searched statements
// makes the lookups below miss.
const QString kBindingSource = QStringLiteral("app/ProxyBinding.cpp");

// Takes the size from the view, so no terminating zero is needed. The comparisons use QByteArray
// so that a mismatch is printed by Qt Test.
QByteArray Bytes(std::string_view text) {
    return {text.data(), static_cast<qsizetype>(text.size())};
}

// Runs `call`, which must raise; returns the record.
Exception Raised(const std::function<void()>& call) {
    // Only Exception is caught; any other type passes through and fails the running test. Some
    // callers drop the result and use this just to absorb an expected throw.
    try {
        call();
    } catch (const Exception& record) {
        // Returned by value, so the record outlives the handler that caught it.
        return record;
    }
    return Exception("(nothing raised)");
}

// Line that a failed lookup of `exportName` is expected to report: the one after the line found.
// The search text includes the closing quote, so "GetError" would not match a lookup of
// "GetErrorProperties".
int LookupLine(const char* exportName) {
    return SourceLineOf(kBindingSource, QStringLiteral("Lookup(lib, \"%1\"").arg(exportName)) + 1;
}

// Line reported when the library cannot be opened, expected directly below the check of the
// handle.
int LoadLine() {
    return SourceLineOf(kBindingSource, QStringLiteral("if (!ProxyLibraryHandle)")) + 1;
}

// Line reported when a wrapper is called whose function was not found, expected directly below the
// null check of its slot. It differs from LoadLine and LookupLine, which lets a test tell a
// refused call from a failed load.
int RequireLine() {
    return SourceLineOf(kBindingSource, QStringLiteral("if (slot == nullptr)")) + 1;
}

// One row for each of the four wrappers, shared by the tests whose outcome must be the same
// whichever wrapper is called first. A new wrapper needs a row here to be covered by them.
void AddWrappers() {
    QTest::addColumn<Wrapper>("wrapper");
    QTest::newRow("ProxySetParameter")
        << Wrapper([](ProxyBinding& b) { b.ProxySetParameter("Url", "x"); });
    QTest::newRow("ProxyCallWebMethod") << Wrapper([](ProxyBinding& b) { b.ProxyCallWebMethod(); });
    QTest::newRow("ProxyGetSupportedInterfaces") << Wrapper([](ProxyBinding& b) {
        // The list is local and its content is dropped; these rows check only whether the call
        // raises and what state it leaves.
        InterfaceList list{};
        b.ProxyGetSupportedInterfaces(list);
    });
    QTest::newRow("ProxyGetSupportedMethods") << Wrapper([](ProxyBinding& b) {
        MethodList list{};
        b.ProxyGetSupportedMethods("A", list);
    });
}

} // namespace

class BindingTest : public QObject {
    Q_OBJECT
private slots:
    void bareNameIsNotFoundOutsideTheToolsFolder() {
        // The test executable's RUNPATH does not hold the tool's folder, nor is the current
        // directory searched. Runs first: a loaded fake would answer the bare name by its soname.
        QTemporaryDir folder;
        // The copy lies in the folder that becomes the current directory, so the load would
        // succeed if that directory were searched.
        std::filesystem::copy_file(PLOMIK_FAKE_FULL,
                                   folder.filePath("Brelim.Tools.Quendarix_x64.so").toStdString());
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.path().toStdString());
        ProxyBinding binding;
        const Exception record = Raised([&] { binding.EnsureProxyLoaded(); });
        // The current directory belongs to the whole process. It is put back before the first
        // comparison, because a failing QCOMPARE returns from the slot at once and would leave the
        // later tests in a temporary folder.
        std::filesystem::current_path(previous);
        QCOMPARE(Bytes(record.Message()), Bytes(kProxyLoadFailure));
        QCOMPARE(binding.CurrentState(), ProxyBinding::State::Unbound);
    }

    void noLibraryRaisesTheLoadFailureAndLoadsAgain_data() { AddWrappers(); }
    void noLibraryRaisesTheLoadFailureAndLoadsAgain() {
        QFETCH(Wrapper, wrapper);
        QTemporaryDir folder;
        const std::string path = folder.filePath("Brelim.Tools.Quendarix_x64.so").toStdString();
        ProxyBinding binding(path);
        // The second attempt shows that a failure to open the file is not remembered: the state
        // stays Unbound, and the same line raises again instead of the null-slot check that a
        // Broken binding reaches.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Exception record = Raised([&] { wrapper(binding); });
            QCOMPARE(Bytes(record.Message()), Bytes(kProxyLoadFailure));
            QCOMPARE(Bytes(record.File()), QByteArray("ProxyBinding.cpp"));
            QCOMPARE(record.line, LoadLine());
            QCOMPARE(binding.CurrentState(), ProxyBinding::State::Unbound);
            QVERIFY(!binding.HasLibrary());
        }
        // The library appears: the next call loads it.
        std::filesystem::copy_file(PLOMIK_FAKE_FULL, path);
        const FakeLibrary fake(path);
        fake.Control().interfaces = "A";
        // Called without Raised, so an exception here fails the test. It is the same binding that
        // failed twice, now loading as part of an ordinary wrapper call.
        wrapper(binding);
        QCOMPARE(binding.CurrentState(), ProxyBinding::State::Bound);
    }

    // Each row names a fake library that lacks one export, and that export, from which the
    // expected line is worked out.
    void missingExportLeavesTheBindingBroken_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("missing");
        QTest::newRow("without GetParameter")
            << QString(PLOMIK_FAKE_NO_GET_PARAMETER) << QStringLiteral("GetParameter");
        QTest::newRow("without GetSupportedMethods")
            << QString(PLOMIK_FAKE_NO_GET_SUPPORTED_METHODS)
            << QStringLiteral("GetSupportedMethods");
    }
    // A library that opens but lacks an export is kept loaded and the state becomes Broken, unlike
    // a file that cannot be opened, which leaves Unbound and no library. The message is the same
    // in both cases, so the line in the record is what tells them apart and names the failed
    // lookup.
    void missingExportLeavesTheBindingBroken() {
        QFETCH(QString, path);
        QFETCH(QString, missing);
        const FakeLibrary fake(path.toStdString());
        ProxyBinding binding(path.toStdString());
        const Exception record = Raised([&] { binding.EnsureProxyLoaded(); });
        QCOMPARE(Bytes(record.Message()), Bytes(kProxyLoadFailure));
        QCOMPARE(Bytes(record.File()), QByteArray("ProxyBinding.cpp"));
        QCOMPARE(record.line, LookupLine(missing.toLatin1().constData()));
        QCOMPARE(binding.CurrentState(), ProxyBinding::State::Broken);
        QVERIFY(binding.HasLibrary());
        // Nothing is retried: the next call returns at once.
        binding.EnsureProxyLoaded();
        // Loading and looking up exports must not call into the library, whether or not it
        // succeeds.
        QVERIFY(fake.Control().calls.empty());
    }

    // Loaded early on a second thread (as the tool does at its start), the library ends in the
    // same state with the same record as when loaded on first use.
    void preloadEndsAlike_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("line"); // of the record raised; 0 for none
        QTest::newRow("whole library")
            << QString(PLOMIK_FAKE_FULL) << static_cast<int>(ProxyBinding::State::Bound) << 0;
        QTest::newRow("without GetSupportedMethods")
            << QString(PLOMIK_FAKE_NO_GET_SUPPORTED_METHODS)
            << static_cast<int>(ProxyBinding::State::Broken) << LookupLine("GetSupportedMethods");
        QTest::newRow("no file") << QStringLiteral("/nonexistent/Brelim.Tools.Quendarix_x64.so")
                                 << static_cast<int>(ProxyBinding::State::Unbound) << LoadLine();
    }
    void preloadEndsAlike() {
        QFETCH(QString, path);
        QFETCH(int, state);
        QFETCH(int, line);
        ProxyBinding binding(path.toStdString());
        // Raises nothing to the caller even when the file does not exist; the failure has to come
        // out of EnsureProxyLoaded below, with the line of an ordinary load.
        binding.PreloadLibrary();
        const Exception record = Raised([&] { binding.EnsureProxyLoaded(); });
        QCOMPARE(record.line, line);
        QCOMPARE(static_cast<int>(binding.CurrentState()), state);
        // The early handle is gone: freeing the binding's own unloads the library.
        binding.FreeLibrary();
        QCOMPARE(binding.CurrentState(), ProxyBinding::State::Unbound);
        // RTLD_NOLOAD gives a handle only if the library is already in the process and does not
        // load it, so null means that no handle is left. One still open anywhere in the process,
        // such as one kept by the preload, would make this fail.
        QVERIFY(dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD) == nullptr);
    }

    void brokenWithoutGetParameterRefusesEveryWrapper_data() { AddWrappers(); }
    // The fake lacks only GetParameter, yet all four wrappers have to refuse. The expected line is
    // the null-slot check, so their slots are still empty after that lookup fails.
    void brokenWithoutGetParameterRefusesEveryWrapper() {
        QFETCH(Wrapper, wrapper);
        const FakeLibrary fake(PLOMIK_FAKE_NO_GET_PARAMETER);
        ProxyBinding binding(PLOMIK_FAKE_NO_GET_PARAMETER);
        // Brings the binding to Broken; the load failure itself is expected and dropped. Without
        // this step the wrapper would raise from the load, at another line.
        Raised([&] { binding.EnsureProxyLoaded(); });
        const Exception record = Raised([&] { wrapper(binding); });
        QCOMPARE(Bytes(record.Message()), Bytes(kProxyLoadFailure));
        QCOMPARE(record.line, RequireLine());
        QVERIFY(fake.Control().calls.empty());
    }

    // The counterpart of the test above: when the lookup of GetSupportedMethods fails, the other
    // three functions are already bound and go on working in the Broken state.
    void brokenWithoutGetSupportedMethodsKeepsTheOthers() {
        const FakeLibrary fake(PLOMIK_FAKE_NO_GET_SUPPORTED_METHODS);
        fake::Control& control = fake.Control();
        control.interfaces = "A,B";
        ProxyBinding binding(PLOMIK_FAKE_NO_GET_SUPPORTED_METHODS);
        Raised([&] { binding.EnsureProxyLoaded(); });

        InterfaceList interfaces{};
        binding.ProxyGetSupportedInterfaces(interfaces);
        QCOMPARE(QByteArray(interfaces.data()), QByteArray("A,B"));
        binding.ProxySetParameter("Url", "http://x");
        binding.ProxyCallWebMethod();
        MethodList methods{};
        const Exception record = Raised([&] { binding.ProxyGetSupportedMethods("A", methods); });
        QCOMPARE(Bytes(record.Message()), Bytes(kProxyLoadFailure));
        // The refused call does not reach the library: the three recorded calls are the interface
        // list, the parameter and the web method, and the last one is still CallWebMethod.
        QCOMPARE(QByteArray::fromStdString(control.calls.back().function),
                 QByteArray("CallWebMethod"));
        QCOMPARE(control.calls.size(), std::size_t{3});
    }

    void failedCallText_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("additional");
        QTest::addColumn<QByteArray>("technical");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("shown");
        const QByteArray message = "Volání selhalo";
        // Builds the long form of the text. All five lines are present once any detail is shown,
        // even those with an empty or zero value: for additional code 7 alone, the error code line
        // reads 0 and both descriptions are blank.
        const auto detailed = [&](const QByteArray& type, int code, int additional,
                                  const QByteArray& technical, const QByteArray& user) {
            return message + "\nTyp chyby:\t" + type + "\nKód chyby:\t" + QByteArray::number(code) +
                   "\nDoplňkový kód:\t" + QByteArray::number(additional) + "\nTechnický popis:\t" +
                   technical + "\nUživatelský popis:\t" + user;
        };
        // The bare message is kept only when both codes are 0, both descriptions are empty and the
        // type is either empty or exactly "jina-chyba". Each of the later rows departs from this
        // in one respect, except the last, which sets everything.
        QTest::newRow("neutral type, nothing else: bare")
            << QByteArray("jina-chyba") << 0 << 0 << QByteArray() << QByteArray() << message;
        QTest::newRow("empty type, nothing else: bare")
            << QByteArray() << 0 << 0 << QByteArray() << QByteArray() << message;
        QTest::newRow("empty type with additional code 7")
            << QByteArray() << 0 << 7 << QByteArray() << QByteArray() << detailed("", 0, 7, "", "");
        QTest::newRow("neutral type with a user description")
            << QByteArray("jina-chyba") << 0 << 0 << QByteArray() << QByteArray("Zkuste znovu")
            << detailed("jina-chyba", 0, 0, "", "Zkuste znovu");
        // The neutral type is compared with regard to case, so this spelling counts as a detail
        // and brings the long form.
        QTest::newRow("type differing only in case")
            << QByteArray("Jina-Chyba") << 0 << 0 << QByteArray() << QByteArray()
            << detailed("Jina-Chyba", 0, 0, "", "");
        // A negative code counts as well: the test is for a value other than zero, not above it.
        QTest::newRow("error code alone") << QByteArray() << -500 << 0 << QByteArray()
                                          << QByteArray() << detailed("", -500, 0, "", "");
        QTest::newRow("technical description alone")
            << QByteArray("jina-chyba") << 0 << 0 << QByteArray("soap:Server") << QByteArray()
            << detailed("jina-chyba", 0, 0, "soap:Server", "");
        QTest::newRow("everything")
            << QByteArray("soap-chyba") << 500 << 22 << QByteArray("soap:Client")
            << QByteArray("Špatný vstup")
            << detailed("soap-chyba", 500, 22, "soap:Client", "Špatný vstup");
    }
    // The fake fails the web method call and hands out the row's error properties; the binding has
    // to read them and compose the text.
    void failedCallText() {
        QFETCH(QByteArray, type);
        QFETCH(int, code);
        QFETCH(int, additional);
        QFETCH(QByteArray, technical);
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, shown);
        const FakeLibrary fake(PLOMIK_FAKE_FULL);
        fake::Control& c = fake.Control();
        c.failCall = true;
        c.message = "Volání selhalo";
        c.errorType = type.toStdString();
        c.errorCode = code;
        c.additionalCode = additional;
        c.technicalDescription = technical.toStdString();
        c.userDescription = user.toStdString();
        ProxyBinding binding(PLOMIK_FAKE_FULL);
        const Exception record = Raised([&] { binding.ProxyCallWebMethod(); });
        QCOMPARE(Bytes(record.Message()), shown);
        // The failure comes from the library, so the record points to no source line of the
        // binding.
        QVERIFY(record.File().empty());
        QCOMPARE(record.line, 0);
        // Nothing between the failure and the error read, at the stated capacities.
        QCOMPARE(c.calls.size(), std::size_t{2});
        QCOMPARE(c.calls[1].function, std::string("GetErrorProperties"));
        QCOMPARE(c.calls[1].args, (std::vector<std::string>{"7168", "30", "1024", "1024"}));
    }

    // `getErrorResults` holds what successive GetError calls return: 1 for a text delivered, 0 for
    // a failure.
    void failedCallFallsBackToGetError_data() {
        QTest::addColumn<bool>("propertiesThrow");
        QTest::addColumn<QList<int>>("getErrorResults");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("properties fail, GetError gives the text")
            << false << QList<int>{1} << QByteArray("jen zpráva");
        QTest::newRow("properties throw: empty message") << true << QList<int>{1} << QByteArray();
        QTest::newRow("properties fail, GetError fails") << false << QList<int>{0} << QByteArray();
    }
    void failedCallFallsBackToGetError() {
        QFETCH(bool, propertiesThrow);
        QFETCH(QList<int>, getErrorResults);
        QFETCH(QByteArray, shown);
        const FakeLibrary fake(PLOMIK_FAKE_FULL);
        fake::Control& c = fake.Control();
        c.failCall = true;
        // A zero result sends the binding on to GetError. A throw instead ends the reading with an
        // empty message, even though GetError is set up to succeed in that row.
        c.propertiesResult = 0;
        c.propertiesThrows = propertiesThrow;
        c.errorText = "jen zpráva";
        c.errorType = "soap-chyba"; // written only by a successful properties read
        c.getErrorResults.assign(getErrorResults.begin(), getErrorResults.end());
        ProxyBinding binding(PLOMIK_FAKE_FULL);
        const Exception record = Raised([&] { binding.ProxyCallWebMethod(); });
        QCOMPARE(Bytes(record.Message()), shown);
        if (!propertiesThrow) {
            QCOMPARE(c.calls.back().function, std::string("GetError"));
            QCOMPARE(c.calls.back().args, std::vector<std::string>{"7168"});
            // CallWebMethod, GetErrorProperties and one GetError. In the row where GetError
            // returns 0 the count is still three, so it is not tried again here, unlike after a
            // failed list or parameter.
            QCOMPARE(c.calls.size(), std::size_t{3});
        }
    }

    // A failed parameter or list goes straight to GetError, without the properties. A result of 0
    // is retried once: {0, 1} gives the text after two calls, {0, 0} an empty message after two. A
    // throw is not retried.
    void failedListOrParameterReadsGetError_data() {
        QTest::addColumn<Wrapper>("wrapper");
        QTest::addColumn<QList<int>>("getErrorResults");
        QTest::addColumn<bool>("getErrorThrows");
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<int>("getErrorCalls");
        const Wrapper setParameter([](ProxyBinding& b) { b.ProxySetParameter("Url", "x"); });
        const Wrapper interfaces([](ProxyBinding& b) {
            InterfaceList list{};
            b.ProxyGetSupportedInterfaces(list);
        });
        const Wrapper methods([](ProxyBinding& b) {
            MethodList list{};
            b.ProxyGetSupportedMethods("A", list);
        });
        QTest::newRow("parameter: first read gives the text")
            << setParameter << QList<int>{1} << false << QByteArray("chyba knihovny") << 1;
        QTest::newRow("parameter: second read gives the text")
            << setParameter << QList<int>{0, 1} << false << QByteArray("chyba knihovny") << 2;
        QTest::newRow("parameter: zero twice gives an empty message")
            << setParameter << QList<int>{0, 0} << false << QByteArray() << 2;
        QTest::newRow("parameter: GetError throws")
            << setParameter << QList<int>{} << true << QByteArray() << 1;
        QTest::newRow("interfaces")
            << interfaces << QList<int>{1} << false << QByteArray("chyba knihovny") << 1;
        QTest::newRow("methods") << methods << QList<int>{0, 0} << false << QByteArray() << 2;
    }
    void failedListOrParameterReadsGetError() {
        QFETCH(Wrapper, wrapper);
        QFETCH(QList<int>, getErrorResults);
        QFETCH(bool, getErrorThrows);
        QFETCH(QByteArray, shown);
        QFETCH(int, getErrorCalls);
        const FakeLibrary fake(PLOMIK_FAKE_FULL);
        fake::Control& c = fake.Control();
        // The first SetParameter call fails. All three failures are set up at once because each
        // row calls just one wrapper and meets only its own.
        c.failSetParameterAt = 1;
        c.failInterfaces = true;
        c.failMethods = true;
        c.errorText = "chyba knihovny";
        c.getErrorResults.assign(getErrorResults.begin(), getErrorResults.end());
        c.getErrorThrows = getErrorThrows;
        ProxyBinding binding(PLOMIK_FAKE_FULL);
        const Exception record = Raised([&] { wrapper(binding); });
        QCOMPARE(Bytes(record.Message()), shown);
        QVERIFY(record.File().empty());
        QCOMPARE(record.line, 0);
        // The failed call itself plus the error reads: a row with two reads expects three calls.
        // The loop therefore starts at index 1.
        QCOMPARE(c.calls.size(), std::size_t(1 + getErrorCalls));
        for (std::size_t i = 1; i < c.calls.size(); ++i) {
            QCOMPARE(c.calls[i].function, std::string("GetError"));
            QCOMPARE(c.calls[i].args, std::vector<std::string>{"10240"});
        }
    }

    void longLibraryTextReachesTheRecordWhole() {
        const FakeLibrary fake(PLOMIK_FAKE_FULL);
        fake.Control().failSetParameterAt = 1;
        // The longest text that fits: GetError is given a capacity of 10240, and one byte of it
        // goes to the terminating zero.
        fake.Control().errorText = std::string(10239, 'e');
        ProxyBinding binding(PLOMIK_FAKE_FULL);
        const Exception record = Raised([&] { binding.ProxySetParameter("Url", "x"); });
        QCOMPARE(record.Message().size(), std::size_t{10239});
    }

    // The lists come back in the library's own order ("B,A" is not sorted). The fake notes the
    // arguments as text, so a changed buffer size shows up here, as does an interface name whose
    // bytes were altered on the way.
    void listsArriveAtTheirCapacities() {
        const FakeLibrary fake(PLOMIK_FAKE_FULL);
        fake.Control().interfaces = "B,A";
        fake.Control().methods = "m1,m2";
        ProxyBinding binding(PLOMIK_FAKE_FULL);
        InterfaceList interfaces{};
        MethodList methods{};
        binding.ProxyGetSupportedInterfaces(interfaces);
        binding.ProxyGetSupportedMethods("Rozhraní", methods);
        QCOMPARE(QByteArray(interfaces.data()), QByteArray("B,A"));
        QCOMPARE(QByteArray(methods.data()), QByteArray("m1,m2"));
        const auto& calls = fake.Control().calls;
        QCOMPARE(calls[0].args, std::vector<std::string>{"1024"});
        QCOMPARE(calls[1].args, (std::vector<std::string>{"Rozhraní", "10240"}));
    }

    void freeLibraryReleasesBoundAndBroken_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("bound") << QString(PLOMIK_FAKE_FULL);
        QTest::newRow("broken") << QString(PLOMIK_FAKE_NO_GET_PARAMETER);
    }
    void freeLibraryReleasesBoundAndBroken() {
        QFETCH(QString, path);
        ProxyBinding binding(path.toStdString());
        // Raises only in the "broken" row; in the other it simply loads. Both have a library to
        // release afterwards and must end like a binding that has not loaded yet.
        Raised([&] { binding.EnsureProxyLoaded(); });
        QVERIFY(binding.HasLibrary());
        binding.FreeLibrary();
        QVERIFY(!binding.HasLibrary());
        QCOMPARE(binding.CurrentState(), ProxyBinding::State::Unbound);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file has to be
// included after the class, since the class is defined in this source file.
QTEST_GUILESS_MAIN(BindingTest)
#include "test_binding.moc"
