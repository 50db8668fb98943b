#pragma once
// plomik's JSON, all written by nlohmann-json: objects keep their members in the order written.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace plomik::cli {

using Json = nlohmann::ordered_json;

// `text` as a JSON string: bytes that are not valid UTF-8 become U+FFFD first, so the result is
// always valid JSON.
[[nodiscard]] Json JsonText(std::string_view text);

// An array of such strings.
[[nodiscard]] Json JsonTexts(const std::vector<std::string>& items);

// What plomik writes of `value`: one compact line. Strings keep their UTF-8; control characters,
// the quote and the backslash are escaped.
[[nodiscard]] std::string JsonOutput(const Json& value);

// Text valid as UTF-8, with each invalid byte replaced by U+FFFD.
[[nodiscard]] std::string ValidUtf8(std::string_view text);

} // namespace plomik::cli
