// The twenty parameters: names, keeping values, reading them back, and the checked readings of
// the time-out, the message size, the switches, the password security and the TLS protocol.

#include "ProxyTestSupport.h"
#include "api/Library.h"
#include "common/Parameters.h"

#include <QTest>

#include <array>

using namespace quendarix;
using namespace quendarix::test;

namespace {

// The names the tool sends, in its order; the library must take each of them as it is spelled.
const QStringList kToolNames{"RequestData",
                             "TicketData",
                             "Method",
                             "Url",
                             "User",
                             "Pwd",
                             "InputFile",
                             "OutputFile",
                             "TicketFile",
                             "RequestBinaryFile",
                             "CertificateFile",
                             "CertificateThumbprint",
                             "Timeout",
                             "Proxy",
                             "MaxMessageSize",
                             "PasswordSecurity",
                             "AllowUnstrustedSslCertificate",
                             "UseMtom",
                             "UseMtomFiles",
                             "SecurityProtocol"};

// The catalogue source throws instead of returning a catalogue, which shows that storing and
// reading parameters needs none.
Library MakeLibrary() {
    return Library([]() -> Catalogue { throw LibraryError("no catalogue here", kTypeCatalogue); });
}

// Takes the library's current error text through a 1024-byte buffer and decodes it as UTF-8. The
// buffer starts zeroed, so a call that wrote nothing would give an empty string. The size is in
// bytes, and the accented Czech letters take two bytes apiece.
QString ErrorText(Library& library) {
    std::array<char, 1024> text{};
    library.GetError(text.data(), static_cast<std::int32_t>(text.size()));
    return QString::fromUtf8(text.data());
}

} // namespace

// The first slots go through Library, whose calls answer 1 or 0 and leave a text for GetError; the
// later ones call the parsers directly, which return a value or throw LibraryError. Slots that
// need a library build their own, so no value or error carries over between tests or data rows.
class ParametersTest : public QObject {
    Q_OBJECT
private slots:
    // Sets and reads back the listed names one by one, then compares the list's length with the
    // library's own table. Adding a parameter on one side alone therefore fails here.
    void acceptsExactlyTheToolsNames() {
        Library library = MakeLibrary();
        for (const QString& name : kToolNames) {
            // The value contains the name, so a read that still returned the previous parameter's
            // text would not match. "value of Timeout" is no valid time-out and is accepted all
            // the same: setting stores the text, and checking it is left to the parsers tested
            // below.
            const QByteArray value = "value of " + name.toUtf8();
            QVERIFY2(library.SetParameter(name.toUtf8().constData(), value.constData()) == 1,
                     qPrintable(name));
            // The password cannot be read back, so the round trip would fail for it;
            // passwordIsWriteOnly covers that case.
            if (name == QStringLiteral("Pwd"))
                continue;
            // Large enough for the longest case: 9 bytes of "value of ", 29 of
            // AllowUnstrustedSslCertificate and the closing zero make 39.
            std::array<char, 64> read{};
            QCOMPARE(library.GetParameter(name.toUtf8().constData(), read.data(), 64), 1);
            QCOMPARE(QByteArray(read.data()), value);
        }
        QCOMPARE(static_cast<qsizetype>(kParams.size()), kToolNames.size());
    }

    // Names are matched byte for byte, with no folding of case and no trimming, unlike several of
    // the values.
    void refusesOtherNames_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("letter case differs") << QByteArray("url");
        // The accepted name has an extra "s" after "Un". It is part of the interface, so
        // correcting it on one side alone would break the call.
        QTest::newRow("the usual spelling") << QByteArray("AllowUntrustedSslCertificate");
        QTest::newRow("trailing space") << QByteArray("Method ");
        QTest::newRow("empty") << QByteArray("");
        // The two escaped bytes are one letter in UTF-8. The error text has to repeat both
        // unchanged, or the comparison with the decoded name fails.
        QTest::newRow("UTF-8 name") << QByteArray("Heslo\xC5\xBE");
    }

    // Setting and reading must both refuse the name. The refused name is quoted in the message, so
    // the empty name gives an empty pair of quotation marks.
    void refusesOtherNames() {
        QFETCH(QByteArray, name);
        Library library = MakeLibrary();
        QCOMPARE(library.SetParameter(name.constData(), "x"), 0);
        QCOMPARE(ErrorText(library), QStringLiteral("Neznámý parametr „") +
                                         QString::fromUtf8(name) + QStringLiteral("“."));
        std::array<char, 8> read{'z'};
        QCOMPARE(library.GetParameter(name.constData(), read.data(), 8), 0);
        QVERIFY(ErrorText(library).startsWith(QStringLiteral("Neznámý parametr")));
    }

    void keepsValuesUntilSetAgain() {
        Library library = MakeLibrary();
        std::array<char, 32> read{};
        // Reading a parameter that was never set succeeds with an empty text; it is not an error.
        QCOMPARE(library.GetParameter("Timeout", read.data(), 32), 1);
        QCOMPARE(QByteArray(read.data()), QByteArray()); // never set: empty
        QCOMPARE(library.SetParameter("Timeout", "00:01:30"), 1);
        QCOMPARE(library.SetParameter("Proxy", "127.0.0.1:3128"), 1);
        QCOMPARE(library.SetParameter("Url", "http://x/"), 1);
        QCOMPARE(library.GetParameter("Timeout", read.data(), 32), 1);
        QCOMPARE(QByteArray(read.data()), QByteArray("00:01:30"));
        // An empty value replaces the old one and is not ignored. The buffer still holds
        // "00:01:30" from the read before, so the next read must write a closing zero at its start
        // to pass.
        QCOMPARE(library.SetParameter("Timeout", ""), 1);
        QCOMPARE(library.GetParameter("Timeout", read.data(), 32), 1);
        QCOMPARE(QByteArray(read.data()), QByteArray());
        // Clearing one parameter leaves the others as they were.
        QCOMPARE(library.GetParameter("Proxy", read.data(), 32), 1);
        QCOMPARE(QByteArray(read.data()), QByteArray("127.0.0.1:3128"));
        // A null value is the empty text.
        QCOMPARE(library.SetParameter("Proxy", nullptr), 1);
        QCOMPARE(library.GetParameter("Proxy", read.data(), 32), 1);
        QCOMPARE(QByteArray(read.data()), QByteArray());
    }

    // The size passed to GetParameter counts the closing zero. "Echo" therefore needs 5 bytes: 5
    // succeeds, while 4 would hold the letters but not the zero and is refused.
    void readBackFailsWhenTooSmall() {
        Library library = MakeLibrary();
        QCOMPARE(library.SetParameter("Method", "Echo"), 1);
        std::array<char, 5> exact{};
        QCOMPARE(library.GetParameter("Method", exact.data(), 5), 1); // 4 bytes and the zero
        QCOMPARE(QByteArray(exact.data()), QByteArray("Echo"));
        // Filled with a visible letter so that the check below can tell a buffer that was emptied
        // from one that was left alone.
        std::array<char, 4> small{'x', 'x', 'x', 'x'};
        QCOMPARE(library.GetParameter("Method", small.data(), 4), 0);
        QCOMPARE(small[0], '\0'); // nothing half-copied
        QVERIFY(ErrorText(library).contains(QStringLiteral("se nevejde")));
    }

    // The password can be set but never read back out of the library.
    void passwordIsWriteOnly() {
        Library library = MakeLibrary();
        QCOMPARE(library.SetParameter("Pwd", "Tajne-Heslo-42"), 1);
        std::array<char, 64> read{};
        // The password has 14 bytes and the buffer 64, so the refusal comes from the parameter
        // itself and not from lack of room. Neither the buffer nor the error text may give the
        // password away.
        QCOMPARE(library.GetParameter("Pwd", read.data(), 64), 0);
        QVERIFY(!QByteArray(read.data()).contains("Tajne"));
        QVERIFY(!ErrorText(library).contains(QStringLiteral("Tajne")));
    }

    // Two notations are accepted, whole seconds and hh:mm:ss, both limited to 1 through 86400
    // seconds. Blanks around the text are ignored, and an empty or blank text means 60.
    void parsesTimeout_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds"); // 0: refused
        QTest::newRow("empty is 60 s") << "" << 60;
        QTest::newRow("blank is 60 s") << "  " << 60;
        QTest::newRow("whole seconds") << "90" << 90;
        QTest::newRow("spaces around") << " 15 " << 15;
        // 0 hours, 1 minute and 30 seconds: 60 + 30 = 90.
        QTest::newRow("hh:mm:ss") << "00:01:30" << 90;
        QTest::newRow("one-digit hours") << "1:00:00" << 3600;
        // 24 * 3600 = 86400, the upper limit itself, is still accepted; one second more is refused
        // in either notation.
        QTest::newRow("the longest") << "24:00:00" << 86400;
        QTest::newRow("one second") << "00:00:01" << 1;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("zero as hh:mm:ss") << "00:00:00" << 0;
        QTest::newRow("over a day") << "86401" << 0;
        QTest::newRow("over a day as hh:mm:ss") << "24:00:01" << 0;
        // The total of 3600 seconds would be in range, but minutes and seconds must each stay
        // below 60.
        QTest::newRow("minutes of 60") << "00:60:00" << 0;
        QTest::newRow("seconds of 60") << "00:00:60" << 0;
        // All three parts are required; two are not read as minutes and seconds.
        QTest::newRow("mm:ss only") << "01:30" << 0;
        QTest::newRow("fraction") << "1.5" << 0;
        QTest::newRow("negative") << "-5" << 0;
        QTest::newRow("plus sign") << "+5" << 0;
        QTest::newRow("unit") << "30s" << 0;
        // The number has 23 digits, more than a 64-bit integer holds. It must be refused, not
        // wrapped round to some value that happens to be in range.
        QTest::newRow("overflow") << "99999999999999999999999" << 0;
    }

    void parsesTimeout() {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        const std::string value = text.toStdString();
        // Zero can mark a refusal because it is itself outside the accepted range, so no valid row
        // expects it.
        if (seconds > 0) {
            // QCOMPARE needs the same type on both sides, hence the cast to the parser's long.
            QCOMPARE(ParseTimeout(value), static_cast<long>(seconds));
            return;
        }
        // Failure runs the call and hands back the LibraryError it throws, so the type and the
        // text can be checked separately.
        const LibraryError error = Failure([&] { ParseTimeout(value); });
        QCOMPARE(error.type, std::string(kTypeInput));
        QVERIFY2(QString::fromUtf8(error.what())
                     .contains(QStringLiteral("„Časový limit pro dokončení“")),
                 error.what());
        // The message must name the form's field and also quote the refused text, for example
        // „30s“.
        QVERIFY2(QString::fromUtf8(error.what())
                     .contains(QStringLiteral("„") + text + QStringLiteral("“")),
                 error.what());
    }

    // Plain decimal digits are accepted from 1 up to 9223372036854775807, the largest signed
    // 64-bit number; the next number is refused although the unsigned column could hold it. Units
    // and digit grouping are refused too.
    void parsesMaxMessageSize_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qulonglong>("bytes"); // 0: refused
        QTest::newRow("empty is 65536") << "" << 65536ULL;
        QTest::newRow("bytes") << "1048576" << 1048576ULL;
        QTest::newRow("one") << "1" << 1ULL;
        QTest::newRow("huge but signed 64-bit") << "9223372036854775807" << 9223372036854775807ULL;
        QTest::newRow("over signed 64-bit") << "9223372036854775808" << 0ULL;
        QTest::newRow("zero") << "0" << 0ULL;
        QTest::newRow("negative") << "-1" << 0ULL;
        QTest::newRow("with unit") << "64k" << 0ULL;
        QTest::newRow("grouped") << "65 536" << 0ULL;
    }

    void parsesMaxMessageSize() {
        QFETCH(QString, text);
        QFETCH(qulonglong, bytes);
        const std::string value = text.toStdString();
        if (bytes > 0) {
            QCOMPARE(ParseMaxMessageSize(value), static_cast<std::uint64_t>(bytes));
            return;
        }
        const LibraryError error = Failure([&] { ParseMaxMessageSize(value); });
        QCOMPARE(error.type, std::string(kTypeInput));
        QVERIFY2(
            QString::fromUtf8(error.what()).contains(QStringLiteral("„Maximální velikost zprávy“")),
            error.what());
    }

    // One table serves three parsers. The enum values are stored as plain numbers, and -1 marks a
    // refusal because 0 is already taken by a switch that is off. The message part is looked at in
    // refused rows alone.
    void parsesChoices_data() {
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1: refused
        QTest::addColumn<QString>("messagePart");

        using PS = PasswordSecurity;
        // An empty switch is off, so a switch that was never set needs no special handling.
        QTest::newRow("switch empty") << "UseMtom"
                                      << "" << 0 << QString();
        QTest::newRow("switch true") << "UseMtom"
                                     << "true" << 1 << QString();
        QTest::newRow("switch TRUE") << "AllowUnstrustedSslCertificate"
                                     << "TRUE" << 1 << QString();
        QTest::newRow("switch false") << "UseMtomFiles"
                                      << "false" << 0 << QString();
        // Switches take the words true and false, in any letter case for "true" as the rows above
        // show; a digit is refused with the switch's label from the form.
        QTest::newRow("switch 1 refused")
            << "AllowUnstrustedSslCertificate"
            << "1" << -1 << QStringLiteral("„Neověřovat SSL certifikát“");
        QTest::newRow("password Plain-text")
            << "PasswordSecurity"
            << "Plain-text" << static_cast<int>(PS::PlainText) << QString();
        QTest::newRow("password Hashed") << "PasswordSecurity"
                                         << "Hashed" << static_cast<int>(PS::Hashed) << QString();
        // An empty choice gives the same result as "Hashed".
        QTest::newRow("password empty is Hashed")
            << "PasswordSecurity"
            << "" << static_cast<int>(PS::Hashed) << QString();
        QTest::newRow("password Http-basic")
            << "PasswordSecurity"
            << "Http-basic" << static_cast<int>(PS::HttpBasic) << QString();
        QTest::newRow("password Http-digest")
            << "PasswordSecurity"
            << "Http-digest" << static_cast<int>(PS::HttpDigest) << QString();
        QTest::newRow("password other refused")
            << "PasswordSecurity"
            << "Kerberos" << -1 << QStringLiteral("„Http-digest“");
        QTest::newRow("TLS default") << "SecurityProtocol"
                                     << "" << static_cast<int>(TlsVersion::Default) << QString();
        QTest::newRow("TLS Tls") << "SecurityProtocol"
                                 << "Tls" << static_cast<int>(TlsVersion::Tls10) << QString();
        QTest::newRow("TLS Tls11") << "SecurityProtocol"
                                   << "Tls11" << static_cast<int>(TlsVersion::Tls11) << QString();
        QTest::newRow("TLS Tls12") << "SecurityProtocol"
                                   << "Tls12" << static_cast<int>(TlsVersion::Tls12) << QString();
        QTest::newRow("TLS Tls13") << "SecurityProtocol"
                                   << "Tls13" << static_cast<int>(TlsVersion::Tls13) << QString();
        // This value gets its own message, distinct from the one for an unknown protocol.
        QTest::newRow("SSL 3.0 refused plainly")
            << "SecurityProtocol"
            << "Ssl3" << -1 << QStringLiteral("Protokol SSL 3.0 (Ssl3) není podporován");
        // The default is asked for with an empty value; the word shown in the form is refused like
        // any other unknown text.
        QTest::newRow("the form's default text is not a protocol")
            << "SecurityProtocol"
            << "Výchozí" << -1 << QStringLiteral("Neznámý protokol");
    }

    void parsesChoices() {
        QFETCH(QString, parameter);
        QFETCH(QString, text);
        QFETCH(int, expected);
        QFETCH(QString, messagePart);
        const std::string value = text.toStdString();
        // The result is dereferenced unchecked, so the parameter column must hold a name that
        // FindParam knows.
        const Param param = *FindParam(parameter.toStdString());
        // Chooses the parser by parameter and reduces its result to an int, so that accepted and
        // refused rows share one call. A parameter without a branch of its own is treated as a
        // switch; a new kind of choice needs its own branch here.
        const auto parse = [&]() -> int {
            if (param == Param::PasswordSecurity)
                return static_cast<int>(ParsePasswordSecurity(value));
            if (param == Param::SecurityProtocol)
                return static_cast<int>(ParseSecurityProtocol(value));
            return ParseSwitch(param, value) ? 1 : 0;
        };
        if (expected >= 0) {
            QCOMPARE(parse(), expected);
            return;
        }
        const LibraryError error = Failure([&] { parse(); });
        QCOMPARE(error.type, std::string(kTypeInput));
        QVERIFY2(QString::fromUtf8(error.what()).contains(messagePart), error.what());
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ParametersTest)
#include "test_proxy_parameters.moc"
