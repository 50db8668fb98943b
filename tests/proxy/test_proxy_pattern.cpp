// The pattern sampler of request templates: each sample is checked against the pattern by
// libxml2's own regular expressions (the engine its schema validator uses), so a sample that the
// validator would refuse fails here, whatever the sampler believes.

#include "template/PatternSample.h"

#include <QTest>

#include <libxml/xmlregexp.h>

#include <memory>
#include <optional>
#include <string>

using namespace quendarix;

namespace {

// Lets std::unique_ptr hand a compiled expression back to libxml2, so it is freed even when a
// failed QVERIFY2 or QCOMPARE returns early from the test.
struct RegexpFree {
    void operator()(xmlRegexp* regexp) const { xmlRegFreeRegexp(regexp); }
};

} // namespace

// Qt Test runs each slot once for every row of the slot that has its name with _data added. One
// pair fixes the samples and has libxml2 match them; the other holds patterns for which the answer
// has to be no sample at all.
class PatternTest : public QObject {
    Q_OBJECT

private slots:
    void matchesLibxml2_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected"); // the sample, when it is worth fixing

        // The samples take the lowest count each quantifier allows. Here {2} gives "AA", {3} gives
        // "111", and the optional group is left out.
        QTest::newRow("classes, quantifiers, optional group") << "[A-Z]{2}-\\d{3}(/[a-z]+)?"
                                                              << "AA-111";
        QTest::newRow("a date") << "\\d{4}-\\d{2}-\\d{2}"
                                << "1111-11-11";
        // "A" is outside the excluded a, b and c. The plus takes it once, and the literal x
        // follows.
        QTest::newRow("negated class") << "[^abc]+x"
                                       << "Ax";
        QTest::newRow("alternation, star, counted range") << "(a|b)*c{3,5}"
                                                          << "ccc";
        QTest::newRow("letter categories") << "\\p{Lu}\\p{Ll}+"
                                           << "Aa";
        QTest::newRow("name characters less the colon") << "[\\i-[:]][\\c-[:]]*"
                                                        << "a";
        // The subtraction takes away "a", so the first letter left is "b", repeated three times.
        QTest::newRow("subtraction of vowels") << "[a-z-[aeiou]]{3}"
                                               << "bbb";
        QTest::newRow("word characters and an escaped dot") << "\\w+@\\w+\\.cz"
                                                            << "a@a.cz";
        QTest::newRow("hexadecimal groups") << "[0-9A-F]{8}-[0-9A-F]{4}"
                                            << "AAAAAAAA-AAAA";
        QTest::newRow("space and not space") << "\\s?\\S"
                                             << "a";
        QTest::newRow("signed decimal") << "[+-]?\\d+(\\.\\d{1,2})?"
                                        << "1";
        QTest::newRow("negated categories") << "\\P{N}\\D"
                                            << "aa";
        QTest::newRow("escaped metacharacters in a class") << "[\\-\\[\\]]{2}"
                                                           << "--";
        QTest::newRow("any character") << "..."
                                       << "aaa";
        QTest::newRow("block escape") << "\\p{IsBasicLatin}{2}"
                                      << "aa";
        QTest::newRow("Czech letters only") << "[á-ž]+"
                                            << "á";
        // The range starts at U+4E00, which the subtraction removes, so the sample is the next
        // character, U+4E01. Both take three bytes in UTF-8, so the sampler has to count
        // characters and not bytes.
        QTest::newRow("a range less its first character") << "[一-龥-[一]]"
                                                          << "丁";
        QTest::newRow("punctuation category") << "\\p{P}"
                                              << "-";
        // The first alternative wins at both levels: "ab", then "e", one round of the plus, and no
        // "g".
        QTest::newRow("nested groups and alternatives") << "((ab|cd)e|f)+g?"
                                                        << "abe";
        // The pattern holds backslashes followed by letters, while the expected sample holds the
        // control characters themselves.
        QTest::newRow("tab, line end, carriage return") << "\\t\\n\\r"
                                                        << "\t\n\r";
    }

    void matchesLibxml2() {
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        const std::string text = pattern.toStdString();
        const std::unique_ptr<xmlRegexp, RegexpFree> regexp(
            xmlRegexpCompile(reinterpret_cast<const xmlChar*>(text.c_str())));
        // A null result means that the row's own pattern is faulty, so it is told apart from a
        // failure of the sampler.
        QVERIFY2(regexp != nullptr, "libxml2 does not read the pattern");
        const std::optional<std::string> sample = templates::PatternSample(text);
        QVERIFY2(sample.has_value(), "no sample");
        QCOMPARE(QString::fromStdString(*sample), expected);
        // The match returns 1 for a hit, 0 for a miss and a negative number for an error.
        // Comparing with 1 fails on both of the others, where a plain test for non-zero would
        // accept an error.
        QVERIFY2(xmlRegexpExec(regexp.get(), reinterpret_cast<const xmlChar*>(sample->c_str())) ==
                     1,
                 sample->c_str());
    }

    // A construct the sampler does not know gives no sample rather than a wrong one.
    void unknownConstructs_data() {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("unclosed group") << "(ab";
        QTest::newRow("quantifier without an atom") << "*a";
        // The class holds only "a" and the subtraction removes it, so no character is left to put
        // into a sample.
        QTest::newRow("a class whose characters are all taken away") << "[a-[a]]";
        // The regular expressions of XML Schema require the lower bound, unlike some other
        // dialects that read {,3} as zero to three.
        QTest::newRow("a count without digits") << "a{,3}";
    }

    void unknownConstructs() {
        QFETCH(QString, pattern);
        QVERIFY(!templates::PatternSample(pattern.toStdString()).has_value());
    }
};

QTEST_GUILESS_MAIN(PatternTest)
#include "test_proxy_pattern.moc"
