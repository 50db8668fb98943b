/*
 * Does the chores around starting a server: it runs helper tools, hashes and checks credentials,
 * hands folders to a service user and makes random tokens. HashPassword goes through RunTool, and
 * HandOver asks RunningAsRoot first. Functions that can fail return nullopt or false and put the
 * reason into the caller's `error`.
 */
#include "Support.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <string_view>

namespace quendarix::peers::detail {

namespace {
constexpr int kToolTimeoutMs = 30'000;
} // namespace

std::optional<QByteArray> RunTool(const QString& program, const QStringList& arguments,
                                  const QByteArray& input, const QStringList& environment,
                                  QString& error) {
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    for (const auto& pair : environment) {
        // Splits at the first '=' only, so "A=b=c" sets A to "b=c". An entry replaces an inherited
        // variable of the same name.
        const auto eq = pair.indexOf(QLatin1Char('='));
        env.insert(pair.left(eq), pair.mid(eq + 1));
    }
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForStarted(kToolTimeoutMs)) {
        error = QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
        return std::nullopt;
    }
    process.write(input);
    // Signals the end of input; a tool that reads to the end would otherwise wait until the
    // timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        // Waits for the killed child to go, so that none is left when the QProcess is destroyed.
        process.waitForFinished();
        error = QStringLiteral("%1 did not finish in time").arg(program);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = QStringLiteral("%1 %2 failed (exit code %3): %4")
                    .arg(program, arguments.value(0), QString::number(process.exitCode()),
                         QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

std::optional<QByteArray> HashPassword(const QString& password, QString& error) {
    // The newline ends the password line that openssl reads. Its output ends in a newline too,
    // which is trimmed below so that the hash fits into one line of a password file.
    auto hash = RunTool(QStringLiteral("openssl"),
                        {QStringLiteral("passwd"), QStringLiteral("-5"), QStringLiteral("-stdin")},
                        password.toUtf8() + '\n', {}, error);
    if (hash) {
        *hash = hash->trimmed();
    }
    return hash;
}

bool CheckCredentials(const QString& user, const QString& password, QString& error) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._~-]+$"));
    if (!plain.match(user).hasMatch() || !plain.match(password).hasMatch()) {
        // Quotes the user name only, so a refused password does not end up in a log.
        error = QStringLiteral("user name and password must be non-empty and use only letters, "
                               "digits and ._~- (user \"%1\")")
                    .arg(user);
        return false;
    }
    return true;
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

bool HandOver(const QString& folder, const char* user, QString& error) {
    if (!RunningAsRoot() || user == nullptr) {
        return true;
    }
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    // An unknown user is not an error for getpwnam_r: it returns 0 and leaves `found` null, so
    // both are tested.
    if (::getpwnam_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        error = QStringLiteral("there is no user %1 to run the server as")
                    .arg(QString::fromLatin1(user));
        return false;
    }
    // lchown changes a symbolic link itself, so a link in the folder does not change the owner of
    // a file elsewhere.
    const auto own = [&](const QString& path) {
        if (::lchown(QFile::encodeName(path).constData(), entry.pw_uid, entry.pw_gid) != 0) {
            error = QStringLiteral("cannot hand %1 to %2").arg(path, QString::fromLatin1(user));
            return false;
        }
        return true;
    };
    if (!own(folder)) {
        return false;
    }
    // The iterator does not yield the folder itself, hence the separate call above. Hidden and
    // System add dot files, sockets and broken links.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (!own(it.next())) {
            return false;
        }
    }
    return true;
}

QString RandomToken(int length) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString token;
    token.reserve(length);
    for (int i = 0; i < length; ++i) {
        // Draws from the operating system's generator; bounded() stays below 62, so each draw is a
        // valid index.
        token += QLatin1Char(
            alphabet[QRandomGenerator::system()->bounded(static_cast<quint32>(alphabet.size()))]);
    }
    return token;
}

} // namespace quendarix::peers::detail
