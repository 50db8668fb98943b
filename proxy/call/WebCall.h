#pragma once
// One call of a web method: the parameters checked, the request built, sent and its answer judged.

#include "catalogue/Catalogue.h"
#include "common/Parameters.h"

namespace quendarix {

// Calls the method named by "Method" on `service`'s port. Throws LibraryError for every failure,
// a SOAP fault included; on return the answer is in "OutputFile" (when one is named).
void CallWebMethod(const Interface* service, const Parameters& parameters);

// The operation named `name`: the exact name, else the one whose name begins with it (the tool
// cuts long names). Throws LibraryError (input type) for none or several.
const Operation& FindOperation(const Interface& service, std::string_view name);

} // namespace quendarix
