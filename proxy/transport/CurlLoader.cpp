// libcurl, with the two dozen libraries it pulls in, is loaded on the first use of a transfer
// rather than with the client library: listing interfaces and methods, which is all the tool does
// while it starts, needs none of it. These definitions stand in for libcurl's functions inside the
// library (they are not exported) and forward to the real ones.

#include "common/CryptoLoader.h"
#include "common/Text.h"

#define CURL_DISABLE_TYPECHECK // the type-checking macros would rename the definitions below
#include <curl/curl.h>
#include <malloc.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

namespace {

struct CurlApi {
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_set) urlSet = nullptr;
    decltype(&::curl_url_get) urlGet = nullptr;
    decltype(&::curl_url_cleanup) urlCleanup = nullptr;
    decltype(&::curl_free) free = nullptr;
};

// libcurl's memory, wiped before it is given back: the URL and proxy with their credentials, the
// password, the Authorization header it builds, the request's headers and the upload buffer that
// holds the UsernameToken. Installed before libcurl's first use; a process that initialised
// libcurl itself before keeps its own functions.
void WipingFree(void* pointer) {
    if (pointer != nullptr)
        quendarix::WipeBytes(pointer, malloc_usable_size(pointer));
    std::free(pointer); // NOLINT(*-no-malloc, *-owning-memory)
}

void* WipingRealloc(void* pointer, std::size_t size) {
    if (pointer == nullptr)
        return std::malloc(size); // NOLINT(*-no-malloc, *-owning-memory)
    const std::size_t usable = malloc_usable_size(pointer);
    if (size != 0 && size <= usable)
        return pointer;
    void* moved = size == 0 ? nullptr : std::malloc(size); // NOLINT(*-no-malloc, *-owning-memory)
    if (size != 0 && moved == nullptr)
        return nullptr;
    if (moved != nullptr)
        std::memcpy(moved, pointer, usable);
    WipingFree(pointer);
    return moved;
}

char* WipingStrdup(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size)); // NOLINT(*-no-malloc, *-owning-memory)
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

void* Malloc(std::size_t size) {
    return std::malloc(size); // NOLINT(*-no-malloc, *-owning-memory)
}

void* Calloc(std::size_t count, std::size_t size) {
    return std::calloc(count, size); // NOLINT(*-no-malloc, *-owning-memory)
}

template <typename Fn> void Bind(void* library, const char* name, Fn& slot) {
    // POSIX guarantees that dlsym's object pointer converts to a function pointer.
    slot = reinterpret_cast<Fn>(dlsym(library, name)); // NOLINT(*-reinterpret-cast)
}

// Loaded once, on first use, and kept for the life of the process. Without libcurl every
// function reports failure, and the caller's own error handling says so.
class LoadedCurl {
public:
    LoadedCurl() {
        quendarix::LoadLibcrypto();
        // Bound lazily: of the two dozen objects libcurl brings, those not linked with -z now
        // would otherwise bind every function at once, most of them never called (2.8 million
        // instructions of a call's 24). The versions libcurl needs are still checked here.
        void* library = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return;
        Bind(library, "curl_easy_init", api_.easyInit);
        Bind(library, "curl_easy_setopt", api_.easySetopt);
        Bind(library, "curl_easy_perform", api_.easyPerform);
        Bind(library, "curl_easy_getinfo", api_.easyGetinfo);
        Bind(library, "curl_easy_cleanup", api_.easyCleanup);
        Bind(library, "curl_easy_strerror", api_.easyStrerror);
        Bind(library, "curl_slist_append", api_.slistAppend);
        Bind(library, "curl_slist_free_all", api_.slistFreeAll);
        Bind(library, "curl_url", api_.url);
        Bind(library, "curl_url_set", api_.urlSet);
        Bind(library, "curl_url_get", api_.urlGet);
        Bind(library, "curl_url_cleanup", api_.urlCleanup);
        Bind(library, "curl_free", api_.free);
        decltype(&::curl_global_init_mem) initMemory = nullptr;
        Bind(library, "curl_global_init_mem", initMemory);
        Bind(library, "curl_global_cleanup", globalCleanup_);
        // On failure libcurl initialises itself with its own functions on first use.
        if (initMemory == nullptr || globalCleanup_ == nullptr ||
            initMemory(CURL_GLOBAL_DEFAULT, &Malloc, &WipingFree, &WipingRealloc, &WipingStrdup,
                       &Calloc) != CURLE_OK)
            globalCleanup_ = nullptr;
    }
    LoadedCurl(const LoadedCurl&) = delete;
    LoadedCurl& operator=(const LoadedCurl&) = delete;
    // libcurl stays loaded when this library is unloaded (or the process ends): its global state
    // is released, so that it keeps no pointer to the functions above and the next user (this
    // library loaded again) initialises it afresh.
    ~LoadedCurl() {
        if (globalCleanup_ != nullptr)
            globalCleanup_();
    }

    [[nodiscard]] const CurlApi& Api() const { return api_; }

private:
    CurlApi api_;
    decltype(&::curl_global_cleanup) globalCleanup_ = nullptr;
};

const CurlApi& Curl() {
    static const LoadedCurl curl;
    return curl.Api();
}

// The variadic argument of setopt and getinfo is always one long, curl_off_t or pointer: on this
// ABI each travels in one 64-bit integer slot, so it is passed on as it came.
static_assert(sizeof(long) == sizeof(void*) && sizeof(curl_off_t) == sizeof(void*));

} // namespace

extern "C" {

CURL* curl_easy_init() {
    return Curl().easyInit ? Curl().easyInit() : nullptr;
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    va_list args;
    va_start(args, option);
    void* value = va_arg(args, void*);
    va_end(args);
    return Curl().easySetopt ? Curl().easySetopt(curl, option, value) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_perform(CURL* curl) {
    return Curl().easyPerform ? Curl().easyPerform(curl) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    va_list args;
    va_start(args, info);
    void* value = va_arg(args, void*);
    va_end(args);
    return Curl().easyGetinfo ? Curl().easyGetinfo(curl, info, value) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl) {
    if (Curl().easyCleanup)
        Curl().easyCleanup(curl);
}

const char* curl_easy_strerror(CURLcode code) {
    return Curl().easyStrerror ? Curl().easyStrerror(code) : "libcurl.so.4 nelze načíst";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return Curl().slistAppend ? Curl().slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (Curl().slistFreeAll)
        Curl().slistFreeAll(list);
}

CURLU* curl_url() {
    return Curl().url ? Curl().url() : nullptr;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* content, unsigned int flags) {
    return Curl().urlSet ? Curl().urlSet(url, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** content, unsigned int flags) {
    return Curl().urlGet ? Curl().urlGet(url, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

void curl_url_cleanup(CURLU* url) {
    if (Curl().urlCleanup)
        Curl().urlCleanup(url);
}

void curl_free(void* pointer) {
    if (Curl().free)
        Curl().free(pointer);
}

} // extern "C"
