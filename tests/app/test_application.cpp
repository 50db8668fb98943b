// The application's spine: the guarded modal run of the main dialog, the box that reports what
// ended it, and the release of the client library at shutdown.

#include "Application.h"
#include "BoxWatcher.h"
#include "ControlTable.h"
#include "FakeLibrary.h"
#include "MainDialog.h"
#include "MessageBox.h"
#include "ModalDriver.h"
#include "SourceLines.h"
#include "UserDirs.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>

using namespace plomik;
using namespace plomik::test;

namespace {

QByteArray PositionedText(std::string_view message, const char* file, int line) {
    return "Chyba: " + QByteArray(message.data(), qsizetype(message.size())) + "\nsoubor: " + file +
           " řádek: " + QByteArray::number(line);
}

// Closes the main dialog with Escape once it is up, as the user would.
ModalDriver<MainDialog> EscapeWhenShown() {
    return ModalDriver<MainDialog>(
        [](MainDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
}

} // namespace

// Each test scripts the fake library first, then creates the application, the box watcher and the
// driver, and only then calls InitInstance. That call blocks until the dialog has ended, so
// whatever is to act on the dialog or observe boxes must already be in place.
class ApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("test")); }

    // The title is the last path component, with either slash as separator, less one trailing
    // ".exe".
    void titleFromExecutable_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("installed") << "/usr/bin/Brelim.Tools.Plomik64"
                                   << "Brelim.Tools.Plomik64";
        // Dropping everything after the last dot would leave "Brelim.Tools".
        QTest::newRow("dots are not an extension") << "Brelim.Tools.Plomik64"
                                                   << "Brelim.Tools.Plomik64";
        QTest::newRow(".exe dropped") << "C:\\bin\\Brelim.Tools.Plomik64.exe"
                                      << "Brelim.Tools.Plomik64";
        // The folder goes first, leaving "a.exe.exe"; one suffix is then removed, giving "a.exe".
        QTest::newRow("only one .exe dropped") << "/x/a.exe.exe"
                                               << "a.exe";
    }
    void titleFromExecutable() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(QString::fromStdString(TitleFromExecutable(path.toStdString())), title);
    }

    void escapeClosesWithoutABoxAndFreesTheLibrary() {
        const UserDirs dirs;
        const FakeLibrary fake(PLOMIK_FAKE_FULL);
        fake.Control().interfaces = "A";
        Application application(PLOMIK_FAKE_FULL);
        const BoxWatcher boxes;
        const auto driver = EscapeWhenShown();
        QCOMPARE(application.InitInstance(), 0);
        QVERIFY(driver.Acted());
        QVERIFY(boxes.Boxes().empty());
        QVERIFY(!application.Binding().HasLibrary());
    }

    // Scripts: 0 leaves the fake working, so the library path decides; 1 makes the interface list
    // fail with a text; 2 makes it throw; 3 makes it fail with no text to be had.
    void failureEndsTheDialogWithOneBox_data() {
        QTest::addColumn<QString>("library");
        QTest::addColumn<int>("script"); // what the fake does while the lists are filled
        QTest::addColumn<QByteArray>("text");
        // Expected lines are looked up in the source, so edits elsewhere in that file do not break
        // the test, but the marker text must stay. The raise stands one line below its condition,
        // hence the 1 added.
        const int loadLine = SourceLineOf(QStringLiteral("app/ProxyBinding.cpp"),
                                          QStringLiteral("if (!ProxyLibraryHandle)")) +
                             1;
        const int methodsLookupLine =
            SourceLineOf(QStringLiteral("app/ProxyBinding.cpp"),
                         QStringLiteral("Lookup(lib, \"GetSupportedMethods\"")) +
            1;
        // Nothing is added here: the catch-all reports the position of the RunGuarded call itself,
        // not of the throw.
        const int catchAllLine = SourceLineOf(QStringLiteral("app/Application.cpp"),
                                              QStringLiteral("RunGuarded(text, __FILE__"));
        QTest::newRow("no library")
            << QStringLiteral("/nonexistent/Brelim.Tools.Quendarix_x64.so") << 0
            << PositionedText(kProxyLoadFailure, "ProxyBinding.cpp", loadLine);
        QTest::newRow("missing export: broken, still freed")
            << QString(PLOMIK_FAKE_NO_GET_SUPPORTED_METHODS) << 0
            << PositionedText(kProxyLoadFailure, "ProxyBinding.cpp", methodsLookupLine);
        QTest::newRow("library reports a failure")
            << QString(PLOMIK_FAKE_FULL) << 1 << QByteArray("Služba nedostupná");
        QTest::newRow("something else thrown")
            << QString(PLOMIK_FAKE_FULL) << 2
            << PositionedText(kUnexpectedFailure, "Application.cpp", catchAllLine);
        QTest::newRow("empty library text: no box")
            << QString(PLOMIK_FAKE_FULL) << 3 << QByteArray();
    }
    void failureEndsTheDialogWithOneBox() {
        QFETCH(QString, library);
        QFETCH(int, script);
        QFETCH(QByteArray, text);
        const UserDirs dirs;
        // The fake needs a file that exists even in the "no library" row, so there it opens the
        // full library while the application gets the missing path.
        const FakeLibrary fake(library.startsWith("/nonexistent") ? PLOMIK_FAKE_FULL
                                                                  : library.toStdString());
        fake::Control& c = fake.Control();
        c.interfaces = "A";
        c.failInterfaces = script == 1 || script == 3;
        c.throwFromInterfaces = script == 2;
        c.errorText = "Služba nedostupná";
        // An empty error text is read a second time, so both reads must return 0 for the message
        // to stay empty.
        if (script == 3)
            c.getErrorResults = {0, 0};
        Application application(library.toStdString());
        const BoxWatcher boxes;
        const auto driver = EscapeWhenShown(); // must not be needed: the dialog never comes up
        // The result is 0 after a failure too; only the box tells the two endings apart.
        QCOMPARE(application.InitInstance(), 0);
        QVERIFY(!driver.Acted());
        if (text.isEmpty()) {
            QVERIFY(boxes.Boxes().empty());
        } else {
            // QCOMPARE leaves the function when it fails, so front() is not reached on an empty
            // list.
            QCOMPARE(boxes.Boxes().size(), std::size_t{1});
            const ShownBox& box = boxes.Boxes().front();
            QCOMPARE(box.text, text);
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(box.caption, QString::fromStdString(ApplicationTitle()));
            QVERIFY(!box.hadOwner);
        }
        QVERIFY(!application.Binding().HasLibrary());
    }

    void failedChoiceOfInterfaceEndsTheDialog() {
        const UserDirs dirs;
        const FakeLibrary fake(PLOMIK_FAKE_FULL);
        fake::Control& c = fake.Control();
        c.interfaces = "A,B";
        c.errorText = "Metody nelze načíst";
        Application application(PLOMIK_FAKE_FULL);
        const BoxWatcher boxes;
        const ModalDriver<MainDialog> driver([&](MainDialog& dialog) {
            // Set only once the dialog is up: the methods read while it opens must succeed, so
            // that the failure comes from the change of choice below.
            c.failMethods = true;
            auto* list = qobject_cast<QComboBox*>(dialog.Control(IDC_INTERFACE));
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Down);
        });
        QCOMPARE(application.InitInstance(), 0);
        QVERIFY(driver.Acted());
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        QCOMPARE(boxes.Boxes().front().text, QByteArray("Metody nelze načíst"));
        // The box has no owner even though the dialog had been on screen.
        QVERIFY(!boxes.Boxes().front().hadOwner);
    }
};

QTEST_MAIN(ApplicationTest)
#include "test_application.moc"
