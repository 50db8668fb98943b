#include "CaseWriter.h"

#include "CaseFile.h"
#include "quendarix/QuendarixParameters.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace plomik::suite {

namespace fs = std::filesystem;

namespace {

using quendarix::Param;

// The parameters that a case gives otherwise (method, request) or never (the password, the
// output file, which the runner chooses).
constexpr std::array kNotWritten{Param::Pwd, Param::Method, Param::InputFile, Param::OutputFile};
// The addresses that may carry a user's password ("http://user:password@host").
constexpr std::array kAddresses{Param::Url, Param::Proxy};

// `path` relative to `folder` when it can be reached from there, else absolute.
std::string RelativeTo(const fs::path& folder, const fs::path& path) {
    const fs::path whole = fs::absolute(path).lexically_normal();
    const fs::path relative = whole.lexically_relative(fs::absolute(folder).lexically_normal());
    return (relative.empty() ? whole : relative).generic_string();
}

// Where the user part of `address` may start: after its scheme and any slashes, which libcurl
// takes in every count ("http:/u:p@h", "http:///u:p@h", "http:u:p@h"); at 0 when it names no
// scheme ("u:p@h", where "u" is no scheme of the web).
std::size_t AuthorityStart(const std::string& address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string::npos || colon == 0)
        return 0;
    std::string scheme = address.substr(0, colon);
    const bool name = std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '+' || c == '-' || c == '.';
    });
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool slashed =
        colon + 1 < address.size() && (address[colon + 1] == '/' || address[colon + 1] == '\\');
    if (!name || (!slashed && scheme != "http" && scheme != "https"))
        return 0;
    return address.find_first_not_of("/\\", colon + 1);
}

// The address without the password of its user part; `removed` tells whether it had one.
std::string WithoutPassword(const std::string& address, bool& removed) {
    const std::size_t start = AuthorityStart(address);
    if (start == std::string::npos)
        return address;
    const std::size_t end = std::min(address.find_first_of("/?#", start), address.size());
    const std::size_t at = address.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start)
        return address;
    const std::size_t colon = address.find(':', start);
    if (colon == std::string::npos || colon > at)
        return address;
    removed = true;
    return address.substr(0, colon) + address.substr(at);
}

} // namespace

WrittenCase CaseFileText(const CaseDraft& draft) {
    const fs::path folder = fs::absolute(draft.file).parent_path();
    WrittenCase written;
    toml::table root;
    root.insert("interface", draft.interfaceName);
    root.insert("method", draft.method);
    root.insert("request", RelativeTo(folder, draft.request));

    toml::table parameters;
    for (const quendarix::ParameterName& row : quendarix::kParameterNames) {
        const auto found = draft.parameters.find(std::string(row.name));
        if (found == draft.parameters.end() || found->second.empty() ||
            found->second == row.whenEmpty ||
            std::find(kNotWritten.begin(), kNotWritten.end(), row.param) != kNotWritten.end())
            continue;
        std::string value = found->second;
        const std::string key(row.name);
        if (row.whenEmpty == "false") { // a switch
            parameters.insert(key, value == "true");
            continue;
        }
        if (std::find(kPathParameters.begin(), kPathParameters.end(), row.param) !=
            kPathParameters.end())
            value = RelativeTo(folder, value);
        if (std::find(kAddresses.begin(), kAddresses.end(), row.param) != kAddresses.end()) {
            bool removed = false;
            value = WithoutPassword(value, removed);
            if (removed)
                written.withoutPassword.push_back(key);
        }
        parameters.insert(key, value);
    }
    if (!parameters.empty())
        root.insert("parameters", std::move(parameters));

    toml::table expect;
    expect.insert("outcome", "success");
    if (draft.sameAs)
        expect.insert("same_as", RelativeTo(folder, *draft.sameAs));
    root.insert("expect", std::move(expect));

    std::ostringstream out;
    out << "# Testovací případ pro plomik test. Heslo se do souboru neukládá:\n"
           "# zadejte ho proměnnou prostředí PLOMIK_PASSWORD nebo volbou --password-stdin.\n"
        << root << "\n";
    written.text = out.str();
    return written;
}

} // namespace plomik::suite
