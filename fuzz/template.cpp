// Request templates on any local description: the input is "service.wsdl" in a folder of its own;
// a line "@@part.xsd@@" starts a second file, "part.xsd", which the first can import or include.
// For every method of every interface the catalogue lists, both kinds of template are written;
// each one must be well-formed UTF-8 XML, and every refusal a catalogue or input error.

#include "FuzzSupport.h"
#include "catalogue/Catalogue.h"
#include "common/LibraryError.h"
#include "template/RequestTemplate.h"

#include <optional>

namespace {

void CheckRefusal(const quendarix::LibraryError& error) {
    fuzz::Check(error.type == quendarix::kTypeCatalogue || error.type == quendarix::kTypeInput,
                "an unexpected error type", error.type + ": " + error.what());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::TempFolder folder;
    const std::string_view input = fuzz::Bytes(data, size);
    fuzz::WriteInputFiles(folder.Path(), input, "service.wsdl", "part.xsd");

    std::optional<quendarix::Catalogue> catalogue;
    try {
        catalogue = quendarix::Catalogue::Load({folder.Path()});
    } catch (const quendarix::LibraryError& error) {
        CheckRefusal(error);
        return 0;
    }
    for (const quendarix::Interface& service : catalogue->Interfaces()) {
        for (const quendarix::Operation& operation : service.operations) {
            for (const bool envelope : {false, true}) {
                try {
                    const std::string text = quendarix::templates::WriteRequestTemplate(
                        service, operation, {.envelope = envelope});
                    std::string why;
                    fuzz::Check(fuzz::IsUtf8(text), "a template that is not UTF-8", text);
                    fuzz::Check(fuzz::WellFormed(text, why), "a template that is not well-formed",
                                why + "\n" + text);
                } catch (const quendarix::LibraryError& error) {
                    CheckRefusal(error);
                }
            }
        }
    }
    return 0;
}
