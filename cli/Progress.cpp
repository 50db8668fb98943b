#include "Progress.h"

#include "Streams.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

namespace plomik::cli {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFirstShown = std::chrono::seconds(1);

// Characters on the screen of a UTF-8 text (one per character; the texts are Czech).
std::size_t Width(const std::string& text) {
    std::size_t width = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0U) != 0x80U)
            ++width;
    }
    return width;
}

} // namespace

std::string ElapsedText(long seconds) {
    std::array<char, 32> text{};
    if (seconds < 60)
        std::snprintf(text.data(), text.size(), "%ld s", seconds);
    else if (seconds < 3600)
        std::snprintf(text.data(), text.size(), "%ld:%02ld", seconds / 60, seconds % 60);
    else
        std::snprintf(text.data(), text.size(), "%ld:%02ld:%02ld", seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
    return text.data();
}

Progress::Progress(std::string label) : label_(std::move(label)) {
    if (ErrIsTerminal())
        thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
}

Progress::~Progress() {
    if (thread_.joinable()) {
        thread_.request_stop(); // wakes the wait below
        thread_.join();
    }
}

void Progress::Run(const std::stop_token& stop) {
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start + kFirstShown;
    std::size_t shownWidth = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Until the next whole second, or the stop (which wakes the wait at once).
        wake_.wait_until(lock, stop, next, [] { return false; });
        if (stop.stop_requested())
            break;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start);
        const std::string line = "plomik: " + label_ + " " + ElapsedText(seconds.count());
        const std::size_t width = Width(line);
        // Carriage return and spaces over the rest of a longer line: no terminal escapes needed.
        WriteErrControl("\r" + line +
                        std::string(shownWidth > width ? shownWidth - width : 0, ' '));
        shownWidth = std::max(shownWidth, width);
        next = start + seconds + std::chrono::seconds(1);
    }
    if (shownWidth > 0)
        WriteErrControl("\r" + std::string(shownWidth, ' ') + "\r");
}

} // namespace plomik::cli
