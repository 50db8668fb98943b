// One call of the client library, as the tool makes it, in a process of its own so that the
// benchmark can read its wall time and peak memory. No Qt: the process holds only what the
// library itself loads.
//
//     quendarix_bench_call LIBRARY INTERFACE Name=Value...
//
// Parameters not named are set empty (as the tool sets all twenty). Exit status 0 on success;
// on failure the library's error type and message go to standard error and the status is 1.

#include "quendarix/QuendarixApi.h"
#include "quendarix/QuendarixParameters.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

template <typename Fn> Fn Symbol(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name)); // NOLINT(*-reinterpret-cast)
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LIBRARY INTERFACE Name=Value...\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }
    const auto setParameter = Symbol<quendarix::SetParameterFn>(library, "SetParameter");
    const auto call = Symbol<quendarix::CallWebMethodFn>(library, "CallWebMethod");
    const auto methods = Symbol<quendarix::GetSupportedMethodsFn>(library, "GetSupportedMethods");
    const auto properties = Symbol<quendarix::GetErrorPropertiesFn>(library, "GetErrorProperties");
    if (!setParameter || !call || !methods || !properties) {
        std::fprintf(stderr, "%s lacks an export\n", argv[1]);
        return 2;
    }

    std::vector<std::pair<std::string, std::string>> values;
    values.reserve(quendarix::kParameterNames.size());
    for (const quendarix::ParameterName& parameter : quendarix::kParameterNames)
        values.emplace_back(parameter.name, "");
    for (int i = 3; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        const auto equals = argument.find('=');
        bool known = false;
        for (auto& [name, value] : values) {
            if (equals != std::string_view::npos && argument.substr(0, equals) == name) {
                value = argument.substr(equals + 1);
                known = true;
            }
        }
        if (!known) {
            std::fprintf(stderr, "not a parameter: %s\n", argv[i]);
            return 2;
        }
    }

    std::array<char, 10240> message{};
    std::array<char, 30> type{};
    std::array<char, 1024> technical{};
    std::array<char, 1024> user{};
    std::int32_t code = 0;
    std::int32_t additional = 0;
    const auto fail = [&](const char* what) {
        properties(message.data(), message.size(), type.data(), type.size(), &code, &additional,
                   technical.data(), technical.size(), user.data(), user.size());
        std::fprintf(stderr, "%s failed: [%s] %s (HTTP %d, libcurl %d) %s\n", what, type.data(),
                     message.data(), code, additional, technical.data());
        return 1;
    };

    std::array<char, 4096> list{};
    if (methods(argv[2], list.data(), list.size()) == 0)
        return fail("GetSupportedMethods");
    for (const auto& [name, value] : values) {
        if (setParameter(name.c_str(), value.c_str()) == 0)
            return fail("SetParameter");
    }
    if (call() == 0)
        return fail("CallWebMethod");
    return 0;
}
