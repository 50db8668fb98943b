#pragma once
// The statuses that a run of test cases ends with: `plomik test` exits with them (its table of
// statuses, cli/ExitStatus.h, holds them) and the tool's run window reads them.

namespace plomik::suite {

inline constexpr int kRunPassed = 0;  // every case passed or was skipped
inline constexpr int kRunFailed = 6;  // a case did not meet its expectations
inline constexpr int kRunStopped = 7; // stopped by SIGTERM after a finished case, all passed so far
inline constexpr int kRunNotRun = 10; // a case could not run (the status of an input error)

} // namespace plomik::suite
