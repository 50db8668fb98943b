/*
 * Formats what the library says about WS-Addressing for a list of methods, as a table for reading
 * or as JSON. Both forms split each method's line with the same helper and treat an empty
 * namespace as a method without addressing, and both keep the order of the methods given.
 */
#include "MethodAddressing.h"

#include "base/CatalogueReport.h"

namespace plomik::cli {

namespace {

// The views point into the line that was split, so they must not outlive it.
struct Fields {
    std::string_view ns;
    bool required = false;
    std::string_view action; // escaped
};

// The line's three fields; nothing (all empty) for a method without addressing.
Fields Split(std::string_view line) {
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    Fields fields;
    const std::size_t first = line.find('\t');
    if (first == std::string_view::npos)
        return fields;
    // Without a second tab this is npos, and the length computed below is cut to the end of the
    // line: "ns TAB 1" still gives required, with an empty action. Further tabs stay in the
    // action.
    const std::size_t second = line.find('\t', first + 1);
    fields.ns = line.substr(0, first);
    fields.required = line.substr(first + 1, second - first - 1) == "1";
    fields.action = second == std::string_view::npos ? std::string_view() : line.substr(second + 1);
    return fields;
}

std::string VersionName(std::string_view ns) {
    if (ns == "http://www.w3.org/2005/08/addressing")
        return "WS-Addressing 1.0";
    if (ns == "http://schemas.xmlsoap.org/ws/2004/08/addressing")
        return "WS-Addressing 2004/08";
    // An unknown namespace is shown itself instead of a version.
    return "WS-Addressing " + ValidUtf8(ns);
}

} // namespace

std::string AddressingTable(const std::vector<MethodAddressing>& methods) {
    std::string text;
    for (const MethodAddressing& method : methods) {
        text += method.name;
        const Fields fields = Split(method.line);
        if (!fields.ns.empty()) {
            text +=
                "\t" + VersionName(fields.ns) + (fields.required ? "\tpovinné\t" : "\tdovolené\t");
            text += ValidUtf8(fields.action); // control characters stay escaped
        }
        text += '\n';
    }
    return text;
}

Json AddressingJson(const std::vector<MethodAddressing>& methods) {
    Json json = Json::array();
    for (const MethodAddressing& method : methods) {
        const Fields fields = Split(method.line);
        Json addressing = nullptr;
        // Otherwise the member stays null. The action is unescaped before JsonText, since JSON
        // output does its own escaping and would double the backslashes.
        if (!fields.ns.empty())
            addressing = Json{{"namespace", JsonText(fields.ns)},
                              {"required", fields.required},
                              {"action", JsonText(base::UnescapeReportText(fields.action))}};
        json.push_back(Json{{"name", JsonText(method.name)}, {"addressing", addressing}});
    }
    return json;
}

} // namespace plomik::cli
