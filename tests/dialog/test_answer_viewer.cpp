// The answer viewer on its own: indentation, answers that are not XML, MTOM attachment files,
// answers shown in parts with find over all of them, the size limit, copy and Escape.

#include "AnswerViewer.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace plomik;

namespace {

QString WriteAnswer(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
    QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

} // namespace

class AnswerViewerTest : public QObject {
    Q_OBJECT
private slots:
    void indentsXml_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nested elements, text kept on its element's line")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:E xmlns:s=\"urn:s\"><s:B>"
                          "<r a=\"1\">  Žluť &amp; &lt;kůň&gt;  </r><e/></s:B></s:E>")
            << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<s:E xmlns:s=\"urn:s\">\n  <s:B>\n"
                              "    <r a=\"1\">Žluť &amp; &lt;kůň&gt;</r>\n    <e/>\n"
                              "  </s:B>\n</s:E>");
        QTest::newRow("white space between elements dropped")
            << QByteArray("<a>\n\n   <b>x</b>\n\t</a>") << QStringLiteral("<a>\n  <b>x</b>\n</a>");
        QTest::newRow("comments, CDATA and mixed text on lines of their own")
            << QByteArray("<a><!-- pozn --><b>t<![CDATA[<x>]]></b>text<c/></a>")
            << QStringLiteral("<a>\n  <!-- pozn -->\n  <b>\n    t\n    <![CDATA[<x>]]>\n  </b>\n"
                              "  text\n  <c/>\n</a>");
        QTest::newRow("attribute values escaped again")
            << QByteArray("<a v='&quot;1&quot; &lt; 2'/>")
            << QStringLiteral("<a v=\"&quot;1&quot; &lt; 2\"/>");
    }
    void indentsXml() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        QTemporaryDir folder;
        AnswerViewer viewer(WriteAnswer(folder, QStringLiteral("a.xml"), answer), nullptr);
        QVERIFY(viewer.Document().indented);
        QVERIFY(viewer.Document().note.isEmpty());
        QCOMPARE(viewer.ShownText(), shown);
    }

    void notXmlIsShownAsItCameWithANote_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("note");
        QTest::newRow("HTML page") << QByteArray("<html><body><p>Chyba 502</body></html>")
                                   << QStringLiteral("Odpověď není platné XML (řádek 1:");
        QTest::newRow("plain text") << QByteArray("Service Unavailable\r\n")
                                    << QStringLiteral("Odpověď není platné XML (řádek 1:");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("Odpověď je prázdná.");
    }
    void notXmlIsShownAsItCameWithANote() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, note);
        QTemporaryDir folder;
        AnswerViewer viewer(WriteAnswer(folder, QStringLiteral("a.xml"), answer), nullptr);
        QVERIFY(!viewer.Document().indented);
        QVERIFY2(viewer.Document().note.startsWith(note), qPrintable(viewer.Document().note));
        QCOMPARE(viewer.ShownText(), QString::fromUtf8(answer).remove(u'\r'));
        auto* shownNote = viewer.findChild<QLabel*>(QStringLiteral("answerNote"));
        QVERIFY(shownNote != nullptr);
        QCOMPARE(shownNote->text(), viewer.Document().note);
    }

    void listsTheMtomAttachmentFilesThatExist() {
        QTemporaryDir folder;
        QVERIFY(!WriteAnswer(folder, QStringLiteral("odpoved-payload.1"), "bin").isEmpty());
        QVERIFY(!WriteAnswer(folder, QStringLiteral("odpoved-druha příloha.2"), "bin").isEmpty());
        const QString answer =
            WriteAnswer(folder, QStringLiteral("odpoved.xml"),
                        "<a xmlns:xop=\"http://www.w3.org/2004/08/xop/include\">"
                        "<d><xop:Include href=\"odpoved-payload.1\"/></d>"
                        "<d><xop:Include href=\"odpoved-druha%20p%C5%99%C3%ADloha.2\"/></d>"
                        "<d><xop:Include href=\"odpoved-payload.1\"/></d>"
                        "<d><xop:Include href=\"cid:neulozena@x\"/></d>"
                        "<d><xop:Include href=\"chybi.3\"/></d>"
                        "<d><Include href=\"jiny-jmenny-prostor\"/></d></a>");
        AnswerViewer viewer(answer, nullptr);
        const QStringList expected{folder.filePath(QStringLiteral("odpoved-payload.1")),
                                   folder.filePath(QStringLiteral("odpoved-druha příloha.2"))};
        QCOMPARE(viewer.Document().attachments, expected);
        auto* list = viewer.findChild<QListWidget*>(QStringLiteral("attachments"));
        QVERIFY(list != nullptr);
        QCOMPARE(list->count(), 2);
        auto* open = viewer.findChild<QPushButton*>(QStringLiteral("openFolder"));
        QVERIFY(open != nullptr);
        QCOMPARE(open->text(), QStringLiteral("&Otevřít složku s přílohami"));
    }

    void largeAnswersOpenInPartsAndFindGoesThroughAll() {
        QTemporaryDir folder;
        QByteArray answer = "<seznam>";
        const int items = kViewerPageLines * 2 + 500;
        for (int i = 1; i <= items; ++i)
            answer += "<polozka>" + QByteArray::number(i) + "</polozka>";
        answer += "<konec>hledany text</konec></seznam>";
        QElapsedTimer opened;
        opened.start();
        AnswerViewer viewer(WriteAnswer(folder, QStringLiteral("velka.xml"), answer), nullptr);
        QVERIFY2(opened.elapsed() < 5000, qPrintable(QString::number(opened.elapsed())));
        QCOMPARE(viewer.Document().lines.size(), items + 3);
        QCOMPARE(viewer.PageCount(), 3);
        QCOMPARE(viewer.CurrentPage(), 0);
        QCOMPARE(viewer.ShownText().count(u'\n'), kViewerPageLines - 1);
        QCOMPARE(viewer.FirstShownLine(), 1);
        // Found in the last part, which is shown; line numbers go on from the earlier parts.
        QVERIFY(viewer.FindText(QStringLiteral("HLEDANY text")));
        QCOMPARE(viewer.CurrentPage(), 2);
        QCOMPARE(viewer.FirstShownLine(), 2 * kViewerPageLines + 1);
        // Backwards, round to the first part.
        QVERIFY(viewer.FindText(QStringLiteral("<polozka>1</polozka>"), false));
        QCOMPARE(viewer.CurrentPage(), 0);
        QVERIFY(!viewer.FindText(QStringLiteral("nikde")));
        QCOMPARE(viewer.CurrentPage(), 0);
        // Copy takes every part.
        viewer.findChild<QPushButton*>(QStringLiteral("copyAll"))->click();
        QCOMPARE(QApplication::clipboard()->text().count(u'\n'), items + 2);
    }

    void longTextIsShownInLinesOfBoundedLength() {
        QTemporaryDir folder;
        const QByteArray base64(kViewerWrapColumn * 3 + 10, 'A');
        AnswerViewer viewer(WriteAnswer(folder, QStringLiteral("a.xml"), "<d>" + base64 + "</d>"),
                            nullptr);
        const QStringList lines = viewer.ShownText().split(u'\n');
        QCOMPARE(lines.size(), 6); // <d>, four lines of text, </d>
        for (const QString& line : lines)
            QVERIFY(line.size() <= kViewerWrapColumn + 2);
        QCOMPARE(lines.mid(1, 4).join(QString()).trimmed().remove(u' ').size(), base64.size());
    }

    void answerOverTheLimitIsNamedNotRead() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("obri.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(kMaxViewedAnswerBytes + 1)); // sparse: nothing is written
        file.close();
        AnswerViewer viewer(path, nullptr);
        QVERIFY(viewer.Document().lines.isEmpty());
        QVERIFY2(viewer.Document().note.contains(QStringLiteral("do 64,0 MiB")),
                 qPrintable(viewer.Document().note));
    }

    void escapeAndCtrlF() {
        QTemporaryDir folder;
        AnswerViewer viewer(WriteAnswer(folder, QStringLiteral("a.xml"), "<a><b>x</b></a>"),
                            nullptr);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        auto* find = viewer.findChild<QLineEdit*>(QStringLiteral("findText"));
        if (find == nullptr)
            QFAIL("no find field");
        QVERIFY(!find->isVisible());
        QTest::keyClick(&viewer, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(find->isVisible());
        QVERIFY(find->hasFocus());
        QTest::keyClicks(find, QStringLiteral("<b>"));
        QTest::keyClick(find, Qt::Key_Return);
        auto* text = viewer.findChild<QPlainTextEdit*>(QStringLiteral("answerText"));
        QCOMPARE(text->textCursor().selectedText(), QStringLiteral("<b>"));
        QVERIFY(text->isReadOnly());
        QTest::keyClick(&viewer, Qt::Key_Escape);
        QVERIFY(!viewer.isVisible());
    }
};

QTEST_MAIN(AnswerViewerTest)
#include "test_answer_viewer.moc"
