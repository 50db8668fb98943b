#pragma once
// `${name}` in request texts and parameters: variables of the suite files, the environment file,
// `--var`, the captures of earlier cases and the columns of a data row; `${env:NAME}` from the
// process's environment; `$${` stands for a literal `${`.

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plomik::suite {

using VariableMap = std::map<std::string, std::string>;

class UnknownVariable : public std::runtime_error {
public:
    explicit UnknownVariable(const std::string& name);
    [[nodiscard]] const std::string& Name() const { return name_; }

private:
    std::string name_;
};

// `text` with every reference replaced; throws UnknownVariable for the first one that names no
// variable (an environment variable that is not set included), std::invalid_argument for a `${`
// without its `}`.
std::string Expand(std::string_view text, const VariableMap& variables);

// The rows of a CSV file (comma-separated, RFC 4180 quoting, a header row naming the columns):
// each row as column → value. Throws std::runtime_error with a Czech reason and the line.
std::vector<VariableMap> ReadCsv(const std::filesystem::path& file);

} // namespace plomik::suite
