#pragma once
// Points XDG_CONFIG_HOME and XDG_DATA_HOME at fresh temporary folders for the life of the object,
// so no test touches a real user's settings.

#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

namespace plomik::test {

class UserDirs {
public:
    UserDirs() {
        QDir(root_.path()).mkpath(QStringLiteral("config"));
        QDir(root_.path()).mkpath(QStringLiteral("data"));
        qputenv("XDG_CONFIG_HOME", ConfigHome().toUtf8());
        qputenv("XDG_DATA_HOME", DataHome().toUtf8());
    }
    [[nodiscard]] QString ConfigHome() const { return root_.path() + QStringLiteral("/config"); }
    [[nodiscard]] QString DataHome() const { return root_.path() + QStringLiteral("/data"); }

private:
    QTemporaryDir root_;
};

} // namespace plomik::test
