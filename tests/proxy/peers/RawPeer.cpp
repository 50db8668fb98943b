/*
 * Runs a scripted HTTP server on a loopback port for tests: it records the raw bytes of each
 * complete request and replies with canned answers without judging the request. The constructor
 * binds the socket and starts one thread, which accepts connections and handles them one after
 * another, so a second client waits until the first is done. Requests, the connection count and
 * the position in the answers are shared with the calling thread under one mutex. Stop raises a
 * flag that the blocking waits poll, then joins the thread.
 */
#include "Peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace quendarix::peers {

namespace {

using Clock = std::chrono::steady_clock;

// The longest single poll, and so roughly how long a waiting thread takes to notice a stop or a
// passed deadline.
constexpr int kPollMs = 50;
constexpr auto kDrainTime = std::chrono::seconds(1);
constexpr int kBacklog = 8;

class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { Reset(); }
    [[nodiscard]] int Get() const { return fd_; }
    // Closes the held descriptor before taking over the new one, so never pass the one already
    // held. A value of -1 leaves the socket empty.
    void Reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// The first Content-Length of the head (a smuggled second one stays in what follows); 0 without.
qsizetype ContentLength(const QByteArray& head) {
    // A value that is no number parses as 0. The cap keeps the sum of head and body lengths from
    // overflowing; a capped length can never be satisfied, because the head counts towards the
    // same limit.
    for (const QByteArray& line : head.split('\n')) {
        const auto colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            return std::min(line.mid(colon + 1).trimmed().toLongLong(), kRawMaxRequestBytes);
    }
    return 0;
}

} // namespace

struct RawPeer::State {
    RawOptions options;
    Socket listener;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(kRawLifetimeMs);
    mutable std::mutex mutex;
    std::vector<RawRequest> requests;
    int connections = 0;
    std::size_t nextAnswer = 0;

    [[nodiscard]] bool Stopping() const { return stop.load() || Clock::now() >= end; }

    // Waits until `fd` is ready for `events`; false once the server stops or the socket fails.
    [[nodiscard]] bool Wait(int fd, short events, Clock::time_point until) const {
        // A hang-up also makes poll return above 0, so true only means that the next call will not
        // block; recv or send then reports the end.
        while (!Stopping() && Clock::now() < until) {
            pollfd ready{fd, events, 0};
            const int rc = ::poll(&ready, 1, kPollMs);
            if (rc > 0)
                return true;
            if (rc < 0 && errno != EINTR)
                return false;
        }
        return false;
    }

    // Appends what arrives next; false at the end of the stream, on a failure, over the limit.
    bool ReadMore(int fd, QByteArray& buffer, qsizetype& total) const {
        if (!Wait(fd, POLLIN, end))
            return false;
        std::array<char, std::size_t{64} * 1024> block{};
        const ssize_t n = ::recv(fd, block.data(), block.size(), 0);
        if (n <= 0)
            return false;
        buffer.append(block.data(), n);
        total += n;
        // The total covers the whole connection, not one request, and is not reduced when handled
        // bytes leave the buffer.
        return total <= kRawMaxRequestBytes;
    }

    bool Send(int fd, QByteArray bytes) const {
        while (!bytes.isEmpty()) {
            if (!Wait(fd, POLLOUT, end))
                return false;
            // MSG_NOSIGNAL turns a client that has gone into an error return; otherwise SIGPIPE
            // could end the test process. A partial send drops only the bytes taken and loops for
            // the rest.
            const ssize_t n = ::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                return false;
            if (n > 0)
                bytes.remove(0, n);
        }
        return true;
    }

    QByteArray NextAnswer() {
        const std::scoped_lock lock(mutex);
        if (options.answers.empty())
            return {};
        // The position carries on across connections and the last answer repeats: two answers give
        // indexes 0, 1, 1, 1.
        const std::size_t index = std::min(nextAnswer++, options.answers.size() - 1);
        return options.answers[index];
    }

    void Handle(int fd, int number) {
        QByteArray buffer;
        qsizetype total = 0;
        while (true) {
            qsizetype headEnd = -1;
            while ((headEnd = buffer.indexOf("\r\n\r\n")) < 0) {
                if (!ReadMore(fd, buffer, total))
                    return;
            }
            RawRequest request{number, buffer.left(headEnd + 4), {}};
            const qsizetype length = ContentLength(request.head);
            // With a head of 38 bytes (headEnd 34) and Content-Length 3, this reads until 41 bytes
            // are buffered. An incomplete request is dropped unrecorded.
            while (buffer.size() < headEnd + 4 + length) {
                if (!ReadMore(fd, buffer, total))
                    return;
            }
            request.body = buffer.mid(headEnd + 4, length);
            // Bytes beyond the body stay buffered and are parsed as the next request on this
            // connection, before anything more is read.
            buffer.remove(0, headEnd + 4 + length);
            {
                // Recorded before the answer goes out, so a client that has its answer can already
                // find the request. The lock must end here because NextAnswer takes the same
                // non-recursive mutex.
                const std::scoped_lock lock(mutex);
                requests.push_back(std::move(request));
            }
            if (!Send(fd, NextAnswer()))
                return;
            if (options.closeAfterAnswer) {
                // An orderly end: what the client still sends is read and dropped, so that the
                // close does not reset the connection before the client has read the answer.
                ::shutdown(fd, SHUT_WR);
                const auto until = Clock::now() + kDrainTime;
                std::array<char, 4096> drop{};
                while (Wait(fd, POLLIN, until) && ::recv(fd, drop.data(), drop.size(), 0) > 0) {
                }
                return;
            }
        }
    }

    void Serve() {
        while (!Stopping()) {
            {
                // Reaching the connection limit ends the server as a stop does.
                const std::scoped_lock lock(mutex);
                if (connections >= kRawMaxConnections)
                    break;
            }
            if (!Wait(listener.Get(), POLLIN, end))
                continue;
            const Socket connection(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (connection.Get() < 0)
                continue;
            int number = 0;
            {
                const std::scoped_lock lock(mutex);
                number = ++connections;
            }
            Handle(connection.Get(), number);
        }
        // Later clients are refused at once rather than left waiting in the backlog.
        listener.Reset();
        // Set after the listener is closed, so once IsRunning turns false for this reason the port
        // no longer accepts.
        finished = true;
    }
};

RawPeer::RawPeer(RawOptions options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    state_->listener.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The port stays 0, so the kernel picks a free one, which getsockname reads back. On failure
    // no thread starts and IsRunning stays false.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const int fd = state_->listener.Get();
    if (fd < 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || // NOLINT
        ::listen(fd, kBacklog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) { // NOLINT
        error_ = QStringLiteral("raw peer: cannot listen on 127.0.0.1: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    port_ = ntohs(address.sin_port);
    // The thread borrows the state by raw pointer, so it must be joined before the state is
    // destroyed; the destructor does so through Stop.
    thread_ = std::thread([state = state_.get()] { state->Serve(); });
}

RawPeer::~RawPeer() {
    Stop();
}

bool RawPeer::IsRunning() const {
    return thread_.joinable() && !state_->finished.load();
}

QByteArray HttpAnswer(const QByteArray& statusLine, const QByteArray& headers,
                      const QByteArray& body) {
    // Each line in `headers` must end with its own CRLF, since Content-Length follows directly. A
    // body of "hi" gives Content-Length: 2.
    return statusLine + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

QByteArray HeaderLine(const QByteArray& head, const QByteArray& name) {
    for (const QByteArray& line : head.split('\n')) {
        // Returns the whole first matching line, name included, in its original case; empty when
        // there is none.
        if (line.toLower().startsWith(name.toLower() + ':'))
            return line.trimmed();
    }
    return {};
}

QString RawPeer::Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

std::vector<RawRequest> RawPeer::Requests() const {
    const std::scoped_lock lock(state_->mutex);
    return state_->requests;
}

int RawPeer::Connections() const {
    const std::scoped_lock lock(state_->mutex);
    return state_->connections;
}

void RawPeer::Stop() {
    // The flag must be set before the join, or the join would last until the server ends by
    // itself. A repeated call finds nothing to join.
    state_->stop = true;
    if (thread_.joinable())
        thread_.join();
}

} // namespace quendarix::peers
