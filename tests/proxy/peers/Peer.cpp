/*
 * Runs one external server per Peer as a child process working in a temporary folder. Launch takes
 * a free port, lets the derived class's callback write the configuration and name the command,
 * starts it and polls the port until a connection succeeds. Each attempt sets port_, process_,
 * pid_ and orderlyStop_, which the polling and Stop then read. Failures are not thrown: they end
 * up as text in error_, and a failed launch leaves process_ empty.
 */
#include "Peers.h"
#include "Support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace quendarix::peers {

namespace {

constexpr int kAttempts = 3;
constexpr int kStopTimeoutMs = 5'000;
// Counts QString characters from the end of the joined log, so with several files the last ones by
// name survive the cut: console.log before access.log.
constexpr qsizetype kErrorLogTail = 4'000;

QString FolderTemplate(const QString& name) {
    // As root the servers drop to a service user, who must be able to reach the folder: /tmp is
    // open to everyone, a TMPDIR of root's may not be.
    const QString base = detail::RunningAsRoot() ? QStringLiteral("/tmp") : QDir::tempPath();
    // QTemporaryDir replaces the XXXXXX with random characters, so two peers of the same name get
    // separate folders.
    return base + QStringLiteral("/quendarix-") + name + QStringLiteral("-XXXXXX");
}

} // namespace

quint16 FreePort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    // The listener closes on return, so another process can take the port before the server binds
    // it; the retry in Launch covers that gap.
    return server.serverPort();
}

Credentials RandomCredentials(const QString& user) {
    return {user, detail::RandomToken(24)};
}

Peer::Peer(const QString& name) : name_(name), dir_(FolderTemplate(name)) {}

Peer::~Peer() {
    // Must come before dir_ is destroyed, since that removes the folder the server works in.
    Stop();
}

bool Peer::IsRunning() const {
    // Without an event loop state() alone can be stale; waiting 0 ms makes QProcess notice an exit
    // that has already happened.
    return process_ && process_->state() == QProcess::Running && !process_->waitForFinished(0);
}

QString Peer::Log() const {
    QString text;
    const QDir logs(Path(QStringLiteral("logs")));
    for (const auto& name : logs.entryList(QDir::Files, QDir::Name)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            text += QStringLiteral("== %1 ==\n").arg(name) + QString::fromUtf8(file.readAll());
        }
    }
    return text;
}

bool Peer::WriteFile(const QString& name, const QByteArray& content, QString& error) const {
    QFile file(Path(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size()) {
        error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

bool Peer::Launch(const Prepare& prepare) {
    static const QRegularExpression plainPath(QStringLiteral("^[A-Za-z0-9/._-]+$"));
    if (!dir_.isValid()) {
        error_ = QStringLiteral("%1: cannot create a temporary folder: %2")
                     .arg(name_, dir_.errorString());
        return false;
    }
    // The folder's path is written into configuration files unquoted by some servers.
    if (!plainPath.match(dir_.path()).hasMatch()) {
        error_ = QStringLiteral("%1: the temporary folder %2 has characters a server configuration "
                                "cannot take; set TMPDIR to a plain path")
                     .arg(name_, dir_.path());
        return false;
    }
    QDir(dir_.path()).mkpath(QStringLiteral("logs"));
    QString why;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // A new port per attempt means prepare runs again too, so the configuration names the port
        // now in use.
        port_ = FreePort();
        if (port_ == 0) {
            error_ = QStringLiteral("%1: no free port on 127.0.0.1").arg(name_);
            return false;
        }
        QString problem;
        const auto command = prepare(port_, problem);
        // The folder is handed over only after prepare has written its files into it. A failure of
        // either step ends the launch, as another port would not cure it.
        if (!command || !detail::HandOver(dir_.path(), command->runAs, problem)) {
            error_ = name_ + QStringLiteral(": ") + problem;
            return false;
        }
        process_ = std::make_unique<QProcess>();
        auto environment = QProcessEnvironment::systemEnvironment();
        // Splits at the first '=', so the value may hold more of them: "A=b=c" sets A to "b=c". An
        // inherited variable of that name is replaced.
        for (const auto& pair : command->environment) {
            const auto eq = pair.indexOf(QLatin1Char('='));
            environment.insert(pair.left(eq), pair.mid(eq + 1));
        }
        process_->setProcessEnvironment(environment);
        process_->setWorkingDirectory(dir_.path());
        process_->setStandardInputFile(QProcess::nullDevice());
        // Both streams append to one file, so neither overwrites the other and the output of
        // earlier attempts stays in the log.
        process_->setStandardOutputFile(Path(QStringLiteral("logs/console.log")),
                                        QIODevice::Append);
        process_->setStandardErrorFile(Path(QStringLiteral("logs/console.log")), QIODevice::Append);
        // Runs in the child between fork and exec, where only async-signal-safe calls are allowed:
        // no allocation and no Qt here.
        process_->setChildProcessModifier([] {
            // Its own process group, so that its workers can be stopped with it; and a stop
            // signal should this test process die first.
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
        process_->start(command->program, command->arguments);
        if (!process_->waitForStarted(kReadyTimeoutMs)) {
            error_ = QStringLiteral("%1: %2 did not start: %3")
                         .arg(name_, command->program, process_->errorString());
            process_.reset();
            return false;
        }
        // Kept separately because QProcess reports 0 once the process has ended, while Stop still
        // needs the number to reach the group.
        pid_ = process_->processId();
        orderlyStop_ = command->orderlyStop;
        if (WaitUntilAccepting(why)) {
            return true;
        }
        // Has to be read before Stop, which resets process_. Only an early exit earns another
        // attempt; a server still alive after the full wait would cost the same wait again.
        const bool exited = process_->state() == QProcess::NotRunning;
        Stop();
        if (!exited) {
            break;
        }
    }
    error_ =
        QStringLiteral("%1 did not accept connections on 127.0.0.1:%2: %3\n--- its log ---\n%4")
            .arg(name_, QString::number(port_), why, Log().right(kErrorLogTail));
    return false;
}

bool Peer::WaitUntilAccepting(QString& why) {
    const QDeadlineTimer deadline(kReadyTimeoutMs);
    while (!deadline.hasExpired()) {
        // Looks for an exit before probing, since a server that lost its port to another process
        // would otherwise seem ready when that process accepts. The 25 ms wait also paces the loop
        // when connections are refused at once.
        if (process_->state() == QProcess::NotRunning || process_->waitForFinished(25)) {
            why = QStringLiteral("it exited with code %1").arg(process_->exitCode());
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port_);
        if (probe.waitForConnected(250)) {
            probe.abort();
            return true;
        }
    }
    why = QStringLiteral("no connection within %1 ms").arg(kReadyTimeoutMs);
    return false;
}

void Peer::Stop() {
    // An empty process_ marks the stop as done. pid_ keeps its old value, so going on here could
    // signal a group whose number has since been reused.
    if (!process_) {
        return;
    }
    if (process_->state() != QProcess::NotRunning) {
        if (!orderlyStop_) {
            process_->kill();
        } else {
            process_->terminate();
        }
        if (!process_->waitForFinished(kStopTimeoutMs)) {
            process_->kill();
            process_->waitForFinished(kStopTimeoutMs);
        }
    }
    // Whatever it forked and left behind is still in its process group (never group 0: ours).
    if (pid_ > 0) {
        ::kill(-static_cast<pid_t>(pid_), SIGKILL);
    }
    process_.reset();
}

} // namespace quendarix::peers
