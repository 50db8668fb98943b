#pragma once
// XML Schema lists and the like: attribute values that hold several items separated by any XML
// white space (space, tab, CR, LF), such as substitutionGroup, memberTypes, the namespace of
// xs:any, or the parts of soap:body. A list written over several lines is still a list.

#include <string_view>
#include <vector>

namespace quendarix::xml {

// Space, tab, CR or LF: the white space of XML (no other character counts).
constexpr bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// `text` without XML white space at either end.
std::string_view TrimXmlSpace(std::string_view text);

// The items of a list, in order; empty for a value of white space only. The views point into
// `text`.
std::vector<std::string_view> SplitList(std::string_view text);

} // namespace quendarix::xml
