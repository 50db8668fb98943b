// plomik test as a user runs it: case files and suites in a temporary folder, the real program and
// library, real servers on 127.0.0.1, and the reports read back by readers that are not ours.

#include "Peers.h"
#include "ProgramRun.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include <memory>

using quendarix::peers::CannedAnswer;
using quendarix::peers::MimePart;
using quendarix::peers::MtomAnswer;
using quendarix::peers::NginxOptions;
using quendarix::peers::NginxPeer;
using quendarix::peers::RawOptions;
using quendarix::peers::RawPeer;
using quendarix::peers::SoapEnvelope;
using quendarix::peers::SoapPeer;
using quendarix::peers::SoapVersion;

namespace {

// Starts the real program's test command against local servers and judges it by exit status, JSON
// lines, terminal text and report files. initTestCase starts the shared servers and loads their
// WSDLs, which Fill and Run then depend on. A typical test writes case files into a folder from
// NewFolder, with Fill putting the servers' addresses in, and hands their paths to Run. Run
// returns an Outcome, whose Cases method turns standard output into one JSON object per case.
// Tests that count connections or need a fixed sequence of answers start a RawPeer of their own.
constexpr int kRunTimeoutMs = 60'000;

struct Outcome : plomik::test::Outcome {
    // The JSON lines of --json, one object per case.
    [[nodiscard]] QList<QJsonObject> Cases() const {
        QList<QJsonObject> cases;
        for (const QByteArray& line : out.split('\n')) {
            // The output ends in a line break, so the split leaves an empty last piece to skip. A
            // line that is not JSON becomes an empty object and still counts, so stray output
            // upsets the callers' checks of the number of cases.
            if (!line.trimmed().isEmpty())
                cases.append(QJsonDocument::fromJson(line).object());
        }
        return cases;
    }
};

QString Describe(const Outcome& outcome) {
    // The two texts go into one arg() call, which fills both places in a single pass. Chained
    // calls would treat a "%3" inside the program's own output as a place to fill.
    return QStringLiteral("status %1\n--- stdout:\n%2\n--- stderr:\n%3")
        .arg(outcome.status)
        .arg(QString::fromUtf8(outcome.out.left(6000)), QString::fromUtf8(outcome.err.left(3000)));
}

// Creates the parent folders, so tests can name files in folders that do not exist yet. An
// existing file is replaced, and a short write counts as failure.
bool WriteFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A file that cannot be opened gives the same empty result as an empty file, so a caller that must
// tell has to look at the content, as exampleSuiteRunsGreen does.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// All the failures of a case's JSON object as one text.
QString Failures(const QJsonObject& result) {
    // The general message comes first, then a line per failure. The wording "expected ..., came
    // ..." matters: a row of expectations_data can search across it, as "equals, another text"
    // does with „kůň“, came „Žluťoučký kůň“.
    QString text = result.value("message").toString();
    for (const auto& failure : result.value("failures").toArray()) {
        const QJsonObject item = failure.toObject();
        text += QStringLiteral("\n%1: expected %2, came %3")
                    .arg(item.value("expectation").toString(), item.value("expected").toString(),
                         item.value("actual").toString());
    }
    return text;
}

// An MTOM answer's root: two xop:Include elements.
QByteArray MtomRoot() {
    // Left open after "cid:" on purpose; each use below adds the identifier and closes the
    // element. The identifiers must equal those of the parts given to MtomAnswer in initTestCase,
    // or the references lead nowhere.
    const QByteArray include = "<xop:Include xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" "
                               "href=\"cid:";
    return SoapEnvelope(SoapVersion::Soap11,
                        "<p:UploadResponse xmlns:p=\"urn:quendarix:peer\"><p:first>" + include +
                            "one@peers.test\"/></p:first><p:second>" + include +
                            "two@peers.test\"/></p:second></p:UploadResponse>");
}

// Ends with a line break, so more TOML can be appended directly. These keys must stay ahead of any
// table header, since TOML gives every key after a header to that table. The single quotes let the
// XML keep its double quotes unescaped. Most tests replace ${text} themselves;
// capturesAndVariables leaves it for the program to fill.
const QByteArray kEcho = R"(interface = "PeerService"
method = "Echo"
request_text = '<p:Echo xmlns:p="urn:quendarix:peer"><p:text>${text}</p:text></p:Echo>'
)";

} // namespace

class SuiteTest : public QObject {
    Q_OBJECT

    QTemporaryDir work_;
    // Null until initTestCase creates them there, where a server that does not start can be
    // reported with its own error text.
    std::unique_ptr<SoapPeer> soap11_;
    std::unique_ptr<SoapPeer> soap12_;
    std::unique_ptr<NginxPeer> nginx_;
    // Kept in memory because Run writes one of the two into the user folder before every start.
    QByteArray wsdl11_;
    QByteArray wsdl12_;
    // Counts up with each call of NewFolder, so the first folder is run1 and a test that calls it
    // twice gets two different ones. NewFolder only builds the path; WriteFile creates the folder.
    int runs_ = 0;

    [[nodiscard]] QString Work(const QString& name) const { return work_.filePath(name); }

    // A fresh folder for one run's cases.
    QString NewFolder() { return Work(QStringLiteral("run%1").arg(++runs_)); }

    // Works on its own copy and uses all three servers, so it may run only after initTestCase. The
    // rows write {nginx}mtom without a slash and rely on the address ending in one. {raw} is not
    // known here: the test that owns that server replaces it.
    QByteArray Fill(QByteArray text) const {
        text.replace("{soap11}", soap11_->Url().toUtf8());
        text.replace("{soap12}", soap12_->Url().toUtf8());
        text.replace("{nginx}", nginx_->Url().toUtf8());
        return text;
    }

    // The environment of plomik: a user folder that holds the peer's WSDL of the given version.
    void Prepare(QProcess& process, SoapVersion version, const QStringList& environment) const {
        const QString home = Work(QStringLiteral("home"));
        const QString services = home + QStringLiteral("/config/Brelim/services");
        QDir().mkpath(services);
        QDir().mkpath(home + QStringLiteral("/tmp"));
        WriteFile(services + QStringLiteral("/peer.wsdl"),
                  version == SoapVersion::Soap11 ? wsdl11_ : wsdl12_);
        process.setProcessEnvironment(plomik::test::RunEnvironment(
            {home + QStringLiteral("/config"), home + QStringLiteral("/data"),
             home + QStringLiteral("/tmp")},
            environment));
    }

    // plomik with a user folder that holds the peer's WSDL of the given SOAP version.
    // `program`: another copy of plomik (with a fake library beside it); the real one when empty.
    Outcome Run(const QStringList& args, SoapVersion version = SoapVersion::Soap11,
                const QStringList& environment = {}, const QByteArray& input = {},
                bool onTerminal = false, const QString& program = {}) const {
        QProcess process;
        Prepare(process, version, environment);
        QStringList command = QStringList{program.isEmpty() ? QStringLiteral(PLOMIK_CLI) : program,
                                          QStringLiteral("test")} +
                              args;
        if (onTerminal) // its standard output a pseudo-terminal, copied to ours by Python
            command = QStringList{QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                                  QStringLiteral("import pty, sys; "
                                                 "sys.exit(pty.spawn(sys.argv[1:]) >> 8)")} +
                      command;
        return {
            plomik::test::RunToEnd(process, command.front(), command.mid(1), input, kRunTimeoutMs)};
    }

private slots:
    // Runs once before the other tests; if a check here fails, Qt Test does not run them. That is
    // why the tests can use the servers and WSDLs without checking them again.
    void initTestCase() {
        QVERIFY(work_.isValid());
        soap11_ = std::make_unique<SoapPeer>(SoapVersion::Soap11);
        QVERIFY2(soap11_->IsRunning(), qPrintable(soap11_->Error()));
        soap12_ = std::make_unique<SoapPeer>(SoapVersion::Soap12);
        QVERIFY2(soap12_->IsRunning(), qPrintable(soap12_->Error()));
        QString error;
        QVERIFY2(soap11_->SaveWsdl(Work(QStringLiteral("peer11.wsdl")), &error), qPrintable(error));
        QVERIFY2(soap12_->SaveWsdl(Work(QStringLiteral("peer12.wsdl")), &error), qPrintable(error));
        wsdl11_ = ReadFile(Work(QStringLiteral("peer11.wsdl")));
        wsdl12_ = ReadFile(Work(QStringLiteral("peer12.wsdl")));
        NginxOptions options;
        // Two parts of known content, in the order the attachment rows of expectations_data
        // expect: "abc" is 3 bytes, and the Czech text is 13 characters of which 6 take two bytes
        // in UTF-8, so 19 bytes.
        options.answers = {MtomAnswer(QStringLiteral("/mtom"), SoapVersion::Soap11, MtomRoot(),
                                      {{"one@peers.test", "application/octet-stream", "abc"},
                                       {"two@peers.test", "text/plain", "Žluťoučký kůň"}})};
        nginx_ = std::make_unique<NginxPeer>(options);
        QVERIFY2(nginx_->IsRunning(), qPrintable(nginx_->Error()));
    }

    // One case per row, run alone: the verdict and, for a failure, the words that say why.
    void expectations_data() {
        QTest::addColumn<QByteArray>("caseFile");
        QTest::addColumn<bool>("soap12");
        QTest::addColumn<QString>("verdict");
        // Compared with the text Failures builds, so it may be a piece of the expectation, of the
        // expected value or of the actual one.
        QTest::addColumn<QString>("why"); // in the failures; empty for a pass

        // Ends inside the [parameters] table, so a row can add a parameter simply by appending a
        // line before the next header, as the "time-out as expected" row does with Timeout = 1.
        const QByteArray echo = kEcho + "[parameters]\nUrl = \"{soap11}\"\n";
        // Copied before replacing, because replace() changes the array it is called on and echo is
        // needed again for the next text.
        const QByteArray echo42 = QByteArray(echo).replace("${text}", "42");
        const QByteArray echoText = QByteArray(echo).replace("${text}", "Žluťoučký kůň");
        const QByteArray ns = "[namespaces]\np = \"urn:quendarix:peer\"\n";
        // Asks the server to answer with a fault whose code and reason are given in the request,
        // so the fault rows know exactly what comes back.
        const QByteArray fault11 =
            "interface = \"PeerService\"\nmethod = \"RaiseFault\"\nrequest_text = '<p:RaiseFault "
            "xmlns:p=\"urn:quendarix:peer\"><p:code>Client</p:code><p:reason>Neplatný "
            "vstup</p:reason></p:RaiseFault>'\n[parameters]\nUrl = \"{soap11}\"\n";

        // Without an [expect] table the case expects success: this row passes with none, and the
        // next one fails with none because a fault came.
        QTest::newRow("success holds") << echoText << false << "passed"
                                       << "";
        QTest::newRow("success expected, fault came") << fault11 << false << "failed"
                                                      << "výsledek volání";
        // No outcome key is given, so naming a fault code or text is enough to make a fault the
        // expected result. The text needs to be only part of the reason: "Neplatný" out of
        // "Neplatný vstup".
        QTest::newRow("fault expected and got, code and text")
            << fault11 + "[expect]\nfault_code = \"Client\"\nfault_text = \"Neplatný\"\n"
            << false << "passed"
            << "";
        QTest::newRow("fault of another code") << fault11 + "[expect]\nfault_code = \"Server\"\n"
                                               << false << "failed"
                                               << "kód chyby SOAP";
        QTest::newRow("fault of another text") << fault11 + "[expect]\nfault_text = \"jiný\"\n"
                                               << false << "failed"
                                               << "text chyby SOAP";
        QTest::newRow("fault expected, none came") << echoText + "[expect]\noutcome = \"fault\"\n"
                                                   << false << "failed"
                                                   << "chyba SOAP";
        // The request still says Client, but SOAP 1.2 calls that code Sender, and that is the name
        // the case has to expect. The true in this row also gives the program the WSDL of version
        // 1.2.
        QTest::newRow("SOAP 1.2 fault code")
            << QByteArray(fault11).replace("{soap11}", "{soap12}") +
                   "[expect]\nfault_code = \"Sender\"\nfault_text = \"Neplatný\"\n"
            << true << "passed"
            << "";
        // Nothing is set up under this path, so nginx answers 404, and both the kind of error and
        // its number are checked.
        QTest::newRow("error type and HTTP status")
            << QByteArray(echoText).replace("{soap11}", "{nginx}nothing-here") +
                   "[expect]\nerror_type = \"http-chyba\"\nerror_code = 404\n"
            << false << "passed"
            << "";
        QTest::newRow("error type of another kind")
            << QByteArray(echoText).replace("{soap11}", "{nginx}nothing-here") +
                   "[expect]\nerror_type = \"casovy-limit\"\n"
            << false << "failed"
            << "typ chyby knihovny";
        // The server must hold its answer back for longer than the one second set as Timeout, so
        // the call ends in a time-out, which is the result this case wants.
        QTest::newRow("time-out as expected")
            << QByteArray(echoText).replace("{soap11}", "{nginx}slow/3") +
                   "Timeout = 1\n[expect]\nerror_type = \"casovy-limit\"\n"
            << false << "passed"
            << "";
        QTest::newRow("error expected, success came")
            << echoText + "[expect]\nerror_type = \"http-chyba\"\n"
            << false << "failed"
            << "chyba knihovny";

        // Stops after the path because each [[expect.xpath]] entry takes exactly one test, which
        // the row appends. The prefix p is known only through the ns table, so the rows put that
        // in front.
        const QByteArray xpath = "[[expect.xpath]]\npath = \"//p:EchoResult\"\n";
        QTest::newRow("equals") << echoText + ns + xpath + "equals = \"Žluťoučký kůň\"\n"
                                << false << "passed"
                                << "";
        QTest::newRow("equals, another text") << echoText + ns + xpath + "equals = \"kůň\"\n"
                                              << false << "failed"
                                              << "„kůň“, came „Žluťoučký kůň“";
        QTest::newRow("contains") << echoText + ns + xpath + "contains = \"kůň\"\n"
                                  << false << "passed"
                                  << "";
        QTest::newRow("contains not") << echoText + ns + xpath + "contains = \"pes\"\n"
                                      << false << "failed"
                                      << "obsahuje";
        QTest::newRow("matches") << echoText + ns + xpath + "matches = \"^Ž.+ kůň$\"\n"
                                 << false << "passed"
                                 << "";
        QTest::newRow("matches not") << echoText + ns + xpath + "matches = \"^[0-9]+$\"\n"
                                     << false << "failed"
                                     << "regulárnímu";
        QTest::newRow("count") << echoText + ns + xpath + "count = 1\n"
                               << false << "passed"
                               << "";
        QTest::newRow("count differs") << echoText + ns + xpath + "count = 2\n"
                                       << false << "failed"
                                       << "počet uzlů";
        QTest::newRow("exists") << echoText + ns + xpath + "exists = true\n"
                                << false << "passed"
                                << "";
        QTest::newRow("exists not, but does") << echoText + ns + xpath + "exists = false\n"
                                              << false << "failed"
                                              << "neexistuje";
        // The failure shows a fixed phrase for "no node" as the actual value, which keeps a
        // missing element apart from an empty one.
        QTest::newRow("no node exists")
            << echoText + ns + "[[expect.xpath]]\npath = \"//p:Nothing\"\nexists = true\n"
            << false << "failed"
            << "(žádný uzel)";
        // The element's text is compared as a number: 42 is greater than 41.
        QTest::newRow("number greater") << echo42 + ns + xpath + "greater = 41\n"
                                        << false << "passed"
                                        << "";
        QTest::newRow("number less fails") << echo42 + ns + xpath + "less = 10\n"
                                           << false << "failed"
                                           << "číslo <";
        // The expression yields a number instead of nodes: 42 * 2 = 84, so an expectation can test
        // a computed value as well.
        QTest::newRow("XPath number function")
            << echo42 + ns +
                   "[[expect.xpath]]\npath = \"number(//p:EchoResult) * 2\"\nnumber = 84\n"
            << false << "passed"
            << "";
        // A text that is no number fails with a reason of its own, so the maintainer of a case
        // does not read it as a number outside the limit.
        QTest::newRow("not a number") << echoText + ns + xpath + "greater = 1\n"
                                      << false << "failed"
                                      << "není číslo";
        // The ns table is left out and q is declared nowhere. The case counts as failed, not as an
        // error, since the call itself was made.
        QTest::newRow("undeclared prefix")
            << echoText + "[[expect.xpath]]\npath = \"//q:EchoResult\"\nexists = true\n"
            << false << "failed"
            << "předpona";

        // The stored answer uses other prefixes, is indented and has spaces around the text. It
        // must still count as the same, so the comparison goes by namespace and trimmed text.
        QTest::newRow("same as stored, other prefixes and spaces")
            << echoText + "[expect]\nsame_as = \"stored.xml\"\n"
            << false << "passed"
            << "";
        // The reason names the place of the difference as a path with positions, so it can be
        // found in a long answer.
        QTest::newRow("same as stored, differs")
            << QByteArray(echoText).replace("Žluťoučký kůň", "jiný text") +
                   "[expect]\nsame_as = \"stored.xml\"\n"
            << false << "failed"
            << "EchoResult[1]/text()[1]";
        // The same difference as in the row before, now covered by an ignore path. That path uses
        // the prefix p, so this row needs the ns table as well.
        QTest::newRow("same as stored, difference ignored")
            << QByteArray(echoText).replace("Žluťoučký kůň", "jiný text") + ns +
                   "[expect]\nsame_as = \"stored.xml\"\nignore = [\"//p:EchoResult/text()\"]\n"
            << false << "passed"
            << "";

        QTest::newRow("stored answer with a document type refused")
            << echoText + "[expect]\nsame_as = \"doctype.xml\"\n"
            << false << "failed"
            << "<!DOCTYPE>";

        QTest::newRow("time at most") << echoText + "[expect]\ntime_max = 10\n"
                                      << false << "passed"
                                      << "";
        // The call succeeds; only the limit of 0.3 seconds is broken, so the server's delay has to
        // be clearly longer than that.
        QTest::newRow("time exceeded")
            << QByteArray(echoText).replace("{soap11}", "{nginx}slow/1") +
                   "[expect]\ntime_max = 0.3\n"
            << false << "failed"
            << "doba volání";
        QTest::newRow("size at most") << echoText + "[expect]\nsize_max = 4096\n"
                                      << false << "passed"
                                      << "";
        // An envelope's namespace alone is longer than 20 characters, so no SOAP answer fits this
        // limit.
        QTest::newRow("size exceeded") << echoText + "[expect]\nsize_max = 20\n"
                                       << false << "failed"
                                       << "velikost odpovědi";

        const QByteArray mtom = QByteArray(echoText).replace("{soap11}", "{nginx}mtom");
        // The entries are matched with the attachments in order: first the 3 bytes "abc" with
        // their well-known SHA-256, then the Czech text of 19 bytes. The request is an ordinary
        // Echo, because the server gives its prepared answer to whatever is sent to this path.
        QTest::newRow("attachments, sizes and SHA-256")
            << mtom + "[expect]\nattachments = 2\n[[expect.attachment]]\nsize = 3\nsha256 = "
                      "\"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\"\n"
                      "[[expect.attachment]]\nsize = 19\n"
            << false << "passed"
            << "";
        QTest::newRow("attachment count differs") << mtom + "[expect]\nattachments = 1\n"
                                                  << false << "failed"
                                                  << "počet příloh";
        // 64 digits is the proper length of a SHA-256 in hexadecimal, so the row fails on the
        // value and not on the form. The reason must show the start of the real hash.
        QTest::newRow("attachment hash differs")
            << mtom + "[expect]\n[[expect.attachment]]\nsha256 = \"" + QByteArray(64, '0') + "\"\n"
            << false << "failed"
            << "ba7816bf8f01cfea";
    }

    // Every row gets its own folder with the case and both stored answers, though only some rows
    // refer to them. The case names them without a path, so they have to lie beside it.
    void expectations() {
        QFETCH(QByteArray, caseFile);
        QFETCH(bool, soap12);
        QFETCH(QString, verdict);
        QFETCH(QString, why);
        const QString folder = NewFolder();
        QVERIFY(WriteFile(folder + QStringLiteral("/stored.xml"),
                          "<?xml version=\"1.0\"?>\n<e:Envelope "
                          "xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\">\n  <e:Body>\n"
                          "    <x:EchoResponse xmlns:x=\"urn:quendarix:peer\">\n      "
                          "<x:EchoResult>  Žluťoučký kůň </x:EchoResult>\n    "
                          "</x:EchoResponse>\n  </e:Body>\n</e:Envelope>\n"));
        // Entities would make it equal; a document type declaration is never read.
        QVERIFY(WriteFile(folder + QStringLiteral("/doctype.xml"),
                          "<?xml version=\"1.0\"?>\n<!DOCTYPE e:Envelope [<!ENTITY t "
                          "\"Žluťoučký kůň\">]>\n<e:Envelope "
                          "xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
                          "<x:EchoResponse xmlns:x=\"urn:quendarix:peer\"><x:EchoResult>&t;"
                          "</x:EchoResult></x:EchoResponse></e:Body></e:Envelope>\n"));
        const QString file = folder + QStringLiteral("/case.toml");
        QVERIFY(WriteFile(file, Fill(caseFile)));
        // The WSDL must be of the same version as the server in the row's address, hence the flag
        // in the data.
        const Outcome outcome = Run({QStringLiteral("--json"), file},
                                    soap12 ? SoapVersion::Soap12 : SoapVersion::Soap11);
        const QList<QJsonObject> cases = outcome.Cases();
        QVERIFY2(cases.size() == 1, qPrintable(Describe(outcome)));
        const QJsonObject& result = cases.front();
        QVERIFY2(result.value("result").toString() == verdict, qPrintable(Describe(outcome)));
        // The exit status has to agree with the verdict in the JSON: 0 for a passed case, 6 for
        // one with unmet expectations.
        QCOMPARE(outcome.status, verdict == QStringLiteral("passed") ? 0 : 6);
        // A passed case must also list no failures, so a verdict that ignores an unmet expectation
        // is noticed.
        if (why.isEmpty())
            QVERIFY(result.value("failures").toArray().isEmpty());
        else
            QVERIFY2(Failures(result).contains(why), qPrintable(Failures(result)));
    }

    // Captures flow from one case to the next of the suite; variables come from the suite file,
    // the environment file, --var and ${env:NAME}, each overriding the one before.
    void capturesAndVariables() {
        const QString folder = NewFolder();
        const QString suite = folder + QStringLiteral("/flow");
        // Gives all three variables a value that the later sources override in part. The Url here
        // keeps its placeholder and cannot be called, so the cases pass only if the environment
        // file's Url replaces it.
        QVERIFY(WriteFile(suite + QStringLiteral("/suite.toml"),
                          "[parameters]\nUrl = \"{nginx}nothing\"\n[variables]\n"
                          "text = \"ze sady\"\nfirst = \"ze sady\"\nsecond = \"ze sady\"\n"));
        // Overrides first and second but not text, so text shows the suite's value getting through
        // unchanged.
        QVERIFY(WriteFile(folder + QStringLiteral("/test.toml"),
                          Fill("[parameters]\nUrl = \"{soap11}\"\n[variables]\n"
                               "first = \"z prostředí\"\nsecond = \"z prostředí\"\n")));
        // Sends ${text}, which only the suite file defines, and keeps the echoed "ze sady" as
        // taken. The digits in front of the file names settle the order, and the second case
        // depends on this one having run.
        QVERIFY(WriteFile(suite + QStringLiteral("/1-take.toml"),
                          kEcho + "[namespaces]\np = \"urn:quendarix:peer\"\n"
                                  "[capture]\ntaken = \"//p:EchoResult\"\n"));
        // One request shows every source at once: taken comes from the capture, first from the
        // environment file, second from --var and the word from the process environment. The
        // doubled dollar keeps ${literal} from being looked up as a variable, which would end in
        // an error; it is written the same way in the expected text.
        QVERIFY(WriteFile(
            suite + QStringLiteral("/2-use.toml"),
            "interface = \"PeerService\"\nmethod = \"Echo\"\nrequest_text = '<p:Echo "
            "xmlns:p=\"urn:quendarix:peer\"><p:text>${taken}|${first}|${second}|${env:SUITE_TEST_"
            "WORD}|$${literal}</p:text></p:Echo>'\n[namespaces]\np = \"urn:quendarix:peer\"\n"
            "[[expect.xpath]]\npath = \"//p:EchoResult\"\nequals = \"ze sady|z prostředí|z "
            "příkazu|slovo|$${literal}\"\n"));
        // A subfolder is a suite of its own: the capture does not reach it.
        QVERIFY(WriteFile(suite + QStringLiteral("/sub/1-alone.toml"),
                          QByteArray(kEcho).replace("${text}", "${taken}")));
        const Outcome outcome =
            Run({QStringLiteral("--json"), QStringLiteral("--env"), folder + "/test.toml",
                 QStringLiteral("--var"), QStringLiteral("second=z příkazu"), suite},
                SoapVersion::Soap11, {QStringLiteral("SUITE_TEST_WORD=slovo")});
        const QList<QJsonObject> cases = outcome.Cases();
        QVERIFY2(cases.size() == 3, qPrintable(Describe(outcome)));
        QCOMPARE(cases[0].value("name").toString(), QStringLiteral("1-take"));
        QVERIFY2(cases[0].value("result").toString() == "passed", qPrintable(Describe(outcome)));
        QVERIFY2(cases[1].value("result").toString() == "passed", qPrintable(Describe(outcome)));
        // The suite's name is the folder path starting at the folder given on the command line, so
        // the subfolder appears as flow/sub.
        QCOMPARE(cases[2].value("suite").toString(), QStringLiteral("flow/sub"));
        QCOMPARE(cases[2].value("result").toString(), QStringLiteral("error"));
        QVERIFY(cases[2].value("message").toString().contains(QStringLiteral("„taken“")));
        // One case in error is enough for 10, although the other two passed.
        QCOMPARE(outcome.status, 10);
    }

    // A variable that nothing gives fails its case before the call: the server sees nothing.
    void unknownVariableBeforeTheCall_data() {
        QTest::addColumn<QByteArray>("where");
        QTest::addRow("request") << QByteArray("request_text = '<p:Echo xmlns:p=\"urn:quendarix:"
                                               "peer\"><p:text>${nikde}</p:text></p:Echo>'\n"
                                               "[parameters]\nUrl = \"{raw}\"\n");
        // The request has no variable here, so the error can come only from the User parameter.
        QTest::addRow("parameter") << QByteArray("request_text = '<p:Echo xmlns:p=\"urn:"
                                                 "quendarix:peer\"/>'\n[parameters]\nUrl = "
                                                 "\"{raw}\"\nUser = \"${nikde}\"\n");
        // Relies on no environment variable of this name being set where the tests run.
        QTest::addRow("environment")
            << QByteArray("request_text = '<p:Echo xmlns:p=\"urn:quendarix:peer\"/>'\n"
                          "[parameters]\nUrl = \"{raw}\"\nUser = \"${env:nikde}\"\n");
    }

    void unknownVariableBeforeTheCall() {
        QFETCH(QByteArray, where);
        // The prepared answer is there in case a call is made after all: it would then be answered
        // and counted instead of hanging.
        RawPeer raw(RawOptions{{"HTTP/1.1 500 X\r\nContent-Length: 0\r\n\r\n"}});
        QVERIFY2(raw.IsRunning(), qPrintable(raw.Error()));
        const QString file = NewFolder() + QStringLiteral("/case.toml");
        QVERIFY(WriteFile(file, "interface = \"PeerService\"\nmethod = \"Echo\"\n" +
                                    QByteArray(where).replace("{raw}", raw.Url().toUtf8())));
        const Outcome outcome = Run({QStringLiteral("--json"), file});
        // 10 and not 6: an unresolved variable makes the case an error, since there was no answer
        // to hold against its expectations.
        QCOMPARE(outcome.status, 10);
        const QList<QJsonObject> cases = outcome.Cases();
        QVERIFY2(cases.size() == 1, qPrintable(Describe(outcome)));
        QCOMPARE(cases[0].value("result").toString(), QStringLiteral("error"));
        QVERIFY2(cases[0].value("message").toString().contains(QStringLiteral("nikde")),
                 qPrintable(Describe(outcome)));
        // Counts connections and not requests, so it also shows that the program did not even open
        // one before resolving the variables.
        QCOMPARE(raw.Connections(), 0);
    }

    // A case file that cannot be read: its file, line and a Czech reason, and no call.
    void brokenCaseFiles_data() {
        QTest::addColumn<QByteArray>("content");
        // 0 stands for a problem of the file as a whole, such as a missing key, for which the
        // message gives no line.
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("reason");
        const QByteArray head = "interface = \"PeerService\"\nmethod = \"Echo\"\n";
        const QByteArray request = "request_text = \"<x/>\"\n";
        QTest::newRow("not TOML") << head + "request_text = \"<x/>\n" << 3 << "není platný TOML";
        QTest::newRow("unknown key") << head + request + "\nexpcet = 1\n" << 5 << "„expcet“";
        // A password may not stand in a case file; the message names the environment variable to
        // use instead.
        QTest::newRow("password") << head + request + "[parameters]\nPwd = \"tajne\"\n"
                                  << 5 << "PLOMIK_PASSWORD";
        QTest::newRow("unknown parameter") << head + request + "[parameters]\nUlr = \"x\"\n"
                                           << 5 << "neznámý parametr „Ulr“";
        QTest::newRow("no interface")
            << "method = \"Echo\"\n" + request << 0 << "chybí klíč „interface“";
        QTest::newRow("no request") << head << 0 << "chybí požadavek";
        QTest::newRow("request file missing") << head + "request = \"nic.xml\"\n"
                                              << 3 << "neexistuje";
        QTest::newRow("two tests in one XPath")
            << head + request + "[[expect.xpath]]\npath = \"//a\"\nequals = \"1\"\ncount = 1\n"
            << 4 << "právě jednu zkoušku";
        QTest::newRow("bad regular expression")
            << head + request + "[[expect.xpath]]\npath = \"//a\"\nmatches = \"([\"\n"
            << 6 << "regulární výraz";
        QTest::newRow("unknown outcome") << head + request + "[expect]\noutcome = \"ok\"\n"
                                         << 5 << "success";
        QTest::newRow("number as text") << head + request + "[expect]\ntime_max = \"5\"\n"
                                        << 5 << "musí být číslo";
        QTest::newRow("ignore without same_as") << head + request + "[expect]\nignore = [\"//a\"]\n"
                                                << 5 << "same_as";
    }

    void brokenCaseFiles() {
        QFETCH(QByteArray, content);
        QFETCH(int, line);
        QFETCH(QString, reason);
        const QString file = NewFolder() + QStringLiteral("/broken.toml");
        QVERIFY(WriteFile(file, content));
        const Outcome outcome = Run({QStringLiteral("--json"), file});
        QCOMPARE(outcome.status, 10);
        const QList<QJsonObject> cases = outcome.Cases();
        QVERIFY2(cases.size() == 1, qPrintable(Describe(outcome)));
        const QString message = cases[0].value("message").toString();
        // With a line the message starts "file:5: ", without one "file: ". Checking the very start
        // makes sure the place comes first, where editors and terminals look for it.
        const QString where = line > 0 ? file + QStringLiteral(":%1: ").arg(line) : file + ": ";
        QVERIFY2(message.startsWith(where), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
    }

    // One folder of every kind of result, its JUnit file read by python3-junitparser and its
    // HTML page by Python's HTML parser.
    void reportsReadBack() {
        const QString folder = NewFolder();
        const QString suite = folder + QStringLiteral("/reports");
        // Fill returns a copy, so the text can be replaced right on its result.
        const QByteArray echo =
            Fill(kEcho + "[parameters]\nUrl = \"{soap11}\"\n").replace("${text}", "ahoj");
        QVERIFY(WriteFile(suite + QStringLiteral("/a-pass.toml"), echo));
        // The expected value looks like a tag on purpose: it must be escaped in the JUnit file and
        // the HTML page and come back unchanged from both parsers.
        QVERIFY(WriteFile(suite + QStringLiteral("/b-fail.toml"),
                          echo + "[namespaces]\np = \"urn:quendarix:peer\"\n[[expect.xpath]]\n"
                                 "path = \"//p:EchoResult\"\nequals = \"<sbohem>\"\n"));
        // The skip line goes in front, because at the end it would fall into the [parameters]
        // table.
        QVERIFY(WriteFile(suite + QStringLiteral("/c-skip.toml"), "skip = \"zatím ne\"\n" + echo));
        // A number where a text is needed makes this case an error before any call, and its
        // subfolder makes a second suite.
        QVERIFY(WriteFile(suite + QStringLiteral("/inner/d-error.toml"), "interface = 1\n"));
        const QString junit = folder + QStringLiteral("/junit.xml");
        const QString html = folder + QStringLiteral("/report.html");
        const QString answers = folder + QStringLiteral("/answers");
        const Outcome outcome = Run({QStringLiteral("--junit"), junit, QStringLiteral("--html"),
                                     html, QStringLiteral("--keep-answers"), answers, suite});
        // The run has both a failure, which alone gives 6, and an error; the error decides the
        // status.
        QCOMPARE(outcome.status, 10);
        // The terminal: a line per case, the summary, the first failure's detail.
        const QString out = QString::fromUtf8(outcome.out);
        // The last lines show that the detail is given for the failed case b-fail and not for the
        // case in error, and that the four cases fall into one count each.
        for (const char* line : {"reports/a-pass  prošel", "reports/b-fail  SELHAL",
                                 "reports/c-skip  přeskočen", "reports/inner/d-error  CHYBA",
                                 "Případů: 4, prošlo: 1, selhalo: 1, chyby: 1, přeskočeno: 1",
                                 "První selhání: reports/b-fail", "očekáváno: „<sbohem>“"})
            QVERIFY2(out.contains(QString::fromUtf8(line)), qPrintable(out));
        QVERIFY(!outcome.out.contains('\033')); // no colours off a terminal

        // A separate library reads the file, so the test does not lean on the program's own idea
        // of the format. The script prints what it found as JSON for the checks below.
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import json, sys
from junitparser import JUnitXml, Failure, Error, Skipped
out = []
for suite in JUnitXml.fromfile(sys.argv[1]):
    cases = []
    for case in suite:
        kinds = [type(r).__name__ for r in case.result]
        cases.append({"name": case.name, "time": case.time, "kinds": kinds,
                      "message": case.result[0].message if case.result else None,
                      "text": case.result[0].text if case.result else None,
                      "out": case.system_out})
    out.append({"name": suite.name, "tests": suite.tests, "failures": suite.failures,
                "errors": suite.errors, "skipped": suite.skipped, "cases": cases})
print(json.dumps(out))
)"),
                                                          junit});
        QVERIFY(python.waitForFinished(30'000));
        const QByteArray parsed = python.readAllStandardOutput();
        const QJsonArray suites = QJsonDocument::fromJson(parsed).array();
        QVERIFY2(suites.size() == 2, python.readAllStandardError().constData());
        const QJsonObject top = suites[0].toObject();
        QCOMPARE(top.value("name").toString(), QStringLiteral("reports"));
        QCOMPARE(top.value("tests").toInt(), 3);
        QCOMPARE(top.value("failures").toInt(), 1);
        QCOMPARE(top.value("skipped").toInt(), 1);
        const QJsonArray cases = top.value("cases").toArray();
        QCOMPARE(cases[0].toObject().value("name").toString(), QStringLiteral("a-pass"));
        QVERIFY(cases[0].toObject().value("time").toDouble() > 0);
        QVERIFY(cases[0].toObject().value("out").toString().contains(
            answers + QStringLiteral("/reports/a-pass/odpoved.xml")));
        QVERIFY(QFile::exists(answers + QStringLiteral("/reports/a-pass/odpoved.xml")));
        const QJsonObject failed = cases[1].toObject();
        QCOMPARE(failed.value("kinds").toArray(), QJsonArray({"Failure"}));
        QVERIFY(failed.value("message").toString().contains(QStringLiteral("//p:EchoResult")));
        QVERIFY(failed.value("text").toString().contains(QStringLiteral("„<sbohem>“")));
        QCOMPARE(cases[2].toObject().value("kinds").toArray(), QJsonArray({"Skipped"}));
        const QJsonObject inner = suites[1].toObject();
        QCOMPARE(inner.value("name").toString(), QStringLiteral("reports/inner"));
        QCOMPARE(inner.value("errors").toInt(), 1);
        QCOMPARE(inner.value("cases").toArray()[0].toObject().value("kinds").toArray(),
                 QJsonArray({"Error"}));

        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import json, sys
from html.parser import HTMLParser
class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.tags = []; self.outside = []; self.bars = 0; self.text = []
    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        a = dict(attrs)
        for key in ("src", "href"):
            if key in a: self.outside.append(a[key])
        if tag == "link": self.outside.append("link")
        if a.get("class") == "bar": self.bars += 1
    def handle_data(self, data): self.text.append(data)
page = Page()
page.feed(open(sys.argv[1], encoding="utf-8").read())
page.close()
print(json.dumps({"script": "script" in page.tags, "outside": page.outside, "bars": page.bars,
                  "text": " ".join(page.text)}))
)"),
                                                          html});
        QVERIFY(python.waitForFinished(30'000));
        const QJsonObject page = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        QVERIFY2(!page.isEmpty(), python.readAllStandardError().constData());
        QCOMPARE(page.value("script").toBool(), false);
        QCOMPARE(page.value("outside").toArray(), QJsonArray());
        QCOMPARE(page.value("bars").toInt(), 4);
        const QString text = page.value("text").toString();
        for (const char* words : {"prošlo: 1", "selhalo: 1", "<sbohem>", "„ahoj“", "interface"})
            QVERIFY2(text.contains(QString::fromUtf8(words)), qPrintable(text));
    }

    // --jobs: each PATH in a process of its own; every case reported once, the password handed
    // over without the command line; --filter and --fail-fast.
    void jobsFilterAndFailFast() {
        const QString folder = NewFolder();
        const QByteArray echo =
            Fill(kEcho + "[parameters]\nUrl = \"{soap11}\"\n").replace("${text}", "x");
        QStringList paths;
        for (const char* name : {"one", "two", "three"}) {
            const QString suite = folder + QLatin1Char('/') + QLatin1String(name);
            paths << suite;
            QVERIFY(WriteFile(suite + QStringLiteral("/a.toml"), echo));
            QVERIFY(WriteFile(suite + QStringLiteral("/b.toml"), echo));
        }
        const Outcome jobs =
            Run(QStringList{QStringLiteral("--jobs"), QStringLiteral("3"), QStringLiteral("--json"),
                            QStringLiteral("--password-stdin")} +
                    paths,
                SoapVersion::Soap11, {}, "tajne\n");
        QVERIFY2(jobs.status == 0, qPrintable(Describe(jobs)));
        QStringList names;
        for (const QJsonObject& result : jobs.Cases())
            names << result.value("suite").toString() + "/" + result.value("name").toString();
        names.sort();
        QCOMPARE(names, QStringList({"one/a", "one/b", "three/a", "three/b", "two/a", "two/b"}));

        const Outcome filtered =
            Run(QStringList{QStringLiteral("--json"), QStringLiteral("--filter"),
                            QStringLiteral("two/b")} +
                paths);
        QCOMPARE(filtered.Cases().size(), 1);
        QCOMPARE(filtered.Cases()[0].value("suite").toString(), QStringLiteral("two"));

        QVERIFY(WriteFile(paths[0] + QStringLiteral("/a.toml"), "broken"));
        const Outcome fast =
            Run(QStringList{QStringLiteral("--json"), QStringLiteral("--fail-fast")} + paths);
        QCOMPARE(fast.status, 10);
        QCOMPARE(fast.Cases().size(), 1);
    }

    // SIGTERM stops after the running case: that case ends and is reported, no later one starts,
    // the reports are whole, and no file is left half-written; with --jobs through the children.
    void stopAfterTheRunningCase_data() {
        QTest::addColumn<bool>("jobs");
        QTest::newRow("one process") << false;
        QTest::newRow("--jobs") << true;
    }
    void stopAfterTheRunningCase() {
        QFETCH(bool, jobs);
        const QString folder = NewFolder();
        const QByteArray echo =
            Fill(kEcho + "[parameters]\nUrl = \"{soap11}\"\n").replace("${text}", "x");
        const QByteArray sleep =
            Fill("interface = \"PeerService\"\nmethod = \"Sleep\"\nrequest_text = '<p:Sleep "
                 "xmlns:p=\"urn:quendarix:peer\"><p:seconds>2</p:seconds></p:Sleep>'\n"
                 "[parameters]\nUrl = \"{soap11}\"\n");
        const QString suite = folder + QStringLiteral("/s");
        QVERIFY(WriteFile(suite + QStringLiteral("/1-echo.toml"), echo));
        QVERIFY(WriteFile(suite + QStringLiteral("/2-sleep.toml"), sleep));
        QVERIFY(WriteFile(suite + QStringLiteral("/3-echo.toml"), echo));
        QVERIFY(WriteFile(folder + QStringLiteral("/other/4-echo.toml"), echo));
        const QString answers = folder + QStringLiteral("/answers");
        const QString junit = folder + QStringLiteral("/report.xml");
        const QString html = folder + QStringLiteral("/report.html");
        QStringList args{QStringLiteral(PLOMIK_CLI),
                         QStringLiteral("test"),
                         QStringLiteral("--json"),
                         QStringLiteral("--keep-answers"),
                         answers,
                         QStringLiteral("--junit"),
                         junit,
                         QStringLiteral("--html"),
                         html,
                         suite};
        if (jobs)
            args << QStringLiteral("--jobs") << QStringLiteral("2")
                 << folder + QStringLiteral("/other");
        QProcess process;
        Prepare(process, SoapVersion::Soap11, {});
        process.start(args.front(), args.mid(1));
        QVERIFY(process.waitForStarted(10'000));
        // The first line: the echo is done and the sleep runs.
        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        while (!out.contains("1-echo") && waited.elapsed() < kRunTimeoutMs &&
               process.state() == QProcess::Running) {
            process.waitForReadyRead(500);
            out += process.readAllStandardOutput();
        }
        QVERIFY2(out.contains("1-echo"), out.constData());
        // The sleep has started once its answer folder is there (made before its call).
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(answers + QStringLiteral("/s/2-sleep")).isDir(),
                                 kRunTimeoutMs);
        QVERIFY(::kill(static_cast<pid_t>(process.processId()), SIGTERM) == 0);
        QVERIFY(process.waitForFinished(kRunTimeoutMs));
        out += process.readAllStandardOutput();
        Outcome outcome{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, out,
                        process.readAllStandardError()};
        QVERIFY2(outcome.status == 7, qPrintable(Describe(outcome)));
        QStringList names;
        for (const QJsonObject& result : outcome.Cases()) {
            names << result.value("name").toString();
            QCOMPARE(result.value("result").toString(), QStringLiteral("passed"));
        }
        QVERIFY2(names.contains(QStringLiteral("2-sleep")), qPrintable(Describe(outcome)));
        QVERIFY2(!names.contains(QStringLiteral("3-echo")), qPrintable(Describe(outcome)));
        QVERIFY(outcome.err.contains("SIGTERM"));
        // The reports hold what ran, whole; the answers are whole, nothing half-written beside.
        const QByteArray report = ReadFile(junit);
        QVERIFY(report.contains("2-sleep") && report.trimmed().endsWith("</testsuites>"));
        QVERIFY(!report.contains("3-echo"));
        QVERIFY(ReadFile(html).trimmed().endsWith("</html>"));
        QVERIFY(ReadFile(answers + QStringLiteral("/s/2-sleep/odpoved.xml")).contains("Envelope>"));
        QStringList left;
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString name = QFileInfo(it.next()).fileName();
            if (!name.endsWith(QStringLiteral(".toml")) && name != QStringLiteral("odpoved.xml") &&
                !name.startsWith(QStringLiteral("report.")))
                left << name;
        }
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }

    // --list: the cases in the order of a run, data rows and broken files included, no call.
    void listTakesTheOrderOfARun() {
        const QString folder = NewFolder();
        const QByteArray echo = Fill(kEcho + "[parameters]\nUrl = \"{soap11}\"\n");
        QVERIFY(WriteFile(folder + QStringLiteral("/b.toml"), echo));
        QVERIFY(WriteFile(folder + QStringLiteral("/a.toml"), "data = \"rows.csv\"\n" + echo));
        QVERIFY(WriteFile(folder + QStringLiteral("/rows.csv"), "text\nx\ny\n"));
        QVERIFY(WriteFile(folder + QStringLiteral("/c.toml"), "broken ="));
        QVERIFY(WriteFile(folder + QStringLiteral("/sub/d.toml"), echo));
        const QString suite = QFileInfo(folder).fileName();
        const Outcome listed = Run({QStringLiteral("--list"), QStringLiteral("--json"), folder});
        QVERIFY2(listed.status == 0, qPrintable(Describe(listed)));
        QStringList names;
        for (const QJsonObject& line : listed.Cases())
            names << line.value("suite").toString() + u'/' + line.value("name").toString();
        QCOMPARE(names, (QStringList{suite + "/a [1]", suite + "/a [2]", suite + "/b", suite + "/c",
                                     suite + "/sub/d"}));
        QCOMPARE(listed.Cases()[2].value("file").toString(), folder + QStringLiteral("/b.toml"));
        // The run gives the same names in the same order.
        const Outcome run = Run({QStringLiteral("--json"), folder});
        QStringList ran;
        for (const QJsonObject& result : run.Cases())
            ran << result.value("suite").toString() + u'/' + result.value("name").toString();
        QCOMPARE(ran, names);
        const Outcome plain = Run({QStringLiteral("--list"), folder});
        QCOMPARE(QString::fromUtf8(plain.out).split(u'\n', Qt::SkipEmptyParts), names);
    }

    // Colours only when standard output is a terminal; the environment file is read as a case
    // file is (no password in it).
    void coloursAndEnvironmentFile() {
        const QString folder = NewFolder();
        const QString file = folder + QStringLiteral("/suite/ok.toml");
        QVERIFY(WriteFile(
            file, Fill(kEcho + "[parameters]\nUrl = \"{soap11}\"\n").replace("${text}", "x")));
        const Outcome terminal = Run({file}, SoapVersion::Soap11, {}, {}, true);
        QVERIFY2(terminal.status == 0, qPrintable(Describe(terminal)));
        QVERIFY2(terminal.out.contains("\033[32mprošel\033[0m"), terminal.out.constData());
        const Outcome pipe = Run({file});
        QVERIFY(pipe.out.contains("suite/ok  prošel"));
        QVERIFY(!pipe.out.contains('\033'));

        const QString env = folder + QStringLiteral("/env.toml");
        QVERIFY(WriteFile(env, "[variables]\na = \"1\"\n[parameters]\nPwd = \"tajne\"\n"));
        const Outcome refused = Run({QStringLiteral("--env"), env, file});
        QCOMPARE(refused.status, 10);
        QVERIFY2(refused.err.contains((env + QStringLiteral(":4: ")).toUtf8()),
                 refused.err.constData());
        QVERIFY(refused.err.contains("PLOMIK_PASSWORD"));
        QVERIFY(!refused.err.contains("tajne"));
    }

    // A repeated case is called until its expectations hold, at most `times` times: a server
    // that answers 503 first and the result then.
    void repeatUntilItHolds_data() {
        QTest::addColumn<int>("times");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<int>("attempts");
        QTest::newRow("holds at the second call") << 3 << "passed" << 2;
        QTest::newRow("gives up") << 1 << "failed" << 1;
    }

    void repeatUntilItHolds() {
        QFETCH(int, times);
        QFETCH(QString, verdict);
        QFETCH(int, attempts);
        const QByteArray envelope = SoapEnvelope(
            SoapVersion::Soap11, "<p:EchoResponse xmlns:p=\"urn:quendarix:peer\"><p:EchoResult>"
                                 "hotovo</p:EchoResult></p:EchoResponse>");
        RawPeer raw(RawOptions{{"HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n",
                                "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                    QByteArray::number(envelope.size()) + "\r\n\r\n" + envelope}});
        QVERIFY2(raw.IsRunning(), qPrintable(raw.Error()));
        const QString file = NewFolder() + QStringLiteral("/ticket.toml");
        QVERIFY(WriteFile(file, QByteArray(kEcho).replace("${text}", "stav") +
                                    "[parameters]\nUrl = \"" + raw.Url().toUtf8() +
                                    "\"\n[repeat]\ntimes = " + QByteArray::number(times) +
                                    "\ninterval = 0.1\n[namespaces]\np = \"urn:quendarix:peer\"\n"
                                    "[[expect.xpath]]\npath = \"//p:EchoResult\"\n"
                                    "equals = \"hotovo\"\n"));
        const Outcome outcome = Run({QStringLiteral("--json"), file});
        const QList<QJsonObject> cases = outcome.Cases();
        QVERIFY2(cases.size() == 1, qPrintable(Describe(outcome)));
        QCOMPARE(cases[0].value("result").toString(), verdict);
        QCOMPARE(cases[0].value("attempts").toInt(), attempts);
        QCOMPARE(static_cast<int>(raw.Requests().size()), attempts);
    }

    // The runner keeps unkept answers in one file: a call that brings no answer after one that
    // did is judged on no answer, never on the one before.
    void noAnswerAfterAGoodOne_data() {
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("why");
        QTest::newRow("size of no answer")
            << QByteArray("[expect]\noutcome = \"error\"\nsize_max = 0\n") << "passed"
            << "";
        QTest::newRow("capture from no answer")
            << QByteArray("[expect]\noutcome = \"error\"\n[capture]\nt = \"//p:EchoResult\"\n")
            << "failed"
            << "odpověď nepřišla";
    }

    void noAnswerAfterAGoodOne() {
        QFETCH(QByteArray, second);
        QFETCH(QString, verdict);
        QFETCH(QString, why);
        const QByteArray envelope = SoapEnvelope(
            SoapVersion::Soap11, "<p:EchoResponse xmlns:p=\"urn:quendarix:peer\"><p:EchoResult>"
                                 "první</p:EchoResult></p:EchoResponse>");
        // The first connection gets the answer, the next one is closed unanswered.
        RawPeer raw(RawOptions{{"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                    QByteArray::number(envelope.size()) + "\r\n\r\n" + envelope,
                                QByteArray()}});
        QVERIFY2(raw.IsRunning(), qPrintable(raw.Error()));
        const QString folder = NewFolder();
        const QByteArray head = QByteArray(kEcho).replace("${text}", "x") +
                                "[parameters]\nUrl = \"" + raw.Url().toUtf8() +
                                "\"\n[namespaces]\np = \"urn:quendarix:peer\"\n";
        QVERIFY(
            WriteFile(folder + QStringLiteral("/1-good.toml"),
                      head + "[[expect.xpath]]\npath = \"//p:EchoResult\"\nequals = \"první\"\n"));
        QVERIFY(WriteFile(folder + QStringLiteral("/2-none.toml"), head + second));
        const Outcome outcome = Run({QStringLiteral("--json"), folder});
        const QList<QJsonObject> cases = outcome.Cases();
        QVERIFY2(cases.size() == 2, qPrintable(Describe(outcome)));
        QVERIFY2(cases[0].value("result").toString() == "passed", qPrintable(Describe(outcome)));
        QVERIFY2(cases[1].value("result").toString() == verdict, qPrintable(Describe(outcome)));
        if (why.isEmpty())
            QVERIFY(cases[1].value("failures").toArray().isEmpty());
        else
            QVERIFY2(Failures(cases[1]).contains(why), qPrintable(Failures(cases[1])));
        QCOMPARE(static_cast<int>(raw.Requests().size()), 2);
    }

    // Parameters that a case sets are gone in the next case that does not set them, though
    // the runner sends only what changed; the password goes with every call.
    void parametersOfOneCaseOnly() {
        RawPeer raw(RawOptions{{"HTTP/1.1 500 X\r\nContent-Length: 0\r\n\r\n"}});
        QVERIFY2(raw.IsRunning(), qPrintable(raw.Error()));
        const QString folder = NewFolder();
        const QByteArray head = QByteArray(kEcho).replace("${text}", "x") +
                                "[expect]\noutcome = \"error\"\n[parameters]\nUrl = \"" +
                                raw.Url().toUtf8() + "\"\n";
        QVERIFY(WriteFile(folder + QStringLiteral("/1-user.toml"), head + "User = \"karel\"\n"));
        QVERIFY(WriteFile(folder + QStringLiteral("/2-none.toml"), head));
        QVERIFY(WriteFile(folder + QStringLiteral("/3-user.toml"), head + "User = \"karel\"\n"));
        const Outcome outcome =
            Run({QStringLiteral("--json"), folder}, SoapVersion::Soap11, {"PLOMIK_PASSWORD=tajne"});
        QVERIFY2(outcome.status == 0, qPrintable(Describe(outcome)));
        const auto requests = raw.Requests();
        QCOMPARE(static_cast<int>(requests.size()), 3);
        // The user goes as a WS-Security user name token, the password as its digest.
        for (int i : {0, 2}) {
            QVERIFY2(requests[i].body.contains("<wsse:Username>karel</wsse:Username>"),
                     requests[i].body.constData());
            QVERIFY2(requests[i].body.contains("<wsse:Password "), requests[i].body.constData());
        }
        QVERIFY2(!requests[1].body.contains("wsse:"), requests[1].body.constData());
    }

    // schema_valid: the answer against the output message of its method in the peer's own WSDL
    // (spyne's), with the library's libxml2 validator. An empty answer body: spyne answers.
    void schemaValidation_data() {
        QTest::addColumn<QByteArray>("caseFile");
        QTest::addColumn<QByteArray>("answerBody");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("why"); // in the failures or the message; empty for a pass
        const QByteArray echo = QByteArray(kEcho).replace("${text}", "ahoj") +
                                "[parameters]\nUrl = \"{url}\"\n[expect]\nschema_valid = true\n";
        const QByteArray sleep = "interface = \"PeerService\"\nmethod = \"Sleep\"\nrequest_text = "
                                 "'<p:Sleep xmlns:p=\"urn:quendarix:peer\"><p:seconds>0</p:seconds>"
                                 "</p:Sleep>'\n[parameters]\nUrl = \"{url}\"\n[expect]\n"
                                 "schema_valid = true\n";
        const QByteArray peer = "xmlns:p=\"urn:quendarix:peer\"";
        QTest::newRow("valid, from spyne") << echo << QByteArray() << "passed"
                                           << "";
        QTest::newRow("valid integer, from spyne") << sleep << QByteArray() << "passed"
                                                   << "";
        QTest::newRow("an element the type does not have")
            << echo << "<p:EchoResponse " + peer + "><p:Wrong>ahoj</p:Wrong></p:EchoResponse>"
            << "failed"
            << "Element '{urn:quendarix:peer}Wrong': This element is not expected";
        QTest::newRow("text where an integer must be")
            << sleep
            << "<p:SleepResponse " + peer +
                   "><p:SleepResult>pět</p:SleepResult>"
                   "</p:SleepResponse>"
            << "failed"
            << "is not a valid value of the atomic type 'xs:integer'";
        QTest::newRow("the body element of another method")
            << echo
            << "<p:SleepResponse " + peer +
                   "><p:SleepResult>5</p:SleepResult>"
                   "</p:SleepResponse>"
            << "failed"
            << "je prvek {urn:quendarix:peer}SleepResponse, podle výstupní zprávy metody „Echo“ "
               "má být {urn:quendarix:peer}EchoResponse";
        QTest::newRow("a fault") << QByteArray(echo).replace("schema_valid", "outcome = "
                                                                             "\"fault\"\nschema_"
                                                                             "valid")
                                 << QByteArray("<s:Fault xmlns:s=\"http://schemas.xmlsoap.org/soap/"
                                               "envelope/\"><faultcode>s:Server</faultcode>"
                                               "<faultstring>x</faultstring></s:Fault>")
                                 << "failed"
                                 << "chyba SOAP (Fault)";
    }

    void schemaValidation() {
        QFETCH(QByteArray, caseFile);
        QFETCH(QByteArray, answerBody);
        QFETCH(QString, verdict);
        QFETCH(QString, why);
        const QByteArray envelope = SoapEnvelope(SoapVersion::Soap11, answerBody);
        const bool fault = answerBody.contains("Fault");
        RawPeer raw(RawOptions{{QByteArray(fault ? "HTTP/1.1 500 Fault" : "HTTP/1.1 200 OK") +
                                "\r\nContent-Type: text/xml\r\nContent-Length: " +
                                QByteArray::number(envelope.size()) + "\r\n\r\n" + envelope}});
        QVERIFY2(raw.IsRunning(), qPrintable(raw.Error()));
        const QString file = NewFolder() + QStringLiteral("/case.toml");
        QVERIFY(WriteFile(file, QByteArray(caseFile).replace("{url}", answerBody.isEmpty()
                                                                          ? soap11_->Url().toUtf8()
                                                                          : raw.Url().toUtf8())));
        const Outcome outcome = Run({QStringLiteral("--json"), file});
        const QList<QJsonObject> cases = outcome.Cases();
        QVERIFY2(cases.size() == 1, qPrintable(Describe(outcome)));
        QVERIFY2(cases[0].value("result").toString() == verdict, qPrintable(Describe(outcome)));
        if (why.isEmpty())
            QVERIFY(cases[0].value("failures").toArray().isEmpty());
        else
            QVERIFY2(Failures(cases[0]).contains(why), qPrintable(Failures(cases[0])));
    }

    // A library with the seven exports alone cannot validate: the case is an error that says so,
    // before any call, never a pass.
    void schemaValidationWithoutTheExport() {
        const QString dir = Work(QStringLiteral("fake-full"));
        QDir().mkpath(dir);
        const QString program = dir + QStringLiteral("/plomik");
        QVERIFY(QFile::copy(QStringLiteral(PLOMIK_CLI), program));
        QVERIFY(QFile::copy(QStringLiteral(PLOMIK_FAKE_FULL),
                            dir + QLatin1Char('/') +
                                QFileInfo(QStringLiteral(PLOMIK_FAKE_FULL)).fileName()));
        RawPeer raw(RawOptions{{"HTTP/1.1 500 X\r\nContent-Length: 0\r\n\r\n"}});
        QVERIFY2(raw.IsRunning(), qPrintable(raw.Error()));
        const QString file = NewFolder() + QStringLiteral("/case.toml");
        QVERIFY(WriteFile(file, QByteArray(kEcho).replace("${text}", "x") +
                                    "[parameters]\nUrl = \"" + raw.Url().toUtf8() +
                                    "\"\n[expect]\nschema_valid = true\n"));
        const Outcome outcome =
            Run({QStringLiteral("--json"), file}, SoapVersion::Soap11, {}, {}, false, program);
        QCOMPARE(outcome.status, 10);
        const QList<QJsonObject> cases = outcome.Cases();
        QVERIFY2(cases.size() == 1, qPrintable(Describe(outcome)));
        QCOMPARE(cases[0].value("result").toString(), QStringLiteral("error"));
        QVERIFY2(cases[0].value("message").toString().contains(
                     QStringLiteral("knihovna neumí ověřit odpověď podle schématu")),
                 qPrintable(Describe(outcome)));
        QCOMPARE(raw.Connections(), 0);
    }

    // The bundled example, against the demo service on a port of its own: all green.
    void exampleSuiteRunsGreen() {
        const plomik::test::DemoPeer demo;
        QVERIFY2(demo.IsRunning(), qPrintable(demo.Error()));
        // The example's environment file, with this service's address.
        QByteArray environment =
            ReadFile(QStringLiteral(PLOMIK_SOURCE_DIR "/proxy/samples/tests/local.toml"));
        QVERIFY(environment.contains("http://127.0.0.1:18080/"));
        environment.replace("18080", QByteArray::number(demo.Port()));
        const QString env = NewFolder() + QStringLiteral("/local.toml");
        QVERIFY(WriteFile(env, environment));
        const Outcome outcome =
            Run({QStringLiteral("--json"), QStringLiteral("--env"), env,
                 QStringLiteral(PLOMIK_SOURCE_DIR "/proxy/samples/tests/demo")});
        QVERIFY2(outcome.status == 0, qPrintable(Describe(outcome)));
        QSet<QString> results;
        for (const QJsonObject& result : outcome.Cases())
            results.insert(result.value("result").toString());
        QCOMPARE(results, QSet<QString>({"passed", "skipped"}));
        // Each row of the data file is a case of its own.
        QStringList names;
        for (const QJsonObject& result : outcome.Cases())
            names << result.value("name").toString();
        for (const char* name : {"030-add [1]", "030-add [2]", "030-add [3]", "070-skipped"})
            QVERIFY2(names.contains(QLatin1String(name)), qPrintable(names.join(", ")));
        QVERIFY(outcome.Cases().size() >= 9);
    }
};

QTEST_GUILESS_MAIN(SuiteTest)
#include "test_suite.moc"
