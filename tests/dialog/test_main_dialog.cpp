// The main dialog's form and lists, pickers and exclusive options, on the real dialog with a fake
// client library.

#include "DialogFixture.h"
#include "DialogUnits.h"
#include "ModalDriver.h"

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace plomik;
using plomik::test::DialogFixture;
using plomik::test::ModalDriver;

namespace {

// Checks the dialog against kControls, the table that gives each control its id, kind, place and
// caption, and then its lists, file pickers and authentication boxes. Each test makes its own
// DialogFixture, sets the fake library's answers and only then calls Start, which builds the
// dialog from them. The calls the fake has recorded show what the dialog asked for, and the
// fixture's accessors show what it did with the answers. File pickers are modal, so a ModalDriver
// is set up before the click that opens one.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Maps a table kind to the Qt class expected for it. Kinds that share a class are told apart
// elsewhere: the default button by isDefault and the password field by its echo mode, both in
// controlsMatchTheTable.
const char* KindClass(ControlKind kind) {
    switch (kind) {
    case ControlKind::DefaultButton:
    case ControlKind::Button:
        return "QPushButton";
    case ControlKind::SortedList:
    case ControlKind::List:
        return "QComboBox";
    case ControlKind::Edit:
    case ControlKind::PasswordEdit:
        return "QLineEdit";
    case ControlKind::CheckBox:
        return "QCheckBox";
    case ControlKind::Label:
        return "QLabel";
    }
    // Reached just for a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new kind is not handled.
    return "";
}

} // namespace

// No state passes from one test to the next, as each has its own fixture; rows of a data table get
// a fresh one too.
class MainDialogTest : public QObject {
    Q_OBJECT
private slots:
    void windowIsTheFixedCzechDialog() {
        DialogFixture f;
        MainDialog& dialog = f.Start();
        QCOMPARE(dialog.windowTitle().toUtf8(),
                 QByteArray("Testovací klient pro webové služby DVK"));
        // 361 by 277 are dialog units. They are converted with the dialog's own font, so the
        // expected pixel size follows the font in use.
        const QRect size = DialogUnitsToPixels(BaseUnitsOf(dialog.DialogFont()), 0, 0, 361, 277);
        // Equal minimum and maximum sizes are what makes the window fixed.
        QCOMPARE(dialog.minimumSize(), size.size());
        QCOMPARE(dialog.maximumSize(), size.size());
        const Qt::WindowFlags flags = dialog.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    }

    // Goes through the table and the dialog's children side by side. Adding, removing or moving a
    // table row moves the expectation with it, but the dialog must keep creating its controls in
    // table order.
    void controlsMatchTheTable() {
        DialogFixture f;
        MainDialog& dialog = f.Start();
        const DialogBaseUnits base = BaseUnitsOf(dialog.DialogFont());
        // Direct children only, because combo boxes have inner widgets of their own that would
        // upset the count and the order.
        const QList<QWidget*> built =
            dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // Checked before the loop, which uses the table's index on this list.
        QCOMPARE(built.size(), qsizetype(kControls.size()));
        QList<QWidget*> tabStops;
        for (std::size_t i = 0; i < kControls.size(); ++i) {
            const ControlRow& row = kControls[i];
            QWidget* widget = built[qsizetype(i)]; // creation order is table order
            QCOMPARE(widget->objectName(), Q(row.name));
            QCOMPARE(widget->property("controlId").toInt(), row.id);
            // QCOMPARE compares two C strings by their text, not by their addresses.
            QCOMPARE(widget->metaObject()->className(), KindClass(row.kind));
            const QRect expected = DialogUnitsToPixels(base, row.x, row.y, row.width, row.height);
            QCOMPARE(widget->x(), expected.x());
            if (row.kind == ControlKind::CheckBox) // may grow around its row's middle
                QVERIFY(std::abs(widget->geometry().center().y() - expected.center().y()) <= 1);
            else
                QCOMPARE(widget->y(), expected.y());
            QCOMPARE(widget->width(), expected.width());
            // QAbstractButton covers push buttons and check boxes alike.
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                QCOMPARE(button->text().toUtf8(),
                         QByteArray(row.caption.data(), qsizetype(row.caption.size())));
            // The caption is passed with its length, since a string view need not end in a zero
            // byte.
            if (auto* label = qobject_cast<QLabel*>(widget))
                QCOMPARE(label->text().toUtf8(),
                         QByteArray(row.caption.data(), qsizetype(row.caption.size())));
            // Labels take no part in the tab order, so the controls on either side of a label must
            // follow each other directly.
            if (row.kind != ControlKind::Label) {
                QVERIFY(widget->focusPolicy() & Qt::TabFocus);
                tabStops << widget;
            }
        }
        // Tab order is the table order.
        for (qsizetype i = 0; i + 1 < tabStops.size(); ++i)
            QCOMPARE(tabStops[i]->nextInFocusChain(), tabStops[i + 1]);
        auto* run = qobject_cast<QPushButton*>(dialog.Control(IDOK));
        QVERIFY(run->isDefault());
        QCOMPARE(f.Edit(IDC_PASSWORD).echoMode(), QLineEdit::Password);
    }

    // Guards the placing of labels against their fields: a label may be off its field's top edge,
    // but its middle must fall within the field's height.
    void labelsStandOnTheRowsOfTheirFields() {
        DialogFixture f;
        MainDialog& dialog = f.Start();
        // Each label's middle lies within the field to its right whose row is nearest.
        for (auto* label : dialog.findChildren<QLabel*>()) {
            QWidget* nearest = nullptr;
            for (const ControlRow& row : kControls) {
                // 110 is the left edge, in dialog units, of the column of fields; rows that start
                // elsewhere are no candidates.
                if (row.x != 110)
                    continue;
                QWidget* field = dialog.Control(row.id);
                // The comparison is strict, so of two fields equally far away the one earlier in
                // the table stays.
                if (nearest == nullptr ||
                    std::abs(field->y() - label->y()) < std::abs(nearest->y() - label->y()))
                    nearest = field;
            }
            const int middle = label->geometry().center().y();
            QVERIFY2(middle >= nearest->y() && middle <= nearest->geometry().bottom(),
                     qPrintable(label->text()));
        }
    }

    void interfaceList_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("items");
        // The text splits into b, A, an empty piece, c and another empty piece. Dropping the empty
        // ones and sorting gives A, b, c, where a plain byte order would agree; the capital before
        // the small letter is the case that matters less than the gaps.
        QTest::newRow("sorted without regard to case, empty pieces dropped")
            << QByteArray("b,A,,c,") << QStringList{"A", "b", "c"};
        // Pieces are not trimmed: the space stays in the name and puts it ahead of Y.
        QTest::newRow("leading space and duplicates kept")
            << QByteArray(" x,Y,Y,,,") << QStringList{" x", "Y", "Y"};
        // Ž sorts after a, and the two empty pieces at the front leave no blank entry.
        QTest::newRow("leading commas") << QByteArray(",,Ž,a") << QStringList{"a", "Ž"};
        QTest::newRow("empty list") << QByteArray("") << QStringList{};
        QTest::newRow("only commas") << QByteArray(",,,") << QStringList{};
    }
    void interfaceList() {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, items);
        DialogFixture f;
        f.Fake().interfaces = list.toStdString();
        f.Start();
        // The fake gets one comma-separated string, as the library would give it, and the list
        // must show the pieces sorted.
        QCOMPARE(f.Items(IDC_INTERFACE), items);
        // The first item is chosen and its methods asked for; an empty list asks for "".
        const auto asked = f.CallsOf("GetSupportedMethods");
        QCOMPARE(asked.size(), std::size_t{1});
        // Comparing QStrings treats null and empty as equal, so QString() matches the empty name
        // asked for when there is no interface.
        QCOMPARE(QString::fromStdString(asked[0][0]), items.isEmpty() ? QString() : items[0]);
        // -1 is the combo box's index for no selection.
        QCOMPARE(f.List(IDC_INTERFACE).currentIndex(), items.isEmpty() ? -1 : 0);
    }

    void longInterfaceNameIsCutTo19Bytes_data() {
        // The columns are byte arrays because the limit counts bytes, not characters.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("asked");
        // The name has 28 bytes, and the first 19 end after "Dlou".
        QTest::newRow("ASCII") << QByteArray("RozhraniSPrilisDlouhymNazvem")
                               << QByteArray("RozhraniSPrilisDlou");
        // "Ž" takes bytes 19-20: the cut backs off to 18 bytes rather than split it.
        QTest::newRow("never splits a character")
            << QByteArray("ABCDEFGHIJKLMNOPQRŽXYZ") << QByteArray("ABCDEFGHIJKLMNOPQR");
    }
    void longInterfaceNameIsCutTo19Bytes() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, asked);
        DialogFixture f;
        f.Fake().interfaces = name.toStdString();
        f.Start();
        // Looks at the argument that reached the library, which is where the limit applies.
        QCOMPARE(QByteArray::fromStdString(f.CallsOf("GetSupportedMethods").at(0).at(0)), asked);
    }

    void methodListAndDefaults() {
        DialogFixture f;
        f.Fake().interfaces = "Sluzba";
        f.Fake().methods = "zpracuj,Odesli,dotaz";
        f.Start();
        // Case is ignored here too: by byte value the capital O would come before both small
        // letters.
        QCOMPARE(f.Items(IDC_METHOD), (QStringList{"dotaz", "Odesli", "zpracuj"}));
        QCOMPARE(f.List(IDC_METHOD).currentText(), QStringLiteral("dotaz"));
        // The protocols keep a fixed order. Sorted, the default entry would not stand first, and
        // index 0 would no longer mean the default.
        QCOMPARE(f.Items(IDC_SECURITY_PROTOCOL),
                 (QStringList{"Výchozí", "Ssl3", "Tls", "Tls11", "Tls12", "Tls13"}));
        QCOMPARE(f.List(IDC_SECURITY_PROTOCOL).currentIndex(), 0);
        for (const ControlRow& row : kControls) {
            if (row.kind == ControlKind::Edit || row.kind == ControlKind::PasswordEdit)
                QVERIFY2(f.Edit(row.id).text().isEmpty(), row.name.data());
            if (row.kind == ControlKind::CheckBox)
                QCOMPARE(f.Box(row.id).checkState(), Qt::Unchecked);
        }
        // A widget in a hidden window cannot have focus, so focus is demanded just when the dialog
        // is visible.
        QVERIFY(f.dialog->Control(IDOK)->hasFocus() || !f.dialog->isVisible());
    }

    // The fake is given an interface but no methods. The list must then be really empty, without a
    // blank entry standing in for a method.
    void emptyMethodListSelectsNothing() {
        DialogFixture f;
        f.Fake().interfaces = "A";
        f.Start();
        QCOMPARE(f.List(IDC_METHOD).count(), 0);
        QCOMPARE(f.List(IDC_METHOD).currentIndex(), -1);
        QVERIFY(f.List(IDC_METHOD).currentText().isEmpty());
    }

    void userChoiceOfInterfaceRefillsMethods() {
        DialogFixture f;
        f.Fake().interfaces = "A,B";
        // Different methods for each interface make a list that was not refilled visible.
        f.Fake().methodsByInterface = {{"A", "a1,a2"}, {"B", "b1"}};
        f.Start();
        f.Edit(IDC_URL).setText("http://typed");
        f.Box(IDC_USE_MTOM).setChecked(true);
        // One call from the start. Filling the field and ticking the box must not ask for the
        // methods again.
        QCOMPARE(f.CallsOf("GetSupportedMethods").size(), std::size_t{1});
        // Index 1 is B, as the list is sorted and A was chosen at the start.
        f.Choose(IDC_INTERFACE, 1);
        QCOMPARE(f.Items(IDC_METHOD), QStringList{"b1"});
        QCOMPARE(f.List(IDC_METHOD).currentIndex(), 0);
        // Nothing stored for B: what was typed for A is replaced by the defaults.
        QVERIFY(f.Edit(IDC_URL).text().isEmpty());
        QVERIFY(!f.Box(IDC_USE_MTOM).isChecked());
        // Selections made by the code raised no further change of interface.
        QCOMPARE(f.CallsOf("GetSupportedMethods").size(), std::size_t{2});
    }

    // The interfaces offered bear the names of two protocols. The count stays at six, so what the
    // library lists does not leak into the protocol list.
    void securityListHoldsSixItemsWhateverTheLibraryOffers() {
        DialogFixture f;
        f.Fake().interfaces = "Tls12,Výchozí";
        f.Start();
        QCOMPARE(f.List(IDC_SECURITY_PROTOCOL).count(), 6);
        QCOMPARE(f.List(IDC_SECURITY_PROTOCOL).itemText(0), QStringLiteral("Výchozí"));
    }

    void pickerOffersItsFilterAndFillsItsTarget_data() {
        QTest::addColumn<int>("button");
        // The ids are cast to int in the rows because a value must have exactly the type of its
        // column.
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("filter");
        QTest::newRow("request") << int(IDC_BROWSE_REQUEST_FILE) << int(IDC_REQUEST_FILE)
                                 << "XML soubory (*.xml)";
        QTest::newRow("response") << int(IDC_BROWSE_RESPONSE_FILE) << int(IDC_RESPONSE_FILE)
                                  << "XML soubory (*.xml)";
        QTest::newRow("ticket") << int(IDC_BROWSE_TICKET_FILE) << int(IDC_TICKET_FILE)
                                << "XML soubory (*.xml)";
        QTest::newRow("binary") << int(IDC_BROWSE_BINARY_FILE) << int(IDC_BINARY_FILE)
                                << "P7S soubory (*.p7s)";
        QTest::newRow("certificate") << int(IDC_BROWSE_CERTIFICATE_FILE)
                                     << int(IDC_CERTIFICATE_FILE) << "PFX soubory (*.pfx)";
    }
    void pickerOffersItsFilterAndFillsItsTarget() {
        QFETCH(int, button);
        QFETCH(int, target);
        QFETCH(QString, filter);
        DialogFixture f;
        f.Start();
        QTemporaryDir folder;
        const QString chosen = folder.filePath(QStringLiteral("nový soubor.xml")); // need not exist
        // The field starts with an old path, so the test can tell a replaced text from one that
        // was added to, and can check that the picker did not take the old path over.
        f.Edit(target).setText(QStringLiteral("/stará/cesta.xml"));
        QStringList filters;
        QString selectedFilter;
        // A marker that differs from an empty box. If the name field is not found, the marker
        // stays and the later check for an empty box fails.
        QString nameBox = QStringLiteral("(not seen)");
        const ModalDriver<QFileDialog> driver([&](QFileDialog& picker) {
            filters = picker.nameFilters();
            selectedFilter = picker.selectedNameFilter();
            auto* edit = picker.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // Read on the first visit alone: the callback fills this field below, and a second
            // visit would read its own text.
            if (edit != nullptr && nameBox == QStringLiteral("(not seen)"))
                nameBox = edit->text();
            QCOMPARE(picker.acceptMode(), QFileDialog::AcceptOpen);
            // Typed as the user would: the whole path into the name box.
            if (edit != nullptr)
                edit->setText(chosen);
            else
                picker.selectFile(chosen);
            // Queued, so that the picker accepts after the callback has finished setting the name.
            QMetaObject::invokeMethod(&picker, "accept", Qt::QueuedConnection);
        });
        QTest::mouseClick(f.dialog->Control(button), Qt::LeftButton);
        QVERIFY(driver.Acted());
        QCOMPARE(filters, (QStringList{filter, QStringLiteral("Všechny soubory (*.*)")}));
        QCOMPARE(selectedFilter, filter);
        // Empty although the target held a path, so the picker opens without a suggested file
        // name.
        QVERIFY(nameBox.isEmpty());
        // The name ends in .xml in the P7S and PFX rows as well: the filter narrows what is shown,
        // not what may be entered.
        QCOMPARE(f.Edit(target).text(), chosen);
    }

    // Both a filled and an empty field are tried, since a cancelled picker returns an empty path,
    // and writing it would go unnoticed in the empty case.
    void cancelledPickerLeavesTheEditAlone_data() {
        QTest::addColumn<QString>("before");
        QTest::newRow("with a path") << QStringLiteral("/data/vstup.xml");
        QTest::newRow("empty") << QString();
    }
    void cancelledPickerLeavesTheEditAlone() {
        QFETCH(QString, before);
        DialogFixture f;
        f.Start();
        f.Edit(IDC_REQUEST_FILE).setText(before);
        const ModalDriver<QFileDialog> driver([](QFileDialog& picker) { picker.reject(); });
        QTest::mouseClick(f.dialog->Control(IDC_BROWSE_REQUEST_FILE), Qt::LeftButton);
        QVERIFY(driver.Acted());
        QCOMPARE(f.Edit(IDC_REQUEST_FILE).text(), before);
    }

    void exclusiveBoxes_data() {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QList<bool>>("checked"); // plain text, basic, digest
        // Basic is ticked first; the click on plain text ticks that box and clears basic, which
        // leaves true, false, false.
        QTest::newRow("plain text clears basic")
            << QList<int>{IDC_HTTP_BASIC, IDC_PLAIN_TEXT} << QList<bool>{true, false, false};
        QTest::newRow("digest clears plain text")
            << QList<int>{IDC_PLAIN_TEXT, IDC_HTTP_DIGEST} << QList<bool>{false, false, true};
        QTest::newRow("basic clears digest")
            << QList<int>{IDC_HTTP_DIGEST, IDC_HTTP_BASIC} << QList<bool>{false, true, false};
        // The same box is clicked twice. Unlike radio buttons, the three may all be off.
        QTest::newRow("unticking the only box leaves all unticked")
            << QList<int>{IDC_HTTP_BASIC, IDC_HTTP_BASIC} << QList<bool>{false, false, false};
    }
    void exclusiveBoxes() {
        QFETCH(QList<int>, clicks);
        QFETCH(QList<bool>, checked);
        DialogFixture f;
        f.Start();
        f.dialog->show();
        // Clicks five pixels from the left edge, on the tick itself. A check box reacts on its
        // tick and text, and the middle of a wide one may lie beyond both.
        for (const int id : clicks)
            QTest::mouseClick(&f.Box(id), Qt::LeftButton, {}, QPoint(5, f.Box(id).height() / 2));
        QCOMPARE(f.Box(IDC_PLAIN_TEXT).isChecked(), checked[0]);
        QCOMPARE(f.Box(IDC_HTTP_BASIC).isChecked(), checked[1]);
        QCOMPARE(f.Box(IDC_HTTP_DIGEST).isChecked(), checked[2]);
    }

    // setChecked sends no clicked signal, so two boxes can be on together when code sets them; the
    // exclusion acts on the user's clicks.
    void statesSetByCodeStayUntilTheNextClick() {
        DialogFixture f;
        f.Start();
        f.Box(IDC_PLAIN_TEXT).setChecked(true);
        f.Box(IDC_HTTP_DIGEST).setChecked(true);
        QVERIFY(f.Box(IDC_PLAIN_TEXT).isChecked());
        QVERIFY(f.Box(IDC_HTTP_DIGEST).isChecked());
    }
};

QTEST_MAIN(MainDialogTest)
#include "test_main_dialog.moc"
