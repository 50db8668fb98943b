// Per-user data protection, with real key files in temporary folders. Blobs are also opened with
// libsodium directly, so the stored format is checked, not only the round trip.

#include "DataProtection.h"
#include "LoadedLibrary.h"
#include "UserDirs.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sodium.h>

#include <cstring>
#include <latch>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <utility>

using namespace plomik;
namespace fs = std::filesystem;

namespace {

// Checks that secrets sealed with a per-user key file open again, and that damaged blobs, foreign
// keys and unusable key files are refused. Protect makes the key file on first use, Unprotect only
// reads it, and the tests look at blobs, file bytes and modes around those calls. The helpers read
// the disk and decrypt without DataProtection, so that its own code does not vouch for itself. A
// blob is a version byte, a 24-byte nonce, then a 16-byte authentication tag with the ciphertext,
// which makes this overhead 1 + 24 + 16 = 41 bytes.
constexpr std::size_t kOverhead = 1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray FileBytes(const fs::path& file) {
    QFile f(Q(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a file with the given mode, as a user or another program might have left it.
bool WriteFile(const fs::path& file, const QByteArray& bytes, unsigned mode) {
    QFile f(Q(file));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() &&
           ::chmod(file.c_str(), mode) == 0;
}

// lstat looks at the entry itself, so a symbolic link would show its own mode and not its
// target's. The failure value 0xFFFF lies outside the mask 07777 and cannot be taken for a real
// mode.
unsigned Mode(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0xFFFF;
}

QByteArray AsBytes(const std::vector<std::uint8_t>& blob) {
    return {reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size())};
}

// Opens a blob of version 1 with `key` by libsodium alone.
std::optional<QByteArray> OpenWithKey(const std::vector<std::uint8_t>& blob,
                                      const QByteArray& key) {
    // The size check comes first because both subtractions below are unsigned and would wrap on a
    // shorter blob. A blob of exactly 41 bytes is valid and holds an empty text.
    if (blob.size() < kOverhead || blob[0] != 1 || key.size() != crypto_secretbox_KEYBYTES)
        return std::nullopt;
    QByteArray plain(static_cast<qsizetype>(blob.size() - kOverhead), '\0');
    // The nonce is at bytes 1 to 24 and the sealed part starts at byte 25. For "heslo" the blob
    // has 46 bytes, of which 21 go to libsodium: the 16-byte tag and 5 bytes of text.
    const std::size_t header = 1 + crypto_secretbox_NONCEBYTES;
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   blob.data() + header, blob.size() - header, blob.data() + 1,
                                   reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        return std::nullopt;
    return plain;
}

// Hidden and system entries are listed too, so a temporary file left under a dotted name would
// make the comparisons fail.
QStringList FilesIn(const fs::path& folder) {
    return QDir(Q(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot);
}

} // namespace

class DataProtectionTest : public QObject {
    Q_OBJECT
private slots:
    // libsodium must be initialised before the direct calls here. It returns 0 the first time and
    // 1 when already initialised, so only a negative result is a failure.
    void initTestCase() { QVERIFY(sodium_init() >= 0); }

    // The loader behind the data protection's libsodium: all the functions a table names, or
    // none, and nothing from a library that is not there.
    void loadedLibraryHasAllOrNone_data() {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("loaded");
        QTest::addRow("every function there") << "libsodium.so.23"
                                              << "sodium_init" << true;
        QTest::addRow("one function missing") << "libsodium.so.23"
                                              << "sodium_no_such" << false;
        QTest::addRow("no such library") << "libplomik-no-such.so.1"
                                         << "sodium_init" << false;
    }
    void loadedLibraryHasAllOrNone() {
        QFETCH(QString, library);
        QFETCH(QString, second);
        QFETCH(bool, loaded);
        struct Functions {
            decltype(&sodium_version_string) version = nullptr;
            decltype(&sodium_init) init = nullptr;
        };
        const std::string secondName = second.toStdString();
        const std::tuple table{std::pair{"sodium_version_string", &Functions::version},
                               std::pair{secondName.c_str(), &Functions::init}};
        const LoadedLibrary<Functions> functions(library.toStdString(), table);
        QCOMPARE(functions.Get() != nullptr, loaded);
        if (loaded) {
            QCOMPARE(QString::fromLatin1(functions.Get()->version()),
                     QString::fromLatin1(sodium_version_string()));
            QVERIFY(functions.Get()->init() >= 0);
        }
    }

    void defaultKeyFileFollowsDataHome_data() {
        QTest::addColumn<QByteArray>("dataHome");
        QTest::addColumn<QString>("expectedUnder");
        QTest::newRow("XDG_DATA_HOME set") << QByteArray("/srv/data") << "/srv/data";
        // A null array stands for an unset variable and the non-null empty array of the next row
        // for one set to nothing; the test tells them apart with isNull().
        QTest::newRow("unset") << QByteArray() << "/home/tester/.local/share";
        QTest::newRow("empty") << QByteArray("") << "/home/tester/.local/share";
        QTest::newRow("relative is ignored") << QByteArray("data") << "/home/tester/.local/share";
    }
    void defaultKeyFileFollowsDataHome() {
        QFETCH(QByteArray, dataHome);
        QFETCH(QString, expectedUnder);
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", "/home/tester");
        if (dataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", dataHome);
        const fs::path path = DataProtection::DefaultKeyFile();
        // The environment belongs to the whole process, so it is put back before the comparison,
        // which would leave the function on a mismatch and pass the changed HOME on to later
        // tests.
        qputenv("HOME", oldHome);
        qputenv("XDG_DATA_HOME", oldData);
        QCOMPARE(Q(path), expectedUnder + "/Brelim/data-protection.key");
    }

    void roundTrip_data() {
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("ASCII") << QByteArray("correct horse battery staple");
        QTest::newRow("Czech") << QByteArray("žluťoučký kůň úpěl ďábelské ódy");
        QTest::newRow("49 bytes, a full password field") << QByteArray(49, 'p');
        // The length is given because the constructor would otherwise stop at the first zero and
        // keep only "ab".
        QTest::newRow("zero bytes inside") << QByteArray("ab\0cd\0\0ef", 9);
        QTest::newRow("long") << QByteArray(100000, 'q');
    }
    void roundTrip() {
        QFETCH(QByteArray, plain);
        test::UserDirs dirs;
        const DataProtection protection;
        const std::string_view text(plain.constData(), plain.size());

        const auto blob = protection.Protect(text);
        QVERIFY(blob);
        QCOMPARE(blob->size(), plain.size() + kOverhead);
        QCOMPARE(int((*blob)[0]), 1);
        // Texts under four bytes are skipped: an empty pattern is found in any blob, and a very
        // short one could turn up in random bytes by chance.
        if (plain.size() >= 4)
            QVERIFY(!AsBytes(*blob).contains(plain.left(4)));
        QCOMPARE(protection.Unprotect(*blob), std::optional<std::string>(text));

        // The blob opens with the key file's key alone: the format is what the docs say.
        QCOMPARE(OpenWithKey(*blob, FileBytes(protection.KeyFile())), plain);

        // A fresh nonce each time: the same text never gives the same blob.
        const auto again = protection.Protect(text);
        QVERIFY(again);
        QVERIFY(*again != *blob);
        QCOMPARE(protection.Unprotect(*again), std::optional<std::string>(text));
    }

    void keyFileIsPrivateAndKept() {
        test::UserDirs dirs;
        // With the data home itself gone, the first Protect has to make the whole chain of
        // folders, so the mode of each one checked below is its own doing.
        QVERIFY(QDir(dirs.DataHome()).removeRecursively());
        const DataProtection first;
        const fs::path& keyFile = first.KeyFile();
        QCOMPARE(Q(keyFile), dirs.DataHome() + "/Brelim/data-protection.key");

        const auto blob = first.Protect("heslo");
        QVERIFY(blob);
        QCOMPARE(Mode(keyFile), 0600u);
        QCOMPARE(Mode(keyFile.parent_path()), 0700u);
        QCOMPARE(Mode(keyFile.parent_path().parent_path()), 0700u);
        const QByteArray key = FileBytes(keyFile);
        QCOMPARE(key.size(), 32);
        // No temporary file stays behind.
        QCOMPARE(FilesIn(keyFile.parent_path()), QStringList{"data-protection.key"});

        // A second object on the same file neither replaces nor changes the key.
        const DataProtection second;
        QCOMPARE(second.Unprotect(*blob), std::optional<std::string>("heslo"));
        const auto secondBlob = second.Protect("jiné heslo");
        QVERIFY(secondBlob);
        QCOMPARE(first.Unprotect(*secondBlob), std::optional<std::string>("jiné heslo"));
        QCOMPARE(FileBytes(keyFile), key);
        QCOMPARE(Mode(keyFile), 0600u);
    }

    void keyFileMadeElsewhereIsUsed() {
        // A key file that appeared before the first seal (another copy of the tool won the race).
        test::UserDirs dirs;
        const DataProtection protection;
        QVERIFY(fs::create_directories(protection.KeyFile().parent_path()));
        QByteArray key(32, '\0');
        randombytes_buf(key.data(), key.size());
        QVERIFY(WriteFile(protection.KeyFile(), key, 0600));

        const auto blob = protection.Protect("heslo");
        QVERIFY(blob);
        // Opening with the planted key through libsodium shows that Protect took the existing
        // file's key and did not seal with a fresh one.
        QCOMPARE(OpenWithKey(*blob, key), QByteArray("heslo"));
        QCOMPARE(FileBytes(protection.KeyFile()), key);
    }

    void concurrentFirstUseMakesOneKey() {
        test::UserDirs dirs;
        constexpr int kRounds = 10;
        constexpr int kThreads = 6;
        for (int round = 0; round < kRounds; ++round) {
            // A new folder per round makes each round a first use again, so the threads race to
            // create the folder as well as the key.
            const fs::path keyFile =
                fs::path(dirs.DataHome().toStdString()) / ("round" + std::to_string(round)) / "key";
            // Sized up front, so each thread writes its own element and the vector never
            // reallocates under them. It lives outside the inner block because the results are
            // read after the threads have joined.
            std::vector<std::optional<std::vector<std::uint8_t>>> blobs(kThreads);
            {
                // Declared before the threads, so it is destroyed after the vector of jthreads has
                // joined them; the other order would leave threads waiting on a dead latch.
                std::latch start(kThreads);
                std::vector<std::jthread> threads;
                threads.reserve(kThreads);
                for (int t = 0; t < kThreads; ++t) {
                    threads.emplace_back([&, t] {
                        start.arrive_and_wait();
                        blobs[t] = DataProtection(keyFile).Protect("secret " + std::to_string(t));
                    });
                }
            }
            // Every seal used the one key that stands: none was overwritten after use.
            const DataProtection check(keyFile);
            for (int t = 0; t < kThreads; ++t) {
                QVERIFY(blobs[t]);
                QCOMPARE(check.Unprotect(*blobs[t]),
                         std::optional<std::string>("secret " + std::to_string(t)));
            }
            // Threads that lost the race must have removed whatever they prepared beside the key.
            QCOMPARE(FilesIn(keyFile.parent_path()), QStringList{"key"});
        }
    }

    void damagedBlobsDoNotOpen() {
        test::UserDirs dirs;
        const DataProtection protection;
        const auto sealed = protection.Protect("heslo123");
        QVERIFY(sealed);
        const std::vector<std::uint8_t>& blob = *sealed;

        QVERIFY(!protection.Unprotect({}));
        // Runs through each shorter length. "heslo123" seals to 49 bytes, so the cuts go from 0 to
        // 48 and fall in the version, the nonce, the tag and the text.
        for (std::size_t length = 0; length < blob.size(); ++length) {
            const std::span<const std::uint8_t> cut(blob.data(), length);
            QVERIFY2(!protection.Unprotect(cut),
                     qPrintable(QStringLiteral("cut to %1").arg(length)));
        }
        for (std::size_t at = 0; at < blob.size(); ++at) {
            // Flips the lowest and then the highest bit of one byte. This covers all parts of the
            // blob: 49 positions with two flips make 98 altered blobs.
            for (const std::uint8_t flip : {0x01, 0x80}) {
                auto changed = blob;
                changed[at] ^= flip;
                QVERIFY2(!protection.Unprotect(changed),
                         qPrintable(QStringLiteral("byte %1 changed").arg(at)));
            }
        }
        for (const std::uint8_t version : {0, 2, 255}) {
            auto changed = blob;
            changed[0] = version;
            QVERIFY(!protection.Unprotect(changed));
        }
        auto longer = blob;
        longer.push_back(0);
        QVERIFY(!protection.Unprotect(longer));
        // The original still opens: the failures above were the blob's, not the key's.
        QCOMPARE(protection.Unprotect(blob), std::optional<std::string>("heslo123"));
    }

    void otherKeyDoesNotOpen() {
        test::UserDirs dirs;
        const fs::path data = dirs.DataHome().toStdString();
        const DataProtection mine(data / "mine.key");
        const DataProtection other(data / "other.key");
        const auto blob = mine.Protect("heslo");
        QVERIFY(blob);
        // Makes the other key file exist. Without this seal the last check would pass merely
        // because there was no key to try.
        QVERIFY(other.Protect("x"));
        QVERIFY(FileBytes(mine.KeyFile()) != FileBytes(other.KeyFile()));
        QVERIFY(!other.Unprotect(*blob));
    }

    void unprotectNeverCreatesTheKey() {
        test::UserDirs dirs;
        // Gives a well-formed blob, so that the refusal below is down to the absent key and not to
        // the blob's format.
        const DataProtection elsewhere(fs::path(dirs.DataHome().toStdString()) / "elsewhere.key");
        const auto blob = elsewhere.Protect("heslo");
        QVERIFY(blob);

        const DataProtection protection;
        QVERIFY(!protection.Unprotect(*blob));
        QVERIFY(!fs::exists(protection.KeyFile()));
        QVERIFY(!fs::exists(protection.KeyFile().parent_path()));
    }

    void unusableKeyFileIsNeitherUsedNorReplaced_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<unsigned>("mode");
        // Each row breaks one rule, the mode or the 32-byte length, and keeps to the other. The
        // repeated byte lets the test rebuild the same key from every row.
        const QByteArray key(32, 'k');
        QTest::newRow("readable by others") << key << 0644u;
        QTest::newRow("readable by the group") << key << 0640u;
        QTest::newRow("31 bytes") << key.left(31) << 0600u;
        QTest::newRow("33 bytes") << key + 'k' << 0600u;
        QTest::newRow("empty") << QByteArray() << 0600u;
    }
    void unusableKeyFileIsNeitherUsedNorReplaced() {
        QFETCH(QByteArray, content);
        QFETCH(unsigned, mode);
        test::UserDirs dirs;
        const DataProtection protection;
        QVERIFY(fs::create_directories(protection.KeyFile().parent_path()));
        QVERIFY(WriteFile(protection.KeyFile(), content, mode));

        QVERIFY(!protection.Protect("heslo"));
        // Even a blob sealed with those very bytes is not opened through an unsafe key file.
        const DataProtection good(fs::path(dirs.DataHome().toStdString()) / "good.key");
        // Pads or cuts the content to 32 bytes, which gives 32 times 'k' for all five rows. That
        // is the key a lenient reader would get from the unusable file, so opening the blob would
        // show that such a file was used.
        QVERIFY(WriteFile(good.KeyFile(), content.leftJustified(32, 'k', true), 0600));
        const auto blob = good.Protect("heslo");
        QVERIFY(blob);
        QVERIFY(!protection.Unprotect(*blob));

        QCOMPARE(FileBytes(protection.KeyFile()), content);
        QCOMPARE(Mode(protection.KeyFile()), mode);
    }

    void keyFileThatCannotBeMadeFails() {
        test::UserDirs dirs;
        // The key's folder would have to be made under a regular file.
        const fs::path blocker = fs::path(dirs.DataHome().toStdString()) / "Brelim";
        QVERIFY(WriteFile(blocker, "file", 0600));
        const DataProtection protection;
        QVERIFY(!protection.Protect("heslo"));
        QCOMPARE(FileBytes(blocker), QByteArray("file"));
        // A folder in the key file's place.
        const DataProtection folder(fs::path(dirs.DataHome().toStdString()) / "folder.key");
        // The folder makes a key file impossible at that path, and it must still be there after
        // Protect has failed.
        QVERIFY(fs::create_directory(folder.KeyFile()));
        QVERIFY(!folder.Protect("heslo"));
        QVERIFY(fs::is_directory(folder.KeyFile()));
    }
};

// Starts the tests with a QCoreApplication only, so they run without a display.
QTEST_GUILESS_MAIN(DataProtectionTest)
#include "test_data_protection.moc"
