// The owned descriptor, closed once; whole reads and writes on descriptors: over a pipe whose calls
// a signal cuts short or interrupts (the fixture shows that a single call is cut short there), from
// positions in a file, and the errors that end them.

#include "base/Descriptors.h"

#include <QTemporaryFile>
#include <QTest>

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <span>
#include <thread>

using namespace std::chrono_literals;

namespace {

extern "C" void Ignore(int /*signal*/) {}

// SIGUSR1 handled without SA_RESTART while the object lives: a blocked read or write that it
// reaches returns early, with what it moved so far or EINTR.
class Interruptions {
public:
    Interruptions() {
        struct sigaction action {};
        action.sa_handler = Ignore;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &previous_);
    }
    Interruptions(const Interruptions&) = delete;
    Interruptions& operator=(const Interruptions&) = delete;
    ~Interruptions() { sigaction(SIGUSR1, &previous_, nullptr); }

    // Interrupts `thread` `times` times, a few milliseconds apart.
    static void Send(pthread_t thread, int times) {
        for (int i = 0; i < times; ++i) {
            pthread_kill(thread, SIGUSR1);
            std::this_thread::sleep_for(5ms);
        }
    }

private:
    struct sigaction previous_ {};
};

class Pipe {
public:
    Pipe() {
        if (::pipe2(fds_.data(), O_CLOEXEC) != 0)
            QTest::qFail("no pipe", __FILE__, __LINE__);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        CloseWrite();
        ::close(fds_[0]);
    }
    [[nodiscard]] int Read() const { return fds_[0]; }
    [[nodiscard]] int Write() const { return fds_[1]; }
    void CloseWrite() {
        if (fds_[1] >= 0)
            ::close(fds_[1]);
        fds_[1] = -1;
    }
    // Waits (10 s at most) until the pipe holds as much as it can take: a writer is blocked.
    [[nodiscard]] bool WaitFull() const {
        const int capacity = ::fcntl(fds_[0], F_GETPIPE_SZ);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        int held = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::ioctl(fds_[0], FIONREAD, &held) == 0 && held >= capacity)
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    // Everything until the write end is closed.
    [[nodiscard]] QByteArray Drain() const {
        QByteArray all;
        char block[65536];
        for (;;) {
            const ssize_t n = ::read(fds_[0], block, sizeof block);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return all;
            all.append(block, n);
        }
    }

private:
    std::array<int, 2> fds_{-1, -1};
};

// Whether `fd` is an open descriptor of this process.
bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

QByteArray Pattern(qsizetype size) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

std::span<const std::byte> View(const QByteArray& bytes) {
    return std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::span<std::byte> View(QByteArray& bytes) {
    return std::as_writable_bytes(std::span(bytes.data(), static_cast<std::size_t>(bytes.size())));
}

} // namespace

class DescriptorsTest : public QObject {
    Q_OBJECT
private slots:
    // A writer blocked on a full pipe is interrupted: first after part of its bytes went in
    // (write returns short), then with nothing moved (EINTR). Only then does the reader drain.
    void writeAllOverInterruptedPipe_data() {
        QTest::addColumn<bool>("whole");
        QTest::newRow("one write() is cut short (the fixture)") << false;
        QTest::newRow("WriteAll carries on to the end") << true;
    }

    void writeAllOverInterruptedPipe() {
        QFETCH(bool, whole);
        const Interruptions interruptions;
        Pipe pipe;
        const QByteArray data = Pattern(qsizetype{1} << 20);
        const pthread_t writer = pthread_self();
        QByteArray received;
        bool wasFull = false;
        std::thread reader([&] {
            wasFull = pipe.WaitFull();
            Interruptions::Send(writer, 4);
            received = pipe.Drain();
        });
        base::Transfer transfer;
        if (whole) {
            transfer = base::WriteAll(pipe.Write(), View(data));
        } else {
            const ssize_t n = ::write(pipe.Write(), data.constData(), data.size());
            transfer.bytes = n < 0 ? 0 : static_cast<std::size_t>(n);
            transfer.error = n < 0 ? errno : 0;
        }
        pipe.CloseWrite();
        reader.join();

        QVERIFY(wasFull);
        QCOMPARE(transfer.error, 0);
        if (whole) {
            QCOMPARE(transfer.bytes, static_cast<std::size_t>(data.size()));
            QCOMPARE(received, data);
        } else {
            QVERIFY2(transfer.bytes > 0 && transfer.bytes < static_cast<std::size_t>(data.size()),
                     "a single write() is cut short by the signal");
            QCOMPARE(received, data.left(static_cast<qsizetype>(transfer.bytes)));
        }
    }

    // A pipe hands a reader what is there: the first piece at once, the others as they come,
    // with interruptions while the reader waits for them.
    void readAllOverPipeInPieces_data() {
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("extra");
        QTest::newRow("one read() returns the first piece only (the fixture)") << false << 0;
        QTest::newRow("ReadAll fills the buffer") << true << 0;
        QTest::newRow("ReadAll stops at the end of the data") << true << 100;
    }

    void readAllOverPipeInPieces() {
        QFETCH(bool, whole);
        QFETCH(int, extra);
        const Interruptions interruptions;
        Pipe pipe;
        const qsizetype piece = 1000;
        const QByteArray data = Pattern(3 * piece);
        QCOMPARE(::write(pipe.Write(), data.constData(), piece), ssize_t{piece});
        const pthread_t reader = pthread_self();
        std::thread writer([&] {
            std::this_thread::sleep_for(20ms);
            Interruptions::Send(reader, 2);
            for (const qsizetype at : {piece, 2 * piece}) {
                if (::write(pipe.Write(), data.constData() + at, piece) != piece)
                    break;
                std::this_thread::sleep_for(20ms);
            }
            pipe.CloseWrite();
        });
        QByteArray buffer(data.size() + extra, '\0');
        base::Transfer transfer;
        if (whole) {
            transfer = base::ReadAll(pipe.Read(), View(buffer));
        } else {
            const ssize_t n = ::read(pipe.Read(), buffer.data(), buffer.size());
            transfer.bytes = n < 0 ? 0 : static_cast<std::size_t>(n);
            transfer.error = n < 0 ? errno : 0;
        }
        writer.join();

        QCOMPARE(transfer.error, 0);
        const qsizetype expected = whole ? data.size() : piece;
        QCOMPARE(transfer.bytes, static_cast<std::size_t>(expected));
        QCOMPARE(buffer.left(expected), data.left(expected));
    }

    // Reads from a position read that stretch of the file, short only at its end, and leave the
    // file position alone.
    void readAllAtPositions_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected");
        QTest::newRow("from the start") << 0 << 100 << 100;
        QTest::newRow("in the middle") << 4000 << 5000 << 5000;
        QTest::newRow("over the end") << 9000 << 2000 << 1000;
        QTest::newRow("past the end") << 12000 << 10 << 0;
    }

    void readAllAtPositions() {
        QFETCH(int, offset);
        QFETCH(int, count);
        QFETCH(int, expected);
        const QByteArray data = Pattern(10000);
        QTemporaryFile file;
        QVERIFY(file.open());
        QCOMPARE(file.write(data), data.size());
        QVERIFY(file.flush());
        const int fd = static_cast<int>(file.handle());
        QCOMPARE(::lseek(fd, 0, SEEK_SET), off_t{0});

        QByteArray buffer(count, '\0');
        const base::Transfer transfer =
            base::ReadAllAt(fd, View(buffer), static_cast<std::uint64_t>(offset));
        QCOMPARE(transfer.error, 0);
        QCOMPARE(transfer.bytes, static_cast<std::size_t>(expected));
        QCOMPARE(buffer.left(expected), data.mid(offset, expected));
        QCOMPARE(::lseek(fd, 0, SEEK_CUR), off_t{0});
    }

    // A failing call ends the loop with its errno instead of trying again.
    void errorsEndTheLoop() {
        QByteArray buffer(10, '\0');
        Pipe pipe;
        QCOMPARE(base::ReadAllAt(pipe.Read(), View(buffer), 0).error, ESPIPE);
        QCOMPARE(base::ReadAll(pipe.Write(), View(buffer)).error, EBADF);

        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        QVERIFY(full >= 0);
        const base::Transfer written = base::WriteAll(full, View(std::as_const(buffer)));
        ::close(full);
        QCOMPARE(written.error, ENOSPC);
        QCOMPARE(written.bytes, std::size_t{0});
    }

    // Each descriptor is closed exactly once, by whoever holds it last.
    void descriptorClosesOnce() {
        std::array<int, 2> fds{-1, -1};
        QCOMPARE(::pipe2(fds.data(), O_CLOEXEC), 0);
        {
            base::Descriptor first(fds[0]);
            base::Descriptor second(fds[1]);
            base::Descriptor moved(std::move(first));
            // What a move leaves behind holds nothing.
            // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
            QCOMPARE(first.Get(), -1);
            QCOMPARE(moved.Get(), fds[0]);
            // Taking another closes the one held before.
            moved = std::move(second);
            QVERIFY(!IsOpen(fds[0]));
            QVERIFY(IsOpen(fds[1]));
            QCOMPARE(moved.Close(), 0);
            QVERIFY(!IsOpen(fds[1]));
            QCOMPARE(moved.Get(), -1);
            QCOMPARE(moved.Close(), 0); // nothing held: nothing closed
        }
    }
};

QTEST_GUILESS_MAIN(DescriptorsTest)
#include "test_descriptors.moc"
