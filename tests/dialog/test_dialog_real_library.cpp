// The dialog's additions with the real client library: the answer viewer after a real call and a
// real SOAP fault (python3-spyne on 127.0.0.1), a request template, a service imported from an
// HTTPS server on 127.0.0.1 (nginx), and a services folder with a broken WSDL.
//
// The template, the import and the catalogue report are the library's optional exports; a build
// of the library whose export still answers that it is not available skips that test.

#include "AnswerViewer.h"
#include "ControlTable.h"
#include "MainDialog.h"
#include "ModalDriver.h"
#include "Peers.h"
#include "PopupDriver.h"
#include "ProxyBinding.h"
#include "UserDirs.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace plomik;
using namespace plomik::test;
using quendarix::peers::CannedAnswer;
using quendarix::peers::NginxOptions;
using quendarix::peers::NginxPeer;
using quendarix::peers::SoapPeer;
using quendarix::peers::SoapPeerOperation;
using quendarix::peers::SoapVersion;
using quendarix::peers::TestCertificates;
using quendarix::peers::TlsMode;

namespace {

// Drives the dialog by keys and clicks and checks what the real library brings back into its
// fields, boxes and viewer. A test first puts WSDL files into the services folder, then builds a
// ProxyBinding with a MainDialog on it and calls OnInitDialog, which fills the lists from those
// files. Modal windows open inside the click or key press that causes them, so the watchers and
// drivers that answer them are created beforehand. The services folder is emptied before each
// test, while the work folder is shared by them all.
const QString kShowAnswerButton = QStringLiteral("Zobrazit odpověď");

// A small document/literal WSDL 1.1 with one operation.
QByteArray Wsdl(const QByteArray& service, const QByteArray& address) {
    // @S and @A are placeholders. @S stands in the namespace as well as in the service name, so
    // two descriptions made with different names do not share a namespace.
    QByteArray wsdl =
        "<?xml version='1.0' encoding='UTF-8'?>\n"
        "<definitions xmlns='http://schemas.xmlsoap.org/wsdl/'"
        " xmlns:soap='http://schemas.xmlsoap.org/wsdl/soap/'"
        " xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:t='urn:test:@S'"
        " targetNamespace='urn:test:@S'>\n"
        "  <types>\n"
        "    <xs:schema targetNamespace='urn:test:@S' elementFormDefault='qualified'>\n"
        "      <xs:element name='Ping'><xs:complexType><xs:sequence>"
        "<xs:element name='text' type='xs:string'/></xs:sequence></xs:complexType></xs:element>\n"
        "      <xs:element name='PingResponse'><xs:complexType><xs:sequence>"
        "<xs:element name='text' type='xs:string'/></xs:sequence></xs:complexType></xs:element>\n"
        "    </xs:schema>\n"
        "  </types>\n"
        "  <message name='PingIn'><part name='body' element='t:Ping'/></message>\n"
        "  <message name='PingOut'><part name='body' element='t:PingResponse'/></message>\n"
        "  <portType name='PingPort'><operation name='Ping'><input message='t:PingIn'/>"
        "<output message='t:PingOut'/></operation></portType>\n"
        "  <binding name='PingBinding' type='t:PingPort'>\n"
        "    <soap:binding style='document' transport='http://schemas.xmlsoap.org/soap/http'/>\n"
        "    <operation name='Ping'><soap:operation soapAction='urn:ping'/>"
        "<input><soap:body use='literal'/></input><output><soap:body use='literal'/></output>"
        "</operation>\n"
        "  </binding>\n"
        "  <service name='@S'><port name='PingPortSoap' binding='t:PingBinding'>"
        "<soap:address location='@A'/></port></service>\n"
        "</definitions>\n";
    // Both replacements work in place, the service first: "PingService" gives the namespace
    // urn:test:PingService, which the template test looks for in its result.
    return wsdl.replace("@S", service).replace("@A", address);
}

// WriteOnly truncates an existing file, so a request file can be reused for a second call. A short
// write counts as a failure, and the file is closed on return, before the dialog or the library
// reads it.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Picks an entry with the arrow keys, because a combo box reports keys as the user's choice and a
// setCurrentIndex call as a mere change. From entry 0 to entry 2 it sends Down twice and passes
// through entry 1, which is chosen for a moment too.
void Choose(MainDialog& dialog, int id, const QString& text) {
    auto* list = qobject_cast<QComboBox*>(dialog.Control(id));
    const int index = list->findText(text);
    // Without this check a missing text would give index -1, which the Up key cannot reach, and
    // the loop below would not end.
    QVERIFY2(index >= 0, qPrintable(text));
    list->setFocus();
    while (list->currentIndex() != index)
        QTest::keyClick(list, list->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
}

// The cast is not checked, so the id must be that of a line edit.
QLineEdit& Edit(const MainDialog& dialog, int id) {
    return *qobject_cast<QLineEdit*>(dialog.Control(id));
}

// Gives null both for no viewer and for more than one. After a run a non-null result therefore
// also proves that no earlier viewer is still a child of the dialog.
AnswerViewer* OnlyViewer(const MainDialog& dialog) {
    const auto viewers = dialog.findChildren<AnswerViewer*>(QString(), Qt::FindDirectChildrenOnly);
    return viewers.size() == 1 ? viewers.front() : nullptr;
}

} // namespace

// Each test builds its own binding and dialog, the binding first: the dialog refers to it and is
// destroyed before it, in reverse order of declaration.
class DialogRealLibraryTest : public QObject {
    Q_OBJECT

    UserDirs dirs_;
    // Lives as long as the test object, so a file that one test leaves here is still present in
    // the next.
    QTemporaryDir work_;

    // Computed from the directories that dirs_ provides, so that the tests write their
    // descriptions where the library looks for them.
    [[nodiscard]] QString Services() const {
        return dirs_.ConfigHome() + QStringLiteral("/Brelim/services");
    }

private slots:
    // Qt Test calls this before each test function. A description left from the test before would
    // add a service to the list, and a broken one would bring up the skipped-files mark.
    void init() {
        QDir(Services()).removeRecursively();
        QVERIFY(QDir().mkpath(Services()));
    }

    // Runs two methods of one service in the same dialog: Echo, whose answer is shown and
    // searched, then RaiseFault. The first viewer has to be gone before the second run, because
    // OnlyViewer accepts exactly one.
    void viewerShowsARealAnswerAndARealFault() {
        const SoapPeer peer(SoapVersion::Soap11);
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        // The description has to be in the folder before OnInitDialog, or PeerService would not be
        // in the list to choose.
        QVERIFY(peer.SaveWsdl(Services() + QStringLiteral("/peer.wsdl")));
        ProxyBinding binding(QUENDARIX_LIBRARY_FILE);
        MainDialog dialog(binding);
        dialog.OnInitDialog();
        Choose(dialog, IDC_INTERFACE, QStringLiteral("PeerService"));
        Choose(dialog, IDC_METHOD, QStringLiteral("Echo"));
        const QString request = work_.filePath(QStringLiteral("echo.xml"));
        QVERIFY(WriteFile(request, SoapPeerOperation("Echo", "<p:text>Žluťoučký kůň</p:text>")));
        const QString output = work_.filePath(QStringLiteral("odpověď.xml"));
        Edit(dialog, IDC_REQUEST_FILE).setText(request);
        Edit(dialog, IDC_RESPONSE_FILE).setText(output);
        {
            // Created before the click, since the box appears while the click is still being
            // handled. The watcher is given the button that leads to the viewer, and the block
            // ends it before the second run starts counting its own boxes.
            const ActionBoxWatcher boxes(kShowAnswerButton);
            QTest::mouseClick(dialog.Control(IDOK), Qt::LeftButton);
            QCOMPARE(boxes.Boxes().size(), std::size_t{1});
            QCOMPARE(boxes.Boxes()[0].icon, QMessageBox::Information);
        }
        AnswerViewer* viewer = OnlyViewer(dialog);
        QVERIFY(viewer != nullptr);
        QVERIFY(viewer->Document().indented);
        const QStringList lines = viewer->ShownText().split(u'\n');
        QVERIFY2(lines.size() >= 5, qPrintable(viewer->ShownText()));
        // The envelope is looked for on the second line, whatever namespace prefix the service
        // gives it; the first line is left to what precedes it.
        QVERIFY(lines[1].startsWith(QStringLiteral("<soap")) ||
                lines[1].contains(QStringLiteral("Envelope")));
        // Each element of the answer's body on a line of its own, one level deeper.
        const auto echo = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
            return line.contains(QStringLiteral("Žluťoučký kůň"));
        });
        QVERIFY(echo != lines.end());
        // Six spaces are three levels of two: the envelope at 0, the body at 2, the response
        // element at 4 and its child at 6.
        QVERIFY(echo->startsWith(QStringLiteral("      <")));
        // The answer has a capital Ž and the search a small one, so this also proves that case is
        // ignored beyond ASCII.
        QVERIFY(viewer->FindText(QStringLiteral("žluťoučký")));
        viewer->close();
        // A closed viewer is deleted through a deferred-delete event. No event loop runs here to
        // deliver it, so it is sent by hand; otherwise the viewer would still be found as a child.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(OnlyViewer(dialog), nullptr);

        Choose(dialog, IDC_METHOD, QStringLiteral("RaiseFault"));
        QVERIFY(WriteFile(request, SoapPeerOperation("RaiseFault",
                                                     "<p:code>Client</p:code><p:reason>Neplatný "
                                                     "vstup</p:reason><p:detail>Pole "
                                                     "chybí</p:detail>")));
        // Both fields are set again, so the second run does not depend on what the change of
        // method did to them. The output path is the one the first answer was written to.
        Edit(dialog, IDC_REQUEST_FILE).setText(request);
        Edit(dialog, IDC_RESPONSE_FILE).setText(output);
        {
            const ActionBoxWatcher boxes(kShowAnswerButton);
            QTest::mouseClick(dialog.Control(IDOK), Qt::LeftButton);
            QCOMPARE(boxes.Boxes().size(), std::size_t{1});
            // A fault is an answer too: it comes with the warning icon instead of the information
            // icon, yet still offers the button that shows it.
            QCOMPARE(boxes.Boxes()[0].icon, QMessageBox::Warning);
            QVERIFY(boxes.Boxes()[0].text.contains(QStringLiteral("\nTyp chyby:\tsoap-chyba\n")));
            QCOMPARE(boxes.Boxes()[0].buttons, (QStringList{"OK", kShowAnswerButton}));
        }
        viewer = OnlyViewer(dialog);
        QVERIFY(viewer != nullptr);
        const QString fault = viewer->ShownText();
        // Without a prefix in the pattern, both a bare Fault tag and a prefixed one match.
        QVERIFY2(fault.contains(QStringLiteral("Fault>")), qPrintable(fault));
        QVERIFY2(fault.contains(QStringLiteral("Neplatný vstup")), qPrintable(fault));
        QVERIFY2(fault.contains(QStringLiteral("Pole chybí")), qPrintable(fault));
        // Escape closes it.
        viewer->activateWindow();
        QTest::keyClick(viewer, Qt::Key_Escape);
        QVERIFY(!viewer->isVisible());
    }

    // No service runs in this test, so the template has to come from the WSDL alone. The menu
    // entry opens a file picker, and the chosen path must end up both as a file and as the text of
    // the request field.
    void templateFromTheRealLibrary() {
        QVERIFY(WriteFile(Services() + QStringLiteral("/ping.wsdl"),
                          Wsdl("PingService", "http://127.0.0.1:9/")));
        ProxyBinding binding(QUENDARIX_LIBRARY_FILE);
        MainDialog dialog(binding);
        dialog.OnInitDialog();
        // Asked after OnInitDialog; the last test, which asks a binding without a dialog, calls
        // EnsureProxyLoaded first.
        QVERIFY(binding.HasRequestTemplate());
        Choose(dialog, IDC_INTERFACE, QStringLiteral("PingService"));
        Choose(dialog, IDC_METHOD, QStringLiteral("Ping"));
        const QString chosen = work_.filePath(QStringLiteral("Ping.xml"));
        const ModalDriver<QFileDialog> driver([&](QFileDialog& picker) {
            picker.selectFile(chosen);
            // Queued, so the picker closes after this callback has returned and not in the middle
            // of it.
            QMetaObject::invokeMethod(&picker, "accept", Qt::QueuedConnection);
        });
        const ActionBoxWatcher boxes;
        MenuEntries(
            [&] {
                // Shift+F10 opens the context menu from the keyboard. The entry is named by its
                // full text, including the single ellipsis character at its end.
                QTest::keyClick(&Edit(dialog, IDC_REQUEST_FILE), Qt::Key_F10, Qt::ShiftModifier);
            },
            QStringLiteral("Vytvořit vzor požadavku…"));
        QVERIFY(driver.Acted());
        QVERIFY2(boxes.Boxes().empty(),
                 boxes.Boxes().empty() ? "" : qPrintable(boxes.Boxes().front().text));
        QCOMPARE(Edit(dialog, IDC_REQUEST_FILE).text(), chosen);
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray xml = file.readAll();
        QVERIFY2(xml.contains("Ping") && xml.contains("urn:test:PingService"), xml.constData());
    }

    // A description that a hostile server could have given: a cycle of restrictions (which once
    // overflowed the stack and ended the tool) and 3,000 elements of a type with 100,000
    // enumeration values (which took half a minute on the dialog's thread). The template is
    // written within a few seconds, the cycle said in it.
    void templateOfAHostileDescription() {
        // Yields e0 to e2999, all of the type Big defined below.
        QByteArray elements;
        for (int i = 0; i < 3000; ++i)
            elements += "<xs:element name='e" + QByteArray::number(i) + "' type='t:Big'/>";
        QByteArray values;
        // Yields v0 to v99999. Going through all the values again for each element would mean
        // 3,000 times 100,000, or 300 million steps.
        for (int i = 0; i < 100000; ++i)
            values += "<xs:enumeration value='v" + QByteArray::number(i) + "'/>";
        // X restricts Y and Y restricts X, so following the base types never reaches an end. Ping
        // is of type X, which puts the cycle directly in the way of its template.
        const QByteArray types =
            "<xs:element name='Ping' type='t:X'/>"
            "<xs:complexType name='X'><xs:complexContent><xs:restriction base='t:Y'>"
            "<xs:sequence>" +
            elements +
            "</xs:sequence><xs:attribute name='x' type='xs:int'/></xs:restriction>"
            "</xs:complexContent></xs:complexType>"
            "<xs:complexType name='Y'><xs:complexContent><xs:restriction base='t:X'>"
            "<xs:attribute name='y' type='xs:int'/></xs:restriction></xs:complexContent>"
            "</xs:complexType><xs:simpleType name='Big'><xs:restriction base='xs:string'>" +
            values + "</xs:restriction></xs:simpleType>";
        // Must equal the declaration in Wsdl byte for byte, since replace changes nothing when it
        // finds no match. The check below catches a Wsdl that was edited without this copy.
        const QByteArray ping = "<xs:element name='Ping'><xs:complexType><xs:sequence>"
                                "<xs:element name='text' type='xs:string'/></xs:sequence>"
                                "</xs:complexType></xs:element>";
        QByteArray wsdl = Wsdl("HostileService", "http://127.0.0.1:9/");
        QVERIFY(wsdl.contains(ping));
        QVERIFY(WriteFile(Services() + QStringLiteral("/hostile.wsdl"), wsdl.replace(ping, types)));
        ProxyBinding binding(QUENDARIX_LIBRARY_FILE);
        MainDialog dialog(binding);
        dialog.OnInitDialog();
        QVERIFY(binding.HasRequestTemplate());
        Choose(dialog, IDC_INTERFACE, QStringLiteral("HostileService"));
        Choose(dialog, IDC_METHOD, QStringLiteral("Ping"));
        // The picker offers the method's name; an earlier test may have left that file here,
        // and its "replace?" question is not what this test is about.
        const QString chosen = work_.filePath(QStringLiteral("Ping.xml"));
        QFile::remove(chosen);
        QElapsedTimer timer;
        const ModalDriver<QFileDialog> driver([&](QFileDialog& picker) {
            picker.selectFile(chosen);
            // Started here so that the time spent opening the menu and the picker is not counted.
            timer.start(); // the library's part begins when the picker closes
            QMetaObject::invokeMethod(&picker, "accept", Qt::QueuedConnection);
        });
        const ActionBoxWatcher boxes;
        MenuEntries(
            [&] {
                QTest::keyClick(&Edit(dialog, IDC_REQUEST_FILE), Qt::Key_F10, Qt::ShiftModifier);
            },
            QStringLiteral("Vytvořit vzor požadavku…"));
        // Read before the checks, so that it covers the picker's closing and the work that follows
        // it, and nothing of the test's own.
        const qint64 elapsed = timer.elapsed();
        QVERIFY(driver.Acted());
        QVERIFY2(boxes.Boxes().empty(),
                 boxes.Boxes().empty() ? "" : qPrintable(boxes.Boxes().front().text));
        // Two calls at most (the first buffer is 64 KiB), each a fraction of a second; the bound
        // leaves room for a loaded machine and the sanitizer builds.
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed) + " ms"));
        // A null cursor means that every override cursor set during the work was restored.
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        QCOMPARE(Edit(dialog, IDC_REQUEST_FILE).text(), chosen);
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(file.readAll());
        // The expected words say that the type is derived from itself.
        QVERIFY2(xml.contains(QStringLiteral("je odvozen sám ze sebe")),
                 qPrintable(xml.left(3000)));
        // The last of the 3,000 elements, filled with the first enumeration value: the list was
        // neither cut short nor left without values.
        QVERIFY(xml.contains(QStringLiteral("<ns1:e2999>v0</ns1:e2999>")));
    }

    // Downloads a description over TLS through the dialog's menu and expects the new service to be
    // chosen at once, next to one that was already in the folder.
    void importFromAnHttpsServer() {
        // Declared before the options and the server because the options keep a pointer to it.
        const TestCertificates certificates;
        QVERIFY2(certificates.IsValid(), qPrintable(certificates.Error()));
        NginxOptions options;
        options.tls = TlsMode::Any;
        options.certificates = &certificates;
        // The path differs from the service's name, so the name found in the list later must come
        // from the description and not from the address.
        options.answers.push_back(CannedAnswer{QStringLiteral("/sluzba.wsdl"),
                                               Wsdl("ImportedService", "https://127.0.0.1:9/"),
                                               "text/xml; charset=utf-8", 200});
        const NginxPeer server(options);
        QVERIFY2(server.IsRunning(), qPrintable(server.Error()));
        // OpenSSL reads its default CA file from this variable. It is set before the library is
        // loaded, so that the server's certificate can be verified.
        qputenv("SSL_CERT_FILE", certificates.CaFile().toUtf8());
        QVERIFY(WriteFile(Services() + QStringLiteral("/ping.wsdl"),
                          Wsdl("PingService", "http://127.0.0.1:9/")));

        ProxyBinding binding(QUENDARIX_LIBRARY_FILE);
        MainDialog dialog(binding);
        dialog.OnInitDialog();
        QVERIFY(binding.HasImportService());
        Edit(dialog, IDC_URL).setText(server.Url(QStringLiteral("/sluzba.wsdl")));
        // This driver sees any modal QDialog. The wsdlAddress field marks the right one, which is
        // accepted without typing: the address has to come from the URL field filled above.
        const ModalDriver<QDialog> driver([&](QDialog& ask) {
            if (ask.findChild<QLineEdit*>(QStringLiteral("wsdlAddress")) != nullptr)
                ask.accept();
        });
        const ActionBoxWatcher boxes;
        MenuEntries(
            [&] { QTest::keyClick(dialog.Control(IDC_INTERFACE), Qt::Key_F10, Qt::ShiftModifier); },
            QStringLiteral("Přidat službu z adresy…"));
        // Unset before the checks below, because a failing check returns at once and would leave
        // the variable to the tests that follow in this process.
        qunsetenv("SSL_CERT_FILE");
        QVERIFY(driver.Acted());
        // The message is built whether or not the check holds: it must not read a missing box.
        QVERIFY2(boxes.Boxes().empty(),
                 qPrintable(boxes.Boxes().empty() ? QString() : boxes.Boxes().front().text));
        auto* list = qobject_cast<QComboBox*>(dialog.Control(IDC_INTERFACE));
        QCOMPARE(list->currentText(), QStringLiteral("ImportedService"));
        QCOMPARE(qobject_cast<QComboBox*>(dialog.Control(IDC_METHOD))->currentText(),
                 QStringLiteral("Ping"));
        // Accepts the expected folder name or any other folder. The file ping.wsdl lies directly
        // in the services folder, so a folder here can only come from the import.
        QVERIFY(
            QFile::exists(Services() + QStringLiteral("/ImportedService/ImportedService.wsdl")) ||
            !QDir(Services()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    void brokenWsdlShowsTheMarkAndTheStartGoesOn() {
        QVERIFY(WriteFile(Services() + QStringLiteral("/ping.wsdl"),
                          Wsdl("PingService", "http://127.0.0.1:9/")));
        // The service element is still open when definitions is closed on the fourth line, so the
        // file is not well-formed XML.
        QVERIFY(
            WriteFile(Services() + QStringLiteral("/rozbita.wsdl"),
                      "<?xml version=\"1.0\"?>\n<definitions xmlns=\"http://schemas.xmlsoap.org/"
                      "wsdl/\">\n  <service name=\"X\">\n</definitions>\n"));
        {
            // A binding of its own, gone at the end of the block, asks for the export before the
            // dialog's binding is made.
            ProxyBinding probe(QUENDARIX_LIBRARY_FILE);
            probe.EnsureProxyLoaded();
            QVERIFY(probe.HasCatalogueReport());
        }
        ProxyBinding binding(QUENDARIX_LIBRARY_FILE);
        MainDialog dialog(binding);
        dialog.OnInitDialog();
        auto* list = qobject_cast<QComboBox*>(dialog.Control(IDC_INTERFACE));
        // The sound file beside the broken one must still give its service.
        QVERIFY(list->findText(QStringLiteral("PingService")) >= 0);
        QToolButton* mark = dialog.SkippedFilesMark();
        QVERIFY(mark != nullptr);
        const QString text = mark->toolTip();
        QVERIFY2(text.startsWith(QStringLiteral("Tyto soubory služeb byly přeskočeny")),
                 qPrintable(text));
        // The full path and the word for line are checked, but not the number, which depends on
        // where the parser notices the error.
        QVERIFY2(text.contains(Services() + QStringLiteral("/rozbita.wsdl, řádek ")),
                 qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("ping.wsdl")));
    }
};

// Creates the application object and runs the private slots in the order they are declared. The
// include below is needed because the Q_OBJECT class stands in a source file.
QTEST_MAIN(DialogRealLibraryTest)
#include "test_dialog_real_library.moc"
