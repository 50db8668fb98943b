#pragma once
// SIGTERM asks `plomik test` to stop after the running case: while the object lives the signal is
// held (blocked; threads started meanwhile, the library's included, inherit that) and read from a
// signalfd between cases. So the case that runs finishes, its answer is written whole, and the
// reports are written at the end as after any run. SIGINT (Ctrl+C) still ends at once.

#include <signal.h>

namespace plomik::cli {

class StopSignal {
public:
    StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;
    // Takes whatever SIGTERM is still pending, then gives the mask back.
    ~StopSignal();

    // True once a SIGTERM came; stays true.
    bool Requested();
    // Readable when a SIGTERM is pending (for poll); -1 when none could be opened (SIGTERM then
    // ends the program at once, as without this object).
    [[nodiscard]] int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
    bool held_ = false;
    bool requested_ = false;
    sigset_t before_{};
};

} // namespace plomik::cli
