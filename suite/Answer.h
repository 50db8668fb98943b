#pragma once
// The answer of a call as the expectations read it: parsed with libxml2 under safe settings
// (the answer is untrusted: no network, no document type declaration, so no entity beyond the
// five predefined ones; a bounded size and libxml2's own depth limit), XPath with the case's
// prefixes, the comparison with a stored answer, the fault's code and text.

#include <libxml/tree.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plomik::suite {

// The largest answer file that the expectations parse.
inline constexpr std::uintmax_t kMaxAnswerBytes = std::uintmax_t{256} << 20;

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocFree>;

// Throws std::runtime_error with a Czech reason (and the line) when the file is not well-formed
// XML, has a document type declaration, or is larger than kMaxAnswerBytes.
XmlDocument ParseXmlFile(const std::filesystem::path& file);

// An answer file read once (open, fstat, read): whether a regular file is there, its size, and
// its content when it is at most kMaxAnswerBytes (else `error` says why it was not read).
// Unless its content is asked for, only the first two are found.
struct AnswerFile {
    bool exists = false;
    long long size = 0;
    std::string content;
    std::string error; // why `content` is not the file's: it is missing, too large or unreadable
};
enum class AnswerContent : std::uint8_t { Read, Skip };
AnswerFile ReadAnswerFile(const std::filesystem::path& file,
                          AnswerContent content = AnswerContent::Read);

// What an XPath expression gave: the string values of its nodes, or a single value (a number,
// a text or a truth value, as its string).
struct XPathValue {
    bool isNodeSet = false;
    std::vector<std::string> nodes; // the string value of each node, in document order
    std::string scalar;             // a number, a text, or "true"/"false"
    std::optional<double> number;   // the value as a number when it is one
};

using Namespaces = std::map<std::string, std::string>;

// Answers parsed as ParseXmlFile parses them and XPath evaluated, with libxml2's parser and
// XPath contexts kept from one answer to the next: a fresh XPath context
// registers every XPath function again, which is a third of judging a small answer.
class AnswerReader {
public:
    AnswerReader();
    AnswerReader(const AnswerReader&) = delete;
    AnswerReader& operator=(const AnswerReader&) = delete;
    ~AnswerReader();

    // A file's content read already; `file` names it in the reasons.
    XmlDocument Parse(const std::string& content, const std::filesystem::path& file);
    XPathValue Evaluate(xmlDoc* doc, const Namespaces& namespaces, const std::string& path);

private:
    struct Contexts;
    std::unique_ptr<Contexts> contexts_;
};

// The first difference between the answer and the stored one, compared as XML: namespaces by URI
// (prefixes do not matter), attributes as a set, white space around text and between elements
// left out; nodes that one of the `ignore` expressions selects (in either document) are skipped.
// nullopt when they are equal.
struct XmlDifference {
    std::string where; // a path of local names, /Envelope/Body/GreetResponse[1]
    std::string expected;
    std::string actual;
};
std::optional<XmlDifference> CompareXml(xmlDoc* answer, xmlDoc* stored,
                                        const std::vector<std::string>& ignore,
                                        const Namespaces& namespaces);

// A SOAP 1.1 or 1.2 fault in the answer's body: its code (faultcode, or Code/Value with the
// Subcode values after a slash) and its text (faultstring, or the first Reason/Text).
struct Fault {
    std::string code;
    std::string text;
};
std::optional<Fault> FaultOf(xmlDoc* doc);

// SHA-256 of a file as lower-case hex; throws std::runtime_error when it cannot be read.
std::string Sha256OfFile(const std::filesystem::path& file);

} // namespace plomik::suite
