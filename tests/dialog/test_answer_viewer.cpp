// The answer viewer on its own: indentation, answers that are not XML, MTOM attachment files,
// answers shown in parts with find over all of them, the size limit, copy and Escape; and the
// colours of its text on a document of their own.

#include "AnswerViewer.h"
#include "XmlHighlighter.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <sys/stat.h>

using namespace plomik;

namespace {

// Returns the full path, or an empty string when the file cannot be opened or is written short.
// The file is closed on return, so a viewer can read it at once; it lasts only as long as `folder`
// does.
QString WriteAnswer(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
    QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// Colours told apart by name in the highlighter's table.
XmlColours NamedColours() {
    // The six must differ from each other and from black: ColourName() takes the first match, so
    // two equal ones would be reported under the same name.
    return {Qt::darkBlue, Qt::darkYellow, Qt::darkGreen, Qt::gray, Qt::magenta, Qt::red};
}

// The reverse of NamedColours(). A format without a foreground gives black, which is not in the
// table, so it counts as "plain" like any other unknown colour.
QString ColourName(const QColor& colour) {
    const XmlColours named = NamedColours();
    const std::pair<QColor, QString> names[] = {
        {named.tag, QStringLiteral("tag")},         {named.attribute, QStringLiteral("attribute")},
        {named.value, QStringLiteral("value")},     {named.comment, QStringLiteral("comment")},
        {named.special, QStringLiteral("special")}, {named.entity, QStringLiteral("entity")},
    };
    for (const auto& [known, name] : names) {
        if (colour == known)
            return name;
    }
    return QStringLiteral("plain");
}

// What colours each character of a line: one name a character ("tag", "value", …, "plain").
QStringList ColoursOfLine(const QTextBlock& block) {
    // A block's length counts its closing separator too, so the line has one character less; an
    // empty line gives an empty list.
    QStringList colours(block.length() - 1, QStringLiteral("plain"));
    // A highlighter puts its formats in the block's layout and not in the document's own character
    // formats, so they are read from there.
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        for (int i = range.start; i < range.start + range.length && i < colours.size(); ++i)
            colours[i] = ColourName(range.format.foreground().color());
    }
    return colours;
}

} // namespace

// Most tests write an answer into a temporary folder, open an AnswerViewer on it and compare both
// what was read, Document(), and what is on screen, ShownText(). Child widgets are found by object
// name, so renaming one in the viewer breaks the tests that look for it. The folder is declared
// before the viewer and so outlives it. The last tests leave the viewer out and check the
// highlighter and its colours directly.
class AnswerViewerTest : public QObject {
    Q_OBJECT
private slots:
    // Two spaces go before a line for each level: <r> lies inside <s:E> and <s:B>, so it gets
    // four.
    void indentsXml_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        // The spaces around the text are dropped, while &amp; and &lt; are written as entities
        // again, so the shown text is still XML.
        QTest::newRow("nested elements, text kept on its element's line")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:E xmlns:s=\"urn:s\"><s:B>"
                          "<r a=\"1\">  Žluť &amp; &lt;kůň&gt;  </r><e/></s:B></s:E>")
            << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<s:E xmlns:s=\"urn:s\">\n  <s:B>\n"
                              "    <r a=\"1\">Žluť &amp; &lt;kůň&gt;</r>\n    <e/>\n"
                              "  </s:B>\n</s:E>");
        QTest::newRow("white space between elements dropped")
            << QByteArray("<a>\n\n   <b>x</b>\n\t</a>") << QStringLiteral("<a>\n  <b>x</b>\n</a>");
        // <b> holds text and a CDATA section, two pieces, so each gets its own line below the tag.
        // The section keeps its markers, and <x> inside it stays unescaped.
        QTest::newRow("comments, CDATA and mixed text on lines of their own")
            << QByteArray("<a><!-- pozn --><b>t<![CDATA[<x>]]></b>text<c/></a>")
            << QStringLiteral("<a>\n  <!-- pozn -->\n  <b>\n    t\n    <![CDATA[<x>]]>\n  </b>\n"
                              "  text\n  <c/>\n</a>");
        // Values are shown in double quotes whatever the answer used, so a double quote inside one
        // has to become &quot;.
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

    // Only the start of the note is given, since the parser's message follows the line number. An
    // empty answer has a note of its own instead of a parse error.
    void notXmlIsShownAsItCameWithANote_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("note");
        // Well formed up to </body>, which comes while <p> is still open.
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
        // Apart from carriage returns, nothing may change: the plain text row has to keep its
        // final line break.
        QCOMPARE(viewer.ShownText(), QString::fromUtf8(answer).remove(u'\r'));
        // The note must also reach the window's label, not just the document.
        auto* shownNote = viewer.findChild<QLabel*>(QStringLiteral("answerNote"));
        QVERIFY(shownNote != nullptr);
        QCOMPARE(shownNote->text(), viewer.Document().note);
    }

    // Two files are listed, in the order in which the answer first names them. The repeated
    // reference adds no second entry, and the cid: reference and the missing chybi.3 add none
    // either. Percent escapes are decoded as UTF-8, so p%C5%99%C3%ADloha finds the file named
    // příloha.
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
        // The & marks the keyboard mnemonic and is part of what text() returns.
        QCOMPARE(open->text(), QStringLiteral("&Otevřít složku s přílohami"));
    }

    // Only plain files beside the answer are attachments: a name is decoded before it is judged,
    // and a link, a folder, a FIFO or a path into another folder is never listed.
    void attachmentsOnlyFromTheAnswersFolder_data() {
        // The hrefs are percent-encoded as they would stand in an answer. "%2E%2E%2Ftajne.txt",
        // for example, has no slash or dot pair to see until it is decoded to "../tajne.txt".
        QTest::addColumn<QString>("href");
        QTest::addColumn<bool>("listed");
        QTest::newRow("a file beside the answer") << QStringLiteral("priloha.1") << true;
        QTest::newRow("encoded ../ to the folder above")
            << QStringLiteral("..%2Ftajne.txt") << false;
        QTest::newRow("encoded ../../ as in an attack")
            << QStringLiteral("..%2F..%2Fetc%2Fpasswd") << false;
        QTest::newRow("encoded dots and slash") << QStringLiteral("%2E%2E%2Ftajne.txt") << false;
        QTest::newRow("cid: with an encoded path")
            << QStringLiteral("cid:..%2F..%2Fetc%2Fpasswd") << false;
        // slozka/vnitrni.1 does exist, so it is refused for lying in another folder and not for
        // being missing.
        QTest::newRow("into a sub folder") << QStringLiteral("slozka%2Fvnitrni.1") << false;
        QTest::newRow("encoded ..") << QStringLiteral("%2E%2E") << false;
        QTest::newRow("a link to the file above") << QStringLiteral("odkaz.1") << false;
        QTest::newRow("a folder") << QStringLiteral("slozka") << false;
        QTest::newRow("a FIFO") << QStringLiteral("roura.1") << false;
    }
    void attachmentsOnlyFromTheAnswersFolder() {
        QFETCH(QString, href);
        QFETCH(bool, listed);
        QTemporaryDir root;
        // The answer lies in odpovedi, one level below the temporary root, so that "../tajne.txt"
        // leads to a real file. The sub folder, its file, the link and the FIFO are real as well;
        // otherwise their rows would pass merely because nothing was found.
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("odpovedi/slozka")));
        const QString folder = root.filePath(QStringLiteral("odpovedi"));
        QVERIFY(!WriteAnswer(root, QStringLiteral("tajne.txt"), "tajne").isEmpty());
        QVERIFY(!WriteAnswer(root, QStringLiteral("odpovedi/priloha.1"), "bin").isEmpty());
        QVERIFY(!WriteAnswer(root, QStringLiteral("odpovedi/slozka/vnitrni.1"), "bin").isEmpty());
        QVERIFY(QFile::link(root.filePath(QStringLiteral("tajne.txt")),
                            folder + QStringLiteral("/odkaz.1")));
        // Opening a FIFO for reading waits for a writer, so the viewer has to judge the kind of
        // file without opening it.
        QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("/roura.1")).constData(), 0600),
                 0);
        const QString answer = WriteAnswer(
            root, QStringLiteral("odpovedi/odpoved.xml"),
            "<a xmlns:xop=\"http://www.w3.org/2004/08/xop/include\"><xop:Include href=\"" +
                href.toUtf8() + "\"/></a>");
        AnswerViewer viewer(answer, nullptr);
        QVERIFY(viewer.Document().indented);
        // The list holds decoded full paths, so the expected one is built by decoding the href in
        // the same way.
        const QStringList expected =
            listed ? QStringList{QDir(folder).filePath(QUrl::fromPercentEncoding(href.toUtf8()))}
                   : QStringList{};
        QCOMPARE(viewer.Document().attachments, expected);
    }

    // Nesting costs no more than its depth: beyond kViewerIndentLevels a line shows its level
    // instead of more spaces, so the shown text grows with the answer, not with the square of
    // its depth.
    void deepNestingShowsItsLevel() {
        QTemporaryDir folder;
        // Twenty levels past the limit, enough to see both the last full margin and the levels
        // shown as numbers.
        const int depth = kViewerIndentLevels + 20;
        const QByteArray answer =
            QByteArray("<a>").repeated(depth) + "nejhlubsi" + QByteArray("</a>").repeated(depth);
        AnswerViewer viewer(WriteAnswer(folder, QStringLiteral("a.xml"), answer), nullptr);
        QVERIFY(viewer.Document().indented);
        QVERIFY2(viewer.Document().note.isEmpty(), qPrintable(viewer.Document().note));
        const QStringList& lines = viewer.Document().lines;
        // The innermost element has its text and both tags on one line; each of the other depth -
        // 1 elements takes a line to open and a line to close.
        QCOMPARE(lines.size(), 2 * depth - 1);
        const QString margin(qsizetype{kViewerIndentLevels} * 2, u' ');
        // There is no XML declaration, so the index of an opening line equals its level, with the
        // root at 0. At level kViewerIndentLevels the margin is full but the level is not yet
        // written out.
        QCOMPARE(lines[kViewerIndentLevels], margin + QStringLiteral("<a>"));
        QCOMPARE(lines[kViewerIndentLevels + 1],
                 margin + QStringLiteral("[úroveň %1] <a>").arg(kViewerIndentLevels + 1));
        // The deepest element is at level depth - 1, because levels count from 0; its margin is no
        // wider than that of the limit.
        QCOMPARE(lines[depth - 1],
                 margin + QStringLiteral("[úroveň %1] <a>nejhlubsi</a>").arg(depth - 1));
        QCOMPARE(lines.last(), QStringLiteral("</a>"));
        // The margin is two spaces a level up to the limit; the 40 leaves room for the level mark,
        // the tags and the short text.
        for (const QString& line : lines)
            QVERIFY2(line.size() <= 2 * kViewerIndentLevels + 40, qPrintable(line));
    }

    // Beyond kViewerMaxDepth the viewer stops reading the structure: the rest is shown as it
    // came, after a note that says so, and nothing of it is left out (in any encoding the reader
    // takes).
    void nestingBeyondTheBoundShownAsItCame_data() {
        // The unread rest has to come out right in each encoding. With UTF-16 the byte order mark
        // also tells the reader which byte comes first.
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<bool>("byteOrderMark");
        QTest::newRow("UTF-8") << QStringLiteral("UTF-8") << false;
        QTest::newRow("UTF-8 with a byte order mark") << QStringLiteral("UTF-8") << true;
        QTest::newRow("UTF-16 with a byte order mark") << QStringLiteral("UTF-16") << true;
        // Both accented letters of "údolí" exist in ISO-8859-1, so the text can be encoded without
        // loss.
        QTest::newRow("ISO-8859-1 declared") << QStringLiteral("ISO-8859-1") << false;
    }
    void nestingBeyondTheBoundShownAsItCame() {
        QFETCH(QString, encoding);
        QFETCH(bool, byteOrderMark);
        QTemporaryDir folder;
        // Well past the bound, so most of the nesting falls into the part that is not indented.
        const int depth = 3 * kViewerMaxDepth;
        // Ends with an element after the deep part and the root's closing tag, to show that the
        // rest runs to the very end of the answer.
        const QString tail = QStringLiteral("údolí") + QStringLiteral("</a>").repeated(depth) +
                             QStringLiteral("<konec/></koren>");
        const QString text =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<koren>").arg(encoding) +
            QStringLiteral("<a x=\"1\">").repeated(depth) + tail;
        QStringEncoder encoder(encoding.toLatin1().constData(),
                               byteOrderMark ? QStringEncoder::Flag::WriteBom
                                             : QStringEncoder::Flag::Default);
        QVERIFY(encoder.isValid());
        const QByteArray answer = encoder.encode(text);
        AnswerViewer viewer(WriteAnswer(folder, QStringLiteral("a.xml"), answer), nullptr);
        const AnswerDocument& document = viewer.Document();
        QVERIFY2(
            document.note.contains(QStringLiteral("hlouběji než %1 úrovní").arg(kViewerMaxDepth)),
            qPrintable(document.note));
        // Counts all shown characters, margins included, for the check of total size below.
        qsizetype shown = 0;
        for (const QString& line : document.lines) {
            // A line may hold one wrapped stretch of text, a full margin and a level mark, and no
            // more.
            QVERIFY(line.size() <= kViewerWrapColumn + 2 * kViewerIndentLevels + 40);
            shown += line.size();
        }
        // Linear: a few times the answer, where full indentation would take about depth² spaces.
        QVERIFY2(shown < 8 * text.size(), qPrintable(QString::number(shown)));
        // The rest, unindented, is the answer's text from the first element too deep on: after
        // the declaration and the kViewerMaxDepth elements indented, on the line the note names.
        QVERIFY2(document.note.contains(QStringLiteral("od řádku %1 ").arg(kViewerMaxDepth + 2)),
                 qPrintable(document.note));
        const QString rest =
            QStringLiteral("<a x=\"1\">").repeated(depth - kViewerMaxDepth + 1) + tail;
        // Joined without a separator, because the answer has no line breaks here: those in the
        // rest come from wrapping alone.
        QCOMPARE(document.lines.mid(kViewerMaxDepth + 1).join(QString()), rest);
    }

    void largeAnswersOpenInPartsAndFindGoesThroughAll() {
        QTemporaryDir folder;
        QByteArray answer = "<seznam>";
        // Two full parts and 500 items more, so that a third part is begun but not filled.
        const int items = kViewerPageLines * 2 + 500;
        for (int i = 1; i <= items; ++i)
            answer += "<polozka>" + QByteArray::number(i) + "</polozka>";
        answer += "<konec>hledany text</konec></seznam>";
        QElapsedTimer opened;
        opened.start();
        AnswerViewer viewer(WriteAnswer(folder, QStringLiteral("velka.xml"), answer), nullptr);
        QVERIFY2(opened.elapsed() < 5000, qPrintable(QString::number(opened.elapsed())));
        // One line for each item, and three more for <seznam>, <konec> and </seznam>.
        QCOMPARE(viewer.Document().lines.size(), items + 3);
        QCOMPARE(viewer.PageCount(), 3);
        QCOMPARE(viewer.CurrentPage(), 0);
        // Lines are joined by breaks, so a full part has one break fewer than it has lines.
        QCOMPARE(viewer.ShownText().count(u'\n'), kViewerPageLines - 1);
        QCOMPARE(viewer.FirstShownLine(), 1);
        // Found in the last part, which is shown; line numbers go on from the earlier parts.
        QVERIFY(viewer.FindText(QStringLiteral("HLEDANY text")));
        QCOMPARE(viewer.CurrentPage(), 2);
        QCOMPARE(viewer.FirstShownLine(), 2 * kViewerPageLines + 1);
        // Backwards, round to the first part.
        QVERIFY(viewer.FindText(QStringLiteral("<polozka>1</polozka>"), false));
        QCOMPARE(viewer.CurrentPage(), 0);
        // A search that finds nothing must leave the shown part where it was.
        QVERIFY(!viewer.FindText(QStringLiteral("nikde")));
        QCOMPARE(viewer.CurrentPage(), 0);
        // Copy takes every part.
        viewer.findChild<QPushButton*>(QStringLiteral("copyAll"))->click();
        // The clipboard gets all items + 3 lines, hence items + 2 breaks, although only one part
        // is on screen.
        QCOMPARE(QApplication::clipboard()->text().count(u'\n'), items + 2);
    }

    void longTextIsShownInLinesOfBoundedLength() {
        QTemporaryDir folder;
        // Three times the wrap column and ten more characters: three lines cannot hold it, so four
        // are needed. Text this long also leaves the line of its element.
        const QByteArray base64(kViewerWrapColumn * 3 + 10, 'A');
        AnswerViewer viewer(WriteAnswer(folder, QStringLiteral("a.xml"), "<d>" + base64 + "</d>"),
                            nullptr);
        const QStringList lines = viewer.ShownText().split(u'\n');
        QCOMPARE(lines.size(), 6); // <d>, four lines of text, </d>
        // The 2 is the margin of text inside the root element, which comes on top of the wrap
        // column.
        for (const QString& line : lines)
            QVERIFY(line.size() <= kViewerWrapColumn + 2);
        // With the margins taken out, the pieces have to add up to the whole text; base64 itself
        // has no spaces, so none of it is lost by removing them.
        QCOMPARE(lines.mid(1, 4).join(QString()).trimmed().remove(u' ').size(), base64.size());
    }

    void answerOverTheLimitIsNamedNotRead() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("obri.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over, the smallest size that has to be refused.
        QVERIFY(file.resize(kMaxViewedAnswerBytes + 1)); // sparse: nothing is written
        file.close();
        AnswerViewer viewer(path, nullptr);
        QVERIFY(viewer.Document().lines.isEmpty());
        // The note gives the limit in Czech form, with a decimal comma.
        QVERIFY2(viewer.Document().note.contains(QStringLiteral("do 64,0 MiB")),
                 qPrintable(viewer.Document().note));
    }

    void escapeAndCtrlF() {
        QTemporaryDir folder;
        AnswerViewer viewer(WriteAnswer(folder, QStringLiteral("a.xml"), "<a><b>x</b></a>"),
                            nullptr);
        viewer.show();
        // A child counts as visible only while its window is, so the checks on the find field need
        // the viewer on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        auto* find = viewer.findChild<QLineEdit*>(QStringLiteral("findText"));
        // QFAIL returns from the test, so the field is not used below when it is missing.
        if (find == nullptr)
            QFAIL("no find field");
        QVERIFY(!find->isVisible());
        QTest::keyClick(&viewer, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(find->isVisible());
        QVERIFY(find->hasFocus());
        // Goes the user's way through the keyboard, where the other tests call FindText(); Return
        // starts the search and the match ends up selected.
        QTest::keyClicks(find, QStringLiteral("<b>"));
        QTest::keyClick(find, Qt::Key_Return);
        auto* text = viewer.findChild<QPlainTextEdit*>(QStringLiteral("answerText"));
        QCOMPARE(text->textCursor().selectedText(), QStringLiteral("<b>"));
        QVERIFY(text->isReadOnly());
        // Sent to the viewer itself and not to the find field, which still has the focus.
        QTest::keyClick(&viewer, Qt::Key_Escape);
        QVERIFY(!viewer.isVisible());
    }

    // Each span of a line and what colours it; a comment or CDATA section goes on over lines.
    void coloursXmlConstructs_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QStringList>("spans"); // "colour:length", in order along the line
        // In order: "<a", a space, "x", "=", the value with its quotes, ">", the text and "</a>".
        // The equals sign and the space belong to no construct.
        QTest::newRow("tag, attribute, value, text")
            << QStringLiteral("<a x=\"1\">t</a>") << 0
            << QStringList{"tag:2",   "plain:1", "attribute:1", "plain:1",
                           "value:3", "tag:1",   "plain:1",     "tag:4"};
        // The > inside the quotes must not end the tag: 'x>y' is five characters with its quotes,
        // and only the "/>" after it is tag again.
        QTest::newRow("quoted > belongs to the value")
            << QStringLiteral("<a b='x>y'/>") << 0
            << QStringList{"tag:2", "plain:1", "attribute:1", "plain:1", "value:5", "tag:2"};
        QTest::newRow("comment goes on to the next line")
            << QStringLiteral("<!-- a\nb --><c/>") << 1 << QStringList{"comment:5", "tag:4"};
        QTest::newRow("CDATA goes on to the next line")
            << QStringLiteral("<![CDATA[x\ny]]>&amp;") << 1 << QStringList{"special:4", "entity:5"};
        QTest::newRow("declaration")
            << QStringLiteral("<?xml version=\"1.0\"?>") << 0 << QStringList{"special:21"};
        // With no name and semicolon after it, the & must not draw the following text into an
        // entity.
        QTest::newRow("a lone & colours only itself")
            << QStringLiteral("a & b") << 0 << QStringList{"plain:2", "entity:1", "plain:2"};
    }
    void coloursXmlConstructs() {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(QStringList, spans);
        QTextDocument document;
        // Laid out, as the viewer's document is: only then are formats kept on each change.
        QVERIFY(document.documentLayout() != nullptr);
        XmlHighlighter highlighter(NamedColours());
        // Attached before the text is set, so that setting it runs the highlighter at once; on a
        // document already filled, Qt would put the colouring off to the event loop, which does
        // not run here.
        highlighter.setDocument(&document);
        document.setPlainText(text);
        QStringList expected;
        // Spans are spread out to one name for each character: "tag:2" becomes "tag", "tag".
        for (const QString& span : spans) {
            const QStringList parts = span.split(u':');
            for (int i = 0; i < parts[1].toInt(); ++i)
                expected << parts[0];
        }
        // The lists are compared in length as well, so a row's spans have to cover the whole line.
        QCOMPARE(ColoursOfLine(document.findBlockByNumber(line)), expected);
    }

    // The two palettes are given different Base colours, the background of text fields, and the
    // choice of colours has to follow from that.
    void darkThemeGetsLighterColours() {
        QPalette light;
        light.setColor(QPalette::Base, Qt::white);
        QPalette dark;
        dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
        const XmlColours onLight = XmlColoursFor(light);
        const XmlColours onDark = XmlColoursFor(dark);
        const std::pair<QColor, QColor> pairs[] = {
            {onLight.tag, onDark.tag},         {onLight.attribute, onDark.attribute},
            {onLight.value, onDark.value},     {onLight.comment, onDark.comment},
            {onLight.special, onDark.special}, {onLight.entity, onDark.entity},
        };
        // Strictly lighter, pair by pair: a colour shared by both themes fails the test.
        for (const auto& [onWhite, onBlack] : pairs)
            QVERIFY(onBlack.lightness() > onWhite.lightness());
    }
};

// Widgets and the clipboard need a full QApplication, so this test wants a display platform,
// unlike the one for the document alone.
QTEST_MAIN(AnswerViewerTest)
#include "test_answer_viewer.moc"
