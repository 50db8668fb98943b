#pragma once
// Running a program of ours as a user does, for the tests of plomik and of its test command: an
// environment without the password and proxy variables, the user's folders where the test says,
// the input written and the output taken within a time bound; and the demo service on a free port
// of 127.0.0.1 (its WSDL names 18080, which may be taken).

#include "Peers.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace plomik::test {

struct Outcome {
    int status = -1; // -1: did not start, crashed or did not end
    QByteArray out;
    QByteArray err;
};

// The user's folders of one run (XDG_CONFIG_HOME, XDG_DATA_HOME, TMPDIR).
struct UserFolders {
    QString configHome;
    QString dataHome;
    QString temp;
};

// The system's environment without the variables that would change a run behind the test's back
// (the password, proxies), with `folders`, then each "NAME=value" of `extra`.
inline QProcessEnvironment RunEnvironment(const UserFolders& folders,
                                          const QStringList& extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"PLOMIK_PASSWORD", "PLOMIK_PROXY", "http_proxy", "https_proxy",
                             "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folders.configHome);
    env.insert(QStringLiteral("XDG_DATA_HOME"), folders.dataHome);
    env.insert(QStringLiteral("TMPDIR"), folders.temp);
    for (const QString& pair : extra) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        env.insert(pair.left(equals), pair.mid(equals + 1));
    }
    return env;
}

// Starts `process` (set up by the caller) with `program` and `args`, writes `input` and closes
// its standard input, waits `timeoutMs` at most (then kills it), and takes what it wrote.
inline Outcome RunToEnd(QProcess& process, const QString& program, const QStringList& args,
                        const QByteArray& input, int timeoutMs) {
    process.start(program, args);
    Outcome outcome;
    if (!process.waitForStarted(10'000))
        return outcome;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs))
        process.kill();
    process.waitForFinished(5'000);
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    if (process.exitStatus() == QProcess::NormalExit)
        outcome.status = process.exitCode();
    return outcome;
}

// The bundled demo service (proxy/demo) on a free port of 127.0.0.1.
class DemoPeer : public quendarix::peers::Peer {
public:
    DemoPeer() : Peer(QStringLiteral("demo")) {
        Launch([](quint16 port, QString& /*error*/) {
            return std::optional<Command>(
                Command{QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(PLOMIK_SOURCE_DIR "/proxy/demo/demo_service.py"),
                         QStringLiteral("--port"), QString::number(port)},
                        {},
                        nullptr});
        });
    }
    [[nodiscard]] QString Url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(Port()); }
};

} // namespace plomik::test
