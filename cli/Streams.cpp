#include "Streams.h"

#include "Failure.h"
#include "base/Descriptors.h"
#include "base/ErrnoText.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

namespace plomik::cli {

namespace {

std::span<const std::byte> Bytes(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// Closes a descriptor once.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    [[nodiscard]] int Get() const { return fd_; }
    // Closes now and reports the error of close(2), which can be the first news of a full disk.
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Turns off the echo of a terminal for its lifetime.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) != 0)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    ~EchoOff() {
        if (active_)
            ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    }

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

[[noreturn]] void FailInput(int error) {
    throw Failure(kExitLocalFile, "nelze číst standardní vstup: " + base::ErrnoText(error));
}

} // namespace

void WriteOut(std::string_view text) {
    const base::Transfer done = base::WriteAll(STDOUT_FILENO, Bytes(text));
    if (done.error != 0)
        throw Failure(kExitLocalFile,
                      "nelze zapsat na standardní výstup: " + base::ErrnoText(done.error));
}

void WriteErr(std::string_view text) noexcept {
    (void)base::WriteAll(STDERR_FILENO, Bytes(text));
}

void WriteFile(const std::string& path, std::string_view text) {
    const auto fail = [&path](int error) {
        return Failure(kExitLocalFile,
                       "nelze zapsat soubor „" + path + "“: " + base::ErrnoText(error));
    };
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.Get() < 0)
        throw fail(errno);
    const base::Transfer done = base::WriteAll(file.Get(), Bytes(text));
    if (done.error != 0)
        throw fail(done.error);
    if (const int error = file.Close(); error != 0)
        throw fail(error);
}

void CopyToOut(const std::string& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        throw Failure(kExitLocalFile,
                      "nelze číst soubor „" + path + "“: " + base::ErrnoText(errno));
    std::vector<std::byte> block(std::size_t{1} << 20);
    for (;;) {
        const base::Transfer read = base::ReadAll(file.Get(), block);
        if (read.error != 0)
            throw Failure(kExitLocalFile,
                          "nelze číst soubor „" + path + "“: " + base::ErrnoText(read.error));
        const base::Transfer written =
            base::WriteAll(STDOUT_FILENO, std::span(block.data(), read.bytes));
        if (written.error != 0)
            throw Failure(kExitLocalFile,
                          "nelze zapsat na standardní výstup: " + base::ErrnoText(written.error));
        if (read.bytes < block.size())
            return;
    }
}

void ReadLineFromIn(std::string& line, std::size_t limit, std::string_view prompt) {
    line.clear();
    // Reserved at once, so that the secret is never copied by a growing string.
    line.reserve(limit + 1);
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    if (terminal && !prompt.empty())
        WriteErr(prompt);
    {
        const EchoOff quiet(terminal ? STDIN_FILENO : -1);
        // One byte at a time: nothing after the line is taken from the input.
        for (;;) {
            char c = 0;
            const ssize_t n = ::read(STDIN_FILENO, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                FailInput(errno);
            if (n == 0 || c == '\n')
                break;
            if (line.size() == limit)
                throw Failure(kExitLocalFile, "heslo na standardním vstupu je delší než " +
                                                  std::to_string(limit) + " bajtů");
            line.push_back(c);
        }
    }
    if (terminal && !prompt.empty())
        WriteErr("\n");
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

void CopyInToFile(const std::string& path) {
    const auto failWrite = [&path](int error) {
        return Failure(kExitLocalFile,
                       "nelze zapsat soubor „" + path + "“: " + base::ErrnoText(error));
    };
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.Get() < 0)
        throw failWrite(errno);
    std::vector<std::byte> block(std::size_t{1} << 20);
    for (;;) {
        const base::Transfer read = base::ReadAll(STDIN_FILENO, block);
        if (read.error != 0)
            FailInput(read.error);
        const base::Transfer written =
            base::WriteAll(file.Get(), std::span(block.data(), read.bytes));
        if (written.error != 0)
            throw failWrite(written.error);
        if (read.bytes < block.size())
            break;
    }
    if (const int error = file.Close(); error != 0)
        throw failWrite(error);
}

TempFolder::TempFolder() {
    const char* tmp = std::getenv("TMPDIR"); // NOLINT(concurrency-mt-unsafe): one thread yet
    std::string pattern = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    pattern += "/plomik.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw Failure(kExitLocalFile, "nelze vytvořit dočasnou složku „" + pattern +
                                          "“: " + base::ErrnoText(errno));
    path_ = std::move(pattern);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::File(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

void Secret::Wipe() noexcept {
    // The whole capacity: a shorter text may have left bytes of a longer one behind.
    if (text_.capacity() > 0) {
        text_.resize(text_.capacity());
        ::explicit_bzero(text_.data(), text_.size());
    }
    text_.clear();
}

} // namespace plomik::cli
