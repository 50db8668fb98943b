// The whole road of a run: the real dialog, the real client library and a real SOAP service
// (python3-spyne) on 127.0.0.1, whose WSDL the user put into the services folder.

#include "BoxWatcher.h"
#include "ControlTable.h"
#include "MainDialog.h"
#include "Peers.h"
#include "ProxyBinding.h"
#include "UserDirs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

using namespace plomik;
using namespace plomik::test;
using quendarix::peers::SoapPeer;
using quendarix::peers::SoapPeerOperation;
using quendarix::peers::SoapVersion;

// Runs each SOAP version through a successful call and then a fault in the same dialog, and checks
// the message box and the written answer. The description is saved before OnInitDialog, which
// fills the lists that Choose then walks. Each run has its own BoxWatcher, made before the click
// on the run button because the box appears during that click. The table rows share the services
// and work folders.
class EndToEndTest : public QObject {
    Q_OBJECT

    UserDirs dirs_;
    // Holds requests and answers; it is removed with the test object, after all rows have run.
    QTemporaryDir work_;

    // The file is closed on return, so its bytes are on disk before the dialog is given the path.
    QString WriteRequest(const QString& name, const QByteArray& xml) const {
        QString path = work_.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(xml);
        return path;
    }

    // Moves with the arrow keys so that the list reports a user's choice. The check on the index
    // also keeps the loop from chasing an entry that does not exist.
    static void Choose(MainDialog& dialog, int id, const QString& text) {
        auto* list = qobject_cast<QComboBox*>(dialog.Control(id));
        const int index = list->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        list->setFocus();
        while (list->currentIndex() != index)
            QTest::keyClick(list, list->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    }

    // Replaces the whole text at once instead of sending keys; the id must be that of a line edit.
    static void Type(MainDialog& dialog, int id, const QString& text) {
        qobject_cast<QLineEdit*>(dialog.Control(id))->setText(text);
    }

private slots:
    void runsAMethodOfARealService_data() {
        QTest::addColumn<int>("version");
        QTest::newRow("SOAP 1.1") << 11;
        QTest::newRow("SOAP 1.2") << 12;
    }
    void runsAMethodOfARealService() {
        QFETCH(int, version);
        // 11 selects SOAP 1.1 and any other number SOAP 1.2.
        const SoapPeer peer(version == 11 ? SoapVersion::Soap11 : SoapVersion::Soap12);
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        const QString services = dirs_.ConfigHome() + QStringLiteral("/Brelim/services");
        // Also succeeds when the folder exists, as it does on the second row.
        QVERIFY(QDir().mkpath(services));
        QVERIFY(peer.SaveWsdl(services + QStringLiteral("/peer.wsdl")));

        ProxyBinding binding(QUENDARIX_LIBRARY_FILE);
        MainDialog dialog(binding);
        dialog.OnInitDialog();
        Choose(dialog, IDC_INTERFACE, QStringLiteral("PeerService"));
        Choose(dialog, IDC_METHOD, QStringLiteral("Echo"));
        const QString output = work_.filePath(QStringLiteral("odpověď.xml"));
        Type(dialog, IDC_REQUEST_FILE,
             WriteRequest(QStringLiteral("echo.xml"),
                          SoapPeerOperation("Echo", "<p:text>Žluťoučký kůň</p:text>")));
        Type(dialog, IDC_RESPONSE_FILE, output);
        {
            const BoxWatcher boxes;
            QTest::mouseClick(dialog.Control(IDOK), Qt::LeftButton);
            QCOMPARE(boxes.Boxes().size(), std::size_t{1});
            QCOMPARE(boxes.Boxes()[0].icon, QMessageBox::Information);
        }
        // Reads the output file itself, which shows that the answer reached the disk and not just
        // the box.
        QFile answer(output);
        QVERIFY(answer.open(QIODevice::ReadOnly));
        QVERIFY(answer.readAll().contains("Žluťoučký kůň"));

        Choose(dialog, IDC_METHOD, QStringLiteral("RaiseFault"));
        Type(dialog, IDC_REQUEST_FILE,
             WriteRequest(
                 QStringLiteral("fault.xml"),
                 SoapPeerOperation("RaiseFault",
                                   "<p:code>Client</p:code><p:reason>Neplatný vstup</p:reason>")));
        Type(dialog, IDC_RESPONSE_FILE, output);
        // The first watcher ended with its block, so this one counts the box of the second run
        // alone.
        const BoxWatcher boxes;
        QTest::mouseClick(dialog.Control(IDOK), Qt::LeftButton);
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        const QByteArray text = boxes.Boxes()[0].text;
        QCOMPARE(boxes.Boxes()[0].icon, QMessageBox::Warning);
        // Both versions expect 500 here, although the request asks for the fault code Client.
        QVERIFY2(text.contains("\nTyp chyby:\tsoap-chyba\nKód chyby:\t500\n"), text.constData());
        // The request carries no detail element, so the reason is the last line of the message.
        QVERIFY2(text.endsWith("\nUživatelský popis:\tNeplatný vstup"), text.constData());
    }
};

QTEST_MAIN(EndToEndTest)
#include "test_end_to_end.moc"
