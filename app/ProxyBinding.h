#pragma once
// The tool's only way to the client proxy library: loads it on first use, binds its seven
// exports, looks up its optional ones apart, and turns every failure reported by the library into
// an Exception.

#include "BrelimProduct.h"
#include "Exception.h"
#include "quendarix/QuendarixApi.h"
#include "quendarix/QuendarixExtensions.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace plomik {

class DynamicLibrary;

inline constexpr std::string_view kProxyLibraryFile = brelim::kLibraryFile;
inline constexpr std::string_view kProxyLoadFailure =
    "selhalo načtení knihovny Brelim.Tools.Quendarix.dll";
inline constexpr std::string_view kNeutralErrorType = "jina-chyba";

inline constexpr std::size_t kCallMessageSize = 7168;
inline constexpr std::size_t kErrorTypeSize = 30;
inline constexpr std::size_t kDescriptionSize = 1024;
inline constexpr std::size_t kInterfaceListSize = 1024;
inline constexpr std::size_t kMethodListSize = 10240;

using InterfaceList = std::array<char, kInterfaceListSize>;
using MethodList = std::array<char, kMethodListSize>;

// The structured error of a failed web method call, as the library describes it.
struct CallErrorProperties {
    std::array<char, kCallMessageSize> message{};
    std::array<char, kErrorTypeSize> errorType{};
    std::int32_t errorCode = 0;
    std::int32_t additionalCode = 0;
    std::array<char, kDescriptionSize> technicalDescription{};
    std::array<char, kDescriptionSize> userDescription{};
};

class ProxyBinding {
public:
    // Unbound: Nothing loaded. Bound: all seven exports found. Broken: loaded, but one of the
    // seven is missing; the binding is not retried. The optional exports never change the state.
    enum class State { Unbound, Bound, Broken };

    // `libraryFile` is the bare library name in production; tests name their fixtures.
    explicit ProxyBinding(std::string libraryFile = std::string(kProxyLibraryFile));
    ~ProxyBinding();
    ProxyBinding(const ProxyBinding&) = delete;
    ProxyBinding& operator=(const ProxyBinding&) = delete;

    // Loads and binds on first use; returns at once once a library is held, whatever it lacks.
    void EnsureProxyLoaded();
    // Starts loading the library file on a second thread, beside the dialog's creation, so that
    // the first EnsureProxyLoaded finds it in memory. Nothing else changes: that call loads, binds
    // and fails as it always does, and then lets the early load go.
    void PreloadLibrary();

    // Error readers: used right after a failed call; they never raise.
    void ProxyGetLastError(ErrorText* text) noexcept;
    void ProxyGetErrorProperties(CallErrorProperties* properties) noexcept;

    // Call wrappers: return on success, raise an Exception on failure.
    void ProxySetParameter(const char* name, const char* value);
    void ProxyCallWebMethod();
    void ProxyGetSupportedInterfaces(InterfaceList& list);
    void ProxyGetSupportedMethods(const char* interfaceName, MethodList& list);

    // The optional exports: whether the loaded library has each one (false before a load), and
    // their wrappers, which return the whole text or raise an Exception with the library's text.
    [[nodiscard]] bool HasCatalogueReport() const {
        return optional_.getCatalogueReport != nullptr;
    }
    [[nodiscard]] bool HasRequestTemplate() const {
        return optional_.getRequestTemplate != nullptr;
    }
    [[nodiscard]] bool HasImportService() const { return optional_.importService != nullptr; }
    [[nodiscard]] std::string ProxyGetCatalogueReport();
    [[nodiscard]] std::string ProxyGetRequestTemplate(const char* interfaceName,
                                                      const char* methodName, std::int32_t flags);
    [[nodiscard]] bool HasImportServiceAllowing() const {
        return optional_.importServiceAllowing != nullptr;
    }
    // The comma-separated interfaces that the imported files define. `allowed`: the addresses on
    // other servers the import may fetch, one per line; when not empty, ImportServiceAllowing
    // does the import.
    [[nodiscard]] std::string ProxyImportService(const char* url, std::int32_t flags,
                                                 const std::string& allowed = {});

    // The error type of the last failed ProxyCallWebMethod ("soap-chyba" for a SOAP fault);
    // empty after a successful one and before the first.
    [[nodiscard]] const std::string& LastCallErrorType() const { return lastCallErrorType_; }

    // Unloads the library at shutdown (Bound or Broken); nothing calls it afterwards.
    void FreeLibrary();

    [[nodiscard]] State CurrentState() const;
    [[nodiscard]] bool HasLibrary() const { return ProxyLibraryHandle != nullptr; }

private:
    template <typename Fn> Fn Require(Fn slot) const;
    // Runs an optional export that writes a whole text under the `needed` rule: once with a
    // buffer of a usual size, once more with the size it asked for; raises its failure.
    template <typename Write> std::string ReadWhole(Write&& write);

    std::string libraryFile_;
    std::unique_ptr<DynamicLibrary> ProxyLibraryHandle;
    // The seven entry points, in the library's export order.
    quendarix::GetErrorFn getError_ = nullptr;
    quendarix::GetErrorPropertiesFn getErrorProperties_ = nullptr;
    quendarix::GetParameterFn getParameter_ = nullptr;
    quendarix::SetParameterFn setParameter_ = nullptr;
    quendarix::CallWebMethodFn callWebMethod_ = nullptr;
    quendarix::GetSupportedInterfacesFn getSupportedInterfaces_ = nullptr;
    quendarix::GetSupportedMethodsFn getSupportedMethods_ = nullptr;
    // The optional entry points; each may stay null.
    quendarix::OptionalExports optional_;
    std::string lastCallErrorType_;
    // The early load and its thread; the thread is joined before the handle goes.
    std::unique_ptr<DynamicLibrary> preloaded_;
    std::jthread preloader_;
};

// The text raised for a failed web method call: the bare message, or the detailed six lines
// when the library gave any detail beyond a neutral type.
void FormatCallError(const CallErrorProperties& properties, ErrorText& text);

} // namespace plomik
