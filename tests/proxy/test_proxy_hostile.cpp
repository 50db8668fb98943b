// Hostile answers and files through the real shared object: bytes in a byte order libxml2 cannot
// decode (as an answer at any status, as the root part of an MTOM answer, as a request or ticket
// file), an MTOM answer that includes one attachment over and over, FIFOs given as input files,
// and a link, a FIFO or a setuid file at the output path. Servers are nginx's canned answers on
// 127.0.0.1; nothing here may crash, hang or write where it should not.

#include "CallClient.h"
#include "Peers.h"
#include "ProxyTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace quendarix::peers;
using namespace quendarix::test;

namespace {

constexpr auto kXopNs = "http://www.w3.org/2004/08/xop/include";
constexpr auto kEchoRequest = "<p:Echo xmlns:p=\"urn:test\"/>";

// A document in one of the two UCS-4 byte orders libxml2 has no decoder for: 2143 begins
// 00 00 3C 00, 3412 begins 00 3C 00 00.
QByteArray UnsupportedUcs4(const QByteArray& order) {
    QByteArray bytes;
    for (const char c : QByteArray("<?xml version=\"1.0\"?><a/>")) {
        QByteArray unit(4, '\0');
        unit[order == "2143" ? 2 : 1] = c;
        bytes += unit;
    }
    return bytes;
}

QByteArray Include(const QByteArray& contentId) {
    return "<xop:Include xmlns:xop=\"" + QByteArray(kXopNs) + "\" href=\"cid:" + contentId + "\"/>";
}

// Releases a reader that blocks in open() on a FIFO, should one do so: after `patience` it opens
// the FIFO's writing end (which lets the reader's open() return) and notes that it had to.
class FifoRelease {
public:
    FifoRelease(QString fifo, std::chrono::milliseconds patience)
        : fifo_(std::move(fifo)), thread_([this, patience] { Run(patience); }) {}
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;
    ~FifoRelease() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    [[nodiscard]] bool Released() const { return released_; }

private:
    void Run(std::chrono::milliseconds patience) {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, patience, [this] { return done_; }))
            return;
        // Bounded: the reader is released within a few tries, or there is none.
        for (int i = 0; i < 100 && !done_; ++i) {
            const int fd = ::open(QFile::encodeName(fifo_).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                released_ = true;
                ::close(fd);
            }
            wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
        }
    }

    QString fifo_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> released_ = false;
    std::thread thread_;
};

} // namespace

class HostileTest : public QObject {
    Q_OBJECT

    CallFolders folders_;
    std::unique_ptr<Client> client_;
    std::unique_ptr<NginxPeer> nginx_;

    QString Fifo() {
        QString path = folders_.NextPath(QStringLiteral("fifo%1"));
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
            qFatal("cannot make the FIFO %s", qPrintable(path));
        return path;
    }

    Outcome Call(const QString& path, Params more = {}) {
        more.insert(QStringLiteral("Method"), QStringLiteral("Echo"));
        more.insert(QStringLiteral("Url"), nginx_->Url(path));
        if (!more.contains(QStringLiteral("InputFile")))
            more.insert(QStringLiteral("RequestData"), QString::fromLatin1(kEchoRequest));
        return client_->Call(more);
    }

private slots:
    void initTestCase() {
        client_ = folders_.LoadClient();
        QVERIFY2(client_->IsLoaded(), dlerror());
        QVERIFY(quendarix::test::WriteWsdl(folders_.Services() + QStringLiteral("/hostile.wsdl"),
                                           "HostileService", "http://127.0.0.1:9/", false,
                                           {{"Echo", "urn:test/Echo"}}));
        QVERIFY(client_->Choose("HostileService"));

        NginxOptions options;
        for (const char* order : {"2143", "3412"}) {
            const QString name = QString::fromLatin1(order);
            options.answers.push_back({QStringLiteral("/ucs4-%1/200").arg(name),
                                       UnsupportedUcs4(order), "text/xml", 200});
            options.answers.push_back({QStringLiteral("/ucs4-%1/500").arg(name),
                                       UnsupportedUcs4(order), "text/xml", 500});
            CannedAnswer mtom = MtomAnswer(QStringLiteral("/ucs4-%1/mtom").arg(name),
                                           SoapVersion::Soap11, UnsupportedUcs4(order), {});
            options.answers.push_back(mtom);
        }
        // One attachment of 16 KiB included 1,000 times: under the default 64 KiB limit on the
        // wire, 22 MB inline.
        QByteArray includes;
        for (int i = 0; i < 1000; ++i)
            includes += "<xop:Include href=\"cid:a@x\"/>";
        options.answers.push_back(MtomAnswer(
            QStringLiteral("/bomb"), SoapVersion::Soap11,
            SoapEnvelope(SoapVersion::Soap11, "<p:R xmlns:p=\"urn:test\" xmlns:xop=\"" +
                                                  QByteArray(kXopNs) + "\">" + includes + "</p:R>"),
            {{"a@x", "application/octet-stream", QByteArray(qsizetype{16} * 1024, 'A')}}));
        // The same part named twice is fine as files: both includes name the one file.
        options.answers.push_back(MtomAnswer(
            QStringLiteral("/twice"), SoapVersion::Soap11,
            SoapEnvelope(SoapVersion::Soap11, "<p:R xmlns:p=\"urn:test\"><p:x>" + Include("a@x") +
                                                  "</p:x><p:y>" + Include("a@x") + "</p:y></p:R>"),
            {{"a@x", "application/octet-stream", "data"}}));
        options.answers.push_back(
            {QStringLiteral("/ok"),
             SoapEnvelope(SoapVersion::Soap11, "<p:EchoResponse xmlns:p=\"urn:test\"/>")});
        nginx_ = std::make_unique<NginxPeer>(options);
        QVERIFY2(nginx_->IsRunning(), qPrintable(nginx_->Error()));
    }

    // ---- Bytes libxml2 has no decoder for ------------------------------------------------------

    void undecodableAnswer_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("status");
        for (const char* order : {"2143", "3412"}) {
            const QString name = QString::fromLatin1(order);
            QTest::addRow("UCS-4 %s, HTTP 200", order)
                << QStringLiteral("/ucs4-%1/200").arg(name) << QByteArray("odpoved-chyba") << 200;
            QTest::addRow("UCS-4 %s, HTTP 500", order)
                << QStringLiteral("/ucs4-%1/500").arg(name) << QByteArray("http-chyba") << 500;
            QTest::addRow("UCS-4 %s, MTOM root part", order)
                << QStringLiteral("/ucs4-%1/mtom").arg(name) << QByteArray("odpoved-chyba") << 200;
        }
    }

    // An answer that cannot be decoded is reported as what it is; the process lives on.
    void undecodableAnswer() {
        QFETCH(QString, path);
        QFETCH(QByteArray, type);
        QFETCH(int, status);
        const Outcome outcome = Call(path, {{"OutputFile", folders_.WorkPath("answer.xml")}});
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.type, type);
        QCOMPARE(outcome.code, status);
        if (type == "odpoved-chyba")
            QVERIFY2(outcome.message.contains(QStringLiteral("XML")), outcome.Describe());
    }

    void undecodableFile_data() {
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QByteArray>("order");
        for (const char* order : {"2143", "3412"}) {
            QTest::addRow("request file, UCS-4 %s", order) << "InputFile" << QByteArray(order);
            QTest::addRow("ticket file, UCS-4 %s", order) << "TicketFile" << QByteArray(order);
        }
    }

    // A request or ticket file that cannot be decoded is refused before anything is sent.
    void undecodableFile() {
        QFETCH(QString, parameter);
        QFETCH(QByteArray, order);
        const QString file = folders_.File(UnsupportedUcs4(order));
        Params params{{parameter, file}};
        if (parameter != QStringLiteral("InputFile"))
            params.insert(QStringLiteral("RequestData"), QString::fromLatin1(kEchoRequest));
        const Outcome outcome = Call(QStringLiteral("/echo"), params);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.type, QByteArray("vstup-chyba"));
        QVERIFY2(outcome.message.contains(file), outcome.Describe());
        QVERIFY2(!nginx_->Log().contains(QStringLiteral("POST /echo")), qPrintable(nginx_->Log()));
    }

    // ---- MTOM output bomb
    // ------------------------------------------------------------------------

    // Inline, an attachment is put in the document once: a second include of the same part fails
    // the answer, and the previous output stays.
    void mtomPartInlinedOnce() {
        const QString folder = folders_.NewFolder();
        const QString output = folder + QStringLiteral("/odpoved.xml");
        QFile previous(output);
        QVERIFY(previous.open(QIODevice::WriteOnly) && previous.write("previous answer") == 15);
        previous.close();
        for (const char* path : {"/bomb", "/twice"}) {
            const Outcome outcome = Call(QString::fromLatin1(path), {{"OutputFile", output}});
            QCOMPARE(outcome.type, QByteArray("odpoved-chyba"));
            QCOMPARE(outcome.code, 200);
            QVERIFY2(outcome.message.contains(QStringLiteral("a@x")) &&
                         outcome.message.contains(QStringLiteral("vícekrát")),
                     outcome.Describe());
            QCOMPARE(ReadFile(output), QByteArray("previous answer"));
            QCOMPARE(folders_.Listing(folder), QStringList{QStringLiteral("odpoved.xml")});
        }
        // As files, every include names the one saved file: nothing grows.
        const Outcome outcome =
            Call(QStringLiteral("/bomb"), {{"OutputFile", output}, {"UseMtomFiles", "true"}});
        QVERIFY2(outcome.ok, outcome.Describe());
        QVERIFY(QFileInfo(output).size() < qint64{1024} * 1024);
        QCOMPARE(ReadFile(folder + QStringLiteral("/odpoved-a")),
                 QByteArray(qsizetype{16} * 1024, 'A'));
    }

    // ---- FIFOs
    // -----------------------------------------------------------------------------------

    void fifoAsInputFile_data() {
        QTest::addColumn<QString>("parameter");
        QTest::newRow("request file") << "InputFile";
        QTest::newRow("ticket file") << "TicketFile";
        QTest::newRow("binary data file") << "RequestBinaryFile";
        QTest::newRow("certificate file") << "CertificateFile";
    }

    // Refused at once as not a regular file; the call never waits for a writer.
    void fifoAsInputFile() {
        QFETCH(QString, parameter);
        const QString fifo = Fifo();
        Params params{{parameter, fifo}};
        if (parameter == QStringLiteral("RequestBinaryFile"))
            params.insert(QStringLiteral("InputFile"),
                          folders_.File("<p:Echo xmlns:p=\"urn:test\"><?brelim-binary?></p:Echo>"));
        QElapsedTimer timer;
        timer.start();
        Outcome outcome;
        {
            const FifoRelease release(fifo, std::chrono::seconds(5));
            outcome = Call(QStringLiteral("/echo"), params);
            QVERIFY2(!release.Released(), "the call blocked in open() on the FIFO");
        }
        QVERIFY(timer.elapsed() < 5000);
        QCOMPARE(outcome.type, QByteArray("vstup-chyba"));
        QVERIFY2(outcome.message.contains(fifo), outcome.Describe());
        QVERIFY2(outcome.message.contains(QStringLiteral("není běžný soubor")), outcome.Describe());
    }

    // ---- The output file
    // -------------------------------------------------------------------------

    // A link at "OutputFile" is replaced by the answer; the file it pointed at stays as it was.
    void outputLinkReplacedNotFollowed() {
        const QString folder = folders_.NewFolder();
        const QString target = folders_.File("the link's target");
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 06755) == 0 ||
                ::chmod(QFile::encodeName(target).constData(), 0755) == 0);
        const QString output = folder + QStringLiteral("/odpoved.xml");
        QVERIFY(QFile::link(target, output));
        const Outcome outcome = Call(QStringLiteral("/ok"), {{"OutputFile", output}});
        QVERIFY2(outcome.ok, outcome.Describe());
        QCOMPARE(ReadFile(target), QByteArray("the link's target"));
        const QFileInfo written(output);
        QVERIFY(!written.isSymLink());
        QVERIFY(ReadFile(output).contains("EchoResponse"));
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(output).constData(), &info), 0);
        // A new file's mode, nothing of the target's: no execute, setuid or setgid bits.
        QCOMPARE(info.st_mode & 07111, mode_t{0});
    }

    // An existing file keeps its permissions, never its setuid, setgid or sticky bits.
    void outputKeepsPermissionsOnly() {
        const QString output = folders_.File("old");
        QVERIFY(::chmod(QFile::encodeName(output).constData(), 07750) == 0);
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(output).constData(), &before), 0);
        const Outcome outcome = Call(QStringLiteral("/ok"), {{"OutputFile", output}});
        QVERIFY2(outcome.ok, outcome.Describe());
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(output).constData(), &after), 0);
        QCOMPARE(after.st_mode & 0777, before.st_mode & 0777);
        QCOMPARE(after.st_mode & 07000, mode_t{0});
    }

    // A FIFO at "OutputFile" is refused before the request goes out and stays a FIFO.
    void outputFifoRefused() {
        const QString fifo = Fifo();
        const Outcome outcome = Call(QStringLiteral("/echo"), {{"OutputFile", fifo}});
        QCOMPARE(outcome.type, QByteArray("vstup-chyba"));
        QVERIFY2(outcome.message.contains(fifo) &&
                     outcome.message.contains(QStringLiteral("není běžný soubor")),
                 outcome.Describe());
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
        QVERIFY2(!nginx_->Log().contains(QStringLiteral("POST /echo")), qPrintable(nginx_->Log()));
        // No temporary file is left beside it.
        QCOMPARE(QDir(folders_.WorkFolder())
                     .entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
                 QStringList{});
    }
};

QTEST_GUILESS_MAIN(HostileTest)
#include "test_proxy_hostile.moc"
