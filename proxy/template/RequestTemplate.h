#pragma once
// Request templates written from a WSDL description's schema: for one method of an interface, the
// body element that the call wraps into an envelope, or the whole envelope in the interface's
// SOAP version. The values are examples the schema accepts, so the template can be sent as it is;
// comments say each element's type and what is optional, repeatable or a choice
// (docs/templates.md).

#include "catalogue/Catalogue.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace quendarix::templates {

// Bounds of one template: nesting, elements written, the text's size and the time it may take.
// Recursion is cut where a type repeats on the path (kMaxRecursion); the depth bound is only a
// safety net far beyond any real schema (messaging schemas nest twenty levels and more without
// recursion), which keeps the walk's stack small. At either cut, a required element keeps its
// attributes, its simple content and its children of simple types.
inline constexpr int kMaxDepth = 64;
inline constexpr int kMaxRecursion = 2; // how often one type may stand inside itself
inline constexpr int kMaxChain = 32;    // how many base types one complex type may stand on
inline constexpr int kMaxElements = 5000;
inline constexpr long kMaxSteps = 100000; // steps of the walk through the schema
inline constexpr std::size_t kMaxTemplateBytes = std::size_t{8} << 20;
// The work of one template once its files are read (which their sizes bound). The bounds above
// keep any real or hostile description well inside it; it is the last guard, so that a template
// is never what keeps the dialog waiting.
inline constexpr std::chrono::milliseconds kMaxTemplateTime{2000};

struct TemplateOptions {
    bool envelope = false; // the whole envelope, not the body element alone
    std::chrono::milliseconds timeLimit = kMaxTemplateTime;
};

// Throws LibraryError (catalogue type) when the description cannot be read again or does not hold
// the method's binding, the template would pass kMaxTemplateBytes, or its work would take longer
// than the time limit.
std::string WriteRequestTemplate(const Interface& service, const Operation& operation,
                                 const TemplateOptions& options);

} // namespace quendarix::templates
