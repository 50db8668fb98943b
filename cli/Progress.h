#pragma once
// A progress line on standard error while the library works, for transfers that take more than
// a moment: the library gives no news of its progress, so a second thread shows the time that
// has passed, from the first second on, updated in place once a second, and erases it at the end.
// Only on a terminal; never on a pipe or a file. The library is still called from one thread
// only (the caller's); the progress thread only writes to standard error, and nothing else writes
// there while it runs.

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace plomik::cli {

class Progress {
public:
    // `label`: what is going on ("volání běží"); shown as "plomik: <label> 3 s".
    explicit Progress(std::string label);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    // Stops the thread; the line is erased before this returns.
    ~Progress();

private:
    void Run(const std::stop_token& stop);

    std::string label_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_; // last: started once the members above exist
};

// The time shown: "7 s" below a minute, "1:05" below an hour, "1:02:03" from then on.
std::string ElapsedText(long seconds);

} // namespace plomik::cli
