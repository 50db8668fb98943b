#pragma once
// Finding an item by the name the tool hands over. The tool keeps names cut to its fields'
// capacities, so a name stands for the item of exactly that name, else for the one item whose
// name begins with it.

#include <string_view>
#include <vector>

namespace quendarix {

// The items `name` may stand for: the first one named exactly `name`, else every item whose name
// begins with it (none for an empty `name`). One item is the one meant; none or several are the
// caller's to report in its own words. `nameOf(item)` gives an item's name.
template <typename Items, typename NameOf>
auto NameMatches(const Items& items, std::string_view name, NameOf nameOf) {
    std::vector<const typename Items::value_type*> matches;
    for (const auto& item : items) {
        if (std::string_view(nameOf(item)) == name)
            return decltype(matches){&item};
    }
    if (name.empty())
        return matches;
    for (const auto& item : items) {
        if (std::string_view(nameOf(item)).starts_with(name))
            matches.push_back(&item);
    }
    return matches;
}

} // namespace quendarix
