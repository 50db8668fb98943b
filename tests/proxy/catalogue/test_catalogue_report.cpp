// The catalogue report through the real shared object, as a caller reads it: GetCatalogueReport
// after a listing of a services folder with good and broken files, its exact text (escapes
// included), the output rule, and the report of the last listing only.

#include "UserDirs.h"
#include "quendarix/QuendarixExtensions.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Closer {
    void operator()(void* handle) const { dlclose(handle); }
};

template <typename Fn> Fn Symbol(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name)); // NOLINT(*-reinterpret-cast)
}

bool WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class CatalogueReportTest : public QObject {
    Q_OBJECT

    plomik::test::UserDirs dirs_;
    std::unique_ptr<void, Closer> library_;
    quendarix::GetSupportedInterfacesFn interfaces_ = nullptr;
    quendarix::GetSupportedMethodsFn methods_ = nullptr;
    quendarix::GetCatalogueReportFn report_ = nullptr;

    [[nodiscard]] QString Services() const { return dirs_.ConfigHome() + "/Brelim/services"; }

    QByteArray Interfaces() {
        std::array<char, 1024> list{};
        return interfaces_(list.data(), static_cast<std::int32_t>(list.size())) != 0
                   ? QByteArray(list.data())
                   : QByteArray("(selhalo)");
    }

    QByteArray Report() {
        std::int32_t needed = -1;
        std::vector<char> text(65536, '#');
        if (report_(text.data(), static_cast<std::int32_t>(text.size()), &needed) == 0)
            return "(selhalo)";
        QByteArray report(text.data());
        if (needed != report.size() + 1)
            return "(needed " + QByteArray::number(needed) + ")";
        return report;
    }

private slots:
    void initTestCase() {
        library_.reset(dlopen(QUENDARIX_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL));
        QVERIFY2(library_, dlerror());
        interfaces_ =
            Symbol<quendarix::GetSupportedInterfacesFn>(library_.get(), "GetSupportedInterfaces");
        methods_ = Symbol<quendarix::GetSupportedMethodsFn>(library_.get(), "GetSupportedMethods");
        report_ = Symbol<quendarix::GetCatalogueReportFn>(library_.get(),
                                                          quendarix::kGetCatalogueReportName);
        QVERIFY(interfaces_ && methods_ && report_);
    }

    void init() {
        // By bytes: the names of some files here are not UTF-8.
        fs::remove_all(Services().toStdString());
        QVERIFY(QDir().mkpath(Services()));
    }

    void cleanup() { fs::remove_all(Services().toStdString()); }

    void emptyBeforeTheFirstListing() { QCOMPARE(Report(), QByteArray()); }

    // Good files listed, each broken one reported with its line and reason, in the order read;
    // hidden entries and a subfolder without its main file are not read.
    void reportsEachBrokenFile() {
        fs::remove(Services().toStdString());
        fs::copy(fs::path(CATALOGUE_FIXTURES) / "mixed", Services().toStdString(),
                 fs::copy_options::recursive);
        QCOMPARE(Interfaces(), QByteArray("Dobra,Mezera,Politika,Importovana,DemoService"));
        const QByteArray s = Services().toUtf8();
        QCOMPARE(Report(),
                 "6\t" + s + "/20-rozbita.wsdl\tSoubor WSDL „" + s +
                     "/20-rozbita.wsdl“ není správně utvořený dokument XML (řádek 6): Opening and "
                     "ending tag mismatch: binding line 6 and binding.\n"
                     "2\t" +
                     s + "/30-doctype.wsdl\tSoubor WSDL „" + s +
                     "/30-doctype.wsdl“ obsahuje deklaraci typu dokumentu (<!DOCTYPE>) (řádek 2), "
                     "která v souborech WSDL není povolena: katalog služeb nikdy nerozvíjí entity "
                     "ani nečte DTD. Deklaraci ze souboru odstraňte.\n"
                     "9\t" +
                     s + "/40-vazba.wsdl\tSoubor WSDL „" + s +
                     "/40-vazba.wsdl“: port „VazbaPort“ služby „Vazba“ odkazuje na neznámou vazbu "
                     "„nezname:VazbaBinding“ (prefix „nezname“ v souboru není deklarován).\n"
                     "6\t" +
                     s + "/50-soap-prefix.wsdl\tSoubor WSDL „" + s +
                     "/50-soap-prefix.wsdl“ (řádek 6): prvek „soap:binding“ používá prefix „soap“, "
                     "který není deklarován, takže není jasné, jakou službu, port, vazbu nebo "
                     "operaci popisuje.\n"
                     "6\t" +
                     s + "/Vadny-import/Vadny-import.wsdl\tSoubor WSDL „" + s +
                     "/Vadny-import/casti/rozbity.wsdl“ není správně utvořený dokument XML (řádek "
                     "4): error parsing attribute name.\n");
        // GetSupportedMethods lists too, and keeps the same report.
        std::array<char, 10240> list{};
        QVERIFY(methods_("Importovana", list.data(), static_cast<std::int32_t>(list.size())) != 0);
        QCOMPARE(QByteArray(list.data()), QByteArray("Nacist"));
        QVERIFY(Report().startsWith("6\t" + s + "/20-rozbita.wsdl\t"));

        // The report is of the last listing: with the broken files gone, it is empty.
        for (const char* name : {"20-rozbita.wsdl", "30-doctype.wsdl", "40-vazba.wsdl",
                                 "50-soap-prefix.wsdl", "Vadny-import/casti/rozbity.wsdl"})
            QVERIFY(QFile::remove(Services() + "/" + name));
        QCOMPARE(Interfaces(), QByteArray("Dobra,Mezera,Politika,Importovana,DemoService"));
        QCOMPARE(Report(),
                 QByteArray("6\t" + s + "/Vadny-import/Vadny-import.wsdl\tSoubor WSDL „" + s +
                            "/Vadny-import/Vadny-import.wsdl“ importuje soubor "
                            "„casti/rozbity.wsdl“, který nelze přečíst.\n"));
        QVERIFY(QDir(Services() + "/Vadny-import").removeRecursively());
        QCOMPARE(Interfaces(), QByteArray("Dobra,Mezera,Politika,Importovana,DemoService"));
        QCOMPARE(Report(), QByteArray());
    }

    // Neither field holds a control character: tabs, line breaks, backslashes, other control
    // characters and bytes that are not UTF-8 are written as C escapes; Czech letters stay.
    void escapesAnAwkwardFileName() {
        const QByteArray name = "ř\tx\ny\\z\r\x7F\xFF.wsdl";
        const fs::path path = fs::path(Services().toStdString()) / name.toStdString();
        std::ofstream(path) << "<nedokonceny";
        QVERIFY(fs::is_regular_file(path));
        QCOMPARE(Interfaces(), QByteArray("DemoService"));
        const QByteArray escaped =
            QFile::encodeName(Services()) + "/ř\\tx\\ny\\\\z\\x0D\\x7F\\xFF.wsdl";
        const QByteArray report = Report();
        QVERIFY2(report.startsWith("1\t" + escaped + "\tSoubor WSDL „" + escaped +
                                   "“ není správně utvořený dokument XML (řádek 1): "),
                 report.constData());
        QVERIFY(report.endsWith(".\n"));
        QCOMPARE(report.count('\n'), 1);
        QCOMPARE(report.count('\t'), 2);
    }

    // A services folder that cannot be listed is a line of the report; the samples still list.
    void reportsAnUnreadableFolder() {
        fs::remove_all(Services().toStdString());
        fs::create_symlink(Services().toStdString(), Services().toStdString()); // a loop
        QCOMPARE(Interfaces(), QByteArray("DemoService"));
        QCOMPARE(Report(), "0\t" + Services().toUtf8() + "\tSložku služeb „" + Services().toUtf8() +
                               "“ nelze přečíst.\n");
        QVERIFY(QFile::remove(Services()));
    }

    // The output rule of the optional exports: the whole text or a failure, `needed` told.
    void wholeTextOrFailure() {
        QVERIFY(WriteFile(Services() + "/a.wsdl", "<nedokonceny"));
        QCOMPARE(Interfaces(), QByteArray("DemoService"));
        const QByteArray whole = Report();
        std::int32_t needed = -1;
        QCOMPARE(report_(nullptr, 0, &needed), 0);
        QCOMPARE(needed, whole.size() + 1);
        std::vector<char> small(static_cast<std::size_t>(whole.size()), '#');
        needed = -1;
        QCOMPARE(report_(small.data(), static_cast<std::int32_t>(small.size()), &needed), 0);
        QCOMPARE(needed, whole.size() + 1);
        QCOMPARE(small.front(), '\0');
        std::vector<char> exact(static_cast<std::size_t>(whole.size()) + 1, '#');
        QCOMPARE(report_(exact.data(), static_cast<std::int32_t>(exact.size()), nullptr), 1);
        QCOMPARE(QByteArray(exact.data()), whole);
    }
};

QTEST_GUILESS_MAIN(CatalogueReportTest)
#include "test_catalogue_report.moc"
