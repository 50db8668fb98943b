// What a new user gets: the library finds the bundled DemoService.wsdl beside itself, and each
// bundled sample request, sent to the demo service (python3-spyne), succeeds with its answer in
// the output file.

#include "CallClient.h"
#include "Peers.h"
#include "ProgramRun.h"
#include "UserDirs.h"
#include "quendarix/QuendarixApi.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

#include <array>
#include <memory>

namespace {

using quendarix::test::Closer;
using quendarix::test::Symbol;

using plomik::test::DemoPeer;

} // namespace

// Calls the library as a foreign program would: opened with dlopen, its C functions looked up by
// name and their results taken from buffers of the caller. One loaded library and one demo service
// serve all tests.
class DemoTest : public QObject {
    Q_OBJECT

    plomik::test::UserDirs dirs_; // an empty user folder: only the bundled samples
    QTemporaryDir work_;
    // The handle from dlopen. It is declared before demo_, so the service is destroyed first and
    // the library is released after it.
    std::unique_ptr<void, Closer> library_;
    std::unique_ptr<DemoPeer> demo_;

    // The buffer starts as zeros and its full size is passed along. The return value is a
    // QByteArray that copies the text up to the first zero byte, so it stays valid after the local
    // array is gone.
    QByteArray LastError() {
        std::array<char, 10240> text{};
        Symbol<quendarix::GetErrorFn>(library_.get(), "GetError")(text.data(), 10240);
        return text.data();
    }

private slots:
    void initTestCase() {
        // RTLD_NOW resolves the undefined functions at once, so a dependency that cannot be met
        // fails here with dlerror()'s reason and not in the middle of a later test.
        library_.reset(dlopen(QUENDARIX_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL));
        QVERIFY2(library_, dlerror());
        demo_ = std::make_unique<DemoPeer>();
        QVERIFY2(demo_->IsRunning(), qPrintable(demo_->Error()));
    }

    void bundledInterfaceListed() {
        // A result of 0 means failure, and LastError() then supplies the reason. The list is split
        // at its commas, so "DemoService" must be a whole entry and not a part of a longer name.
        std::array<char, 1024> list{};
        QVERIFY2(Symbol<quendarix::GetSupportedInterfacesFn>(
                     library_.get(), "GetSupportedInterfaces")(list.data(), 1024) != 0,
                 LastError().constData());
        QVERIFY2(QString::fromUtf8(list.data()).split(',').contains(QStringLiteral("DemoService")),
                 list.data());
        std::array<char, 10240> methods{};
        QVERIFY2(Symbol<quendarix::GetSupportedMethodsFn>(library_.get(), "GetSupportedMethods")(
                     "DemoService", methods.data(), 10240) != 0,
                 LastError().constData());
        // Sorting takes the order of the methods out of the comparison; an extra, absent or
        // repeated name still fails it.
        QStringList names = QString::fromUtf8(methods.data()).split(',');
        names.sort();
        QCOMPARE(names, QStringList({"Add", "Echo", "Greet"}));
    }

    // The method names the request file and the output file too. Each expected piece runs up to
    // "</", so "AddResult>42</" does not match an answer of 420, and it starts after any namespace
    // prefix.
    void sampleRequestsSucceed_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("result");
        QTest::newRow("Add, a whole envelope") << "Add"
                                               << "AddResult>42</";
        QTest::newRow("Echo, a body element") << "Echo"
                                              << "EchoResult>Ahoj, světe!</";
        QTest::newRow("Greet, a body element") << "Greet"
                                               << "GreetResult>Ahoj, Petra!</";
    }

    void sampleRequestsSucceed() {
        QFETCH(QString, method);
        QFETCH(QString, result);
        const auto set = Symbol<quendarix::SetParameterFn>(library_.get(), "SetParameter");
        const QString request =
            QStringLiteral(PLOMIK_BIN_DIR "/samples/requests/%1.xml").arg(method);
        QVERIFY(QFile::exists(request));
        const QString output = work_.filePath(method + QStringLiteral(".xml"));
        // Parameters are set one by one and stay in the library until the call. Each row sets the
        // same four names, so none relies on values that another row left.
        QVERIFY(set("Method", method.toUtf8().constData()) != 0);
        QVERIFY(set("InputFile", request.toUtf8().constData()) != 0);
        QVERIFY(set("OutputFile", output.toUtf8().constData()) != 0);
        QVERIFY(set("Url", demo_->Url().toUtf8().constData()) != 0);
        // Takes no arguments and works from the parameters above, so it has to come after them;
        // the output file is read after it has returned.
        QVERIFY2(Symbol<quendarix::CallWebMethodFn>(library_.get(), "CallWebMethod")() != 0,
                 LastError().constData());
        QFile answer(output);
        QVERIFY(answer.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(answer.readAll());
        QVERIFY2(text.contains(result), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(DemoTest)
#include "test_proxy_demo.moc"
