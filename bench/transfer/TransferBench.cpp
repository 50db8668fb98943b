// Transfer benchmark of the client library: one call with a large request (plain XML, MTOM, and
// the binary file inline as base64) or a large answer, against curl moving the same bytes to the
// same nginx on 127.0.0.1 (/discard reads and drops the body, /large answers a file). Each
// measured program runs in a child process of its own: wall time from fork to exit, peak
// resident memory from wait4. Not a test: timings depend on the machine and its load.
//
//     quendarix_bench_transfer [--runs N] [--sizes 1M,100M,1G] [--work DIR] [--before LIBRARY]
//
// --before runs a kept copy of an earlier library (with its samples folder beside it) in the same
// rounds, for a before-and-after table from one sitting.

#include "Peers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace quendarix::peers;

namespace {

// Typed as qint64 so that products such as 1024 * kMiB are computed in 64 bits; a 32-bit int could
// not hold the sizes used here.
constexpr qint64 kMiB = qint64{1024} * 1024;

// Result of one measured run. The default state means failure, so each early return in Measure
// hands back a sample with `ok` false and zero figures.
struct Sample {
    // Wall time in seconds, as reported by the launcher rather than timed in this process.
    double seconds = 0;
    double peakMiB = 0;
    // True when the launcher delivered a full result and the measured program's own status was 0.
    // A program that ran but failed still has its time and peak filled in, which main uses for a
    // failing curl.
    bool ok = false;
};

// Runs a program to its end through the small launcher: wall time and the program's peak memory.
// Its standard error goes to `errors` (replaced), its standard output nowhere.
Sample Measure(const QStringList& command, const QStringList& environment, const QString& errors) {
    // The launcher hands its figures back through this file. Any earlier one is removed first, so
    // a launcher that dies before writing cannot make the previous run's numbers pass for this
    // run's.
    const QString resultFile = errors + QStringLiteral(".result");
    QFile::remove(resultFile);
    // Argument order for the launcher: its own path as argv[0], the result file, the file for
    // standard error, then the measured command with its arguments.
    std::vector<std::string> strings{QUENDARIX_BENCH_MEASURE, resultFile.toStdString(),
                                     errors.toStdString()};
    strings.reserve(strings.size() + static_cast<std::size_t>(command.size()));
    for (const QString& part : command)
        strings.push_back(part.toStdString());
    // execve wants an array of char pointers ended by a null. The pointers lead into `strings`, so
    // they are taken after its last push_back; growing the vector later could move the strings and
    // leave them dangling.
    std::vector<char*> argv;
    argv.reserve(strings.size() + 1);
    for (std::string& part : strings)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    // The environment is built the same way, and it replaces the inherited one completely: the
    // child sees the pairs passed in and no variable from the caller's shell.
    std::vector<std::string> envStrings;
    envStrings.reserve(static_cast<std::size_t>(environment.size()));
    for (const QString& pair : environment)
        envStrings.push_back(pair.toStdString());
    std::vector<char*> envp;
    envp.reserve(envStrings.size() + 1);
    for (std::string& pair : envStrings)
        envp.push_back(pair.data());
    envp.push_back(nullptr);

    Sample sample;
    // All allocation is done before the fork, so the child has nothing left to do but execve. If
    // that fails, _exit(127) leaves without flushing the stdio buffers copied from the parent,
    // which would print pending table text twice; the 127 is then caught by the exit status check
    // below.
    const pid_t launcher = ::fork();
    if (launcher == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (launcher < 0)
        return sample;
    int status = 0;
    // A signal can interrupt the wait before the launcher has ended, so EINTR repeats the call;
    // otherwise `status` would be read too early.
    while (::waitpid(launcher, &status, 0) < 0 && errno == EINTR) {
    }
    QFile result(resultFile);
    // The launcher's exit status tells whether measuring worked, not whether the measured program
    // succeeded; that comes from the third field of the result.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !result.open(QIODevice::ReadOnly))
        return sample;
    // The result is three fields separated by white space: seconds, peak in KiB, exit status.
    // simplified() drops the closing newline and folds runs of blanks, so split gives exactly
    // three parts, and any other count is treated as a failed measurement.
    const QList<QByteArray> fields = result.readAll().simplified().split(' ');
    if (fields.size() != 3)
        return sample;
    sample.seconds = fields[0].toDouble();
    sample.peakMiB = fields[1].toDouble() / 1024.0; // ru_maxrss is in KiB
    // Set last, after the figures, so `ok` is true only for a sample that is completely filled in.
    sample.ok = fields[2].toInt() == 0;
    return sample;
}

// Takes its own copy because it sorts, leaving the caller's values in round order. An even count
// averages the two middle values: 1, 2, 3, 4 gives (2 + 3) / 2 = 2.5. No values give 0, which
// callers that divide by the result have to check for.
double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Fast reproducible bytes (splitmix64): a gigabyte in a second, not a minute of /dev/urandom.
class Bytes {
public:
    // Fills the block eight bytes at a time and continues the sequence from the previous call. The
    // last word is cut to what is left: for size 10 the first step copies 8 bytes and the second
    // 2, so nothing is written past the end.
    QByteArray Next(qint64 size) {
        QByteArray block(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; i += 8) {
            state_ += 0x9E3779B97F4A7C15ULL;
            quint64 z = state_;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            z ^= z >> 31;
            std::memcpy(block.data() + i, &z,
                        static_cast<std::size_t>(std::min<qint64>(8, size - i)));
        }
        return block;
    }

private:
    // The fixed seed makes every new generator give the same sequence. As WriteFile makes one per
    // file, the binary file and the binary part of the multipart body hold the same bytes.
    quint64 state_ = 0x5EED;
};

// Writes head, generated body and tail, replacing an existing file. The body is made in blocks of
// at most 3 MiB, so memory use stays small even for a gigabyte. A bodySize of 0 skips the loop and
// leaves just head and tail, as for the marked and the small request.
bool WriteFile(const QString& path, const QByteArray& head, qint64 bodySize, const QByteArray& tail,
               bool base64) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(head) < 0)
        return false;
    Bytes random;
    for (qint64 left = bodySize; left > 0;) {
        const qint64 chunk = std::min<qint64>(left, 3 * kMiB);
        // Base64 turns 3 bytes into 4 characters. The byte count is a multiple of 3, so no padding
        // sign appears inside the text, and the extra 3 bytes ensure there are enough characters
        // to cut from: a chunk of 10 takes 10 / 4 * 3 + 3 = 9 bytes, which give 12 characters, cut
        // to 10.
        QByteArray block =
            base64 ? random.Next(chunk / 4 * 3 + 3).toBase64().left(chunk) : random.Next(chunk);
        if (file.write(block) != block.size())
            return false;
        // In both forms the block is exactly `chunk` long, so `left` reaches 0 and the body has
        // exactly the size asked for.
        left -= block.size();
    }
    // QFile buffers its writes, so a full disk may show only when the buffer goes out. Flushing
    // here lets that count as a failure instead of leaving a short file to be measured.
    return file.write(tail) == tail.size() && file.flush();
}

// Used on the standard error file of the run just measured. The next Measure replaces that file,
// so the message has to be fetched before another program is started.
QString FirstLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no message)");
    return QString::fromUtf8(file.readLine()).trimmed();
}

// Whole units by integer division, rounded down: 100 MiB gives "100 MiB", while 1536 MiB passes
// the 1024 MiB limit and gives "1 GiB".
QString SizeName(qint64 bytes) {
    return bytes >= 1024 * kMiB ? QStringLiteral("%1 GiB").arg(bytes / (1024 * kMiB))
                                : QStringLiteral("%1 MiB").arg(bytes / kMiB);
}

// Reads a whole positive number followed by one capital unit letter: "100M" is split into 100 and
// M and gives 104857600 bytes. Without a unit the last digit is taken for it, so "100" parses as
// 10 and is then refused, as are "1g" and "0M".
std::optional<qint64> ParseSize(const QString& text) {
    bool ok = false;
    const qint64 number = text.chopped(1).toLongLong(&ok);
    if (!ok || number <= 0)
        return std::nullopt;
    if (text.endsWith(QLatin1Char('M')))
        return number * kMiB;
    if (text.endsWith(QLatin1Char('G')))
        return number * 1024 * kMiB;
    return std::nullopt;
}

// The smallest service description the calls need. Its service name TransferBench and operation
// Upload are the names passed in callCommon, so they must be changed together. The address in it
// is a placeholder: each row passes a Url of its own.
const char* const kWsdl = R"(<?xml version="1.0"?>
<wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/"
    xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:xsd="http://www.w3.org/2001/XMLSchema"
    xmlns:tns="urn:bench" targetNamespace="urn:bench">
  <wsdl:types><xsd:schema targetNamespace="urn:bench">
    <xsd:element name="Upload" type="xsd:anyType"/></xsd:schema></wsdl:types>
  <wsdl:message name="UploadIn"><wsdl:part name="p" element="tns:Upload"/></wsdl:message>
  <wsdl:portType name="PT"><wsdl:operation name="Upload">
    <wsdl:input message="tns:UploadIn"/></wsdl:operation></wsdl:portType>
  <wsdl:binding name="B" type="tns:PT">
    <soap:binding style="document" transport="http://schemas.xmlsoap.org/soap/http"/>
    <wsdl:operation name="Upload"><soap:operation soapAction="Upload"/>
      <wsdl:input><soap:body use="literal"/></wsdl:input></wsdl:operation></wsdl:binding>
  <wsdl:service name="TransferBench"><wsdl:port name="P" binding="tns:B">
    <soap:address location="http://127.0.0.1:9/"/></wsdl:port></wsdl:service>
</wsdl:definitions>
)";

// The frame of the plain request around its one element of base64 text.
constexpr char kEnvelopeHeadText[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soap:Envelope "
                                     "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                     "<soap:Body><b:Upload xmlns:b=\"urn:bench\"><b:data>";
// Closes, in reverse order, the elements that the head opens. The two are also used without base64
// between them, around the binary marker, around the xop:Include and around nothing at all.
constexpr char kEnvelopeTailText[] = "</b:data></b:Upload></soap:Body></soap:Envelope>";

// One row of the table: the library and curl's ways of moving the same bytes.
struct Row {
    // Case name, printed in the table and in the failure notes.
    QString name;
    QStringList library;                                // parameters Name=Value
    // The position decides the table column: entry 0 is --data-binary and entry 1 is -T. The
    // second may be absent. The label serves only to word the failure notes.
    std::vector<std::pair<QString, QStringList>> curls; // label, curl arguments
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray envelopeHead(kEnvelopeHeadText);
    const QByteArray envelopeTail(kEnvelopeTailText);
    int runs = 5;
    QStringList sizeTexts{QStringLiteral("1M"), QStringLiteral("100M"), QStringLiteral("1G")};
    QString workRoot = QDir::tempPath();
    QString before;
    const QStringList arguments = app.arguments();
    // An option counts only when a value follows it; as the last argument it falls through to the
    // usage text. The ++i inside each branch consumes the value so that it is not read as an
    // option itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--runs") && i + 1 < arguments.size()) {
            // toInt gives 0 for text that is not a number, which the clamp raises to 1. At least
            // one measured round is therefore certain, and the peak lookups further down rely on
            // it.
            runs = std::clamp(arguments[++i].toInt(), 1, 100);
        } else if (argument == QStringLiteral("--sizes") && i + 1 < arguments.size()) {
            sizeTexts = arguments[++i].split(QLatin1Char(','));
        } else if (argument == QStringLiteral("--work") && i + 1 < arguments.size()) {
            workRoot = arguments[++i];
        } else if (argument == QStringLiteral("--before") && i + 1 < arguments.size()) {
            before = arguments[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--runs N (5)] [--sizes 1M,100M,1G] [--work DIR (%s)] "
                         "[--before LIBRARY]\n",
                         argv[0], qPrintable(QDir::tempPath()));
            return 2;
        }
    }
    // All sizes are checked before anything is written or started, so a typing error in the last
    // one does not show up after long runs of the others.
    std::vector<qint64> sizes;
    for (const QString& text : sizeTexts) {
        const auto size = ParseSize(text.trimmed());
        if (!size) {
            std::fprintf(stderr, "not a size: %s (use e.g. 100M or 1G)\n", qPrintable(text));
            return 2;
        }
        sizes.push_back(*size);
    }

    // The largest size needs its files at once: request, binary file, its three quarters for the
    // inline case, the curl copy of the MTOM body, nginx's answer, two answer copies, the staged
    // request. They go when the run ends.
    const qint64 largest = *std::max_element(sizes.begin(), sizes.end());
    // Eight files, each counted at the full size, plus 256 MiB to spare: 1G asks for 8 * 1024 +
    // 256 = 8448 MiB. Only the largest size matters because each size removes its files before the
    // next begins.
    const qint64 needed = largest * 8 + 256 * kMiB;
    struct statvfs disk {};
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. A folder that
    // cannot be queried, for instance because it does not exist, ends in the same message.
    if (::statvfs(QFile::encodeName(workRoot).constData(), &disk) != 0 ||
        static_cast<qint64>(disk.f_bavail) * static_cast<qint64>(disk.f_frsize) < needed) {
        std::fprintf(stderr, "%s needs %lld MiB free for the %s case\n", qPrintable(workRoot),
                     static_cast<long long>(needed / kMiB), qPrintable(SizeName(largest)));
        return 1;
    }
    // Qt replaces the XXXXXX with a unique ending and deletes the folder with its contents when
    // `work` is destroyed, so the early returns below clean up as well.
    QTemporaryDir work(workRoot + QStringLiteral("/quendarix-bench-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(workRoot));
        return 1;
    }
    // XDG_CONFIG_HOME for the measured programs points to the `config` folder inside the work
    // folder, so the service description is placed below that and the user's own configuration
    // stays out of the run. If mkpath fails, opening the file fails next.
    const QString services = work.filePath(QStringLiteral("config/Brelim/services"));
    QDir().mkpath(services);
    QFile wsdl(services + QStringLiteral("/bench.wsdl"));
    if (!wsdl.open(QIODevice::WriteOnly) || wsdl.write(kWsdl) < 0)
        return 1;
    // Closing writes out the buffered text; the programs started later would otherwise find an
    // empty or partial file.
    wsdl.close();
    // No proxy for curl (the library ignores the environment's proxy by itself).
    const QStringList environment{
        QStringLiteral("XDG_CONFIG_HOME=") + work.filePath(QStringLiteral("config")),
        QStringLiteral("HOME=") + work.path(), QStringLiteral("PATH=/usr/bin:/bin"),
        QStringLiteral("LANG=C.UTF-8")};
    const QString curl = QStringLiteral("/usr/bin/curl");
    // --fail turns an HTTP error status into a non-zero exit, without which an error answer would
    // be timed as a success. -sS hides the progress meter but keeps error messages for the notes.
    // The empty Expect header stops curl from asking for a 100 Continue before a large body, which
    // could add waiting time.
    const QStringList curlCommon{curl, QStringLiteral("-sS"), QStringLiteral("--fail"),
                                 QStringLiteral("-H"), QStringLiteral("Expect:")};
    // For the rows whose body is a plain envelope. The MTOM row gives its own headers, as its
    // Content-Type has to carry the multipart boundary.
    const QStringList soapHeaders{QStringLiteral("-H"),
                                  QStringLiteral("Content-Type: text/xml; charset=utf-8"),
                                  QStringLiteral("-H"), QStringLiteral("SOAPAction: \"Upload\"")};
    const QStringList callCommon{QStringLiteral(QUENDARIX_BENCH_CALL),
                                 QStringLiteral(QUENDARIX_LIBRARY_FILE),
                                 QStringLiteral("TransferBench"), QStringLiteral("Method=Upload")};

    // Same command with another library: index 1 is the library path in callCommon, so the order
    // of that list matters here. Without --before the path is empty and this list is not used.
    QStringList beforeCommon = callCommon;
    beforeCommon[1] = before;
    const QString errors = work.filePath(QStringLiteral("stderr.txt"));
    QStringList notes;
    std::printf("Transfer benchmark: %d runs each (median), nginx on 127.0.0.1, files in %s\n\n",
                runs, qPrintable(work.path()));
    // The optional header text adds three columns, matching the three cells that beforeCells adds
    // to each row; both must change together or the table shifts.
    std::printf("| Size | Case |%s Library | Peak | curl --data-binary | Peak | Ratio | curl -T "
                "(streamed) | Peak | Ratio |\n|---|---|%s---|---|---|---|---|---|---|---|\n",
                before.isEmpty() ? "" : " Before | Peak | Ratio to curl -T |",
                before.isEmpty() ? "" : "---|---|---|");
    // Rows can be minutes apart. Flushing here and after each row shows progress even when the
    // output goes to a pipe or a file.
    std::fflush(stdout);

    for (const qint64 size : sizes) {
        // The files of this size: a plain request of exactly `size` bytes (base64 text in one
        // element, as an inline attachment looks), a binary file of `size` bytes for MTOM with
        // the MTOM body curl sends for it, three quarters of it for the inline case (its base64
        // is `size` bytes), and the small request of those two with the marker.
        const QString request = work.filePath(QStringLiteral("request.xml"));
        const QString binary = work.filePath(QStringLiteral("binary.bin"));
        const QString quarterBinary = work.filePath(QStringLiteral("binary-3q.bin"));
        const QString marked = work.filePath(QStringLiteral("marked.xml"));
        const QString multipart = work.filePath(QStringLiteral("multipart.body"));
        const QString small = work.filePath(QStringLiteral("small.xml"));
        const QString answer = work.filePath(QStringLiteral("answer.xml"));
        const QString curlAnswer = work.filePath(QStringLiteral("answer-curl.xml"));
        const QByteArray boundary = "MIMEBoundary_quendarix_0123456789abcdef0123456789abcdef";
        // The cid in xop:Include must equal the Content-ID of the second part, and the root part's
        // Content-ID must equal the `start` value in mtomType, or the parts no longer refer to
        // each other.
        const QByteArray rootPart =
            "--" + boundary +
            "\r\nContent-Type: application/xop+xml; charset=UTF-8; type=\"text/xml\"\r\n"
            "Content-Transfer-Encoding: binary\r\nContent-ID: <root.0@quendarix>\r\n\r\n" +
            envelopeHead +
            "<xop:Include xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" "
            "href=\"cid:binary.0@quendarix\"/>" +
            envelopeTail + "\r\n--" + boundary +
            "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n"
            "Content-ID: <binary.0@quendarix>\r\n\r\n";
        // The line break before a boundary belongs to the boundary, not to the part, so the binary
        // part stays exactly `size` bytes. The two trailing dashes mark the end of the multipart
        // body.
        const QByteArray closing = "\r\n--" + boundary + "--\r\n";
        // The envelope's own bytes are taken off so that the whole request comes to `size`. Head
        // and tail are 206 bytes together, so 1M leaves 1048576 - 206 = 1048370 characters of
        // base64. The smallest size accepted is 1 MiB, so this stays positive.
        const qint64 body = size - envelopeHead.size() - envelopeTail.size();
        // The three-quarter file for 1M is 1048576 / 4 * 3 = 786432 bytes, which base64 turns back
        // into 1048576 characters. The first file that cannot be written ends the benchmark, since
        // any later figure would rest on incomplete input.
        if (!WriteFile(request, envelopeHead, body, envelopeTail, true) ||
            !WriteFile(binary, {}, size, {}, false) ||
            !WriteFile(quarterBinary, {}, size / 4 * 3, {}, false) ||
            !WriteFile(marked, envelopeHead, 0, "<?brelim-binary?>" + envelopeTail, false) ||
            !WriteFile(multipart, rootPart, size, closing, false) ||
            !WriteFile(small, envelopeHead, 0, envelopeTail, false)) {
            std::fprintf(stderr, "cannot write the files in %s\n", qPrintable(work.path()));
            return 1;
        }
        // One server per size, because the length of its large answer is set when it is created.
        // It lives until the end of this pass of the loop.
        NginxPeer nginx({.largeAnswerBytes = size});
        if (!nginx.IsRunning()) {
            std::fprintf(stderr, "nginx did not start: %s\n", qPrintable(nginx.Error()));
            return 1;
        }
        const QString discard = nginx.Url(QStringLiteral("/discard"));
        const QString large = nginx.Url(QStringLiteral("/large"));
        const QString mtomType =
            QStringLiteral("Content-Type: multipart/related; type=\"application/xop+xml\"; "
                           "boundary=\"%1\"; start=\"<root.0@quendarix>\"; start-info=\"text/xml\"")
                .arg(QString::fromLatin1(boundary));
        // Twice the length of the answer, so 1G gives 2147483648. Only the answer row passes it.
        const QString limit = QStringLiteral("MaxMessageSize=%1").arg(size * 2);

        // In each row the library and curl move the same amount of data, but the library starts
        // from the separate input files and builds the message itself, while curl sends a finished
        // body. The answer row has a single curl command, so its -T columns show dashes.
        std::vector<Row> rows{
            {QStringLiteral("request, plain XML"),
             {QStringLiteral("Url=") + discard, QStringLiteral("InputFile=") + request},
             {{QStringLiteral("data"),
               soapHeaders + QStringList{QStringLiteral("--data-binary"),
                                         QLatin1Char('@') + request, discard}},
              {QStringLiteral("T"),
               soapHeaders + QStringList{QStringLiteral("-X"), QStringLiteral("POST"),
                                         QStringLiteral("-T"), request, discard}}}},
            {QStringLiteral("request, MTOM"),
             {QStringLiteral("Url=") + discard, QStringLiteral("InputFile=") + marked,
              QStringLiteral("RequestBinaryFile=") + binary, QStringLiteral("UseMtom=true")},
             {{QStringLiteral("data"),
               {QStringLiteral("-H"), mtomType, QStringLiteral("-H"),
                QStringLiteral("SOAPAction: \"Upload\""), QStringLiteral("--data-binary"),
                QLatin1Char('@') + multipart, discard}},
              {QStringLiteral("T"),
               {QStringLiteral("-H"), mtomType, QStringLiteral("-H"),
                QStringLiteral("SOAPAction: \"Upload\""), QStringLiteral("-X"),
                QStringLiteral("POST"), QStringLiteral("-T"), multipart, discard}}}},
            // curl moves the plain request: the same envelope with the same amount of base64.
            {QStringLiteral("request, binary file inline (base64)"),
             {QStringLiteral("Url=") + discard, QStringLiteral("InputFile=") + marked,
              QStringLiteral("RequestBinaryFile=") + quarterBinary,
              QStringLiteral("UseMtom=false")},
             {{QStringLiteral("data"),
               soapHeaders + QStringList{QStringLiteral("--data-binary"),
                                         QLatin1Char('@') + request, discard}},
              {QStringLiteral("T"),
               soapHeaders + QStringList{QStringLiteral("-X"), QStringLiteral("POST"),
                                         QStringLiteral("-T"), request, discard}}}},
            {QStringLiteral("answer into OutputFile"),
             {QStringLiteral("Url=") + large, QStringLiteral("InputFile=") + small,
              QStringLiteral("OutputFile=") + answer, limit},
             {{QStringLiteral("data"),
               soapHeaders + QStringList{QStringLiteral("--data-binary"), QLatin1Char('@') + small,
                                         QStringLiteral("-o"), curlAnswer, large}}}},
        };

        for (const Row& row : rows) {
            std::vector<double> libraryTimes;
            std::vector<double> libraryPeaks;
            std::vector<double> beforeTimes;
            std::vector<double> beforePeaks;
            bool beforeFailed = false;
            // One list per curl command, in the order of row.curls, so the index `c` means the
            // same in times, peaks and failure flags.
            std::vector<std::vector<double>> curlTimes(row.curls.size());
            std::vector<std::vector<double>> curlPeaks(row.curls.size());
            std::vector<bool> curlFailed(row.curls.size(), false);
            bool libraryFailed = false;
            // One warm-up round, then the measured ones; the library and curl take turns.
            for (int round = 0; round <= runs; ++round) {
                QFile::remove(answer);
                QFile::remove(curlAnswer);
                const Sample library = Measure(callCommon + row.library, environment, errors);
                // Only the first failure of the library in a row adds a note, so a case that fails
                // each time does not repeat its message for every round.
                if (!library.ok && !libraryFailed)
                    notes << QStringLiteral("%1, %2, library: %3")
                                 .arg(SizeName(size), row.name, FirstLine(errors));
                // One failed round marks the whole row as failed, even if the others succeed; a
                // median over a mix of good and failed runs would mislead.
                libraryFailed = libraryFailed || !library.ok;
                if (round > 0) {
                    libraryTimes.push_back(library.seconds);
                    libraryPeaks.push_back(library.peakMiB);
                }
                // The earlier library runs between the current one and curl in each round, so a
                // slow change in the machine's load touches all of them alike. Its failures show
                // in the table cell but add no note.
                if (!before.isEmpty()) {
                    // Each program writes a new answer, not over the last one's.
                    QFile::remove(answer);
                    const Sample earlier = Measure(beforeCommon + row.library, environment, errors);
                    beforeFailed = beforeFailed || !earlier.ok;
                    if (round > 0) {
                        beforeTimes.push_back(earlier.seconds);
                        beforePeaks.push_back(earlier.peakMiB);
                    }
                }
                for (std::size_t c = 0; c < row.curls.size(); ++c) {
                    // curl --data-binary reads the whole file into memory first and gives up at
                    // 1 GiB: once is enough to show it.
                    if (curlFailed[c])
                        continue;
                    const Sample sample =
                        Measure(curlCommon + row.curls[c].second, environment, errors);
                    if (!sample.ok) {
                        notes << QStringLiteral("%1, %2, curl %3: %4")
                                     .arg(SizeName(size), row.name,
                                          row.curls[c].first == QStringLiteral("T")
                                              ? QStringLiteral("-T")
                                              : QStringLiteral("--data-binary"),
                                          FirstLine(errors));
                        curlFailed[c] = true;
                        // Replaces the list with the peak of the failed run, so the table can show
                        // how much memory curl had reached. This holds for the warm-up round too,
                        // where no other peak would be recorded.
                        curlPeaks[c] = {sample.peakMiB};
                        continue;
                    }
                    if (round > 0) {
                        curlTimes[c].push_back(sample.seconds);
                        curlPeaks[c].push_back(sample.peakMiB);
                    }
                }
            }
            const double libraryMedian = Median(libraryTimes);
            // The ratio of the earlier library is to the streamed curl where there is one.
            const std::size_t streamed = row.curls.size() > 1 ? 1 : 0;
            QString beforeCells;
            if (!before.isEmpty()) {
                // This is 0 when curl failed before any measured round, hence the test before
                // dividing below; the ratio then prints as 0.00.
                const double curlMedian = Median(curlTimes[streamed]);
                // These cells go into the row as one piece and stay empty without --before. The
                // peak list has at least one value because every measured round adds one, failed
                // or not, so taking its maximum is valid.
                beforeCells =
                    beforeFailed
                        ? QStringLiteral(" failed | – | – |")
                        : QStringLiteral(" %1 s | %2 MiB | %3× |")
                              .arg(Median(beforeTimes), 0, 'f', 3)
                              .arg(*std::max_element(beforePeaks.begin(), beforePeaks.end()), 0,
                                   'f', 1)
                              .arg(curlMedian > 0 ? Median(beforeTimes) / curlMedian : 0, 0, 'f',
                                   2);
            }
            // The first arg call fills %1 to %3 together, and the following ones each take the
            // lowest number still open, %4 and then %5. Their order must therefore follow the
            // numbering. Times are shown as medians, peaks as the maximum.
            QString line =
                QStringLiteral("| %1 | %2 |%3 %4 | %5 MiB |")
                    .arg(SizeName(size), row.name, beforeCells)
                    .arg(libraryFailed ? QStringLiteral("failed")
                                       : QStringLiteral("%1 s").arg(libraryMedian, 0, 'f', 3))
                    .arg(*std::max_element(libraryPeaks.begin(), libraryPeaks.end()), 0, 'f', 1);
            // Runs over the two curl column groups of the header rather than over row.curls, so a
            // row with one command still gets its full number of cells.
            for (std::size_t c = 0; c < 2; ++c) {
                if (c >= row.curls.size()) {
                    line += QStringLiteral(" – | – | – |");
                    continue;
                }
                const double peak = curlPeaks[c].empty() ? 0
                                                         : *std::max_element(curlPeaks[c].begin(),
                                                                             curlPeaks[c].end());
                // A failed command keeps its peak but gets no time and no ratio, even if some
                // earlier rounds had succeeded.
                if (curlFailed[c]) {
                    line += QStringLiteral(" fails | %1 MiB | – |").arg(peak, 0, 'f', 1);
                    continue;
                }
                const double curlMedian = Median(curlTimes[c]);
                // Above 1 the library is slower than curl: 0.500 s against 0.400 s gives 1.25×. A
                // command that did not fail has at least one measured time, so the median here is
                // not the 0 of an empty list.
                line += QStringLiteral(" %1 s | %2 MiB | %3× |")
                            .arg(curlMedian, 0, 'f', 3)
                            .arg(peak, 0, 'f', 1)
                            .arg(libraryMedian / curlMedian, 0, 'f', 2);
            }
            std::printf("%s\n", qPrintable(line));
            std::fflush(stdout);
        }
        // The same names are used for each size. Removing the files here keeps the disk use at one
        // size's worth, which the free space check counts on; removing one that was not created
        // does no harm.
        for (const QString& file :
             {request, binary, quarterBinary, marked, multipart, small, answer, curlAnswer})
            QFile::remove(file);
    }
    std::printf("\nPeak: the largest peak resident size of one process over the runs. Ratio: "
                "library median / curl median.\n");
    // Printed after the table so that the messages do not break its rows.
    for (const QString& note : notes)
        std::printf("Failed: %s\n", qPrintable(note));
    // Failed programs do not change the exit status; they show in the table and the notes. Status
    // 1 means the set-up failed, 2 that the arguments were wrong.
    return 0;
}
