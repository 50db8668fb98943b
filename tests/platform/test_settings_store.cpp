// The per-user settings store, on real SQLite files in temporary folders.

#include "SettingsStore.h"
#include "UserDirs.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <grp.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace plomik;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Exercises a registry-like settings store kept in one SQLite file. SettingsStore opens or creates
// a key by its backslash-separated path, and the key it returns reads and writes typed values; the
// tests compare those values, the raw file, its modes, the open descriptors and the journal.
// Helpers use SQLite directly to build altered files, and run code in forked children, which
// report by exit code, where a case needs another process or another user. The declaration here
// lets ValueType be used as a column of the data tables.
Q_DECLARE_METATYPE(plomik::ValueType)

namespace plomik {

// Failure messages show a value's type code and bytes.
char* toString(const StoredValue& value) {
    return QTest::toString(
        QStringLiteral("type %1, bytes %2")
            .arg(static_cast<int>(value.type))
            .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(value.data.data()),
                                                static_cast<qsizetype>(value.data.size()))
                                         .toHex(' '))));
}

// QCOMPARE finds this overload by argument lookup, since StoredValue is a template argument from
// this namespace. The text is duplicated because Qt Test releases it with delete[].
char* toString(const std::optional<StoredValue>& value) {
    return value ? toString(*value) : qstrdup("nothing");
}

} // namespace plomik

namespace {

constexpr std::string_view kRootPath = "Software\\Brelim\\Brelim.Tools.Plomik32";

// The root key's path, to which a test appends the rest.
std::string Root() {
    return std::string(kRootPath);
}

std::vector<std::uint8_t> Bytes(const QByteArray& data) {
    return {data.begin(), data.end()};
}

// Adds the closing zero that a text value carries in the store: "DVK" becomes the four bytes 44 56
// 4B 00.
std::vector<std::uint8_t> Text(std::string_view text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// Copies the number in the machine's own byte order, so on a little-endian machine 1 becomes 01 00
// 00 00.
std::vector<std::uint8_t> DWord(std::uint32_t value) {
    std::vector<std::uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// Opens `path` for reading and reads `name`; nothing when either is missing.
std::optional<StoredValue> Read(const SettingsStore& store, const std::string& path,
                                std::string_view name, std::size_t capacity = 255) {
    const auto key = store.OpenKey(path);
    // A value longer than the capacity gives nothing as well, so a test that gets nothing back
    // cannot tell which of the reasons applied. The key is closed again on return.
    return key ? key->ReadValue(name, capacity) : std::nullopt;
}

StoredValue TextValue(std::string_view text) {
    return {ValueType::String, Text(text)};
}

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

QByteArray FileBytes(const fs::path& file) {
    QFile f(Q(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const fs::path& file, const QByteArray& bytes) {
    QFile f(Q(file));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

unsigned Mode(const fs::path& path) {
    struct stat info {};
    // The failure value 0xFFFF lies outside the mask 07777, so it never equals a mode that a test
    // expects.
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0xFFFF;
}

// Fixed SQL run on a file directly, to build databases that the store must refuse.
bool RunSql(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    bool done = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                nullptr) == SQLITE_OK &&
                sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    // Done on failure too, because SQLite usually hands out a connection even when opening fails;
    // closing a null pointer does nothing.
    sqlite3_close(db);
    return done;
}

QString IntegrityCheck(const fs::path& file) {
    sqlite3* db = nullptr;
    QString result = QStringLiteral("cannot open");
    sqlite3_stmt* statement = nullptr;
    // Only the first row is read. A sound database gives the single row "ok", and a damaged one
    // gives a description of the first problem instead.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        result =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    // The statement goes first, since sqlite3_close refuses to close a connection that still has
    // one. The text in result is already a copy by then.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

// Open descriptors of this process on `file`: one per open key, none once all are closed.
int DescriptorsOn(const fs::path& file) {
    std::error_code error;
    // The links in /proc/self/fd show resolved paths, so the file's path must be resolved too or a
    // symbolic link in the temporary folder's path would hide every match.
    const fs::path target = fs::canonical(file, error);
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code linkError;
        // The error check matters when the file does not exist: target is then empty, and so is
        // the result of a failed read_symlink, which would otherwise count as a match.
        if (fs::read_symlink(entry.path(), linkError) == target && !linkError)
            ++count;
    }
    return count;
}

// Waits for a child process, at most `limit`; a child still running then is killed. Returns its
// exit code, or -1 when it did not exit by itself.
int WaitForChild(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    int status = 0;
    // With WNOHANG the call returns 0 while the child runs, which leaves room to check the
    // deadline between polls. After a kill the second waitpid collects the child, so no zombie
    // remains.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(5ms);
    }
    // A child ended by a signal, such as a crash, has no exit code and gives -1, which differs
    // from the codes 0 to 255 that a child can return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `body` in a child process; the child leaves by _exit, so nothing of the test's own state
// runs twice.
pid_t StartChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Stays 99 when body throws. The exception must not leave this branch, or the child would
        // go on running the parent's tests.
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return pid;
}

int RunInChild(const std::function<int()>& body) {
    const pid_t pid = StartChild(body);
    // A child that hangs is killed after 60 seconds and gives -1, the same as a failed fork, so
    // the test fails and does not block the run.
    return pid < 0 ? -1 : WaitForChild(pid, std::chrono::steady_clock::now() + 60s);
}

// Root may write anywhere, so a root test process lets its child give up root for "nobody"
// before it runs `body` against files whose write permission the test has taken away.
int RunWithoutRoot(const std::function<int()>& body) {
    return RunInChild([&body] {
        // The groups and the group id go before the user id, because once setuid has succeeded the
        // process no longer has the right to change them. The code 90 tells a failure here from
        // the results of body. A process that is not root runs body as it is.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 90;
        return body();
    });
}

// Kills and reaps the children that have not ended when a check fails early.
class ChildReaper {
public:
    // Keeps references, not copies, so it sees codes that are filled in later. Both vectors must
    // outlive the object and so must be declared before it.
    ChildReaper(const std::vector<pid_t>& children, const std::vector<int>& codes)
        : children_(children), codes_(codes) {}
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;
    ~ChildReaper() {
        for (std::size_t i = 0; i < children_.size(); ++i) {
            // -2 marks a child that has not been collected. Others are left alone, because their
            // process ids may already belong to unrelated processes.
            if (codes_[i] == -2 && ::kill(children_[i], SIGKILL) == 0)
                ::waitpid(children_[i], nullptr, 0);
        }
    }

private:
    const std::vector<pid_t>& children_;
    const std::vector<int>& codes_;
};

// Gives a folder a mode for the life of the object, then mode 0700 so it can be cleaned up.
class FolderMode {
public:
    FolderMode(fs::path folder, unsigned mode) : folder_(std::move(folder)) {
        ::chmod(folder_.c_str(), mode);
    }
    // A copy would reset the folder to 0700 when it was destroyed, while the original was still
    // meant to hold its mode.
    FolderMode(const FolderMode&) = delete;
    FolderMode& operator=(const FolderMode&) = delete;
    ~FolderMode() { ::chmod(folder_.c_str(), 0700); }

private:
    fs::path folder_;
};

// A sound store with a few keys and values, as bytes.
QByteArray SoundStoreBytes() {
    QTemporaryDir folder;
    const fs::path file = fs::path(folder.path().toStdString()) / "store.sqlite";
    SettingsStore store(file);
    for (const char* name : {"Alfa", "Beta", "Gama"}) {
        // The key lives for one pass of the loop, so its connection is closed before the next is
        // opened and before the file is read as bytes.
        auto key = store.CreateKey(Root() + "\\" + name);
        // An empty result signals failure; damagedFileIsLeftAlone checks the size, so a broken
        // setup cannot pass for a damaged file.
        if (!key || !key->WriteValue("Url", ValueType::String, Text("http://localhost/")))
            return {};
    }
    return FileBytes(file);
}

// A copy of a sound store changed by fixed SQL.
QByteArray StoreChangedBy(const char* sql) {
    QTemporaryDir folder;
    const fs::path file = fs::path(folder.path().toStdString()) / "store.sqlite";
    // Works on a file of its own in a temporary folder, so each row of the data table starts from
    // the same sound content.
    if (!WriteFile(file, SoundStoreBytes()) || !RunSql(file, sql))
        return {};
    return FileBytes(file);
}

// The body of one writer process in the concurrency test. The return value becomes the child's
// exit code, with 1 to 4 naming the step that failed. Each round writes a value that only this
// writer uses, one that both writers fight over, and a subkey.
int WriteInLoop(const fs::path& file, int writer, int rounds) {
    SettingsStore store(file);
    const std::string race = Root() + "\\Race";
    const std::string own = "Writer" + std::to_string(writer);
    for (int round = 0; round < rounds; ++round) {
        auto key = store.CreateKey(race);
        if (!key)
            return 1;
        if (!key->WriteValue(own, ValueType::DWord, DWord(round)))
            return 2;
        const std::string last =
            "writer " + std::to_string(writer) + " round " + std::to_string(round);
        if (!key->WriteValue("Last", ValueType::String, Text(last)))
            return 3;
        // Lets go of the first connection before the next key is created, so a writer holds one
        // connection at a time.
        key->Close();
        std::string subPath = race;
        // Repeats eight subkeys: round 0 creates "0", round 7 creates "7", and round 8 comes back
        // to "0". Later rounds therefore test creating a key that exists as well as overwriting
        // its value.
        subPath.append("\\").append(own).append("\\").append(std::to_string(round % 8));
        auto sub = store.CreateKey(subPath);
        if (!sub || !sub->WriteValue("Round", ValueType::DWord, DWord(round)))
            return 4;
    }
    return 0;
}

} // namespace

// Qt Test runs the private slots as tests, each fed by the _data slot of the same name where there
// is one. The cases build their own folders through test::UserDirs, so they do not depend on one
// another's files.
class SettingsStoreTest : public QObject {
    Q_OBJECT
private slots:
    void defaultPathFollowsConfigHome_data() {
        QTest::addColumn<QByteArray>("configHome");
        QTest::addColumn<QString>("expectedUnder");
        QTest::newRow("XDG_CONFIG_HOME set") << QByteArray("/srv/cfg") << "/srv/cfg";
        // Null means that the variable is unset and the empty array in the next row that it is set
        // to nothing; both must fall back to the home folder.
        QTest::newRow("unset") << QByteArray() << "/home/tester/.config";
        QTest::newRow("empty") << QByteArray("") << "/home/tester/.config";
        QTest::newRow("relative is ignored") << QByteArray("cfg") << "/home/tester/.config";
    }
    void defaultPathFollowsConfigHome() {
        QFETCH(QByteArray, configHome);
        QFETCH(QString, expectedUnder);
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", "/home/tester");
        if (configHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome);
        const fs::path path = SettingsStore::DefaultPath();
        // Put back before the comparison, because a mismatch returns from the slot at once and the
        // changed environment would reach the tests that follow.
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
        QCOMPARE(Q(path), expectedUnder + "/Brelim/user-settings.sqlite");
    }

    void valuesKeepTypeAndBytes_data() {
        QTest::addColumn<ValueType>("type");
        QTest::addColumn<QByteArray>("data");
        // The 23 bytes are 22 characters and the literal's own closing zero, which the length
        // includes on purpose.
        QTest::newRow("text") << ValueType::String << QByteArray("http://localhost:8080/", 23);
        QTest::newRow("empty text, one zero") << ValueType::String << QByteArray(1, '\0');
        // Seven letters, two of them taking two bytes in UTF-8, make 9 bytes, and the closing zero
        // makes 10.
        QTest::newRow("Czech text") << ValueType::String << QByteArray("Výchozí", 10);
        QTest::newRow("text without zero") << ValueType::String << QByteArray("abc");
        QTest::newRow("text of 255 bytes") << ValueType::String << QByteArray(254, 'u') + '\0';
        QTest::newRow("dword 0") << ValueType::DWord << QByteArray(4, '\0');
        QTest::newRow("dword 1") << ValueType::DWord << QByteArray("\x01\0\0\0", 4);
        QTest::newRow("dword all ones") << ValueType::DWord << QByteArray(4, '\xFF');
        // The bytes 00 to FF in order, 256 in all, would expose a store that stops at a zero or
        // converts text on the way.
        QByteArray every;
        for (int b = 0; b < 256; ++b)
            every.append(static_cast<char>(b));
        QTest::newRow("binary, every byte value") << ValueType::Binary << every;
        QTest::newRow("binary, empty") << ValueType::Binary << QByteArray();
        QTest::newRow("binary, zeros") << ValueType::Binary << QByteArray(64, '\0');
    }
    void valuesKeepTypeAndBytes() {
        QFETCH(ValueType, type);
        QFETCH(QByteArray, data);
        test::UserDirs dirs;
        const StoredValue expected{type, Bytes(data)};
        {
            SettingsStore store;
            auto key = store.CreateKey(Root());
            QVERIFY(key);
            QVERIFY(key->WriteValue("Value", type, expected.data));
            // The capacity equals the size of the data, so this also checks the exact fit, down to
            // capacity 0 for the empty binary value.
            QCOMPARE(key->ReadValue("Value", data.size()), expected);
        }
        // A fresh store on the same file reads what was written.
        const SettingsStore store;
        const auto key = store.OpenKey(Root());
        QVERIFY(key);
        QCOMPARE(key->ReadValue("Value", 1024), expected);
    }

    void writeReplacesWhateverType() {
        test::UserDirs dirs;
        SettingsStore store;
        auto key = store.CreateKey(Root() + "\\Alfa");
        QVERIFY(key);
        QVERIFY(key->WriteValue("Password", ValueType::String, Text("heslo")));
        // The name differs only in case, so this must replace the value written above, type and
        // bytes alike, and not add a second one.
        QVERIFY(key->WriteValue("PASSWORD", ValueType::Binary, Bytes("\x01\x02\x03")));
        QCOMPARE(key->ReadValue("password", 100), (StoredValue{ValueType::Binary, {1, 2, 3}}));
        QVERIFY(key->WriteValue("Password", ValueType::DWord, DWord(1)));
        QCOMPARE(key->ReadValue("Password", 100), (StoredValue{ValueType::DWord, DWord(1)}));
        // A DWORD is four bytes; anything else is refused and the value stays.
        QVERIFY(!key->WriteValue("Password", ValueType::DWord, Bytes("\x01\x02")));
        QCOMPARE(key->ReadValue("Password", 100), (StoredValue{ValueType::DWord, DWord(1)}));
    }

    void dwordIsFourBytesLeastSignificantFirst_data() {
        QTest::addColumn<quint32>("number");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("unchecked") << quint32{0} << QByteArray(4, '\0');
        QTest::newRow("checked") << quint32{1} << QByteArray("\x01\0\0\0", 4);
        // Four different bytes show the order, which 0 and all ones cannot: 0x12345678 must be
        // stored as 78 56 34 12.
        QTest::newRow("byte order") << quint32{0x12345678} << QByteArray("\x78\x56\x34\x12", 4);
        QTest::newRow("all ones") << quint32{0xFFFFFFFF} << QByteArray(4, '\xFF');
    }
    void dwordIsFourBytesLeastSignificantFirst() {
        QFETCH(quint32, number);
        QFETCH(QByteArray, bytes);
        test::UserDirs dirs;
        {
            SettingsStore store;
            auto key = store.CreateKey(Root());
            QVERIFY(key);
            QVERIFY(key->WriteDWord("SaveSettings", number));
        }
        const SettingsStore store;
        // Checks the raw bytes, not only ReadDWord, so that a write and a read which both swapped
        // the order would still be caught.
        QCOMPARE(Read(store, Root(), "savesettings", 4),
                 (StoredValue{ValueType::DWord, Bytes(bytes)}));
        QCOMPARE(store.OpenKey(Root())->ReadDWord("SaveSettings"), std::optional{number});
        // A key opened for reading writes nothing.
        auto reader = store.OpenKey(Root());
        // For the row with all ones, number + 1 wraps to 0, which still differs from the stored
        // number, so a write that got through would show.
        QVERIFY(!reader->WriteDWord("SaveSettings", number + 1));
        QCOMPARE(reader->ReadDWord("SaveSettings"), std::optional{number});
    }

    void dwordReadsAnyShortValueAsTheRegistryDoes_data() {
        QTest::addColumn<ValueType>("type");
        QTest::addColumn<QByteArray>("data");
        // A 64-bit column holds the whole unsigned 32-bit range and leaves -1 free to mean that
        // nothing is read.
        QTest::addColumn<qint64>("number"); // -1: nothing read
        QTest::newRow("a DWORD") << ValueType::DWord << QByteArray("\x02\0\0\0", 4) << qint64{2};
        // Fewer than four bytes fill the low end: 01 01 reads as 0x0101 = 257, and the text "1"
        // with its zero as 0x31 = 49.
        QTest::newRow("two bytes, high bytes zero")
            << ValueType::Binary << QByteArray("\x01\x01", 2) << qint64{0x0101};
        QTest::newRow("a text of one character and its zero")
            << ValueType::String << QByteArray("1\0", 2) << qint64{0x31};
        // An empty value that exists reads as 0, whereas the name that was never written, checked
        // at the end of the test, reads as nothing.
        QTest::newRow("empty reads as zero") << ValueType::Binary << QByteArray() << qint64{0};
        QTest::newRow("five bytes do not fit")
            << ValueType::Binary << QByteArray(5, '\x01') << qint64{-1};
    }
    void dwordReadsAnyShortValueAsTheRegistryDoes() {
        QFETCH(ValueType, type);
        QFETCH(QByteArray, data);
        QFETCH(qint64, number);
        test::UserDirs dirs;
        SettingsStore store;
        auto key = store.CreateKey(Root());
        QVERIFY(key);
        QVERIFY(key->WriteValue("PlainText", type, Bytes(data)));
        const auto read = key->ReadDWord("PlainText");
        QCOMPARE(read.has_value(), number >= 0);
        if (read)
            QCOMPARE(qint64{*read}, number);
        QVERIFY(!key->ReadDWord("HttpBasic")); // missing
    }

    void readsOnlyWhatFitsTheCapacity_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<bool>("read");
        QTest::newRow("exactly fits") << 20 << 20 << true;
        QTest::newRow("one byte over") << 21 << 20 << false;
        QTest::newRow("room to spare") << 5 << 255 << true;
        QTest::newRow("255 into 255") << 255 << 255 << true;
        QTest::newRow("256 into 255") << 256 << 255 << false;
        // A value that exists with no bytes must come back as an empty value and not as nothing,
        // even with no room at all.
        QTest::newRow("empty into 0") << 0 << 0 << true;
        QTest::newRow("one byte into 0") << 1 << 0 << false;
    }
    void readsOnlyWhatFitsTheCapacity() {
        QFETCH(int, size);
        QFETCH(int, capacity);
        QFETCH(bool, read);
        test::UserDirs dirs;
        SettingsStore store;
        auto key = store.CreateKey(Root());
        QVERIFY(key);
        const std::vector<std::uint8_t> data(size, 'x');
        QVERIFY(key->WriteValue("Url", ValueType::Binary, data));
        const auto value = key->ReadValue("Url", capacity);
        // One byte over the limit gives nothing at all, never a shortened value: 21 bytes into 20
        // fails, 20 into 20 succeeds.
        QCOMPARE(value.has_value(), read);
        if (read)
            QCOMPARE(value->data, data);
        // A read that did not fit leaves the value as it was.
        QCOMPARE(key->ReadValue("Url", size), (StoredValue{ValueType::Binary, data}));
    }

    void namesIgnoreCase_data() {
        QTest::addColumn<QByteArray>("writtenKey");
        QTest::addColumn<QByteArray>("writtenName");
        QTest::addColumn<QByteArray>("readKey");
        QTest::addColumn<QByteArray>("readName");
        QTest::addColumn<bool>("found");
        const QByteArray root = QByteArray::fromStdString(Root());
        QTest::newRow("same") << root << QByteArray("Url") << root << QByteArray("Url") << true;
        QTest::newRow("ASCII key and name")
            << root << QByteArray("CertificateThumbprint") << root.toUpper()
            << QByteArray("certificatethumbprint") << true;
        QTest::newRow("Czech key and name") << root + "\\Služba Č" << QByteArray("Výchozí")
                                            << root + "\\SLUŽBA č" << QByteArray("VÝCHOZÍ") << true;
        // Greek has two small sigmas, one of them used at the end of a word, and both must fold
        // together with the capital.
        QTest::newRow("Greek final sigma")
            << root + "\\ΣΑΣ" << QByteArray("x") << root + "\\σας" << QByteArray("X") << true;
        // Bytes that are not UTF-8 still have to work as names. Here FF and FE are compared as
        // they are, while the ASCII letters beside them ignore case.
        QTest::newRow("not UTF-8: ASCII letters fold")
            << root + "\\A\xFF" << QByteArray("N\xFE") << root + "\\a\xFF" << QByteArray("n\xFE")
            << true;
        // The single byte C9 is not valid UTF-8, whereas the letter in the read path is stored as
        // the two bytes C3 89. No guess at another encoding may bring them together.
        QTest::newRow("not UTF-8 never meets UTF-8")
            << root + "\\\xC9" << QByteArray("x") << root + "\\É" << QByteArray("x") << false;
        QTest::newRow("prefix is another name")
            << root << QByteArray("Tls") << root << QByteArray("Tls11") << false;
        QTest::newRow("key prefix is another key")
            << root + "\\Alfa" << QByteArray("x") << root + "\\Alf" << QByteArray("x") << false;
        // Simple case folding: one character to one character.
        QTest::newRow("sharp s is not SS") << root + "\\Straße" << QByteArray("x")
                                           << root + "\\STRASSE" << QByteArray("x") << false;
    }
    void namesIgnoreCase() {
        QFETCH(QByteArray, writtenKey);
        QFETCH(QByteArray, writtenName);
        QFETCH(QByteArray, readKey);
        QFETCH(QByteArray, readName);
        QFETCH(bool, found);
        test::UserDirs dirs;
        SettingsStore store;
        {
            auto key = store.CreateKey(writtenKey.toStdString());
            QVERIFY(key);
            QVERIFY(key->WriteValue(writtenName.toStdString(), ValueType::String, Text("v")));
        }
        const auto value = Read(store, readKey.toStdString(), readName.toStdString());
        QCOMPARE(value.has_value(), found);
        if (found) {
            QCOMPARE(*value, TextValue("v"));
            // The other spelling reaches the same key and value, not a second one.
            auto same = store.CreateKey(readKey.toStdString());
            QVERIFY(same);
            QVERIFY(same->WriteValue(readName.toStdString(), ValueType::String, Text("w")));
            // Read through the first spelling after a write through the second. Had the second
            // spelling made a key or value of its own, "v" would still be here.
            QCOMPARE(Read(store, writtenKey.toStdString(), writtenName.toStdString()),
                     TextValue("w"));
        }
    }

    void emptyKeyNameIsAKeyOfItsOwn() {
        test::UserDirs dirs;
        SettingsStore store;
        const std::string parent = Root();
        // A separator at the end names a child whose name is empty, so this path is one level
        // below parent and not another way to write it.
        const std::string empty = Root() + "\\";
        {
            auto key = store.CreateKey(empty);
            QVERIFY(key);
            QVERIFY(key->WriteValue("Method", ValueType::String, Text("in empty")));
        }
        // Creating the empty-named key created its parent, whose own values it did not touch.
        auto parentKey = store.OpenKey(parent);
        QVERIFY(parentKey);
        // The parent exists, yet the value written one level down must not show through here.
        QVERIFY(!parentKey->ReadValue("Method", 100));
        parentKey = store.CreateKey(parent);
        QVERIFY(parentKey);
        QVERIFY(parentKey->WriteValue("Method", ValueType::String, Text("in parent")));
        parentKey->Close();

        QCOMPARE(Read(store, empty, "Method"), TextValue("in empty"));
        QCOMPARE(Read(store, parent, "Method"), TextValue("in parent"));

        // Method key under an empty interface name, and two separators in a row.
        QVERIFY(store.CreateKey(empty + "\\"));
        QVERIFY(store.OpenKey(empty + "\\"));
        QVERIFY(!store.OpenKey(empty + "\\\\"));
        // Spells the same path as the open on the next line: the first separator ends the parent,
        // the second ends the empty name, and Method sits below it.
        QVERIFY(store.CreateKey(parent + "\\\\Method"));
        QVERIFY(store.OpenKey(empty + "\\Method"));
        // The empty path is the empty-named key at the top.
        QVERIFY(!store.OpenKey(""));
        QVERIFY(store.CreateKey(""));
        QVERIFY(store.OpenKey(""));
    }

    void createMakesEveryKeyOnTheWay() {
        test::UserDirs dirs;
        // Neither the config folder nor the store exist yet.
        QVERIFY(fs::remove(dirs.ConfigHome().toStdString()));
        SettingsStore store;
        // Mixes a name with a space and accents, one of 100 characters and an empty one, so that
        // each kind is made both as a target and on the way to a deeper key.
        const std::vector<std::string> parts = {"Software",
                                                "Brelim",
                                                "Brelim.Tools.Plomik32",
                                                "Rozhraní DVK",
                                                std::string(100, 'm'),
                                                "Metoda",
                                                "",
                                                "Další"};
        std::vector<std::string> prefixes = {parts.front()};
        for (std::size_t i = 1; i < parts.size(); ++i)
            prefixes.push_back(prefixes.back() + "\\" + parts[i]);
        // One call for the deepest path must make all eight levels, from "Software" down to the
        // last name.
        QVERIFY(store.CreateKey(prefixes.back()));

        for (const auto& prefix : prefixes) {
            QVERIFY2(store.OpenKey(prefix), prefix.c_str());
            // Guards against an OpenKey that says yes to any path below an existing key.
            QVERIFY2(!store.OpenKey(prefix + "\\Jiný"), prefix.c_str());
        }
        // The store is private to the user.
        QCOMPARE(Mode(store.File()), 0600u);
        // The config home was removed at the start, so the store had to make both folders, and
        // each must be closed to other users.
        QCOMPARE(Mode(store.File().parent_path()), 0700u);
        QCOMPARE(Mode(store.File().parent_path().parent_path()), 0700u);
    }

    void openNeverCreates_data() {
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("storeExists");
        QTest::addColumn<QByteArray>("path");
        const QByteArray root = QByteArray::fromStdString(Root());
        QTest::newRow("no folder, no store") << false << false << root;
        QTest::newRow("folder without a store") << true << false << root;
        QTest::newRow("missing key") << true << true << root + "\\Chybí";
        QTest::newRow("missing child of existing key") << true << true << root + "\\Alfa\\Chybí";
        QTest::newRow("empty-named child not created") << true << true << root + "\\Alfa\\";
        QTest::newRow("parent of nothing") << true << true << QByteArray("Software\\Jiný");
    }
    void openNeverCreates() {
        QFETCH(bool, folderExists);
        QFETCH(bool, storeExists);
        QFETCH(QByteArray, path);
        test::UserDirs dirs;
        SettingsStore store;
        if (folderExists)
            QVERIFY(fs::create_directories(store.File().parent_path()));
        if (storeExists)
            QVERIFY(store.CreateKey(Root() + "\\Alfa"));
        // Empty when there is no store, which then matches the equally empty read at the end; the
        // checks for existence tell the two cases apart.
        const QByteArray before = FileBytes(store.File());

        QVERIFY(!store.OpenKey(path.toStdString()));
        // Asked a second time because a first open that quietly created something could make the
        // second one succeed.
        QVERIFY(!store.OpenKey(path.toStdString()));

        QCOMPARE(fs::exists(store.File()), storeExists);
        // Where the store exists its folder does too, so the rows set folderExists to true in
        // those cases and this comparison holds for them all.
        QCOMPARE(fs::exists(store.File().parent_path()), folderExists);
        QCOMPARE(FileBytes(store.File()), before);
        QVERIFY(!fs::exists(store.File().string() + "-journal"));
    }

    void unwritableLocationFails() {
        test::UserDirs dirs;
        // The config home is a file: nothing can be created under it.
        const fs::path configHome = dirs.ConfigHome().toStdString();
        // The folder has to go before a regular file can take its name.
        QVERIFY(fs::remove(configHome));
        QVERIFY(WriteFile(configHome, "not a folder"));
        SettingsStore store;
        QVERIFY(!store.CreateKey(Root()));
        QVERIFY(!store.OpenKey(Root()));
        QCOMPARE(FileBytes(configHome), QByteArray("not a folder"));
    }

    void readOnlyFolderFails() {
        test::UserDirs dirs;
        const fs::path configHome = dirs.ConfigHome().toStdString();
        // Lets the unprivileged child pass through the outer folder, so that the refusal comes
        // from the folder under test. Its destructor puts 0700 back.
        const FolderMode top(configHome.parent_path(), 0711);
        const fs::path folder = configHome / "Brelim";
        QVERIFY(fs::create_directory(folder));
        const SettingsStore store(folder / "user-settings.sqlite");
        // Made after the folder was created and destroyed before the outer guard, so the folder is
        // writable again when the temporary files are removed.
        const FolderMode readOnly(folder, 0555);

        const int code = RunWithoutRoot([&store] {
            SettingsStore copy(store.File());
            // Code 1 means that the key was created. 90 from RunWithoutRoot or 99 from an
            // exception would fail the comparison too, so a child that never got to the check is
            // not taken for success.
            return copy.CreateKey(Root()) ? 1 : 0;
        });
        QCOMPARE(code, 0);
        QVERIFY(!fs::exists(store.File()));
    }

    void readOnlyStoreIsReadButNotWritten() {
        test::UserDirs dirs;
        const fs::path configHome = dirs.ConfigHome().toStdString();
        const FolderMode top(configHome.parent_path(), 0711);
        SettingsStore store;
        {
            auto key = store.CreateKey(Root());
            QVERIFY(key);
            QVERIFY(key->WriteValue("Interface", ValueType::String, Text("DVK")));
        }
        const QByteArray before = FileBytes(store.File());
        QVERIFY(::chmod(store.File().c_str(), 0444) == 0);
        // The folder is closed to writing as well, because SQLite puts its journal beside the
        // database and must not be able to make one here.
        const FolderMode readOnly(store.File().parent_path(), 0555);
        const FolderMode traversable(configHome, 0755);

        const int code = RunWithoutRoot([&store] {
            SettingsStore copy(store.File());
            // CreateKey asks for a writable key, so it must fail for the key that exists as well
            // as for the new one.
            if (copy.CreateKey(Root()) || copy.CreateKey(Root() + "\\Nový"))
                return 1;
            auto key = copy.OpenKey(Root());
            // OpenKey must still work, but with a key that says it is read-only. The codes 1 to 4
            // tell the parent which step went wrong.
            if (!key || key->IsWritable())
                return 2;
            if (key->ReadValue("Interface", 20) != StoredValue{ValueType::String, Text("DVK")})
                return 3;
            return key->WriteValue("Interface", ValueType::String, Text("X")) ? 4 : 0;
        });
        QCOMPARE(code, 0);
        QCOMPARE(FileBytes(store.File()), before);
    }

    void unreadableStoreFails() {
        test::UserDirs dirs;
        const FolderMode top(fs::path(dirs.ConfigHome().toStdString()).parent_path(), 0711);
        const FolderMode traversable(dirs.ConfigHome().toStdString(), 0755);
        SettingsStore store;
        QVERIFY(store.CreateKey(Root()));
        // The folders are all passable here, so the file's own mode, set to 0 below, is what keeps
        // the child out.
        const FolderMode folder(store.File().parent_path(), 0755);
        const QByteArray before = FileBytes(store.File());
        QVERIFY(::chmod(store.File().c_str(), 0) == 0);

        const int code = RunWithoutRoot([&store] {
            SettingsStore copy(store.File());
            return copy.OpenKey(Root()) ? 1 : copy.CreateKey(Root()) ? 2 : 0;
        });
        QCOMPARE(code, 0);
        // Without this a test process that is not root could not read the file back, and the
        // comparison would fail for the wrong reason.
        QVERIFY(::chmod(store.File().c_str(), 0600) == 0);
        QCOMPARE(FileBytes(store.File()), before);
    }

    void damagedFileIsLeftAlone_data() {
        QTest::addColumn<QByteArray>("content");
        QByteArray garbage(8192, '\0');
        // A fixed start gives the same bytes on each run, so a failure can be repeated. The top
        // byte of each state is taken because the low bits of such a generator follow short
        // cycles.
        std::uint32_t state = 12345;
        for (char& c : garbage) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 24);
        }
        QTest::newRow("random bytes") << garbage;
        QTest::newRow("a text file") << QByteArray("Interface=DVK\nUrl=http://localhost/\n");
        // The 16 header bytes and 4080 of garbage make 4096, so the file starts like a database
        // but its header fields are nonsense.
        QTest::newRow("SQLite header, then garbage")
            << QByteArray("SQLite format 3\0", 16) + garbage.left(4080);
        const QByteArray sound = SoundStoreBytes();
        // Three pages of 4096 bytes are the least that the next rows need: cutting in half must
        // lose content, and the second page must exist to be overwritten.
        QVERIFY(sound.size() >= qsizetype{3} * 4096);
        QTest::newRow("cut in half") << sound.left(sound.size() / 2);
        QByteArray page = sound;
        // Overwrites bytes 4096 to 8191, the second page. The header on the first page stays
        // valid, so looking at the header alone would not reveal the damage.
        page.replace(4096, 4096, QByteArray(4096, 'Z'));
        QTest::newRow("one page overwritten") << page;
        QTest::newRow("another program's database")
            << StoreChangedBy("PRAGMA application_id = 7; CREATE TABLE notes (text)");
        // The tables are intact and only a number in the file header differs, so the store has to
        // check that mark and not just look for its tables.
        QTest::newRow("our tables without our mark") << StoreChangedBy("PRAGMA application_id = 0");
        QTest::newRow("a newer schema") << StoreChangedBy("PRAGMA user_version = 2");
    }
    void damagedFileIsLeftAlone() {
        QFETCH(QByteArray, content);
        // The helpers return empty bytes on failure. An empty file would be a different case from
        // the one that the row names, so it stops here.
        QVERIFY(!content.isEmpty());
        test::UserDirs dirs;
        SettingsStore store;
        QVERIFY(fs::create_directories(store.File().parent_path()));
        QVERIFY(WriteFile(store.File(), content));

        QVERIFY(!store.OpenKey(Root() + "\\Alfa"));
        QVERIFY(!store.CreateKey(Root() + "\\Alfa"));
        // A path unrelated to the stored keys must be refused too, which rules out that only the
        // lookup of the damaged key fails.
        QVERIFY(!store.CreateKey("Software\\Nový"));

        QCOMPARE(FileBytes(store.File()), content);
        // A leftover journal would mean that a write had been started, and SQLite might later
        // apply it to the file.
        QVERIFY(!fs::exists(store.File().string() + "-journal"));
    }

    void concurrentWritersKeepTheStoreSound() {
        test::UserDirs dirs;
        const fs::path file = SettingsStore::DefaultPath();
        constexpr int kRounds = 60;
        // Both writers wait on a pipe, so that they start together on a store that does not exist.
        int gate[2];
        QVERIFY(::pipe(gate) == 0);
        std::vector<pid_t> writers;
        for (int writer = 0; writer < 2; ++writer) {
            writers.push_back(StartChild([&, writer] {
                ::close(gate[1]);
                char byte = 0;
                // No byte is ever sent. The read returns 0 only when the last copy of the write
                // end is closed, so each child closes its own copy first and the parent's close
                // releases both. Another result gives code 10.
                if (::read(gate[0], &byte, 1) != 0)
                    return 10;
                return WriteInLoop(file, writer, kRounds);
            }));
            QVERIFY(writers.back() > 0);
        }
        ::close(gate[0]);
        ::close(gate[1]);

        // Read while they write: a value seen is always whole, and once the key exists every
        // open succeeds.
        const std::regex lastPattern("writer [01] round [0-9]+");
        const SettingsStore store(file);
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        int reads = 0;
        bool seen = false;
        std::vector<int> codes(writers.size(), -2);
        // Declared after the vectors that it refers to, so it is destroyed before them. If a check
        // in the loop returns early, it kills the writers that are still running.
        const ChildReaper reaper(writers, codes);
        // Collects ended children as it goes and writes their codes in place of -2. Each child is
        // collected once; a second waitpid for the same id would fail.
        auto running = [&] {
            for (std::size_t i = 0; i < writers.size(); ++i) {
                int status = 0;
                if (codes[i] == -2 && ::waitpid(writers[i], &status, WNOHANG) == writers[i])
                    codes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            return std::ranges::count(codes, -2) > 0;
        };
        while (running() && std::chrono::steady_clock::now() < deadline) {
            const auto key = store.OpenKey(Root() + "\\Race");
            // Before the first value is seen the key may not exist yet. After that a failed open
            // would mean that a reader was turned away because a writer was busy.
            QVERIFY(key || !seen);
            const auto last = key ? key->ReadValue("Last", 255) : std::nullopt;
            if (last) {
                seen = true;
                ++reads;
                QCOMPARE(last->type, ValueType::String);
                std::string text(last->data.begin(), last->data.end());
                QVERIFY(!text.empty() && text.back() == '\0');
                text.pop_back();
                QVERIFY2(std::regex_match(text, lastPattern), text.c_str());
            }
            std::this_thread::sleep_for(1ms);
        }
        for (std::size_t i = 0; i < writers.size(); ++i) {
            // Still -2 only when the loop ended on the deadline. That same deadline has passed by
            // now, so a child that is still running is killed and gives -1.
            if (codes[i] == -2)
                codes[i] = WaitForChild(writers[i], deadline);
            QCOMPARE(codes[i], 0);
        }
        // The loop reads only while a writer was just seen running, so at least one read must have
        // met live writers for the test to mean anything.
        QVERIFY(reads > 0);

        QCOMPARE(IntegrityCheck(file), QStringLiteral("ok"));
        const auto key = store.OpenKey(Root() + "\\Race");
        QVERIFY(key);
        for (const char* writer : {"Writer0", "Writer1"}) {
            // Each writer's own value holds its last round, 60 - 1 = 59; a lost write would leave
            // a smaller number.
            QCOMPARE(key->ReadValue(writer, 4),
                     (StoredValue{ValueType::DWord, DWord(kRounds - 1)}));
            // Sixty rounds taken modulo 8 reach all the numbers from 0 to 7, so each writer must
            // have left all eight subkeys.
            for (int sub = 0; sub < 8; ++sub)
                QVERIFY(store.OpenKey(Root() + "\\Race\\" + writer + "\\" + std::to_string(sub)));
        }
        // Last write wins: the final value is one writer's last round.
        const auto last = key->ReadValue("Last", 255);
        QVERIFY(last);
        const std::string tail = " round " + std::to_string(kRounds - 1);
        // Which writer finishes last is left to chance, but the last write of either one is round
        // 59, so just two texts are possible.
        QVERIFY(last->data == Text("writer 0" + tail) || last->data == Text("writer 1" + tail));
    }

    void writeIsCommittedWhenItReturns() {
        test::UserDirs dirs;
        const SettingsStore store;
        // The writer leaves without closing anything right after the write returned.
        const int code = RunInChild([&store] {
            SettingsStore copy(store.File());
            auto key = copy.CreateKey(Root());
            // The _exit that follows on success skips the destructors of key and copy, so the
            // value can only be in the file if WriteValue had already committed it.
            if (!key || !key->WriteValue("SaveSettings", ValueType::DWord, DWord(1)))
                return 1;
            ::_exit(0);
        });
        QCOMPARE(code, 0);
        QVERIFY(!fs::exists(store.File().string() + "-journal"));
        // Read in the parent, which shared no connection with the child, so the value comes from
        // the file.
        QCOMPARE(Read(store, Root(), "SaveSettings", 4), (StoredValue{ValueType::DWord, DWord(1)}));

        // While a writer keeps its key open, another connection sees each write at once.
        SettingsStore writerStore(store.File());
        auto writer = writerStore.CreateKey(Root());
        QVERIFY(writer);
        QVERIFY(writer->WriteValue("SaveSettings", ValueType::DWord, DWord(0)));
        QCOMPARE(Read(store, Root(), "SaveSettings", 4), (StoredValue{ValueType::DWord, DWord(0)}));
    }

    void interruptedWriteIsRolledBack() {
        test::UserDirs dirs;
        SettingsStore store;
        // A hundred such values make 50,000 bytes, spread over many pages, so that the child's
        // update is far larger than the one-page cache it is given.
        const std::vector<std::uint8_t> data(500, 'a');
        {
            auto key = store.CreateKey(Root());
            QVERIFY(key);
            for (int i = 0; i < 100; ++i)
                QVERIFY(key->WriteValue("Value" + std::to_string(i), ValueType::Binary, data));
        }
        const QByteArray committed = FileBytes(store.File());
        // Another copy dies in the middle of a write that has already spilled pages to the file.
        const int code = RunInChild([&store] {
            sqlite3* db = nullptr;
            sqlite3_open_v2(store.File().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
            // The tiny cache forces changed pages out to the file before any commit, after their
            // old content went to the journal. The statement names the store's own table and
            // column, so a change of the schema must be followed here.
            const int result = sqlite3_exec(db,
                                            "PRAGMA cache_size = 1; BEGIN IMMEDIATE; "
                                            "UPDATE settings_values SET data = zeroblob(600)",
                                            nullptr, nullptr, nullptr);
            // Left without closing: the child ends by _exit with the transaction open.
            return result == SQLITE_OK ? 0 : 1;
        });
        QCOMPARE(code, 0);
        const fs::path journal = store.File().string() + "-journal";
        // These two checks prove that the setup worked: the journal was left behind and the
        // database file already holds uncommitted pages.
        QVERIFY(fs::exists(journal));
        QVERIFY(FileBytes(store.File()) != committed);

        // Reading finds the last committed state, not defaults.
        QCOMPARE(Read(store, Root(), "Value7", 500), (StoredValue{ValueType::Binary, data}));
        // SQLite deletes the journal once it has been played back, so its absence shows that the
        // recovery was completed.
        QVERIFY(!fs::exists(journal));
        QCOMPARE(IntegrityCheck(store.File()), QStringLiteral("ok"));
    }

    void keyIsClosedExactlyOnce() {
        test::UserDirs dirs;
        SettingsStore store;
        QVERIFY(store.CreateKey(Root()));
        const fs::path file = store.File();
        // The key made above was a temporary, so its connection closed at the end of that
        // statement, and counting starts from zero.
        QCOMPARE(DescriptorsOn(file), 0);
        {
            auto first = store.CreateKey(Root());
            QVERIFY(first);
            QCOMPARE(DescriptorsOn(file), 1);

            // Moving hands over the one connection; the moved-from key is closed and inert.
            SettingsKey moved = std::move(*first);
            QCOMPARE(DescriptorsOn(file), 1);
            QVERIFY(!first->IsOpen());
            QVERIFY(!first->WriteValue("Url", ValueType::String, Text("x")));
            QVERIFY(!first->ReadValue("Url", 255));
            // Closing a moved-from key must do nothing; if it closed the connection it gave away,
            // the write through moved below would fail.
            first->Close();
            QVERIFY(moved.WriteValue("Url", ValueType::String, Text("x")));

            // Assigning over an open key closes the connection it held.
            auto reader = store.OpenKey(Root());
            QVERIFY(reader);
            QCOMPARE(DescriptorsOn(file), 2);
            *reader = std::move(moved);
            QCOMPARE(DescriptorsOn(file), 1);
            // The key was opened for reading, but now it holds the writer's connection and sees
            // the value written through it.
            QCOMPARE(reader->ReadValue("Url", 255), TextValue("x"));

            reader->Close();
            QCOMPARE(DescriptorsOn(file), 0);
            // A second Close must be harmless, and the calls after it must fail quietly and not
            // use a closed connection.
            reader->Close();
            QVERIFY(!reader->IsOpen());
            QVERIFY(!reader->ReadValue("Url", 255));
            QVERIFY(!reader->WriteValue("Url", ValueType::String, Text("y")));

            // Left open on purpose, so that its destructor has a connection to close at the end of
            // the block.
            auto open = store.OpenKey(Root());
            QCOMPARE(DescriptorsOn(file), 1);
        }
        // Destructors of closed, moved-from and open keys alike leave nothing open.
        QCOMPARE(DescriptorsOn(file), 0);
        QCOMPARE(Read(store, Root(), "Url"), TextValue("x"));
    }

    void keyOpenedForReadingDoesNotWrite() {
        test::UserDirs dirs;
        SettingsStore store;
        // The temporary key is gone at the end of this line, so the key opened next is the only
        // one on the file.
        QVERIFY(store.CreateKey(Root())->WriteValue("Url", ValueType::String, Text("a")));
        auto key = store.OpenKey(Root());
        QVERIFY(key);
        QVERIFY(!key->IsWritable());
        QVERIFY(!key->WriteValue("Url", ValueType::String, Text("b")));
        QCOMPARE(key->ReadValue("Url", 255), TextValue("a"));
    }

    void zeroByteInNameIsRefused() {
        test::UserDirs dirs;
        SettingsStore store;
        using namespace std::string_view_literals;
        // The sv suffix keeps the zero and what follows it; a plain literal would end at
        // "Software" and be a valid path. The next check shows that the refusal comes before any
        // file is made.
        QVERIFY(!store.CreateKey("Software\0Brelim"sv));
        QVERIFY(!fs::exists(store.File()));
        auto key = store.CreateKey(Root());
        QVERIFY(key);
        QVERIFY(!key->WriteValue("Url\0x"sv, ValueType::String, Text("a")));
        QVERIFY(key->WriteValue("Url", ValueType::String, Text("a")));
        // The value "Url" exists by now, so a read that cut the name at the zero would find it and
        // fail this check.
        QVERIFY(!key->ReadValue("Url\0x"sv, 255));
    }
};

// Runs with a QCoreApplication only, so no display is needed. The children forked by the tests
// leave by _exit and do not return here.
QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "test_settings_store.moc"
