// The answer as the viewer reads it, without a window (the test links Qt Core alone): the XML
// constructs the window tests leave out, answers that break off, and a file that cannot be read.

#include "AnswerDocument.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace plomik;

// Each row's bytes go through a real file into ReadAnswer(), and the fields of the result are
// compared. An answer that parses comes back indented without a note; one that does not keeps its
// own text and gets a note.
class AnswerDocumentTest : public QObject {
    Q_OBJECT
private slots:
    // An empty `note` means that there must be no note at all; otherwise it is only the start of
    // the one expected.
    void readsAnswer_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("indented");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("note");
        QTest::newRow("declaration without encoding, default namespace")
            << QByteArray("<?xml version=\"1.0\"?><a xmlns=\"urn:a\" xmlns:b=\"urn:b\"><b:c/></a>")
            << true
            << QStringLiteral("<?xml version=\"1.0\"?>\n<a xmlns=\"urn:a\" xmlns:b=\"urn:b\">\n"
                              "  <b:c/>\n</a>")
            << QString();
        // A parser turns a raw line break or tab in an attribute into a space, so writing the
        // characters out plainly would change the value.
        QTest::newRow("line break and tab in an attribute kept as references")
            << QByteArray("<a v=\"x&#10;y&#9;z\"/>") << true
            << QStringLiteral("<a v=\"x&#10;y&#9;z\"/>") << QString();
        // The CR LF pair counts as one line break. Text of several lines moves one level below
        // <b>, here to four spaces, where text of one line would stay between its tags.
        QTest::newRow("text over lines goes below its element")
            << QByteArray("<a><b>prvni\r\ndruhy</b></a>") << true
            << QStringLiteral("<a>\n  <b>\n    prvni\n    druhy\n  </b>\n</a>") << QString();
        QTest::newRow("processing instruction and document type")
            << QByteArray("<!DOCTYPE a><a><?zpracuj data?></a>") << true
            << QStringLiteral("<!DOCTYPE a>\n<a>\n  <?zpracuj data?>\n</a>") << QString();
        QTest::newRow("answer that breaks off is shown as it came")
            << QByteArray("<a>\n<b>castecne") << false << QStringLiteral("<a>\n<b>castecne")
            << QStringLiteral("Odpověď není platné XML (řádek 2: ");
        QTest::newRow("element closed by another")
            << QByteArray("<a><b></a>") << false << QStringLiteral("<a><b></a>")
            << QStringLiteral("Odpověď není platné XML (řádek 1: ");
        QTest::newRow("second root element")
            << QByteArray("<a/><b/>") << false << QStringLiteral("<a/><b/>")
            << QStringLiteral("Odpověď není platné XML (řádek 1: ");
    }
    void readsAnswer() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, indented);
        QFETCH(QString, lines);
        QFETCH(QString, note);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("odpoved.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(answer), answer.size());
        // Closed before reading, so that buffered bytes are in the file when ReadAnswer() opens
        // it.
        file.close();
        const AnswerDocument document = ReadAnswer(path);
        QCOMPARE(document.indented, indented);
        QCOMPARE(document.lines.join(u'\n'), lines);
        QVERIFY2(note.isEmpty() ? document.note.isEmpty() : document.note.startsWith(note),
                 qPrintable(document.note));
        QVERIFY(document.attachments.isEmpty());
    }

    // The folder exists but the file was never made. The reader reports this in the note and
    // returns no lines; the reason after the colon is left unchecked.
    void fileThatCannotBeOpenedIsNamed() {
        QTemporaryDir folder;
        const AnswerDocument document = ReadAnswer(folder.filePath(QStringLiteral("neni-tu.xml")));
        QVERIFY(!document.indented);
        QVERIFY(document.lines.isEmpty());
        QVERIFY2(document.note.startsWith(QStringLiteral("Soubor s odpovědí nelze otevřít: ")),
                 qPrintable(document.note));
    }
};

// Makes only a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(AnswerDocumentTest)
#include "test_answer_document.moc"
