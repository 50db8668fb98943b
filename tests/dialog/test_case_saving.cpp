// "Uložit jako testovací případ…" on the real dialog (a fake library with the seven exports only:
// the entry needs no optional one): the written case read back by the runner's own reader
// (suite/CaseFile), files relative to the case, the last answer kept beside it when asked, and no
// password in the file, neither the form's nor one inside an address.

#include "CaseFiles.h"
#include "CaseSaving.h"
#include "DialogFixture.h"
#include "ModalDriver.h"
#include "PopupDriver.h"
#include "suite/CaseFile.h"
#include "suite/CaseWriter.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

using namespace plomik;
using namespace plomik::test;
namespace fs = std::filesystem;

namespace {

const QString kSaveCase = QStringLiteral("Uložit jako testovací případ…");
const QByteArray kPassword = "tajne-heslo-7Qx";
const QByteArray kProxyPassword = "proxy-heslo-9Zw";

fs::path PathOf(const QString& path) {
    return {QFile::encodeName(path).toStdString()};
}

// The same file, however the path to it is written.
bool SameFile(const fs::path& a, const QString& b) {
    std::error_code error;
    return fs::equivalent(a, PathOf(b), error);
}

// Chooses the file in the save dialog that the entry opens; records what it offered.
struct SavePicker {
    explicit SavePicker(const QString& chosen)
        : driver([this, chosen](QFileDialog& picker) {
              if (offeredName.isEmpty()) {
                  offeredFolder = picker.directory().absolutePath();
                  if (auto* name = picker.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                      offeredName = name->text();
              }
              if (auto* name = picker.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                  name->setText(chosen);
              else
                  picker.selectFile(chosen);
              QMetaObject::invokeMethod(&picker, "accept", Qt::QueuedConnection);
          }) {}
    QString offeredFolder;
    QString offeredName;
    ModalDriver<QFileDialog> driver;
};

} // namespace

class CaseSavingTest : public QObject {
    Q_OBJECT

    QTemporaryDir work_;

private slots:
    void savedCaseReadsBack_data() {
        QTest::addColumn<bool>("answerAtHand");
        QTest::addColumn<QString>("press"); // the button of the question about the answer
        QTest::addColumn<bool>("kept");
        QTest::newRow("no answer yet") << false << QString() << false;
        QTest::newRow("last answer kept") << true << QStringLiteral("&Uložit i odpověď") << true;
        QTest::newRow("last answer declined") << true << QStringLiteral("&Bez odpovědi") << false;
    }
    void savedCaseReadsBack() {
        QFETCH(bool, answerAtHand);
        QFETCH(QString, press);
        QFETCH(bool, kept);
        DialogFixture f;
        f.Fake().interfaces = "Posta";
        f.Fake().methods = "ZalozZasilku";
        f.Start();
        const QString root = work_.filePath(QString::fromLatin1(QTest::currentDataTag()));
        const QString request = root + QStringLiteral("/pozadavky/založ zásilku.xml");
        const QString ticket = root + QStringLiteral("/vstupenky/vstupenka.xml");
        const QString certificate = root + QStringLiteral("/klice/klient.pfx");
        const QString answer = root + QStringLiteral("/vystup/odpoved.xml");
        const QString caseFile = root + QStringLiteral("/testy/zasilka.toml");
        QVERIFY(WriteFile(request, "<p:ZalozZasilku xmlns:p=\"urn:p\"/>"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/testy")));
        f.Edit(IDC_URL).setText(QStringLiteral("https://posta.example/ws"));
        f.Edit(IDC_LOGIN).setText(QStringLiteral("uživatel \"A\""));
        f.Edit(IDC_PASSWORD).setText(QString::fromLatin1(kPassword));
        f.Edit(IDC_REQUEST_FILE).setText(request);
        f.Edit(IDC_RESPONSE_FILE).setText(answer);
        f.Edit(IDC_TICKET_FILE).setText(ticket);
        f.Edit(IDC_CERTIFICATE_FILE).setText(certificate);
        f.Edit(IDC_PROXY).setText(QStringLiteral("http://jan:%1@proxy.local:3128")
                                      .arg(QString::fromLatin1(kProxyPassword)));
        f.Edit(IDC_TIMEOUT).setText(QStringLiteral("30"));
        f.Box(IDC_USE_MTOM).setChecked(true);
        f.Box(IDC_HTTP_BASIC).setChecked(true);
        const QByteArray answerBytes = "<a><b>odpověď</b></a>";
        if (answerAtHand) {
            QVERIFY(WriteFile(answer, answerBytes));
            const ActionBoxWatcher boxes;
            f.Run();
            QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        }

        SavePicker picker(caseFile);
        const ActionBoxWatcher boxes(press);
        MenuEntries(
            [&] { QTest::keyClick(&f.Edit(IDC_REQUEST_FILE), Qt::Key_F10, Qt::ShiftModifier); },
            kSaveCase);
        QVERIFY(picker.driver.Acted());
        QCOMPARE(picker.offeredFolder, QFileInfo(request).absolutePath());
        QCOMPARE(picker.offeredName, QStringLiteral("ZalozZasilku.toml"));
        // The question about the answer (only with one at hand), then the closing information.
        QCOMPARE(boxes.Boxes().size(), std::size_t(answerAtHand ? 2 : 1));
        if (answerAtHand) {
            // Enter keeps the answer, Escape leaves it out.
            QCOMPARE(boxes.Boxes().front().defaultButton, QStringLiteral("&Uložit i odpověď"));
            QCOMPARE(boxes.Boxes().front().escapeButton, QStringLiteral("&Bez odpovědi"));
        }
        QCOMPARE(boxes.Boxes().back().icon, QMessageBox::Information);
        QVERIFY2(boxes.Boxes().back().text.contains(QStringLiteral("Proxy")),
                 qPrintable(boxes.Boxes().back().text));

        const QByteArray text = ReadAll(caseFile);
        QVERIFY(!text.contains(kPassword));
        QVERIFY(!text.contains(kProxyPassword));
        QVERIFY(!text.contains("Pwd"));
        QVERIFY(!text.contains("OutputFile"));
        // Files relative to the case, so that the folder can move as a whole.
        QVERIFY2(text.contains("../pozadavky/"), text.constData());
        QVERIFY(!text.contains(root.toUtf8()));

        const suite::Case read = suite::LoadCase(PathOf(caseFile));
        QCOMPARE(read.interfaceName, std::string("Posta"));
        QCOMPARE(read.method, std::string("ZalozZasilku"));
        QVERIFY(read.requestFile && SameFile(*read.requestFile, request));
        const auto value = [&](const char* name) {
            const auto found = read.parameters.find(name);
            return found == read.parameters.end() ? std::string("(none)") : found->second.value;
        };
        QCOMPARE(value("Url"), std::string("https://posta.example/ws"));
        QCOMPARE(value("User"), std::string("uživatel \"A\""));
        QCOMPARE(value("Proxy"), std::string("http://jan@proxy.local:3128"));
        QCOMPARE(value("Timeout"), std::string("30"));
        QCOMPARE(value("UseMtom"), std::string("true"));
        QCOMPARE(value("PasswordSecurity"), std::string("Http-basic"));
        // Defaults and empty fields are left to the library (and to a suite or environment file).
        QCOMPARE(value("UseMtomFiles"), std::string("(none)"));
        QCOMPARE(value("MaxMessageSize"), std::string("(none)"));
        QCOMPARE(value("RequestBinaryFile"), std::string("(none)"));
        const suite::ParameterValue& ticketValue = read.parameters.at("TicketFile");
        QVERIFY(fs::path(ticketValue.value).is_relative());
        QCOMPARE(fs::absolute(ticketValue.folder / ticketValue.value).lexically_normal(),
                 PathOf(ticket));
        const suite::ParameterValue& certificateValue = read.parameters.at("CertificateFile");
        QCOMPARE(fs::absolute(certificateValue.folder / certificateValue.value).lexically_normal(),
                 PathOf(certificate));
        QCOMPARE(read.expect.outcome.outcome, suite::Outcome::Success);
        const QString keptFile = root + QStringLiteral("/testy/zasilka-odpoved.xml");
        QCOMPARE(read.expect.sameAs.has_value(), kept);
        QCOMPARE(QFileInfo::exists(keptFile), kept);
        if (kept) {
            QVERIFY(SameFile(*read.expect.sameAs, keptFile));
            QCOMPARE(ReadAll(keptFile), answerBytes);
        }
    }

    // Every spelling of an address that libcurl reads with a user and password loses the
    // password in the case file; addresses without one stay as they are.
    void addressesLoseTheirPassword_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("written");
        QTest::newRow("two slashes") << "http://jan:heslo@proxy:3128"
                                     << "http://jan@proxy:3128";
        QTest::newRow("one slash") << "http:/jan:heslo@proxy/x"
                                   << "http:/jan@proxy/x";
        QTest::newRow("three slashes, capitals") << "HTTPS:///jan:heslo@proxy"
                                                 << "HTTPS:///jan@proxy";
        QTest::newRow("no slash") << "http:jan:heslo@proxy"
                                  << "http:jan@proxy";
        QTest::newRow("no scheme") << "jan:heslo@proxy:3128"
                                   << "jan@proxy:3128";
        QTest::newRow("another scheme") << "socks5://jan:heslo@proxy"
                                        << "socks5://jan@proxy";
        QTest::newRow("user only") << "http://jan@proxy:3128"
                                   << "http://jan@proxy:3128";
        QTest::newRow("host and port") << "proxy.local:3128"
                                       << "proxy.local:3128";
        QTest::newRow("@ in the path") << "http://proxy/a@b:c"
                                       << "http://proxy/a@b:c";
    }
    void addressesLoseTheirPassword() {
        QFETCH(QString, address);
        QFETCH(QString, written);
        suite::CaseDraft draft;
        draft.file = "/tmp/pripad.toml";
        draft.interfaceName = "Posta";
        draft.method = "Zaloz";
        draft.request = "/tmp/pozadavek.xml";
        draft.parameters["Proxy"] = address.toStdString();
        const suite::WrittenCase result = suite::CaseFileText(draft);
        QVERIFY2(!QByteArray::fromStdString(result.text).contains("heslo"), result.text.c_str());
        QVERIFY2(
            QByteArray::fromStdString(result.text).contains("Proxy = '" + written.toUtf8() + "'") ||
                QByteArray::fromStdString(result.text)
                    .contains("Proxy = \"" + written.toUtf8() + "\""),
            result.text.c_str());
        QCOMPARE(result.withoutPassword.empty(), address == written);
    }

    void answerIsOfferedOnlyAsTheLastCallLeftIt_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("unchanged") << QString();
        QTest::newRow("answer file changed since") << QStringLiteral("file");
        QTest::newRow("another method") << QStringLiteral("method");
        QTest::newRow("the call failed") << QStringLiteral("failed");
    }
    void answerIsOfferedOnlyAsTheLastCallLeftIt() {
        QFETCH(QString, change);
        DialogFixture f;
        f.Fake().interfaces = "A";
        f.Fake().methods = "m1,m2";
        f.Start();
        const QString root = work_.filePath(QStringLiteral("offer-") + QTest::currentDataTag());
        const QString request = root + QStringLiteral("/r.xml");
        const QString answer = root + QStringLiteral("/o.xml");
        QVERIFY(WriteFile(request, "<r/>"));
        QVERIFY(WriteFile(answer, "<o/>"));
        f.Choose(IDC_METHOD, 0);
        f.Edit(IDC_REQUEST_FILE).setText(request);
        f.Edit(IDC_RESPONSE_FILE).setText(answer);
        f.Fake().failCall = change == QStringLiteral("failed");
        f.Fake().errorText = "volání selhalo";
        {
            const ActionBoxWatcher boxes;
            f.Run();
        }
        if (change == QStringLiteral("file")) {
            // The same size, so that only the modification time tells the change.
            QVERIFY(WriteFile(answer, "<p/>"));
            QFile changed(answer);
            QVERIFY(changed.open(QIODevice::ReadWrite));
            QVERIFY(changed.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                        QFileDevice::FileModificationTime));
        }
        if (change == QStringLiteral("method")) {
            f.Choose(IDC_METHOD, 1);
            f.Edit(IDC_REQUEST_FILE).setText(request);
        }
        SavePicker picker(root + QStringLiteral("/c.toml"));
        const ActionBoxWatcher boxes(QStringLiteral("&Uložit i odpověď"));
        MenuEntries(
            [&] { QTest::keyClick(&f.Edit(IDC_REQUEST_FILE), Qt::Key_F10, Qt::ShiftModifier); },
            kSaveCase);
        QVERIFY(picker.driver.Acted());
        const bool offered = change.isEmpty();
        QCOMPARE(boxes.Boxes().size(), std::size_t(offered ? 2 : 1));
        QCOMPARE(QFileInfo::exists(root + QStringLiteral("/c-odpoved.xml")), offered);
        QCOMPARE(
            suite::LoadCase(PathOf(root + QStringLiteral("/c.toml"))).expect.sameAs.has_value(),
            offered);
    }

    void formThatMakesNoCase_data() {
        QTest::addColumn<bool>("method");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("chosen"); // empty: no save dialog is expected
        QTest::addColumn<QString>("reason");
        QTest::newRow("no method") << false << QStringLiteral("r.xml") << QString()
                                   << QStringLiteral("nejprve vyberte webové rozhraní a metodu");
        QTest::newRow("no request") << true << QString() << QString()
                                    << QStringLiteral("testovací případ potřebuje požadavek");
        QTest::newRow("request not there")
            << true << QStringLiteral("chybi.xml") << QString() << QStringLiteral("neexistuje");
        QTest::newRow("named as a suite file")
            << true << QStringLiteral("r.xml") << QStringLiteral("suite.toml")
            << QStringLiteral("patří souboru sady");
    }
    void formThatMakesNoCase() {
        QFETCH(bool, method);
        QFETCH(QString, request);
        QFETCH(QString, chosen);
        QFETCH(QString, reason);
        DialogFixture f;
        f.Fake().interfaces = "A";
        f.Fake().methods = "m";
        f.Start();
        const QString root = work_.filePath(QStringLiteral("none-") + QTest::currentDataTag());
        QVERIFY(WriteFile(root + QStringLiteral("/r.xml"), "<r/>"));
        if (method)
            f.Choose(IDC_METHOD, 0);
        else
            f.List(IDC_METHOD).setCurrentIndex(-1);
        f.Edit(IDC_REQUEST_FILE).setText(request.isEmpty() ? QString() : root + u'/' + request);
        std::unique_ptr<SavePicker> picker;
        if (!chosen.isEmpty())
            picker = std::make_unique<SavePicker>(root + u'/' + chosen);
        const ActionBoxWatcher boxes;
        MenuEntries(
            [&] { QTest::keyClick(&f.Edit(IDC_REQUEST_FILE), Qt::Key_F10, Qt::ShiftModifier); },
            kSaveCase);
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        QVERIFY2(boxes.Boxes()[0].text.contains(reason), qPrintable(boxes.Boxes()[0].text));
        QCOMPARE(boxes.Boxes()[0].icon, QMessageBox::Warning);
        if (picker)
            QVERIFY(picker->driver.Acted());
        QCOMPARE(QDir(root).entryList({QStringLiteral("*.toml")}), QStringList());
    }
};

QTEST_MAIN(CaseSavingTest)
#include "test_case_saving.moc"
