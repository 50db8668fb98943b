#include "ProxyBinding.h"

#include "base/DynamicLibrary.h"
#include "base/TextCut.h"

#include <cstdio>
#include <system_error>

namespace plomik {

namespace {

template <typename Fn> bool Lookup(const DynamicLibrary& library, const char* name, Fn& slot) {
    slot = library.Function<Fn>(name);
    return slot != nullptr;
}

template <std::size_t N> constexpr std::int32_t Capacity(const std::array<char, N>& /*buffer*/) {
    static_assert(N <= INT32_MAX);
    return static_cast<std::int32_t>(N);
}

constexpr auto kErrorCapacity = static_cast<std::int32_t>(kMessageSize);

} // namespace

ProxyBinding::ProxyBinding(std::string libraryFile) : libraryFile_(std::move(libraryFile)) {}

ProxyBinding::~ProxyBinding() = default;

void ProxyBinding::PreloadLibrary() {
    if (ProxyLibraryHandle || preloader_.joinable())
        return;
    try {
        preloader_ =
            std::jthread([this] { preloaded_ = std::make_unique<DynamicLibrary>(libraryFile_); });
    } catch (const std::system_error&) { // NOLINT(bugprone-empty-catch): then it loads later
    }
}

void ProxyBinding::EnsureProxyLoaded() {
    if (ProxyLibraryHandle)
        return;
    if (preloader_.joinable()) {
        preloader_.join();
        // The load below only counts the library once more; the early handle is not needed then.
        const std::unique_ptr<DynamicLibrary> early = std::move(preloaded_);
        EnsureProxyLoaded();
        return;
    }
    // The handle is stored before it is tested: a failed load leaves the binding Unbound, and the
    // next call loads anew.
    auto library = std::make_unique<DynamicLibrary>(libraryFile_);
    if (library->IsLoaded())
        ProxyLibraryHandle = std::move(library);
    if (!ProxyLibraryHandle)
        RaiseError(kProxyLoadFailure, __FILE__, __LINE__);
    // One statement per export, so the record names the line of the export that is missing. The
    // first missing export ends the binding; the later ones are not looked up.
    const DynamicLibrary& lib = *ProxyLibraryHandle;
    if (!Lookup(lib, "GetError", getError_))
        RaiseError(kProxyLoadFailure, __FILE__, __LINE__);
    if (!Lookup(lib, "GetErrorProperties", getErrorProperties_))
        RaiseError(kProxyLoadFailure, __FILE__, __LINE__);
    if (!Lookup(lib, "GetParameter", getParameter_))
        RaiseError(kProxyLoadFailure, __FILE__, __LINE__);
    if (!Lookup(lib, "SetParameter", setParameter_))
        RaiseError(kProxyLoadFailure, __FILE__, __LINE__);
    if (!Lookup(lib, "CallWebMethod", callWebMethod_))
        RaiseError(kProxyLoadFailure, __FILE__, __LINE__);
    if (!Lookup(lib, "GetSupportedInterfaces", getSupportedInterfaces_))
        RaiseError(kProxyLoadFailure, __FILE__, __LINE__);
    if (!Lookup(lib, "GetSupportedMethods", getSupportedMethods_))
        RaiseError(kProxyLoadFailure, __FILE__, __LINE__);
    // The optional exports: a missing one leaves its slot empty and the binding Bound.
    optional_ = lib.Functions<quendarix::OptionalExports>(quendarix::kOptionalExports);
}

template <typename Fn> Fn ProxyBinding::Require(Fn slot) const {
    // Broken binding: the export is missing, so the load failure is raised again and nothing is
    // called.
    if (slot == nullptr)
        RaiseError(kProxyLoadFailure, __FILE__, __LINE__);
    return slot;
}

void ProxyBinding::ProxyGetLastError(ErrorText* text) noexcept {
    char* const data = text != nullptr ? text->data() : nullptr;
    try {
        if (getError_ != nullptr) {
            if (getError_(data, kErrorCapacity) != 0)
                return;
            if (getError_(data, kErrorCapacity) != 0)
                return;
        }
    } catch (...) { // NOLINT(bugprone-empty-catch): the reader must never raise
    }
    if (data != nullptr)
        data[0] = '\0';
}

void ProxyBinding::ProxyGetErrorProperties(CallErrorProperties* properties) noexcept {
    if (properties == nullptr)
        return;
    CallErrorProperties& p = *properties;
    // When the structured read fails, only the message may come from the fallback; the other
    // items read as absent.
    const auto clearDetail = [&p] {
        p.errorType[0] = '\0';
        p.errorCode = 0;
        p.additionalCode = 0;
        p.technicalDescription[0] = '\0';
        p.userDescription[0] = '\0';
    };
    try {
        if (getErrorProperties_ != nullptr &&
            getErrorProperties_(p.message.data(), Capacity(p.message), p.errorType.data(),
                                Capacity(p.errorType), &p.errorCode, &p.additionalCode,
                                p.technicalDescription.data(), Capacity(p.technicalDescription),
                                p.userDescription.data(), Capacity(p.userDescription)) != 0)
            return;
        clearDetail();
        if (getError_ != nullptr && getError_(p.message.data(), Capacity(p.message)) != 0)
            return;
    } catch (...) { // NOLINT(bugprone-empty-catch): the reader must never raise
        clearDetail();
    }
    p.message[0] = '\0';
}

void ProxyBinding::ProxySetParameter(const char* name, const char* value) {
    EnsureProxyLoaded();
    if (Require(setParameter_)(name, value) != 0)
        return;
    ErrorText text{};
    ProxyGetLastError(&text);
    RaiseError(base::BufferText(text));
}

void ProxyBinding::ProxyCallWebMethod() {
    EnsureProxyLoaded();
    lastCallErrorType_.clear();
    if (Require(callWebMethod_)() != 0)
        return;
    CallErrorProperties properties;
    ProxyGetErrorProperties(&properties);
    lastCallErrorType_ = base::BufferText(properties.errorType);
    ErrorText text{};
    FormatCallError(properties, text);
    RaiseError(base::BufferText(text));
}

void ProxyBinding::ProxyGetSupportedInterfaces(InterfaceList& list) {
    EnsureProxyLoaded();
    if (Require(getSupportedInterfaces_)(list.data(), Capacity(list)) != 0)
        return;
    ErrorText text{};
    ProxyGetLastError(&text);
    RaiseError(base::BufferText(text));
}

void ProxyBinding::ProxyGetSupportedMethods(const char* interfaceName, MethodList& list) {
    EnsureProxyLoaded();
    if (Require(getSupportedMethods_)(interfaceName, list.data(), Capacity(list)) != 0)
        return;
    ErrorText text{};
    ProxyGetLastError(&text);
    RaiseError(base::BufferText(text));
}

template <typename Write> std::string ProxyBinding::ReadWhole(Write&& write) {
    constexpr std::int32_t kFirstCapacity = 64 * 1024;
    std::string text(kFirstCapacity, '\0');
    std::int32_t needed = 0;
    // Two tries: the size asked for after the first is the whole text; a library that asks for
    // more again has failed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        needed = 0;
        if (write(text.data(), static_cast<std::int32_t>(text.size()), &needed) != 0) {
            text.resize(base::BufferText(std::span<const char>(text)).size());
            return text;
        }
        if (needed <= static_cast<std::int32_t>(text.size()))
            break;
        text.assign(static_cast<std::size_t>(needed), '\0');
    }
    ErrorText error{};
    ProxyGetLastError(&error);
    RaiseError(base::BufferText(error));
}

std::string ProxyBinding::ProxyGetCatalogueReport() {
    EnsureProxyLoaded();
    const auto report = Require(optional_.getCatalogueReport);
    return ReadWhole([report](char* buffer, std::int32_t capacity, std::int32_t* needed) {
        return report(buffer, capacity, needed);
    });
}

std::string ProxyBinding::ProxyGetRequestTemplate(const char* interfaceName, const char* methodName,
                                                  std::int32_t flags) {
    EnsureProxyLoaded();
    const auto write = Require(optional_.getRequestTemplate);
    return ReadWhole([&](char* buffer, std::int32_t capacity, std::int32_t* needed) {
        return write(interfaceName, methodName, flags, buffer, capacity, needed);
    });
}

std::string ProxyBinding::ProxyImportService(const char* url, std::int32_t flags,
                                             const std::string& allowed) {
    EnsureProxyLoaded();
    // A failed import changes nothing on disk, so one that only lacked room for the list of
    // interfaces is run again whole.
    if (!allowed.empty()) {
        const auto import = Require(optional_.importServiceAllowing);
        return ReadWhole([&](char* buffer, std::int32_t capacity, std::int32_t* needed) {
            return import(url, flags, allowed.c_str(), buffer, capacity, needed);
        });
    }
    const auto import = Require(optional_.importService);
    return ReadWhole([&](char* buffer, std::int32_t capacity, std::int32_t* needed) {
        return import(url, flags, buffer, capacity, needed);
    });
}

void ProxyBinding::FreeLibrary() {
    ProxyLibraryHandle.reset();
    getError_ = nullptr;
    getErrorProperties_ = nullptr;
    getParameter_ = nullptr;
    setParameter_ = nullptr;
    callWebMethod_ = nullptr;
    getSupportedInterfaces_ = nullptr;
    getSupportedMethods_ = nullptr;
    optional_ = {};
}

ProxyBinding::State ProxyBinding::CurrentState() const {
    if (!ProxyLibraryHandle)
        return State::Unbound;
    return getSupportedMethods_ != nullptr ? State::Bound : State::Broken;
}

void FormatCallError(const CallErrorProperties& properties, ErrorText& text) {
    // The library's buffers are read as zero-terminated texts within their capacities, even if a
    // misbehaving library left one unterminated.
    const std::string_view message = base::BufferText(properties.message);
    const std::string_view type = base::BufferText(properties.errorType);
    const std::string_view technical = base::BufferText(properties.technicalDescription);
    const std::string_view user = base::BufferText(properties.userDescription);
    const bool detailed = (!type.empty() && type != kNeutralErrorType) ||
                          properties.errorCode != 0 || properties.additionalCode != 0 ||
                          !technical.empty() || !user.empty();
    if (!detailed) {
        base::CopyCut(text, message);
        return;
    }
    std::string detail;
    detail.reserve(kMessageSize);
    detail.append(message)
        .append("\nTyp chyby:\t")
        .append(type)
        .append("\nKód chyby:\t")
        .append(std::to_string(properties.errorCode))
        .append("\nDoplňkový kód:\t")
        .append(std::to_string(properties.additionalCode))
        .append("\nTechnický popis:\t")
        .append(technical)
        .append("\nUživatelský popis:\t")
        .append(user);
    base::CopyCut(text, detail);
}

} // namespace plomik
