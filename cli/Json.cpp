#include "Json.h"

#include "base/Utf8.h"

namespace plomik::cli {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

} // namespace

std::string ValidUtf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = base::Utf8SequenceLength(text);
        // Only one byte is dropped, so reading resumes at the very next one: in "\xFFa" the a
        // survives.
        if (length == 0) {
            valid.append(kReplacement);
            text.remove_prefix(1);
        } else {
            valid.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return valid;
}

Json JsonText(std::string_view text) {
    return ValidUtf8(text);
}

Json JsonTexts(const std::vector<std::string>& items) {
    Json array = Json::array();
    for (const std::string& item : items)
        array.push_back(JsonText(item));
    return array;
}

std::string JsonOutput(const Json& value) {
    // Every string went through ValidUtf8, so the replacement never acts; it keeps a dump from
    // throwing if one did not.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace plomik::cli
