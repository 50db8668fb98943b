#include "Streams.h"

#include "Failure.h"
#include "TerminalText.h"
#include "base/Descriptors.h"
#include "base/ErrnoText.h"
#include "base/FileReplacement.h"
#include "base/TempFolder.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace plomik::cli {

namespace {

std::span<const std::byte> Bytes(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

using base::Descriptor;

// What the signal handler below puts back: the terminal's modes from before the echo went off,
// and the quiet ones for a program that goes on after a stop. Set before the handler is
// installed; the one state a signal handler can reach, hence global.
termios gSavedModes{};                          // NOLINT(*-avoid-non-const-global-variables)
termios gQuietModes{};                          // NOLINT(*-avoid-non-const-global-variables)
volatile std::sig_atomic_t gQuietTerminal = -1; // NOLINT(*-avoid-non-const-global-variables)

// The signals that end or stop the program while it waits at the prompt.
constexpr std::array kPromptSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// The echo back, then the signal's own default action: the program ends of the signal as it
// would have without the handler, or (SIGTSTP) stops, and when continued turns the echo off
// again and waits on.
extern "C" void RestoreEchoOnSignal(int signal) {
    const int savedErrno = errno;
    const int fd = gQuietTerminal;
    if (fd >= 0)
        ::tcsetattr(fd, TCSANOW, &gSavedModes);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    struct sigaction ours {};
    ::sigaction(signal, &fallback, &ours);
    ::raise(signal); // held until this handler returns, or until unblocked below
    if (signal == SIGTSTP) {
        sigset_t stop;
        ::sigemptyset(&stop);
        ::sigaddset(&stop, SIGTSTP);
        ::sigprocmask(SIG_UNBLOCK, &stop, nullptr); // stops here until SIGCONT
        ::sigprocmask(SIG_BLOCK, &stop, nullptr);
        ::sigaction(SIGTSTP, &ours, nullptr);
        if (fd >= 0)
            ::tcsetattr(fd, TCSANOW, &gQuietModes);
    }
    errno = savedErrno;
}

// Turns off the echo of a terminal for its lifetime, and gives it back also when a signal ends
// or stops the program meanwhile (a signal that was ignored stays ignored).
class EchoOff {
public:
    explicit EchoOff(int fd) {
        if (fd < 0 || ::tcgetattr(fd, &gSavedModes) != 0)
            return;
        gQuietModes = gSavedModes;
        gQuietModes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        gQuietTerminal = fd;
        struct sigaction handler {};
        handler.sa_handler = &RestoreEchoOnSignal;
        ::sigemptyset(&handler.sa_mask);
        for (std::size_t i = 0; i < kPromptSignals.size(); ++i) {
            struct sigaction before {};
            if (::sigaction(kPromptSignals[i], nullptr, &before) == 0 &&
                before.sa_handler != SIG_IGN &&
                ::sigaction(kPromptSignals[i], &handler, &previous_[i]) == 0)
                installed_[i] = true;
        }
        active_ = ::tcsetattr(fd, TCSAFLUSH, &gQuietModes) == 0;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    ~EchoOff() {
        // The signals held meanwhile, so that none finds the echo half given back (a stop would
        // turn it off again when continued); one that came is delivered afterwards, as it would
        // have been without the handler.
        sigset_t held;
        ::sigemptyset(&held);
        for (const int signal : kPromptSignals)
            ::sigaddset(&held, signal);
        sigset_t before;
        const bool holding = ::pthread_sigmask(SIG_BLOCK, &held, &before) == 0;
        if (active_)
            ::tcsetattr(gQuietTerminal, TCSAFLUSH, &gSavedModes);
        for (std::size_t i = 0; i < kPromptSignals.size(); ++i) {
            if (installed_[i])
                ::sigaction(kPromptSignals[i], &previous_[i], nullptr);
        }
        gQuietTerminal = -1;
        if (holding)
            ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

private:
    bool active_ = false;
    std::array<struct sigaction, kPromptSignals.size()> previous_{};
    std::array<bool, kPromptSignals.size()> installed_{};
};

// Removes a file when it goes, unless it was kept.
class RemovedUnlessKept {
public:
    explicit RemovedUnlessKept(std::string path) : path_(std::move(path)) {}
    RemovedUnlessKept(const RemovedUnlessKept&) = delete;
    RemovedUnlessKept& operator=(const RemovedUnlessKept&) = delete;
    ~RemovedUnlessKept() {
        if (!kept_)
            ::unlink(path_.c_str());
    }
    void Keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

// Writes `text` to the descriptor, escaped when it is a terminal.
base::Transfer WriteShown(int fd, bool terminal, std::string_view text) {
    if (!terminal)
        return base::WriteAll(fd, Bytes(text));
    const std::string shown = TerminalText(text, Layout::Keep);
    return base::WriteAll(fd, Bytes(shown));
}

[[noreturn]] void FailOut(int error) {
    throw Failure(kExitLocalFile, "nelze zapsat na standardní výstup: " + base::ErrnoText(error));
}

[[noreturn]] void FailInput(int error) {
    throw Failure(kExitLocalFile, "nelze číst standardní vstup: " + base::ErrnoText(error));
}

} // namespace

bool OutIsTerminal() {
    static const bool terminal = ::isatty(STDOUT_FILENO) != 0;
    return terminal;
}

bool ErrIsTerminal() {
    static const bool terminal = ::isatty(STDERR_FILENO) != 0;
    return terminal;
}

void WriteOut(std::string_view text) {
    const base::Transfer done = WriteShown(STDOUT_FILENO, OutIsTerminal(), text);
    if (done.error != 0)
        FailOut(done.error);
}

void WriteOutControl(std::string_view text) {
    const base::Transfer done = base::WriteAll(STDOUT_FILENO, Bytes(text));
    if (done.error != 0)
        FailOut(done.error);
}

void WriteErr(std::string_view text) noexcept {
    try {
        (void)WriteShown(STDERR_FILENO, ErrIsTerminal(), text);
    } catch (...) { // NOLINT(bugprone-empty-catch): out of memory; nowhere left to say it
    }
}

void WriteErrControl(std::string_view text) noexcept {
    (void)base::WriteAll(STDERR_FILENO, Bytes(text));
}

void WriteFile(const std::string& path, std::string_view text) {
    const auto fail = [&path](int error) {
        return Failure(kExitLocalFile,
                       "nelze zapsat soubor „" + path + "“: " + base::ErrnoText(error));
    };
    // The rules of the call's output file: written beside, then renamed over the target.
    const base::ReplacementFile replacement = base::CreateReplacement(path);
    if (replacement.notRegularMode != 0)
        throw Failure(kExitLocalFile, "nelze zapsat soubor „" + path +
                                          "“: není běžný soubor (je to roura, soket nebo "
                                          "zařízení); zapsat lze jen do běžného souboru");
    if (replacement.fd < 0)
        throw fail(replacement.error);
    RemovedUnlessKept discard(replacement.temporary);
    Descriptor file(replacement.fd);
    const base::Transfer done = base::WriteAll(file.Get(), Bytes(text));
    if (done.error != 0)
        throw fail(done.error);
    if (const int error = file.Close(); error != 0)
        throw fail(error);
    if (std::rename(replacement.temporary.c_str(), path.c_str()) != 0)
        throw fail(errno);
    discard.Keep();
}

void CopyToOut(const std::string& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        throw Failure(kExitLocalFile,
                      "nelze číst soubor „" + path + "“: " + base::ErrnoText(errno));
    const bool terminal = OutIsTerminal();
    std::vector<std::byte> block(std::size_t{1} << 20);
    std::string pending; // on a terminal: the end of a block whose character goes on in the next
    for (;;) {
        const base::Transfer read = base::ReadAll(file.Get(), block);
        if (read.error != 0)
            throw Failure(kExitLocalFile,
                          "nelze číst soubor „" + path + "“: " + base::ErrnoText(read.error));
        const bool last = read.bytes < block.size();
        base::Transfer written;
        if (terminal) {
            pending.append(
                reinterpret_cast<const char*>(block.data()), // NOLINT(*-reinterpret-cast)
                read.bytes);
            const std::size_t whole = last ? pending.size() : CompleteLength(pending);
            written = WriteShown(STDOUT_FILENO, true, std::string_view(pending).substr(0, whole));
            pending.erase(0, whole);
        } else {
            written = base::WriteAll(STDOUT_FILENO, std::span(block.data(), read.bytes));
        }
        if (written.error != 0)
            FailOut(written.error);
        if (last)
            return;
    }
}

void ReadLineFromIn(std::string& line, std::size_t limit, std::string_view prompt) {
    line.clear();
    // Reserved at once, so that the secret is never copied by a growing string.
    line.reserve(limit + 1);
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    {
        // The echo goes off before the prompt shows: nothing typed after the prompt is echoed.
        const EchoOff quiet(terminal ? STDIN_FILENO : -1);
        if (terminal && !prompt.empty())
            WriteErr(prompt);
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
            // The library takes the password as a C string, which would end at the NUL.
            if (c == '\0')
                throw Failure(kExitLocalFile,
                              "heslo na standardním vstupu obsahuje nulový bajt, se kterým by "
                              "bylo zkráceno; takové heslo plomik nepředá");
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

namespace {

base::TempFolder NewCommandFolder() {
    const std::filesystem::path parent = base::TempFolder::SystemFolder();
    std::optional<base::TempFolder> folder = base::TempFolder::Make(parent, "plomik.");
    if (!folder)
        throw Failure(kExitLocalFile, "nelze vytvořit dočasnou složku „" +
                                          (parent / "plomik.XXXXXX").native() +
                                          "“: " + base::ErrnoText(errno));
    return std::move(*folder);
}

} // namespace

TempFolder::TempFolder() : folder_(NewCommandFolder()) {}

std::string TempFolder::File(std::string_view name) const {
    return (folder_.Path() / name).native();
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
