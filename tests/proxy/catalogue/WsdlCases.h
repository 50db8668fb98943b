#pragma once
// Small WSDL texts written by the catalogue's tests. They live apart from the test classes, whose
// sources moc reads: moc misreads some raw string literals of XML.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace catalogue_test {

// A WSDL of the one service "Sluzba", each part on its own line: the prolog (line 1 when it is
// one line), the root element with `root` added to its attributes (2), `top` (3), the binding
// (4) with `binding` (5) and `operation` (6), and `service` (8).
struct Parts {
    QByteArray prolog = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    QByteArray rootName = QByteArrayLiteral("wsdl:definitions");
    QByteArray root = "";
    QByteArray top = "";
    QByteArray binding = QByteArrayLiteral("<soap:binding style=\"document\"/>");
    QByteArray operation = QByteArrayLiteral(
        "<wsdl:operation name=\"Ping\"><wsdl:input><soap:body use=\"literal\"/></wsdl:input>"
        "</wsdl:operation>");
    QByteArray service =
        QByteArrayLiteral("<wsdl:service name=\"Sluzba\"><wsdl:port name=\"P\" binding=\"tns:B\">"
                          "<soap:address location=\"http://h/\"/></wsdl:port></wsdl:service>");
};
QByteArray Wsdl(const Parts& parts);

// A WSDL with one SOAP service per name in `services`, all with the operations `operations`.
QByteArray ServicesWsdl(const QStringList& services, const QStringList& operations);

// A file that the catalogue reads leniently (it lists "Sluzba") or refuses.
struct StrictnessCase {
    const char* name;
    QByteArray wsdl;
    int line;       // of the fault; -1 when the file is listed
    QString reason; // a part of the reason
};
std::vector<StrictnessCase> StrictnessCases();

} // namespace catalogue_test
