#pragma once
// The names the library lists for interfaces and methods, and finding an item again from what the
// tool hands back. The tool keeps a listed name cut to its field (19 bytes for an interface, 49
// for a method, backed off to a whole UTF-8 character), so names whose cuts are equal would be
// found ambiguously. Within such a group one member keeps its full name: the one whose full name
// is the cut itself, when there is one, else the first in listing order. Every other member is
// listed under an alias "<its name, cut so that the alias fits the field>~<n>" (n = 2, 3, ...,
// raised until the alias is unlike every other listed name). Names never hold a '~' (they are
// XML NCNames), so an alias never equals a real name; every listed name is found again from its
// cut (see MatchListed).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quendarix {

// What the tool's fields keep of a name, the terminating zero not counted.
inline constexpr std::size_t kInterfaceNameBytes = 19;
inline constexpr std::size_t kMethodNameBytes = 49;

// The names to list for `names` (distinct, in listing order) in a field of `limit` bytes: each
// name itself, or its alias when its cut collides with the cut of a member that keeps its name.
std::vector<std::string> ListedNames(const std::vector<std::string>& names, std::size_t limit);

// The positions of the items that `text` may stand for, given their listed names `listed` and
// their real names `names` (parallel to `listed`): the item listed exactly as `text`; else the
// item whose real name is `text` (a caller that knows the full name); else every item whose listed
// name begins with `text`, and of several the one whose listed name, cut to `limit`, is `text`
// (the tool's cut of that name). One position is the item meant; none or several are the
// caller's to report. An empty `text` stands for nothing.
std::vector<std::size_t> MatchListed(const std::vector<std::string>& listed,
                                     const std::vector<std::string>& names, std::string_view text,
                                     std::size_t limit);

} // namespace quendarix
