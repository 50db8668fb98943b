// One call through the client library, in a process of its own (test_proxy_exports starts it
// with the lacking libcrypto.so.3 first on LD_LIBRARY_PATH): prints the call's result and the
// library's error text. "certificate <file>" names a client certificate; "digest" sends a
// UsernameToken with the password's digest.

#include "quendarix/QuendarixApi.h"

#include <array>
#include <cstdio>
#include <string_view>

#include <dlfcn.h>

namespace {

template <typename Fn> Fn Symbol(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name)); // NOLINT(*-reinterpret-cast)
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    void* library = dlopen(QUENDARIX_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::printf("dlopen: %s\n", dlerror());
        return 2;
    }
    const auto setParameter = Symbol<quendarix::SetParameterFn>(library, "SetParameter");
    const auto call = Symbol<quendarix::CallWebMethodFn>(library, "CallWebMethod");
    const auto getError = Symbol<quendarix::GetErrorFn>(library, "GetError");
    const auto methods = Symbol<quendarix::GetSupportedMethodsFn>(library, "GetSupportedMethods");
    if (setParameter == nullptr || call == nullptr || getError == nullptr || methods == nullptr)
        return 2;
    std::array<char, 4096> text{};
    // Chooses the interface, as the tool does before a call.
    if (methods("DemoService", text.data(), static_cast<int>(text.size())) == 0)
        return 2;
    setParameter("Method", "Echo");
    setParameter("Url", "http://127.0.0.1:1/");
    setParameter("RequestData", "<a/>");
    if (mode == "certificate" && argc > 2) {
        setParameter("CertificateFile", argv[2]);
    } else if (mode == "digest") {
        setParameter("User", "uzivatel");
        setParameter("Pwd", "heslo");
        setParameter("PasswordSecurity", "Hashed");
    } else {
        return 2;
    }
    const int result = call();
    getError(text.data(), static_cast<int>(text.size()));
    std::printf("%d\n%s\n", result, text.data());
    dlclose(library);
    return 0;
}
