#pragma once
// The real client library through its C entry points, loaded with dlopen and used as the tool
// uses it: all twenty parameters set before each call, the failure read back structured.

#include "UserDirs.h"
#include "quendarix/QuendarixApi.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <memory>

namespace quendarix::test {

// Deleter for the `dlopen` handle. `std::unique_ptr` skips it for a null pointer, so a failed load
// never reaches `dlclose`.
struct Closer {
    void operator()(void* handle) const { dlclose(handle); }
};

// `dlsym` gives null for a name the library does not export. The null passes through the cast and
// is noticed later, by `IsLoaded`.
template <typename Fn> Fn Symbol(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name)); // NOLINT(*-reinterpret-cast)
}

// The texts of the elements with this local name, in document order.
inline QStringList Elements(const QByteArray& xml, const QString& localName) {
    // Matches an optional prefix, the name, optional attributes and then text that runs straight
    // into a closing tag. `<a:Id x="1">7</a:Id>` gives "7"; an element whose first content is a
    // child element is passed over. Entities such as `&amp;` stay as written.
    const QRegularExpression pattern(
        QStringLiteral("<(?:[\\w.-]+:)?%1(?:\\s[^>]*)?>([^<]*)</").arg(localName));
    QStringList texts;
    for (auto it = pattern.globalMatch(QString::fromUtf8(xml)); it.hasNext();)
        texts << it.next().captured(1);
    return texts;
}

// The text of the first element with this local name.
inline QString Element(const QByteArray& xml, const QString& localName) {
    // `value(0)` gives an empty string when nothing matched, so an absent element and an empty one
    // look alike here.
    return Elements(xml, localName).value(0);
}

// The marker text keeps a file that cannot be opened apart from one that is empty, and shows up in
// a failed comparison.
inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// After a successful call just `ok` is set. After a refused parameter `message` is the sole
// detail; the codes and the other texts are filled when the call itself fails.
struct Outcome {
    bool ok = false;
    QString message;
    QByteArray type;
    int code = 0;
    int additional = 0;
    QString technical;
    QString user;
    QByteArray raw; // message, type, technical and user description as the library gave them
    [[nodiscard]] QByteArray Describe() const {
        return (message + " | " + QString::fromUtf8(type) + " | " + QString::number(code) + " | " +
                QString::number(additional) + " | " + technical + " | " + user)
            .toUtf8();
    }
};

using Params = QMap<QString, QString>;

// The real library through its C entry points, used as the tool uses it: all twenty parameters
// set before each call.
class Client {
public:
    // `RTLD_NOW` resolves the library's symbols during loading, so a missing dependency fails here
    // and not in the middle of a test.
    Client() : handle_(dlopen(QUENDARIX_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_)
            return;
        setParameter_ = Symbol<quendarix::SetParameterFn>(handle_.get(), "SetParameter");
        call_ = Symbol<quendarix::CallWebMethodFn>(handle_.get(), "CallWebMethod");
        properties_ = Symbol<quendarix::GetErrorPropertiesFn>(handle_.get(), "GetErrorProperties");
        methods_ = Symbol<quendarix::GetSupportedMethodsFn>(handle_.get(), "GetSupportedMethods");
        error_ = Symbol<quendarix::GetErrorFn>(handle_.get(), "GetError");
    }

    // Must hold before `Choose` or `Call`: both go through the function pointers without a check
    // of their own.
    [[nodiscard]] bool IsLoaded() const {
        return setParameter_ && call_ && properties_ && methods_ && error_;
    }

    // Copies the method list out even when the library reports failure; the buffer starts zeroed,
    // so an untouched one reads as an empty string.
    bool Choose(const char* interfaceName, QString* methods = nullptr) {
        std::array<char, 10240> list{};
        const bool ok = methods_(interfaceName, list.data(), 10240) != 0;
        if (methods)
            *methods = QString::fromUtf8(list.data());
        return ok;
    }

    // Starts from a full set of defaults and lays `overrides` over it, so nothing set by an
    // earlier call carries over into this one.
    Outcome Call(const Params& overrides) {
        Params all{{"RequestData", ""},
                   {"TicketData", ""},
                   {"Method", ""},
                   {"Url", ""},
                   {"User", ""},
                   {"Pwd", ""},
                   {"InputFile", ""},
                   {"OutputFile", ""},
                   {"TicketFile", ""},
                   {"RequestBinaryFile", ""},
                   {"CertificateFile", ""},
                   {"CertificateThumbprint", ""},
                   {"Timeout", ""},
                   {"Proxy", ""},
                   {"MaxMessageSize", ""},
                   {"PasswordSecurity", "Hashed"},
                   {"AllowUnstrustedSslCertificate", "false"},
                   {"UseMtom", "false"},
                   {"UseMtomFiles", "false"},
                   {"SecurityProtocol", ""}};
        // A key outside the defaults is a mistake in the test; `qFatal` ends the process so that
        // it cannot pass unnoticed.
        for (auto it = overrides.begin(); it != overrides.end(); ++it) {
            if (!all.contains(it.key()))
                qFatal("not a parameter: %s", qPrintable(it.key()));
            all[it.key()] = it.value();
        }
        Outcome outcome;
        for (auto it = all.begin(); it != all.end(); ++it) {
            // `QMap` walks its keys in sorted order, so the setting order is fixed whatever the
            // caller wrote. The first refusal ends the call.
            if (setParameter_(it.key().toUtf8().constData(), it.value().toUtf8().constData()) ==
                0) {
                std::array<char, 10240> text{};
                error_(text.data(), 10240);
                outcome.message = QString::fromUtf8(text.data());
                return outcome;
            }
        }
        outcome.ok = call_() != 0;
        if (outcome.ok)
            return outcome;
        // The sizes are repeated as arguments below and must stay equal to these array lengths.
        std::array<char, 7168> message{};
        std::array<char, 30> type{};
        std::array<char, 1024> technical{};
        std::array<char, 1024> user{};
        std::int32_t code = 0;
        std::int32_t additional = 0;
        if (properties_(message.data(), 7168, type.data(), 30, &code, &additional, technical.data(),
                        1024, user.data(), 1024) == 0)
            qFatal("GetErrorProperties failed");
        // Taken from the buffers before `fromUtf8`, which would replace malformed bytes and hide
        // them.
        outcome.raw = QByteArray(message.data()) + '\n' + type.data() + '\n' + technical.data() +
                      '\n' + user.data();
        outcome.message = QString::fromUtf8(message.data());
        outcome.type = type.data();
        outcome.code = code;
        outcome.additional = additional;
        outcome.technical = QString::fromUtf8(technical.data());
        outcome.user = QString::fromUtf8(user.data());
        return outcome;
    }

private:
    // Keeps the library mapped; the pointers below are valid just as long as this handle is held.
    std::unique_ptr<void, Closer> handle_;
    quendarix::SetParameterFn setParameter_ = nullptr;
    quendarix::CallWebMethodFn call_ = nullptr;
    quendarix::GetErrorPropertiesFn properties_ = nullptr;
    quendarix::GetSupportedMethodsFn methods_ = nullptr;
    quendarix::GetErrorFn error_ = nullptr;
};

// Where a test of calls through the shared object works: the user's folders made afresh (the
// library reads its services from Services()) and a work folder for the files of the calls,
// numbered in the order they are made.
class CallFolders {
public:
    [[nodiscard]] QString ConfigHome() const { return dirs_.ConfigHome(); }
    [[nodiscard]] QString DataHome() const { return dirs_.DataHome(); }
    [[nodiscard]] QString Services() const {
        return ConfigHome() + QStringLiteral("/Brelim/services");
    }
    [[nodiscard]] QString WorkFolder() const { return work_.path(); }
    [[nodiscard]] QString WorkPath(const QString& name) const { return work_.filePath(name); }

    // A path in the work folder not handed out before: `pattern` with the next number for its %1.
    QString NextPath(const QString& pattern) { return work_.filePath(pattern.arg(++made_)); }

    // A new file in the work folder holding `content`.
    QString File(const QByteArray& content, const QString& suffix = QStringLiteral(".xml")) {
        QString path = NextPath(QStringLiteral("f%1") + suffix);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // A fresh folder in the work folder, so that everything a call leaves in it can be listed.
    QString NewFolder() {
        QString path = NextPath(QStringLiteral("d%1"));
        QDir().mkpath(path);
        return path;
    }

    static QStringList Listing(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot);
    }

    // The parameters of a table's row: a value "@text" stands for a new file holding the text.
    Params Resolve(Params params) {
        for (auto it = params.begin(); it != params.end(); ++it) {
            if (it.value().startsWith(QLatin1Char('@')))
                it.value() = File(it.value().mid(1).toUtf8());
        }
        return params;
    }

    // The services folder made and the library loaded (see Client::IsLoaded()).
    std::unique_ptr<Client> LoadClient() const {
        if (!QDir().mkpath(Services()))
            qFatal("cannot make %s", qPrintable(Services()));
        return std::make_unique<Client>();
    }

private:
    plomik::test::UserDirs dirs_;
    QTemporaryDir work_;
    int made_ = 0;
};

} // namespace quendarix::test
