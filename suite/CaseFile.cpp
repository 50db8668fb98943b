/*
 * Turns a TOML test case or a settings file into plain structures, and stops at the first problem
 * by throwing CaseFileError with the file, the reason and, where a node is at hand, its line. Both
 * load functions work alike: parse the whole file, turn down unknown keys, then look up each key
 * and convert it through a shared reader object that knows the file's path. The parsed tree stays
 * alive in the load function while helpers hold references into it; what they return to the caller
 * is converted copies. Checks that span several keys come after the single values they compare
 * have been read, so the order of steps matters. File names inside a case are resolved against the
 * folder of the case file, not the working directory.
 */
#include "CaseFile.h"

#include "quendarix/QuendarixParameters.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <regex>
#include <set>

namespace plomik::suite {

namespace fs = std::filesystem;

namespace {

// Upper limit for `times`; it is checked while the count is still a long long, so the later cast
// to int cannot overflow.
constexpr long long kMaxRepeats = 1000;
// Seconds, inclusive: 3600 passes. The message that reports a larger interval spells the number
// out, so change both together.
constexpr double kMaxInterval = 3600;

std::string Quoted(std::string_view text) {
    return "„" + std::string(text) + "“";
}

// The line where the node begins in the source. CaseFileError prints it only when it is above
// zero.
long LineOf(const toml::node& node) {
    return static_cast<long>(node.source().begin.line);
}

// Typed access to the nodes of one file. Each getter either returns a value of the asked type or
// throws through Fail, so callers need no checks of their own after a call. The key passed along
// serves only the wording of the message.
class Reader {
public:
    explicit Reader(fs::path file) : file_(std::move(file)) {}

    // Rethrows the library's parse error as CaseFileError, so that callers have one exception type
    // to handle for bad syntax and for bad content alike.
    toml::table Parse() const {
        try {
            return toml::parse_file(file_.string());
        } catch (const toml::parse_error& error) {
            throw CaseFileError(file_, static_cast<long>(error.source().begin.line),
                                "soubor není platný TOML: " + std::string(error.description()));
        }
    }

    // The noreturn attribute is what lets the getters below end in a Fail call without a return
    // statement; Fail must therefore throw on every path.
    [[noreturn]] void Fail(const toml::node& node, const std::string& reason) const {
        throw CaseFileError(file_, LineOf(node), reason);
    }

    // Every key of the table must be one of `known`: a mistyped key is no silent no-op.
    void OnlyKeys(const toml::table& table, std::initializer_list<std::string_view> known,
                  std::string_view where) const {
        for (const auto& [key, node] : table) {
            if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
                std::string list;
                for (const std::string_view name : known)
                    list.append(list.empty() ? "" : ", ").append(name);
                // `where` is pasted straight after the quoted key, so it has to bring its own
                // leading space, as in " v [repeat]"; it is empty for the top level of a file.
                Fail(node, "neznámý klíč " + Quoted(key.str()) + std::string(where) +
                               "; známé klíče: " + list);
            }
        }
    }

    std::string Text(const toml::node& node, std::string_view key) const {
        if (const auto* text = node.as_string())
            return text->get();
        Fail(node, "klíč " + Quoted(key) + " musí být text v uvozovkách");
    }

    bool Flag(const toml::node& node, std::string_view key) const {
        if (const auto* flag = node.as_boolean())
            return flag->get();
        Fail(node, "klíč " + Quoted(key) + " musí být true nebo false");
    }

    // Strict about the type: 3 is accepted, while 3.0 and "3" are turned down with the same
    // message as a number below `min`.
    long long Whole(const toml::node& node, std::string_view key, long long min) const {
        if (const auto* number = node.as_integer(); number && number->get() >= min)
            return number->get();
        Fail(node, "klíč " + Quoted(key) + " musí být celé číslo nejméně " + std::to_string(min));
    }

    // Unlike Whole, takes both TOML number types, so that 2 and 2.0 mean the same to the writer of
    // a case. `min` itself is allowed.
    double Number(const toml::node& node, std::string_view key, double min) const {
        double value = 0;
        if (const auto* real = node.as_floating_point())
            value = real->get();
        else if (const auto* whole = node.as_integer())
            value = static_cast<double>(whole->get());
        else
            Fail(node, "klíč " + Quoted(key) + " musí být číslo");
        if (value < min)
            Fail(node, "klíč " + Quoted(key) + " nesmí být menší než " + std::to_string(min));
        return value;
    }

    // The reference points into the parsed tree, so the root table must outlive its use; both load
    // functions keep the root in a local variable until they return.
    const toml::table& Table(const toml::node& node, std::string_view key) const {
        if (const auto* table = node.as_table())
            return *table;
        Fail(node, "klíč " + Quoted(key) + " musí být tabulka ([" + std::string(key) + "])");
    }

    // A file named relative to this file's folder; it must exist.
    fs::path File(const toml::node& node, std::string_view key) const {
        const std::string name = Text(node, key);
        if (name.empty())
            Fail(node, "klíč " + Quoted(key) + " nesmí být prázdný");
        // With the case in suites/login.toml, the name "req.xml" gives suites/req.xml. An absolute
        // name replaces the folder, as the / operator of std::filesystem::path does.
        fs::path path = Folder() / name;
        // The overload with an error code returns false when the path cannot be examined, so that
        // case too ends in the message with a line number instead of a filesystem exception.
        std::error_code error;
        if (!fs::is_regular_file(path, error))
            Fail(node, "soubor " + Quoted(path.string()) + " z klíče " + Quoted(key) +
                           " neexistuje nebo to není soubor");
        return path;
    }

    // Builds the map of library parameters from a table, for cases and settings alike. A name must
    // match an entry of kParameterNames exactly, including case.
    std::map<std::string, ParameterValue> Parameters(const toml::table& table) const {
        std::map<std::string, ParameterValue> parameters;
        for (const auto& [key, node] : table) {
            const std::string name(key.str());
            const auto* row =
                std::find_if(quendarix::kParameterNames.begin(), quendarix::kParameterNames.end(),
                             [&](const quendarix::ParameterName& r) { return r.name == name; });
            if (row == quendarix::kParameterNames.end()) {
                std::string list;
                for (const auto& known : quendarix::kParameterNames)
                    list.append(list.empty() ? "" : " ").append(known.name);
                Fail(node, "neznámý parametr " + Quoted(name) + "; parametry knihovny: " + list);
            }
            // Known parameters that still may not be set here: each of these branches ends in
            // Fail, which throws, so none falls through to the next.
            switch (row->param) {
            case quendarix::Param::Pwd:
                Fail(node, "heslo (parametr Pwd) do souboru nepatří: soubory se sdílejí a ukládají "
                           "do správy verzí; zadejte ho proměnnou prostředí PLOMIK_PASSWORD nebo "
                           "volbou --password-stdin");
            case quendarix::Param::Method:
                Fail(node, "metodu určuje klíč „method“, ne parametr Method");
            case quendarix::Param::InputFile:
                Fail(node, "požadavek určuje klíč „request“ nebo „request_text“, ne parametr "
                           "InputFile");
            case quendarix::Param::OutputFile:
                Fail(node, "odpověď ukládá plomik test sám (volba --keep-answers), ne parametr "
                           "OutputFile");
            default:
                break;
            }
            // Values end up as text whatever their TOML type: true becomes "true" and 30 becomes
            // "30". Other types, such as a float or an array, reach Text and are refused there.
            std::string value;
            if (const auto* flag = node.as_boolean())
                value = flag->get() ? "true" : "false";
            else if (const auto* whole = node.as_integer())
                value = std::to_string(whole->get());
            else
                value = Text(node, name);
            // A parameter that holds a path carries the folder of this file along with its
            // unchanged text, because the text alone does not tell what it is relative to. For the
            // others the folder stays empty.
            const bool isPath = std::find(kPathParameters.begin(), kPathParameters.end(),
                                          row->param) != kPathParameters.end();
            parameters[name] = ParameterValue{std::move(value), isPath ? Folder() : fs::path()};
        }
        return parameters;
    }

    // Reads a table of name and text pairs. `what` is the table's name and only prefixes the key
    // in messages, as in "capture.token". With `variableNames` the names must also fit the pattern
    // below; namespace prefixes are read without that check.
    std::map<std::string, std::string> Names(const toml::table& table, std::string_view what,
                                             bool variableNames) const {
        // Static, so the pattern is compiled once. regex_match needs the whole name to fit:
        // "order.id-2" passes, "2nd" does not, since a digit may not come first.
        static const std::regex kName("[A-Za-z_][A-Za-z0-9_.-]*");
        std::map<std::string, std::string> names;
        for (const auto& [key, node] : table) {
            const std::string name(key.str());
            if (variableNames && !std::regex_match(name, kName))
                Fail(node, "název proměnné " + Quoted(name) +
                               " smí mít jen písmena bez diakritiky, číslice, _ . -");
            names[name] = Text(node, std::string(what) + "." + name);
        }
        return names;
    }

    [[nodiscard]] fs::path Folder() const { return file_.parent_path(); }
    [[nodiscard]] const fs::path& FilePath() const { return file_; }

private:
    fs::path file_;
};

// Reads one [[expect.xpath]] table: a path and exactly one test. OnlyKeys has to run first,
// because the last branch of the loop takes whatever name is left for a numeric comparison.
XPathExpectation ReadXPath(const Reader& reader, const toml::table& table) {
    reader.OnlyKeys(table,
                    {"path", "exists", "equals", "contains", "matches", "count", "number", "less",
                     "less_or_equal", "greater", "greater_or_equal"},
                    " v [[expect.xpath]]");
    XPathExpectation check;
    const toml::node* path = table.get("path");
    if (path == nullptr)
        reader.Fail(table, "[[expect.xpath]] potřebuje klíč „path“ (výraz XPath)");
    check.path = reader.Text(*path, "path");
    // Counts the keys other than `path`. A second test would overwrite fields set by the first,
    // and the check after the loop is what keeps such a mixed result from being returned.
    int tests = 0;
    for (const auto& [key, node] : table) {
        const std::string_view name = key.str();
        if (name == "path")
            continue;
        ++tests;
        if (name == "exists") {
            // exists = false is a test of its own, that nothing is found, and not a way to switch
            // the test off.
            check.test = reader.Flag(node, name) ? XPathTest::Exists : XPathTest::NotExists;
        } else if (name == "equals" || name == "contains" || name == "matches") {
            check.test = name == "equals"     ? XPathTest::Equals
                         : name == "contains" ? XPathTest::Contains
                                              : XPathTest::Matches;
            check.text = reader.Text(node, name);
            if (check.test == XPathTest::Matches) {
                try {
                    // Compiled only to find a bad pattern now, with its line in the file; the
                    // object is dropped and the check keeps the pattern as text.
                    const std::regex compiled(check.text, std::regex::ECMAScript);
                } catch (const std::regex_error& error) {
                    reader.Fail(node, "regulární výraz " + Quoted(check.text) +
                                          " nelze použít: " + error.what());
                }
            }
        } else if (name == "count") {
            check.test = XPathTest::Count;
            check.number = static_cast<double>(reader.Whole(node, name, 0));
        } else {
            // Left here are number, less, less_or_equal, greater and greater_or_equal. A key added
            // to the known list without its own branch above would land here and be read as
            // greater_or_equal.
            check.test = XPathTest::Compare;
            // The lower limit is so far down that it stands for no limit: negative numbers are
            // fine here, unlike in the other calls of Number.
            check.number = reader.Number(node, name, -1e300);
            check.comparison = name == "number"          ? Comparison::Equal
                               : name == "less"          ? Comparison::Less
                               : name == "less_or_equal" ? Comparison::LessOrEqual
                               : name == "greater"       ? Comparison::Greater
                                                         : Comparison::GreaterOrEqual;
        }
    }
    if (tests != 1)
        reader.Fail(table, "[[expect.xpath]] potřebuje právě jednu zkoušku: exists, equals, "
                           "contains, matches, count, number, less, less_or_equal, greater "
                           "nebo greater_or_equal");
    return check;
}

// Reads the [expect] table. The outcome and its details are settled first, since they must agree
// with each other; the remaining keys are optional, and an absent one leaves its field as
// Expectations initialises it.
Expectations ReadExpectations(const Reader& reader, const toml::table& table) {
    reader.OnlyKeys(table,
                    {"outcome", "fault_code", "fault_text", "error_type", "error_code", "xpath",
                     "same_as", "ignore", "schema_valid", "time_max", "size_max", "attachments",
                     "attachment"},
                    " v [expect]");
    Expectations expect;
    OutcomeExpectation& outcome = expect.outcome;
    // Tells an outcome that was written down from one that is still to be derived from the detail
    // keys.
    bool outcomeGiven = false;
    if (const toml::node* node = table.get("outcome")) {
        const std::string text = reader.Text(*node, "outcome");
        if (text == "success")
            outcome.outcome = Outcome::Success;
        else if (text == "fault")
            outcome.outcome = Outcome::Fault;
        else if (text == "error")
            outcome.outcome = Outcome::Error;
        else
            reader.Fail(*node, "výsledek " + Quoted(text) +
                                   " neznám; zadejte success (úspěch), fault (chyba SOAP) nebo "
                                   "error (chyba knihovny)");
        outcomeGiven = true;
    }
    if (const toml::node* node = table.get("fault_code"))
        outcome.faultCode = reader.Text(*node, "fault_code");
    if (const toml::node* node = table.get("fault_text"))
        outcome.faultText = reader.Text(*node, "fault_text");
    if (const toml::node* node = table.get("error_type"))
        outcome.errorType = reader.Text(*node, "error_type");
    if (const toml::node* node = table.get("error_code"))
        outcome.errorCode = reader.Whole(*node, "error_code", 0);
    // The detail keys form two groups, one for a SOAP fault and one for a library error. Giving a
    // key from both groups is refused before the outcome is derived, so at most one of these flags
    // is true afterwards.
    const bool faultDetail = outcome.faultCode || outcome.faultText;
    const bool errorDetail = outcome.errorType || outcome.errorCode;
    if (faultDetail && errorDetail)
        reader.Fail(table, "fault_code a fault_text patří k chybě SOAP, error_type a error_code "
                           "k chybě knihovny: nelze čekat obojí");
    // A case that gives only fault_code expects a fault, one that gives only error_type expects an
    // error, and one with neither expects success.
    if (!outcomeGiven)
        outcome.outcome = faultDetail   ? Outcome::Fault
                          : errorDetail ? Outcome::Error
                                        : Outcome::Success;
    // Can hold only when the outcome was written down, because a derived one always fits its
    // details. That is why table.get("outcome") is not null here and may be dereferenced. Example:
    // outcome = "success" together with fault_text.
    if ((faultDetail && outcome.outcome != Outcome::Fault) ||
        (errorDetail && outcome.outcome != Outcome::Error))
        reader.Fail(*table.get("outcome"),
                    "fault_code a fault_text patří k outcome = \"fault\", error_type a error_code "
                    "k outcome = \"error\"");

    if (const toml::node* node = table.get("xpath")) {
        // The check that the array holds tables is what allows as_table() to be dereferenced in
        // the loop without a test of its own.
        const auto* array = node->as_array();
        if (array == nullptr || !array->is_array_of_tables())
            reader.Fail(*node, "klíč „xpath“ musí být pole tabulek [[expect.xpath]]");
        for (const toml::node& item : *array)
            expect.xpaths.push_back(ReadXPath(reader, *item.as_table()));
    }
    if (const toml::node* node = table.get("same_as"))
        expect.sameAs = reader.File(*node, "same_as");
    if (const toml::node* node = table.get("ignore")) {
        const auto* array = node->as_array();
        if (array == nullptr)
            reader.Fail(*node, "klíč „ignore“ musí být pole výrazů XPath");
        for (const toml::node& item : *array)
            expect.ignore.push_back(reader.Text(item, "ignore"));
        // Looks at sameAs, so the same_as key has to be read before this block. An ignore list
        // without a stored answer to compare with is reported instead of having no effect.
        if (!expect.sameAs)
            reader.Fail(*node, "klíč „ignore“ patří ke klíči „same_as“");
    }
    if (const toml::node* node = table.get("schema_valid"))
        expect.schemaValid = reader.Flag(*node, "schema_valid");
    if (const toml::node* node = table.get("time_max"))
        expect.timeMax = reader.Number(*node, "time_max", 0);
    if (const toml::node* node = table.get("size_max"))
        expect.sizeMax = reader.Whole(*node, "size_max", 0);
    if (const toml::node* node = table.get("attachments"))
        expect.attachmentCount = reader.Whole(*node, "attachments", 0);
    if (const toml::node* node = table.get("attachment")) {
        const auto* array = node->as_array();
        if (array == nullptr || !array->is_array_of_tables())
            reader.Fail(*node, "klíč „attachment“ musí být pole tabulek [[expect.attachment]]");
        // Exactly 64 hexadecimal digits in either case, the length of a SHA-256 written as hex.
        static const std::regex kHex("[0-9a-fA-F]{64}");
        for (const toml::node& item : *array) {
            const toml::table& row = *item.as_table();
            reader.OnlyKeys(row, {"size", "sha256"}, " v [[expect.attachment]]");
            // Both keys are optional, and a table with neither still adds an entry, so the list
            // keeps one element per table in the order of the file.
            AttachmentExpectation attachment;
            if (const toml::node* size = row.get("size"))
                attachment.size = reader.Whole(*size, "size", 0);
            if (const toml::node* hash = row.get("sha256")) {
                std::string hex = reader.Text(*hash, "sha256");
                if (!std::regex_match(hex, kHex))
                    reader.Fail(*hash, "sha256 musí být 64 šestnáctkových číslic");
                // Sha256OfFile gives lower-case hex, so the expected value is brought to the same
                // form. The lambda takes unsigned char because std::tolower is undefined for
                // negative values.
                std::transform(hex.begin(), hex.end(), hex.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                attachment.sha256 = std::move(hex);
            }
            expect.attachments.push_back(std::move(attachment));
        }
    }
    return expect;
}

} // namespace

// The message reads "a.toml:7: reason", or "a.toml: reason" when the line is 0. The base class is
// initialised before the members, so `file` is still whole when the message is built and is moved
// only afterwards.
CaseFileError::CaseFileError(fs::path file, long line, const std::string& reason)
    : std::runtime_error(file.string() + (line > 0 ? ":" + std::to_string(line) : "") + ": " +
                         reason),
      file_(std::move(file)), line_(line), reason_(reason) {}

// Loads one case. The interface, the method and one form of request are required; the other keys
// are optional. The parts are read in a fixed order, so a file with several mistakes reports just
// the first one reached.
Case LoadCase(const fs::path& file) {
    const Reader reader(file);
    const toml::table root = reader.Parse();
    reader.OnlyKeys(root,
                    {"interface", "method", "request", "request_text", "skip", "data", "parameters",
                     "namespaces", "expect", "capture", "repeat"},
                    "");
    Case result;
    result.file = file;
    // The name is the file name without its last extension: "login.v2.toml" gives "login.v2".
    result.name = file.stem().string();
    for (const char* key : {"interface", "method"}) {
        const toml::node* node = root.get(key);
        if (node == nullptr)
            throw CaseFileError(file, 0, std::string("chybí klíč „") + key + "“");
        // Read into a local first, so that an empty text is refused before it is moved into the
        // field the key stands for.
        std::string text = reader.Text(*node, key);
        if (text.empty())
            reader.Fail(*node, std::string("klíč „") + key + "“ nesmí být prázdný");
        (std::string_view(key) == "interface" ? result.interfaceName : result.method) =
            std::move(text);
    }
    // Both lookups come before either is read, so that giving both is reported as a conflict, at
    // the line of request_text, rather than one silently winning.
    const toml::node* request = root.get("request");
    const toml::node* requestText = root.get("request_text");
    if (request != nullptr && requestText != nullptr)
        reader.Fail(*requestText, "požadavek je buď soubor (request), nebo text (request_text), "
                                  "ne obojí");
    if (request != nullptr)
        result.requestFile = reader.File(*request, "request");
    else if (requestText != nullptr)
        result.requestText = reader.Text(*requestText, "request_text");
    else
        throw CaseFileError(file, 0,
                            "chybí požadavek: klíč „request“ (soubor) nebo "
                            "„request_text“ (text)");
    if (const toml::node* node = root.get("skip"))
        result.skip = reader.Text(*node, "skip");
    if (const toml::node* node = root.get("data"))
        result.data = reader.File(*node, "data");
    if (const toml::node* node = root.get("parameters"))
        result.parameters = reader.Parameters(reader.Table(*node, "parameters"));
    // The flag is false because prefixes are not variable names; capture below passes true, as its
    // keys name variables.
    if (const toml::node* node = root.get("namespaces"))
        result.namespaces = reader.Names(reader.Table(*node, "namespaces"), "namespaces", false);
    if (const toml::node* node = root.get("expect"))
        result.expect = ReadExpectations(reader, reader.Table(*node, "expect"));
    if (const toml::node* node = root.get("capture"))
        result.captures = reader.Names(reader.Table(*node, "capture"), "capture", true);
    // Without this table, or without one of its keys, the repeat fields keep the values they were
    // initialised with.
    if (const toml::node* node = root.get("repeat")) {
        const toml::table& repeat = reader.Table(*node, "repeat");
        reader.OnlyKeys(repeat, {"times", "interval"}, " v [repeat]");
        if (const toml::node* times = repeat.get("times")) {
            // At least 1, so a case cannot ask for no run at all; 1000 is accepted and 1001 is
            // reported. The cast comes after this range check.
            const long long count = reader.Whole(*times, "times", 1);
            if (count > kMaxRepeats)
                reader.Fail(*times, "nejvýše " + std::to_string(kMaxRepeats) + " opakování");
            result.repeat.times = static_cast<int>(count);
        }
        if (const toml::node* interval = repeat.get("interval")) {
            // Fractions such as 0.5 are allowed, and so is 0, for no pause between repeats.
            result.repeat.intervalSeconds = reader.Number(*interval, "interval", 0);
            if (result.repeat.intervalSeconds > kMaxInterval)
                reader.Fail(*interval, "odstup opakování nejvýše 3600 sekund");
        }
    }
    return result;
}

// Loads the settings shared by cases through the same reader, so parameters obey the same rules as
// in a case, including the refused ones. Both tables are optional, and an empty file gives default
// Settings.
Settings LoadSettings(const fs::path& file) {
    const Reader reader(file);
    const toml::table root = reader.Parse();
    reader.OnlyKeys(root, {"parameters", "variables"}, "");
    Settings settings;
    if (const toml::node* node = root.get("parameters"))
        settings.parameters = reader.Parameters(reader.Table(*node, "parameters"));
    if (const toml::node* node = root.get("variables"))
        settings.variables = reader.Names(reader.Table(*node, "variables"), "variables", true);
    return settings;
}

} // namespace plomik::suite
