#include "Expectations.h"

#include "Answer.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <regex>
#include <sstream>

namespace plomik::suite {

namespace fs = std::filesystem;

namespace {

std::string Seconds(double seconds) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(3) << seconds << " s";
    return out.str();
}

// There is no default label, so a compiler can warn when an enumerator is added without its text;
// the empty string is left for values outside the enumeration.
std::string OutcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Success:
        return "úspěch";
    case Outcome::Fault:
        return "chyba SOAP";
    case Outcome::Error:
        return "chyba knihovny";
    }
    return {};
}

// A code of 0 counts as no code and is left out. Type "http-chyba", code 500 and message "x" give
// "http-chyba 500: x"; with no type and no code the text is "chyba: x".
std::string Describe(const ErrorRecord& record) {
    std::string text = record.type.empty() ? "chyba" : record.type;
    if (record.code != 0)
        text += " " + std::to_string(record.code);
    return text + ": " + record.message;
}

// The code matches as a whole or by its local part ("soap:Client" or "Client"); the local part
// of a SOAP 1.2 code with subcodes is its last value.
bool CodeMatches(const std::string& actual, const std::string& expected) {
    // Tried before the code is taken apart, so an expectation written with its prefixes matches
    // literally. A prefixed expectation can match only here, because the later tests compare with
    // the prefixes already cut off.
    if (actual == expected)
        return true;
    // "soap:Sender/m:Bad" splits into the locals "Sender" and "Bad", joined again as "Sender/Bad".
    // Expecting "Sender", "Bad" or "Sender/Bad" then holds; of three or more levels, a middle one
    // alone does not.
    std::stringstream parts(actual);
    std::string part;
    std::vector<std::string> locals;
    while (std::getline(parts, part, '/')) {
        const std::size_t colon = part.rfind(':');
        locals.push_back(colon == std::string::npos ? part : part.substr(colon + 1));
    }
    std::string joined;
    for (const std::string& item : locals)
        joined.append(joined.empty() ? "" : "/").append(item);
    // SOAP 1.1 codes are dotted from the general to the particular: "Client" holds for
    // "Client.ValidationError".
    const auto matches = [&](const std::string& local) {
        // The added dot keeps "Client" from matching "ClientX". It works in one direction only:
        // expecting "Client.ValidationError" does not hold for a plain "Client".
        return local == expected || local.starts_with(expected + ".");
    };
    // An empty code gives no parts at all, so front() and back() may be asked for only after the
    // emptiness test.
    return matches(joined) ||
           (!locals.empty() && (matches(locals.front()) || matches(locals.back())));
}

// `answer` may be null when no XML was parsed; the details of a fault then come from the error
// record alone.
void JudgeOutcome(const OutcomeExpectation& expect, const CallOutcome& outcome, xmlDoc* answer,
                  std::vector<Mismatch>& mismatches) {
    const std::optional<ErrorRecord>& error = outcome.error;
    // Only the type "soap-chyba" makes a record a SOAP fault; a record of another type counts as a
    // library error.
    const bool fault = error && error->type == "soap-chyba";
    const Outcome actual = !error ? Outcome::Success : fault ? Outcome::Fault : Outcome::Error;
    const std::string came = !error ? "úspěch" : Describe(*error);
    // With the wrong kind of outcome the finer expectations have nothing to be compared with, so
    // this one mismatch stands for them all.
    if (actual != expect.outcome) {
        mismatches.push_back({"výsledek volání", OutcomeName(expect.outcome), came});
        return;
    }
    if (actual == Outcome::Fault) {
        // The fault in the answer takes precedence. Without a document, or when no fault is found
        // in it, the record's technical description stands in for the code and its user
        // description for the text.
        std::optional<Fault> parsed = answer != nullptr ? FaultOf(answer) : std::nullopt;
        const std::string code = parsed ? parsed->code : error->technicalDescription;
        const std::string text = parsed ? parsed->text : error->userDescription;
        if (expect.faultCode && !CodeMatches(code, *expect.faultCode))
            mismatches.push_back({"kód chyby SOAP", *expect.faultCode, code});
        if (expect.faultText && text.find(*expect.faultText) == std::string::npos)
            mismatches.push_back({"text chyby SOAP obsahuje", *expect.faultText, text});
    }
    // Type and code are judged separately and can both miss; each mismatch shows the whole record,
    // so either one alone explains what came.
    if (actual == Outcome::Error) {
        if (expect.errorType && error->type != *expect.errorType)
            mismatches.push_back({"typ chyby knihovny", *expect.errorType, Describe(*error)});
        if (expect.errorCode && error->code != *expect.errorCode)
            mismatches.push_back({"kód chyby knihovny (stav HTTP)",
                                  std::to_string(*expect.errorCode), Describe(*error)});
    }
}

// Values a and b give „a“, „b“. The quotes make an empty value visible, and they also keep `text`
// from being empty after the first item, which the separator test relies on.
std::string Join(const std::vector<std::string>& items) {
    if (items.empty())
        return "(žádný uzel)";
    std::string text;
    for (const std::string& item : items)
        text.append(text.empty() ? "„" : ", „").append(item).append("“");
    return text;
}

// Equality is exact, with no tolerance: whole numbers up to 2^53 compare as expected, but a
// computed 0.1 + 0.2 is not equal to 0.3.
bool Compare(double actual, Comparison comparison, double expected) {
    switch (comparison) {
    case Comparison::Equal:
        return actual == expected;
    case Comparison::Less:
        return actual < expected;
    case Comparison::LessOrEqual:
        return actual <= expected;
    case Comparison::Greater:
        return actual > expected;
    case Comparison::GreaterOrEqual:
        return actual >= expected;
    }
    return false;
}

std::string ComparisonText(Comparison comparison) {
    switch (comparison) {
    case Comparison::Equal:
        return "=";
    case Comparison::Less:
        return "<";
    case Comparison::LessOrEqual:
        return "<=";
    case Comparison::Greater:
        return ">";
    case Comparison::GreaterOrEqual:
        return ">=";
    }
    return {};
}

// For messages only; the checks use the double itself. Default stream formatting drops needless
// zeros, so 3.0 is shown as "3".
std::string NumberText(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

void JudgeXPath(const XPathExpectation& check, xmlDoc* doc, const Namespaces& namespaces,
                AnswerReader& reader, std::vector<Mismatch>& mismatches) {
    const std::string what = "XPath " + check.path;
    XPathValue value;
    try {
        value = reader.Evaluate(doc, namespaces, check.path);
    } catch (const std::runtime_error& error) {
        mismatches.push_back({what, "platný výraz", error.what()});
        return;
    }
    // A node set stands for its first node's value; a single value for itself.
    const std::optional<std::string> first =
        value.isNodeSet
            ? (value.nodes.empty() ? std::nullopt : std::optional<std::string>(value.nodes.front()))
            : std::optional<std::string>(value.scalar);
    const std::string shown = value.isNodeSet ? Join(value.nodes) : "„" + value.scalar + "“";
    switch (check.test) {
    case XPathTest::Exists:
    case XPathTest::NotExists: {
        const bool exists = value.isNodeSet ? !value.nodes.empty() : value.scalar == "true";
        if (exists != (check.test == XPathTest::Exists))
            mismatches.push_back(
                {what + (check.test == XPathTest::Exists ? " existuje" : " neexistuje"),
                 check.test == XPathTest::Exists ? "aspoň jeden uzel" : "žádný uzel", shown});
        break;
    }
    case XPathTest::Equals:
        if (!first || *first != check.text)
            mismatches.push_back({what + " se rovná", "„" + check.text + "“", shown});
        break;
    case XPathTest::Contains:
        if (!first || first->find(check.text) == std::string::npos)
            mismatches.push_back({what + " obsahuje", "„" + check.text + "“", shown});
        break;
    case XPathTest::Matches:
        if (!first || !std::regex_search(*first, std::regex(check.text, std::regex::ECMAScript)))
            mismatches.push_back({what + " odpovídá regulárnímu výrazu", check.text, shown});
        break;
    case XPathTest::Count: {
        const std::size_t count = value.isNodeSet ? value.nodes.size() : 1;
        if (static_cast<double>(count) != check.number)
            mismatches.push_back({what + " počet uzlů", NumberText(check.number),
                                  std::to_string(count) + " " + shown});
        break;
    }
    case XPathTest::Compare: {
        double number = std::nan("");
        if (value.number) {
            number = *value.number;
        } else if (first) {
            try {
                std::size_t used = 0;
                number = std::stod(*first, &used);
                if (used != first->size())
                    number = std::nan("");
            } catch (const std::logic_error&) { // NOLINT(bugprone-empty-catch): not a number
            }
        }
        if (std::isnan(number) || !Compare(number, check.comparison, check.number))
            mismatches.push_back({what + " číslo " + ComparisonText(check.comparison),
                                  NumberText(check.number),
                                  std::isnan(number) ? shown + " (není číslo)" : shown});
        break;
    }
    }
}

// The attachments beside the answer file: every other file of its folder, by name.
std::vector<fs::path> Attachments(const fs::path& answer) {
    // A folder that cannot be opened gives an empty list, because the iterator then equals `end`,
    // and a failed step ends the loop with what was found so far.
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(answer.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file() && it->path().filename() != answer.filename())
            files.push_back(it->path());
    }
    // Directory order is unspecified, and expectations refer to attachments by position, so the
    // sort makes the positions stable. The order is by characters: "a10.bin" comes before
    // "a2.bin".
    std::sort(files.begin(), files.end());
    return files;
}

// The expectation at index i is held against the file at index i. Files beyond the listed
// expectations are noticed only through attachmentCount.
void JudgeAttachments(const Expectations& expect, const fs::path& answer,
                      std::vector<Mismatch>& mismatches) {
    const std::vector<fs::path> files = Attachments(answer);
    if (expect.attachmentCount && static_cast<long long>(files.size()) != *expect.attachmentCount)
        mismatches.push_back({"počet příloh MTOM", std::to_string(*expect.attachmentCount),
                              std::to_string(files.size())});
    for (std::size_t i = 0; i < expect.attachments.size(); ++i) {
        const std::string what = "příloha MTOM č. " + std::to_string(i + 1);
        // Each expected attachment that is missing gets its own mismatch, numbered from 1, and the
        // index never goes past the list of files.
        if (i >= files.size()) {
            mismatches.push_back(
                {what, "existuje", "odpověď má jen " + std::to_string(files.size()) + " příloh"});
            continue;
        }
        const AttachmentExpectation& attachment = expect.attachments[i];
        std::error_code error;
        // On failure file_size reports through `error` and returns the largest unsigned value,
        // which is why `error` is tested beside the size.
        const auto size = static_cast<long long>(fs::file_size(files[i], error));
        if (attachment.size && (error || size != *attachment.size))
            mismatches.push_back({what + " velikost", std::to_string(*attachment.size) + " B",
                                  std::to_string(size) + " B"});
        if (attachment.sha256) {
            std::string hash;
            try {
                // If the file cannot be hashed, the reason takes the place of the hash. It then
                // differs from the expected one and appears in the mismatch.
                hash = Sha256OfFile(files[i]);
            } catch (const std::runtime_error& failure) {
                hash = failure.what();
            }
            if (hash != *attachment.sha256)
                mismatches.push_back({what + " SHA-256", *attachment.sha256, hash});
        }
    }
}

} // namespace

std::vector<Mismatch> Judge(const Case& testCase, const CallOutcome& outcome, VariableMap& captured,
                            AnswerReader& reader) {
    const Expectations& expect = testCase.expect;
    std::vector<Mismatch> mismatches;
    // The answer is read once and parsed from memory, only when something reads it as XML;
    // otherwise only its size is taken.
    const bool needsDocument =
        !expect.xpaths.empty() || expect.sameAs || !testCase.captures.empty();
    const bool fault = outcome.error && outcome.error->type == "soap-chyba";
    const AnswerFile answer = ReadAnswerFile(
        outcome.answer, needsDocument || fault ? AnswerContent::Read : AnswerContent::Skip);
    XmlDocument doc;
    std::string parseError = answer.error;
    if (answer.exists && answer.error.empty() && (needsDocument || fault)) {
        try {
            doc = reader.Parse(answer.content, outcome.answer);
        } catch (const std::runtime_error& failure) {
            parseError = failure.what();
        }
    }
    JudgeOutcome(expect.outcome, outcome, doc.get(), mismatches);
    if (expect.timeMax && outcome.seconds > *expect.timeMax)
        mismatches.push_back(
            {"doba volání nejvýše", Seconds(*expect.timeMax), Seconds(outcome.seconds)});
    if (expect.sizeMax && answer.size > *expect.sizeMax)
        mismatches.push_back({"velikost odpovědi nejvýše", std::to_string(*expect.sizeMax) + " B",
                              std::to_string(answer.size) + " B"});
    if (expect.schemaValid) {
        if (!outcome.schemaReason)
            mismatches.push_back({"platnost podle schématu WSDL",
                                  "odpověď platná podle výstupní zprávy metody", answer.error});
        else if (!outcome.schemaReason->empty())
            mismatches.push_back({"platnost podle schématu WSDL",
                                  "odpověď platná podle výstupní zprávy metody",
                                  *outcome.schemaReason});
    }
    if (needsDocument && !doc) {
        mismatches.push_back({"odpověď jako XML", "správně utvořené XML", parseError});
        return mismatches;
    }
    for (const XPathExpectation& check : expect.xpaths)
        JudgeXPath(check, doc.get(), testCase.namespaces, reader, mismatches);
    if (expect.sameAs) {
        try {
            const XmlDocument stored = ParseXmlFile(*expect.sameAs);
            if (auto difference =
                    CompareXml(doc.get(), stored.get(), expect.ignore, testCase.namespaces))
                mismatches.push_back({"shoda s uloženou odpovědí " +
                                          expect.sameAs->filename().string() + " v " +
                                          difference->where,
                                      difference->expected, difference->actual});
        } catch (const std::runtime_error& failure) {
            mismatches.push_back(
                {"shoda s uloženou odpovědí", expect.sameAs->string(), failure.what()});
        }
    }
    if (expect.attachmentCount || !expect.attachments.empty())
        JudgeAttachments(expect, outcome.answer, mismatches);
    for (const auto& [name, path] : testCase.captures) {
        try {
            const XPathValue value = reader.Evaluate(doc.get(), testCase.namespaces, path);
            if (value.isNodeSet && value.nodes.empty()) {
                std::string what = "zachycení proměnné ";
                what.append(name).append(" z ").append(path);
                mismatches.push_back({std::move(what), "aspoň jeden uzel", "(žádný uzel)"});
            } else {
                captured[name] = value.isNodeSet ? value.nodes.front() : value.scalar;
            }
        } catch (const std::runtime_error& failure) {
            mismatches.push_back({"zachycení proměnné " + name, "platný výraz", failure.what()});
        }
    }
    return mismatches;
}

} // namespace plomik::suite
