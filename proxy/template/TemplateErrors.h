#pragma once
// The Czech texts of the failures of a request template, in one place. Each names the interface,
// method or file concerned, so the user knows what to fix.

#include "catalogue/Catalogue.h"
#include "common/LibraryError.h"

#include <cstddef>
#include <string_view>

namespace quendarix::errors {

// The service, its port or the port's binding named by the catalogue is not found again.
LibraryError TemplateBindingMissing(const Interface& service, std::string_view what);
// The binding has no operation of this name.
LibraryError TemplateOperationMissing(const Interface& service, std::string_view method);
// The description gives `name` where an XML name belongs (an element or an attribute).
LibraryError TemplateBadName(const Interface& service, std::string_view method,
                             std::string_view name);
// The written template is not namespace-well-formed (a namespace name of the description that is
// no URI, for example); `reason` is libxml2's.
LibraryError TemplateNotWellFormed(const Interface& service, std::string_view method,
                                   std::string_view reason);
// The template would be larger than the bound.
LibraryError TemplateTooLarge(const Interface& service, std::string_view method,
                              std::size_t maxBytes);
// The work of the template took longer than its time limit (a description too large or too
// intricate for a template).
LibraryError TemplateTimedOut(const Interface& service, std::string_view method, long long limitMs);

} // namespace quendarix::errors
