/*
 * Keeps a fixed table of widely used XML namespaces, each with a short label, and looks an entry
 * up by its namespace; a hit lets an import of that namespace pass without a file.
 */
#include "xml/StandardSchemas.h"

#include <algorithm>
#include <array>

namespace quendarix::xml {

namespace {

// The array takes its length from the entries, so a new one needs no count changed. Adjacent
// string literals are joined without a separator, which is how the two split addresses become one
// namespace each.
constexpr std::array kStandardSchemas{
    StandardSchema{"http://schemas.xmlsoap.org/soap/encoding/", "kódování SOAP 1.1"},
    StandardSchema{"http://www.w3.org/2003/05/soap-encoding", "kódování SOAP 1.2"},
    StandardSchema{"http://schemas.xmlsoap.org/soap/envelope/", "obálky SOAP 1.1"},
    StandardSchema{"http://www.w3.org/2003/05/soap-envelope", "obálky SOAP 1.2"},
    StandardSchema{"http://schemas.xmlsoap.org/wsdl/", "WSDL 1.1"},
    StandardSchema{"http://www.w3.org/2001/XMLSchema", "XML Schema"},
    StandardSchema{"http://www.w3.org/2001/XMLSchema-instance", "XML Schema (instance)"},
    StandardSchema{"http://www.w3.org/XML/1998/namespace", "xml.xsd"},
    StandardSchema{"http://www.w3.org/2000/09/xmldsig#", "XML-DSig"},
    StandardSchema{"http://www.w3.org/2001/04/xmlenc#", "XML-Enc"},
    StandardSchema{"http://docs.oasis-open.org/wss/2004/01/"
                   "oasis-200401-wss-wssecurity-secext-1.0.xsd",
                   "WS-Security (wsse)"},
    StandardSchema{"http://docs.oasis-open.org/wss/2004/01/"
                   "oasis-200401-wss-wssecurity-utility-1.0.xsd",
                   "WS-Security (wsu)"},
    StandardSchema{"http://docs.oasis-open.org/wss/oasis-wss-wssecurity-secext-1.1.xsd",
                   "WS-Security 1.1 (wsse11)"},
    StandardSchema{"http://www.w3.org/2005/08/addressing", "WS-Addressing"},
    StandardSchema{"http://schemas.xmlsoap.org/ws/2004/08/addressing", "WS-Addressing 2004/08"},
    StandardSchema{"http://www.w3.org/2004/08/xop/include", "XOP"},
    StandardSchema{"http://www.w3.org/2005/05/xmlmime", "xmime"},
};

} // namespace

const StandardSchema* FindStandardSchema(std::string_view ns) {
    const auto* found = std::find_if(kStandardSchemas.begin(), kStandardSchemas.end(),
                                     [ns](const StandardSchema& item) { return item.ns == ns; });
    return found == kStandardSchemas.end() ? nullptr : found;
}

} // namespace quendarix::xml
