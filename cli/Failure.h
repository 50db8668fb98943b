#pragma once
// How a command fails: an exception that carries the exit status and the message, and for a
// failure of the library its whole error record. main() prints it and ends with the status.

#include "ExitStatus.h"
#include "suite/Port.h"

#include <exception>
#include <optional>
#include <string>

namespace plomik::cli {

// A failure of the library carries its record (GetErrorProperties), as the runner takes it.
using suite::ErrorRecord;

class Failure : public std::exception {
public:
    Failure(int status, std::string message) : status_(status), message_(std::move(message)) {}
    explicit Failure(ErrorRecord record)
        : status_(ExitStatusOf(record.type)), message_(record.message), record_(std::move(record)) {
    }

    [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }
    [[nodiscard]] int Status() const { return status_; }
    [[nodiscard]] const std::string& Message() const { return message_; }
    [[nodiscard]] const std::optional<ErrorRecord>& Record() const { return record_; }

private:
    int status_;
    std::string message_;
    std::optional<ErrorRecord> record_;
};

// A mistake on the command line (exit status 2).
inline Failure UsageError(std::string message) {
    return {kExitUsage, std::move(message)};
}

} // namespace plomik::cli
