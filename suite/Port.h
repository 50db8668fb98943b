#pragma once
// The runner's way to the client library, one call at a time: the command-line program
// implements it over its binding of the seven exports and the optional ones (cli/TestCommand.cpp).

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

    // Validation of an answer file against the schema of the method's output message: the
    // library's optional export ValidateAnswer. A library without it cannot validate.
    struct Validation {
        std::optional<ErrorRecord> error; // it could not be judged
        std::string reason;               // why it is not valid; empty when it is
    };
    [[nodiscard]] virtual bool CanValidateAnswers() const { return false; }
    virtual Validation ValidateAnswer(const std::string& interfaceName,
                                      const std::string& methodName,
                                      const std::string& answerFile) {
        (void)interfaceName, (void)methodName, (void)answerFile;
        return {ErrorRecord{"knihovna neumí ověřit odpověď podle schématu", {}, 0, 0, {}, {}}, {}};
    }
};

} // namespace plomik::suite
