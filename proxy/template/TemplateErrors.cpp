/*
 * Builds the Czech text of each way a request template can fail and returns it as a LibraryError;
 * nothing is thrown here, so the caller must throw what it gets. Each error carries
 * kTypeCatalogue, so callers can tell these failures apart only by their text. Names and file
 * paths go through one quoting helper, while reasons and ready phrases are inserted as they come.
 * No state is kept between calls.
 */
#include "template/TemplateErrors.h"

#include <string>

namespace quendarix::errors {

namespace {

// Puts the text between Czech quotation marks, low before and high after. The text is not escaped,
// so a quotation mark inside it stays as it is. The copy into a std::string is needed because a
// string_view cannot be joined with +.
std::string Quoted(std::string_view text) {
    return "„" + std::string(text) + "“";
}

} // namespace

LibraryError TemplateBindingMissing(const Interface& service, std::string_view what) {
    // `what` follows "chybí" without quotes, so it must be a Czech phrase that completes the
    // sentence.
    return LibraryError("Vzor požadavku rozhraní " + Quoted(service.name) +
                            " nelze napsat: v popisu služby " + Quoted(service.wsdlFile.native()) +
                            " chybí " + std::string(what) + ".",
                        kTypeCatalogue);
}

LibraryError TemplateOperationMissing(const Interface& service, std::string_view method) {
    return LibraryError("Vzor požadavku nelze napsat: vazba rozhraní " + Quoted(service.name) +
                            " v popisu služby " + Quoted(service.wsdlFile.native()) +
                            " nemá metodu " + Quoted(method) + ".",
                        kTypeCatalogue);
}

// `method` and `name` have the same type, so swapping them at a call compiles and blames the wrong
// name.
LibraryError TemplateBadName(const Interface& service, std::string_view method,
                             std::string_view name) {
    return LibraryError("Vzor požadavku metody " + Quoted(method) + " rozhraní " +
                            Quoted(service.name) + " nelze napsat: popis služby " +
                            Quoted(service.wsdlFile.native()) + " uvádí " + Quoted(name) +
                            " tam, kde má být název prvku nebo atributu XML.",
                        kTypeCatalogue);
}

LibraryError TemplateNotWellFormed(const Interface& service, std::string_view method,
                                   std::string_view reason) {
    return LibraryError("Vzor požadavku metody " + Quoted(method) + " rozhraní " +
                            Quoted(service.name) + " nelze napsat: popis služby " +
                            Quoted(service.wsdlFile.native()) +
                            " dává názvy, z nichž nevznikne správně utvořený dokument XML (" +
                            std::string(reason) + ").",
                        kTypeCatalogue);
}

LibraryError TemplateTooLarge(const Interface& service, std::string_view method,
                              std::size_t maxBytes) {
    // The shift gives whole MiB and drops any remainder: 8,388,608 bytes read as 8, 1,572,864 as
    // 1.
    return LibraryError("Vzor požadavku metody " + Quoted(method) + " rozhraní " +
                            Quoted(service.name) + " by byl větší než " +
                            std::to_string(maxBytes >> 20) + " MiB; tak velký vzor se nepíše.",
                        kTypeCatalogue);
}

LibraryError TemplateTimedOut(const Interface& service, std::string_view method,
                              long long limitMs) {
    // Only a whole number of seconds is written in seconds: 5000 gives "5 s", but 1500 gives "1500
    // ms" and 0 gives "0 ms", so no limit is rounded.
    const std::string limit = limitMs >= 1000 && limitMs % 1000 == 0
                                  ? std::to_string(limitMs / 1000) + " s"
                                  : std::to_string(limitMs) + " ms";
    return LibraryError("Vzor požadavku metody " + Quoted(method) + " rozhraní " +
                            Quoted(service.name) +
                            " nelze napsat: práce se schématem popisu "
                            "služby " +
                            Quoted(service.wsdlFile.native()) + " přesáhla časový limit vzoru " +
                            limit + ". Schéma je pro vzor příliš rozsáhlé nebo spletité.",
                        kTypeCatalogue);
}

} // namespace quendarix::errors
