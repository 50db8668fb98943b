#pragma once
// The control block of the fake client library: each test scripts the fake's results through it
// and reads back the calls that the fake received. Reached through the extra export
// FakeQuendarixControl(); the fake and the tests are built by the same compiler.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plomik::fake {

struct Call {
    std::string function;
    std::vector<std::string> args; // texts as received; capacities as decimal numbers
};

struct Control {
    // Lists.
    std::string interfaces;
    std::map<std::string, std::string> methodsByInterface;
    std::string methods; // for an interface not in the map
    bool failInterfaces = false;
    bool failMethods = false;
    bool throwFromInterfaces = false; // a C++ exception out of the export (never done by ours)

    // Parameters and the call.
    int failSetParameterAt = 0; // 1-based count of SetParameter calls; 0 = never fail
    bool failCall = false;
    bool throwFromCall = false; // a C++ exception out of CallWebMethod (never done by ours)

    // The error exports. GetError gives `errorText` and returns the next of `getErrorResults`
    // (1 once the list is used up); it throws when `getErrorThrows` is set.
    std::string errorText;
    std::vector<std::int32_t> getErrorResults;
    bool getErrorThrows = false;
    std::int32_t propertiesResult = 1;
    bool propertiesThrows = false;
    std::string message;
    std::string errorType;
    std::int32_t errorCode = 0;
    std::int32_t additionalCode = 0;
    std::string technicalDescription;
    std::string userDescription;

    // The optional exports, in the variants that have them. Each text is written under the
    // `needed` rule; a fail flag fails the export with `errorText`.
    std::string catalogueReport;
    bool failReport = false;
    std::string requestTemplate;
    bool failTemplate = false;
    std::string importedInterfaces;    // what ImportService returns
    std::string interfacesAfterImport; // the list GetSupportedInterfaces gives after an import
    bool failImport = false;
    // ImportServiceAllowing: each call takes the next of these, when any is left, and fails as
    // the library does for documents on other servers (their addresses, one per line).
    std::vector<std::string> importElsewhere;

    std::vector<Call> calls;
    std::map<std::string, std::string> parameters;

    void Reset() { *this = Control{}; }
    [[nodiscard]] std::vector<std::string> FunctionNames() const {
        std::vector<std::string> names;
        names.reserve(calls.size());
        for (const Call& call : calls)
            names.push_back(call.function);
        return names;
    }
};

} // namespace plomik::fake

extern "C" plomik::fake::Control* FakeQuendarixControl();
