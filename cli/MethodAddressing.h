#pragma once
// plomik methods --addressing: which methods' calls carry WS-Addressing headers, from the optional
// export GetMethodAddressing ("<namespace> TAB <1|0> TAB <action> LF", empty for none).

#include "Json.h"

#include <string>
#include <string_view>
#include <vector>

namespace plomik::cli {

struct MethodAddressing {
    std::string name;
    std::string line; // as GetMethodAddressing gives it
};

// One line a method: its name, and for one with addressing "WS-Addressing 1.0" or
// "WS-Addressing 2004/08", "povinné" or "dovolené" and the action, separated by tabs.
std::string AddressingTable(const std::vector<MethodAddressing>& methods);
// [{"name": ..., "addressing": null | {"namespace": ..., "required": bool, "action": ...}}, ...]
Json AddressingJson(const std::vector<MethodAddressing>& methods);

} // namespace plomik::cli
