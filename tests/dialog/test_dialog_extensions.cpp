// What the dialog adds around its controls, on the real dialog with fake client libraries: the
// entries that the library's optional exports offer (request template, service import), the
// mark of skipped service files, the answer viewer after a run, and what assistive technology
// sees and does (names, the exclusive boxes through the toggle action).

#include "AddServiceDialog.h"
#include "AnswerViewer.h"
#include "DialogFixture.h"
#include "ModalDriver.h"
#include "PopupDriver.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace plomik;
using namespace plomik::test;

namespace {

// Menu entries are looked up by their full text, both in the QStringList comparisons and when
// MenuEntries is told which one to choose, so these strings must match the dialog's letter for
// letter, the single ellipsis character included.
const QString kTemplateEntry = QStringLiteral("Vytvořit vzor požadavku…");
const QString kImportEntry = QStringLiteral("Přidat službu z adresy…");
// Need no optional export: in the request's and the interface list's menus with every library.
const QString kSaveCaseText = QStringLiteral("Uložit jako testovací případ…");
const QString kRunTestsText = QStringLiteral("Spustit testy…");
// Serves twice: as the button ActionBoxWatcher is told about and as the text expected among a
// box's buttons.
const QString kShowAnswerButton = QStringLiteral("Zobrazit odpověď");

// A right click on the widget, as the mouse gives it.
void RightClick(QWidget& widget) {
    // The event carries the same point twice, in the widget's own coordinates and on the screen,
    // because a handler may use the first to find what was clicked and the second to place its
    // menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, widget.rect().center(),
                            widget.mapToGlobal(widget.rect().center()));
    // sendEvent delivers at once and does not take ownership, which is why the event can live on
    // the stack; postEvent would need one from the heap.
    QApplication::sendEvent(&widget, &event);
}

// The menu key, as the window system hands it to the focused widget.
void MenuKey(QWidget& widget) {
    // Differs from RightClick in the reason alone, so a handler that answers just to the mouse
    // would fail the keyboard checks.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, widget.rect().center(),
                            widget.mapToGlobal(widget.rect().center()));
    QApplication::sendEvent(&widget, &event);
}

// Sends real key events instead of a ready context menu event, so it also covers the step that
// turns the key combination into a menu.
void ShiftF10(QWidget& widget) {
    QTest::keyClick(&widget, Qt::Key_F10, Qt::ShiftModifier);
}

// An unreadable file gives a marker instead of empty bytes, so a missing file cannot pass for an
// empty one and the failed comparison shows what happened.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// True only if the file opened and took all the bytes; a failed write returns -1, which equals no
// size. The destructor closes the file on return, so its content can be read by the time the
// dialog looks for it.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The open answer viewers of the dialog.
QList<AnswerViewer*> Viewers(const MainDialog& dialog) {
    // Relies on the viewers being direct children of the dialog; one created with another parent
    // would not be counted here.
    return dialog.findChildren<AnswerViewer*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

// Qt Test runs each private slot as a test, and one with a partner ending in _data once per row. A
// test sets up the fake library, starts the dialog through its own DialogFixture and then reads
// back the recorded calls. Menus, windows and message boxes hold up the code that opens them, so a
// ModalDriver or ActionBoxWatcher has to exist before the action that brings them up.
class DialogExtensionsTest : public QObject {
    Q_OBJECT
private slots:
    // Template and import also come alone, so an entry tied to the wrong export fails a row that
    // the library with all three would let pass. The report export adds no menu entry, hence two
    // times false in the last row.
    void entriesFollowTheLibrary_data() {
        QTest::addColumn<QString>("library");
        QTest::addColumn<bool>("offersTemplate");
        QTest::addColumn<bool>("offersImport");
        QTest::newRow("the seven only") << QStringLiteral(PLOMIK_FAKE_FULL) << false << false;
        QTest::newRow("all three optional")
            << QStringLiteral(PLOMIK_FAKE_EXTENSIONS) << true << true;
        QTest::newRow("template only")
            << QStringLiteral(PLOMIK_FAKE_WITH_REQUEST_TEMPLATE) << true << false;
        QTest::newRow("import only")
            << QStringLiteral(PLOMIK_FAKE_WITH_IMPORT_SERVICE) << false << true;
        QTest::newRow("report only")
            << QStringLiteral(PLOMIK_FAKE_WITH_CATALOGUE_REPORT) << false << false;
    }
    // Opens the same menus by mouse, menu key and Shift+F10 and compares their entries with what
    // the row's library exports.
    void entriesFollowTheLibrary() {
        QFETCH(QString, library);
        QFETCH(bool, offersTemplate);
        QFETCH(bool, offersImport);
        DialogFixture f(library.toStdString());
        f.Fake().interfaces = "A";
        f.Fake().methods = "m";
        MainDialog& dialog = f.Start();
        dialog.show();
        QWidget& edit = f.Edit(IDC_REQUEST_FILE);
        QWidget& browse = *dialog.Control(IDC_BROWSE_REQUEST_FILE);
        QWidget& interfaces = f.List(IDC_INTERFACE);

        // The edit keeps its own entries (copy, paste, ...) whatever the library offers.
        const QStringList editMenu = MenuEntries([&] { RightClick(edit); });
        // The dialog itself adds at most two entries to this menu, the template and the test case,
        // so more than three means that entries of the edit itself are still there.
        QVERIFY(editMenu.size() > 3);
        QCOMPARE(editMenu.contains(kTemplateEntry), offersTemplate);
        QVERIFY(editMenu.endsWith(kSaveCaseText));
        // The button has no menu entries of its own, so here the whole list is compared, order
        // included. For the library with the template that is the template first and the test case
        // second.
        QCOMPARE(MenuEntries([&] { RightClick(browse); }),
                 (offersTemplate ? QStringList{kTemplateEntry, kSaveCaseText}
                                 : QStringList{kSaveCaseText}));
        QCOMPARE(
            MenuEntries([&] { RightClick(interfaces); }),
            (offersImport ? QStringList{kImportEntry, kRunTestsText} : QStringList{kRunTestsText}));
        // The keyboard ways: the menu key and Shift+F10.
        for (QWidget* widget : {&edit, &browse}) {
            QCOMPARE(MenuEntries([&] { MenuKey(*widget); }).contains(kTemplateEntry),
                     offersTemplate);
            QCOMPARE(MenuEntries([&] { ShiftF10(*widget); }).contains(kTemplateEntry),
                     offersTemplate);
        }
        QCOMPARE(MenuEntries([&] { ShiftF10(interfaces); }).contains(kImportEntry), offersImport);
        // Nothing was asked of the library by the menus themselves.
        QVERIFY(f.CallsOf("GetRequestTemplate").empty());
        // The fake records its calls, so an empty list proves that opening a menu without choosing
        // anything never reaches the export.
        QVERIFY(f.CallsOf("ImportService").empty());
    }

    // Follows the template from the menu entry through the file picker and the library call to the
    // written file and the request field.
    void templateIsWrittenAndItsPathPutIntoTheField() {
        DialogFixture f(PLOMIK_FAKE_EXTENSIONS);
        f.Fake().interfaces = "Sluzba";
        f.Fake().methods = "ZalozZasilku";
        // Larger than the first buffer: the binding asks again with the size it was told.
        const std::string body = "<p:ZalozZasilku xmlns:p=\"urn:x\">" +
                                 std::string(std::size_t{100} * 1024, 'x') + "</p:ZalozZasilku>";
        // The text has 102400 filler bytes and 49 bytes of tags, 102449 in all, well above the
        // 65536 offered in the first call.
        f.Fake().requestTemplate = body;
        f.Start();
        QTemporaryDir folder;
        // The old path gives the picker its starting folder, while the offered name comes from the
        // chosen method: the test expects ZalozZasilku.xml, not stary.xml.
        f.Edit(IDC_REQUEST_FILE).setText(folder.filePath(QStringLiteral("stary.xml")));
        QString offeredFolder;
        QString offeredName;
        // Starts with the value the test does not expect, so the check below fails if the driver
        // never ran.
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        const QString chosen = folder.filePath(QStringLiteral("vzor žádosti.xml"));
        const ModalDriver<QFileDialog> driver([&](QFileDialog& picker) {
            mode = picker.acceptMode();
            offeredFolder = picker.directory().absolutePath();
            // This is the object name of the name field in Qt's own file dialog. A picker without
            // such a field gets the path through selectFile instead, and then no offered name is
            // recorded.
            auto* name = picker.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // Keeps the first text seen, so a further call of this function could not record the
            // path typed below as the name the dialog offered.
            if (name != nullptr && offeredName.isEmpty())
                offeredName = name->text();
            if (name != nullptr)
                name->setText(chosen);
            else
                picker.selectFile(chosen);
            // accept is protected in QFileDialog, so it is called by name through the meta-object.
            // Queued, it runs from the picker's event loop after this function has returned, not
            // while the picker is still being changed.
            QMetaObject::invokeMethod(&picker, "accept", Qt::QueuedConnection);
        });
        const ActionBoxWatcher boxes;
        MenuEntries([&] { RightClick(f.Edit(IDC_REQUEST_FILE)); }, kTemplateEntry);
        QVERIFY(driver.Acted());
        QVERIFY(boxes.Boxes().empty());
        QCOMPARE(mode, QFileDialog::AcceptSave);
        QCOMPARE(offeredFolder, QDir(folder.path()).absolutePath());
        QCOMPARE(offeredName, QStringLiteral("ZalozZasilku.xml"));
        // Compares all the bytes, so a text cut off at the size of the first buffer would be
        // noticed.
        QCOMPARE(ReadAll(chosen), QByteArray::fromStdString(body));
        QCOMPARE(f.Edit(IDC_REQUEST_FILE).text(), chosen);
        const auto asked = f.CallsOf("GetRequestTemplate");
        QCOMPARE(asked.size(), std::size_t{2});
        QCOMPARE(asked[0], (std::vector<std::string>{"Sluzba", "ZalozZasilku", "0", "65536"}));
        // The second call asks for one byte more than the text has, 102450 for 102449, which
        // leaves room for the closing zero.
        QCOMPARE(asked[1][3], std::to_string(body.size() + 1));
    }

    // The picker is accepted as in the successful case, and the library then refuses. The user
    // must see the library's own words, and neither the chosen file nor a new path in the field
    // may be left behind.
    void templateFailureShowsTheLibrarysTextAndChangesNothing() {
        DialogFixture f(PLOMIK_FAKE_EXTENSIONS);
        f.Fake().interfaces = "Sluzba";
        f.Fake().methods = "m";
        f.Fake().failTemplate = true;
        f.Fake().errorText = "metoda m nemá v popisu služby žádný vstup";
        f.Start();
        QTemporaryDir folder;
        const QString chosen = folder.filePath(QStringLiteral("m.xml"));
        f.Edit(IDC_REQUEST_FILE).setText(QStringLiteral("/data/puvodni.xml"));
        const ModalDriver<QFileDialog> driver([&](QFileDialog& picker) {
            picker.selectFile(chosen);
            QMetaObject::invokeMethod(&picker, "accept", Qt::QueuedConnection);
        });
        const ActionBoxWatcher boxes;
        // Goes through the browse button and the keyboard, where the successful case used the edit
        // and the mouse, so both places are shown to lead to the same action.
        MenuEntries([&] { ShiftF10(*f.dialog->Control(IDC_BROWSE_REQUEST_FILE)); }, kTemplateEntry);
        QVERIFY(driver.Acted());
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        QCOMPARE(boxes.Boxes()[0].text,
                 QStringLiteral("metoda m nemá v popisu služby žádný vstup"));
        QCOMPARE(boxes.Boxes()[0].icon, QMessageBox::Warning);
        QVERIFY(!QFile::exists(chosen));
        QCOMPARE(f.Edit(IDC_REQUEST_FILE).text(), QStringLiteral("/data/puvodni.xml"));
    }

    // Checks the order of the whole import: transfer settings from the form go to the library, the
    // import runs, the interfaces are listed again and the new service is chosen.
    void importSetsTheTransferFieldsAndChoosesTheNewService() {
        DialogFixture f(PLOMIK_FAKE_EXTENSIONS);
        f.Fake().interfaces = "Stara";
        // The two services have different methods, so the method list shows which service the
        // dialog really switched to.
        f.Fake().methodsByInterface = {{"Stara", "s1"}, {"Nova", "zalozit,hledat"}};
        f.Fake().importedInterfaces = "Nova";
        f.Fake().interfacesAfterImport = "Stara,Nova";
        f.Start();
        // All but the URL are expected as parameters below; the URL serves just to offer the
        // address in the window.
        const std::vector<std::pair<int, QString>> typed{
            {IDC_URL, QStringLiteral("https://sluzba.example/nova")},
            {IDC_LOGIN, QStringLiteral("uživatel")},
            {IDC_PASSWORD, QStringLiteral("heslo")},
            {IDC_CERTIFICATE_FILE, QStringLiteral("/data/klíč.pfx")},
            {IDC_CERTIFICATE_THUMBPRINT, QStringLiteral("AB:CD")},
            {IDC_PROXY, QStringLiteral("proxy.local:3128")},
            {IDC_TIMEOUT, QStringLiteral("00:00:30")},
        };
        for (const auto& [id, text] : typed)
            f.Edit(id).setText(text);
        f.Box(IDC_UNTRUSTED_SSL).setChecked(true);
        // Index 4 is the entry that has to arrive at the library as Tls12.
        f.List(IDC_SECURITY_PROTOCOL).setCurrentIndex(4);
        // Drops the calls made by the start, so that the counts and the order below concern the
        // import alone.
        f.Fake().calls.clear();

        QString offered;
        // The driver takes any QDialog, so the address field is what identifies the right window.
        // Another dialog is left alone, and Acted together with the recorded address would give it
        // away.
        const ModalDriver<QDialog> driver([&](QDialog& ask) {
            auto* address = ask.findChild<QLineEdit*>(QStringLiteral("wsdlAddress"));
            if (address == nullptr)
                return;
            offered = address->text();
            ask.accept();
        });
        const ActionBoxWatcher boxes;
        MenuEntries([&] { MenuKey(f.List(IDC_INTERFACE)); }, kImportEntry);
        QVERIFY(driver.Acted());
        // The message takes the first box's text only when there is one, because front() on an
        // empty list is undefined behaviour should the macro evaluate its message on success too.
        QVERIFY2(boxes.Boxes().empty(),
                 boxes.Boxes().empty() ? "" : qPrintable(boxes.Boxes().front().text));
        QCOMPARE(offered, QStringLiteral("https://sluzba.example/nova?wsdl"));

        // Collects name and value in the order of the calls; comparing it as a vector checks the
        // order and also that no further parameter was sent.
        std::vector<std::pair<std::string, std::string>> set;
        for (const auto& args : f.CallsOf("SetParameter"))
            set.emplace_back(args.at(0), args.at(1));
        const std::vector<std::pair<std::string, std::string>> expected{
            {"User", "uživatel"},
            {"Pwd", "heslo"},
            {"CertificateFile", "/data/klíč.pfx"},
            {"CertificateThumbprint", "AB:CD"},
            {"Timeout", "00:00:30"},
            {"Proxy", "proxy.local:3128"},
            {"AllowUnstrustedSslCertificate", "true"},
            {"SecurityProtocol", "Tls12"},
        };
        QCOMPARE(set, expected);
        const auto imports = f.CallsOf("ImportService");
        QCOMPARE(imports.size(), std::size_t{1});
        QCOMPARE(imports[0][0], std::string("https://sluzba.example/nova?wsdl"));
        // The flags are 0 because the box for replacing a service of the same name was left
        // unticked.
        QCOMPARE(imports[0][1], std::string("0"));
        // Every parameter was set before the import, which came before the new listing.
        const auto names = f.Fake().FunctionNames();
        const auto import = std::find(names.begin(), names.end(), "ImportService");
        // Eight is also the length of the expected list above, so no parameter was set after the
        // import. The search that follows starts at the import, since a listing made before it
        // would prove nothing.
        QCOMPARE(std::count(names.begin(), import, std::string("SetParameter")), 8);
        QVERIFY(std::find(import, names.end(), "GetSupportedInterfaces") != names.end());

        // The fake returns Stara before Nova and zalozit before hledat; the sorted lists turn both
        // round. The service is chosen because it was imported, the method because it is first in
        // its list.
        QCOMPARE(f.Items(IDC_INTERFACE), (QStringList{"Nova", "Stara"}));
        QCOMPARE(f.List(IDC_INTERFACE).currentText(), QStringLiteral("Nova"));
        QCOMPARE(f.Items(IDC_METHOD), (QStringList{"hledat", "zalozit"}));
        QCOMPARE(f.List(IDC_METHOD).currentText(), QStringLiteral("hledat"));
        // Nothing stored for the new service: its settings are the defaults, as after a choice.
        QVERIFY(f.Edit(IDC_URL).text().isEmpty());
        QVERIFY(!f.Box(IDC_UNTRUSTED_SSL).isChecked());
    }

    // With the replace box ticked, the window's choice must reach the library as the flag
    // QUENDARIX_IMPORT_REPLACE.
    void importOfAServiceAlreadyThereCanReplaceIt() {
        DialogFixture f(PLOMIK_FAKE_EXTENSIONS);
        f.Fake().interfaces = "Stara";
        f.Fake().importedInterfaces = "Stara";
        f.Start();
        const ModalDriver<QDialog> driver([&](QDialog& ask) {
            auto* address = ask.findChild<QLineEdit*>(QStringLiteral("wsdlAddress"));
            auto* replace = ask.findChild<QCheckBox*>(QStringLiteral("replaceService"));
            if (address == nullptr || replace == nullptr)
                return;
            // A failing QVERIFY returns from this lambda, not from the test. The failure is still
            // recorded, but the window is then not accepted here.
            QVERIFY(address->text().isEmpty()); // the URL field held no address
            address->setText(QStringLiteral("http://127.0.0.1:1/?wsdl"));
            replace->setChecked(true);
            ask.accept();
        });
        MenuEntries([&] { RightClick(f.List(IDC_INTERFACE)); }, kImportEntry);
        QVERIFY(driver.Acted());
        const auto imports = f.CallsOf("ImportService");
        QCOMPARE(imports.size(), std::size_t{1});
        QCOMPARE(imports[0][1], std::to_string(QUENDARIX_IMPORT_REPLACE));
    }

    // Documents on other servers are fetched only after the user agreed to their addresses:
    // each refusal that names new ones asks, the next attempt allows them; a "no" ends it.
    void importAsksBeforeOtherServers_data() {
        QTest::addColumn<bool>("agree");
        QTest::newRow("agreed each time") << true;
        QTest::newRow("declined") << false;
    }

    // Traced for agreement: ImportService is refused over the first address, the first question is
    // answered yes, ImportServiceAllowing is refused over the second address, the second question
    // is answered yes, and the next attempt succeeds. That makes two questions, one plain and two
    // allowing calls. After a no it ends with one question and no allowing call.
    void importAsksBeforeOtherServers() {
        QFETCH(bool, agree);
        DialogFixture f(PLOMIK_FAKE_EXTENSIONS);
        f.Fake().interfaces = "Stara";
        f.Fake().importedInterfaces = "Nova";
        f.Fake().interfacesAfterImport = "Stara,Nova";
        // One entry stands for one refusal, and its addresses end with a line break, the same form
        // in which they are handed back to the library below.
        f.Fake().importElsewhere = {"http://jinde.example:81/a.xsd?smazat=vse\n",
                                    "http://treti.example/b.xsd\n"};
        f.Start();
        // The question boxes are QDialogs as well. They have no address field, so this driver
        // passes them over and leaves them to the box watcher.
        const ModalDriver<QDialog> driver([&](QDialog& window) {
            if (auto* address = window.findChild<QLineEdit*>(QStringLiteral("wsdlAddress"))) {
                address->setText(QStringLiteral("http://sluzba.example/x?wsdl"));
                window.accept();
            }
        });
        // The button is named by its raw text, so the ampersand that marks its shortcut key is
        // part of it.
        const ActionBoxWatcher boxes(agree ? QStringLiteral("&Stáhnout")
                                           : QStringLiteral("&Nepřidávat"));
        MenuEntries([&] { RightClick(f.List(IDC_INTERFACE)); }, kImportEntry);
        QVERIFY(driver.Acted());
        // Only the questions: no message of failure after a "no", none after the import.
        QCOMPARE(boxes.Boxes().size(), std::size_t{agree ? 2U : 1U});
        for (const auto& box : boxes.Boxes()) {
            QCOMPARE(box.icon, QMessageBox::Question);
            // Neither Enter nor Escape fetches from the other servers.
            QCOMPARE(box.defaultButton, QStringLiteral("&Nepřidávat"));
            QCOMPARE(box.escapeButton, QStringLiteral("&Nepřidávat"));
        }
        // The line breaks on both sides require the address to stand on a line of its own and in
        // full, with port and query, so the user sees exactly what would be fetched.
        QVERIFY2(boxes.Boxes()[0].text.contains(
                     QStringLiteral("\nhttp://jinde.example:81/a.xsd?smazat=vse\n")),
                 qPrintable(boxes.Boxes()[0].text));
        // The second question may name only what is new; repeating the address already agreed to
        // would blur what is being asked.
        if (agree)
            QVERIFY2(
                boxes.Boxes()[1].text.contains(QStringLiteral("\nhttp://treti.example/b.xsd\n")) &&
                    !boxes.Boxes()[1].text.contains(QStringLiteral("jinde")),
                qPrintable(boxes.Boxes()[1].text));
        QCOMPARE(f.CallsOf("ImportService").size(), std::size_t{1});
        const auto allowing = f.CallsOf("ImportServiceAllowing");
        // A refusal leaves the library with the single plain attempt and the list as it was. The
        // checks after this block hold only for an agreed import.
        if (!agree) {
            QVERIFY(allowing.empty());
            QCOMPARE(f.Items(IDC_INTERFACE), QStringList{"Stara"});
            return;
        }
        QCOMPARE(allowing.size(), std::size_t{2});
        QCOMPARE(allowing[0][2], std::string("http://jinde.example:81/a.xsd?smazat=vse\n"));
        // The permission grows: the last attempt passes both addresses, because with the second
        // one alone the first document would no longer be allowed.
        QCOMPARE(allowing[1][2], std::string("http://jinde.example:81/a.xsd?smazat=vse\n"
                                             "http://treti.example/b.xsd\n"));
        QCOMPARE(f.List(IDC_INTERFACE).currentText(), QStringLiteral("Nova"));
    }

    // The add-service window on its own: the address it offers from the form's URL, and "Přidat"
    // only for an address that is more than spaces, which it gives back without them.
    void addServiceWindowOffersTheWsdlAddress_data() {
        // An address with a query gets &wsdl and one without gets ?wsdl, while one that already
        // contains wsdl in any case stays as it is. Spaces around it are dropped and capitals
        // kept. Anything but http and https offers nothing.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("offered");
        QTest::newRow("http address") << QStringLiteral("http://sluzba.example/s")
                                      << QStringLiteral("http://sluzba.example/s?wsdl");
        QTest::newRow("with a query") << QStringLiteral("https://sluzba.example/s?verze=2")
                                      << QStringLiteral("https://sluzba.example/s?verze=2&wsdl");
        QTest::newRow("names a WSDL already, in any case")
            << QStringLiteral("http://sluzba.example/s.WSDL")
            << QStringLiteral("http://sluzba.example/s.WSDL");
        QTest::newRow("spaces around, scheme in capitals")
            << QStringLiteral("  HTTPS://sluzba.example/s  ")
            << QStringLiteral("HTTPS://sluzba.example/s?wsdl");
        QTest::newRow("another scheme") << QStringLiteral("ftp://sluzba.example/s") << QString();
        QTest::newRow("no scheme") << QStringLiteral("sluzba.example/s") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    // The window is built directly and never shown, so no driver is needed. Its fields are changed
    // from code, and the button must follow the text at once.
    void addServiceWindowOffersTheWsdlAddress() {
        QFETCH(QString, url);
        QFETCH(QString, offered);
        AddServiceDialog ask(url, nullptr);
        QCOMPARE(ask.windowTitle(), QStringLiteral("Přidat službu z adresy"));
        auto* address = ask.findChild<QLineEdit*>(QStringLiteral("wsdlAddress"));
        auto* replace = ask.findChild<QCheckBox*>(QStringLiteral("replaceService"));
        auto* buttons = ask.findChild<QDialogButtonBox*>();
        QPushButton* add = buttons == nullptr ? nullptr : buttons->button(QDialogButtonBox::Ok);
        // QFAIL leaves the test, so the three pointers can be used below without further checks.
        if (address == nullptr || replace == nullptr || add == nullptr)
            QFAIL("the window lacks its address field, its box or its button");
        QCOMPARE(add->text(), QStringLiteral("Přidat"));
        QCOMPARE(address->text(), offered);
        QCOMPARE(add->isEnabled(), !offered.isEmpty());
        QVERIFY(!ask.ReplaceSameName());
        address->setText(QStringLiteral("   "));
        QVERIFY(!add->isEnabled());
        // The leading space and the trailing tab must go, while the percent escapes must come back
        // unchanged rather than decoded.
        address->setText(QStringLiteral(" http://127.0.0.1:1/p%C5%99ehled?wsdl\t"));
        QVERIFY(add->isEnabled());
        QCOMPARE(ask.Address(), std::string("http://127.0.0.1:1/p%C5%99ehled?wsdl"));
        replace->setChecked(true);
        QVERIFY(ask.ReplaceSameName());
    }

    // After a refused import the dialog must look as before: same services, same choice, same URL,
    // and one warning with the library's text.
    void failedImportShowsTheLibrarysTextAndKeepsTheList() {
        DialogFixture f(PLOMIK_FAKE_EXTENSIONS);
        f.Fake().interfaces = "A,B";
        f.Fake().failImport = true;
        f.Fake().errorText = "služba \"Nova\" už existuje";
        f.Start();
        // Chooses the second service on purpose, since a list that was filled again and fell back
        // to its first entry would otherwise look unchanged.
        f.List(IDC_INTERFACE).setCurrentIndex(1);
        f.Edit(IDC_URL).setText(QStringLiteral("http://sluzba/x?WSDL"));
        QString offered;
        const ModalDriver<QDialog> driver([&](QDialog& ask) {
            if (auto* address = ask.findChild<QLineEdit*>(QStringLiteral("wsdlAddress"))) {
                offered = address->text();
                ask.accept();
            }
        });
        const ActionBoxWatcher boxes;
        MenuEntries([&] { RightClick(f.List(IDC_INTERFACE)); }, kImportEntry);
        QVERIFY(driver.Acted());
        QCOMPARE(offered, QStringLiteral("http://sluzba/x?WSDL"));
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        QCOMPARE(boxes.Boxes()[0].text, QStringLiteral("služba \"Nova\" už existuje"));
        QCOMPARE(boxes.Boxes()[0].icon, QMessageBox::Warning);
        QCOMPARE(f.Items(IDC_INTERFACE), (QStringList{"A", "B"}));
        QCOMPARE(f.List(IDC_INTERFACE).currentText(), QStringLiteral("B"));
        QCOMPARE(f.Edit(IDC_URL).text(), QStringLiteral("http://sluzba/x?WSDL"));
    }

    void skippedFilesShowAMarkWithoutStoppingTheStart() {
        DialogFixture f(PLOMIK_FAKE_WITH_CATALOGUE_REPORT);
        f.Fake().interfaces = "Dobra";
        f.Fake().methods = "m";
        // The report's escapes are undone: the mark shows the names and reasons as they are.
        f.Fake().catalogueReport = "12\t/sluzby/rozbita.wsdl\tSoubor není platné XML.\n"
                                   "0\t/sluzby/dtd.wsdl\tSoubor obsahuje DOCTYPE.\n"
                                   "3\t/sluzby/zpětné\\\\lomítko\\t%1.wsdl\t"
                                   "Chybí prvek \\x22definitions\\x22.\n";
        MainDialog& dialog = f.Start();
        // Needed for the checks below, as isVisible is false for a child of a window that is not
        // shown.
        dialog.show();
        QCOMPARE(f.Items(IDC_INTERFACE), QStringList{"Dobra"});
        QCOMPARE(f.List(IDC_METHOD).currentText(), QStringLiteral("m"));
        QToolButton* mark = dialog.SkippedFilesMark();
        QVERIFY(mark != nullptr);
        QVERIFY(mark->isVisible());
        const QString text =
            QStringLiteral("Tyto soubory služeb byly přeskočeny, protože je nelze přečíst:\n\n"
                           "/sluzby/rozbita.wsdl, řádek 12: Soubor není platné XML.\n"
                           "/sluzby/dtd.wsdl: Soubor obsahuje DOCTYPE.\n"
                           "/sluzby/zpětné\\lomítko\t%1.wsdl, řádek 3: Chybí prvek "
                           "\"definitions\".");
        QCOMPARE(mark->toolTip(), text);
        QCOMPARE(mark->accessibleName(), QStringLiteral("Přeskočené soubory služeb"));
        // Beside the interface list, in the tab order right after it.
        const QRect list = f.List(IDC_INTERFACE).geometry();
        QVERIFY(mark->geometry().left() > list.right());
        // The mark, the list and the button are compared by positions within the dialog, and the
        // mark has to fit into the gap between the other two.
        QVERIFY(mark->geometry().right() < dialog.Control(IDOK)->geometry().left());
        QCOMPARE(mark->geometry().top(), list.top());
        QCOMPARE(f.List(IDC_INTERFACE).nextInFocusChain(), mark);
        QCOMPARE(mark->nextInFocusChain(), dialog.Control(IDC_METHOD));
        // The report is read once, after the list of interfaces.
        const auto names = f.Fake().FunctionNames();
        QCOMPARE(std::count(names.begin(), names.end(), std::string("GetCatalogueReport")), 1);
        // Compares positions in the list of calls. The count above rules out a missing report,
        // whose position would be the end and so pass as later than the listing.
        QVERIFY(std::find(names.begin(), names.end(), "GetCatalogueReport") >
                std::find(names.begin(), names.end(), "GetSupportedInterfaces"));

        const ActionBoxWatcher boxes;
        QTest::mouseClick(mark, Qt::LeftButton);
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        QCOMPARE(boxes.Boxes()[0].text, text);
        QCOMPARE(boxes.Boxes()[0].icon, QMessageBox::Warning);
    }

    void noMarkWhenNothingWasSkipped_data() {
        QTest::addColumn<QString>("library");
        QTest::addColumn<bool>("reportFails");
        QTest::newRow("empty report") << QStringLiteral(PLOMIK_FAKE_WITH_CATALOGUE_REPORT) << false;
        QTest::newRow("report fails") << QStringLiteral(PLOMIK_FAKE_WITH_CATALOGUE_REPORT) << true;
        QTest::newRow("no report export") << QStringLiteral(PLOMIK_FAKE_FULL) << false;
    }
    // No report, a failed one and a library without the export all have to end the same way: no
    // mark, and a start that goes on as usual.
    void noMarkWhenNothingWasSkipped() {
        QFETCH(QString, library);
        QFETCH(bool, reportFails);
        DialogFixture f(library.toStdString());
        f.Fake().interfaces = "A";
        f.Fake().failReport = reportFails;
        MainDialog& dialog = f.Start();
        QCOMPARE(dialog.SkippedFilesMark(), nullptr);
        // The number of direct children must equal the number of table controls, so even a hidden
        // mark would be found. The cast gives QCOMPARE two values of the same type.
        QCOMPARE(dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(),
                 qsizetype(kControls.size()));
        QCOMPARE(f.Items(IDC_INTERFACE), QStringList{"A"});
    }

    // Runs twice against the same answer file, first choosing the extra button and then not, so
    // the second run shows that the viewer depends on the button and not on the success itself.
    void successBoxOffersTheAnswer() {
        DialogFixture f;
        f.Fake().interfaces = "A";
        f.Fake().methods = "m";
        f.Start();
        QTemporaryDir folder;
        const QString answer = folder.filePath(QStringLiteral("odpoved.xml"));
        QVERIFY(WriteFile(answer, "<a><b>text</b></a>"));
        f.Edit(IDC_RESPONSE_FILE).setText(answer);
        {
            // The block ends this watcher before the second run, which gets its own watcher
            // without the button's text.
            const ActionBoxWatcher boxes(kShowAnswerButton);
            f.Run();
            QCOMPARE(boxes.Boxes().size(), std::size_t{1});
            QCOMPARE(boxes.Boxes()[0].text,
                     QStringLiteral("Informace: volání webové metody bylo úspěšně dokončeno."));
            QCOMPARE(boxes.Boxes()[0].icon, QMessageBox::Information);
            QCOMPARE(boxes.Boxes()[0].buttons, (QStringList{"OK", kShowAnswerButton}));
        }
        QCOMPARE(Viewers(*f.dialog).size(), 1);
        AnswerViewer& viewer = *Viewers(*f.dialog).front();
        QVERIFY(viewer.isVisible());
        // The file holds the XML on one line; the viewer shows it indented by two spaces per
        // level.
        QCOMPARE(viewer.ShownText(), QStringLiteral("<a>\n  <b>text</b>\n</a>"));
        // A null override cursor means that no waiting cursor set during the run was left behind.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // OK alone opens nothing.
        const ActionBoxWatcher boxes;
        f.Run();
        // Still one: the viewer from the first run stays open and no second one has joined it.
        QCOMPARE(Viewers(*f.dialog).size(), 1);
    }

    // Two conditions must hold together, the error type of a SOAP fault and an answer file that
    // exists. The rows take away one at a time.
    void failureBoxOffersTheAnswerOfASoapFaultOnly_data() {
        QTest::addColumn<QByteArray>("errorType");
        QTest::addColumn<bool>("answerThere");
        QTest::addColumn<bool>("offered");
        QTest::newRow("SOAP fault") << QByteArray("soap-chyba") << true << true;
        QTest::newRow("SOAP fault, no answer file") << QByteArray("soap-chyba") << false << false;
        QTest::newRow("HTTP error") << QByteArray("http-chyba") << true << false;
        QTest::newRow("input error") << QByteArray("vstup-chyba") << true << false;
    }
    void failureBoxOffersTheAnswerOfASoapFaultOnly() {
        QFETCH(QByteArray, errorType);
        QFETCH(bool, answerThere);
        QFETCH(bool, offered);
        DialogFixture f;
        f.Fake().interfaces = "A";
        f.Fake().failCall = true;
        f.Fake().message = "volání skončilo chybou SOAP";
        f.Fake().errorType = errorType.toStdString();
        f.Fake().errorCode = 500;
        f.Start();
        QTemporaryDir folder;
        const QString answer = folder.filePath(QStringLiteral("chyba.xml"));
        if (answerThere)
            QVERIFY(WriteFile(answer, "<Fault><faultstring>Neplatný vstup</faultstring></Fault>"));
        f.Edit(IDC_RESPONSE_FILE).setText(answer);
        const ActionBoxWatcher boxes(kShowAnswerButton);
        f.Run();
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        QCOMPARE(boxes.Boxes()[0].icon, QMessageBox::Warning);
        // Checks just the start of the text, up to the error type, so further details may follow
        // it.
        QVERIFY(boxes.Boxes()[0].text.startsWith(
            QStringLiteral("volání skončilo chybou SOAP\nTyp chyby:\t") +
            QString::fromUtf8(errorType)));
        QCOMPARE(boxes.Boxes()[0].buttons.contains(kShowAnswerButton), offered);
        QCOMPARE(Viewers(*f.dialog).size(), offered ? 1 : 0);
        if (offered)
            QVERIFY(
                Viewers(*f.dialog).front()->ShownText().contains(QStringLiteral("Neplatný vstup")));
    }

    // The first run proves that the button would be offered with this very setup. The second fails
    // while parameters are being set, with the fake's fault type and the answer file still in
    // place, so the button can be missing only because the dialog knows that no call was made.
    void aFailureBeforeTheCallOffersNoAnswer() {
        // A fault of an earlier run must not be offered again for a run that never called.
        DialogFixture f;
        f.Fake().interfaces = "A";
        f.Fake().failCall = true;
        f.Fake().errorType = "soap-chyba";
        f.Fake().message = "chyba SOAP";
        f.Start();
        QTemporaryDir folder;
        const QString answer = folder.filePath(QStringLiteral("chyba.xml"));
        QVERIFY(WriteFile(answer, "<Fault/>"));
        f.Edit(IDC_RESPONSE_FILE).setText(answer);
        {
            const ActionBoxWatcher boxes;
            f.Run();
            QVERIFY(boxes.Boxes().at(0).buttons.contains(kShowAnswerButton));
        }
        f.Fake().failSetParameterAt = 1;
        f.Fake().calls.clear();
        f.Fake().errorText = "neplatný parametr";
        const ActionBoxWatcher boxes;
        f.Run();
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        QCOMPARE(boxes.Boxes()[0].buttons, QStringList{"OK"});
    }

    // The first row as an example: basic is ticked, then plain text is ticked and clears it, which
    // leaves true, false, false. The last row toggles the same box twice, so the rule must not
    // force one of the three to stay ticked.
    void exclusiveBoxesThroughTheToggleAction_data() {
        QTest::addColumn<QList<int>>("toggles");
        QTest::addColumn<QList<bool>>("checked"); // plain text, basic, digest
        QTest::newRow("plain text clears basic")
            << QList<int>{IDC_HTTP_BASIC, IDC_PLAIN_TEXT} << QList<bool>{true, false, false};
        QTest::newRow("digest clears plain text")
            << QList<int>{IDC_PLAIN_TEXT, IDC_HTTP_DIGEST} << QList<bool>{false, false, true};
        QTest::newRow("basic clears digest")
            << QList<int>{IDC_HTTP_DIGEST, IDC_HTTP_BASIC} << QList<bool>{false, true, false};
        QTest::newRow("unticking the only box leaves all unticked")
            << QList<int>{IDC_HTTP_BASIC, IDC_HTTP_BASIC} << QList<bool>{false, false, false};
    }
    // Toggles the boxes through Qt's accessibility interface, as a screen reader would, without
    // mouse or keyboard events that could apply the rule on their own.
    void exclusiveBoxesThroughTheToggleAction() {
        QFETCH(QList<int>, toggles);
        QFETCH(QList<bool>, checked);
        DialogFixture f;
        f.Start();
        for (const int id : toggles) {
            QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&f.Box(id));
            QVERIFY(box != nullptr);
            QCOMPARE(box->role(), QAccessible::CheckBox);
            QAccessibleActionInterface* actions = box->actionInterface();
            QVERIFY(actions != nullptr);
            QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
            actions->doAction(QAccessibleActionInterface::toggleAction());
            // What assistive technology is told must agree with the widget after each toggle, not
            // just at the end.
            QCOMPARE(box->state().checked, f.Box(id).isChecked());
        }
        QCOMPARE(f.Box(IDC_PLAIN_TEXT).isChecked(), checked[0]);
        QCOMPARE(f.Box(IDC_HTTP_BASIC).isChecked(), checked[1]);
        QCOMPARE(f.Box(IDC_HTTP_DIGEST).isChecked(), checked[2]);
    }

    // Separates a user's action, which clears the other boxes, from setting a state in code or
    // loading it, which must not.
    void pressActionKeepsTheRuleAndStoredStatesDoNot() {
        DialogFixture f;
        f.Fake().interfaces = "A";
        f.Start();
        // Two boxes ticked and saved (as an older version could store them) come back as they
        // were: loading is no user's change.
        f.Box(IDC_PLAIN_TEXT).setChecked(true);
        f.Box(IDC_HTTP_DIGEST).setChecked(true);
        f.dialog->SaveAllSettings();
        // The second start reads back what was just saved. The boxes are fetched from the fixture
        // again after it, not kept from before.
        f.Start();
        QVERIFY(f.Box(IDC_PLAIN_TEXT).isChecked());
        QVERIFY(f.Box(IDC_HTTP_DIGEST).isChecked());
        QAccessibleInterface* basic = QAccessible::queryAccessibleInterface(&f.Box(IDC_HTTP_BASIC));
        // The press action is a second way to the same change, and here it has to clear two ticked
        // boxes at once.
        basic->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(f.Box(IDC_HTTP_BASIC).isChecked());
        QVERIFY(!f.Box(IDC_PLAIN_TEXT).isChecked());
        QVERIFY(!f.Box(IDC_HTTP_DIGEST).isChecked());
        // The other boxes keep Qt's own behaviour.
        QAccessibleInterface* mtom = QAccessible::queryAccessibleInterface(&f.Box(IDC_USE_MTOM));
        mtom->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(f.Box(IDC_USE_MTOM).isChecked());
        QVERIFY(f.Box(IDC_HTTP_BASIC).isChecked());
    }

    void accessibleNames_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        // The row is named after the control's entry in the table. FindControl's result is used
        // unchecked, so an id given here must be in that table.
        const auto row = [](int id, const char* name) {
            QTest::newRow(FindControl(id)->name.data()) << id << QString::fromUtf8(name);
        };
        row(IDOK, "Spustit službu");
        row(IDC_SAVE_SETTINGS, "Uložit nastavení");
        // A field's name is the text of its label, so the space and colon at the end belong to it.
        // Buttons and check boxes have names without them.
        row(IDC_INTERFACE, "Typ webového rozhraní :");
        row(IDC_METHOD, "Název webové metody :");
        row(IDC_URL, "URL webové služby :");
        row(IDC_REQUEST_FILE, "Soubor se vstupními daty :");
        row(IDC_BROWSE_REQUEST_FILE, "Vybrat soubor se vstupními daty");
        row(IDC_RESPONSE_FILE, "Soubor s výstupními daty :");
        row(IDC_BROWSE_RESPONSE_FILE, "Vybrat soubor s výstupními daty");
        row(IDC_TICKET_FILE, "Souboru se vstupenkou :");
        row(IDC_BROWSE_TICKET_FILE, "Vybrat soubor se vstupenkou");
        row(IDC_BINARY_FILE, "Soubor s binárními daty :");
        row(IDC_BROWSE_BINARY_FILE, "Vybrat soubor s binárními daty");
        row(IDC_CERTIFICATE_FILE, "Soubor s certifikátem :");
        row(IDC_BROWSE_CERTIFICATE_FILE, "Vybrat soubor s certifikátem");
        row(IDC_CERTIFICATE_THUMBPRINT, "Otisk certifikátu ( miniatura ) :");
        row(IDC_PROXY, "Adresa proxy serveru :");
        row(IDC_SECURITY_PROTOCOL, "Zabezpečení komunikace :");
        row(IDC_TIMEOUT, "Časový limit pro dokončení :");
        row(IDC_MAX_MESSAGE_SIZE, "Maximální velikost zprávy :");
        row(IDC_LOGIN, "Přihlašovací jméno :");
        row(IDC_PASSWORD, "Uživatelské heslo :");
        row(IDC_PLAIN_TEXT, "Heslo v otevřeném tvaru");
        row(IDC_HTTP_BASIC, "HTTP základní ověření");
        row(IDC_HTTP_DIGEST, "HTTP digest ověření");
        row(IDC_UNTRUSTED_SSL, "Neověřovat SSL certifikát");
        row(IDC_USE_MTOM, "Použít MTOM");
        row(IDC_USE_MTOM_FILES, "Ukládat MTOM data do souborů");
        row(IDC_AUTO_SAVE, "Automaticky ukládat nastavení");
    }
    void accessibleNames() {
        QFETCH(int, id);
        QFETCH(QString, name);
        DialogFixture f;
        f.Fake().interfaces = "Sluzba";
        f.Start();
        QWidget* widget = f.dialog->Control(id);
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(control != nullptr);
        const ControlKind kind = FindControl(id)->kind;
        // These four kinds have a separate label beside them. The remaining kinds carry their own
        // name, and the label checks are skipped for them.
        const bool field = kind == ControlKind::Edit || kind == ControlKind::PasswordEdit ||
                           kind == ControlKind::SortedList || kind == ControlKind::List;
        if (field) {
            // The label is the field's buddy, and assistive technology relates the two.
            const auto labels = control->relations(QAccessible::Label);
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels.front().first->text(QAccessible::Name), name);
            // Checks the link from both ends: the relation leads from the field to its label, and
            // the label's buddy must be that same field.
            auto* label = qobject_cast<QLabel*>(labels.front().first->object());
            QVERIFY(label != nullptr);
            QCOMPARE(label->buddy(), widget);
        }
        // On Linux a drop-down list's name is its value while it has one (its label comes by the
        // relation above); every other control has the name itself.
        const QString value = control->text(QAccessible::Value);
        // A list with no current value has nothing to stand in for its name, so it is checked by
        // its label's text like the other controls.
        if ((kind == ControlKind::SortedList || kind == ControlKind::List) && !value.isEmpty())
            QCOMPARE(control->text(QAccessible::Name), value);
        else
            QCOMPARE(control->text(QAccessible::Name), name);
    }
};

// The include below must stay: the class with Q_OBJECT is defined in this source file, so its
// generated code, through which Qt Test finds the slots, has to be compiled in here.
QTEST_MAIN(DialogExtensionsTest)
#include "test_dialog_extensions.moc"
