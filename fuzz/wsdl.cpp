// The WSDL catalogue on any local file: Catalogue::Load on a folder that holds the input as
// "service.wsdl". A line "@@part.xml@@" in the input starts a second file, "part.xml", which the
// first can import (it is no *.wsdl, so only an import reaches it). Every interface listed must
// be found again by its name.

#include "FuzzSupport.h"
#include "catalogue/Catalogue.h"
#include "common/LibraryError.h"

#include <fstream>

namespace {

constexpr std::string_view kSplit = "\n@@part.xml@@\n";

void Write(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    fuzz::Check(out.good(), "writing an input file", file.string());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::TempFolder folder;
    const std::string_view input = fuzz::Bytes(data, size);
    const std::size_t split = input.find(kSplit);
    Write(folder.Path() / "service.wsdl", input.substr(0, split));
    if (split == std::string_view::npos)
        std::filesystem::remove(folder.Path() / "part.xml");
    else
        Write(folder.Path() / "part.xml", input.substr(split + kSplit.size()));

    try {
        const quendarix::Catalogue catalogue = quendarix::Catalogue::Load({folder.Path()});
        for (const quendarix::Interface& item : catalogue.Interfaces()) {
            fuzz::Check(&catalogue.Find(item.name) == &item, "an interface not found by its name",
                        item.name);
            fuzz::Check(item.name.find_first_of(", ") == std::string::npos,
                        "an interface name with a comma or a space", item.name);
            for (const quendarix::Operation& operation : item.operations)
                fuzz::Check(operation.name.find_first_of(", ") == std::string::npos,
                            "a method name with a comma or a space", operation.name);
        }
    } catch (const quendarix::LibraryError& error) {
        fuzz::Check(error.type == quendarix::kTypeCatalogue, "an unexpected error type",
                    error.type + ": " + error.what());
    }
    return 0;
}
