/*
 * Replaces ${name} references in text and reads CSV files into maps from column name to value, the
 * same type that the replacement takes its variables from. The two functions share no state and
 * signal bad input by throwing. A data row can therefore feed the references of a request
 * directly, once the caller has merged it with its other variables.
 */
#include "Variables.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace plomik::suite {

namespace {

constexpr std::string_view kEnvPrefix = "env:";
// 16 shifted left by 20 bits is 16,777,216 bytes; a file of exactly this size is still accepted.
constexpr std::uintmax_t kMaxCsvBytes = std::uintmax_t{16} << 20;

} // namespace

UnknownVariable::UnknownVariable(const std::string& name)
    : std::runtime_error("neznámá proměnná „" + name + "“"), name_(name) {}

// Works in one pass from left to right and never rescans what it inserted, so a value that
// contains "${x}" comes out literally and cannot loop. With c=1, "a$${b}${c}" gives "a${b}1".
std::string Expand(std::string_view text, const VariableMap& variables) {
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t dollar = text.find('$', at);
        if (dollar == std::string_view::npos) {
            result.append(text.substr(at));
            break;
        }
        result.append(text.substr(at, dollar - at));
        // The escape must be tested before the plain reference: otherwise the first dollar would
        // be copied and the second would start a real reference. A dollar that begins neither form
        // is copied as it is.
        if (text.substr(dollar, 3) == "$${") {
            result.append("${");
            at = dollar + 3;
            continue;
        }
        if (text.substr(dollar, 2) != "${") {
            result.push_back('$');
            at = dollar + 1;
            continue;
        }
        const std::size_t close = text.find('}', dollar + 2);
        // The message quotes at most 40 bytes, so a long request does not end up in it whole.
        if (close == std::string_view::npos)
            throw std::invalid_argument("odkaz na proměnnou „" +
                                        std::string(text.substr(dollar, 40)) +
                                        "“ nemá uzavírací }");
        const std::string name(text.substr(dollar + 2, close - dollar - 2));
        // The prefix is decided before the map is searched, so a map entry whose name starts with
        // "env:" is out of reach. A variable that is set but empty inserts nothing; only an unset
        // one throws.
        if (name.starts_with(kEnvPrefix)) {
            // NOLINTNEXTLINE(concurrency-mt-unsafe): the environment is not changed while it runs
            const char* value = std::getenv(name.substr(kEnvPrefix.size()).c_str());
            if (value == nullptr)
                throw UnknownVariable(name);
            result.append(value);
        } else {
            const auto found = variables.find(name);
            if (found == variables.end())
                throw UnknownVariable(name);
            result.append(found->second);
        }
        at = close + 1;
    }
    return result;
}

// The first record is the header. A file with nothing else gives an empty list, for which the
// runner runs no case.
std::vector<VariableMap> ReadCsv(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kMaxCsvBytes)
        throw std::runtime_error(file.string() + ": datový soubor nelze číst nebo je větší než "
                                                 "16 MiB");
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    if (!in && !in.eof())
        throw std::runtime_error(file.string() + ": datový soubor nelze číst");

    // Fields and records, with the line on which each record starts.
    std::vector<std::pair<long, std::vector<std::string>>> records;
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    bool fieldStarted = false;
    long line = 1;
    long recordLine = 1;
    // Closes the current field and record. A blank line, a single empty field that was never
    // started, is dropped, whereas a line holding only "" counts as a record, because the quote
    // set `fieldStarted`.
    auto endRecord = [&] {
        fields.push_back(std::move(field));
        field.clear();
        if (!(fields.size() == 1 && fields[0].empty() && !fieldStarted))
            records.emplace_back(recordLine, std::move(fields));
        fields.clear();
        fieldStarted = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote character; the extra step keeps
            // its second half from closing the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                if (c == '\n')
                    ++line;
                field.push_back(c);
            }
            continue;
        }
        // A quote opens a quoted field only while the field is empty; in a"b it is an ordinary
        // character.
        if (c == '"' && field.empty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
            // Needed for a last line such as "x," without a newline: the field is empty at the end
            // of the text, and only this flag makes the record get stored, with two fields.
            fieldStarted = true;
        } else if (c == '\n' || c == '\r') {
            // CR LF counts as one line end, and a lone CR ends a record too. Taking them as two
            // would put the line numbers in messages off.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            endRecord();
            ++line;
            recordLine = line;
        } else {
            field.push_back(c);
            fieldStarted = true;
        }
    }
    // Names the line where the record began, since an unclosed quote swallows everything up to the
    // end of the file.
    if (quoted)
        throw std::runtime_error(file.string() + ":" + std::to_string(recordLine) +
                                 ": uvozovky pole nejsou uzavřené");
    if (fieldStarted || !field.empty())
        endRecord();
    if (records.empty())
        throw std::runtime_error(file.string() + ": datový soubor nemá řádek se záhlavím");
    const std::vector<std::string>& header = records.front().second;
    std::vector<VariableMap> rows;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const auto& [at, values] = records[r];
        // A row must match the header's width exactly, so every column has a value in every row
        // and the indexing below stays in range.
        if (values.size() != header.size())
            throw std::runtime_error(file.string() + ":" + std::to_string(at) + ": řádek má " +
                                     std::to_string(values.size()) + " polí, záhlaví " +
                                     std::to_string(header.size()));
        VariableMap row;
        for (std::size_t c = 0; c < header.size(); ++c)
            row[header[c]] = values[c];
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace plomik::suite
