/*
 * Runs a local Apache that demands HTTP Digest authentication and either serves one fixed answer
 * or forwards requests to a backend. The constructor stores the options and hands Launch a
 * callback, so Configure finds them ready. Configure checks the options, writes the digest file,
 * the answer and httpd.conf, and returns the command that starts the server. It returns nothing
 * when an option is refused or a file cannot be written.
 */
#include "Peers.h"
#include "Support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

namespace quendarix::peers {

namespace {

constexpr auto kServiceUser = "www-data";
constexpr auto kModules = "/usr/lib/apache2/modules/";

// name, file: the modules this configuration uses (unixd, log_config are built in).
constexpr std::pair<const char*, const char*> kModuleTable[] = {
    {"mpm_event_module", "mod_mpm_event.so"},   {"authn_core_module", "mod_authn_core.so"},
    {"authn_file_module", "mod_authn_file.so"}, {"authz_core_module", "mod_authz_core.so"},
    {"authz_user_module", "mod_authz_user.so"}, {"auth_digest_module", "mod_auth_digest.so"},
    {"alias_module", "mod_alias.so"},           {"mime_module", "mod_mime.so"},
    {"proxy_module", "mod_proxy.so"},           {"proxy_http_module", "mod_proxy_http.so"},
};

} // namespace

ApachePeer::ApachePeer(ApacheOptions options)
    : Peer(QStringLiteral("apache2")), options_(std::move(options)) {
    Launch([this](quint16 port, QString& error) { return Configure(port, error); });
}

// The path goes in last: a further arg() call would take a percent escape in it, such as %20, for
// a placeholder.
QString ApachePeer::Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(Port()).arg(path);
}

std::optional<Peer::Command> ApachePeer::Configure(quint16 port, QString& error) const {
    // Everything below lands inside quoted configuration values.
    static const QRegularExpression plain(QStringLiteral("^[\\x20-\\x7e]*$"));
    // An empty text passes, which lets a missing backend URL through; the realm therefore needs
    // its own check for emptiness.
    const auto quotable = [](const QString& text) {
        return plain.match(text).hasMatch() && !text.contains(QLatin1Char('"')) &&
               !text.contains(QLatin1Char('\\'));
    };
    const auto& user = options_.digestUser;
    if (!detail::CheckCredentials(user.user, user.password, error)) {
        return std::nullopt;
    }
    // The realm is the middle field of a colon-separated digest line, so a colon inside it would
    // shift the fields.
    if (options_.realm.isEmpty() || !quotable(options_.realm) ||
        options_.realm.contains(QLatin1Char(':')) || !quotable(options_.backendUrl) ||
        options_.backendUrl.contains(QLatin1Char(' ')) ||
        !quotable(QString::fromLatin1(options_.answerContentType))) {
        error = QStringLiteral("realm, backend URL and content type must be plain text without "
                               "quotes or backslashes");
        return std::nullopt;
    }
    // The digest file line: user:realm:MD5(user:realm:password).
    const QByteArray ha1 = QCryptographicHash::hash((user.user + QLatin1Char(':') + options_.realm +
                                                     QLatin1Char(':') + user.password)
                                                        .toUtf8(),
                                                    QCryptographicHash::Md5)
                               .toHex();
    // Clients hash with the realm they are sent, so AuthName below must repeat the one used here.
    // User u, realm r and password p give the line "u:r:" plus the 32 hex digits of MD5("u:r:p").
    if (!WriteFile(QStringLiteral("digest"),
                   (user.user + QLatin1Char(':') + options_.realm + QLatin1Char(':')).toUtf8() +
                       ha1 + '\n',
                   error) ||
        !WriteFile(QStringLiteral("answer"), options_.answer, error)) {
        return std::nullopt;
    }
    const QByteArray dir = QFile::encodeName(Folder());
    QByteArray config = "ServerRoot \"/usr/lib/apache2\"\nServerName 127.0.0.1\nListen 127.0.0.1:" +
                        QByteArray::number(port) + "\nPidFile \"" + dir + "/httpd.pid\"\n" +
                        "DefaultRuntimeDir \"" + dir + "\"\nMutex file:" + dir + " default\n" +
                        "ErrorLog \"" + dir + "/logs/error.log\"\nLogLevel warn\n" +
                        "LogFormat \"%h %u %t \\\"%r\\\" %>s %b\" peer\nCustomLog \"" + dir +
                        "/logs/access.log\" peer\n";
    // Apache knows a directive only once its module is loaded, so this loop must stay ahead of the
    // thread, digest and proxy settings below.
    for (const auto& [name, file] : kModuleTable) {
        config += QByteArray("LoadModule ") + name + ' ' + kModules + file + '\n';
    }
    if (detail::RunningAsRoot()) {
        config += QByteArray("User ") + kServiceUser + "\nGroup " + kServiceUser + '\n';
    }
    // One process with 16 threads makes the 16 workers. Location sections are merged after
    // Directory sections, so the Require valid-user for "/" replaces the general denial, and
    // authentication covers both the proxy and the file answer.
    config += "StartServers 1\nServerLimit 1\nThreadsPerChild 16\nMaxRequestWorkers 16\n"
              "TypesConfig /dev/null\nTimeout 600\n"
              "<Directory />\n    AllowOverride None\n    Require all denied\n</Directory>\n"
              "<Location />\n    AuthType Digest\n    AuthName \"" +
              options_.realm.toUtf8() +
              "\"\n    AuthDigestProvider file\n    AuthDigestDomain /\n    AuthUserFile \"" + dir +
              "/digest\"\n    Require valid-user\n</Location>\n";
    // ProxyPass swaps the leading "/" for the backend URL: with a URL ending in /base/, a request
    // for /a goes to /base/a there. The caller's Host header is passed on unchanged.
    if (!options_.backendUrl.isEmpty()) {
        config += "ProxyPreserveHost On\nProxyPass \"/\" \"" + options_.backendUrl.toUtf8() +
                  "\"\nProxyPassReverse \"/\" \"" + options_.backendUrl.toUtf8() + "\"\n";
    } else {
        // One file answers every path and method (the core serves static files to POST too).
        config += "AliasMatch \"^/.*\" \"" + dir +
                  "/answer\"\n<Files \"answer\">\n    ForceType \"" + options_.answerContentType +
                  "\"\n</Files>\n<Directory \"" + dir +
                  "\">\n    Require valid-user\n</Directory>\n";
    }
    if (!WriteFile(QStringLiteral("httpd.conf"), config, error)) {
        return std::nullopt;
    }
    // -DFOREGROUND keeps the started process as the server itself instead of letting it detach.
    return Command{
        QStringLiteral("/usr/sbin/apache2"),
        {QStringLiteral("-f"), Path(QStringLiteral("httpd.conf")), QStringLiteral("-DFOREGROUND")},
        {},
        kServiceUser};
}

} // namespace quendarix::peers
