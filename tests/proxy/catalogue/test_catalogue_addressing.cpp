// What the catalogue reads of WS-Addressing from a WSDL file: UsingAddressing on the binding or
// the port, policy assertions inline or by reference, both namespaces, the action of each input
// (named, by the default rule, or the soapAction), and operations with and without it side by side.

#include "catalogue/Catalogue.h"
#include "catalogue/Wsdl.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quendarix;

namespace {

// The parts of a small WSDL with the port type "PT" (Ping with an output, Pong without) and the
// service "Svc"; each part stands where its name says.
struct Parts {
    // Wsdl writes this value both as the tns prefix and as the targetNamespace, so tns: names keep
    // resolving when a row changes it.
    QByteArray targetNamespace = "http://t.example/svc";
    QByteArray top = {};         // top-level elements (policies)
    QByteArray binding = {};     // first inside the binding
    QByteArray pingBinding = {}; // inside the binding's Ping operation
    QByteArray port = {};        // inside the port
    QByteArray pingInput = {};   // attributes of the port type's Ping input
    // The binding's type attribute. A name other than tns:PT leaves the binding pointing at a port
    // type the file does not define.
    QByteArray portType = "tns:PT";
};

// Joins the parts as they are, without escaping: each must be well-formed where it lands and may
// use only the prefixes declared on the root or its own. No part goes into Pong alone, so Pong
// shows what the binding or port gives an operation that says nothing itself.
QByteArray Wsdl(const Parts& parts) {
    return "<?xml version=\"1.0\"?>\n<wsdl:definitions "
           "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\""
           " xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap12/\""
           " xmlns:wsaw=\"http://www.w3.org/2006/05/addressing/wsdl\""
           " xmlns:wsam=\"http://www.w3.org/2007/05/addressing/metadata\""
           " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
           " xmlns:wsap=\"http://schemas.xmlsoap.org/ws/2004/08/addressing/policy\""
           " xmlns:wsp=\"http://schemas.xmlsoap.org/ws/2004/09/policy\""
           " xmlns:wsp15=\"http://www.w3.org/ns/ws-policy\""
           " xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-wssecurity-utility-1.0.xsd\""
           " xmlns:tns=\"" +
           parts.targetNamespace + "\" targetNamespace=\"" + parts.targetNamespace + "\">" +
           parts.top +
           "<wsdl:message name=\"M\"/>"
           "<wsdl:portType name=\"PT\">"
           "<wsdl:operation name=\"Ping\"><wsdl:input message=\"tns:M\" " +
           parts.pingInput +
           "/><wsdl:output message=\"tns:M\"/></wsdl:operation>"
           "<wsdl:operation name=\"Pong\"><wsdl:input message=\"tns:M\"/></wsdl:operation>"
           "</wsdl:portType>"
           "<wsdl:binding name=\"B\" type=\"" +
           parts.portType + "\">" + parts.binding +
           "<soap:binding style=\"document\" transport=\"http://schemas.xmlsoap.org/soap/http\"/>"
           "<wsdl:operation name=\"Ping\">" +
           parts.pingBinding +
           "<soap:operation soapAction=\"urn:ping\"/><wsdl:input><soap:body use=\"literal\"/>"
           "</wsdl:input></wsdl:operation>"
           "<wsdl:operation name=\"Pong\"><soap:operation soapAction=\"urn:pong\"/><wsdl:input>"
           "<soap:body use=\"literal\"/></wsdl:input></wsdl:operation>"
           "</wsdl:binding>"
           "<wsdl:service name=\"Svc\"><wsdl:port name=\"P\" binding=\"tns:B\">" +
           parts.port +
           "<soap:address location=\"http://h/\"/></wsdl:port></wsdl:service>"
           "</wsdl:definitions>\n";
}

// "none", or the version ("1.0", "2004/08") with " required" when required, and the action.
QString Describe(const Addressing& addressing) {
    // There is no default label, so a compiler that checks enum switches can point out a version
    // added later.
    switch (addressing.version) {
    // The required flag and the action are left out here, so a row expecting "none" does not check
    // them.
    case AddressingVersion::None:
        return QStringLiteral("none");
    case AddressingVersion::W3c:
        // Both values go in with one arg call, so a percent sign in the action is not taken for a
        // placeholder. Required with action urn:x gives "1.0 required urn:x"; otherwise "1.0
        // urn:x".
        return QStringLiteral("1.0%1 %2")
            .arg(addressing.required ? QStringLiteral(" required") : QString(),
                 QString::fromStdString(addressing.action));
    case AddressingVersion::Submission:
        return QStringLiteral("2004/08%1 %2")
            .arg(addressing.required ? QStringLiteral(" required") : QString(),
                 QString::fromStdString(addressing.action));
    }
    // Reached only by a value outside the enumerators; the empty text matches no row, so the test
    // fails.
    return {};
}

// The wsu:Id is what "#AddressingPolicy" refers to. The prefixes are declared on the root that
// Wsdl writes, so this text is usable only inside it.
const QByteArray kAddressingPolicy =
    "<wsp:Policy wsu:Id=\"AddressingPolicy\"><wsp:ExactlyOne><wsp:All><wsam:Addressing>"
    "<wsp:Policy><wsam:AnonymousResponses/></wsp:Policy></wsam:Addressing></wsp:All>"
    "</wsp:ExactlyOne></wsp:Policy>";

} // namespace

// Lets a test data column carry Parts. It has to stand at global scope, after the struct is
// complete and before the first addColumn or QFETCH with it.
Q_DECLARE_METATYPE(Parts)

class CatalogueAddressingTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    // Qt Test calls this first, then runs readsAddressing once per row. A row holds the WSDL parts
    // and the texts Describe should give for Ping and Pong.
    void readsAddressing_data() {
        // Values are streamed into a row in the order of these columns, and QFETCH finds them by
        // these names.
        QTest::addColumn<Parts>("parts");
        QTest::addColumn<QString>("ping");
        QTest::addColumn<QString>("pong");

        QTest::newRow("no addressing") << Parts{} << "none"
                                       << "none";
        // Without wsdl:required the addressing is optional. Pong shows the default rule:
        // namespace, port type and input name joined by "/". Having no output, its unnamed input
        // takes the bare operation name; Ping, which has one, would get PingRequest.
        QTest::newRow("wsaw:UsingAddressing on the binding, wsaw:Action")
            << Parts{.binding = "<wsaw:UsingAddressing/>",
                     .pingInput = "wsaw:Action=\"urn:explicit:ping\""}
            << "1.0 urn:explicit:ping"
            << "1.0 http://t.example/svc/PT/Pong";
        QTest::newRow("wsaw:UsingAddressing required on the port, default actions")
            << Parts{.port = "<wsaw:UsingAddressing wsdl:required=\"true\"/>"}
            << "1.0 required http://t.example/svc/PT/PingRequest"
            << "1.0 required http://t.example/svc/PT/Pong";
        // The older attribute comes first in the text, so a reader that took the first Action it
        // met would fail here.
        QTest::newRow("wsam:Action before wsaw:Action")
            << Parts{.binding = "<wsaw:UsingAddressing/>",
                     .pingInput = "wsaw:Action=\"urn:old\" wsam:Action=\"urn:new\""}
            << "1.0 urn:new"
            << "1.0 http://t.example/svc/PT/Pong";
        // A policy assertion counts as required unless marked optional, the reverse of the
        // UsingAddressing element above.
        QTest::newRow("wsam:Addressing in an inline policy")
            << Parts{.binding = "<wsp:Policy><wsam:Addressing><wsp:Policy/></wsam:Addressing>"
                                "</wsp:Policy>"}
            << "1.0 required http://t.example/svc/PT/PingRequest"
            << "1.0 required http://t.example/svc/PT/Pong";
        QTest::newRow("wsam:Addressing by PolicyReference, nested alternatives")
            << Parts{.top = kAddressingPolicy,
                     .binding = "<wsp:PolicyReference URI=\"#AddressingPolicy\"/>"}
            << "1.0 required http://t.example/svc/PT/PingRequest"
            << "1.0 required http://t.example/svc/PT/Pong";
        // Optional="true" clears only the required flag; the version and the default actions stay.
        QTest::newRow("optional wsam:Addressing by reference on the port, WS-Policy 1.5")
            << Parts{.top = "<wsp15:Policy wsu:Id=\"Opt\"><wsam:Addressing wsp15:Optional=\"true\">"
                            "<wsp15:Policy/></wsam:Addressing></wsp15:Policy>",
                     .port = "<wsp15:PolicyReference URI=\"#Opt\"/>"}
            << "1.0 http://t.example/svc/PT/PingRequest"
            << "1.0 http://t.example/svc/PT/Pong";
        QTest::newRow("submission: wsap:UsingAddressing by reference, wsa:Action")
            << Parts{.top = "<wsp:Policy wsu:Id=\"Sub\"><wsap:UsingAddressing/></wsp:Policy>",
                     .binding = "<wsp:PolicyReference URI=\"#Sub\"/>",
                     .pingInput = "wsa:Action=\"http://t.example/svc/PingIt\""}
            << "2004/08 required http://t.example/svc/PingIt"
            << "2004/08 required http://t.example/svc/PT/Pong";
        // A policy inside one binding operation must not spread to its neighbour.
        QTest::newRow("policy on one operation only")
            << Parts{.top = kAddressingPolicy,
                     .pingBinding = "<wsp:PolicyReference URI=\"#AddressingPolicy\"/>"}
            << "1.0 required http://t.example/svc/PT/PingRequest"
            << "none";
        // With a "urn:" namespace the parts are joined by ":" instead of "/".
        QTest::newRow("URN namespace: the default rule's delimiter")
            << Parts{.targetNamespace = "urn:t:svc", .binding = "<wsaw:UsingAddressing/>"}
            << "1.0 urn:t:svc:PT:PingRequest"
            << "1.0 urn:t:svc:PT:Pong";
        // The closing slash is not doubled, and an input's own name is used as it stands, without
        // the Request suffix.
        QTest::newRow("namespace ending in the delimiter, named input")
            << Parts{.targetNamespace = "http://t.example/svc/",
                     .binding = "<wsaw:UsingAddressing/>",
                     .pingInput = "name=\"PingIn\""}
            << "1.0 http://t.example/svc/PT/PingIn"
            << "1.0 http://t.example/svc/PT/Pong";
        // With no port type there is no input to name an action or build a default from, yet both
        // operations are still listed from the binding.
        QTest::newRow("port type not found: the soapAction")
            << Parts{.binding = "<wsaw:UsingAddressing/>", .portType = "tns:Missing"}
            << "1.0 urn:ping"
            << "1.0 urn:pong";
        // Unresolved references add nothing and do not stop the file from being read.
        QTest::newRow("reference to a policy not in the description")
            << Parts{.binding = "<wsp:PolicyReference URI=\"#Nowhere\"/>"
                                "<wsp:PolicyReference URI=\"other.xml#AddressingPolicy\"/>"}
            << "none"
            << "none";
        // A refers to B and B back to A: a reader that followed references without noting those
        // already visited would never finish.
        QTest::newRow("policies referring to each other, no assertion")
            << Parts{.top = "<wsp:Policy wsu:Id=\"A\"><wsp:PolicyReference URI=\"#B\"/>"
                            "</wsp:Policy><wsp:Policy wsu:Id=\"B\"><wsp:PolicyReference "
                            "URI=\"#A\"/></wsp:Policy>",
                     .binding = "<wsp:PolicyReference URI=\"#A\"/>"}
            << "none"
            << "none";
        // The local names match but the namespace does not, both inside a policy and directly in
        // the binding.
        QTest::newRow("an assertion of another namespace")
            << Parts{.binding = "<wsp:Policy><x:Addressing xmlns:x=\"urn:other\"/></wsp:Policy>"
                                "<x:UsingAddressing xmlns:x=\"urn:other\"/>"}
            << "none"
            << "none";
    }

    // Takes one row through a real file, because ReadInterfaces is given a path.
    void readsAddressing() {
        QFETCH(Parts, parts);
        QFETCH(QString, ping);
        QFETCH(QString, pong);
        // Every row writes to this same name, so the file is truncated on opening and no tail of a
        // longer WSDL remains.
        const QString path = dir_.filePath(QStringLiteral("addressing.wsdl"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Wsdl(parts));
        // Closing flushes the buffered text before the reader opens the file.
        file.close();
        const std::vector<Interface> interfaces = wsdl::ReadInterfaces(path.toStdString());
        // A failed QCOMPARE returns from the method, so the size checks keep the indexing below
        // within bounds.
        QCOMPARE(interfaces.size(), std::size_t{1});
        const std::vector<Operation>& operations = interfaces[0].operations;
        QCOMPARE(operations.size(), std::size_t{2});
        // Operations are expected in file order, Ping then Pong. If Ping differs, Pong is not
        // compared for that row.
        QCOMPARE(Describe(operations[0].addressing), ping);
        QCOMPARE(Describe(operations[1].addressing), pong);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(CatalogueAddressingTest)
#include "test_catalogue_addressing.moc"
