#pragma once
// A sample of an XML Schema regular expression (the `pattern` facet), for request templates: the
// first branch of each alternation, each atom repeated the least number of times its quantifier
// allows, one character of each class (readable ones first). The work is bounded in the length
// of the sample, the nesting, and the characters tried for one class.

#include "common/Deadline.h"
#include "schema/Bounds.h"

#include <optional>
#include <string>
#include <string_view>

namespace quendarix::templates {

using TimeUp = bounds::TimeUp;

// A string that the XML Schema regular expression `pattern` matches in whole; nothing when the
// expression uses a construct this does not know, or asks for more work than a template may take
// (a class of very many ranges that are all taken away again). Throws TimeUp once `deadline` has
// passed.
std::optional<std::string> PatternSample(const std::string& pattern, const Deadline& deadline = {});

// UTF-8 to code points and back (a byte that begins no sequence stands for itself).
std::u32string CodePoints(std::string_view text);
std::string Utf8Of(std::u32string_view text);

} // namespace quendarix::templates
