/*
 * Builds WSDL texts in memory for the catalogue's tests. `Wsdl` puts the pieces of `Parts` on
 * fixed lines, so that a test can say on which line a fault must be reported; `StrictnessCases`
 * uses it to vary one or two pieces at a time and pairs each text with the expected outcome.
 * `ServicesWsdl` serves tests that care about names and not about lines.
 */
#include "WsdlCases.h"

namespace catalogue_test {

// With single-line parts the text has nine lines: prolog, root, `top`, binding start, `binding`,
// `operation`, binding end, `service`, root end. An empty part still takes up its line, so the
// numbers hold. A line break inside a part moves down whatever follows it.
QByteArray Wsdl(const Parts& parts) {
    // The prefixes `wsdl`, `soap` and `tns` are the ones declared here. Another prefix in a part
    // is undeclared unless that part or `root` declares it, which is what many cases rely on.
    return parts.prolog + "\n<" + parts.rootName +
           R"( xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/" xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:tns="urn:t" targetNamespace="urn:t")" +
           parts.root + ">\n" + parts.top + "\n" + R"(<wsdl:binding name="B" type="tns:T">)" +
           "\n" + parts.binding + "\n" + parts.operation + "\n</wsdl:binding>\n" + parts.service +
           "\n</" + parts.rootName + ">\n";
}

// The services share the single binding "B", so they offer the same operations. Names go in
// unescaped. Empty lists are allowed and give a well-formed file with no service or no operation.
QByteArray ServicesWsdl(const QStringList& services, const QStringList& operations) {
    QByteArray text = R"(<?xml version="1.0" encoding="UTF-8"?>
<wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/" xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:tns="urn:t" targetNamespace="urn:t">
<wsdl:binding name="B" type="tns:T"><soap:binding style="document"/>)";
    // An operation gets no `soap:operation` element, hence no SOAPAction of its own.
    for (const QString& operation : operations)
        text += R"(<wsdl:operation name=")" + operation.toUtf8() +
                R"("><wsdl:input><soap:body use="literal"/></wsdl:input></wsdl:operation>)";
    text += "</wsdl:binding>\n";
    // Ports may share the name "P" because each belongs to a different service.
    for (const QString& service : services)
        text +=
            R"(<wsdl:service name=")" + service.toUtf8() +
            R"("><wsdl:port name="P" binding="tns:B"><soap:address location="http://h/"/></wsdl:port></wsdl:service>)";
    return text + "\n</wsdl:definitions>\n";
}

// A line of -1 marks a text that must list "Sluzba" with nothing skipped. Otherwise the line and a
// piece of the reason must both match. The name becomes the title of the test row, so it has to
// tell the cases apart.
std::vector<StrictnessCase> StrictnessCases() {
    // Repeats the default prolog of `Parts`, for cases that put something before or after it.
    const QByteArray declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    // Wraps a port in the usual service, so that a case changes the port alone and "Sluzba" stays
    // the name to look for.
    const auto service = [](const QByteArray& port) {
        return R"(<wsdl:service name="Sluzba">)" + port + "</wsdl:service>";
    };
    // Does the same for the messages of the operation "Ping".
    const auto operation = [](const QByteArray& messages) {
        return R"(<wsdl:operation name="Ping">)" + messages + "</wsdl:operation>";
    };
    // The expected lines follow from the layout in `Wsdl`: a fault in the root is on 2, in `top`
    // on 3, in `binding` on 5, in `operation` on 6, in `service` on 8. A longer prolog shifts
    // them: two line breaks before the declaration make it three lines long, so the operation
    // moves from 6 to 8. A DOCTYPE directly after a one-line declaration is on 2, and on 3 when a
    // line break comes first.
    return {
        // Namespace faults where the catalogue reads nothing.
        {"lenient: undeclared prefix of an attribute in a WS-Policy block",
         Wsdl(
             {.top =
                  R"(<wsp:Policy xmlns:wsp="http://www.w3.org/ns/ws-policy" wsu:Id="P1"><wsp:ExactlyOne/></wsp:Policy>)"}),
         -1, ""},
        {"lenient: a WS-Policy block of an undeclared prefix",
         Wsdl({.top = R"(<wsp:Policy wsu:Id="P1"><sp:TransportBinding/></wsp:Policy>)"}), -1, ""},
        {"lenient: undeclared prefixes in the types",
         Wsdl(
             {.top =
                  R"(<wsdl:types><xsd:schema targetNamespace="urn:t"><xsd:element name="Ping" type="xsd:string"/></xsd:schema></wsdl:types>)"}),
         -1, ""},
        {"lenient: undeclared prefix in a schema annotation",
         Wsdl(
             {.top =
                  R"(<wsdl:types><xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"><xs:annotation><xs:appinfo><jaxb:bindings/></xs:appinfo></xs:annotation></xs:schema></wsdl:types>)"}),
         -1, ""},
        {"lenient: undeclared prefix in documentation inside a binding",
         Wsdl(
             {.binding =
                  R"(<wsdl:documentation><html:p>Popis</html:p></wsdl:documentation><soap:binding style="document"/>)"}),
         -1, ""},
        {"lenient: a policy reference of an undeclared prefix inside a binding",
         Wsdl({.binding = R"(<soap:binding style="document"/><wsp:PolicyReference URI="#P1"/>)"}),
         -1, ""},
        {"lenient: undeclared prefix in an output, which the catalogue does not read",
         Wsdl(
             {.operation = operation(
                  R"(<wsdl:input><soap:body use="literal"/></wsdl:input><wsdl:output><s:body use="literal"/></wsdl:output>)")}),
         -1, ""},
        {"lenient: undeclared prefix of an attribute of a port",
         Wsdl(
             {.service = service(
                  R"(<wsdl:port name="P" binding="tns:B" wsaw:UsingAddressing="true"><soap:address location="http://h/"/></wsdl:port>)")}),
         -1, ""},
        {"lenient: an empty namespace declaration", Wsdl({.root = R"( xmlns:prazdny="")"}), -1, ""},
        // Space before the XML declaration.
        {"lenient: a line break before the XML declaration", Wsdl({.prolog = "\n" + declaration}),
         -1, ""},
        {"lenient: a byte-order mark, spaces and CRLF before the XML declaration",
         Wsdl({.prolog = "\xEF\xBB\xBF  \r\n\t" + declaration}), -1, ""},
        // What makes a service, port, binding or operation unclear.
        {"strict: undeclared prefix of the SOAP binding",
         Wsdl({.binding = R"(<soap12:binding style="document"/>)"}), 5,
         "prvek „soap12:binding“ používá prefix „soap12“, který není deklarován"},
        {"strict: undeclared prefix of an operation's body",
         Wsdl({.operation = operation(R"(<wsdl:input><s:body use="literal"/></wsdl:input>)")}), 6,
         "prvek „s:body“"},
        {"strict: undeclared prefix of a port's address",
         Wsdl(
             {.service = service(
                  R"(<wsdl:port name="P" binding="tns:B"><s:address location="http://h/"/></wsdl:port>)")}),
         8, "prvek „s:address“"},
        {"strict: undeclared prefix of a service", Wsdl({.top = R"(<w:service name="Jina"/>)"}), 3,
         "prvek „w:service“"},
        {"strict: undeclared prefix of the root element", Wsdl({.rootName = "w:definitions"}), 2,
         "prvek „w:definitions“"},
        {"strict: undeclared prefix of a port's binding",
         Wsdl(
             {.service = service(
                  R"(<wsdl:port name="P" binding="nezname:B"><soap:address location="http://h/"/></wsdl:port>)")}),
         8, "neznámou vazbu „nezname:B“ (prefix „nezname“ v souboru není deklarován)"},
        {"strict: an operation without a valid name",
         Wsdl(
             {.operation =
                  R"(<wsdl:operation name="Ping Pong"><wsdl:input><soap:body use="literal"/></wsdl:input></wsdl:operation>)"}),
         6, "prvek „operation“ nemá platný název („Ping Pong“)"},
        // A DOCTYPE is refused as such, however its entities are used.
        {"strict: a DOCTYPE whose entity names a namespace",
         Wsdl({.prolog =
                   declaration + "\n" + R"(<!DOCTYPE wsdl:definitions [<!ENTITY ns "urn:t">]>)",
               .root = R"( xmlns:e="&ns;")"}),
         2, "(<!DOCTYPE>) (řádek 2), která v souborech WSDL není povolena"},
        {"strict: a DOCTYPE after a line break before the declaration",
         Wsdl({.prolog = "\n" + declaration + "\n<!DOCTYPE wsdl:definitions>"}), 3,
         "(<!DOCTYPE>) (řádek 3)"},
        {"strict: not well-formed, after space before the declaration",
         Wsdl({.prolog = "\n\n" + declaration,
               .operation = R"(<wsdl:operation name="Ping"></wsdl:input>)"}),
         8, "(řádek 8): Opening and ending tag mismatch"},
    };
}

} // namespace catalogue_test
