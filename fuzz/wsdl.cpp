// The WSDL catalogue on any local file: Catalogue::Load on a folder that holds the input as
// "service.wsdl". A line "@@part.xml@@" in the input starts a second file, "part.xml", which the
// first can import (it is no *.wsdl, so only an import reaches it). Every interface listed must
// be found again by its name, and a file that the listing read has no element beyond the tree
// reader's bound of attributes and namespace declarations (xml::kMaxAttributes).

#include "FuzzSupport.h"
#include "catalogue/Catalogue.h"
#include "common/LibraryError.h"
#include "xml/XmlPieces.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <vector>

namespace {

// The most attributes and namespace declarations of one element of `xml` as libxml2 reads it
// unbounded; 0 when it does not read it.
int MostAttributes(std::string_view xml) {
    xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "count.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr)
        return 0;
    int most = 0;
    std::vector<const xmlNode*> stack{xmlDocGetRootElement(doc)};
    while (!stack.empty()) {
        const xmlNode* node = stack.back();
        stack.pop_back();
        if (node == nullptr || node->type != XML_ELEMENT_NODE)
            continue;
        int count = 0;
        for (const xmlAttr* attribute = node->properties; attribute != nullptr;
             attribute = attribute->next)
            ++count;
        for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next)
            ++count;
        most = std::max(most, count);
        for (const xmlNode* child = node->children; child != nullptr; child = child->next)
            stack.push_back(child);
    }
    xmlFreeDoc(doc);
    return most;
}

} // namespace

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
        const bool read = std::none_of(catalogue.Skipped().begin(), catalogue.Skipped().end(),
                                       [&](const quendarix::SkippedFile& skipped) {
                                           return skipped.file == folder.Path() / "service.wsdl";
                                       });
        const std::string_view main = input.substr(0, input.find("\n@@part.xml@@\n"));
        fuzz::Check(!read || MostAttributes(main) <= quendarix::xml::kMaxAttributes,
                    "an element beyond the bound of attributes was read");
    } catch (const quendarix::LibraryError& error) {
        fuzz::Check(error.type == quendarix::kTypeCatalogue, "an unexpected error type",
                    error.type + ": " + error.what());
    }
    return 0;
}
