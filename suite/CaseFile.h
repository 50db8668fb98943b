#pragma once
// Reading the TOML files of a suite: case files, the suite file (suite.toml) and environment
// files. A file that cannot be read fails with its name, the line and a Czech reason, before any
// call.

#include "Model.h"
#include "quendarix/QuendarixParameters.h"

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace plomik::suite {

// The name of the suite file in a suite's folder; every other *.toml file is a case.
inline constexpr const char* kSuiteFileName = "suite.toml";

// The parameters that hold a path, taken relative to the folder of the file that names them.
inline constexpr std::array kPathParameters{quendarix::Param::TicketFile,
                                            quendarix::Param::RequestBinaryFile,
                                            quendarix::Param::CertificateFile};

class CaseFileError : public std::runtime_error {
public:
    CaseFileError(std::filesystem::path file, long line, const std::string& reason);

    [[nodiscard]] const std::filesystem::path& File() const { return file_; }
    [[nodiscard]] long Line() const { return line_; } // 0: the file as a whole
    [[nodiscard]] const std::string& Reason() const { return reason_; }

private:
    std::filesystem::path file_;
    long line_;
    std::string reason_;
};

Case LoadCase(const std::filesystem::path& file);
Settings LoadSettings(const std::filesystem::path& file); // a suite file or an environment file

} // namespace plomik::suite
