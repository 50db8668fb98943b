// A fake client library for the tool's tests: real shared objects built from this one source, in
// variants that leave out an export of the seven or add the optional ones. Every result is scripted
// by the test through the control block, and every call is recorded.

#define QUENDARIX_BUILDING_LIBRARY
#include "FakeControl.h"
#include "quendarix/QuendarixApi.h"
#include "quendarix/QuendarixExtensions.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

using plomik::fake::Control;

namespace {

// Answers the client library's C exports from one scripted control block. State() owns that block
// as a function-local static, so the exports and the tests that reach it through
// FakeQuendarixControl() share one object for the life of the process. A library export first
// records its call, then looks at its failure and throw switches, and only then writes output
// through Fill or WriteWhole. Some answers use up their script, as getErrorResults and
// importElsewhere do, so the number and order of calls matter. Access to the block is not locked.
Control& State() {
    static Control control;
    return control;
}

void Record(std::string function, std::vector<std::string> args = {}) {
    State().calls.push_back({std::move(function), std::move(args)});
}

// Copies like a well-behaved library: cut to the capacity, always terminated.
void Fill(char* buffer, std::int32_t capacity, const std::string& text) {
    // Without this check a capacity of 0 would make the subtraction below wrap to a huge size_t.
    if (buffer == nullptr || capacity <= 0)
        return;
    // One byte is kept for the zero: "heslo" with capacity 4 copies "hes" and puts the zero in the
    // fourth byte. The cut counts bytes, so it can split a UTF-8 letter.
    const auto length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity) - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// Takes the scripted results from the front, one per GetError call: with {2, 0} the calls return
// 2, then 0, then 1 until more are scripted.
std::int32_t NextGetErrorResult() {
    auto& results = State().getErrorResults;
    if (results.empty())
        return 1;
    const std::int32_t result = results.front();
    results.erase(results.begin());
    return result;
}

// Writes a whole text under the `needed` rule of the optional exports.
[[maybe_unused]] std::int32_t WriteWhole(const std::string& text, char* buffer,
                                         std::int32_t capacity, std::int32_t* needed) {
    // The size counts the closing zero and reaches the caller on failure too, so it can retry with
    // enough room. "abc" with capacity 3 reports 4, empties the buffer and returns 0; capacity 4
    // succeeds.
    const auto size = static_cast<std::int32_t>(text.size() + 1);
    if (needed != nullptr)
        *needed = size;
    if (buffer == nullptr || capacity < size) {
        if (buffer != nullptr && capacity > 0)
            buffer[0] = '\0';
        // Replaces the scripted error text, so a following GetError reports this failure and not
        // what the test had set.
        State().errorText = "buffer too small";
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) Control* FakeQuendarixControl() {
    return &State();
}

int32_t GetError(char* text, int32_t capacity) {
    Record("GetError", {std::to_string(capacity)});
    if (State().getErrorThrows)
        throw std::runtime_error("GetError failed");
    const std::int32_t result = NextGetErrorResult();
    // A result of 0 leaves the caller's buffer untouched; other results, negative ones included,
    // copy the text.
    if (result != 0)
        Fill(text, capacity, State().errorText);
    return result;
}

int32_t GetErrorProperties(char* message, int32_t messageCapacity, char* errorType,
                           int32_t errorTypeCapacity, int32_t* errorCode, int32_t* additionalCode,
                           char* technicalDescription, int32_t technicalDescriptionCapacity,
                           char* userDescription, int32_t userDescriptionCapacity) {
    Control& s = State();
    Record("GetErrorProperties",
           {std::to_string(messageCapacity), std::to_string(errorTypeCapacity),
            std::to_string(technicalDescriptionCapacity), std::to_string(userDescriptionCapacity)});
    if (s.propertiesThrows)
        throw std::runtime_error("GetErrorProperties failed");
    // Returns before any output is touched. Past this point errorCode and additionalCode are
    // written directly, so both must point to real variables, while the texts may be null or too
    // short for Fill.
    if (s.propertiesResult == 0)
        return 0;
    Fill(message, messageCapacity, s.message);
    Fill(errorType, errorTypeCapacity, s.errorType);
    *errorCode = s.errorCode;
    *additionalCode = s.additionalCode;
    Fill(technicalDescription, technicalDescriptionCapacity, s.technicalDescription);
    Fill(userDescription, userDescriptionCapacity, s.userDescription);
    return s.propertiesResult;
}

#ifndef FAKE_WITHOUT_GET_PARAMETER
int32_t GetParameter(const char* name, char* value, int32_t capacity) {
    Record("GetParameter", {name});
    const auto found = State().parameters.find(name);
    // An unknown name gives an empty text and still returns 1, so the caller cannot tell it from a
    // parameter that was set to an empty text.
    Fill(value, capacity, found == State().parameters.end() ? std::string() : found->second);
    return 1;
}
#endif

int32_t SetParameter(const char* name, const char* value) {
    Control& s = State();
    Record("SetParameter", {name, value});
    // The current call is already recorded, so the count starts at 1. With failSetParameterAt = 2
    // the first call stores its value, the second returns 0 and stores nothing, and the third
    // stores again.
    const auto count = std::count_if(s.calls.begin(), s.calls.end(), [](const auto& call) {
        return call.function == "SetParameter";
    });
    if (s.failSetParameterAt != 0 && count == s.failSetParameterAt)
        return 0;
    s.parameters[name] = value;
    return 1;
}

int32_t CallWebMethod(void) {
    Record("CallWebMethod");
    if (State().throwFromCall)
        throw std::logic_error("unexpected");
    return State().failCall ? 0 : 1;
}

int32_t GetSupportedInterfaces(char* list, int32_t capacity) {
    Control& s = State();
    Record("GetSupportedInterfaces", {std::to_string(capacity)});
    if (s.throwFromInterfaces)
        throw std::logic_error("unexpected");
    if (s.failInterfaces)
        return 0;
    Fill(list, capacity, s.interfaces);
    return 1;
}

#ifndef FAKE_WITHOUT_GET_SUPPORTED_METHODS
int32_t GetSupportedMethods(const char* interfaceName, char* list, int32_t capacity) {
    Control& s = State();
    Record("GetSupportedMethods", {interfaceName, std::to_string(capacity)});
    if (s.failMethods)
        return 0;
    const auto found = s.methodsByInterface.find(interfaceName);
    Fill(list, capacity, found == s.methodsByInterface.end() ? s.methods : found->second);
    return 1;
}
#endif

#ifdef FAKE_WITH_CATALOGUE_REPORT
int32_t GetCatalogueReport(char* report, int32_t capacity, int32_t* needed) {
    Record("GetCatalogueReport", {std::to_string(capacity)});
    if (State().failReport)
        return 0;
    return WriteWhole(State().catalogueReport, report, capacity, needed);
}
#endif

#ifdef FAKE_WITH_REQUEST_TEMPLATE
int32_t GetRequestTemplate(const char* interfaceName, const char* methodName, int32_t flags,
                           char* text, int32_t capacity, int32_t* needed) {
    Record("GetRequestTemplate",
           {interfaceName, methodName, std::to_string(flags), std::to_string(capacity)});
    if (State().failTemplate)
        return 0;
    return WriteWhole(State().requestTemplate, text, capacity, needed);
}
#endif

#ifdef FAKE_WITH_IMPORT_SERVICE
// The next scripted refusal for documents on other servers, as the library gives it.
static bool RefusedElsewhere(Control& s) {
    if (s.importElsewhere.empty())
        return false;
    // Loads the refusal into the fields that GetError and GetErrorProperties read. Each entry is
    // used once: with one entry, the first import is refused and the next goes on.
    s.errorText = "Popis služby odkazuje na dokumenty na jiném serveru.";
    s.message = s.errorText;
    s.errorType = "katalog-chyba";
    s.errorCode = QUENDARIX_IMPORT_ELSEWHERE_CODE;
    s.technicalDescription = s.importElsewhere.front();
    s.importElsewhere.erase(s.importElsewhere.begin());
    return true;
}

int32_t ImportService(const char* url, int32_t flags, char* interfaces, int32_t capacity,
                      int32_t* needed) {
    Control& s = State();
    Record("ImportService", {url, std::to_string(flags), std::to_string(capacity)});
    // failImport is tested first, so while it is set no entry of importElsewhere is used up.
    if (s.failImport || RefusedElsewhere(s))
        return 0;
    if (WriteWhole(s.importedInterfaces, interfaces, capacity, needed) == 0)
        return 0;
    // Reached only once the whole list was written, so an import that failed for a small buffer
    // leaves GetSupportedInterfaces as it was. An empty interfacesAfterImport means that the list
    // does not change.
    if (!s.interfacesAfterImport.empty())
        s.interfaces = s.interfacesAfterImport;
    return 1;
}

int32_t ImportServiceAllowing(const char* url, int32_t flags, const char* allowed, char* interfaces,
                              int32_t capacity, int32_t* needed) {
    Control& s = State();
    // The allowed text is recorded but plays no part in the result. A null pointer is recorded as
    // "(null)", because a std::string cannot be built from one.
    Record("ImportServiceAllowing",
           {url, std::to_string(flags), allowed == nullptr ? "(null)" : allowed,
            std::to_string(capacity)});
    if (RefusedElsewhere(s))
        return 0;
    if (WriteWhole(s.importedInterfaces, interfaces, capacity, needed) == 0)
        return 0;
    if (!s.interfacesAfterImport.empty())
        s.interfaces = s.interfacesAfterImport;
    return 1;
}
#endif

} // extern "C"
