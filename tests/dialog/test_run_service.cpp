// The run of a web method: the twenty parameters, the password-security rule, the boxes and the
// wait cursor, on the real dialog with a fake library that records every call.

#include "BoxWatcher.h"
#include "DialogFixture.h"
#include "SourceLines.h"

#include <QTest>

using namespace plomik;
using namespace plomik::test;

namespace {

using Parameters = std::vector<std::pair<std::string, std::string>>;

// Keeps the pairs in the order the calls were made and keeps repeated names, so comparing the
// result with an expected list checks names, values, order and count at once. Two runs without
// clearing the calls give both sets one after the other.
Parameters SetParameters(const DialogFixture& f) {
    Parameters set;
    for (const auto& args : f.CallsOf("SetParameter"))
        set.emplace_back(args.at(0), args.at(1));
    return set;
}

// The first match wins, so after two runs this gives the value of the earlier one. The fallback
// text differs from "", which lets a test tell a parameter set to the empty text from one that was
// not set at all.
std::string ValueOf(const DialogFixture& f, const std::string& name) {
    for (const auto& [key, value] : SetParameters(f))
        if (key == name)
            return value;
    return "(not set)";
}

// A started dialog whose library offers one interface with the given methods, calls cleared.
void StartWithMethods(DialogFixture& f, const std::string& methods) {
    f.Fake().interfaces = "Sluzba";
    f.Fake().methods = methods;
    f.Start();
    // Drops whatever starting the dialog recorded, so the exact call counts and name lists in the
    // tests cover the run alone.
    f.Fake().calls.clear();
}

// Compared pair by pair, so the order here is part of what is expected: "Url" being fourth is also
// what refusedParameterStopsTheRun counts on. Even an untouched form sends four values that are
// not empty: "Hashed" for the password security and "false" for the three switches.
const Parameters kEmptyRun{
    {"RequestData", ""},
    {"TicketData", ""},
    {"Method", ""},
    {"Url", ""},
    {"User", ""},
    {"Pwd", ""},
    {"InputFile", ""},
    {"OutputFile", ""},
    {"TicketFile", ""},
    {"RequestBinaryFile", ""},
    {"CertificateFile", ""},
    {"CertificateThumbprint", ""},
    {"Timeout", ""},
    {"Proxy", ""},
    {"MaxMessageSize", ""},
    {"PasswordSecurity", "Hashed"},
    {"AllowUnstrustedSslCertificate", "false"},
    {"UseMtom", "false"},
    {"UseMtomFiles", "false"},
    {"SecurityProtocol", ""},
};

} // namespace

// Each test builds its own DialogFixture, so no form state or recorded call passes from one to the
// next. The BoxWatcher is made after the start and before the run, because it has to be there when
// a box comes up in the middle of Run. A slot ending in _data supplies the rows for the slot of
// the same name.
class RunServiceTest : public QObject {
    Q_OBJECT
private slots:
    void emptyFormSetsAllTwentyThenCalls() {
        DialogFixture f;
        StartWithMethods(f, "");
        const BoxWatcher boxes;
        f.Run();
        QCOMPARE(SetParameters(f), kEmptyRun);
        QCOMPARE(f.Fake().calls.back().function, std::string("CallWebMethod"));
        // Twenty SetParameter calls plus one CallWebMethod: a successful run asks the library for
        // nothing else, not even an error text.
        QCOMPARE(f.Fake().calls.size(), std::size_t{21});
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        QCOMPARE(boxes.Boxes()[0].text,
                 QByteArray("Informace: volání webové metody bylo úspěšně dokončeno."));
        QCOMPARE(boxes.Boxes()[0].icon, QMessageBox::Information);
        // The success box comes up while the wait cursor is still set, unlike the box for a
        // refused parameter, which appears without it.
        QVERIFY(boxes.Boxes()[0].waitCursor);
        // Null means no override cursor is left, so a wait cursor set during the run and not taken
        // back would fail here.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void filledFieldsArriveByteForByte() {
        DialogFixture f;
        StartWithMethods(f, "ZalozZasilku");
        // Listed by control, not in the order the library gets them; the expected list below picks
        // by index. Note the swap: the proxy is typed[9] and the timeout typed[10], yet "Timeout"
        // is sent before "Proxy".
        const std::vector<std::pair<int, std::string>> typed{
            {IDC_URL, "https://služba.example/ř?x=1"},
            {IDC_LOGIN, "uživatel"},
            {IDC_PASSWORD, "heslo čtyři"},
            {IDC_REQUEST_FILE, "/data/vstup žádost.xml"},
            {IDC_RESPONSE_FILE, "/data/výstup.xml"},
            {IDC_TICKET_FILE, "/data/vstupenka.xml"},
            {IDC_BINARY_FILE, "/data/podpis.p7s"},
            {IDC_CERTIFICATE_FILE, "/data/klíč.pfx"},
            {IDC_CERTIFICATE_THUMBPRINT, "AB:CD:EF"},
            {IDC_PROXY, "proxy.local:3128"},
            {IDC_TIMEOUT, "00:01:30"},
            {IDC_MAX_MESSAGE_SIZE, "1048576"},
        };
        for (const auto& [id, text] : typed)
            f.Edit(id).setText(QString::fromStdString(text));
        f.Box(IDC_UNTRUSTED_SSL).setChecked(true);
        f.Box(IDC_USE_MTOM_FILES).setChecked(true);
        // Entry 4 is the one sent as "Tls12", the same pairing as in securityProtocol_data.
        f.List(IDC_SECURITY_PROTOCOL).setCurrentIndex(4);
        const BoxWatcher boxes;
        f.Run();
        const Parameters expected{
            {"RequestData", ""},
            {"TicketData", ""},
            {"Method", "ZalozZasilku"},
            {"Url", typed[0].second},
            {"User", typed[1].second},
            {"Pwd", typed[2].second},
            {"InputFile", typed[3].second},
            {"OutputFile", typed[4].second},
            {"TicketFile", typed[5].second},
            {"RequestBinaryFile", typed[6].second},
            {"CertificateFile", typed[7].second},
            {"CertificateThumbprint", typed[8].second},
            {"Timeout", typed[10].second},
            {"Proxy", typed[9].second},
            {"MaxMessageSize", typed[11].second},
            {"PasswordSecurity", "Hashed"},
            {"AllowUnstrustedSslCertificate", "true"},
            {"UseMtom", "false"},
            {"UseMtomFiles", "true"},
            {"SecurityProtocol", "Tls12"},
        };
        QCOMPARE(SetParameters(f), expected);
        // The form is as it was, ready for the next run, which sets everything again.
        for (const auto& [id, text] : typed)
            QCOMPARE(f.Edit(id).text().toStdString(), text);
        f.Run();
        // The calls are not cleared between the runs, so 2 × 20 = 40 shows that the second run
        // sets all the parameters again, not just changed ones.
        QCOMPARE(SetParameters(f).size(), std::size_t{40});
        QCOMPARE(boxes.Boxes().size(), std::size_t{2});
    }

    // The limits are in bytes of UTF-8, not in characters: 49 for the method and 254 for the URL.
    // The columns are QByteArray so that the lengths in the rows are those bytes.
    void longFieldsAreCut_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QByteArray>("sentMethod");
        QTest::addColumn<QByteArray>("sentUrl");
        QTest::newRow("60-character method, 300-character URL")
            << QByteArray(60, 'm') << QByteArray(300, 'u') << QByteArray(49, 'm')
            << QByteArray(254, 'u');
        // "č" and "ř" take two bytes each. 48 + 2 = 50 is over 49, so the whole "č" goes, and the
        // "x" after it is not pulled forward; 253 + 2 = 255 is over 254, so "ř" goes too.
        QTest::newRow("a cut never splits a character")
            << QByteArray(48, 'm') + "čx" << QByteArray(253, 'u') + "ř" << QByteArray(48, 'm')
            << QByteArray(253, 'u');
        // The two-byte letter ends right on the limit, 47 + 2 = 49 and 252 + 2 = 254, so nothing
        // is lost. A limit one byte smaller would fail here.
        QTest::newRow("fits exactly") << QByteArray(47, 'm') + "č" << QByteArray(252, 'u') + "ř"
                                      << QByteArray(47, 'm') + "č" << QByteArray(252, 'u') + "ř";
    }
    void longFieldsAreCut() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, url);
        QFETCH(QByteArray, sentMethod);
        QFETCH(QByteArray, sentUrl);
        DialogFixture f;
        // The method comes from the library's list and not from a field; as the single one
        // offered, it is sent without the test choosing it.
        StartWithMethods(f, method.toStdString());
        f.Edit(IDC_URL).setText(QString::fromUtf8(url));
        const BoxWatcher boxes;
        f.Run();
        QCOMPARE(QByteArray::fromStdString(ValueOf(f, "Method")), sentMethod);
        QCOMPARE(QByteArray::fromStdString(ValueOf(f, "Url")), sentUrl);
    }

    // The boxes can be checked together, and the first fully checked one decides, in the order
    // plain text, basic, digest; with none of them the value is "Hashed". The states are carried
    // as int and turned back into Qt::CheckState in the test.
    void passwordSecurity_data() {
        QTest::addColumn<int>("plainText");
        QTest::addColumn<int>("basic");
        QTest::addColumn<int>("digest");
        QTest::addColumn<QString>("value");
        const int off = Qt::Unchecked, on = Qt::Checked, partial = Qt::PartiallyChecked;
        QTest::newRow("none") << off << off << off << "Hashed";
        QTest::newRow("plain text") << on << off << off << "Plain-text";
        QTest::newRow("basic") << off << on << off << "Http-basic";
        QTest::newRow("digest") << off << off << on << "Http-digest";
        QTest::newRow("plain text and digest") << on << off << on << "Plain-text";
        QTest::newRow("basic and digest") << off << on << on << "Http-basic";
        QTest::newRow("all three") << on << on << on << "Plain-text";
        // Plain text and basic are both partial and are passed over, so the checked digest
        // decides. Code that treated any state but unchecked as on would give "Plain-text".
        QTest::newRow("partial counts as off") << partial << partial << on << "Http-digest";
        QTest::newRow("only partial") << partial << off << off << "Hashed";
    }
    void passwordSecurity() {
        QFETCH(int, plainText);
        QFETCH(int, basic);
        QFETCH(int, digest);
        QFETCH(QString, value);
        DialogFixture f;
        StartWithMethods(f, "m");
        for (const auto& [id, state] :
             {std::pair{IDC_PLAIN_TEXT, plainText}, std::pair{IDC_HTTP_BASIC, basic},
              std::pair{IDC_HTTP_DIGEST, digest}}) {
            f.Box(id).setTristate(state == Qt::PartiallyChecked);
            f.Box(id).setCheckState(Qt::CheckState(state));
        }
        f.Edit(IDC_PASSWORD).setText(QStringLiteral("tajné heslo"));
        const BoxWatcher boxes;
        f.Run();
        QCOMPARE(QString::fromStdString(ValueOf(f, "PasswordSecurity")), value);
        // Whatever the rule, the password goes as typed.
        QCOMPARE(QString::fromStdString(ValueOf(f, "Pwd")), QStringLiteral("tajné heslo"));
    }

    void switchesReadOnlyCheckedAsTrue() {
        DialogFixture f;
        StartWithMethods(f, "m");
        // A partial state is neither on nor off to Qt, but the library gets "true" or "false";
        // this pins it to "false".
        f.Box(IDC_USE_MTOM).setTristate(true);
        f.Box(IDC_USE_MTOM).setCheckState(Qt::PartiallyChecked);
        f.Box(IDC_UNTRUSTED_SSL).setChecked(true);
        const BoxWatcher boxes;
        f.Run();
        QCOMPARE(ValueOf(f, "UseMtom"), std::string("false"));
        QCOMPARE(ValueOf(f, "AllowUnstrustedSslCertificate"), std::string("true"));
    }

    void securityProtocol_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("value");
        // The first entry has a visible name in the list but is sent as "", the same as no
        // selection at all (-1) in the last row.
        QTest::newRow("Výchozí gives the empty text") << 0 << "";
        QTest::newRow("Ssl3 passed on") << 1 << "Ssl3";
        QTest::newRow("Tls12") << 4 << "Tls12";
        QTest::newRow("no selection") << -1 << "";
    }
    void securityProtocol() {
        QFETCH(int, index);
        QFETCH(QString, value);
        DialogFixture f;
        StartWithMethods(f, "m");
        f.List(IDC_SECURITY_PROTOCOL).setCurrentIndex(index);
        const BoxWatcher boxes;
        f.Run();
        QCOMPARE(QString::fromStdString(ValueOf(f, "SecurityProtocol")), value);
    }

    void refusedParameterStopsTheRun() {
        DialogFixture f;
        StartWithMethods(f, "m");
        // Counted from one: RequestData, TicketData and Method go through and the fourth, Url, is
        // refused.
        f.Fake().failSetParameterAt = 4;
        f.Fake().errorText = "Neplatná adresa služby";
        const BoxWatcher boxes;
        f.Run();
        // After the refusal come no further parameters and no CallWebMethod; the one call left is
        // GetError, whose text is then shown as it is.
        QCOMPARE(f.Fake().FunctionNames(),
                 (std::vector<std::string>{"SetParameter", "SetParameter", "SetParameter",
                                           "SetParameter", "GetError"}));
        QCOMPARE(f.CallsOf("SetParameter").back().at(0), std::string("Url"));
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        QCOMPARE(boxes.Boxes()[0].text, QByteArray("Neplatná adresa služby"));
        QCOMPARE(boxes.Boxes()[0].icon, QMessageBox::Warning);
        QVERIFY(!boxes.Boxes()[0].waitCursor);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(f.dialog->Control(IDOK) != nullptr);
    }

    void failedCallShowsTheDetailedText() {
        DialogFixture f;
        StartWithMethods(f, "m");
        // The additional code is not set here, which is why the expected text has 0 for it. The
        // message forms the first line, and the other values follow as label, tab and value.
        fake::Control& c = f.Fake();
        c.failCall = true;
        c.message = "Služba vrátila chybu";
        c.errorType = "soap-chyba";
        c.errorCode = 500;
        c.technicalDescription = "soap:Server";
        c.userDescription = "Neznámý odesílatel";
        const BoxWatcher boxes;
        f.Run();
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        QCOMPARE(
            boxes.Boxes()[0].text,
            QByteArray(
                "Služba vrátila chybu\nTyp chyby:\tsoap-chyba\nKód chyby:\t500\nDoplňkový kód:\t0\n"
                "Technický popis:\tsoap:Server\nUživatelský popis:\tNeznámý odesílatel"));
        QCOMPARE(boxes.Boxes()[0].icon, QMessageBox::Warning);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void emptyErrorTextShowsNoBox() {
        DialogFixture f;
        StartWithMethods(f, "m");
        f.Fake().failCall = true;
        // An error type alone, with no message, brings up no box although the call failed. The
        // wait cursor must still be taken back on this silent path.
        f.Fake().errorType = "jina-chyba";
        const BoxWatcher boxes;
        f.Run();
        QVERIFY(boxes.Boxes().empty());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void unexpectedFailureShowsTheCatchAll() {
        DialogFixture f;
        StartWithMethods(f, "m");
        f.Fake().throwFromCall = true;
        const BoxWatcher boxes;
        f.Run();
        // The box names the source line of the catch-all, so the number is looked up from the text
        // of that line. Moving the code in MainDialog.cpp is harmless, but rewording that line
        // means changing the text here as well.
        const int line = SourceLineOf(QStringLiteral("dialog/MainDialog.cpp"),
                                      QStringLiteral("__LINE__, StepWait::Cursor, run, failed"));
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        QCOMPARE(boxes.Boxes()[0].text,
                 "Chyba: v aplikaci došlo k neočekávané vyjímce\nsoubor: MainDialog.cpp řádek: " +
                     QByteArray::number(line));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void enterInAFieldRunsAndTheDialogStaysOpen() {
        DialogFixture f;
        StartWithMethods(f, "m");
        // The other tests work on the form without showing it; the focus and the key press here
        // need a window that is really on screen.
        f.dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.dialog.get()));
        f.Edit(IDC_URL).setFocus();
        const BoxWatcher boxes;
        QTest::keyClick(&f.Edit(IDC_URL), Qt::Key_Return);
        QCOMPARE(f.CallsOf("CallWebMethod").size(), std::size_t{1});
        QVERIFY(f.dialog->isVisible());
        // Both checks are needed: rejecting a dialog also leaves the result 0 but hides it, while
        // accepting it would make the result 1.
        QCOMPARE(f.dialog->result(), 0);
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
    }
};

// Supplies main with a QApplication, which the widgets need. The .moc include below is required
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(RunServiceTest)
#include "test_run_service.moc"
