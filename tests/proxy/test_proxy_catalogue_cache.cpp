// The catalogue kept by the library between listings: every kind of change to the services folder
// is seen on the next listing, nothing unchanged is read again (the kept state "nothing usable"
// included, with its report), and a repeated listing of 20 files is cheap.

#include "UserDirs.h"
#include "api/Library.h"
#include "catalogue/Catalogue.h"

#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace quendarix;
namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, const QByteArray& content) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.constData(), content.size());
    QVERIFY(out.flush());
}

QByteArray Header() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\"\n"
           "             xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\"\n"
           "             xmlns:t=\"urn:test:cache\" targetNamespace=\"urn:test:cache\">\n";
}

QByteArray BindingOf(const QByteArray& service, const QByteArray& operation) {
    return "  <portType name=\"" + service + "Type\"><operation name=\"" + operation +
           "\"/></portType>\n"
           "  <binding name=\"" +
           service + "Binding\" type=\"t:" + service +
           "Type\">\n"
           "    <soap:binding style=\"document\" "
           "transport=\"http://schemas.xmlsoap.org/soap/http\"/>\n"
           "    <operation name=\"" +
           operation +
           "\"><soap:operation soapAction=\"\"/>"
           "<input><soap:body use=\"literal\"/></input></operation>\n"
           "  </binding>\n";
}

QByteArray ServiceOf(const QByteArray& service, const QByteArray& binding) {
    return "  <service name=\"" + service + "\"><port name=\"Port\" binding=\"t:" + binding +
           "Binding\"><soap:address location=\"http://127.0.0.1:1/x\"/></port></service>\n";
}

// A WSDL file with one service of one operation.
QByteArray Wsdl(const QByteArray& service, const QByteArray& operation = "Vypis") {
    return Header() + BindingOf(service, operation) + ServiceOf(service, service) +
           "</definitions>\n";
}

timespec ModifiedOf(const fs::path& file) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0)
        QTest::qFail("stat failed", __FILE__, __LINE__);
    return info.st_mtim;
}

void SetModified(const fs::path& file, const timespec& time) {
    const std::array<timespec, 2> times{time, time};
    QCOMPARE(utimensat(AT_FDCWD, file.c_str(), times.data(), 0), 0);
}

// One second later than `time`: a new modification time whatever the clock's tick.
timespec Later(timespec time) {
    ++time.tv_sec;
    return time;
}

timespec ChangedOf(const fs::path& file) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0)
        QTest::qFail("stat failed", __FILE__, __LINE__);
    return info.st_ctim;
}

// Waits (at most a second) until the file system's clock has left the tick in which `file` last
// changed, so that a change made now is not within that tick (the limit of the kept catalogue).
// The clock is read from a file made in `probeFolder`, outside the folders listed.
void WaitForNextTick(const fs::path& file, const fs::path& probeFolder) {
    const timespec last = ChangedOf(file);
    const fs::path probe = probeFolder / ".hodiny";
    for (int i = 0; i < 1000; ++i) {
        Write(probe, "x");
        const timespec now = ChangedOf(probe);
        if (now.tv_sec != last.tv_sec || now.tv_nsec != last.tv_nsec)
            break;
        QTest::qWait(1);
    }
    fs::remove(probe);
}

enum class Change {
    GrownContent,       // a file rewritten with another size
    SameSizeNewTime,    // the same size, a new modification time
    SameSizeSameTime,   // the same size, the modification time put back
    Renamed,            // a file renamed
    Added,              // a file added
    Removed,            // a file removed
    Replaced,           // another file (new inode) of the same size and time put in its place
    ImportedFileEdited, // a file that a subfolder's main file imports, same size
    BrokenFileAdded,    // a file that cannot be used added: the same listing, a new report
    FolderRemoved,      // the services folder removed
    FolderCreated,      // the services folder made where there was none
    ConfigMoved,        // XDG_CONFIG_HOME pointed at another folder
};

} // namespace

Q_DECLARE_METATYPE(Change)

class CatalogueCacheTest : public QObject {
    Q_OBJECT

    plomik::test::UserDirs dirs_;
    QByteArray configHome_;
    QByteArray samples_; // what the bundled samples add to every listing (none beside the test)

    [[nodiscard]] fs::path Services() const {
        return fs::path(qgetenv("XDG_CONFIG_HOME").toStdString()) / "Brelim" / "services";
    }

    // The listing as `user` + the samples.
    [[nodiscard]] QByteArray Listing(const QByteArray& user) const {
        if (samples_.isEmpty())
            return user;
        return user.isEmpty() ? samples_ : user + "," + samples_;
    }

    static QByteArray Interfaces(Library& library) {
        std::vector<char> list(65536, '#');
        if (library.GetSupportedInterfaces(list.data(), static_cast<std::int32_t>(list.size())) ==
            0)
            return "(selhalo: " + Error(library) + ")";
        return list.data();
    }

    static QByteArray Methods(Library& library, const char* name) {
        std::vector<char> list(4096, '#');
        if (library.GetSupportedMethods(name, list.data(),
                                        static_cast<std::int32_t>(list.size())) == 0)
            return "(selhalo)";
        return list.data();
    }

    static QByteArray Report(Library& library) {
        std::int32_t needed = -1;
        std::vector<char> text(65536, '#');
        if (library.GetCatalogueReport(text.data(), static_cast<std::int32_t>(text.size()),
                                       &needed) == 0)
            return "(selhalo)";
        return text.data();
    }

    static QByteArray Error(Library& library) {
        std::array<char, 4096> text{};
        library.GetError(text.data(), static_cast<std::int32_t>(text.size()));
        return text.data();
    }

    // "Gama": a subfolder's main file whose binding is in the file it imports.
    void WriteGama(const QByteArray& operation) {
        const fs::path folder = Services() / "Gama";
        Write(folder / "Gama.wsdl",
              Header() +
                  "  <import namespace=\"urn:test:cache\" location=\"casti/vazba.wsdl\"/>\n" +
                  ServiceOf("Gama", "Gama") + "</definitions>\n");
        Write(folder / "casti" / "vazba.wsdl",
              Header() + BindingOf("Gama", operation) + "</definitions>\n");
    }

    void Apply(Change change) {
        const fs::path services = Services();
        const fs::path alfa = services / "a.wsdl";
        const timespec time = ModifiedOf(alfa);
        switch (change) {
        case Change::GrownContent:
            Write(alfa, Wsdl("AlfaDelsi"));
            break;
        case Change::SameSizeNewTime:
            Write(alfa, Wsdl("Alfo"));
            SetModified(alfa, Later(time));
            break;
        case Change::SameSizeSameTime:
            WaitForNextTick(alfa, services.parent_path());
            Write(alfa, Wsdl("Alfo"));
            SetModified(alfa, time);
            break;
        case Change::Renamed:
            fs::rename(alfa, services / "c.wsdl");
            break;
        case Change::Added:
            Write(services / "d.wsdl", Wsdl("Delta"));
            break;
        case Change::Removed:
            fs::remove(services / "b.wsdl");
            break;
        case Change::Replaced: {
            const fs::path other = services / ".novy";
            Write(other, Wsdl("Alfo"));
            SetModified(other, time);
            fs::rename(other, alfa);
            break;
        }
        case Change::ImportedFileEdited: {
            const fs::path imported = services / "Gama" / "casti" / "vazba.wsdl";
            const timespec importedTime = ModifiedOf(imported);
            Write(imported, Header() + BindingOf("Gama", "Vypus") + "</definitions>\n");
            SetModified(imported, Later(importedTime));
            break;
        }
        case Change::BrokenFileAdded:
            Write(services / "e-rozbita.wsdl", "<definitions");
            break;
        case Change::FolderRemoved:
            fs::remove_all(services);
            break;
        case Change::FolderCreated:
            break; // made below, after the listing without it
        case Change::ConfigMoved: {
            const QByteArray elsewhere = configHome_ + "-jinde";
            qputenv("XDG_CONFIG_HOME", elsewhere);
            Write(Services() / "x.wsdl", Wsdl("Xena"));
            break;
        }
        }
    }

private slots:
    void initTestCase() {
        configHome_ = qgetenv("XDG_CONFIG_HOME");
        Library library;
        samples_ = Interfaces(library); // no services folder yet
        QVERIFY(!samples_.startsWith("(selhalo"));
    }

    void init() {
        qputenv("XDG_CONFIG_HOME", configHome_);
        fs::remove_all(Services());
        fs::remove_all(configHome_.toStdString() + "-jinde");
        Write(Services() / "a.wsdl", Wsdl("Alfa"));
        Write(Services() / "b.wsdl", Wsdl("Beta"));
        WriteGama("Vypis");
    }

    void cleanup() {
        qputenv("XDG_CONFIG_HOME", configHome_);
        fs::remove_all(Services());
        fs::remove_all(configHome_.toStdString() + "-jinde");
    }

    void everyChangeIsSeenOnTheNextListing_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QByteArray>("gamaMethods");
        QTest::addColumn<QByteArray>("reported"); // a file the report names; empty: no report

        QTest::newRow("obsah jiné délky")
            << Change::GrownContent << QByteArray("Gama,AlfaDelsi,Beta") << QByteArray("Vypis")
            << QByteArray();
        QTest::newRow("stejná délka, nový čas")
            << Change::SameSizeNewTime << QByteArray("Gama,Alfo,Beta") << QByteArray("Vypis")
            << QByteArray();
        QTest::newRow("stejná délka, čas vrácen")
            << Change::SameSizeSameTime << QByteArray("Gama,Alfo,Beta") << QByteArray("Vypis")
            << QByteArray();
        QTest::newRow("přejmenován") << Change::Renamed << QByteArray("Gama,Beta,Alfa")
                                     << QByteArray("Vypis") << QByteArray();
        QTest::newRow("přidán") << Change::Added << QByteArray("Gama,Alfa,Beta,Delta")
                                << QByteArray("Vypis") << QByteArray();
        QTest::newRow("odebrán") << Change::Removed << QByteArray("Gama,Alfa")
                                 << QByteArray("Vypis") << QByteArray();
        QTest::newRow("nahrazen jiným souborem") << Change::Replaced << QByteArray("Gama,Alfo,Beta")
                                                 << QByteArray("Vypis") << QByteArray();
        QTest::newRow("importovaný soubor v podsložce")
            << Change::ImportedFileEdited << QByteArray("Gama,Alfa,Beta") << QByteArray("Vypus")
            << QByteArray();
        QTest::newRow("přidán vadný soubor")
            << Change::BrokenFileAdded << QByteArray("Gama,Alfa,Beta") << QByteArray("Vypis")
            << QByteArray("e-rozbita.wsdl");
        QTest::newRow("složka odstraněna")
            << Change::FolderRemoved << QByteArray() << QByteArray("(selhalo)") << QByteArray();
        QTest::newRow("složka vytvořena") << Change::FolderCreated << QByteArray("Gama,Alfa,Beta")
                                          << QByteArray("Vypis") << QByteArray();
        QTest::newRow("XDG_CONFIG_HOME jinam")
            << Change::ConfigMoved << QByteArray("Xena") << QByteArray("(selhalo)") << QByteArray();
    }

    void everyChangeIsSeenOnTheNextListing() {
        QFETCH(Change, change);
        QFETCH(QByteArray, listing);
        QFETCH(QByteArray, gamaMethods);
        QFETCH(QByteArray, reported);

        Library library;
        if (change == Change::FolderCreated) {
            fs::rename(Services(), Services().string() + "-stranou");
            QCOMPARE(Interfaces(library), Listing({}));
            QCOMPARE(Interfaces(library), Listing({}));
            fs::rename(Services().string() + "-stranou", Services());
        } else {
            QCOMPARE(Interfaces(library), Listing("Gama,Alfa,Beta"));
            QCOMPARE(Methods(library, "Gama"), QByteArray("Vypis"));
            QCOMPARE(Report(library), QByteArray());
            Apply(change);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(Interfaces(library), Listing(listing));
        QCOMPARE(Methods(library, "Gama"), gamaMethods);
        const QByteArray report = Report(library);
        QCOMPARE(report.isEmpty(), reported.isEmpty());
        QVERIFY2(reported.isEmpty() || report.contains("/" + reported + "\t"), report.constData());
        // The state seen is the one a library without anything kept reads.
        Library fresh;
        QCOMPARE(Interfaces(fresh), Interfaces(library));
        QCOMPARE(Report(fresh), Report(library));
    }

    // Listings, method lists and templates after the first read nothing while the folder stays
    // as it is, and give what the first reading found; a change reads the folder once more.
    void unchangedFolderIsNotReadAgain() {
        int reads = 0;
        Library library(Catalogue::DefaultFolders, [&reads](const std::vector<fs::path>& folders) {
            ++reads;
            return Catalogue::Load(folders);
        });
        const QByteArray first = Interfaces(library);
        QCOMPARE(first, Listing("Gama,Alfa,Beta"));
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(Interfaces(library), first);
            QCOMPARE(Methods(library, "Alfa"), QByteArray("Vypis"));
            std::array<char, 8192> text{};
            std::int32_t needed = 0;
            QCOMPARE(library.GetRequestTemplate("Gama", "Vypis", 0, text.data(),
                                                static_cast<std::int32_t>(text.size()), &needed),
                     1);
        }
        QCOMPARE(reads, 1);
        Write(Services() / "a.wsdl", Wsdl("AlfaDelsi"));
        QCOMPARE(Interfaces(library), Listing("Gama,AlfaDelsi,Beta"));
        QCOMPARE(Interfaces(library), Listing("Gama,AlfaDelsi,Beta"));
        QCOMPARE(reads, 2);
    }

    // A folder whose files are all unusable is kept as such: the listing fails each time with the
    // same message and the report names the files, without reading them again, until a file
    // changes.
    void unusableFolderIsKeptWithItsReport() {
        fs::remove_all(Services());
        Write(Services() / "rozbita.wsdl", "<definitions");
        int reads = 0;
        Library library([this] { return std::vector<fs::path>{Services()}; },
                        [&reads](const std::vector<fs::path>& folders) {
                            ++reads;
                            return Catalogue::Load(folders);
                        });
        std::array<char, 256> list{};
        QCOMPARE(library.GetSupportedInterfaces(list.data(), 256), 0);
        const QByteArray error = Error(library);
        const QByteArray report = Report(library);
        QVERIFY2(report.contains("/rozbita.wsdl\t"), report.constData());
        QCOMPARE(library.GetSupportedMethods("Alfa", list.data(), 256), 0);
        QCOMPARE(Error(library), error);
        QCOMPARE(Report(library), report);
        QCOMPARE(reads, 1);

        Write(Services() / "rozbita.wsdl", Wsdl("Alfa"));
        QCOMPARE(Interfaces(library), QByteArray("Alfa"));
        QCOMPARE(Report(library), QByteArray());
        QCOMPARE(reads, 2);
    }

    // The output schema compiled for ValidateAnswer is kept with the catalogue: judging again
    // reads nothing, and a description changed in the folder is judged by its new schema.
    void answerSchemaGoesWithTheCatalogue() {
        const auto wsdl = [](const QByteArray& type) {
            return Header() +
                   "  <types><xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"\n"
                   "      targetNamespace=\"urn:test:cache\" elementFormDefault=\"qualified\">\n"
                   "    <xs:element name=\"Dotaz\" type=\"xs:string\"/>\n"
                   "    <xs:element name=\"Odpoved\" type=\"xs:" +
                   type +
                   "\"/>\n"
                   "  </xs:schema></types>\n"
                   "  <message name=\"In\"><part name=\"p\" element=\"t:Dotaz\"/></message>\n"
                   "  <message name=\"Out\"><part name=\"p\" element=\"t:Odpoved\"/></message>\n"
                   "  <portType name=\"OType\"><operation name=\"Zjisti\"><input message=\"t:In\"/>"
                   "<output message=\"t:Out\"/></operation></portType>\n"
                   "  <binding name=\"OBinding\" type=\"t:OType\">\n"
                   "    <soap:binding style=\"document\" "
                   "transport=\"http://schemas.xmlsoap.org/soap/http\"/>\n"
                   "    <operation name=\"Zjisti\"><soap:operation soapAction=\"\"/>"
                   "<input><soap:body use=\"literal\"/></input>"
                   "<output><soap:body use=\"literal\"/></output></operation>\n"
                   "  </binding>\n" +
                   ServiceOf("Odpovedi", "O") + "</definitions>\n";
        };
        Write(Services() / "o.wsdl", wsdl("int"));
        const fs::path answer = Services().parent_path() / "odpoved.xml";
        Write(answer, "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                      "<Odpoved xmlns=\"urn:test:cache\">pět</Odpoved></s:Body></s:Envelope>");
        int reads = 0;
        Library library(Catalogue::DefaultFolders, [&reads](const std::vector<fs::path>& folders) {
            ++reads;
            return Catalogue::Load(folders);
        });
        const auto judge = [&library, &answer] {
            std::array<char, 4096> reason{};
            std::int32_t needed = 0;
            const std::int32_t result =
                library.ValidateAnswer("Odpovedi", "Zjisti", answer.c_str(), reason.data(),
                                       static_cast<std::int32_t>(reason.size()), &needed);
            return result == 1 ? QByteArray(reason.data()) : "(selhalo) " + Error(library);
        };
        const QByteArray invalid = judge();
        QVERIFY2(invalid.contains("neodpovídá schématu"), invalid.constData());
        // Compiling needs a scratch folder under TMPDIR: with none to be had, only a kept schema
        // can judge.
        const QByteArray tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", (Services() / "neni" / "tady").c_str());
        const QByteArray again = judge();
        qputenv("TMPDIR", tmp);
        QCOMPARE(again, invalid);
        QCOMPARE(reads, 1);
        Write(Services() / "o.wsdl", wsdl("string"));
        QCOMPARE(judge(), QByteArray());
        QCOMPARE(reads, 2);
        fs::remove(answer);
    }

    // A loose bound for a loaded machine; the median is printed.
    void repeatedListingOfTwentyFilesIsCheap() {
        fs::remove_all(Services());
        QByteArray expected;
        for (int i = 10; i < 30; ++i) {
            const QByteArray name = "Sluzba" + QByteArray::number(i);
            Write(Services() / (name.toStdString() + ".wsdl"), Wsdl(name));
            expected += (expected.isEmpty() ? "" : ",") + name;
        }
        Library library;
        QCOMPARE(Interfaces(library), Listing(expected));
        std::vector<double> times;
        std::vector<char> list(65536);
        for (int i = 0; i < 101; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const std::int32_t listed =
                library.GetSupportedInterfaces(list.data(), static_cast<std::int32_t>(list.size()));
            times.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count());
            QCOMPARE(listed, 1);
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        qInfo("opakovaný výpis 20 souborů: medián %.0f µs", median);
        QVERIFY2(median < 5000, QByteArray::number(median).constData());
    }
};

QTEST_GUILESS_MAIN(CatalogueCacheTest)
#include "test_proxy_catalogue_cache.moc"
