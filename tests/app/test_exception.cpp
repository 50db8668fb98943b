// The error record: cuts, base names and the shown formats.

#include "Exception.h"
#include "SourceLines.h"

#include <QTest>

#include <string>

using namespace plomik;

namespace {

QByteArray Bytes(std::string_view text) {
    return {text.data(), static_cast<qsizetype>(text.size())};
}

// The buffer is filled with 'x' first, so an empty or short result can only come from the
// terminator FormatException writes, not from zeros already there.
QByteArray Formatted(const Exception& record) {
    ErrorText text;
    text.fill('x');
    FormatException(record, &text);
    return {text.data()};
}

} // namespace

// Covers the record from storing to showing: the constructor's cuts, the formatted text, the two
// forms of RaiseError, and RunGuarded, which turns whatever is thrown into text.
class ExceptionTest : public QObject {
    Q_OBJECT
private slots:
    void recordCuts_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("storedMessage");
        QTest::addColumn<QByteArray>("storedFile");

        // The longest message kept: 10240 bytes less the closing NUL.
        const QByteArray full(10239, 'm');
        QTest::newRow("message of 10239 bytes kept")
            << full << QByteArray("a.cpp") << full << QByteArray("a.cpp");
        QTest::newRow("message of 10240 bytes cut")
            << QByteArray(10240, 'm') << QByteArray("a.cpp") << full << QByteArray("a.cpp");
        QTest::newRow("message of 20000 bytes cut")
            << QByteArray(20000, 'm') << QByteArray("a.cpp") << full << QByteArray("a.cpp");
        // "č" takes two bytes in UTF-8, so the whole is 10240 bytes. A cut at 10239 would leave
        // half of the letter; it is dropped entirely and 10238 bytes remain.
        const QByteArray split = QByteArray(10238, 'm') + "č";
        QTest::newRow("cut never splits a character")
            << split << QByteArray("a.cpp") << QByteArray(10238, 'm') << QByteArray("a.cpp");
        QTest::newRow("backslash path") << QByteArray("e") << QByteArray("C:\\src\\app\\App.cpp")
                                        << QByteArray("e") << QByteArray("App.cpp");
        QTest::newRow("slash path") << QByteArray("e") << QByteArray("/work/app/App.cpp")
                                    << QByteArray("e") << QByteArray("App.cpp");
        // Both kinds of slash are separators in the same path: the last one is the backslash
        // before "d.cpp".
        QTest::newRow("mixed, last separator wins")
            << QByteArray("e") << QByteArray("a\\b/c\\d.cpp") << QByteArray("e")
            << QByteArray("d.cpp");
        QTest::newRow("no separator kept whole")
            << QByteArray("e") << QByteArray("App.cpp") << QByteArray("e") << QByteArray("App.cpp");
        QTest::newRow("no separator cut to 254")
            << QByteArray("e") << QByteArray(300, 'f') << QByteArray("e") << QByteArray(254, 'f');
        // The folder is removed before the cut. The other way round, "dir/" would use up four of
        // the 254 bytes and only 250 of the name would remain.
        QTest::newRow("long base name after separator cut to 254")
            << QByteArray("e") << "dir/" + QByteArray(300, 'f') << QByteArray("e")
            << QByteArray(254, 'f');
        QTest::newRow("Czech message kept byte for byte")
            << QByteArray("Chyba při čtení: žluťoučký kůň") << QByteArray("x")
            << QByteArray("Chyba při čtení: žluťoučký kůň") << QByteArray("x");
    }
    void recordCuts() {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, storedMessage);
        QFETCH(QByteArray, storedFile);
        // The line has no cut or check of its own and must come back as given.
        const Exception record(message.toStdString(), path.toStdString(), 12);
        QCOMPARE(Bytes(record.Message()), storedMessage);
        QCOMPARE(Bytes(record.File()), storedFile);
        QCOMPARE(record.line, 12);
    }

    void formats_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("line");
        QTest::addColumn<QByteArray>("shown");

        QTest::newRow("empty message shows nothing, whatever the position")
            << QByteArray() << QByteArray("x.cpp") << 7 << QByteArray();
        QTest::newRow("positionless")
            << QByteArray("abc") << QByteArray() << 0 << QByteArray("abc");
        QTest::newRow("positioned") << QByteArray("abc") << QByteArray("x") << 7
                                    << QByteArray("Chyba: abc\nsoubor: x řádek: 7");
        QTest::newRow("line 0 with a file") << QByteArray("abc") << QByteArray("x") << 0
                                            << QByteArray("Chyba: abc\nsoubor: x řádek: 0");
        // The empty file name leaves two spaces between the labels.
        QTest::newRow("line without a file") << QByteArray("abc") << QByteArray() << 3
                                             << QByteArray("Chyba: abc\nsoubor:  řádek: 3");
        // The smallest int has no positive counterpart, so a conversion that first negates the
        // number would overflow.
        QTest::newRow("negative line") << QByteArray("abc") << QByteArray("x") << INT32_MIN
                                       << QByteArray("Chyba: abc\nsoubor: x řádek: -2147483648");
        // "Chyba: " takes 7 of the 10239 bytes available, leaving room for 10232 of the message
        // and none for the position.
        QTest::newRow("positioned message of 10239 bytes pushes the position out")
            << QByteArray(10239, 'm') << QByteArray("x") << 7 << "Chyba: " + QByteArray(10232, 'm');
        // The prefix and the 'm's make 7 + 10231 = 10238 bytes. The two-byte "ř" would need 10240,
        // so it is left out whole and one byte stays unused.
        QTest::newRow("shown cut never splits a character")
            << QByteArray(10231, 'm') + "ř" << QByteArray("x") << 7
            << "Chyba: " + QByteArray(10231, 'm');
        // Without the prefix the same length fits exactly.
        QTest::newRow("positionless message of 10239 bytes whole")
            << QByteArray(10239, 'm') << QByteArray() << 0 << QByteArray(10239, 'm');
    }
    void formats() {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, file);
        QFETCH(int, line);
        QFETCH(QByteArray, shown);
        const Exception record(message.toStdString(), file.toStdString(), line);
        QCOMPARE(Formatted(record), shown);
    }

    // QFAIL stands inside each try block, so it is reached only if RaiseError returns instead of
    // throwing.
    void raiseErrorForms() {
        try {
            RaiseError("selhalo", "C:\\src\\Unit.cpp", 42);
            QFAIL("positioned RaiseError returned");
        } catch (const Exception& record) {
            QCOMPARE(Bytes(record.Message()), QByteArray("selhalo"));
            QCOMPARE(Bytes(record.File()), QByteArray("Unit.cpp"));
            QCOMPARE(record.line, 42);
        }
        try {
            RaiseError("text knihovny");
            QFAIL("positionless RaiseError returned");
        } catch (const Exception& record) {
            QCOMPARE(Formatted(record), QByteArray("text knihovny"));
            QVERIFY(record.File().empty());
            QCOMPARE(record.line, 0);
        }
    }

    void guard_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("success leaves the text empty") << 0 << QByteArray();
        QTest::newRow("Exception is formatted")
            << 1 << QByteArray("Chyba: abc\nsoubor: x řádek: 7");
        QTest::newRow("empty Exception message shows nothing") << 2 << QByteArray();
        // The guard's call below; the first occurrence of the marker is this lookup itself.
        const QByteArray unexpected = "Chyba: v aplikaci došlo k neočekávané vyjímce\nsoubor: "
                                      "test_exception.cpp řádek: " +
                                      QByteArray::number(test::SourceLineOf(
                                          "tests/app/test_exception.cpp", "__LINE__, [kind]", 2));
        // Both rows expect the same text: what the exception itself says, here "boom", is not
        // shown.
        QTest::newRow("std exception caught by the catch-all") << 3 << unexpected;
        QTest::newRow("int caught by the catch-all") << 4 << unexpected;
    }
    void guard() {
        QFETCH(int, kind);
        QFETCH(QByteArray, shown);
        ErrorText text;
        // Makes the row without an exception meaningful: RunGuarded has to empty the text itself
        // even when nothing is thrown.
        text.fill('x');
        // `__LINE__, [kind]` must stay together on this line, since the expected line number is
        // found by searching for that text. The path in __FILE__ is cut to its base name by the
        // record.
        RunGuarded(text, __FILE__, __LINE__, [kind] {
            switch (kind) {
            case 1:
                // The raise leaves the switch, so no break follows it.
                RaiseError("abc", "x", 7);
            case 2:
                RaiseError("", "x", 7);
            case 3:
                throw std::runtime_error("boom");
            case 4:
                // An int shares no base class with the standard exceptions, so a handler for
                // std::exception would miss it.
                throw 5;
            default:
                break;
            }
        });
        QCOMPARE(QByteArray(text.data()), shown);
    }
};

// Only the record and its text are tested, so no graphical application object is needed.
QTEST_GUILESS_MAIN(ExceptionTest)
#include "test_exception.moc"
