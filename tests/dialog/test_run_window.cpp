// The window of "Spustit testy…" as a user has it: the real plomik as its child, the real client
// library, python3-spyne on 127.0.0.1 and case files in a temporary folder. The states of the
// cases as they run, "Zastavit" after the running case, the reports saved and read back, the
// answer opened beside what was expected, the password handed over, the keyboard and names; and
// from the dialog, the entry and a clear word when plomik is not beside the tool.
//
// With PLOMIK_SCREENS set to a folder, the window after a run with a passed and a failed case is
// saved there as run-window.png, for a person to look at (run under xvfb-run).

#include "AnswerViewer.h"
#include "CaseFiles.h"
#include "DialogFixture.h"
#include "ModalDriver.h"
#include "Peers.h"
#include "PopupDriver.h"
#include "TestRunWindow.h"

#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace plomik;
using namespace plomik::test;
using quendarix::peers::SoapPeer;
using quendarix::peers::SoapVersion;

namespace {

constexpr int kRunTimeoutMs = 60'000;

// A case of the peer's service: the method, its request and what to add (expectations, keys).
QByteArray PeerCase(const QString& url, const QByteArray& method, const QByteArray& request,
                    const QByteArray& more = {}) {
    return "interface = \"PeerService\"\nmethod = \"" + method + "\"\nrequest_text = '" + request +
           "'\n" + more + "\n[parameters]\nUrl = \"" + url.toUtf8() + "\"\n";
}

QByteArray Echo(const QByteArray& text) {
    return "<p:Echo xmlns:p=\"urn:quendarix:peer\"><p:text>" + text + "</p:text></p:Echo>";
}

const QByteArray kSleep =
    "<p:Sleep xmlns:p=\"urn:quendarix:peer\"><p:seconds>2</p:seconds></p:Sleep>";

QStringList States(const TestRunWindow& window) {
    QStringList states;
    for (int row = 0; row < window.CaseCount(); ++row)
        states << CaseStateText(window.StateOf(row));
    return states;
}

QString Cell(const TestRunWindow& window, int row, int column) {
    const auto* table = window.findChild<QTableWidget*>(QStringLiteral("caseTable"));
    const QTableWidgetItem* item = table->item(row, column);
    return item == nullptr ? QString() : item->text();
}

QPushButton& ButtonOf(const TestRunWindow& window, const char* name) {
    return *window.findChild<QPushButton*>(QString::fromLatin1(name));
}

bool WaitForEnd(TestRunWindow& window) {
    if (!window.IsRunning())
        return true;
    QSignalSpy ended(&window, &TestRunWindow::RunEnded);
    return ended.wait(kRunTimeoutMs);
}

// Chooses `file` in the save dialog that the code opens.
ModalDriver<QFileDialog> SaveAs(const QString& file) {
    return ModalDriver<QFileDialog>([file](QFileDialog& picker) {
        if (auto* name = picker.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(file);
        else
            picker.selectFile(file);
        QMetaObject::invokeMethod(&picker, "accept", Qt::QueuedConnection);
    });
}

} // namespace

class RunWindowTest : public QObject {
    Q_OBJECT

    UserDirs dirs_;
    QTemporaryDir work_;
    std::unique_ptr<SoapPeer> peer_;
    int folders_ = 0;

    QString NewFolder() { return work_.filePath(QStringLiteral("suite%1").arg(++folders_)); }

    std::unique_ptr<TestRunWindow> Window(const QByteArray& password = {}) const {
        auto window = std::make_unique<TestRunWindow>(
            QStringLiteral(PLOMIK_CLI), [password] { return password; }, nullptr);
        window->show();
        return window;
    }

private slots:
    void initTestCase() {
        peer_ = std::make_unique<SoapPeer>(SoapVersion::Soap11);
        QVERIFY2(peer_->IsRunning(), qPrintable(peer_->Error()));
        const QString services = dirs_.ConfigHome() + QStringLiteral("/Brelim/services");
        QVERIFY(QDir().mkpath(services));
        QVERIFY(peer_->SaveWsdl(services + QStringLiteral("/peer.wsdl")));
        qunsetenv("PLOMIK_PASSWORD");
    }

    // Each state as it comes, the message of a failure, the answer beside what was expected,
    // the reports saved where the user chose and read back.
    void casesReportsAndAnswers() {
        const QString folder = NewFolder();
        const QString url = peer_->Url();
        const QByteArray ns = "[namespaces]\np = \"urn:quendarix:peer\"\n";
        QVERIFY(WriteFile(folder + QStringLiteral("/1-prosel.toml"),
                          PeerCase(url, "Echo", Echo("Ahoj"),
                                   ns + "[[expect.xpath]]\npath = \"//p:EchoResult\"\n"
                                        "equals = \"Ahoj\"")));
        QVERIFY(WriteFile(folder + QStringLiteral("/2-selhal.toml"),
                          PeerCase(url, "Echo", Echo("Ahoj"),
                                   ns + "[[expect.xpath]]\npath = \"//p:EchoResult\"\n"
                                        "equals = \"Nazdar\"")));
        QVERIFY(WriteFile(folder + QStringLiteral("/3-chyba.toml"),
                          PeerCase(url, "Echo", Echo("${neznama}"))));
        QVERIFY(WriteFile(folder + QStringLiteral("/4-preskocen.toml"),
                          PeerCase(url, "Echo", Echo("x"), "skip = \"zatím ne\"")));
        const auto window = Window();
        window->SetPath(folder);
        QTest::mouseClick(&ButtonOf(*window, "startRun"), Qt::LeftButton);
        QVERIFY(window->IsRunning());
        QVERIFY(WaitForEnd(*window));
        const QString suite = QFileInfo(folder).fileName();
        QCOMPARE(window->CaseCount(), 4);
        QCOMPARE(States(*window), (QStringList{"prošel", "selhal", "chyba", "přeskočen"}));
        QCOMPARE(Cell(*window, 0, 0), suite + QStringLiteral("/1-prosel"));
        QVERIFY(Cell(*window, 0, 2).endsWith(QStringLiteral(" s")));
        QVERIFY2(Cell(*window, 1, 3).contains(QStringLiteral("Nazdar")),
                 qPrintable(Cell(*window, 1, 3)));
        QVERIFY(Cell(*window, 2, 3).contains(QStringLiteral("neznama")));
        QCOMPARE(Cell(*window, 3, 3), QStringLiteral("zatím ne"));
        const auto* progress = window->findChild<QProgressBar*>(QStringLiteral("runProgress"));
        QCOMPARE(progress->value(), 4);
        QCOMPARE(progress->maximum(), 4);
        QVERIFY(window->findChild<QLabel*>(QStringLiteral("runStatus"))
                    ->text()
                    .endsWith(QStringLiteral("Prošlo: 1, selhalo: 1, chyby: 1, přeskočeno: 1.")));

        if (const QByteArray screens = qgetenv("PLOMIK_SCREENS"); !screens.isEmpty()) {
            window->resize(900, 560);
            QTest::qWait(200);
            window->grab().save(QString::fromLocal8Bit(screens) +
                                QStringLiteral("/run-window.png"));
        }

        // Double-click on the failed case: its answer in the viewer, what was expected beside.
        auto* table = window->findChild<QTableWidget*>(QStringLiteral("caseTable"));
        const QRect cell = table->visualItemRect(table->item(1, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        const auto viewers = window->findChildren<AnswerViewer*>();
        QCOMPARE(viewers.size(), 1);
        QVERIFY(viewers.front()->isVisible());
        const QString shown = viewers.front()->ShownText();
        QVERIFY2(shown.contains(QStringLiteral("EchoResult>Ahoj<")), qPrintable(shown));
        const QString details =
            window->findChild<QPlainTextEdit*>(QStringLiteral("caseDetails"))->toPlainText();
        QVERIFY2(details.contains(QStringLiteral("očekáváno: „Nazdar“")), qPrintable(details));
        QVERIFY(details.contains(QStringLiteral("přišlo:    „Ahoj“")));
        // A case without an answer says so.
        {
            const ActionBoxWatcher boxes;
            table->setCurrentCell(3, 0);
            QTest::keyClick(table, Qt::Key_Return);
            QCOMPARE(boxes.Boxes().size(), std::size_t{1});
            QVERIFY(boxes.Boxes()[0].text.contains(QStringLiteral("nemá uloženou odpověď")));
        }

        // The reports, where the user chose; read back.
        const QString junit = work_.filePath(QStringLiteral("zprava.xml"));
        const QString html = work_.filePath(QStringLiteral("zprava.html"));
        {
            const auto driver = SaveAs(junit);
            QTest::mouseClick(&ButtonOf(*window, "saveJUnit"), Qt::LeftButton);
            QVERIFY(driver.Acted());
        }
        {
            const auto driver = SaveAs(html);
            QTest::mouseClick(&ButtonOf(*window, "saveHtml"), Qt::LeftButton);
            QVERIFY(driver.Acted());
        }
        const QByteArray report = ReadAll(junit);
        QCOMPARE(report.count("<testcase "), 4);
        QCOMPARE(report.count("<failure "), 1);
        QCOMPARE(report.count("<error "), 1);
        QCOMPARE(report.count("<skipped"), 1);
        QVERIFY(ReadAll(html).contains("2-selhal"));
    }

    // "Zastavit" while the second case runs: it finishes, the third never starts, the reports
    // hold what ran; the window answers meanwhile.
    void stopAfterTheRunningCase() {
        const QString folder = NewFolder();
        const QString url = peer_->Url();
        QVERIFY(WriteFile(folder + QStringLiteral("/1.toml"), PeerCase(url, "Echo", Echo("a"))));
        QVERIFY(WriteFile(folder + QStringLiteral("/2.toml"), PeerCase(url, "Sleep", kSleep)));
        QVERIFY(WriteFile(folder + QStringLiteral("/3.toml"), PeerCase(url, "Echo", Echo("c"))));
        const auto window = Window();
        window->SetPath(folder);
        window->Start();
        QTRY_COMPARE_WITH_TIMEOUT(States(*window), (QStringList{"prošel", "běží", "čeká"}),
                                  kRunTimeoutMs);
        // plomik makes a case's answer folder just before its call.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(window->AnswersFolder() + u'/' +
                                           QFileInfo(folder).fileName() + QStringLiteral("/2"))
                                     .isDir(),
                                 kRunTimeoutMs);
        QPushButton& stop = ButtonOf(*window, "stopRun");
        QVERIFY(stop.isEnabled());
        QTest::mouseClick(&stop, Qt::LeftButton);
        QVERIFY(!stop.isEnabled());
        QVERIFY(window->IsRunning()); // the sleeping case is still running, the window is not
        QVERIFY(WaitForEnd(*window));
        QCOMPARE(States(*window), (QStringList{"prošel", "prošel", "nespuštěn"}));
        QVERIFY(window->findChild<QLabel*>(QStringLiteral("runStatus"))
                    ->text()
                    .startsWith(QStringLiteral("Zastaveno")));
        const QByteArray report = ReadAll(window->JUnitReport());
        QCOMPARE(report.count("<testcase "), 2);
        QVERIFY(ReadAll(window->HtmlReport()).trimmed().endsWith("</html>"));
        QVERIFY(ButtonOf(*window, "startRun").isEnabled());
    }

    // The form's password reaches plomik (through its input), and only that one: a password in
    // the tool's own environment is not taken.
    void passwordOfTheForm_data() {
        QTest::addColumn<bool>("formHasIt");
        QTest::addColumn<bool>("environmentHasIt");
        QTest::addColumn<QString>("state");
        QTest::newRow("the form's") << true << false << QStringLiteral("prošel");
        QTest::newRow("only the tool's environment") << false << true << QStringLiteral("selhal");
        QTest::newRow("none") << false << false << QStringLiteral("selhal");
    }
    void passwordOfTheForm() {
        QFETCH(bool, formHasIt);
        QFETCH(bool, environmentHasIt);
        QFETCH(QString, state);
        const QString folder = NewFolder();
        const QByteArray user = peer_->User().user.toUtf8();
        const QByteArray password = peer_->User().password.toUtf8();
        QVERIFY(WriteFile(folder + QStringLiteral("/kdo.toml"),
                          "interface = \"PeerService\"\nmethod = \"CheckUser\"\n"
                          "request_text = '<p:CheckUser xmlns:p=\"urn:quendarix:peer\"/>'\n"
                          "[parameters]\nUrl = \"" +
                              peer_->Url().toUtf8() + "\"\nUser = \"" + user +
                              "\"\nPasswordSecurity = \"Plain-text\"\n"));
        if (environmentHasIt)
            qputenv("PLOMIK_PASSWORD", password);
        const auto window = Window(formHasIt ? password : QByteArray());
        window->SetPath(folder + QStringLiteral("/kdo.toml"));
        window->Start();
        const bool ended = WaitForEnd(*window);
        qunsetenv("PLOMIK_PASSWORD");
        QVERIFY(ended);
        QCOMPARE(States(*window), QStringList{state});
        QVERIFY(!ReadAll(window->JUnitReport()).contains(password));
    }

    // What cannot start is said before anything runs.
    void nothingToRun_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("said");
        QTest::newRow("empty path") << QString() << QStringLiteral("nejprve zadejte");
        QTest::newRow("no such path")
            << QStringLiteral("/neni/tu.toml") << QStringLiteral("neexistuje");
    }
    void nothingToRun() {
        QFETCH(QString, path);
        QFETCH(QString, said);
        const auto window = Window();
        window->SetPath(path);
        const ActionBoxWatcher boxes;
        window->Start();
        QVERIFY(!window->IsRunning());
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        QVERIFY2(boxes.Boxes()[0].text.contains(said), qPrintable(boxes.Boxes()[0].text));
    }

    void emptyFolderSaysSo() {
        const QString folder = NewFolder();
        QVERIFY(QDir().mkpath(folder));
        const auto window = Window();
        window->SetPath(folder);
        window->Start();
        QVERIFY(WaitForEnd(*window));
        QCOMPARE(window->CaseCount(), 0);
        const QString status = window->findChild<QLabel*>(QStringLiteral("runStatus"))->text();
        QVERIFY2(status.contains(QStringLiteral("není žádný testovací případ")),
                 qPrintable(status));
        QVERIFY(window->JUnitReport().isEmpty());
    }

    // The dialog's entry opens one window; the tests' folder has no plomik beside it, which the
    // window says in plain words when a run is asked for.
    void entryOfTheDialogAndAMissingPlomik() {
        DialogFixture f;
        f.Fake().interfaces = "Sluzba";
        MainDialog& dialog = f.Start();
        dialog.show();
        for (int time = 0; time < 2; ++time)
            MenuEntries(
                [&] { QTest::keyClick(&f.List(IDC_INTERFACE), Qt::Key_F10, Qt::ShiftModifier); },
                QStringLiteral("Spustit testy…"));
        const auto windows =
            dialog.findChildren<TestRunWindow*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(windows.size(), 1);
        TestRunWindow& window = *windows.front();
        QVERIFY(window.isVisible());
        QVERIFY(!window.isModal());
        window.SetPath(work_.path());
        const ActionBoxWatcher boxes;
        QTest::mouseClick(&ButtonOf(window, "startRun"), Qt::LeftButton);
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        QVERIFY2(boxes.Boxes()[0].text.startsWith(
                     QStringLiteral("Program plomik, který testy spouští, nebyl nalezen: ") +
                     QDir::toNativeSeparators(QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/plomik"))),
                 qPrintable(boxes.Boxes()[0].text));
        QVERIFY(!window.IsRunning());
    }

    // As the rest of the dialog: a mnemonic each (none twice), every field named by its label
    // and for assistive technology, and Tab in reading order.
    void keyboardAndNames() {
        const auto window = Window();
        QStringList keys;
        for (const auto* button : window->findChildren<QPushButton*>()) {
            const qsizetype amp = button->text().indexOf(u'&');
            QVERIFY2(amp >= 0, qPrintable(button->text()));
            keys << button->text().mid(amp + 1, 1).toLower();
        }
        for (const auto* label : window->findChildren<QLabel*>()) {
            if (label->buddy() == nullptr)
                continue;
            const qsizetype amp = label->text().indexOf(u'&');
            QVERIFY2(amp >= 0, qPrintable(label->text()));
            keys << label->text().mid(amp + 1, 1).toLower();
            QVERIFY(!label->buddy()->accessibleName().isEmpty());
        }
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
        for (const char* name : {"runProgress", "runStatus", "caseTable", "caseDetails"})
            QVERIFY(!window->findChild<QWidget*>(QString::fromLatin1(name))
                         ->accessibleName()
                         .isEmpty());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_V, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(),
                 window->findChild<QWidget*>(QStringLiteral("caseTable")));

        QStringList order;
        QWidget* first = window->findChild<QWidget*>(QStringLiteral("testPath"));
        QWidget* at = first;
        do {
            if (at->isEnabled() && (at->focusPolicy() & Qt::TabFocus) != 0 &&
                !at->objectName().isEmpty() && at->window() == window.get())
                order << at->objectName();
            at = at->nextInFocusChain();
        } while (at != first && order.size() < 40);
        QCOMPARE(order, (QStringList{"testPath", "chooseCase", "chooseFolder", "startRun",
                                     "caseTable", "caseDetails", "closeWindow"}));
    }
};

QTEST_MAIN(RunWindowTest)
#include "test_run_window.moc"
