#pragma once
// Helpers shared by the peers; not part of the harness's interface.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quendarix::peers::detail {

// Runs a short helper program (openssl) without a shell and waits, bounded. Returns its standard
// output, or nullopt with the reason and its standard error in `error`.
std::optional<QByteArray> RunTool(const QString& program, const QStringList& arguments,
                                  const QByteArray& input, const QStringList& environment,
                                  QString& error);

// A crypt(3) SHA-256 hash of the password for htpasswd-style files (nginx, squid), made by
// openssl with the password on its standard input, never on a command line.
std::optional<QByteArray> HashPassword(const QString& password, QString& error);

// Credentials go into configuration files: only letters, digits and "._~-" are taken.
bool CheckCredentials(const QString& user, const QString& password, QString& error);

// True when this process runs as root, where servers drop to a service user.
bool RunningAsRoot();

// As root: makes `user` the owner of the folder and everything in it, so that a server that
// dropped to that user can read its configuration and write its logs. Otherwise does nothing.
bool HandOver(const QString& folder, const char* user, QString& error);

// A random token of letters and digits (passwords, boundaries).
QString RandomToken(int length);

} // namespace quendarix::peers::detail
