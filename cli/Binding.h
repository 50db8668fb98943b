#pragma once
// plomik's way to the client library: loads it by its bare name as the tool does (the
// executable's RUNPATH: beside it, then the library's private installed folder), binds the seven
// exports, looks the optional ones up apart, and turns each failure into a Failure that
// carries the library's error record.

#include "Failure.h"
#include "base/DynamicLibrary.h"
#include "quendarix/QuendarixApi.h"
#include "quendarix/QuendarixExtensions.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plomik::cli {

class Binding {
public:
    // Fails with exit status 3 when the library cannot be loaded or lacks one of the seven.
    explicit Binding(const std::string& libraryFile);
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;
    ~Binding() = default;

    std::vector<std::string> Interfaces();
    // Also chooses the interface for CallWebMethod.
    std::vector<std::string> Methods(const std::string& interfaceName);
    void SetParameter(std::string_view name, const std::string& value);
    void CallWebMethod();

    // The optional exports: each fails with exit status 4 when the library has none.
    [[nodiscard]] bool HasCatalogueReport() const {
        return optional_.getCatalogueReport != nullptr;
    }
    [[nodiscard]] bool HasValidateAnswer() const { return optional_.validateAnswer != nullptr; }
    void RequireCatalogueReport() const;
    void RequireRequestTemplate() const;
    void RequireImportService() const;
    void RequireMethodAddressing() const;
    std::string CatalogueReport();
    std::string RequestTemplate(const std::string& interfaceName, const std::string& methodName,
                                std::int32_t flags);
    // The line of GetMethodAddressing for one method (empty: no addressing).
    std::string MethodAddressing(const std::string& interfaceName, const std::string& methodName);
    // `allowed`: addresses on other servers that the import may fetch, one per line (needs the
    // optional ImportServiceAllowing when not empty).
    std::string ImportService(const std::string& url, std::int32_t flags,
                              const std::string& allowed = {});

    // Why the answer file is not valid against the method's output message; empty when it is.
    // Throws Failure when it cannot be judged (or the library has no ValidateAnswer).
    std::string ValidateAnswer(const std::string& interfaceName, const std::string& methodName,
                               const std::string& answerFile);

    // The library's record of its last failure.
    [[nodiscard]] ErrorRecord LastError() const;

private:
    [[noreturn]] void RaiseLastError() const;
    void RequireExport(bool present, const char* name) const;

    std::string libraryFile_;
    DynamicLibrary library_;
    quendarix::GetErrorFn getError_ = nullptr;
    quendarix::GetErrorPropertiesFn getErrorProperties_ = nullptr;
    quendarix::GetParameterFn getParameter_ = nullptr;
    quendarix::SetParameterFn setParameter_ = nullptr;
    quendarix::CallWebMethodFn callWebMethod_ = nullptr;
    quendarix::GetSupportedInterfacesFn getSupportedInterfaces_ = nullptr;
    quendarix::GetSupportedMethodsFn getSupportedMethods_ = nullptr;
    quendarix::OptionalExports optional_;
};

// A comma-separated list of the library as its items (an empty text: none).
std::vector<std::string> SplitList(std::string_view list);

} // namespace plomik::cli
