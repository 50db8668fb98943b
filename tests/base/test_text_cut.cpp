// The UTF-8 cut that both sides of the library's C boundary use: a cut inside a sequence of each
// length backs off to the character before it, and the copy into a fixed buffer always ends with
// its zero.

#include "base/TextCut.h"
#include "base/Utf8.h"

#include <QTest>

#include <array>
#include <string>

namespace {

QByteArray Bytes(std::string_view text) {
    return {text.data(), static_cast<qsizetype>(text.size())};
}

} // namespace

class TextCutTest : public QObject {
    Q_OBJECT
private slots:
    // "ab", one character of 1 to 4 bytes, "c"; cut before, inside and after the character.
    void cutBacksOffToWholeCharacters_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<QByteArray>("expected");

        const std::array<QByteArray, 4> characters = {QByteArray("x"), QByteArray("\xC3\xA9"),
                                                      QByteArray("\xE2\x82\xAC"),
                                                      QByteArray("\xF0\x9F\x98\x80")};
        for (const QByteArray& character : characters) {
            const QByteArray text = "ab" + character + "c";
            const int length = static_cast<int>(character.size());
            for (int inside = 0; inside < length; ++inside) {
                QTest::addRow("%d-byte character, cut after %d of its bytes", length, inside)
                    << text << 2 + inside << QByteArray("ab");
            }
            QTest::addRow("%d-byte character kept whole", length)
                << text << 2 + length << "ab" + character;
            QTest::addRow("%d-byte character, nothing cut", length)
                << text << static_cast<int>(text.size()) << text;
        }
        QTest::newRow("nothing fits") << QByteArray("\xC5\xBE") << 0 << QByteArray();
        QTest::newRow("room to spare") << QByteArray("ab") << 10 << QByteArray("ab");
        QTest::newRow("cut right after a whole 4-byte character")
            << QByteArray("\xF0\x9F\x98\x80\xF0\x9F\x98\x80") << 4
            << QByteArray("\xF0\x9F\x98\x80");
    }

    void cutBacksOffToWholeCharacters() {
        QFETCH(QByteArray, text);
        QFETCH(int, maxBytes);
        QFETCH(QByteArray, expected);
        const std::string source = text.toStdString();
        QCOMPARE(Bytes(base::CutUtf8(source, static_cast<std::size_t>(maxBytes))), expected);
    }

    // "Výchozí" is 9 bytes: it fits a capacity of 10 with its zero, one byte less loses "í".
    void copyIntoFixedBuffer_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("fits with its zero") << 10
                                            << QByteArray("V\xC3\xBD"
                                                          "choz\xC3\xAD");
        QTest::newRow("one byte short") << 9
                                        << QByteArray("V\xC3\xBD"
                                                      "choz");
        QTest::newRow("room for the zero only") << 1 << QByteArray();
    }

    void copyIntoFixedBuffer() {
        QFETCH(int, capacity);
        QFETCH(QByteArray, expected);
        std::array<char, 16> storage{};
        storage.fill('#');
        const std::span<char> buffer(storage.data(), static_cast<std::size_t>(capacity));
        base::CopyCut(buffer, "V\xC3\xBD"
                              "choz\xC3\xAD");
        QCOMPARE(Bytes(base::BufferText(buffer)), expected);
        QCOMPARE(storage[static_cast<std::size_t>(expected.size())], '\0');
        // Nothing is written past the capacity.
        QCOMPARE(storage[static_cast<std::size_t>(capacity)], '#');
    }

    // The one reading of UTF-8 that every reader of untrusted text uses: shortest forms only,
    // no surrogates, nothing beyond U+10FFFF, nothing cut short.
    void utf8Sequences_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("length");
        QTest::addColumn<uint>("code");
        QTest::newRow("ASCII") << QByteArray("Ab") << 1 << 0x41U;
        QTest::newRow("two bytes (č)") << QByteArray("\xC4\x8D!") << 2 << 0x10DU;
        QTest::newRow("three bytes (€)") << QByteArray("\xE2\x82\xAC") << 3 << 0x20ACU;
        QTest::newRow("four bytes (U+1F600)") << QByteArray("\xF0\x9F\x98\x80") << 4 << 0x1F600U;
        QTest::newRow("last code point") << QByteArray("\xF4\x8F\xBF\xBF") << 4 << 0x10FFFFU;
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << 0 << 0U;
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << 0 << 0U;
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << 0 << 0U;
        QTest::newRow("overlong four bytes") << QByteArray("\xF0\x8F\xBF\xBF") << 0 << 0U;
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << 0 << 0U;
        QTest::newRow("stray continuation") << QByteArray("\x80") << 0 << 0U;
        QTest::newRow("cut short") << QByteArray("\xE2\x82") << 0 << 0U;
        QTest::newRow("bad continuation") << QByteArray("\xE2\x28\xA1") << 0 << 0U;
        QTest::newRow("empty") << QByteArray() << 0 << 0U;
    }

    void utf8Sequences() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, length);
        QFETCH(uint, code);
        const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        QCOMPARE(base::Utf8SequenceLength(text), static_cast<std::size_t>(length));
        if (length > 0)
            QCOMPARE(static_cast<uint>(base::Utf8CodePoint(text, static_cast<std::size_t>(length))),
                     code);
        // A whole text is valid when every sequence in it is.
        QCOMPARE(base::IsUtf8(text), length > 0 || bytes.isEmpty());
    }

    void emptyBufferReceivesNothing() {
        std::array<char, 2> storage{'#', '#'};
        base::CopyCut(std::span<char>(storage.data(), 0), "text");
        QCOMPARE(storage[0], '#');
    }

    void bufferWithoutZeroIsReadToItsEnd() {
        const std::array<char, 3> full{'a', 'b', 'c'};
        QCOMPARE(Bytes(base::BufferText(full)), QByteArray("abc"));
        const std::array<char, 4> early{'a', '\0', 'c', 'd'};
        QCOMPARE(Bytes(base::BufferText(early)), QByteArray("a"));
    }
};

QTEST_GUILESS_MAIN(TextCutTest)
#include "test_text_cut.moc"
