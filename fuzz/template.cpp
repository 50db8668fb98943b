// Request templates on any local description: the input is "service.wsdl" in a folder of its own;
// a line "@@part.xsd@@" starts a second file, "part.xsd", which the first can import or include.
// For every method of every interface the catalogue lists, both kinds of template are written;
// each one must be well-formed UTF-8 XML within the size bound, every refusal a catalogue or
// input error, and each one must end within the template's time limit (with room for the
// sanitizers): a walk that the library's bounds do not reach shows as a slow input here, long
// before libFuzzer's own time-out. run.sh also sets a malloc limit far below libFuzzer's default,
// so a value built before its bound was checked is a finding too.

#include "FuzzSupport.h"
#include "catalogue/Catalogue.h"
#include "common/LibraryError.h"
#include "template/RequestTemplate.h"

#include <chrono>
#include <optional>
#include <string>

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
    // The library's own limit, and as much again for the sanitizers and a loaded machine.
    constexpr auto kSlow = 3 * quendarix::bounds::kMaxTemplateTime;
    for (const quendarix::Interface& service : catalogue->Interfaces()) {
        for (const quendarix::Operation& operation : service.operations) {
            for (const bool envelope : {false, true}) {
                const auto start = std::chrono::steady_clock::now();
                try {
                    const std::string text = quendarix::templates::WriteRequestTemplate(
                        service, operation, {.envelope = envelope});
                    std::string why;
                    fuzz::Check(text.size() <= quendarix::bounds::kMaxTemplateBytes,
                                "a template beyond its size bound", text.substr(0, 2048));
                    fuzz::Check(fuzz::IsUtf8(text), "a template that is not UTF-8", text);
                    fuzz::Check(fuzz::WellFormed(text, why), "a template that is not well-formed",
                                why + "\n" + text);
                } catch (const quendarix::LibraryError& error) {
                    CheckRefusal(error);
                }
                const auto took = std::chrono::steady_clock::now() - start;
                fuzz::Check(
                    took < kSlow, "a template that outran its time limit",
                    std::to_string(
                        std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
                        " ms for " + service.name + "." + operation.name);
            }
        }
    }
    return 0;
}
