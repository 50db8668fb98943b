#pragma once
// The little JSON that plomik writes: strings, numbers, arrays and objects built by hand.

#include <string>
#include <string_view>
#include <vector>

namespace plomik::cli {

// `text` as a JSON string with its quotes. Control characters, the quote and the backslash are
// escaped; bytes that are not valid UTF-8 become U+FFFD, so the result is always valid JSON.
std::string JsonString(std::string_view text);

// ["a","b"] and a line break.
std::string JsonStringArray(const std::vector<std::string>& items);

// Text valid as UTF-8, with each invalid byte replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

} // namespace plomik::cli
