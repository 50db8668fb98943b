#pragma once
// Judging one call against the expectations of its case, and taking its captures.

#include "Answer.h"
#include "Model.h"
#include "Port.h"
#include "Variables.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace plomik::suite {

struct CallOutcome {
    std::optional<ErrorRecord> error; // nullopt: the call succeeded
    std::filesystem::path answer;     // the answer file (may be missing after a failure)
    double seconds = 0;
    // For schema_valid: why the answer is not valid against the WSDL's schema (empty: it is);
    // nullopt when no answer came to validate.
    std::optional<std::string> schemaReason;
};

// Every expectation that did not hold, each with what was expected and what came. Captures are
// taken into `captured` when the answer has them; a capture that selects nothing is a mismatch.
// `reader` parses the answer and evaluates the XPath expressions (kept from case to case).
std::vector<Mismatch> Judge(const Case& testCase, const CallOutcome& outcome, VariableMap& captured,
                            AnswerReader& reader);

} // namespace plomik::suite
