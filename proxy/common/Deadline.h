#pragma once
// The end of a call's time-out ("Timeout"), counted from the call's start. The transfer gets what
// is left of it, and the work after the transfer (taking an MTOM answer apart, reading the answer)
// checks it between blocks: a call never runs much longer than its time-out.

#include <chrono>
#include <optional>

namespace quendarix {

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    // No time-out: never passes.
    Deadline() = default;
    // `seconds` from now.
    explicit Deadline(long seconds);
    // `span` from now, for work bounded more finely than a call (a request template).
    explicit Deadline(std::chrono::milliseconds span);

    [[nodiscard]] bool IsSet() const { return end_.has_value(); }
    // The milliseconds left, at least 1 (libcurl reads 0 as no time-out).
    [[nodiscard]] long RemainingMs() const;
    // True once the time is up (never without a time-out).
    [[nodiscard]] bool Passed() const { return end_.has_value() && Clock::now() >= *end_; }
    // Throws LibraryError (time-out type, naming the field) once the time is up.
    void Check() const;

private:
    long seconds_ = 0;
    std::optional<Clock::time_point> end_;
};

} // namespace quendarix
