/*
 * Turns a time span into a fixed end on the steady clock, which RemainingMs and Check compare with
 * the current time.
 */
#include "common/Deadline.h"

#include "common/LibraryError.h"
#include "common/Parameters.h"

#include <algorithm>
#include <string>

namespace quendarix {

Deadline::Deadline(long seconds)
    : seconds_(seconds), end_(Clock::now() + std::chrono::seconds(seconds)) {}

// The seconds serve the message only and round up, so 1500 ms reads as 2 s; the end keeps the
// exact span.
Deadline::Deadline(std::chrono::milliseconds span)
    : seconds_(static_cast<long>(std::chrono::ceil<std::chrono::seconds>(span).count())),
      end_(Clock::now() + span) {}

long Deadline::RemainingMs() const {
    // Without an end seconds_ is still 0, so this returns 0.
    if (!end_)
        return seconds_ * 1000;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*end_ - Clock::now()).count();
    return static_cast<long>(std::max<decltype(left)>(left, 1));
}

void Deadline::Check() const {
    if (!end_ || Clock::now() < *end_)
        return;
    throw LibraryError("Volání služby nebylo dokončeno v časovém limitu " +
                           std::to_string(seconds_) + " s. Limit lze zvýšit v poli „" +
                           std::string(Info(Param::Timeout).field) + "“.",
                       kTypeTimeout);
}

} // namespace quendarix
