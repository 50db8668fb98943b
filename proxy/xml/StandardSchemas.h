#pragma once
// The schemas every SOAP toolkit knows by their namespace (SOAP encoding and envelopes, XML
// Schema itself, xml.xsd, XML-DSig and XML-Enc, WS-Security, WS-Addressing, XOP and xmime), in
// one table. Descriptions import them by their internet addresses; the library never downloads
// them: the catalogue, the schema room and the import take them as built in, and a template
// names their components without writing them out.

#include <string_view>

namespace quendarix::xml {

struct StandardSchema {
    std::string_view ns;
    std::string_view title; // how a template's comment names it
};

// The standard schema of namespace `ns`; null for any other namespace.
const StandardSchema* FindStandardSchema(std::string_view ns);

} // namespace quendarix::xml
