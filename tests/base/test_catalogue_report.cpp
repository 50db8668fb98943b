// The catalogue report read back as the client library writes it: every name and reason comes
// back as it was, whatever it holds, and a line in no known form is kept whole.

#include "base/CatalogueReport.h"
#include "catalogue/Catalogue.h"

#include <QTest>

#include <string>
#include <vector>

// Checks the writer of the report in the client library against its reader in base. The first test
// writes records and reads them back, so it holds the two sides to agreement without fixing how
// bytes are escaped. The second feeds the reader lines made by hand that lack the three
// tab-separated parts (line number, file, reason).
class CatalogueReportReaderTest : public QObject {
    Q_OBJECT

private slots:
    void readsBackWhatTheLibraryWrote_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<int>("line");
        QTest::newRow("plain") << QByteArray("/sluzby/a.wsdl") << QByteArray("Soubor je prázdný.")
                               << 0;
        // Tabs part the fields and line breaks end a record, so unescaped ones would shift fields
        // or add records.
        QTest::newRow("tab and line breaks")
            << QByteArray("/sluzby/ř\tx\ny\r.wsdl") << QByteArray("dva\nřádky") << 7;
        // Backslash sequences that are part of the name must come back as typed: `\x41` stays four
        // characters and does not turn into "A".
        QTest::newRow("backslashes and escapes as text")
            << QByteArray("/sluzby/a\\x41\\\\b\\t.wsdl") << QByteArray("konec \\") << 1;
        QTest::newRow("control bytes and bytes that are not UTF-8")
            << QByteArray("/sluzby/\x01\x1B\x7F\xFF\xC2\x85.wsdl") << QByteArray("\x80") << 12;
    }
    void readsBackWhatTheLibraryWrote() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, reason);
        QFETCH(int, line);
        // The plain record in front shows that the difficult one does not disturb its neighbour.
        const std::vector<quendarix::SkippedFile> written{
            {"/sluzby/prvni.wsdl", 3, "První."},
            {file.toStdString(), line, reason.toStdString()},
        };
        const std::vector<base::SkippedFile> read =
            base::ReadCatalogueReport(quendarix::CatalogueReport(written));
        // Must come before the loop, which indexes `written` by the size of `read`; a mismatch
        // returns here.
        QCOMPARE(read.size(), written.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            QCOMPARE(read[i].file, written[i].file.native());
            QCOMPARE(read[i].line, long{written[i].line});
            QCOMPARE(read[i].reason, written[i].reason);
        }
    }

    void keepsALineInNoKnownFormWhole_data() {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QByteArray>("reason");
        // Escapes are decoded even in a line kept whole: `\x21` becomes "!".
        QTest::newRow("no tabs") << QByteArray("jen text\\x21\n") << QByteArray("jen text!");
        QTest::newRow("one tab") << QByteArray("3\tsoubor\n") << QByteArray("3\tsoubor");
        QTest::newRow("no number")
            << QByteArray("x\tsoubor\tdůvod") << QByteArray("x\tsoubor\tdůvod");
    }
    void keepsALineInNoKnownFormWhole() {
        QFETCH(QByteArray, report);
        QFETCH(QByteArray, reason);
        // Two of the rows end in a line break of their own, which makes an empty line here; the
        // count of two shows that it yields no record.
        const std::vector<base::SkippedFile> read =
            base::ReadCatalogueReport(report.toStdString() + "\n2\tb.wsdl\tDůvod.\n");
        QCOMPARE(read.size(), std::size_t{2});
        QCOMPARE(read[0].reason, reason.toStdString());
        QCOMPARE(read[0].file, std::string());
        QCOMPARE(read[0].line, 0L);
        // The reader recovers: a well-formed line after the odd one is split into its fields as
        // usual.
        QCOMPARE(read[1].file, std::string("b.wsdl"));
    }
};

QTEST_GUILESS_MAIN(CatalogueReportReaderTest)
#include "test_catalogue_report.moc"
