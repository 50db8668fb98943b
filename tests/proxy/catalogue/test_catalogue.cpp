// The service catalogue read from real WSDL files: what lists as an interface, imports, failures,
// finding by name, and the folders it reads.

#include "UserDirs.h"
#include "WsdlCases.h"
#include "base/TextCut.h"
#include "call/CallPlan.h"
#include "catalogue/Catalogue.h"
#include "catalogue/ListedNames.h"
#include "common/LibraryError.h"
#include "xml/XmlTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

using namespace quendarix;
using namespace catalogue_test;
namespace fs = std::filesystem;

namespace {

// CATALOGUE_FIXTURES comes from the build as a string literal, so the fixtures are found whatever
// the working directory is. Tests that add or change files work on copies in a QTemporaryDir and
// leave this folder as it was.
fs::path Fixture(const char* name) {
    return fs::path(CATALOGUE_FIXTURES) / name;
}

// The text is taken as UTF-8, which the Czech names in the expectations rely on. With the overload
// for paths below, a std::string or an fs::path picks its exact match, but a bare string literal
// would convert equally well to both and not compile.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The order of Interfaces() is kept, so comparing with a QStringList checks the order of the
// listing as well as its content.
QStringList Names(const Catalogue& catalogue) {
    QStringList names;
    for (const Interface& item : catalogue.Interfaces()) {
        names << Q(item.name);
    }
    return names;
}

// One line per operation: name, SOAP action, style, use and input namespace, joined by bars. An
// empty field leaves nothing between its bars, so "StavPodani||document|literal|" expects no SOAP
// action and no input namespace, and a value in the wrong field shows up as a difference.
QStringList Operations(const Interface& item) {
    QStringList operations;
    for (const Operation& op : item.operations) {
        operations << Q(op.name + "|" + op.soapAction + "|" + op.style + "|" + op.use + "|" +
                        op.inputNamespace);
    }
    return operations;
}

// Runs the action and hands back its LibraryError, or nullopt when it returns normally. The error
// is returned by value as a LibraryError, so the extra members of a derived exception are not
// carried along; ListFolder() catches CatalogueUnusable itself for that reason. Exceptions of
// other types pass through to the caller.
template <typename Action> std::optional<LibraryError> FailureOf(Action&& action) {
    try {
        action();
    } catch (const LibraryError& error) {
        return error;
    }
    return std::nullopt;
}

// Sets or unsets one environment variable for the life of the object, then restores it.
class EnvVar {
public:
    // The old value is saved in the initializer list, before Apply() changes anything. qgetenv()
    // gives an empty array both for an unset and for an empty variable, hence the separate test
    // that lets the destructor restore exactly the state found. The name is kept as a pointer and
    // must outlive the object; the callers pass literals.
    EnvVar(const char* name, const std::optional<QByteArray>& value)
        : name_(name),
          saved_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        Apply(value);
    }
    ~EnvVar() { Apply(saved_); }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    // nullopt removes the variable, while an empty array sets it to the empty string.
    // defaultFolders() has a row for each of these, so the two must not be merged.
    void Apply(const std::optional<QByteArray>& value) {
        if (value) {
            qputenv(name_, *value);
        } else {
            qunsetenv(name_);
        }
    }
    const char* name_;
    std::optional<QByteArray> saved_;
};

// Listens on 127.0.0.1 and counts the connections it gets, closing each at once so that a client
// that did connect fails fast instead of waiting. The loop is bounded in rounds and time.
class TrapServer {
public:
    // The port is left at 0 in the address, so the kernel picks a free one and getsockname() reads
    // it back; parallel test runs do not collide. When a step fails, port_ stays 0 and no thread
    // starts, which the test detects by checking Port() > 0.
    TrapServer() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        // At most 600 rounds of 50 ms, about 30 seconds, when nobody connects. The stop request is
        // looked at between rounds, so stopping the thread takes about one round at the longest
        // while no client is arriving.
        thread_ = std::jthread([this](const std::stop_token& stop) {
            for (int round = 0; round < 600 && !stop.stop_requested(); ++round) {
                AcceptPending(50);
            }
        });
    }
    ~TrapServer() {
        // Assigning an empty jthread requests a stop and joins the running thread. This has to
        // come before close(): the loop still polls fd_, and a closed descriptor number could by
        // then belong to another file.
        thread_ = {};
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    // The thread's lambda holds `this`, and the object owns the descriptor, so a copy would close
    // the same descriptor twice.
    TrapServer(const TrapServer&) = delete;
    TrapServer& operator=(const TrapServer&) = delete;

    [[nodiscard]] int Port() const { return port_; }

    // Connections so far, after taking any still waiting in the backlog.
    int Connections() {
        // The thread is stopped and joined first, so that no one else accepts while the backlog is
        // drained and the count is final. The server no longer accepts by itself afterwards; call
        // this once the code under test has finished. A second call is harmless, since an empty
        // jthread has nothing to join.
        thread_ = {};
        // The kernel completes a connection as soon as it is in the listen queue, even if accept()
        // was not reached yet. Without this last pass, a client that connected just before the
        // stop would be missed and the test would pass wrongly.
        AcceptPending(0);
        return connections_;
    }

private:
    // Waits up to timeoutMs for the first connection, then takes whatever else is queued. A
    // time-out or an error of poll() ends the loop, as does a failed accept().
    void AcceptPending(int timeoutMs) {
        pollfd request{fd_, POLLIN, 0};
        while (poll(&request, 1, timeoutMs) > 0) {
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            ++connections_;
            close(client);
            // After the first connection the queue is emptied without waiting, so the caller soon
            // gets back to its stop check.
            timeoutMs = 0;
        }
    }

    // Created with the object, before the constructor's body runs; that body tests for -1.
    // SOCK_CLOEXEC keeps the descriptor out of child processes.
    int fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port_ = 0;
    // The accepting thread and the caller's thread both count here, hence the atomic.
    std::atomic<int> connections_ = 0;
    // Declared last, so that it is destroyed first, while the members its loop uses still exist.
    std::jthread thread_;
};

// False when the file cannot be opened or not all the bytes are taken. WriteOnly truncates, so an
// existing file is replaced; the folder must exist already, since QFile does not make it.
bool WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Stands for what the tool keeps of a listed name: at most `limit` bytes of it. The limit counts
// UTF-8 bytes, not characters, so Czech letters use it up faster.
QString Cut(const std::string& name, std::size_t limit) {
    return Q(std::string(base::CutUtf8(name, limit)));
}

// Loads `folder`; a listing that can use no file gives its skipped files instead.
struct Listing {
    // Empty when no file could be used.
    std::optional<Catalogue> catalogue;
    std::vector<SkippedFile> skipped;
    // The exception's text; empty when the load succeeded.
    QString failure;
};

// Lets a test look at skipped files in the same way whether the load succeeded with some files
// left out or failed because none was usable. Exceptions other than CatalogueUnusable are not
// caught here and reach the test.
Listing ListFolder(const fs::path& folder) {
    Listing listing;
    try {
        listing.catalogue = Catalogue::Load({folder});
        listing.skipped = listing.catalogue->Skipped();
    } catch (const CatalogueUnusable& error) {
        listing.skipped = error.skipped;
        listing.failure = QString::fromUtf8(error.what());
    }
    return listing;
}

} // namespace

// Loads the folders into `catalogue` (a std::optional<Catalogue>), failing the test with the
// catalogue's own message when it throws, so that one failure does not end the whole run.
#define LOAD_OR_FAIL(catalogue, ...)                                                               \
    do {                                                                                           \
        const std::optional<LibraryError> loadError =                                              \
            FailureOf([&] { catalogue = Catalogue::Load(__VA_ARGS__); });                          \
        QVERIFY2(!loadError, loadError ? loadError->what() : "");                                  \
    } while (false)

// QtTest runs the private slots as tests in the order they are declared. A slot named like a test
// with `_data` added fills its table first, and the test then runs once per row, fetching columns
// by name and exact type. The class has no data members: a test loads its own catalogue, from
// fixtures or from a temporary folder, so tests can be added or reordered without affecting one
// another.
class CatalogueTest : public QObject {
    Q_OBJECT
private slots:
    void listsSoapServicesInFileOrder() {
        std::optional<Catalogue> catalogue;
        LOAD_OR_FAIL(catalogue, {Fixture("listing")});
        // Two services from one file; the HTTP-only service, the notes file and the hidden editor
        // backup (not well-formed) are left out.
        QCOMPARE(Names(*catalogue), QStringList({"Podatelna", "PodatelnaArchiv", "Spisovna",
                                                 "Kalkulacka", "Úschovna"}));
    }

    // A row's values are streamed in the order of the addColumn() calls, and the operations are
    // written in the format of Operations().
    void describesEachInterface_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("targetNamespace");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("operations");

        // The enum is compared as int, a type that QtTest can store in a column and print on
        // failure without further registration.
        const int soap11 = static_cast<int>(SoapVersion::Soap11);
        const int soap12 = static_cast<int>(SoapVersion::Soap12);
        QTest::newRow("SOAP 1.1 port chosen over an earlier SOAP 1.2 port")
            << "Podatelna"
            << "PodatelnaSoapPort" << soap11 << "http://podatelna.example/soap"
            << "urn:brelim:podatelna"
            << "10-podatelna.wsdl"
            << QStringList{"PodatDokument|urn:brelim:podatelna/PodatDokument|document|literal|",
                           "StavPodani||document|literal|"};
        QTest::newRow("second service of the same file")
            << "PodatelnaArchiv"
            << "ArchivPort" << soap11 << "http://archiv.podatelna.example/soap"
            << "urn:brelim:podatelna"
            << "10-podatelna.wsdl"
            << QStringList{"PodatDokument|urn:brelim:podatelna/PodatDokument|document|literal|",
                           "StavPodani||document|literal|"};
        QTest::newRow("SOAP 1.2 only, first port, defaults")
            << "Spisovna"
            << "SpisovnaHlavni" << soap12 << "https://spisovna.example/ws"
            << "urn:brelim:spisovna"
            << "20-spisovna.wsdl"
            << QStringList{"VyhledatSpis|urn:brelim:spisovna/VyhledatSpis|document|literal|",
                           "ZalozitSpis||document|literal|"};
        // The binding's rpc/encoded holds for "Secti", which also carries an input namespace.
        // "Verze" expects document and literal in the same binding, so style and use must be
        // worked out per operation.
        QTest::newRow("rpc/encoded with an operation's own style")
            << "Kalkulacka"
            << "KalkulackaPort" << soap11 << "http://127.0.0.1:8080/kalkulacka"
            << "urn:brelim:kalkulacka"
            << "30-kalkulacka.wsdl"
            << QStringList{
                   "Secti|urn:brelim:kalkulacka#Secti|rpc|encoded|urn:brelim:kalkulacka:rpc",
                   "Verze|urn:brelim:kalkulacka#Verze|document|literal|"};
        QTest::newRow("namespace with Czech letters")
            << "Úschovna"
            << "UschovnaPort" << soap11 << "http://127.0.0.1:8081/uschovna"
            << "urn:brelim:úschovna"
            << "50-uschovna.wsdl"
            << QStringList{"Uložit|urn:brelim:úschovna/Uložit|document|literal|"};
    }
    void describesEachInterface() {
        QFETCH(QString, name);
        QFETCH(QString, file);
        std::optional<Catalogue> catalogue;
        LOAD_OR_FAIL(catalogue, {Fixture("listing")});
        // The full name is looked up, so the exact match applies: "Podatelna" is also the
        // beginning of "PodatelnaArchiv" and must not be reported as ambiguous.
        const Interface& item = catalogue->Find(name.toStdString());
        QCOMPARE(Q(item.name), name);
        // QTEST compares with the named column of the current row, which saves fetching that
        // column first.
        QTEST(Q(item.portName), "port");
        QTEST(static_cast<int>(item.version), "version");
        QTEST(Q(item.address), "address");
        QTEST(Q(item.targetNamespace), "targetNamespace");
        // The whole path is compared, not just the file name, so the folder part must be the one
        // that was passed to Load().
        QCOMPARE(item.wsdlFile, Fixture("listing") / file.toStdString());
        QTEST(Operations(item), "operations");
    }

    void followsLocalImportsAndCycles() {
        std::optional<Catalogue> catalogue;
        // cycle-a.wsdl and cycle-b.wsdl lead to each other, so the load finishing at all is part
        // of the test.
        LOAD_OR_FAIL(catalogue, {Fixture("imports")});
        // cycle-a.wsdl brings in cycle-b.wsdl's service; reading cycle-b.wsdl itself adds nothing.
        QCOMPARE(Names(*catalogue), QStringList({"Kruh", "KruhZpet", "Importovana"}));

        const Interface& kruh = catalogue->Find("Kruh");
        QCOMPARE(kruh.wsdlFile, Fixture("imports") / "cycle-a.wsdl");
        QCOMPARE(Operations(kruh), QStringList{"Obehni|urn:brelim:kruh/Obehni|document|literal|"});
        // A service belongs to the file that defines it, not to the one whose import led there:
        // "KruhZpet" is reached through cycle-a.wsdl, yet its file is cycle-b.wsdl.
        QCOMPARE(catalogue->Find("KruhZpet").wsdlFile.filename(), fs::path("cycle-b.wsdl"));
        QCOMPARE(Q(catalogue->Find("KruhZpet").address), QStringLiteral("http://kruh.example/b"));

        // The binding is found two imports down, each import relative to the file that names it.
        const Interface& imported = catalogue->Find("Importovana");
        QCOMPARE(Q(imported.targetNamespace), QStringLiteral("urn:brelim:import:sluzba"));
        QCOMPARE(Q(imported.address), QStringLiteral("http://import.example/ws"));
        // Operations come in document order, and both have the defaults filled in although the
        // binding is in another file than the service.
        QCOMPARE(Operations(imported),
                 QStringList({"Prvni|urn:brelim:import/Prvni|document|literal|",
                              "Druha|urn:brelim:import/Druha|document|literal|"}));
    }

    void readsNoExternalEntityOrDtd_data() {
        QTest::addColumn<QString>("file");
        // The line the refusal must name in its message, as "(řádek 3)" or "(řádek 4)".
        QTest::addColumn<int>("line");
        QTest::newRow("external DTD") << "dtd.wsdl" << 3;
        QTest::newRow("external entity") << "entita.wsdl" << 4;
    }
    void readsNoExternalEntityOrDtd() {
        // Each file names a local external DTD or entity that is not well-formed; were either
        // read, the file would fail as not well-formed. A document type declaration is refused
        // before anything it names is read.
        QFETCH(QString, file);
        QFETCH(int, line);
        // A folder of its own for each row, with a single WSDL file in it. That file being refused
        // leaves nothing to list, so Load() throws and the message can be tied to this file.
        QTemporaryDir dir;
        QVERIFY(QFile::copy(Q(Fixture("safe-xml") / file.toStdString()), dir.filePath(file)));
        // Both named files are put beside the WSDL in either row, so that they could be read if
        // the parser tried. Were they missing, a failure to open them might be mistaken for the
        // refusal being tested.
        for (const char* named : {"vadne.dtd", "tajne.txt"})
            QVERIFY(QFile::copy(Q(Fixture("safe-xml") / named), dir.filePath(named)));
        const std::optional<LibraryError> error =
            FailureOf([&] { Catalogue::Load({dir.path().toStdString()}); });
        QVERIFY(error);
        const QString message = QString::fromUtf8(error->what());
        QCOMPARE(Q(error->type), QString::fromUtf8(kTypeCatalogue));
        QVERIFY2(message.contains(dir.filePath(file)), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("<!DOCTYPE>")) &&
                     message.contains(QStringLiteral("(řádek %1)").arg(line)),
                 qPrintable(message));
    }

    // Entities never grow: a document type declaration is refused where it stands, so 1,500
    // references to an entity of 100 references each cost nothing.
    void refusesEntityExpansion() {
        QTemporaryDir dir;
        // The numbers multiply: entity a is 100 characters and b is 100 references to a, so one
        // &b; stands for 10,000 characters. The 1,500 operations would make 15 million characters
        // out of a file a small fraction of that size.
        QByteArray references;
        for (int i = 0; i < 100; ++i)
            references += "&a;";
        QByteArray uses;
        for (int i = 0; i < 1500; ++i)
            uses += "<wsdl:operation name=\"Op" + QByteArray::number(i) +
                    "\"><soap:operation soapAction=\"&b;\"/></wsdl:operation>";
        const QByteArray wsdl =
            "<?xml version=\"1.0\"?>\n<!DOCTYPE wsdl:definitions [\n<!ENTITY a \"" +
            QByteArray(100, 'x') + "\">\n<!ENTITY b \"" + references +
            "\">\n]>\n<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
            "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" xmlns:tns=\"urn:e\" "
            "targetNamespace=\"urn:e\"><wsdl:binding name=\"B\" type=\"tns:T\">"
            "<soap:binding style=\"document\"/>" +
            uses +
            "</wsdl:binding><wsdl:service name=\"Entity\"><wsdl:port name=\"P\" "
            "binding=\"tns:B\"><soap:address location=\"&b;\"/></wsdl:port></wsdl:service>"
            "</wsdl:definitions>\n";
        QVERIFY(WriteFile(dir.filePath("entity.wsdl"), wsdl));
        QElapsedTimer timer;
        timer.start();
        const std::optional<LibraryError> error =
            FailureOf([&] { Catalogue::Load({dir.path().toStdString()}); });
        // A generous limit for a slow machine, yet one that is meant to catch the work of
        // expanding or copying millions of characters.
        QVERIFY(timer.elapsed() < 2000);
        QVERIFY(error);
        const QString message = QString::fromUtf8(error->what());
        QVERIFY2(message.contains(dir.filePath("entity.wsdl")) &&
                     message.contains(QStringLiteral("<!DOCTYPE>")) &&
                     message.contains(QStringLiteral("(řádek 2)")),
                 qPrintable(message));
    }

    void boundsFileSizes_data() {
        QTest::addColumn<qint64>("mainSize");
        // Sizes of the imported files in bytes, one file per entry. A mainSize of 0 leaves the
        // main file as long as its text.
        QTest::addColumn<QList<qint64>>("importSizes");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("detail");
        constexpr qint64 kMiB = qint64{1024} * 1024;
        QTest::newRow("the file itself") << 17 * kMiB << QList<qint64>{} << "hlavni.wsdl"
                                         << "je větší než 16 MiB";
        // The imported file is too big, but the message is expected to name the file that imports
        // it, and to quote the location as it is written there.
        QTest::newRow("an imported file of 1.5 GB")
            << qint64{0} << QList<qint64>{1536 * kMiB} << "hlavni.wsdl"
            << "importuje soubor „casti/cast0.wsdl“, který je větší než 16 MiB";
        // Each part is under the 16 MiB limit for one file, so only the sum can refuse them: four
        // make 60 MiB, which still fits in 64, and the fifth brings it to 75.
        QTest::newRow("imported files together")
            << qint64{0} << QList<qint64>{15 * kMiB, 15 * kMiB, 15 * kMiB, 15 * kMiB, 15 * kMiB}
            << "hlavni.wsdl"
            << "větší než 64 MiB";
    }

    // Sizes are checked before a byte is read (the files here are sparse: all zeros, no disk).
    void boundsFileSizes() {
        QFETCH(qint64, mainSize);
        QFETCH(QList<qint64>, importSizes);
        QFETCH(QString, file);
        QFETCH(QString, detail);
        QTemporaryDir dir;
        QByteArray imports;
        for (qsizetype i = 0; i < importSizes.size(); ++i) {
            // In a folder of their own: the catalogue lists only the top folder's files.
            const QString name = QStringLiteral("casti/cast%1.wsdl").arg(i);
            QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("casti")));
            imports += "<wsdl:import namespace=\"urn:x\" location=\"" + name.toLatin1() + "\"/>";
            QFile part(dir.filePath(name));
            // Resizing a new, empty file extends it with zeros that take no room on the disk, so
            // 1.5 GB costs nothing to set up.
            QVERIFY(part.open(QIODevice::WriteOnly) && part.resize(importSizes[i]));
        }
        const QByteArray main =
            "<?xml version=\"1.0\"?>\n<wsdl:definitions "
            "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" targetNamespace=\"urn:x\">" +
            imports + "</wsdl:definitions>\n";
        QVERIFY(WriteFile(dir.filePath("hlavni.wsdl"), main));
        if (mainSize > 0) {
            // ReadWrite keeps the text already written, where WriteOnly would truncate it. The
            // resize then adds zeros behind the valid document up to 17 MiB, so the size is the
            // first thing wrong with the file.
            QFile grown(dir.filePath("hlavni.wsdl"));
            QVERIFY(grown.open(QIODevice::ReadWrite) && grown.resize(mainSize));
        }
        QElapsedTimer timer;
        timer.start();
        const std::optional<LibraryError> error =
            FailureOf([&] { Catalogue::Load({dir.path().toStdString()}); });
        // Reading or parsing the big files first would show up here as time, even if the message
        // came out right.
        QVERIFY(timer.elapsed() < 2000);
        QVERIFY(error);
        const QString message = QString::fromUtf8(error->what());
        QCOMPARE(Q(error->type), QString::fromUtf8(kTypeCatalogue));
        QVERIFY2(message.contains(dir.filePath(file)), qPrintable(message));
        QVERIFY2(message.contains(detail), qPrintable(message));
    }

    void boundsFileCount_data() {
        QTest::addColumn<int>("imports");
        QTest::addColumn<bool>("listed");
        // The main file counts too: 499 imports and the file itself make exactly the 500 allowed,
        // and one import more goes over.
        QTest::newRow("500 files with the one listed") << 499 << true;
        QTest::newRow("501 files") << 500 << false;
    }

    // A chain of imports, each file naming the next: at most 500 files are read for one listed.
    void boundsFileCount() {
        QFETCH(int, imports);
        QFETCH(bool, listed);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("casti")));
        // Builds one link of the chain. An empty location leaves the import out, which ends the
        // chain.
        const auto wsdl = [](const QByteArray& location, const QByteArray& tail) {
            QByteArray text = "<?xml version=\"1.0\"?>\n<wsdl:definitions "
                              "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
                              "targetNamespace=\"urn:x\">";
            if (!location.isEmpty())
                text += "<wsdl:import namespace=\"urn:x\" location=\"" + location + "\"/>";
            return text + tail + "</wsdl:definitions>\n";
        };
        for (int i = 0; i < imports; ++i) {
            // File c0 names c1, and so on; the last one names nothing. With 499 imports the files
            // are c0 to c498. The names have no folder, since an import is resolved relative to
            // the file it stands in, while the main file below needs "casti/c0.wsdl".
            const QByteArray next =
                i + 1 < imports ? "c" + QByteArray::number(i + 1) + ".wsdl" : "";
            QVERIFY(
                WriteFile(dir.filePath(QStringLiteral("casti/c%1.wsdl").arg(i)), wsdl(next, {})));
        }
        QVERIFY(WriteFile(dir.filePath("hlavni.wsdl"), wsdl("casti/c0.wsdl", {})));
        std::optional<Catalogue> catalogue;
        const std::optional<LibraryError> error =
            FailureOf([&] { catalogue = Catalogue::Load({dir.path().toStdString()}); });
        if (listed) {
            QVERIFY2(!error, error ? error->what() : "");
            // The chain defines no service, so there is no name to look for. That nothing was
            // skipped shows that the main file was accepted with its whole chain.
            QCOMPARE(catalogue->Skipped().size(), std::size_t{0});
            return;
        }
        QVERIFY(error);
        const QString message = QString::fromUtf8(error->what());
        QVERIFY2(message.contains(dir.filePath("hlavni.wsdl")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("víc než 500 souborů")), qPrintable(message));
    }

    // libxml2 compares the attributes of a start tag with each other in quadratic time: one
    // tag of 80,000 attributes took 13 s of every listing. Elements with more attributes and
    // namespace declarations than the bound are refused, in well under a second.
    void boundsAttributesPerElement_data() {
        QTest::addColumn<int>("attributes");
        QTest::addColumn<int>("namespaces");
        QTest::addColumn<int>("repeat"); // elements with that many
        QTest::addColumn<bool>("read");
        QTest::newRow("80,000 attributes in one tag") << 80'000 << 0 << 1 << false;
        QTest::newRow("5,000 attributes, in 60 tags") << 5'000 << 0 << 60 << false;
        // Three rows around the limit of 256 for one element: 257 attributes are refused, 200
        // attributes with 57 namespace declarations are 257 too, and 200 with 56 are exactly 256
        // and read.
        QTest::newRow("257 attributes") << 257 << 0 << 1 << false;
        QTest::newRow("namespace declarations count too") << 200 << 57 << 1 << false;
        QTest::newRow("256 in all") << 200 << 56 << 1 << true;
    }

    void boundsAttributesPerElement() {
        QFETCH(int, attributes);
        QFETCH(int, namespaces);
        QFETCH(int, repeat);
        QFETCH(bool, read);
        QByteArray tag = "<wsdl:documentation";
        // The names are numbered so that they differ: a repeated attribute would make the file not
        // well-formed and fail it for another reason. The namespace prefixes below are numbered
        // likewise.
        for (int i = 0; i < attributes; ++i)
            tag += " a" + QByteArray::number(i) + "=\"\"";
        for (int i = 0; i < namespaces; ++i)
            tag += " xmlns:n" + QByteArray::number(i) + "=\"urn:n\"";
        tag += "/>";
        QTemporaryDir dir;
        QVERIFY(WriteFile(dir.filePath("atributy.wsdl"),
                          "<?xml version=\"1.0\"?>\n<wsdl:definitions "
                          "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
                          "targetNamespace=\"urn:x\">\n" +
                              tag.repeated(repeat) + "</wsdl:definitions>\n"));
        QElapsedTimer timer;
        timer.start();
        const Listing listing = ListFolder(dir.path().toStdString());
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        // One of the rows is within the limit. The file has no service, so being read is judged by
        // nothing having been skipped.
        if (read) {
            QVERIFY2(listing.skipped.empty(), qPrintable(listing.failure));
            return;
        }
        QCOMPARE(listing.skipped.size(), std::size_t{1});
        QCOMPARE(listing.skipped.front().line, 3);
        const QString reason = QString::fromUtf8(listing.skipped.front().reason);
        // Either limit may be the one that stops a tag. 80,000 attributes of up to 10 bytes make
        // nearly 800 KB, far beyond 64 KiB, while 5,000 of them come to about 44 KB and break just
        // the limit on their number.
        QVERIFY2(reason.contains(QStringLiteral("víc než 256")) ||
                     reason.contains(QStringLiteral("delší než 64 KiB")),
                 qPrintable(reason));
    }

    // The caller's time check runs while a document is parsed, not only after it.
    void checksTimeWhileParsing() {
        QTemporaryDir dir;
        QByteArray body;
        // 40,000 lines of 56 bytes, about 2.2 MB: long enough for several time checks during the
        // parse, and well below the 16 MiB passed to ParseFile(), so that size plays no part.
        for (int i = 0; i < 40'000; ++i)
            body += "<wsdl:documentation>text text text</wsdl:documentation>\n";
        const QString file = dir.filePath("velky.wsdl");
        QVERIFY(WriteFile(file, "<?xml version=\"1.0\"?>\n<wsdl:definitions "
                                "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\">\n" +
                                    body + "</wsdl:definitions>\n"));
        int checks = 0;
        const std::optional<LibraryError> error = FailureOf([&] {
            xml::ParseFile(file.toStdString(), std::uint64_t{16} << 20, [&] {
                // Two checks pass and the third throws, as an expired time-out would. The
                // exception must come out of ParseFile() with its type unchanged.
                if (++checks == 3)
                    throw LibraryError("čas vypršel", kTypeTimeout);
            });
        });
        QVERIFY(error);
        QCOMPARE(Q(error->type), QString::fromUtf8(kTypeTimeout));
        // Exactly three: the parser must stop at the exception and not call the check again, and
        // the file must be long enough to reach a third check.
        QCOMPARE(checks, 3);
        // Without a time-out the same file is read whole.
        QVERIFY(!FailureOf([&] { xml::ParseFile(file.toStdString(), std::uint64_t{16} << 20); }));
    }

    // Ports find their bindings through an index: many services in one file list in time linear
    // in their number.
    void manyServicesListQuickly() {
        // Every service has a binding of its own. Searching the bindings from the start for each
        // port would take about 200 million comparisons, half of 20,000 times 20,000, which the
        // time limit below is there to catch.
        constexpr int kServices = 20'000;
        QByteArray bindings;
        QByteArray services;
        for (int i = 0; i < kServices; ++i) {
            const QByteArray n = QByteArray::number(i);
            bindings += "<wsdl:binding name=\"B" + n +
                        "\" type=\"tns:T\"><soap:binding style=\"document\"/></wsdl:binding>";
            services += "<wsdl:service name=\"S" + n + "\"><wsdl:port name=\"P\" binding=\"tns:B" +
                        n + "\"><soap:address location=\"http://h/\"/></wsdl:port></wsdl:service>";
        }
        QTemporaryDir dir;
        QVERIFY(WriteFile(dir.filePath("mnoho.wsdl"),
                          "<?xml version=\"1.0\"?>\n<wsdl:definitions "
                          "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
                          "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
                          "xmlns:tns=\"urn:m\" targetNamespace=\"urn:m\">" +
                              bindings + services + "</wsdl:definitions>\n"));
        QElapsedTimer timer;
        timer.start();
        std::optional<Catalogue> catalogue;
        LOAD_OR_FAIL(catalogue, {dir.path().toStdString()});
        // Taken before the comparisons, so that the lookup below is not counted in the loading
        // time.
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(catalogue->Interfaces().size(), std::size_t{kServices});
        QCOMPARE(Q(catalogue->Find("S19999").portName), QStringLiteral("P"));
        QVERIFY2(elapsed < 10'000, qPrintable(QString::number(elapsed)));
    }

    void failsNamingTheFile_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        // The line expected in the message. 0 means that the message must not mention a line at
        // all.
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("detail");

        // For faults of the XML itself, the detail is a fragment of the parser's English message;
        // for the others it is the catalogue's own Czech text, with the offending name as the file
        // has it.
        QTest::newRow("not well-formed") << "malformed"
                                         << "rozbity.wsdl" << 9 << "mismatch";
        QTest::newRow("empty file") << "empty"
                                    << "prazdny.wsdl" << 1 << "empty";
        QTest::newRow("well-formed, not WSDL")
            << "not-wsdl"
            << "nastaveni.wsdl" << 0 << "WSDL 1.1 (kořenový prvek „nastaveni“)";
        QTest::newRow("WSDL 2.0") << "wsdl20"
                                  << "popis.wsdl" << 0
                                  << "„{http://www.w3.org/ns/wsdl}description“";
        QTest::newRow("unknown binding")
            << "unknown-binding"
            << "sluzba.wsdl" << 0 << "neznámou vazbu „tns:ChybejiciVazba“";
        QTest::newRow("undeclared prefix of a binding")
            << "undeclared-prefix"
            << "sluzba.wsdl" << 0 << "neznámou vazbu „nezname:PrefixBinding“";
        QTest::newRow("service name with a comma")
            << "bad-service-name"
            << "sluzba.wsdl" << 0 << "prvek „service“ nemá platný název („Podatelna,Archiv“)";
        QTest::newRow("import of a missing file")
            << "import-missing"
            << "hlavni.wsdl" << 0 << "importuje soubor „chybejici.wsdl“";
        // The fault is in the imported file, so the message must name that file and its line, not
        // the file that imports it.
        QTest::newRow("import not well-formed") << "import-malformed"
                                                << "casti/vadny.wsdl" << 4 << "redefined";
        QTest::newRow("import neither WSDL nor schema")
            << "import-not-wsdl"
            << "stranka.xml" << 0 << "{http://www.w3.org/1999/xhtml}html";
    }
    void failsNamingTheFile() {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(int, line);
        QFETCH(QString, detail);
        // Each case has a folder to itself. Beside a usable file the broken one would merely be
        // skipped, and Load() would not throw.
        const fs::path root = Fixture("errors") / folder.toStdString();
        const std::optional<LibraryError> error = FailureOf([&] { Catalogue::Load({root}); });
        QVERIFY(error);
        const QString message = QString::fromUtf8(error->what());
        QCOMPARE(Q(error->type), QString::fromUtf8(kTypeCatalogue));
        QVERIFY2(message.contains(Q(root / file.toStdString())), qPrintable(message));
        QVERIFY2(message.contains(detail), qPrintable(message));
        if (line > 0) {
            QVERIFY2(message.contains(QStringLiteral("(řádek %1)").arg(line)), qPrintable(message));
        } else {
            QVERIFY2(!message.contains(QStringLiteral("řádek")), qPrintable(message));
        }
    }

    void fetchesNothing_data() {
        QTest::addColumn<QString>("doctype");
        QTest::addColumn<QString>("import");
        QTest::addColumn<QString>("text");
        // The address the refusal must quote. Empty has two meanings: without a document type
        // declaration the file must load, and with one the message is checked for <!DOCTYPE>
        // instead.
        QTest::addColumn<QString>("refused");

        // The port and the folder are known only when the test runs, so they are written as @PORT@
        // and @DIR@ here and filled in there. They are not %-markers because arg() is called on
        // these texts once, for the location.
        const QString import = QStringLiteral(R"(<wsdl:import namespace="urn:x" location="%1"/>)");
        const QString standard = QStringLiteral("<wsdl:import namespace="
                                                "\"http://schemas.xmlsoap.org/soap/encoding/\" "
                                                "location=\"%1\"/>");
        // The template as it stands, with nothing put in: it must load, or the refusals in the
        // other rows would prove nothing.
        QTest::newRow("local import with an escaped space") << ""
                                                            << ""
                                                            << ""
                                                            << "";
        QTest::newRow("http import") << "" << import.arg("http://127.0.0.1:@PORT@/vazba.wsdl") << ""
                                     << "http://127.0.0.1:@PORT@/vazba.wsdl";
        QTest::newRow("https import")
            << "" << import.arg("https://127.0.0.1:@PORT@/vazba.wsdl") << ""
            << "https://127.0.0.1:@PORT@/vazba.wsdl";
        QTest::newRow("import by authority")
            << "" << import.arg("//127.0.0.1:@PORT@/vazba.wsdl") << ""
            << "//127.0.0.1:@PORT@/vazba.wsdl";
        // A standard schema's namespace imported by its address is built in: passed over.
        QTest::newRow("http import of a standard schema")
            << "" << standard.arg("http://127.0.0.1:@PORT@/soap/encoding/") << ""
            << "";
        // This file exists and is local, yet the import must be refused for being written as a
        // URI. The "%20" in it survives because arg() runs once; a second arg() would take it for
        // a marker.
        QTest::newRow("file URI import")
            << "" << import.arg("file:///@DIR@/moje%20vazba.wsdl") << ""
            << "file:///";
        QTest::newRow("external DTD over http")
            << R"(<!DOCTYPE wsdl:definitions SYSTEM "http://127.0.0.1:@PORT@/w.dtd">)"
            << ""
            << ""
            << "";
        // The entity is declared in the doctype and used through &v; in the text, so that a parser
        // which loads entities on use would have a reason to connect.
        QTest::newRow("external entity over http")
            << R"(<!DOCTYPE wsdl:definitions [<!ENTITY v SYSTEM "http://127.0.0.1:@PORT@/e.xml">]>)"
            << ""
            << "&v;"
            << "";
        QTest::newRow("parameter entity over http")
            << R"(<!DOCTYPE wsdl:definitions [<!ENTITY % p SYSTEM "http://127.0.0.1:@PORT@/p.dtd"> %p;]>)"
            << ""
            << ""
            << "";
    }
    void fetchesNothing() {
        QFETCH(QString, doctype);
        QFETCH(QString, import);
        QFETCH(QString, text);
        QFETCH(QString, refused);
        TrapServer server;
        // Without a listening port, zero connections would mean nothing.
        QVERIFY(server.Port() > 0);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto fill = [&](QString value) {
            return value.replace("@PORT@", QString::number(server.Port()))
                .replace("@DIR@", dir.path().mid(1));
        };
        QFile templateFile(Q(Fixture("remote") / "hlavni.wsdl.in"));
        QVERIFY(templateFile.open(QIODevice::ReadOnly));
        // The order matters: the row's doctype and import go into the template first, and fill()
        // runs on the result, because they bring in @PORT@ and @DIR@ themselves.
        const QString main = fill(QString::fromUtf8(templateFile.readAll())
                                      .replace("@DOCTYPE@", doctype)
                                      .replace("@IMPORT@", import)
                                      .replace("@TEXT@", text));
        QVERIFY(WriteFile(dir.filePath("hlavni.wsdl"), main.toUtf8()));
        QVERIFY(
            QFile::copy(Q(Fixture("remote") / "moje vazba.wsdl"), dir.filePath("moje vazba.wsdl")));

        const fs::path folder = dir.path().toStdString();
        std::optional<Catalogue> catalogue;
        std::optional<LibraryError> error =
            FailureOf([&] { catalogue = Catalogue::Load({folder}); });
        // Checked before the outcome, and after Load() has returned, since Connections() stops the
        // server. A file may be refused with the right words and still have caused a connection.
        QCOMPARE(server.Connections(), 0);
        // A refused hlavni.wsdl is skipped (the other file lists): its reason stands for the error.
        for (const SkippedFile& skipped :
             catalogue ? catalogue->Skipped() : std::vector<SkippedFile>{}) {
            // Brings both ways of failing to one form. Load() throws when no file is usable and
            // merely records the file when another one lists, so the checks below can look at
            // `error` in either case.
            if (skipped.file == folder / "hlavni.wsdl")
                error = LibraryError(skipped.reason, kTypeCatalogue);
        }
        if (!doctype.isEmpty()) {
            // A document type declaration is refused before anything it names is fetched.
            QVERIFY(error);
            const QString message = QString::fromUtf8(error->what());
            QVERIFY2(message.contains(Q(folder / "hlavni.wsdl")), qPrintable(message));
            QVERIFY2(message.contains("<!DOCTYPE>"), qPrintable(message));
        } else if (refused.isEmpty()) {
            QVERIFY2(!error, error ? error->what() : "");
            QCOMPARE(Names(*catalogue), QStringList{"Vzdalena"});
        } else {
            QVERIFY(error);
            const QString message = QString::fromUtf8(error->what());
            QVERIFY2(message.contains(Q(folder / "hlavni.wsdl")), qPrintable(message));
            QVERIFY2(message.contains("„" + fill(refused)), qPrintable(message));
            QVERIFY2(message.contains("jen místní soubory"), qPrintable(message));
        }
    }

    void findsByNameOrUniqueBeginning_data() {
        QTest::addColumn<QString>("query");
        // Empty when the search must fail, in which case the failure column holds the complete
        // message.
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("failure");

        QTest::newRow("exact name beats a longer one it begins") << "Evidence"
                                                                 << "Evidence"
                                                                 << "";
        QTest::newRow("unique beginning") << "EvidenceDok"
                                          << "EvidenceDokumentu"
                                          << "";
        // "SpisovaSluzbaPodani" is 7 + 6 + 6 = 19 bytes, a name as the tool stores it.
        QTest::newRow("name cut to 19 bytes") << "SpisovaSluzbaPodani"
                                              << "SpisovaSluzbaPodaniDokumentu"
                                              << "";
        // "PřehledŽádostí" is 14 characters but 18 bytes, as ř, Ž, á and í take two each. The next
        // letter, Č, would end at byte 20, past the limit of 19, so the whole letter is dropped.
        QTest::newRow("cut backed off before a two-byte character") << "PřehledŽádostí"
                                                                    << "PřehledŽádostíČtenářů"
                                                                    << "";
        QTest::newRow("ambiguous beginning")
            << "Registr"
            << ""
            << "Název rozhraní „Registr“ není jednoznačný; odpovídá rozhraním RegistrOsob, "
               "RegistrFirem.";
        QTest::newRow("unknown") << "Neexistuje"
                                 << ""
                                 << "Rozhraní „Neexistuje“ v katalogu služeb není.";
        // The comparison goes one way: the text may be the beginning of a name, but a name being
        // the beginning of the text is no match.
        QTest::newRow("longer than every name")
            << "EvidenceDokumentuX"
            << ""
            << "Rozhraní „EvidenceDokumentuX“ v katalogu služeb není.";
        QTest::newRow("case matters") << "evidence"
                                      << ""
                                      << "Rozhraní „evidence“ v katalogu služeb není.";
        // The empty text begins every name, so a plain test of beginnings would call it ambiguous.
        // It must be reported as unknown instead.
        QTest::newRow("empty name") << ""
                                    << ""
                                    << "Rozhraní „“ v katalogu služeb není.";
    }
    void findsByNameOrUniqueBeginning() {
        QFETCH(QString, query);
        QFETCH(QString, found);
        QFETCH(QString, failure);
        std::optional<Catalogue> catalogue;
        LOAD_OR_FAIL(catalogue, {Fixture("find")});
        // A pointer, because a reference could not be set from within the lambda. It stays null
        // when Find() throws, and is then not used.
        const Interface* item = nullptr;
        const std::optional<LibraryError> error =
            FailureOf([&] { item = &catalogue->Find(query.toStdString()); });
        if (found.isEmpty()) {
            QVERIFY(error);
            QCOMPARE(QString::fromUtf8(error->what()), failure);
            QCOMPARE(Q(error->type), QString::fromUtf8(kTypeCatalogue));
        } else {
            QVERIFY2(!error, error ? error->what() : "");
            QCOMPARE(Q(item->name), found);
        }
    }

    // Namespace faults where the catalogue reads nothing, and space before the XML declaration,
    // do not refuse a file; what makes a service, port, binding or operation unclear does, with
    // its line. A DOCTYPE is refused as such, however its entities are used.
    void lenientAndStrict_data() {
        QTest::addColumn<QByteArray>("wsdl");
        QTest::addColumn<int>("line");       // of the fault; -1: the file lists "Sluzba"
        QTest::addColumn<QString>("reason"); // a part of the reason
        // The row name is a plain pointer handed to newRow(), and the other members fill the three
        // columns in their order.
        for (const StrictnessCase& row : StrictnessCases())
            QTest::newRow(row.name) << row.wsdl << row.line << row.reason;
    }
    void lenientAndStrict() {
        QFETCH(QByteArray, wsdl);
        QFETCH(int, line);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(WriteFile(dir.filePath("sluzba.wsdl"), wsdl));
        const Listing listing = ListFolder(dir.path().toStdString());
        if (line < 0) {
            QVERIFY2(listing.catalogue, qPrintable(listing.failure));
            QCOMPARE(Names(*listing.catalogue), QStringList{"Sluzba"});
            QVERIFY(listing.skipped.empty());
            return;
        }
        // The folder holds one file, so refusing it means that there is no catalogue at all, and
        // ListFolder() gets the details from the exception.
        QVERIFY(!listing.catalogue);
        QCOMPARE(listing.skipped.size(), std::size_t{1});
        const SkippedFile& skipped = listing.skipped.front();
        QCOMPARE(Q(skipped.file), dir.filePath("sluzba.wsdl"));
        QCOMPARE(skipped.line, line);
        const QString text = QString::fromUtf8(skipped.reason);
        QVERIFY2(text.contains(reason) && text.contains(dir.filePath("sluzba.wsdl")),
                 qPrintable(text));
        // The one file that could not be used is the listing's failure, in the same words.
        QCOMPARE(listing.failure, text);
    }

    // Every name listed is found again from what the tool keeps of it (19 bytes of an interface,
    // 49 of a method), and so is a name cut by an earlier listing, which listed every name whole.
    void collidingCuts_data() {
        QTest::addColumn<QStringList>("names");
        // In bytes: 19 for interface names, 49 for method names. The test also tells from it which
        // of the two kinds a row is about.
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("stored"); // cut by an earlier listing of the full names
        // Belongs to `stored` entry by entry; these two may be shorter than `names`, whereas
        // `listed` has one entry for each name.
        QTest::addColumn<QStringList>("found");  // what each stored cut finds now

        QTest::newRow("unique long names are listed whole")
            << QStringList{"EvidenceDokumentuPodatelny", "SpisovaSluzbaPodaniDokumentu"} << 19
            << QStringList{"EvidenceDokumentuPodatelny", "SpisovaSluzbaPodaniDokumentu"}
            << QStringList{"EvidenceDokumentuPo", "SpisovaSluzbaPodani"}
            << QStringList{"EvidenceDokumentuPodatelny", "SpisovaSluzbaPodaniDokumentu"};
        // The shared cut "HelloWorldServiceAp" is 19 bytes. The first name keeps its full text and
        // so still owns that cut; the others get aliases made of 17 bytes and a two-byte number,
        // again 19 in all, which pass through the tool uncut.
        QTest::newRow("three share 19 bytes: the first keeps its name")
            << QStringList{"HelloWorldServiceAppCorrelationID",
                           "HelloWorldServiceAppCorrelationIDStaticPrefix",
                           "HelloWorldServiceAppCorrelationIDNoPrefix"}
            << 19
            << QStringList{"HelloWorldServiceAppCorrelationID", "HelloWorldService~2",
                           "HelloWorldService~3"}
            << QStringList{"HelloWorldServiceAp"}
            << QStringList{"HelloWorldServiceAppCorrelationID"};
        // Here the second name is exactly 19 bytes, so its cut is the name itself. If the first in
        // order kept the cut, the second could not be found by its own full name; the first one
        // takes the alias instead.
        QTest::newRow("a name that is its own cut keeps it, though listed second")
            << QStringList{"SOAPServiceAddressingDocLitBare", "SOAPServiceAddressi"} << 19
            << QStringList{"SOAPServiceAddres~2", "SOAPServiceAddressi"}
            << QStringList{"SOAPServiceAddressi"} << QStringList{"SOAPServiceAddressi"};
        // Two groups, with the cuts ending in "Rs" and "Rx", share their first 17 bytes. The
        // second member of either group would become "Abcdefghijklmnopq~2"; the first group takes
        // it, so the other goes on to ~3.
        QTest::newRow("an alias taken by another group is numbered on")
            << QStringList{"AbcdefghijklmnopqRst1", "AbcdefghijklmnopqRst2",
                           "AbcdefghijklmnopqRxy1", "AbcdefghijklmnopqRxy2"}
            << 19
            << QStringList{"AbcdefghijklmnopqRst1", "Abcdefghijklmnopq~2", "AbcdefghijklmnopqRxy1",
                           "Abcdefghijklmnopq~3"}
            << QStringList{"AbcdefghijklmnopqRs", "AbcdefghijklmnopqRx"}
            << QStringList{"AbcdefghijklmnopqRst1", "AbcdefghijklmnopqRxy1"};
        // The alias has 17 bytes for the name. "PřehledŽádost" is 16, and í would end at byte 18,
        // so the letter is left out and the alias is 18 bytes long.
        QTest::newRow("an alias cut before a two-byte character")
            << QStringList{"PřehledŽádostíČtenářů", "PřehledŽádostíČtenářůArchiv"} << 19
            << QStringList{"PřehledŽádostíČtenářů", "PřehledŽádost~2"}
            << QStringList{"PřehledŽádostí"} << QStringList{"PřehledŽádostíČtenářů"};
        // The first name is cut to 18 bytes because ř would reach byte 20. That cut also begins
        // the second name, whose own cut is 19 bytes. A plain search by beginning would find both;
        // the one whose cut it is must win.
        QTest::newRow("a cut backed off to 18 bytes is the beginning of another name")
            << QStringList{"Abcdefghijklmnopqrřx", "Abcdefghijklmnopqrxyz"} << 19
            << QStringList{"Abcdefghijklmnopqrřx", "Abcdefghijklmnopqrxyz"}
            << QStringList{"Abcdefghijklmnopqr", "Abcdefghijklmnopqrx"}
            << QStringList{"Abcdefghijklmnopqrřx", "Abcdefghijklmnopqrxyz"};
        // The same rules at 49 bytes, where the alias keeps 47 and adds "~2". "Pi" shows that a
        // method, too, is found by a beginning that fits just one name.
        QTest::newRow("methods share 49 bytes")
            << QStringList{"ZiskatPrehledVsechPodaniZaObdobiVcetnePrilohAPodpisu",
                           "ZiskatPrehledVsechPodaniZaObdobiVcetnePrilohAPodpisuArchiv", "Ping"}
            << 49
            << QStringList{"ZiskatPrehledVsechPodaniZaObdobiVcetnePrilohAPodpisu",
                           "ZiskatPrehledVsechPodaniZaObdobiVcetnePrilohAPo~2", "Ping"}
            << QStringList{"ZiskatPrehledVsechPodaniZaObdobiVcetnePrilohAPodp", "Pi"}
            << QStringList{"ZiskatPrehledVsechPodaniZaObdobiVcetnePrilohAPodpisu", "Ping"};
    }
    void collidingCuts() {
        QFETCH(QStringList, names);
        QFETCH(int, limit);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, found);
        // Decides what the names of the row are: the operations of the one service "Sluzba", or
        // services that each have the one operation "Ping".
        const bool methods = limit == static_cast<int>(kMethodNameBytes);
        QTemporaryDir dir;
        QVERIFY(WriteFile(dir.filePath("sluzby.wsdl"), methods ? ServicesWsdl({"Sluzba"}, names)
                                                               : ServicesWsdl(names, {"Ping"})));
        std::optional<Catalogue> catalogue;
        LOAD_OR_FAIL(catalogue, {dir.path().toStdString()});
        // Null in the rows about interfaces, where it is not used.
        const Interface* service = methods ? &catalogue->Find("Sluzba") : nullptr;
        const std::vector<std::string> listing =
            methods ? ListedMethods(*service) : catalogue->ListedNames();
        QStringList got;
        for (const std::string& name : listing)
            got << Q(name);
        QCOMPARE(got, listed);
        // The real name of the item a text stands for, as GetSupportedMethods and the "Method"
        // parameter find it.
        const auto find = [&](const QString& text) {
            const std::string key = text.toStdString();
            // Returns the name from the WSDL, not the listed one, so an alias such as
            // "HelloWorldService~2" is checked against the item it was made for.
            return methods ? Q(FindOperation(*service, key).name) : Q(catalogue->Find(key).name);
        };
        for (qsizetype i = 0; i < listed.size(); ++i) {
            const auto at = static_cast<std::size_t>(i);
            // A listed name is either short enough for the tool to keep uncut or the item's real
            // name. An alias longer than the limit would lose its number when cut.
            QVERIFY(listing[at].size() <= static_cast<std::size_t>(limit) ||
                    listing[at] == names[i].toStdString());
            // What the tool sends back is the cut of the listed name; a caller that did not cut
            // sends the listed name itself. Both must lead to the same item.
            QCOMPARE(find(Cut(listing[at], limit)), names[i]);
            QCOMPARE(find(listed[i]), names[i]);
            QCOMPARE(find(names[i]), names[i]); // a caller that knows the full name
        }
        // An older listing gave full names without aliases, so a colliding cut stored from it now
        // has to resolve to one definite item and not to an error.
        for (qsizetype i = 0; i < stored.size(); ++i)
            QCOMPARE(find(stored[i]), found[i]);
    }

    void readsSubfoldersAndSkipsBrokenFiles() {
        const fs::path folder = Fixture("mixed");
        std::optional<Catalogue> catalogue;
        LOAD_OR_FAIL(catalogue, {folder});
        // One folder with usable and broken files together: the usable ones list in order, and the
        // file in the subfolder comes through as well.
        QCOMPARE(Names(*catalogue), QStringList({"Dobra", "Mezera", "Politika", "Importovana"}));
        QCOMPARE(catalogue->Find("Importovana").wsdlFile,
                 folder / "Importovana" / "Importovana.wsdl");
        QCOMPARE(Operations(catalogue->Find("Importovana")),
                 QStringList{"Nacist||document|literal|"});
        QStringList skipped;
        // Paths are made relative to the folder, so that the expectations do not depend on where
        // the fixtures lie. The form is file:line.
        for (const SkippedFile& item : catalogue->Skipped())
            skipped << QStringLiteral("%1:%2")
                           .arg(Q(item.file.lexically_relative(folder)))
                           .arg(item.line);
        // A fault in an imported file is reported at the import that leads to it (line 6).
        QCOMPARE(skipped,
                 QStringList({"20-rozbita.wsdl:6", "30-doctype.wsdl:2", "40-vazba.wsdl:9",
                              "50-soap-prefix.wsdl:6", "Vadny-import/Vadny-import.wsdl:6"}));
    }

    // Only when files exist and none can be used does the listing fail, naming each one; a folder
    // that cannot be listed is one more line of the report, not a failure.
    void failsOnlyWhenNoFileCanBeUsed() {
        QTemporaryDir dir;
        QVERIFY(WriteFile(dir.filePath("a.wsdl"), "<nedokonceny"));
        QVERIFY(WriteFile(dir.filePath("b.wsdl"), "<?xml version=\"1.0\"?><jiny/>"));
        const fs::path loop = fs::path(dir.path().toStdString()) / "smycka";
        // A link to itself exists as a directory entry but cannot be followed by anyone. Taking
        // away permissions would not do, as a test run by root could still read the folder.
        fs::create_symlink(loop, loop);
        const std::optional<LibraryError> error = FailureOf([&] {
            Catalogue::Load({dir.path().toStdString(), loop});
        });
        QVERIFY(error);
        const QString message = QString::fromUtf8(error->what());
        QCOMPARE(Q(error->type), QString::fromUtf8(kTypeCatalogue));
        // The 3 in the message counts the two broken files and the unreadable folder.
        QVERIFY2(
            message.startsWith(
                "Katalog služeb nemůže použít žádný ze souborů WSDL (3 vynecháno): ") &&
                message.contains(dir.filePath("a.wsdl")) &&
                message.contains(dir.filePath("b.wsdl")) &&
                message.contains(QStringLiteral("Složku služeb „%1“ nelze přečíst.").arg(Q(loop))),
            qPrintable(message));

        // One usable file, even one without a SOAP service, and the listing stands.
        QVERIFY(WriteFile(dir.filePath("c.wsdl"), ServicesWsdl({}, {})));
        std::optional<Catalogue> catalogue;
        LOAD_OR_FAIL(catalogue, {dir.path().toStdString(), loop});
        QVERIFY(catalogue->Interfaces().empty());
        QCOMPARE(catalogue->Skipped().size(), std::size_t{3});
        QCOMPARE(catalogue->Skipped().back().file, loop);
        QCOMPARE(catalogue->Skipped().back().line, 0);
    }

    void defaultFolders_data() {
        QTest::addColumn<QString>("xdgConfigHome"); // @unset: not in the environment
        QTest::addColumn<bool>("homeSet");
        // The markers are replaced in the test, where the temporary folders and the account's home
        // are known.
        QTest::addColumn<QString>("expected"); // @config, @home or @passwd at the start

        QTest::newRow("XDG_CONFIG_HOME") << "@config" << true << "@config/Brelim/services";
        // A relative path or an empty value counts as not set, so the folder under HOME must be
        // used in these rows.
        QTest::newRow("relative XDG_CONFIG_HOME ignored")
            << "relativni/config" << true << "@home/.config/Brelim/services";
        QTest::newRow("empty XDG_CONFIG_HOME") << "" << true << "@home/.config/Brelim/services";
        QTest::newRow("no XDG_CONFIG_HOME") << "@unset" << true << "@home/.config/Brelim/services";
        QTest::newRow("no HOME either: the account's home")
            << "@unset" << false << "@passwd/.config/Brelim/services";
    }
    void defaultFolders() {
        QFETCH(QString, xdgConfigHome);
        QFETCH(bool, homeSet);
        QFETCH(QString, expected);
        // Two different folders, so that the result shows which variable it was taken from.
        QTemporaryDir home;
        QTemporaryDir config;
        QVERIFY(home.isValid() && config.isValid());
        xdgConfigHome.replace("@config", config.path());
        // Both variables must be in place before DefaultFolders() runs. They are restored at the
        // end of the test, before the temporary folders declared above them are removed.
        const EnvVar xdg("XDG_CONFIG_HOME", xdgConfigHome == "@unset"
                                                ? std::nullopt
                                                : std::optional(xdgConfigHome.toUtf8()));
        const EnvVar homeVar("HOME", homeSet ? std::optional(home.path().toUtf8()) : std::nullopt);
        // Read from the account database, which does not depend on HOME, so it gives the expected
        // value for the row without HOME. The result is in storage that later calls may reuse, and
        // is copied out below.
        const passwd* account = getpwuid(getuid());
        QVERIFY(account);
        expected.replace("@config", config.path())
            .replace("@home", home.path())
            .replace("@passwd", QString::fromUtf8(account->pw_dir));

        const std::vector<fs::path> folders = Catalogue::DefaultFolders();
        // The user's folder comes first and the samples second; userFolderBeforeSamples() shows
        // why the order counts.
        QCOMPARE(folders.size(), std::size_t{2});
        QCOMPARE(Q(folders[0]), expected);
        // Linked into this program, the catalogue's samples folder is beside the program.
        QCOMPARE(Q(folders[1]), QCoreApplication::applicationDirPath() + "/samples");
    }

    void userFolderBeforeSamples() {
        // Gives the test its own configuration folder, so that services of the person running it
        // do not get into the listing.
        const plomik::test::UserDirs dirs;
        // No user folder yet: the samples alone.
        std::optional<Catalogue> samplesOnly;
        // The user's folder is among those passed although it does not exist yet. A missing folder
        // must not be an error, as a new user has none.
        LOAD_OR_FAIL(samplesOnly, Catalogue::DefaultFolders());
        QCOMPARE(Names(*samplesOnly), QStringList({"Sdilena", "Vzorova"}));
        QCOMPARE(Q(samplesOnly->Find("Sdilena").address),
                 QStringLiteral("http://vzor.example/sdilena"));

        const QString services = dirs.ConfigHome() + "/Brelim/services";
        QVERIFY(QDir().mkpath(services));
        for (const char* name : {"sdilena.wsdl", "vlastni.wsdl"}) {
            QVERIFY(QFile::copy(Q(Fixture("user") / name), services + "/" + name));
        }
        std::optional<Catalogue> catalogue;
        LOAD_OR_FAIL(catalogue, Catalogue::DefaultFolders());
        // "Sdilena" is in both folders but listed once, in the place and with the address of the
        // user's file. The service found in the earlier folder hides the later one of the same
        // name.
        QCOMPARE(Names(*catalogue), QStringList({"Sdilena", "Vlastni", "Vzorova"}));
        const Interface& shared = catalogue->Find("Sdilena");
        QCOMPARE(Q(shared.address), QStringLiteral("http://uzivatel.example/sdilena"));
        QCOMPARE(Q(shared.wsdlFile), services + "/sdilena.wsdl");
    }

    void samplesBesideTheSharedLibrary() {
        // The catalogue inside a shared object, as in the client library: the samples folder is
        // beside that object's file, wherever the loading program is.
        QLibrary probe(QStringLiteral(CATALOGUE_PROBE));
        QVERIFY2(probe.load(), qPrintable(probe.errorString()));
        using Function = int (*)(char*, int);
        const auto samplesFolder = reinterpret_cast<Function>(probe.resolve("ProbeSamplesFolder"));
        QVERIFY(samplesFolder);
        // The probe returns 0 when the path and its terminating zero do not fit, or when no folder
        // was found, so a path is not silently cut.
        std::array<char, 4096> text{};
        QVERIFY(samplesFolder(text.data(), static_cast<int>(text.size())));
        const QString expected =
            QFileInfo(QStringLiteral(CATALOGUE_PROBE)).absolutePath() + "/samples";
        QCOMPARE(QString::fromUtf8(text.data()), expected);
        // Guards the test itself: if the probe were built beside the program, the right and the
        // wrong way of finding the folder would give the same path.
        QVERIFY(expected != QCoreApplication::applicationDirPath() + "/samples");
    }

    void samplesOfAnInstallation_data() {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("expected");
        // The macros are string literals and are joined to "@root" by the compiler. The marker is
        // replaced by the temporary root when the test runs.
        QTest::newRow("installed: the package's data folder")
            << false << true << "@root" PLOMIK_SAMPLES_INSTALL_FULL_DIR;
        // Samples beside the library win over the installed ones, so a build that is run in place
        // uses its own samples.
        QTest::newRow("a build tree: beside the library, even with an installation")
            << true << true << "@root" PLOMIK_PROXY_INSTALL_FULL_DIR "/samples";
        QTest::newRow("neither: beside the library, which adds nothing")
            << false << false << "@root" PLOMIK_PROXY_INSTALL_FULL_DIR "/samples";
    }
    void samplesOfAnInstallation() {
        // The installed layout rebuilt under a temporary root: the library in its private folder,
        // the samples in the package's data folder, found from the library's own file.
        QFETCH(bool, beside);
        QFETCH(bool, installed);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // The temporary folder may itself be reached through a symbolic link. With links resolved
        // here, the expected path does not depend on how the library's location is reported.
        const QString rootPath = QFileInfo(root.path()).canonicalFilePath();
        const QString libraryFolder = rootPath + PLOMIK_PROXY_INSTALL_FULL_DIR;
        QVERIFY(QDir().mkpath(libraryFolder));
        if (beside) {
            QVERIFY(QDir().mkpath(libraryFolder + "/samples"));
        }
        if (installed) {
            QVERIFY(QDir().mkpath(rootPath + PLOMIK_SAMPLES_INSTALL_FULL_DIR));
        }
        const QString library = libraryFolder + "/" + QFileInfo(CATALOGUE_PROBE).fileName();
        // A copy and not a link: the loader recognises a file it has already loaded, and a link
        // would lead back to the probe of the build folder. The copy is a separate object with its
        // own place under the root.
        QVERIFY(QFile::copy(QStringLiteral(CATALOGUE_PROBE), library));

        QLibrary probe(library);
        QVERIFY2(probe.load(), qPrintable(probe.errorString()));
        using Function = int (*)(char*, int);
        const auto samplesFolder = reinterpret_cast<Function>(probe.resolve("ProbeSamplesFolder"));
        QVERIFY(samplesFolder);
        std::array<char, 4096> text{};
        QVERIFY(samplesFolder(text.data(), static_cast<int>(text.size())));
        // The last row has no samples folder at all, and the path beside the library is still
        // expected. Whether the folder exists is left to the loading, which passes over a missing
        // one.
        QCOMPARE(QString::fromUtf8(text.data()), expected.replace("@root", rootPath));
    }
};

// Makes a QCoreApplication, which applicationDirPath() needs, but no GUI, so the tests run without
// a display. As the Q_OBJECT class is in a .cpp file, its moc output has to be included after it.
QTEST_GUILESS_MAIN(CatalogueTest)
#include "test_catalogue.moc"
