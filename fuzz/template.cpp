// Request templates on any local description: the input is "service.wsdl" in a folder of its own;
// a line "@@part.xsd@@" starts a second file, "part.xsd", which the first can import or include.
// For every method of every interface the catalogue lists, both kinds of template are written;
// each one must be well-formed UTF-8 XML, and every refusal a catalogue or input error.

#include "FuzzSupport.h"
#include "catalogue/Catalogue.h"
#include "common/LibraryError.h"
#include "template/RequestTemplate.h"

#include <fstream>

namespace {

constexpr std::string_view kSplit = "\n@@part.xsd@@\n";

void Write(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    fuzz::Check(out.good(), "writing an input file", file.string());
}

void CheckRefusal(const quendarix::LibraryError& error) {
    fuzz::Check(error.type == quendarix::kTypeCatalogue || error.type == quendarix::kTypeInput,
                "an unexpected error type", error.type + ": " + error.what());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::TempFolder folder;
    const std::string_view input = fuzz::Bytes(data, size);
    const std::size_t split = input.find(kSplit);
    Write(folder.Path() / "service.wsdl", input.substr(0, split));
    if (split == std::string_view::npos)
        std::filesystem::remove(folder.Path() / "part.xsd");
    else
        Write(folder.Path() / "part.xsd", input.substr(split + kSplit.size()));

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
