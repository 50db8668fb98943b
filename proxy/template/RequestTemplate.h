#pragma once
// Request templates written from a WSDL description's schema: for one method of an interface, the
// body element that the call wraps into an envelope, or the whole envelope in the interface's
// SOAP version. The values are examples the schema accepts, so the template can be sent as it is;
// comments say each element's type and what is optional, repeatable or a choice
// (docs/templates.md).

#include "catalogue/Catalogue.h"
#include "schema/Bounds.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace quendarix::templates {

struct TemplateOptions {
    bool envelope = false; // the whole envelope, not the body element alone
    std::chrono::milliseconds timeLimit = bounds::kMaxTemplateTime;
};

// Throws LibraryError (catalogue type) when the description cannot be read again or does not hold
// the method's binding, the template would pass bounds::kMaxTemplateBytes, or its work would take
// longer than the time limit.
std::string WriteRequestTemplate(const Interface& service, const Operation& operation,
                                 const TemplateOptions& options);

} // namespace quendarix::templates
