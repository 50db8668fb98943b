/*
 * Gives each name a listed form that can be told apart once cut to the limit, and finds items
 * again from such text. ListedNames first settles which member of each group of equal cuts keeps
 * its name, then numbers the rest. MatchListed goes from exact matches to prefixes and relies on
 * the distinct cuts made there.
 */
#include "catalogue/ListedNames.h"

#include "base/TextCut.h"

#include <map>
#include <set>

namespace quendarix {

std::vector<std::string> ListedNames(const std::vector<std::string>& names, std::size_t limit) {
    // The member of each group of equal cuts that keeps its name: one whose name is its cut (an
    // earlier listing found that name exactly by the cut), else the first.
    std::map<std::string_view, std::size_t, std::less<>> keeper;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view cut = base::CutUtf8(names[i], limit);
        const auto [at, added] = keeper.try_emplace(cut, i);
        // A later name takes over only if it is uncut and the present keeper is not: with limit 5,
        // "abcde" replaces "abcdefg".
        if (!added && cut.size() == names[i].size() && cut.size() != names[at->second].size()) {
            at->second = i;
        }
    }
    std::vector<std::string> listed(names.size());
    // All kept names go in before the first alias is tried, so an alias cannot take one that
    // stands later in the list.
    std::set<std::string, std::less<>> used;
    for (const auto& [cut, index] : keeper) {
        listed[index] = names[index];
        used.insert(names[index]);
    }
    std::map<std::string_view, unsigned long long, std::less<>> nextNumber;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view cut = base::CutUtf8(names[i], limit);
        if (keeper.at(cut) == i) {
            continue;
        }
        // The number carries on through the group. With limit 5 and "abcdefg" kept, "abcdeh"
        // becomes "abc~2" and "abcdei" "abc~3".
        unsigned long long& number = nextNumber.try_emplace(cut, 2).first->second;
        std::string alias;
        do {
            const std::string suffix = "~" + std::to_string(number++);
            // Without the test, the unsigned subtraction would wrap when the suffix is longer than
            // the limit.
            const std::size_t room = limit > suffix.size() ? limit - suffix.size() : 0;
            alias = std::string(base::CutUtf8(names[i], room)) + suffix;
        } while (used.contains(alias));
        used.insert(alias);
        listed[i] = std::move(alias);
    }
    return listed;
}

std::vector<std::size_t> MatchListed(const std::vector<std::string>& listed,
                                     const std::vector<std::string>& names, std::string_view text,
                                     std::size_t limit) {
    if (text.empty()) {
        return {};
    }
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (listed[i] == text) {
            return {i};
        }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) {
            return {i};
        }
    }
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (std::string_view(listed[i]).starts_with(text)) {
            matches.push_back(i);
        }
    }
    // A cut backed off before a wide character can begin another name too: with limit 5, "abcd"
    // fits "abcdéf" and "abcdx", but is the cut of the first only.
    if (matches.size() > 1) {
        // Cuts of listed names are all different, so at most one is the text.
        for (const std::size_t i : matches) {
            if (base::CutUtf8(listed[i], limit) == text) {
                return {i};
            }
        }
    }
    return matches;
}

} // namespace quendarix
