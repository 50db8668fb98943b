/*
 * Runs a local nginx with optional TLS, client certificates and Basic authentication, which offers
 * fixed test locations (slow, echo, receive, discard) and canned answers served from files. The
 * constructor passes Configure to Launch; Configure builds the server block step by step in one
 * string, writing the files it refers to along the way, then wraps it in the full configuration
 * and returns the start command. MtomAnswer builds a multipart canned answer that can be passed in
 * through the options.
 */
#include "Peers.h"
#include "Support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace quendarix::peers {

namespace {

constexpr auto kEchoModule = "/usr/lib/nginx/modules/ngx_http_echo_module.so";
constexpr auto kWorkerUser = "www-data";

// The text is inserted unescaped, and the result ends up inside single-quoted nginx strings, so it
// must hold no markup characters, single quotes, backslashes or dollar signs.
QByteArray SmallAnswer(const char* text) {
    return SoapEnvelope(SoapVersion::Soap11, QByteArray("<EchoResponse xmlns=\"") +
                                                 kSoapPeerNamespace + "\"><EchoResult>" + text +
                                                 "</EchoResult></EchoResponse>");
}

// A SOAP 1.1 EchoResponse of exactly `bytes` bytes (or its bare frame when smaller), written in
// pieces so that a gigabyte never sits in memory.
bool WriteLargeAnswer(const QString& path, qint64 bytes, QString& error) {
    // The \x01 byte marks where the filler goes. XML does not allow that character, so it cannot
    // be mistaken for part of the envelope.
    const QByteArray frame = SmallAnswer("\x01");
    const auto split = frame.indexOf('\x01');
    const QByteArray head = frame.left(split);
    const QByteArray tail = frame.mid(split + 1);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(head) < 0) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray filler(1 << 20, 'x');
    // With a 300-byte frame and 3000000 bytes wanted, 2999700 are left: two blocks of 1048576 and
    // a last one of 902548. When the frame alone reaches the size, left starts at zero or below
    // and no filler is written.
    for (qint64 left = bytes - head.size() - tail.size(); left > 0; left -= filler.size()) {
        if (file.write(filler.constData(), std::min<qint64>(left, filler.size())) < 0) {
            error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
            return false;
        }
    }
    // QFile buffers its writes, so a full disk may show only at the flush.
    if (file.write(tail) < 0 || !file.flush()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// "return" acts before the access phase, so it would answer without Basic authentication:
// every location that returns does so from a named location that try_files (after the access
// phase) falls through to; the server's root holds no files.
QByteArray AfterAccess(const QByteArray& location, const QByteArray& name, const QByteArray& body) {
    return "        location " + location + " { try_files /.none @" + name + "; }\n" +
           "        location @" + name + " { " + body + " }\n";
}

// A file served for any method at `path`: every request gets 405 and its error page is the file,
// under the wanted status (static files alone would refuse a POST).
QByteArray CannedLocation(const QString& path, int index, const QByteArray& contentType, int status,
                          const QString& file) {
    // The index keeps the location names unique: 3 gives @canned3 and /.canned/3. A POST falls
    // through to @canned3, whose 405 redirects internally to /.canned/3; nginx turns the method
    // into GET there, so the static file is accepted. "internal" hides that address from clients,
    // and the empty types table makes default_type decide the content type.
    const QByteArray inner = "/.canned/" + QByteArray::number(index);
    const QByteArray type = "types { } default_type '" + contentType + "';";
    return AfterAccess("= " + path.toUtf8(), "canned" + QByteArray::number(index),
                       type + " error_page 405 =" + QByteArray::number(status) + " " + inner +
                           "; return 405;") +
           "        location = " + inner + " { internal; " + type + " alias " +
           QFile::encodeName(file) + "; }\n";
}

const char* Protocols(TlsMode mode) {
    switch (mode) {
    case TlsMode::Tls12Only:
        return "TLSv1.2";
    case TlsMode::Tls13Only:
        return "TLSv1.3";
    default:
        return "TLSv1.2 TLSv1.3";
    }
}

} // namespace

// Packs the envelope and its attachments into one multipart/related body for MTOM. Content IDs are
// passed without angle brackets, which are added here: "a@b" is written as <a@b> and referenced
// from the XML as cid:a@b.
CannedAnswer MtomAnswer(const QString& path, SoapVersion version, const QByteArray& rootXml,
                        const std::vector<MimePart>& attachments, int status) {
    // The random part keeps the boundary from turning up inside an attachment.
    const QByteArray boundary = "MIME_boundary_" + detail::RandomToken(24).toLatin1();
    const QByteArray soapType = SoapContentType(version).split(';').front();
    const QByteArray rootId = "root.message@peers.quendarix";
    QByteArray body = "--" + boundary +
                      "\r\nContent-Type: application/xop+xml; charset=UTF-8; type=\"" + soapType +
                      "\"\r\nContent-Transfer-Encoding: binary\r\nContent-ID: <" + rootId +
                      ">\r\n\r\n" + rootXml;
    for (const auto& part : attachments) {
        // The line break before each boundary belongs to the delimiter, not to the part, so binary
        // bodies arrive byte for byte.
        body += "\r\n--" + boundary + "\r\nContent-Type: " + part.contentType +
                "\r\nContent-Transfer-Encoding: binary\r\nContent-ID: <" + part.contentId +
                ">\r\n\r\n" + part.body;
    }
    body += "\r\n--" + boundary + "--\r\n";
    // "start" must repeat the root part's Content-ID, by which a reader finds the envelope. The
    // double quotes pass Configure's content type check, which refuses single ones.
    return {path, body,
            "multipart/related; type=\"application/xop+xml\"; boundary=\"" + boundary +
                "\"; start=\"<" + rootId + ">\"; start-info=\"" + soapType + "\"",
            status};
}

NginxPeer::NginxPeer(NginxOptions options)
    : Peer(QStringLiteral("nginx")), options_(std::move(options)) {
    Launch([this](quint16 port, QString& error) { return Configure(port, error); });
}

QString NginxPeer::Url(const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(options_.tls == TlsMode::Off ? QStringLiteral("http") : QStringLiteral("https"))
        .arg(Port())
        .arg(path);
}

std::optional<Peer::Command> NginxPeer::Configure(quint16 port, QString& error) const {
    static const QRegularExpression plainPath(QStringLiteral("^/[A-Za-z0-9/._~-]*$"));
    static const QRegularExpression plainType(QStringLiteral("^[\\x20-\\x7e]+$"));
    const QByteArray dir = QFile::encodeName(Folder());
    // QFile creates no folders, so this one must exist before WriteLargeAnswer opens canned/large.
    QDir(Folder()).mkpath(QStringLiteral("canned"));

    // The listen directive is left open: the TLS branch ends it with " ssl;", the other with ";".
    QByteArray server = "        listen 127.0.0.1:" + QByteArray::number(port);
    if (options_.tls != TlsMode::Off) {
        if (options_.certificates == nullptr || !options_.certificates->IsValid()) {
            error = QStringLiteral("a TLS listener needs valid test certificates");
            return std::nullopt;
        }
        const auto& certs = *options_.certificates;
        server += " ssl;\n        ssl_certificate " +
                  QFile::encodeName(certs.ServerCertificateFile()) +
                  ";\n        ssl_certificate_key " + QFile::encodeName(certs.ServerKeyFile()) +
                  ";\n        ssl_protocols " + Protocols(options_.tls) + ";\n";
        // With this setting a client without a certificate still completes the handshake and then
        // gets status 400 from nginx, not a TLS error.
        if (options_.requireClientCertificate) {
            server += "        ssl_verify_client on;\n        ssl_verify_depth 2;\n"
                      "        ssl_client_certificate " +
                      QFile::encodeName(certs.CaFile()) + ";\n";
        }
    } else {
        server += ";\n";
        if (options_.requireClientCertificate) {
            error = QStringLiteral("a client certificate needs a TLS listener");
            return std::nullopt;
        }
    }
    if (options_.basicAuth) {
        if (!detail::CheckCredentials(options_.basicAuth->user, options_.basicAuth->password,
                                      error)) {
            return std::nullopt;
        }
        const auto hash = detail::HashPassword(options_.basicAuth->password, error);
        if (!hash || !WriteFile(QStringLiteral("htpasswd"),
                                options_.basicAuth->user.toUtf8() + ':' + *hash + '\n', error)) {
            return std::nullopt;
        }
        // Set at server level, so the locations below inherit it.
        server += "        auth_basic \"Quendarix peers\";\n        auth_basic_user_file " + dir +
                  "/htpasswd;\n";
    }
    // Exact "=" locations win over the pattern, and the pattern over "/", which answers 404 for
    // the rest. /slow/3 waits three seconds before its answer. The echo directives produce content
    // after the access phase, so these locations need no AfterAccess.
    server +=
        "        root " + dir + "/no-files;\n" +
        "        location / { try_files /.none =404; }\n"
        "        location ~ ^/slow/([0-9]+)$ { echo_sleep $1; echo -n '" +
        SmallAnswer("slow") +
        "'; }\n"
        "        location = /echo { echo_read_request_body; echo_request_body; }\n"
        "        location = /receive { echo_read_request_body; echo -n '" +
        SmallAnswer("received") + "'; }\n" +
        // return's own discarding answers "Expect: 100-continue" and reads the whole body.
        AfterAccess("= /discard", "discard", "return 200 '" + SmallAnswer("discarded") + "';");

    int index = 0;
    if (options_.largeAnswerBytes > 0) {
        const QString file = Path(QStringLiteral("canned/large"));
        if (!WriteLargeAnswer(file, options_.largeAnswerBytes, error)) {
            return std::nullopt;
        }
        server += CannedLocation(QStringLiteral("/large"), index++,
                                 SoapContentType(SoapVersion::Soap11), 200, file);
    }
    // The index runs on from the large answer: with one, the first entry here is canned/1, without
    // it canned/0. Paths must differ from each other and from the fixed locations such as /echo,
    // since nginx refuses a duplicate location.
    for (const auto& answer : options_.answers) {
        // Paths and types are written into the configuration: plain characters only.
        if (!plainPath.match(answer.path).hasMatch() ||
            answer.path.startsWith(QStringLiteral("/."))) {
            // Paths that start with "/." are kept for the internal /.canned/ locations and the
            // /.none probe.
            error = QStringLiteral("canned answer path %1: use /, letters, digits and ._~-")
                        .arg(answer.path);
            return std::nullopt;
        }
        // The type is written between single quotes, where a quote would end the string and a
        // backslash would start an escape.
        if (!plainType.match(QString::fromLatin1(answer.contentType)).hasMatch() ||
            answer.contentType.contains('\'') || answer.contentType.contains('\\') ||
            answer.status < 200 || answer.status > 599) {
            error = QStringLiteral("canned answer %1: bad content type or status").arg(answer.path);
            return std::nullopt;
        }
        const QString file = Path(QStringLiteral("canned/%1").arg(index));
        if (!WriteFile(QStringLiteral("canned/%1").arg(index), answer.body, error)) {
            return std::nullopt;
        }
        server += CannedLocation(answer.path, index++, answer.contentType, answer.status, file);
    }

    // load_module has to come before the events block, and without it the echo directives are
    // unknown. The temporary paths keep nginx inside its own folder, and a client_max_body_size of
    // 0 lifts the limit on request bodies.
    const QByteArray config =
        "daemon off;\nworker_processes 1;\npid " + dir + "/nginx.pid;\nerror_log " + dir +
        "/logs/error.log info;\nload_module " + kEchoModule + ";\n" +
        (detail::RunningAsRoot() ? QByteArray("user ") + kWorkerUser + ";\n" : QByteArray()) +
        "events { worker_connections 256; }\nhttp {\n    access_log " + dir +
        "/logs/access.log;\n    client_body_temp_path " + dir +
        "/temp/body;\n    proxy_temp_path " + dir + "/temp/proxy;\n    fastcgi_temp_path " + dir +
        "/temp/fastcgi;\n    uwsgi_temp_path " + dir + "/temp/uwsgi;\n    scgi_temp_path " + dir +
        "/temp/scgi;\n    client_max_body_size 0;\n    server_tokens off;\n"
        "    types { }\n    default_type 'text/xml; charset=utf-8';\n    server {\n" +
        server + "    }\n}\n";
    // nginx creates the last folder of each temporary path itself, such as temp/body, but not its
    // parent.
    if (!QDir(Folder()).mkpath(QStringLiteral("temp")) ||
        !WriteFile(QStringLiteral("nginx.conf"), config, error)) {
        return std::nullopt;
    }
    // -e: the error log before the configuration is read, else nginx tries /var/log/nginx.
    return Command{QStringLiteral("/usr/sbin/nginx"),
                   {QStringLiteral("-p"), Folder(), QStringLiteral("-c"),
                    Path(QStringLiteral("nginx.conf")), QStringLiteral("-e"),
                    Path(QStringLiteral("logs/error.log"))},
                   {},
                   kWorkerUser};
}

} // namespace quendarix::peers
