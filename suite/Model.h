#pragma once
// What a test case, a suite and an environment say, as read from their TOML files (see
// docs/tests.md), and what running a case gave.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plomik::suite {

// A parameter of the library by its name in the contract's table, with the file it came from
// (paths in it are relative to that file's folder).
struct ParameterValue {
    std::string value;
    std::filesystem::path folder; // the folder of the file that gave it
};

// Parameters and variables that a suite file or an environment file gives.
struct Settings {
    std::map<std::string, ParameterValue> parameters; // by the contract's name
    std::map<std::string, std::string> variables;
};

enum class Outcome { Success, Fault, Error };

struct OutcomeExpectation {
    Outcome outcome = Outcome::Success;
    std::optional<std::string> faultCode; // the code or its local part equals
    std::optional<std::string> faultText; // the fault's text contains
    std::optional<std::string> errorType; // the library's error type, e.g. "http-chyba"
    std::optional<long long> errorCode;   // the record's code (the HTTP status)
};

enum class XPathTest { Exists, NotExists, Equals, Contains, Matches, Count, Compare };
enum class Comparison { Equal, Less, LessOrEqual, Greater, GreaterOrEqual };

struct XPathExpectation {
    std::string path;
    XPathTest test = XPathTest::Exists;
    std::string text;  // equals, contains, matches
    double number = 0; // count, compare
    Comparison comparison = Comparison::Equal;
};

struct AttachmentExpectation {
    std::optional<long long> size;
    std::optional<std::string> sha256; // lower-case hex
};

struct Expectations {
    OutcomeExpectation outcome;
    std::vector<XPathExpectation> xpaths;
    std::optional<std::filesystem::path> sameAs; // a stored answer file
    std::vector<std::string> ignore;             // XPaths of nodes left out of that comparison
    bool schemaValid = false;         // valid against the output message in the WSDL's schema
    std::optional<double> timeMax;    // seconds
    std::optional<long long> sizeMax; // bytes of the answer file
    std::optional<long long> attachmentCount;
    std::vector<AttachmentExpectation> attachments; // in the order of their file names
};

struct Repeat {
    int times = 1;
    double intervalSeconds = 0;
};

struct Case {
    std::filesystem::path file;
    std::string name; // the file's name without ".toml", with a data row: "name [n]"
    std::string interfaceName;
    std::string method;
    std::optional<std::filesystem::path> requestFile;
    std::optional<std::string> requestText;
    std::map<std::string, ParameterValue> parameters;
    std::map<std::string, std::string> namespaces; // prefix → URI, for every XPath of the case
    Expectations expect;
    std::map<std::string, std::string> captures; // variable → XPath
    std::optional<std::string> skip;             // the reason
    std::optional<std::filesystem::path> data;   // a CSV file, one run per row
    std::map<std::string, std::string> row;      // the columns of this case's data row
    Repeat repeat;
};

// One expectation that did not hold.
struct Mismatch {
    std::string what; // the expectation, e.g. "XPath //d:GreetResult equals"
    std::string expected;
    std::string actual;
};

enum class Verdict { Passed, Failed, Error, Skipped };

struct CaseResult {
    std::string suite; // the suite's path as given, "demo/orders"
    std::string name;
    std::string file;
    Verdict verdict = Verdict::Passed;
    double seconds = 0;
    int attempts = 0;
    std::vector<Mismatch> mismatches; // Failed
    std::string message;              // Error: why the case could not run; Skipped: the reason
    std::string answer;               // the kept answer file; empty when none is kept
};

} // namespace plomik::suite
