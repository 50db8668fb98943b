// The WSDL catalogue on any local file: Catalogue::Load on a folder that holds the input as
// "service.wsdl". A line "@@part.xml@@" in the input starts a second file, "part.xml", which the
// first can import (it is no *.wsdl, so only an import reaches it). Every interface listed must
// be found again by its name.

#include "FuzzSupport.h"
#include "catalogue/Catalogue.h"
#include "common/LibraryError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::TempFolder folder;
    const std::string_view input = fuzz::Bytes(data, size);
    fuzz::WriteInputFiles(folder.Path(), input, "service.wsdl", "part.xml");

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
