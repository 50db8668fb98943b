#pragma once
// One call of a web method: planned from the parameters (call/CallPlan.h), the request built,
// sent and its answer judged.

#include "catalogue/Catalogue.h"
#include "common/Parameters.h"

namespace quendarix {

// Calls the method named by "Method" on `service`'s port. Throws LibraryError for every failure,
// a SOAP fault included; on return the answer is in "OutputFile" (when one is named).
void CallWebMethod(const Interface* service, const Parameters& parameters);

} // namespace quendarix
