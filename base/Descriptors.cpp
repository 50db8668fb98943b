#include "base/Descriptors.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace base {

namespace {

// Repeats `step(done)` (one system call for the bytes from `done` on) until `size` bytes are
// moved, the step returns 0 or fails other than by an interruption.
template <typename Step> Transfer Repeat(std::size_t size, int zeroError, Step step) {
    Transfer transfer;
    while (transfer.bytes < size) {
        const ssize_t n = step(transfer.bytes);
        if (n > 0) {
            transfer.bytes += static_cast<std::size_t>(n);
        } else if (n == 0) {
            transfer.error = zeroError;
            break;
        } else if (errno != EINTR) {
            transfer.error = errno;
            break;
        }
    }
    return transfer;
}

} // namespace

Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Descriptor::~Descriptor() {
    Close();
}

int Descriptor::Close() noexcept {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0)
        return 0;
    // Linux releases the descriptor even when close(2) fails, EINTR included: never again.
    return ::close(fd) == 0 ? 0 : errno;
}

Transfer ReadAll(int fd, std::span<std::byte> buffer) {
    return Repeat(buffer.size(), 0, [&](std::size_t done) {
        return ::read(fd, buffer.data() + done, buffer.size() - done);
    });
}

Transfer ReadAllAt(int fd, std::span<std::byte> buffer, std::uint64_t offset) {
    return Repeat(buffer.size(), 0, [&](std::size_t done) {
        return ::pread(fd, buffer.data() + done, buffer.size() - done,
                       static_cast<off_t>(offset + done));
    });
}

Transfer WriteAll(int fd, std::span<const std::byte> bytes) {
    return Repeat(bytes.size(), EIO, [&](std::size_t done) {
        return ::write(fd, bytes.data() + done, bytes.size() - done);
    });
}

} // namespace base
