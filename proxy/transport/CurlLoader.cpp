// libcurl, with the two dozen libraries it pulls in, is loaded on the first use of a transfer
// rather than with the client library: listing interfaces and methods, which is all the tool does
// while it starts, needs none of it. These definitions stand in for libcurl's functions inside the
// library (they are not exported) and forward to the real ones.

#define CURL_DISABLE_TYPECHECK // the type-checking macros would rename the definitions below
#include <curl/curl.h>

#include <cstdarg>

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

template <typename Fn> void Bind(void* library, const char* name, Fn& slot) {
    // POSIX guarantees that dlsym's object pointer converts to a function pointer.
    slot = reinterpret_cast<Fn>(dlsym(library, name)); // NOLINT(*-reinterpret-cast)
}

// Loaded once, on first use, and kept for the life of the process. Without libcurl every
// function reports failure, and the caller's own error handling says so.
const CurlApi& Curl() {
    static const CurlApi api = [] {
        CurlApi loaded;
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return loaded;
        Bind(library, "curl_easy_init", loaded.easyInit);
        Bind(library, "curl_easy_setopt", loaded.easySetopt);
        Bind(library, "curl_easy_perform", loaded.easyPerform);
        Bind(library, "curl_easy_getinfo", loaded.easyGetinfo);
        Bind(library, "curl_easy_cleanup", loaded.easyCleanup);
        Bind(library, "curl_easy_strerror", loaded.easyStrerror);
        Bind(library, "curl_slist_append", loaded.slistAppend);
        Bind(library, "curl_slist_free_all", loaded.slistFreeAll);
        Bind(library, "curl_url", loaded.url);
        Bind(library, "curl_url_set", loaded.urlSet);
        Bind(library, "curl_url_get", loaded.urlGet);
        Bind(library, "curl_url_cleanup", loaded.urlCleanup);
        Bind(library, "curl_free", loaded.free);
        return loaded;
    }();
    return api;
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
