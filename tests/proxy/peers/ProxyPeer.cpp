/*
 * Runs tinyproxy or squid as a forward proxy, the kind being fixed at construction. The
 * constructor passes Configure to Launch, which calls it once per attempt with that attempt's
 * port; it writes the configuration files and returns the command line. serviceName_ links start
 * and cleanup: squid is started under it, and the destructor finds squid's shared memory by it
 * once the process is stopped.
 */
#include "Peers.h"
#include "Support.h"

#include <QDir>
#include <QFile>

#include <sys/mman.h>

namespace quendarix::peers {

namespace {
// Serves both as squid's cache_effective_user and as the user the folder is handed to; the two
// must agree, or squid could not write its logs there.
constexpr auto kSquidUser = "proxy";
constexpr auto kSharedMemory = "/dev/shm";
} // namespace

// The base is initialised first, so options.kind is read before options is moved from. Launch
// waits for the body because Configure needs options_ and serviceName_; its result shows through
// IsRunning() and Error().
ProxyPeer::ProxyPeer(ProxyOptions options)
    : Peer(options.kind == ProxyKind::Squid ? QStringLiteral("squid")
                                            : QStringLiteral("tinyproxy")),
      options_(std::move(options)),
      serviceName_(QStringLiteral("quendarix") + detail::RandomToken(12)) {
    Launch([this](quint16 port, QString& error) { return Configure(port, error); });
}

ProxyPeer::~ProxyPeer() {
    // The base destructor would stop squid only after this body, too late for the cleanup below,
    // which needs the process gone.
    Stop();
    if (options_.kind != ProxyKind::Squid) {
        return;
    }
    // Killed squid leaves its shared memory segments ("<service name>-cf__*.shm") behind.
    const QDir shm(QString::fromLatin1(kSharedMemory));
    // The random token in the name limits the match to this peer's segments. shm_unlink wants the
    // name with a leading slash and without the /dev/shm folder, as in "/quendarixabc-cf__x.shm".
    for (const auto& name : shm.entryList({serviceName_ + QStringLiteral("-*")}, QDir::Files)) {
        ::shm_unlink(QFile::encodeName(QLatin1Char('/') + name).constData());
    }
}

QString ProxyPeer::Address() const {
    return QStringLiteral("127.0.0.1:%1").arg(Port());
}

QString ProxyPeer::Url() const {
    return QStringLiteral("http://") + Address();
}

std::optional<Peer::Command> ProxyPeer::Configure(quint16 port, QString& error) const {
    const auto& auth = options_.basicAuth;
    // Checked before anything is written, because a space or line break in a credential would
    // change the meaning of a configuration line.
    if (auth && !detail::CheckCredentials(auth->user, auth->password, error)) {
        return std::nullopt;
    }
    const QByteArray dir = QFile::encodeName(Folder());
    if (options_.kind == ProxyKind::Tinyproxy) {
        // No ConnectPort lines: CONNECT goes to any port. Logs go to the console (-d).
        QByteArray config = "Port " + QByteArray::number(port) +
                            "\nListen 127.0.0.1\nTimeout 600\nMaxClients 64\nLogLevel Info\n"
                            "Allow 127.0.0.1\nDisableViaHeader Yes\n";
        // Only root can switch users, so the lines are left out otherwise and tinyproxy keeps the
        // user of the test.
        if (detail::RunningAsRoot()) {
            config += "User nobody\nGroup nogroup\n";
        }
        if (auth) {
            config += "BasicAuth " + auth->user.toUtf8() + ' ' + auth->password.toUtf8() + '\n';
        }
        if (!WriteFile(QStringLiteral("tinyproxy.conf"), config, error)) {
            return std::nullopt;
        }
        // orderlyStop is left at its default, true, so tinyproxy gets SIGTERM first.
        return Command{
            QStringLiteral("/usr/bin/tinyproxy"),
            {QStringLiteral("-d"), QStringLiteral("-c"), Path(QStringLiteral("tinyproxy.conf"))},
            {},
            nullptr};
    }

    // squid: no cache, no pinger (it would outlive squid), CONNECT to any port. The ACLs are not
    // named "localhost": squid predefines that name.
    QByteArray config = "http_port 127.0.0.1:" + QByteArray::number(port) + "\npid_filename " +
                        dir + "/squid.pid\ncache_log " + dir +
                        "/logs/cache.log\naccess_log stdio:" + dir +
                        "/logs/access.log\ncache_store_log none\ncache deny all\ncache_mem 8 MB\n"
                        "coredump_dir " +
                        dir +
                        "\nnetdb_filename none\npinger_enable off\n"
                        "shutdown_lifetime 0 seconds\nvisible_hostname quendarix-peer\n"
                        "acl peer_clients src 127.0.0.1/32\n";
    if (detail::RunningAsRoot()) {
        config += QByteArray("cache_effective_user ") + kSquidUser + '\n';
    }
    if (auth) {
        const auto hash = detail::HashPassword(auth->password, error);
        // The file is written only when hashing succeeded; either failure leaves its reason in
        // error. It holds one line, "user:hash", never the plain password.
        if (!hash ||
            !WriteFile(QStringLiteral("passwd"), auth->user.toUtf8() + ':' + *hash + '\n', error)) {
            return std::nullopt;
        }
        // Two ACLs on one http_access line must both match: a local client that also has valid
        // credentials.
        config += "auth_param basic program /usr/lib/squid/basic_ncsa_auth " + dir +
                  "/passwd\nauth_param basic realm Quendarix peers\n"
                  "auth_param basic children 2 startup=1\nacl peer_users proxy_auth REQUIRED\n"
                  "http_access allow peer_clients peer_users\n";
    } else {
        config += "http_access allow peer_clients\n";
    }
    // Must stay last: squid applies the first http_access line that matches, so this one catches
    // what the lines above did not allow.
    config += "http_access deny all\n";
    if (!WriteFile(QStringLiteral("squid.conf"), config, error)) {
        return std::nullopt;
    }
    // With -N squid stays in the foreground as the process QProcess started; as a daemon it would
    // detach and look like an early exit to Launch.
    return Command{QStringLiteral("/usr/sbin/squid"),
                   {QStringLiteral("-N"), QStringLiteral("-n"), serviceName_, QStringLiteral("-f"),
                    Path(QStringLiteral("squid.conf"))},
                   {},
                   kSquidUser,
                   // An orderly stop takes squid 2 s; without a cache it has nothing to save.
                   false};
}

} // namespace quendarix::peers
