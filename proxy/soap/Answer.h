#pragma once
// What came back: a SOAP message, a SOAP fault (1.1 or 1.2), or something that is not SOAP. The
// answer is read as a stream from its file and only up to the first child of soap:Body.

#include "common/Deadline.h"
#include "common/SoapVersion.h"

#include <cstdio>
#include <string>
#include <vector>

namespace quendarix {

struct SoapFault {
    SoapVersion version = SoapVersion::Soap11;
    std::string code;                  // faultcode, or Code/Value
    std::vector<std::string> subcodes; // Subcode/Value, outermost first (SOAP 1.2)
    std::string reason;                // faultstring, or Reason/Text (Czech preferred)
    std::string actor;                 // faultactor, or Role
    std::string detail;                // detail / Detail as compact XML, cut when long

    // Code, subcodes, actor and detail in one line, for the technical description.
    [[nodiscard]] std::string Technical() const;
};

struct AnswerScan {
    enum class Kind { Message, Fault, NotSoap } kind = Kind::Message;
    SoapFault fault;     // for Fault
    std::string problem; // for NotSoap: why, in Czech
    // The message ids that the answer's WS-Addressing RelatesTo headers (either namespace) name as
    // the one it replies to (no RelationshipType, or the reply type), cut when long.
    std::vector<std::string> relatesTo;
};

// Reads `file` from its start; the deadline is checked for each block read (a time-out error
// once it passed).
AnswerScan ScanAnswer(std::FILE* file, const Deadline& deadline = {});

} // namespace quendarix
