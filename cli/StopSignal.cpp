#include "StopSignal.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <array>

namespace plomik::cli {

namespace {

sigset_t StopSet() {
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

StopSignal::StopSignal() {
    const sigset_t set = StopSet();
    held_ = ::pthread_sigmask(SIG_BLOCK, &set, &before_) == 0;
    if (held_)
        fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    // Without a descriptor to read it from, SIGTERM ends the program at once, as before.
    if (held_ && fd_ < 0) {
        ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
        held_ = false;
    }
}

StopSignal::~StopSignal() {
    if (fd_ >= 0) {
        Requested(); // a SIGTERM still pending would end the program once unblocked
        ::close(fd_);
    }
    if (held_)
        ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

bool StopSignal::Requested() {
    if (fd_ < 0)
        return requested_;
    std::array<signalfd_siginfo, 4> taken{};
    while (::read(fd_, taken.data(), sizeof(taken)) > 0)
        requested_ = true;
    return requested_;
}

} // namespace plomik::cli
