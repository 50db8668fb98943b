// Not a test: saves pictures of the skipped-files mark, the answer viewer and the add-service
// window into a folder, for a person to look at (run under xvfb-run, also with
// QT_SCALE_FACTOR=2).
//     dialog_screens <folder> <suffix>

#include "AddServiceDialog.h"
#include "AnswerViewer.h"
#include "DialogFixture.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>

using namespace plomik;

// Pictures come one after another: the main dialog's mark and its tooltip, the viewer, then the
// add-service window. The exit code tells the cause of an early end: 2 for missing arguments, 1
// for a window that did not appear or become active in time.
int main(int argc, char** argv) {
    const QApplication application(argc, argv);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString suffix = QString::fromLocal8Bit(argv[2]);
    // The fake's lists and report are filled in before Start(), so they are in place when the
    // dialog comes up.
    test::DialogFixture f(PLOMIK_FAKE_EXTENSIONS);
    f.Fake().interfaces = "DemoService,PeerService";
    f.Fake().methods = "Echo,Greet";
    // Each record is one line of three fields split by tabs: a number, a path and a message.
    f.Fake().catalogueReport =
        "3\t/home/uzivatel/.config/Brelim/services/crm.wsdl\tSoubor obsahuje DOCTYPE; "
        "definice typu dokumentu se nečtou.\n"
        "0\t/home/uzivatel/.config/Brelim/services/prazdny.wsdl\tSoubor je prázdný.\n";
    MainDialog& dialog = f.Start();
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return 1;
    QTest::qWait(200);
    dialog.grab().save(folder + QStringLiteral("/mark-") + suffix + QStringLiteral(".png"));
    dialog.SkippedFilesMark()->setFocus();
    // No pointer moves in this program, so the tooltip is shown by hand; showText() takes screen
    // coordinates, hence the mapping.
    QToolTip::showText(dialog.SkippedFilesMark()->mapToGlobal(QPoint(4, 4)),
                       dialog.SkippedFilesText(), dialog.SkippedFilesMark());
    QTest::qWait(400);
    // Qt gives no access to the tooltip's widget, so it is looked for among the top-level windows
    // by its class name.
    for (QWidget* tip : QApplication::topLevelWidgets())
        if (tip->inherits("QTipLabel") && tip->isVisible())
            tip->grab().save(folder + QStringLiteral("/mark-tooltip-") + suffix +
                             QStringLiteral(".png"));

    QTemporaryDir work;
    // Written before the viewer is made, and under the name that the xop:Include below refers to,
    // because only attachments that exist are listed.
    QFile attachment(work.filePath(QStringLiteral("odpoved-payload.1")));
    attachment.open(QIODevice::WriteOnly);
    attachment.write("bin");
    attachment.close();
    QFile answer(work.filePath(QStringLiteral("odpoved.xml")));
    answer.open(QIODevice::WriteOnly);
    answer.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><!-- odpověď služby "
        "--><p:EchoResponse xmlns:p=\"urn:quendarix:peer\" stav=\"ok\"><p:EchoResult>Žluťoučký "
        "kůň &amp; úpěl</p:EchoResult><p:Data><xop:Include "
        "xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" "
        "href=\"odpoved-payload.1\"/></p:Data></p:EchoResponse></soap:Body></soap:Envelope>");
    answer.close();
    auto* viewer = new AnswerViewer(answer.fileName(), &dialog); // NOLINT: owned by the dialog
    viewer->show();
    if (!QTest::qWaitForWindowExposed(viewer))
        return 1;
    // Shortcuts reach only the active window, so Ctrl+F has to wait for activation.
    viewer->activateWindow();
    if (!QTest::qWaitForWindowActive(viewer))
        return 1;
    QTest::keyClick(viewer, Qt::Key_F, Qt::ControlModifier);
    viewer->findChild<QLineEdit*>(QStringLiteral("findText"))->setText(QStringLiteral("kůň"));
    // setText() puts the word in the field for the picture; this call does the search itself.
    viewer->FindText(QStringLiteral("kůň"));
    QTest::qWait(300);
    viewer->grab().save(folder + QStringLiteral("/viewer-") + suffix + QStringLiteral(".png"));

    // On the stack and declared after the fixture, so it is destroyed before its parent dialog.
    AddServiceDialog ask(QStringLiteral("https://sluzby.example/crm/Sluzba.svc"), &dialog);
    ask.show();
    if (!QTest::qWaitForWindowExposed(&ask))
        return 1;
    QTest::qWait(200);
    ask.grab().save(folder + QStringLiteral("/add-service-") + suffix + QStringLiteral(".png"));
    return 0;
}
