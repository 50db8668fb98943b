#pragma once
// The runner's way to the client library, one call at a time: the command-line program
// implements it over its binding of the seven exports (cli/TestCommand.cpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plomik::suite {

// The library's record of a failure (GetErrorProperties).
struct ErrorRecord {
    std::string message;
    std::string type;
    std::int32_t code = 0;
    std::int32_t additionalCode = 0;
    std::string technicalDescription;
    std::string userDescription;
};

class CallPort {
public:
    CallPort() = default;
    CallPort(const CallPort&) = delete;
    CallPort& operator=(const CallPort&) = delete;
    virtual ~CallPort() = default;

    // Each gives the library's record when it fails.
    virtual std::optional<ErrorRecord> SelectInterface(const std::string& name) = 0;
    virtual std::optional<ErrorRecord> SetParameter(std::string_view name,
                                                    const std::string& value) = 0;
    virtual std::optional<ErrorRecord> Call() = 0;
};

} // namespace plomik::suite
