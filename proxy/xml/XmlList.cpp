/*
 * Cuts text at XML white space without copying, so the text must outlive the views returned.
 */
#include "xml/XmlList.h"

namespace quendarix::xml {

std::string_view TrimXmlSpace(std::string_view text) {
    while (!text.empty() && IsXmlSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsXmlSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> SplitList(std::string_view text) {
    std::vector<std::string_view> items;
    std::size_t at = 0;
    // For " a b" the rounds take positions 1 to 2, then 3 to 4.
    while (at < text.size()) {
        while (at < text.size() && IsXmlSpace(text[at])) {
            ++at;
        }
        std::size_t end = at;
        while (end < text.size() && !IsXmlSpace(text[end])) {
            ++end;
        }
        // Trailing white space leaves `end` equal to `at`, so no empty item is added.
        if (end > at) {
            items.push_back(text.substr(at, end - at));
        }
        at = end;
    }
    return items;
}

} // namespace quendarix::xml
