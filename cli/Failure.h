#pragma once
// How a command fails: an exception that carries the exit status and the message, and for a
// failure of the library its whole error record. main() prints it and ends with the status.

#include "ExitStatus.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace plomik::cli {

// The library's description of its last failure (GetErrorProperties).
struct LibraryErrorRecord {
    std::string message;
    std::string type;
    std::int32_t code = 0;
    std::int32_t additionalCode = 0;
    std::string technicalDescription;
    std::string userDescription;
};

class Failure : public std::exception {
public:
    Failure(int status, std::string message) : status_(status), message_(std::move(message)) {}
    explicit Failure(LibraryErrorRecord record)
        : status_(ExitStatusOf(record.type)), message_(record.message), record_(std::move(record)) {
    }

    [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }
    [[nodiscard]] int Status() const { return status_; }
    [[nodiscard]] const std::string& Message() const { return message_; }
    [[nodiscard]] const std::optional<LibraryErrorRecord>& Record() const { return record_; }

private:
    int status_;
    std::string message_;
    std::optional<LibraryErrorRecord> record_;
};

// A mistake on the command line (exit status 2).
inline Failure UsageError(std::string message) {
    return {kExitUsage, std::move(message)};
}

} // namespace plomik::cli
