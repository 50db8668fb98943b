// The mode of a replacement file (base/FileReplacement): a new name gets 0666 less the umask of
// the moment, a regular file keeps its own bits, whatever the umask.

#include "base/FileReplacement.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

// Sets the umask for one scope and puts the earlier one back.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : earlier_(::umask(mask)) {}
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;
    ~ScopedUmask() { ::umask(earlier_); }

private:
    mode_t earlier_;
};

mode_t ModeOf(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

} // namespace

class TestFileReplacement : public QObject {
    Q_OBJECT

private slots:
    void modeFollowsTheUmaskOrTheTarget_data();
    void modeFollowsTheUmaskOrTheTarget();
};

void TestFileReplacement::modeFollowsTheUmaskOrTheTarget_data() {
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("existing"); // the target's mode; 0: no file at the target
    QTest::addColumn<int>("expected");
    QTest::newRow("new, umask 022") << 022 << 0 << 0644;
    QTest::newRow("new, umask 077") << 077 << 0 << 0600;
    QTest::newRow("new, umask 002") << 002 << 0 << 0664;
    QTest::newRow("new, umask 0") << 0 << 0 << 0666;
    QTest::newRow("new, umask 027") << 027 << 0 << 0640;
    QTest::newRow("existing 0640 under umask 0") << 0 << 0640 << 0640;
    QTest::newRow("existing 0666 under umask 077") << 077 << 0666 << 0666;
    QTest::newRow("existing 0400 under umask 022") << 022 << 0400 << 0400;
}

void TestFileReplacement::modeFollowsTheUmaskOrTheTarget() {
    QFETCH(int, mask);
    QFETCH(int, existing);
    QFETCH(int, expected);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::filesystem::path target =
        folder.filePath(QStringLiteral("odpoved.xml")).toStdString();
    if (existing != 0) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::fchmod(fd, static_cast<mode_t>(existing)), 0);
        ::close(fd);
    }
    const ScopedUmask scoped(static_cast<mode_t>(mask));
    const base::ReplacementFile file = base::CreateReplacement(target);
    QVERIFY2(file.fd >= 0, qPrintable(QString::number(file.error)));
    const mode_t mode = ModeOf(file.fd);
    ::close(file.fd);
    QVERIFY(!file.temporary.empty());
    QCOMPARE(std::filesystem::path(file.temporary).parent_path(), target.parent_path());
    std::filesystem::remove(file.temporary);
    QCOMPARE(static_cast<int>(mode), expected);
}

QTEST_GUILESS_MAIN(TestFileReplacement)
#include "test_file_replacement.moc"
