// plomik as a user runs it: the real executable in its own process, the real client library with
// the bundled samples (or a fake library beside a copy of the executable), the user's services in
// a temporary XDG_CONFIG_HOME, and real servers on 127.0.0.1 (spyne, the demo service, a raw
// socket server for what no real server says).

#include "Peers.h"
#include "ProgramRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>

using plomik::test::RunEnvironment;
using plomik::test::RunToEnd;
using quendarix::peers::FreePort;
using quendarix::peers::RawOptions;
using quendarix::peers::RawPeer;
using quendarix::peers::SoapPeer;
using quendarix::peers::SoapPeerOperation;

namespace {

constexpr int kRunTimeoutMs = 120'000;

using plomik::test::Outcome;

// How the program is run: the real build, or a copy of the executable in a folder of its own
// with a fake library beside it (or none), found through its RUNPATH ($ORIGIN).
enum class Program { Real, Alone, FakeFull, FakeNoGetParameter };

using plomik::test::DemoPeer;

// A pseudo-terminal for the program's standard error: the test holds the master and one open
// handle of the terminal side, so nothing written is lost when the program ends.
class Pty {
public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        std::array<char, 128> name{};
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name.data(), name.size()) != 0)
            return;
        name_ = QString::fromLocal8Bit(name.data());
        terminal_ = ::open(name.data(), O_RDWR | O_NOCTTY);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty() {
        if (terminal_ >= 0)
            ::close(terminal_);
        if (master_ >= 0)
            ::close(master_);
    }
    [[nodiscard]] bool IsOpen() const { return terminal_ >= 0; }
    [[nodiscard]] const QString& Name() const { return name_; }
    // Whether the terminal echoes what is typed (its ECHO flag); nullopt when it cannot be read.
    [[nodiscard]] std::optional<bool> Echoes() const {
        termios modes{};
        if (::tcgetattr(terminal_, &modes) != 0)
            return std::nullopt;
        return (modes.c_lflag & ECHO) != 0;
    }
    // Types `text` on the terminal, as a user at its keyboard.
    bool Type(const QByteArray& text) const {
        return ::write(master_, text.constData(), size_t(text.size())) == text.size();
    }
    QByteArray ReadAll() const {
        QByteArray text;
        std::array<char, 4096> block{};
        for (;;) {
            const ssize_t n = ::read(master_, block.data(), block.size());
            if (n <= 0)
                return text;
            text.append(block.data(), n);
        }
    }

private:
    int master_ = -1;
    int terminal_ = -1;
    QString name_;
};

QStringList Lines(const QByteArray& text) {
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString Describe(const Outcome& outcome) {
    return QStringLiteral("status %1\n--- stdout:\n%2\n--- stderr:\n%3")
        .arg(outcome.status)
        .arg(QString::fromUtf8(outcome.out.left(4000)), QString::fromUtf8(outcome.err.left(4000)));
}

// The root element of an XML text: {namespace}name, empty when it is not well-formed.
QString RootOf(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    QString root;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && root.isEmpty())
            root = QLatin1Char('{') + reader.namespaceUri().toString() + QLatin1Char('}') +
                   reader.name().toString();
    }
    return reader.hasError() ? QString() : root;
}

bool WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The state letter of a process in /proc (R, S, T for stopped, ...); '?' when it cannot be read.
char ProcessState(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray line = stat.readAll();
    // "pid (name) S ...": the name may hold spaces and parentheses, the state follows the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : '?';
}

} // namespace

Q_DECLARE_METATYPE(Program)

class CliTest : public QObject {
    Q_OBJECT

    QTemporaryDir work_;                  // requests, copies of the executable
    std::unique_ptr<QTemporaryDir> home_; // XDG_CONFIG_HOME and XDG_DATA_HOME, new per test
    std::unique_ptr<SoapPeer> soap_;
    QByteArray peerWsdl_;

    [[nodiscard]] QString ConfigHome() const { return home_->filePath(QStringLiteral("config")); }
    [[nodiscard]] QString Services() const {
        return ConfigHome() + QStringLiteral("/Brelim/services");
    }
    [[nodiscard]] QString Work(const QString& name) const { return work_.filePath(name); }
    // The program's $TMPDIR.
    [[nodiscard]] QString TempFolder() const { return home_->filePath(QStringLiteral("tmp")); }

    // A copy of the executable in a folder of its own, with the given library beside it (or
    // none): the copy's RUNPATH $ORIGIN finds that one.
    QString CopyOfProgram(const QString& folder, const QString& library) const {
        const QString dir = Work(folder);
        QDir().mkpath(dir);
        QString program = dir + QStringLiteral("/plomik");
        if (!QFile::exists(program)) {
            QFile::copy(QStringLiteral(PLOMIK_CLI), program);
            if (!library.isEmpty())
                QFile::copy(library, dir + QLatin1Char('/') + QFileInfo(library).fileName());
        }
        return program;
    }

    QString ProgramPath(Program program) const {
        switch (program) {
        case Program::Real:
            return QStringLiteral(PLOMIK_CLI);
        case Program::Alone:
            return CopyOfProgram(QStringLiteral("alone"), {});
        case Program::FakeFull:
            return CopyOfProgram(QStringLiteral("fake-full"), QStringLiteral(PLOMIK_FAKE_FULL));
        case Program::FakeNoGetParameter:
            return CopyOfProgram(QStringLiteral("fake-no-get-parameter"),
                                 QStringLiteral(PLOMIK_FAKE_NO_GET_PARAMETER));
        }
        return {};
    }

    Outcome Run(const QStringList& args, const QByteArray& input = {},
                const QStringList& environment = {}, Program program = Program::Real,
                const QString& stderrFile = {}, const QString& stdoutFile = {}) const {
        QProcess process;
        process.setProcessEnvironment(RunEnvironment(
            {ConfigHome(), home_->filePath(QStringLiteral("data")), TempFolder()}, environment));
        if (!stderrFile.isEmpty())
            process.setStandardErrorFile(stderrFile, QIODevice::Append);
        if (!stdoutFile.isEmpty())
            process.setStandardOutputFile(stdoutFile, QIODevice::Append);
        return RunToEnd(process, ProgramPath(program), args, input, kRunTimeoutMs);
    }

    // The arguments of a row with its placeholders filled in.
    QStringList Fill(QStringList args, const QString& rawUrl) const {
        for (QString& arg : args) {
            arg.replace(QStringLiteral("{soap}"), soap_->Url());
            arg.replace(QStringLiteral("{raw}"), rawUrl);
            if (arg.contains(QStringLiteral("{closed}")))
                arg.replace(QStringLiteral("{closed}"),
                            QStringLiteral("http://127.0.0.1:%1/").arg(FreePort()));
            arg.replace(QStringLiteral("{work}"), work_.path());
        }
        return args;
    }

    static bool InstalledLibraryExists() {
        return QFile::exists(
            QStringLiteral(PLOMIK_PROXY_INSTALL_FULL_DIR "/Brelim.Tools.Quendarix_x64.so"));
    }

private slots:
    void initTestCase() {
        QVERIFY(work_.isValid());
        soap_ = std::make_unique<SoapPeer>();
        QVERIFY2(soap_->IsRunning(), qPrintable(soap_->Error()));
        QString error;
        QVERIFY2(soap_->SaveWsdl(Work(QStringLiteral("peer.wsdl")), &error), qPrintable(error));
        QFile wsdl(Work(QStringLiteral("peer.wsdl")));
        QVERIFY(wsdl.open(QIODevice::ReadOnly));
        peerWsdl_ = wsdl.readAll();
        QVERIFY(WriteFile(Work(QStringLiteral("echo.xml")),
                          SoapPeerOperation("Echo", "<p:text>Žluťoučký kůň</p:text>")));
        QVERIFY(WriteFile(Work(QStringLiteral("sleep.xml")),
                          SoapPeerOperation("Sleep", "<p:seconds>3</p:seconds>")));
        QVERIFY(WriteFile(Work(QStringLiteral("fault.xml")),
                          SoapPeerOperation("RaiseFault", "<p:code>Client</p:code>"
                                                          "<p:reason>Neplatný vstup</p:reason>")));
        QVERIFY(WriteFile(Work(QStringLiteral("checkuser.xml")), SoapPeerOperation("CheckUser")));
        QVERIFY(WriteFile(Work(QStringLiteral("not-pkcs12.p12")), "no certificate here"));
    }

    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid());
        QVERIFY(QDir().mkpath(Services()));
        QVERIFY(QDir().mkpath(home_->filePath(QStringLiteral("data"))));
        QVERIFY(QDir().mkpath(TempFolder()));
        QVERIFY(WriteFile(Services() + QStringLiteral("/peer.wsdl"), peerWsdl_));
    }

    // --- help and version ---------------------------------------------------------------------

    void helpTexts_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("usage");
        QTest::newRow("--help") << QStringList{"--help"} << "Použití: plomik PŘÍKAZ";
        QTest::newRow("-h") << QStringList{"-h"} << "Použití: plomik PŘÍKAZ";
        QTest::newRow("help") << QStringList{"help"} << "Použití: plomik PŘÍKAZ";
        QTest::newRow("help call") << QStringList{"help", "call"} << "Použití: plomik call ";
        for (const char* command :
             {"interfaces", "methods", "template", "import", "report", "call"}) {
            QTest::addRow("%s --help", command)
                << QStringList{command, "--help"}
                << QStringLiteral("Použití: plomik %1").arg(QLatin1String(command));
            // Help wins over what else is on the line, as long as that parses.
            QTest::addRow("%s -h after operands", command)
                << QStringList{command, "a", "b", "-h"}
                << QStringLiteral("Použití: plomik %1").arg(QLatin1String(command));
        }
    }
    void helpTexts() {
        QFETCH(QStringList, args);
        QFETCH(QString, usage);
        // Help needs no library: the executable alone gives it.
        const Outcome outcome = Run(args, {}, {}, Program::Alone);
        QVERIFY2(outcome.status == 0, qPrintable(Describe(outcome)));
        QVERIFY2(QString::fromUtf8(outcome.out).startsWith(usage), qPrintable(Describe(outcome)));
        QVERIFY(outcome.err.isEmpty());
    }

    void mainHelpNamesEveryCommandAndStatus() {
        const Outcome outcome = Run({"--help"});
        QCOMPARE(outcome.status, 0);
        const QString text = QString::fromUtf8(outcome.out);
        for (const char* command :
             {"interfaces", "methods", "template", "import", "report", "call"})
            QVERIFY2(text.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(command))), command);
        for (const char* type :
             {"jina-chyba", "vstup-chyba", "katalog-chyba", "spojeni-chyba", "casovy-limit",
              "http-chyba", "soap-chyba", "odpoved-chyba", "velikost-zpravy", "certifikat-chyba"})
            QVERIFY2(text.contains(QLatin1String(type)), type);
        const Outcome call = Run({"call", "--help"});
        for (const char* option : {"--url", "--input", "--output", "--user", "--password-stdin",
                                   "--param", "PLOMIK_PASSWORD", "--timeout", "--proxy", "--json"})
            QVERIFY2(call.out.contains(option), option);
    }

    // The exit statuses of `plomik --help` (printed from the program's one table) are the ones
    // of docs/cli.md and of the manual page, with the same error types.
    void exitStatusesDocumented() {
        const Outcome outcome = Run({"--help"});
        QCOMPARE(outcome.status, 0);
        const QString help = QString::fromUtf8(outcome.out);
        const qsizetype section = help.indexOf(QStringLiteral("Návratové hodnoty:\n"));
        QVERIFY(section >= 0);
        static const QRegularExpression row(QStringLiteral("^  (\\d+) +(?:([a-z-]+): )?"),
                                            QRegularExpression::MultilineOption);
        QFile doc(QStringLiteral(PLOMIK_SOURCE_DIR "/docs/cli.md"));
        QVERIFY(doc.open(QIODevice::ReadOnly));
        const QString docs = QString::fromUtf8(doc.readAll());
        QFile page(QStringLiteral(PLOMIK_SOURCE_DIR "/man/plomik.1.in"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString man = QString::fromUtf8(page.readAll());
        int rows = 0;
        for (auto match = row.globalMatch(help, section); match.hasNext(); ++rows) {
            const QRegularExpressionMatch status = match.next();
            const QString number = status.captured(1);
            const QString type = status.captured(2);
            const QRegularExpression docRow(QStringLiteral("^\\| %1 \\| ([^|]*)\\|").arg(number),
                                            QRegularExpression::MultilineOption);
            const QRegularExpressionMatch inDocs = docRow.match(docs);
            QVERIFY2(inDocs.hasMatch(), qPrintable(QStringLiteral("docs/cli.md lacks ") + number));
            QCOMPARE(inDocs.captured(1).trimmed(),
                     type.isEmpty() ? QString() : QLatin1Char('`') + type + QLatin1Char('`'));
            const QRegularExpression manRow(QStringLiteral("^\\.TP\\n\\.B %1\\n(.*)$").arg(number),
                                            QRegularExpression::MultilineOption);
            const QRegularExpressionMatch inMan = manRow.match(man);
            QVERIFY2(inMan.hasMatch(), qPrintable(QStringLiteral("man page lacks ") + number));
            if (!type.isEmpty())
                QVERIFY2(inMan.captured(1).startsWith(type), qPrintable(inMan.captured(1)));
        }
        QCOMPARE(rows, 17); // the table of cli/ExitStatus.h, status 7 included
    }

    void version() {
        const Outcome outcome = Run({"--version"}, {}, {}, Program::Alone);
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.out, QByteArray("plomik (brelim-plomik) " PLOMIK_VERSION "\n"));
    }

    // --- the command line itself --------------------------------------------------------------

    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing") << QStringList{} << "chybí příkaz";
        QTest::newRow("unknown command") << QStringList{"list"} << "neznámý příkaz „list“";
        QTest::newRow("unknown global option") << QStringList{"--verbose"} << "neznámá volba";
        QTest::newRow("unknown option")
            << QStringList{"interfaces", "--all"} << "neznámá volba „--all“";
        QTest::newRow("unknown short option")
            << QStringList{"interfaces", "-x"} << "neznámá volba „-x“";
        QTest::newRow("missing operand") << QStringList{"methods"} << "chybí argument: ROZHRANÍ";
        QTest::newRow("extra operand")
            << QStringList{"interfaces", "DemoService"} << "nadbytečný argument „DemoService“";
        QTest::newRow("value for a flag")
            << QStringList{"interfaces", "--json=yes"} << "nemá hodnotu";
        QTest::newRow("option without its value")
            << QStringList{"call", "DemoService", "Echo", "-o"} << "potřebuje hodnotu";
        QTest::newRow("--param without =")
            << QStringList{"call", "DemoService", "Echo", "--param", "Url"} << "NÁZEV=HODNOTA";
        QTest::newRow("unknown parameter")
            << QStringList{"call", "DemoService", "Echo", "--param", "url=http://x/"}
            << "neznámý parametr „url“";
        QTest::newRow("a parameter twice")
            << QStringList{"call",      "DemoService", "Echo",         "--url",
                           "http://a/", "--param",     "Url=http://b/"}
            << "parametr Url je zadán dvakrát (--url a --param Url)";
        QTest::newRow("the method twice")
            << QStringList{"call", "DemoService", "Echo", "--param", "Method=Add"}
            << "parametr Method je zadán dvakrát";
        QTest::newRow("request and password on standard input")
            << QStringList{"call", "DemoService", "Echo", "-i", "-", "--password-stdin"}
            << "standardní vstup nemůže nést";
        QTest::newRow("--json and the answer on standard output")
            << QStringList{"call", "DemoService", "Echo", "--json", "-o", "-"} << "-o SOUBOR";
        QTest::newRow("MTOM files without an output file")
            << QStringList{"call", "DemoService", "Echo", "--mtom-files"} << "-o SOUBOR";
        QTest::newRow("an option of call given to import")
            << QStringList{"import", "http://127.0.0.1:1/", "--url", "http://x/"}
            << "neznámá volba „--url“";
    }
    void usageErrors() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Outcome outcome = Run(args);
        QVERIFY2(outcome.status == 2, qPrintable(Describe(outcome)));
        QVERIFY2(outcome.err.startsWith("plomik: "), qPrintable(Describe(outcome)));
        QVERIFY2(QString::fromUtf8(outcome.err).contains(message), qPrintable(Describe(outcome)));
        QVERIFY2(outcome.err.contains("\nNápověda: plomik "), qPrintable(Describe(outcome)));
        QVERIFY(outcome.out.isEmpty());
    }

    // --- lists ---------------------------------------------------------------------------------

    void interfacesListsUserServicesFirst() {
        const Outcome outcome = Run({"interfaces"});
        QVERIFY2(outcome.status == 0, qPrintable(Describe(outcome)));
        QCOMPARE(Lines(outcome.out), QStringList({"PeerService", "DemoService"}));
        const Outcome json = Run({"interfaces", "--json"});
        QCOMPARE(json.status, 0);
        const QJsonDocument document = QJsonDocument::fromJson(json.out);
        QVERIFY2(document.isArray(), json.out.constData());
        QCOMPARE(document.array(), QJsonArray({"PeerService", "DemoService"}));
    }

    void methodsOfAnInterface_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("whole name") << "DemoService";
        QTest::newRow("the one name that begins so") << "Demo";
    }
    void methodsOfAnInterface() {
        QFETCH(QString, name);
        const Outcome outcome = Run({"methods", name});
        QVERIFY2(outcome.status == 0, qPrintable(Describe(outcome)));
        QCOMPARE(Lines(outcome.out), QStringList({"Echo", "Add", "Greet"}));
        const Outcome json = Run({"methods", "--json", name});
        QCOMPARE(QJsonDocument::fromJson(json.out).array(), QJsonArray({"Echo", "Add", "Greet"}));
    }

    // A failure with --json: the record on standard output as well, for a program to read.
    void failureAsJson() {
        const Outcome outcome = Run({"methods", "NoSuchService", "--json"});
        QCOMPARE(outcome.status, 11);
        QVERIFY(outcome.err.startsWith("plomik: "));
        const QJsonObject object = QJsonDocument::fromJson(outcome.out).object();
        QCOMPARE(object.value("exitStatus").toInt(), 11);
        QCOMPARE(object.value("error").toObject().value("type").toString(), "katalog-chyba");
        QVERIFY(
            object.value("error").toObject().value("message").toString().contains("NoSuchService"));
    }

    // Any library with the seven exports works: the fake one has nothing else.
    void sevenExportsSuffice() {
        for (const QStringList& args : {QStringList{"interfaces"}, QStringList{"methods", "Any"},
                                        QStringList{"call", "Any", "Method", "-o",
                                                    Work(QStringLiteral("fake-answer.xml"))}}) {
            const Outcome outcome = Run(args, {}, {}, Program::FakeFull);
            QVERIFY2(outcome.status == 0, qPrintable(args.join(' ') + "\n" + Describe(outcome)));
            QVERIFY2(outcome.err.isEmpty(), qPrintable(Describe(outcome)));
        }
    }

    // --- call ---------------------------------------------------------------------------------

    void callWritesTheAnswer_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("toFile");
        const QString echo = Work(QStringLiteral("echo.xml"));
        QTest::newRow("answer on standard output")
            << QStringList{"call", "PeerService", "Echo", "--url", "{soap}", "-i", echo}
            << QByteArray() << false;
        QTest::newRow("answer into -o FILE")
            << QStringList{"call", "PeerService", "Echo", "-i", echo, "-o", "{work}/answer.xml"}
            << QByteArray() << true;
        QTest::newRow("request from standard input, parameters by name")
            << QStringList{"call",       "PeerService", "Echo",        "--param",
                           "Url={soap}", "--param",     "InputFile=-", "--output=-"}
            << SoapPeerOperation("Echo", "<p:text>Žluťoučký kůň</p:text>") << false;
        QTest::newRow("-i - and -oFILE")
            << QStringList{"call", "PeerService", "Echo", "-i", "-", "-o{work}/answer.xml"}
            << SoapPeerOperation("Echo", "<p:text>Žluťoučký kůň</p:text>") << true;
    }
    void callWritesTheAnswer() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(bool, toFile);
        const QString answerFile = Work(QStringLiteral("answer.xml"));
        QFile::remove(answerFile);
        const Outcome outcome = Run(Fill(args, {}), input);
        QVERIFY2(outcome.status == 0, qPrintable(Describe(outcome)));
        QVERIFY2(outcome.err.isEmpty(), qPrintable(Describe(outcome)));
        QByteArray answer = outcome.out;
        if (toFile) {
            QVERIFY(outcome.out.isEmpty());
            QFile file(answerFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            answer = file.readAll();
        }
        QVERIFY2(answer.contains("Žluťoučký kůň"), answer.constData());
        QCOMPARE(RootOf(answer),
                 QStringLiteral("{http://schemas.xmlsoap.org/soap/envelope/}Envelope"));
        // Nothing of the program's own is left in the temporary folder.
        QCOMPARE(
            QDir(TempFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }

    void callResultAsJson() {
        const QString answer = Work(QStringLiteral("json-answer.xml"));
        const Outcome outcome = Run({"call", "PeerService", "Echo", "-i",
                                     Work(QStringLiteral("echo.xml")), "-o", answer, "--json"});
        QVERIFY2(outcome.status == 0, qPrintable(Describe(outcome)));
        QCOMPARE(QJsonDocument::fromJson(outcome.out).object().value("output").toString(), answer);
        QVERIFY(QFile::exists(answer));

        const Outcome fault = Run({"call", "PeerService", "RaiseFault", "-i",
                                   Work(QStringLiteral("fault.xml")), "--json"});
        QCOMPARE(fault.status, 15);
        const QJsonObject error =
            QJsonDocument::fromJson(fault.out).object().value("error").toObject();
        QCOMPARE(error.value("type").toString(), "soap-chyba");
        QCOMPARE(error.value("code").toInt(), 500);
        QCOMPARE(error.value("additionalCode").toInt(), 0);
        QCOMPARE(error.value("userDescription").toString(), "Neplatný vstup");
        QVERIFY(error.value("technicalDescription").toString().contains("faultcode"));
        QVERIFY(!error.value("message").toString().isEmpty());
        // The same six parts on standard error, as the tool's message box shows them.
        const QString err = QString::fromUtf8(fault.err);
        QVERIFY2(err.startsWith("plomik: "), qPrintable(err));
        QVERIFY2(err.contains("\n  Typ chyby: soap-chyba\n  Kód chyby: 500\n  Doplňkový kód: 0\n"),
                 qPrintable(err));
        QVERIFY2(err.endsWith("\n  Uživatelský popis: Neplatný vstup\n"), qPrintable(err));
    }

    // A SOAP fault is an answer too: without -o it is on standard output, the error on standard
    // error.
    void faultAnswerOnStandardOutput() {
        const Outcome outcome =
            Run({"call", "PeerService", "RaiseFault", "-i", Work(QStringLiteral("fault.xml"))});
        QCOMPARE(outcome.status, 15);
        QVERIFY2(outcome.out.contains("Neplatný vstup") && outcome.out.contains("Fault"),
                 outcome.out.constData());
    }

    // One row per exit status: each error type of the library, and plomik's own.
    void exitStatuses_data() {
        QTest::addColumn<Program>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("rawAnswer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("stderrHas");
        const QString echo = QStringLiteral("{work}/echo.xml");
        const QByteArray none;
        QTest::newRow("2 usage") << Program::Real << QStringList{"call", "PeerService"} << none
                                 << none << 2 << "chybí argument";
        QTest::newRow("3 library missing")
            << Program::Alone << QStringList{"interfaces"} << none << none << 3
            << "nelze načíst klientskou knihovnu "
               "Brelim.Tools.Quendarix_x64.so: ";
        QTest::newRow("3 one of the seven missing")
            << Program::FakeNoGetParameter << QStringList{"interfaces"} << none << none << 3
            << "chybí funkce GetParameter";
        QTest::newRow("4 report without GetCatalogueReport")
            << Program::FakeFull << QStringList{"report"} << none << none << 4
            << "nemá volitelnou funkci GetCatalogueReport";
        QTest::newRow("4 template without GetRequestTemplate")
            << Program::FakeFull << QStringList{"template", "A", "B"} << none << none << 4
            << "nemá volitelnou funkci GetRequestTemplate";
        QTest::newRow("4 methods --addressing without GetMethodAddressing")
            << Program::FakeFull << QStringList{"methods", "A", "--addressing"} << none << none << 4
            << "nemá volitelnou funkci GetMethodAddressing";
        QTest::newRow("4 import without ImportService")
            << Program::FakeFull << QStringList{"import", "http://127.0.0.1:1/a?wsdl"} << none
            << none << 4 << "nemá volitelnou funkci ImportService";
        QTest::newRow("5 password line too long")
            << Program::Real
            << QStringList{"call", "PeerService", "Echo", "-i", echo, "--password-stdin"}
            << QByteArray(70'000, 'x') << none << 5 << "heslo na standardním vstupu je delší";
        // The library takes the password as a C string: it would be cut at the NUL unsaid.
        QTest::newRow("5 password with a NUL byte")
            << Program::Real
            << QStringList{"call", "PeerService", "Echo", "-i", echo, "--password-stdin"}
            << QByteArray("Tajne\0heslo\n", 13) << none << 5 << "nulový bajt";
        QTest::newRow("5 standard output cannot be written")
            << Program::Real << QStringList{"interfaces", "--stdout=/dev/full"} << none << none << 5
            << "nelze zapsat na standardní výstup";
        QTest::newRow("10 vstup-chyba")
            << Program::Real
            << QStringList{"call", "PeerService", "Echo", "-i", "{work}/no-such-request.xml"}
            << none << none << 10 << "Typ chyby: vstup-chyba";
        QTest::newRow("11 katalog-chyba")
            << Program::Real << QStringList{"call", "NoSuchService", "Echo", "-i", echo} << none
            << none << 11 << "Typ chyby: katalog-chyba";
        QTest::newRow("12 spojeni-chyba")
            << Program::Real
            << QStringList{"call", "PeerService", "Echo", "--url", "{closed}", "-i", echo} << none
            << none << 12 << "Typ chyby: spojeni-chyba";
        QTest::newRow("13 casovy-limit")
            << Program::Real
            << QStringList{"call", "PeerService", "Sleep", "-i", "{work}/sleep.xml", "--timeout",
                           "1"}
            << none << none << 13 << "Typ chyby: casovy-limit";
        QTest::newRow("14 http-chyba")
            << Program::Real
            << QStringList{"call", "PeerService", "Echo", "--url", "{raw}", "-i", echo} << none
            << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n"
                          "Content-Length: 9\r\nConnection: close\r\n\r\nnot found")
            << 14 << "Kód chyby: 404";
        QTest::newRow("15 soap-chyba")
            << Program::Real
            << QStringList{"call", "PeerService", "RaiseFault", "-i", "{work}/fault.xml"} << none
            << none << 15 << "Typ chyby: soap-chyba";
        QTest::newRow("16 odpoved-chyba")
            << Program::Real
            << QStringList{"call", "PeerService", "Echo", "--url", "{raw}", "-i", echo} << none
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n"
                          "Connection: close\r\n\r\nhello")
            << 16 << "Typ chyby: odpoved-chyba";
        QTest::newRow("17 velikost-zpravy")
            << Program::Real << QStringList{"call", "PeerService", "Echo",       "--url", "{raw}",
                                            "-i",   echo,          "--max-size", "100"}
            << none
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 2000\r\n"
                          "Connection: close\r\n\r\n") +
                   QByteArray(2000, ' ')
            << 17 << "Typ chyby: velikost-zpravy";
        QTest::newRow("18 certifikat-chyba")
            << Program::Real << QStringList{"call",   "PeerService",          "Echo", "-i", echo,
                                            "--cert", "{work}/not-pkcs12.p12"}
            << none << none << 18 << "Typ chyby: certifikat-chyba";
    }
    void exitStatuses() {
        QFETCH(Program, program);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, rawAnswer);
        QFETCH(int, status);
        QFETCH(QString, stderrHas);
        if (program == Program::Alone && InstalledLibraryExists())
            QSKIP("the library is installed in the program's private folder on this machine");
        std::unique_ptr<RawPeer> raw;
        if (!rawAnswer.isEmpty()) {
            raw = std::make_unique<RawPeer>(RawOptions{{rawAnswer}});
            QVERIFY2(raw->IsRunning(), qPrintable(raw->Error()));
        }
        // "--stdout=FILE" is the test's own: standard output goes into that file.
        QString stdoutFile;
        for (const QString& arg : args) {
            if (arg.startsWith(QStringLiteral("--stdout=")))
                stdoutFile = arg.mid(9);
        }
        args.removeIf(
            [](const QString& arg) { return arg.startsWith(QStringLiteral("--stdout=")); });
        const Outcome outcome =
            Run(Fill(args, raw ? raw->Url() : QString()), input, {}, program, {}, stdoutFile);
        QVERIFY2(outcome.status == status, qPrintable(Describe(outcome)));
        QVERIFY2(outcome.err.startsWith("plomik: "), qPrintable(Describe(outcome)));
        QVERIFY2(QString::fromUtf8(outcome.err).contains(stderrHas), qPrintable(Describe(outcome)));
    }

    // --- the password ---------------------------------------------------------------------------

    void passwordFromEnvironmentOrStandardInput_data() {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("fromStdin");
        QTest::newRow("PLOMIK_PASSWORD") << QStringList{"PLOMIK_PASSWORD=%1"} << false;
        QTest::newRow("--password-stdin") << QStringList{} << true;
        QTest::newRow("--password-stdin wins over PLOMIK_PASSWORD")
            << QStringList{"PLOMIK_PASSWORD=wrong"} << true;
    }
    void passwordFromEnvironmentOrStandardInput() {
        QFETCH(QStringList, environment);
        QFETCH(bool, fromStdin);
        const QString password = soap_->User().password;
        environment.replaceInStrings(QStringLiteral("%1"), password);
        QStringList args{
            "call",   "PeerService",      "CheckUser", "-i",        Work("checkuser.xml"),
            "--user", soap_->User().user, "--auth",    "Plain-text"};
        if (fromStdin)
            args << "--password-stdin";
        const Outcome outcome =
            Run(args, fromStdin ? password.toUtf8() + "\n" : QByteArray(), environment);
        QVERIFY2(outcome.status == 0, qPrintable(Describe(outcome)));
        QVERIFY2(outcome.out.contains(soap_->User().user.toUtf8()), outcome.out.constData());
        QVERIFY(!outcome.out.contains(password.toUtf8()));
        QVERIFY(outcome.err.isEmpty());
    }

    // A wrong password fails the call, and shows nowhere: not in the error, not in the JSON.
    void passwordNeverShown() {
        const QByteArray password = "Tajne-heslo-7f3a";
        for (const bool json : {false, true}) {
            QStringList args{
                "call",   "PeerService", "CheckUser", "-i",         Work("checkuser.xml"),
                "--user", "nobody",      "--auth",    "Plain-text", "--password-stdin"};
            if (json)
                args << "--json";
            const Outcome outcome = Run(args, password + "\n");
            QVERIFY2(outcome.status == 15, qPrintable(Describe(outcome)));
            QVERIFY(!outcome.out.contains(password));
            QVERIFY(!outcome.err.contains(password));
        }
    }

    void passwordRefusedOnTheCommandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("advice");
        QTest::newRow("--param Pwd")
            << QStringList{"call", "PeerService", "Echo", "--param", "Pwd=Tajne-heslo-7f3a"}
            << "PLOMIK_PASSWORD";
        QTest::newRow("--param Pwd for import")
            << QStringList{"import", "http://127.0.0.1:1/?wsdl", "--param", "Pwd=Tajne-heslo-7f3a"}
            << "PLOMIK_PASSWORD";
        QTest::newRow("in the URL") << QStringList{"call", "PeerService", "Echo", "--url",
                                                   "http://user:Tajne-heslo-7f3a@127.0.0.1:1/"}
                                    << "PLOMIK_PASSWORD";
        QTest::newRow("in the address of import")
            << QStringList{"import", "https://user:Tajne-heslo-7f3a@127.0.0.1:1/?wsdl"}
            << "PLOMIK_PASSWORD";
        QTest::newRow("in the proxy address")
            << QStringList{"call", "PeerService", "Echo", "--proxy",
                           "http://user:Tajne-heslo-7f3a@127.0.0.1:1"}
            << "PLOMIK_PROXY";
        QTest::newRow("in the proxy address without a scheme")
            << QStringList{"import", "http://127.0.0.1:1/?wsdl", "--param",
                           "Proxy=user:Tajne-heslo-7f3a@127.0.0.1:1"}
            << "PLOMIK_PROXY";
        // Spellings that libcurl reads as an address with user and password, as it reads them.
        const QList<std::pair<const char*, const char*>> spellings{
            {"one slash", "http:/user:Tajne-heslo-7f3a@127.0.0.1:1/"},
            {"three slashes", "http:///user:Tajne-heslo-7f3a@127.0.0.1:1/"},
            {"capitals and one slash", "HTTPS:/user:Tajne-heslo-7f3a@127.0.0.1:1/"},
            {"no slash", "http:user:Tajne-heslo-7f3a@127.0.0.1:1/"},
            {"no scheme", "user:Tajne-heslo-7f3a@127.0.0.1:1/"},
            {"encoded colon in the user name", "http://user%3ATajne-heslo-7f3a@127.0.0.1:1/"},
            {"empty password", "http://user:@127.0.0.1:1/"},
        };
        for (const auto& [name, address] : spellings) {
            QTest::addRow("call --url, %s", name)
                << QStringList{"call", "PeerService", "Echo", "--url", address}
                << "PLOMIK_PASSWORD";
            QTest::addRow("import, %s", name)
                << QStringList{"import", address} << "PLOMIK_PASSWORD";
            QTest::addRow("--proxy, %s", name)
                << QStringList{"call", "PeerService", "Echo", "--proxy", address} << "PLOMIK_PROXY";
        }
    }
    void passwordRefusedOnTheCommandLine() {
        QFETCH(QStringList, args);
        QFETCH(QString, advice);
        const Outcome outcome = Run(args);
        QVERIFY2(outcome.status == 2, qPrintable(Describe(outcome)));
        QVERIFY2(QString::fromUtf8(outcome.err).contains(advice), qPrintable(Describe(outcome)));
        QVERIFY(!outcome.err.contains("Tajne-heslo-7f3a"));
        QVERIFY(outcome.out.isEmpty());
    }

    // A user name alone, or an "@" after the host, is no password: the call goes on (to a port
    // where nothing listens).
    void addressWithoutPasswordGoesOn_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("user name only")
            << QStringList{"call", "PeerService", "Echo", "--url", "http://jan@127.0.0.1:1/"};
        QTest::newRow("@ and : in the path")
            << QStringList{"call", "PeerService", "Echo", "--url", "http://127.0.0.1:1/a@b:c"};
        QTest::newRow("proxy with a user name only")
            << QStringList{"call", "PeerService", "Echo", "--proxy", "jan@127.0.0.1:1"};
    }
    void addressWithoutPasswordGoesOn() {
        QFETCH(QStringList, args);
        const Outcome outcome = Run(args << "-i" << Work("echo.xml"));
        QVERIFY2(outcome.status == 12, qPrintable(Describe(outcome)));
    }

    // Ctrl+C (or another ending signal) at the password prompt gives the terminal its echo back;
    // Ctrl+Z gives it back while the program is stopped and takes it away again when it goes on.
    void passwordPromptRestoresTheTerminal_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGQUIT") << int(SIGQUIT);
        QTest::newRow("SIGTSTP, then SIGCONT and the password typed") << int(SIGTSTP);
    }
    void passwordPromptRestoresTheTerminal() {
        QFETCH(int, signal);
        const Pty pty;
        QVERIFY(pty.IsOpen());
        QCOMPARE(pty.Echoes(), std::optional<bool>(true));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
        env.insert(QStringLiteral("TMPDIR"), TempFolder());
        process.setProcessEnvironment(env);
        process.setStandardInputFile(pty.Name());
        // A process group of its own, whose parent (this test) is in another group of the same
        // session: the group is not orphaned, so SIGTSTP stops it as it stops a shell's job. In
        // the test's own group, which a test runner may have made orphaned (ctest does), the
        // kernel would drop the stop.
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
        process.start(QStringLiteral(PLOMIK_CLI),
                      {"call", "PeerService", "Echo", "-i", Work("echo.xml"), "--password-stdin"});
        QVERIFY(process.waitForStarted(10'000));
        QElapsedTimer clock;
        clock.start();
        QByteArray err;
        while (!err.contains("Heslo: ") && clock.elapsed() < 10'000) {
            process.waitForReadyRead(100);
            err += process.readAllStandardError();
        }
        QVERIFY2(err.contains("Heslo: "), err.constData());
        QCOMPARE(pty.Echoes(), std::optional<bool>(false));
        const auto pid = static_cast<pid_t>(process.processId());
        QCOMPARE(::kill(pid, signal), 0);
        if (signal == SIGTSTP) {
            QTRY_COMPARE_WITH_TIMEOUT(pty.Echoes(), std::optional<bool>(true), 10'000);
            // Continued only once it has stopped, as a shell's "fg" does: the echo comes back
            // just before the stop, and a SIGCONT in between would find nothing to continue.
            QTRY_COMPARE_WITH_TIMEOUT(ProcessState(pid), 'T', 10'000);
            QCOMPARE(::kill(pid, SIGCONT), 0);
            QTRY_COMPARE_WITH_TIMEOUT(pty.Echoes(), std::optional<bool>(false), 10'000);
            QVERIFY(pty.Type("Tajne-heslo\n"));
            QVERIFY(process.waitForFinished(kRunTimeoutMs));
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        } else {
            QVERIFY(process.waitForFinished(10'000));
            // Ended by the signal, as a program without a handler would be.
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        }
        QCOMPARE(pty.Echoes(), std::optional<bool>(true));
    }

    // A reader that went away: the write fails, and plomik says so with its status 5 instead of
    // dying of SIGPIPE.
    void closedStandardOutput() {
        QProcess process;
        process.setChildProcessModifier([] {
            std::array<int, 2> ends{};
            if (::pipe(ends.data()) == 0) {
                ::close(ends[0]);
                ::dup2(ends[1], STDOUT_FILENO);
                ::close(ends[1]);
            }
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PLOMIK_CLI), {"interfaces"});
        QVERIFY(process.waitForStarted(10'000));
        QVERIFY(process.waitForFinished(kRunTimeoutMs));
        const QByteArray err = process.readAllStandardError();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 5, err.constData());
        QVERIFY2(err.startsWith("plomik: nelze zapsat na standardní výstup"), err.constData());
    }

    // --- what reaches a terminal ----------------------------------------------------------------

    // An error page's escapes (a window title, clearing the screen, a C1 CSI, a bidi override)
    // are shown, not obeyed, on a terminal; the -o file keeps every byte.
    void errorPageEscapedOnATerminal() {
        const QByteArray page = "<html>\x1b]0;Ovladnuto\x07\x1b[2J\x1b"
                                "c\xc2\x9b"
                                "31m"
                                "\xe2\x80\xae"
                                "obraceny\x7f\xff</html>\n";
        const QByteArray answer = "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html"
                                  "\r\nContent-Length: " +
                                  QByteArray::number(page.size()) +
                                  "\r\nConnection: close\r\n\r\n" + page;
        const RawPeer raw(RawOptions{{answer, answer}});
        QVERIFY2(raw.IsRunning(), qPrintable(raw.Error()));
        const Pty pty;
        QVERIFY(pty.IsOpen());
        const QStringList args{"call",    "PeerService", "Echo",          "--url",
                               raw.Url(), "-i",          Work("echo.xml")};
        const Outcome shown = Run(args, {}, {}, Program::Real, {}, pty.Name());
        QVERIFY2(shown.status == 14, qPrintable(Describe(shown)));
        const QByteArray screen = pty.ReadAll();
        QVERIFY2(screen.contains("<html>\\x1B]0;Ovladnuto\\x07\\x1B[2J\\x1Bc\\u009B31m"
                                 "\\u202Eobraceny\\x7F\\xFF</html>"),
                 screen.constData());
        for (const QByteArray& bytes : {QByteArray("\x1b"), QByteArray("\x07"),
                                        QByteArray("\xc2\x9b"), QByteArray("\xe2\x80\xae")})
            QVERIFY2(!screen.contains(bytes), screen.toHex().constData());

        const QString file = Work(QStringLiteral("error-page.html"));
        const Outcome kept = Run(QStringList(args) << "-o" << file);
        QVERIFY2(kept.status == 14, qPrintable(Describe(kept)));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), page);
    }

    // Enumeration and fixed values with C1 controls and bidi overrides: escaped on a terminal,
    // exact in the -o file.
    void templateEscapedOnATerminal() {
        QVERIFY(WriteFile(
            Services() + QStringLiteral("/hostile.wsdl"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" "
            "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
            "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:tns=\"urn:h\" "
            "targetNamespace=\"urn:h\">\n"
            "<types><xs:schema targetNamespace=\"urn:h\" elementFormDefault=\"qualified\">"
            "<xs:element name=\"Send\"><xs:complexType><xs:sequence>"
            "<xs:element name=\"Kind\"><xs:simpleType><xs:restriction base=\"xs:string\">"
            "<xs:enumeration value=\"a\xe2\x80\xae"
            "b\xc2\x85"
            "c\"/></xs:restriction></xs:simpleType>"
            "</xs:element>"
            "<xs:element name=\"Fixed\" type=\"xs:string\" fixed=\"f\xc2\x9b\xe2\x81\xa6g\"/>"
            "</xs:sequence></xs:complexType></xs:element></xs:schema></types>\n"
            "<message name=\"In\"><part name=\"body\" element=\"tns:Send\"/></message>"
            "<portType name=\"Port\"><operation name=\"Send\"><input message=\"tns:In\"/>"
            "</operation></portType>"
            "<binding name=\"B\" type=\"tns:Port\"><soap:binding style=\"document\" "
            "transport=\"http://schemas.xmlsoap.org/soap/http\"/><operation name=\"Send\">"
            "<soap:operation soapAction=\"urn:h#Send\"/><input><soap:body use=\"literal\"/>"
            "</input></operation></binding>"
            "<service name=\"HostileService\"><port name=\"P\" binding=\"tns:B\">"
            "<soap:address location=\"http://127.0.0.1:9/\"/></port></service>"
            "</definitions>\n"));
        const Pty pty;
        QVERIFY(pty.IsOpen());
        const Outcome shown =
            Run({"template", "HostileService", "Send"}, {}, {}, Program::Real, {}, pty.Name());
        QVERIFY2(shown.status == 0, qPrintable(Describe(shown)));
        const QByteArray screen = pty.ReadAll();
        QVERIFY2(screen.contains("a\\u202Eb\\u0085c"), screen.constData());
        QVERIFY2(screen.contains("f\\u009B\\u2066g"), screen.constData());
        for (const QByteArray& bytes : {QByteArray("\xe2\x80\xae"), QByteArray("\xc2\x85"),
                                        QByteArray("\xc2\x9b"), QByteArray("\xe2\x81\xa6")})
            QVERIFY2(!screen.contains(bytes), screen.toHex().constData());

        const QString file = Work(QStringLiteral("hostile-template.xml"));
        const Outcome kept = Run({"template", "HostileService", "Send", "-o", file});
        QVERIFY2(kept.status == 0, qPrintable(Describe(kept)));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        QVERIFY2(bytes.contains("a\xe2\x80\xae"
                                "b\xc2\x85"
                                "c") &&
                     bytes.contains("f\xc2\x9b\xe2\x81\xa6g"),
                 bytes.constData());
    }

    // --- the progress line ----------------------------------------------------------------------

    void progressLineOnATerminal() {
        const Pty pty;
        QVERIFY(pty.IsOpen());
        const Outcome outcome = Run({"call", "PeerService", "Sleep", "-i", Work("sleep.xml"), "-o",
                                     Work("sleep-answer.xml")},
                                    {}, {}, Program::Real, pty.Name());
        QVERIFY2(outcome.status == 0, qPrintable(Describe(outcome)));
        const QByteArray shown = pty.ReadAll();
        // Shown from the first second on (the first update may come late on a busy machine),
        // updated in place, erased at the end.
        QVERIFY2(shown.startsWith("\rplomik: volání běží "), shown.constData());
        QVERIFY2(!shown.contains("běží 0 s"), shown.constData());
        QVERIFY2(shown.contains("\rplomik: volání běží 2 s"), shown.constData());
        QVERIFY2(!shown.contains('\n'), shown.constData());
        const qsizetype width = QString::fromUtf8("plomik: volání běží 2 s").size();
        QVERIFY2(shown.endsWith("\r" + QByteArray(width, ' ') + "\r"), shown.constData());
    }

    void noProgressLineElsewhere() {
        const Outcome outcome = Run({"call", "PeerService", "Sleep", "-i", Work("sleep.xml"), "-o",
                                     Work("sleep-answer.xml")});
        QVERIFY2(outcome.status == 0, qPrintable(Describe(outcome)));
        QVERIFY(outcome.err.isEmpty());
    }

    // --- the optional exports of the real library -----------------------------------------------
    // These need the library's GetCatalogueReport, GetRequestTemplate and ImportService.

    void reportNamesEachSkippedFile() {
        QVERIFY(WriteFile(Services() + QStringLiteral("/broken.wsdl"),
                          "<?xml version=\"1.0\"?>\n<definitions>\n<oops\n"));
        const QString tabbed = Services() + QStringLiteral("/tab\there.wsdl");
        QVERIFY(WriteFile(tabbed, "not xml at all"));

        const Outcome json = Run({"report", "--json"});
        const Outcome listing = Run({"interfaces"});
        QVERIFY2(listing.status == 0, qPrintable(Describe(listing)));
        QCOMPARE(Lines(listing.out), QStringList({"PeerService", "DemoService"}));
        QVERIFY2(listing.err.contains("katalog přeskočil 2 soubory WSDL"),
                 qPrintable(Describe(listing)));
        QVERIFY2(json.status == 0, qPrintable(Describe(json)));
        const QJsonArray files = QJsonDocument::fromJson(json.out).array();
        QCOMPARE(files.size(), 2);
        QStringList names;
        for (const auto& file : files) {
            const QJsonObject object = file.toObject();
            names << object.value("file").toString();
            QVERIFY(!object.value("reason").toString().isEmpty());
            QVERIFY(object.value("line").isNull() || object.value("line").toInt() > 0);
        }
        names.sort();
        // The report's escapes undone: the tab is a tab again.
        QCOMPARE(names, QStringList({Services() + "/broken.wsdl", tabbed}));

        const Outcome table = Run({"report"});
        QVERIFY2(table.status == 0, qPrintable(Describe(table)));
        const QString text = QString::fromUtf8(table.out);
        QVERIFY2(text.startsWith("SOUBOR"), qPrintable(text));
        QVERIFY2(text.contains(Services() + "/broken.wsdl"), qPrintable(text));
        // On a terminal a control character never goes out as it is.
        QVERIFY2(text.contains(Services() + "/tab\\there.wsdl"), qPrintable(text));
        QVERIFY(!table.out.contains('\t'));
    }

    void reportOfAGoodCatalogue() {
        const Outcome table = Run({"report"});
        QVERIFY2(table.status == 0, qPrintable(Describe(table)));
        QCOMPARE(table.out, QByteArray("Katalog nepřeskočil žádný soubor.\n"));
        const Outcome json = Run({"report", "--json"});
        QCOMPARE(json.out, QByteArray("[]\n"));
    }

    void templateThenCall() {
        const DemoPeer demo;
        QVERIFY2(demo.IsRunning(), qPrintable(demo.Error()));
        const Outcome body = Run({"template", "DemoService", "Greet"});
        QVERIFY2(body.status == 0, qPrintable(Describe(body)));
        QCOMPARE(RootOf(body.out), QStringLiteral("{urn:brelim:demo}Greet"));

        const Outcome envelope = Run({"template", "DemoService", "Greet", "--envelope"});
        QVERIFY2(envelope.status == 0, qPrintable(Describe(envelope)));
        QCOMPARE(RootOf(envelope.out),
                 QStringLiteral("{http://schemas.xmlsoap.org/soap/envelope/}Envelope"));

        // Written to a file, then sent as it is.
        const QString request = Work(QStringLiteral("greet-template.xml"));
        const Outcome written = Run({"template", "DemoService", "Greet", "-o", request});
        QVERIFY2(written.status == 0 && written.out.isEmpty(), qPrintable(Describe(written)));
        QFile file(request);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body.out);
        const Outcome call =
            Run({"call", "DemoService", "Greet", "--url", demo.Url(), "-i", request});
        QVERIFY2(call.status == 0, qPrintable(Describe(call)));
        QVERIFY2(call.out.contains("GreetResult"), call.out.constData());

        const Outcome unknown = Run({"template", "DemoService", "NoSuchMethod"});
        QVERIFY2(unknown.status == 10 || unknown.status == 11, qPrintable(Describe(unknown)));
        QVERIFY(unknown.out.isEmpty());
    }

    // -o of template follows the call's output rules: a link is replaced, never followed, and a
    // FIFO, socket or device is refused at once instead of being opened (which would wait for a
    // reader).
    void templateOutputReplacesALinkNotItsTarget() {
        const QString target = Work(QStringLiteral("link-target.txt"));
        QVERIFY(WriteFile(target, "puvodni obsah"));
        const QString link = Work(QStringLiteral("template-link.xml"));
        QFile::remove(link);
        QVERIFY(QFile::link(target, link));
        const Outcome outcome = Run({"template", "DemoService", "Greet", "-o", link});
        QVERIFY2(outcome.status == 0, qPrintable(Describe(outcome)));
        QFile untouched(target);
        QVERIFY(untouched.open(QIODevice::ReadOnly));
        QCOMPARE(untouched.readAll(), QByteArray("puvodni obsah"));
        QVERIFY(!QFileInfo(link).isSymLink());
        QFile written(link);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(RootOf(written.readAll()), QStringLiteral("{urn:brelim:demo}Greet"));
    }

    void templateOutputRefusesAFifo() {
        const QString fifo = Work(QStringLiteral("template.fifo"));
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = Run({"template", "DemoService", "Greet", "-o", fifo});
        QVERIFY2(outcome.status == 5, qPrintable(Describe(outcome)));
        QVERIFY2(QString::fromUtf8(outcome.err).contains(QStringLiteral("není běžný soubor")),
                 qPrintable(Describe(outcome)));
        QVERIFY(clock.elapsed() < 30'000);
        QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    }

    void importAddsAService() {
        QVERIFY(QFile::remove(Services() + QStringLiteral("/peer.wsdl")));
        const Outcome imported = Run({"import", soap_->WsdlUrl()});
        QVERIFY2(imported.status == 0, qPrintable(Describe(imported)));
        QCOMPARE(Lines(imported.out), QStringList({"PeerService"}));
        const Outcome listing = Run({"interfaces"});
        QCOMPARE(Lines(listing.out), QStringList({"PeerService", "DemoService"}));

        // Already there: replaced only when asked.
        const Outcome again = Run({"import", soap_->WsdlUrl(), "--json"});
        QVERIFY2(again.status != 0 && again.status != 2, qPrintable(Describe(again)));
        QVERIFY(QJsonDocument::fromJson(again.out).object().contains("error"));
        const Outcome replaced = Run({"import", "--replace", "--json", soap_->WsdlUrl()});
        QVERIFY2(replaced.status == 0, qPrintable(Describe(replaced)));
        QCOMPARE(QJsonDocument::fromJson(replaced.out).array(), QJsonArray({"PeerService"}));

        const Outcome refused = Run({"import", "ftp://127.0.0.1/service.wsdl"});
        QVERIFY2(refused.status >= 10, qPrintable(Describe(refused)));
        QVERIFY(refused.err.startsWith("plomik: "));
    }

    // A document on another server is not fetched without --other-servers; with it, each such
    // address is named on standard error before it is fetched.
    void importOtherServers() {
        const QByteArray schema = "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                                  "targetNamespace=\"urn:v\"/>";
        const auto ok = [](const QByteArray& body) {
            return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        };
        RawPeer other({.answers = {ok(schema)}});
        QVERIFY2(other.IsRunning(), qPrintable(other.Error()));
        const QString elsewhere = other.Url(QStringLiteral("/s.xsd?x=1"));
        const QByteArray wsdl =
            "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
            "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
            "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:tns=\"urn:v\" "
            "targetNamespace=\"urn:v\"><wsdl:types><xs:schema><xs:import namespace=\"urn:v\" "
            "schemaLocation=\"" +
            elsewhere.toUtf8() +
            "\"/></xs:schema></wsdl:types><wsdl:portType name=\"P\"/><wsdl:binding name=\"B\" "
            "type=\"tns:P\"><soap:binding style=\"document\" "
            "transport=\"http://schemas.xmlsoap.org/soap/http\"/></wsdl:binding>"
            "<wsdl:service name=\"Vzdalena\"><wsdl:port name=\"Q\" binding=\"tns:B\">"
            "<soap:address location=\"http://127.0.0.1:1/\"/></wsdl:port></wsdl:service>"
            "</wsdl:definitions>";
        RawPeer service({.answers = {ok(wsdl), ok(wsdl), ok(wsdl)}});
        QVERIFY2(service.IsRunning(), qPrintable(service.Error()));
        const QString url = service.Url(QStringLiteral("/v.wsdl"));

        const Outcome refused = Run({"import", url});
        QVERIFY2(refused.status >= 10, qPrintable(Describe(refused)));
        QVERIFY2(refused.err.contains(elsewhere.toUtf8()) &&
                     refused.err.contains("--other-servers"),
                 qPrintable(Describe(refused)));
        QCOMPARE(other.Connections(), 0);
        QVERIFY(!QFileInfo::exists(Services() + QStringLiteral("/Vzdalena")));

        const Outcome followed = Run({"import", url, "--other-servers"});
        QVERIFY2(followed.status == 0, qPrintable(Describe(followed)));
        QCOMPARE(Lines(followed.out), QStringList({"Vzdalena"}));
        QVERIFY2(followed.err.contains("stahuje se i z jiného serveru: " + elsewhere.toUtf8()),
                 qPrintable(Describe(followed)));
        QCOMPARE(other.Connections(), 1);
        QVERIFY(QFileInfo::exists(Services() + QStringLiteral("/Vzdalena/Vzdalena.wsdl")));
    }

    // methods --addressing: which methods' calls carry WS-Addressing headers, and their actions;
    // the plain listing stays as it was.
    void methodsWithAddressing() {
        const QString file = Services() + QStringLiteral("/addressed.wsdl");
        const auto remove = qScopeGuard([&] { QFile::remove(file); });
        QVERIFY(WriteFile(
            file, "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
                  "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap12/\" "
                  "xmlns:wsam=\"http://www.w3.org/2007/05/addressing/metadata\" "
                  "xmlns:wsp=\"http://www.w3.org/ns/ws-policy\" xmlns:tns=\"urn:a\" "
                  "targetNamespace=\"urn:a\"><wsdl:portType name=\"PT\"><wsdl:operation "
                  "name=\"Ping\"><wsdl:input wsam:Action=\"urn:a:ping\"/></wsdl:operation>"
                  "<wsdl:operation name=\"Plain\"><wsdl:input/></wsdl:operation></wsdl:portType>"
                  "<wsdl:binding name=\"B\" type=\"tns:PT\"><soap:binding style=\"document\"/>"
                  "<wsdl:operation name=\"Ping\"><wsp:Policy><wsam:Addressing><wsp:Policy/>"
                  "</wsam:Addressing></wsp:Policy><wsdl:input><soap:body use=\"literal\"/>"
                  "</wsdl:input></wsdl:operation><wsdl:operation name=\"Plain\"><wsdl:input>"
                  "<soap:body use=\"literal\"/></wsdl:input></wsdl:operation></wsdl:binding>"
                  "<wsdl:service name=\"Addressed\"><wsdl:port name=\"P\" binding=\"tns:B\">"
                  "<soap:address location=\"http://127.0.0.1:1/\"/></wsdl:port></wsdl:service>"
                  "</wsdl:definitions>"));
        const Outcome plain = Run({"methods", "Addressed"});
        QVERIFY2(plain.status == 0, qPrintable(Describe(plain)));
        QCOMPARE(Lines(plain.out), QStringList({"Ping", "Plain"}));
        const Outcome text = Run({"methods", "Addressed", "--addressing"});
        QVERIFY2(text.status == 0, qPrintable(Describe(text)));
        QCOMPARE(Lines(text.out),
                 QStringList({"Ping\tWS-Addressing 1.0\tpovinné\turn:a:ping", "Plain"}));
        const Outcome json = Run({"methods", "Addressed", "--addressing", "--json"});
        QVERIFY2(json.status == 0, qPrintable(Describe(json)));
        const QJsonArray methods = QJsonDocument::fromJson(json.out).array();
        QCOMPARE(methods.size(), 2);
        const QJsonObject ping = methods[0].toObject();
        QCOMPARE(ping[QStringLiteral("name")].toString(), QStringLiteral("Ping"));
        const QJsonObject addressing = ping[QStringLiteral("addressing")].toObject();
        QCOMPARE(addressing[QStringLiteral("namespace")].toString(),
                 QStringLiteral("http://www.w3.org/2005/08/addressing"));
        QCOMPARE(addressing[QStringLiteral("required")].toBool(), true);
        QCOMPARE(addressing[QStringLiteral("action")].toString(), QStringLiteral("urn:a:ping"));
        QVERIFY(methods[1].toObject()[QStringLiteral("addressing")].isNull());
    }
};

QTEST_GUILESS_MAIN(CliTest)
#include "test_cli.moc"
