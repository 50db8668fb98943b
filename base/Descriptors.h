#pragma once
// File descriptors: the owned one, closed once, and whole reads and writes, the loops around
// read(2), pread(2) and write(2) that carry on after a signal interrupted the call (EINTR) and
// after a short transfer, which pipes, sockets and signals produce at any size.

#include <cstddef>
#include <cstdint>
#include <span>

namespace base {

// An open file descriptor that is closed once: when it goes, or earlier by Close().
class Descriptor {
public:
    explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();

    // The descriptor, or -1 when none is held (a failed open, or after Close()).
    [[nodiscard]] int Get() const noexcept { return fd_; }
    // Closes it now and gives the errno of close(2), which can be the first news of a failed
    // write (a full disk); 0 when it closed or nothing was held.
    int Close() noexcept;

private:
    int fd_;
};

// What a whole read or write did.
struct Transfer {
    std::size_t bytes = 0; // moved before it stopped
    int error = 0;         // the errno that stopped it; 0 when it completed or a read met the end
};

// Reads until `buffer` is full, the file ends (fewer bytes, no error) or a call fails.
[[nodiscard]] Transfer ReadAll(int fd, std::span<std::byte> buffer);

// The same from `offset` on, without using or moving the file position (pread).
[[nodiscard]] Transfer ReadAllAt(int fd, std::span<std::byte> buffer, std::uint64_t offset);

// Writes all of `bytes` unless a call fails; a write that takes nothing counts as EIO.
[[nodiscard]] Transfer WriteAll(int fd, std::span<const std::byte> bytes);

} // namespace base
