#pragma once
// The one error record of the tool: every failure that reaches the user travels as an Exception,
// thrown by value and caught by reference, and is shown through FormatException.

#include <array>
#include <cstdint>
#include <string_view>

namespace plomik {

inline constexpr std::size_t kMessageSize = 10240; // record message, and every shown error text
inline constexpr std::size_t kFileSize = 255;
inline constexpr std::string_view kUnexpectedFailure = "v aplikaci došlo k neočekávané vyjímce";

using ErrorText = std::array<char, kMessageSize>;

// A plain record: no base class, nothing derives from it. Fixed buffers keep the catch-all path
// free of allocations.
struct Exception {
    std::array<char, kMessageSize> message{};
    std::array<char, kFileSize> file{};
    std::int32_t line = 0;

    // Positioned record: `sourcePath` is reduced to its base name (after the last '/' or '\').
    Exception(std::string_view messageText, std::string_view sourcePath, std::int32_t sourceLine);
    // Positionless record: the text alone, as reported by the client library.
    explicit Exception(std::string_view messageText);

    [[nodiscard]] std::string_view Message() const;
    [[nodiscard]] std::string_view File() const;
};

// The file name without its directories; both separators count.
std::string_view SourceBaseName(std::string_view sourcePath);

[[noreturn]] void RaiseError(std::string_view message, std::string_view sourcePath,
                             std::int32_t line);
[[noreturn]] void RaiseError(std::string_view message);

// Writes the text to show for `record` into `output`; a null output writes nothing.
void FormatException(const Exception& record, ErrorText* output);

// Runs `block` under the top-level guard: an Exception is formatted into `text`; anything else is
// formatted as the fixed unexpected-failure text with `guardFile` and `guardLine`, the place of the
// caller's catch-all. `text` is cleared first and stays empty when the block succeeds.
template <typename Block>
void RunGuarded(ErrorText& text, std::string_view guardFile, std::int32_t guardLine,
                Block&& block) noexcept {
    text.fill('\0');
    try {
        block();
    } catch (const Exception& record) {
        FormatException(record, &text);
    } catch (...) {
        const Exception unexpected(kUnexpectedFailure, guardFile, guardLine);
        FormatException(unexpected, &text);
    }
}

} // namespace plomik
