// The bare library calls that a run of test cases is measured against: the library loaded once,
// then COUNT calls of the same method through the seven exports, without reading case files,
// filling in variables or judging answers.
//
//     quendarix_bench_bare_calls LIBRARY INTERFACE METHOD URL REQUEST OUTPUT COUNT MODE
//
// MODE says what each call asks of the library before CallWebMethod:
//   parameters  all twenty parameters set (Method, Url, InputFile and OutputFile given, the rest
//               empty), the interface chosen (GetSupportedMethods) before the first call only:
//               what `plomik test` does per case;
//   each        GetSupportedMethods and the twenty parameters before every call;
//   once        both before the first call only, then CallWebMethod alone.
// Prints the seconds of the calls; exit status 0 when every call succeeded, 1 at the first
// failure (its error type and message on standard error), 2 for bad arguments or a library that
// cannot be loaded.

#include "quendarix/QuendarixApi.h"
#include "quendarix/QuendarixParameters.h"

#include <dlfcn.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

template <typename Fn> Fn Symbol(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name)); // NOLINT(*-reinterpret-cast)
}

struct Closer {
    void operator()(void* handle) const { dlclose(handle); }
};

} // namespace

int main(int argc, char** argv) {
    const long count = argc == 9 ? std::strtol(argv[7], nullptr, 10) : 0;
    const std::string_view mode = argc == 9 ? argv[8] : "";
    if (count < 1 || count > 100000 || (mode != "parameters" && mode != "each" && mode != "once")) {
        std::fprintf(stderr,
                     "usage: %s LIBRARY INTERFACE METHOD URL REQUEST OUTPUT COUNT(1-100000) "
                     "parameters|each|once\n",
                     argv[0]);
        return 2;
    }
    const std::unique_ptr<void, Closer> library(dlopen(argv[1], RTLD_NOW | RTLD_LOCAL));
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }
    const auto setParameter = Symbol<quendarix::SetParameterFn>(library.get(), "SetParameter");
    const auto call = Symbol<quendarix::CallWebMethodFn>(library.get(), "CallWebMethod");
    const auto methods =
        Symbol<quendarix::GetSupportedMethodsFn>(library.get(), "GetSupportedMethods");
    const auto properties =
        Symbol<quendarix::GetErrorPropertiesFn>(library.get(), "GetErrorProperties");
    if (!setParameter || !call || !methods || !properties) {
        std::fprintf(stderr, "%s lacks an export\n", argv[1]);
        return 2;
    }
    const char* const interfaceName = argv[2];
    const std::string_view given[][2] = {
        {"Method", argv[3]}, {"Url", argv[4]}, {"InputFile", argv[5]}, {"OutputFile", argv[6]}};

    std::array<char, 10240> message{};
    std::array<char, 30> type{};
    std::array<char, 1024> technical{};
    std::array<char, 1024> user{};
    std::int32_t code = 0;
    std::int32_t additional = 0;
    const auto fail = [&](const char* what, long index) {
        properties(message.data(), message.size(), type.data(), type.size(), &code, &additional,
                   technical.data(), technical.size(), user.data(), user.size());
        std::fprintf(stderr, "call %ld: %s failed: [%s] %s (HTTP %d, libcurl %d) %s\n", index, what,
                     type.data(), message.data(), code, additional, technical.data());
        return 1;
    };
    std::array<char, 4096> list{};
    const auto prepare = [&](bool select) -> const char* {
        if (select && methods(interfaceName, list.data(), list.size()) == 0)
            return "GetSupportedMethods";
        for (const quendarix::ParameterName& parameter : quendarix::kParameterNames) {
            std::string value;
            for (const auto& [name, text] : given) {
                if (name == parameter.name)
                    value = text;
            }
            if (setParameter(std::string(parameter.name).c_str(), value.c_str()) == 0)
                return "SetParameter";
        }
        return nullptr;
    };

    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        if (mode != "once" || i == 0) {
            if (const char* failed = prepare(mode == "each" || i == 0))
                return fail(failed, i + 1);
        }
        if (call() == 0)
            return fail("CallWebMethod", i + 1);
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", seconds.count());
    return 0;
}
