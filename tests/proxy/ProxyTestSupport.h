/*
 * Converts between Qt and standard byte types, reads back open files, catches expected errors, and
 * builds two things a call needs: a WSDL file on disk and a local port that refuses connections. A
 * test can write a WSDL whose address points at a `RefusingPort`, run the code under test inside
 * `Failure`, and examine the `LibraryError` it gets back. The port object has to outlive the call,
 * since its socket is what reserves the number.
 */
#pragma once
// Small helpers shared by the client library's unit tests.

#include "common/LibraryError.h"

#include <QByteArray>
#include <QString>
#include <QTest>

#include <cstdio>
#include <functional>
#include <string>

namespace quendarix::test {

// Copies by length, so zero bytes inside the text survive and the result does not depend on the
// view's storage.
inline QByteArray Bytes(std::string_view text) {
    return {text.data(), static_cast<qsizetype>(text.size())};
}

// The explicit length keeps embedded zero bytes, which a conversion from a plain C string would
// cut at.
inline std::string Std(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// The whole content of an open file, read from its start.
inline QByteArray ReadAll(std::FILE* file) {
    // `rewind` also clears the end-of-file and error marks, so a file just written or read to its
    // end can be read again.
    std::rewind(file);
    QByteArray data;
    char buffer[4096];
    std::size_t n = 0;
    // A short read is still appended; the loop ends at zero, which stands for the end of the file
    // or a read error.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        data.append(buffer, static_cast<qsizetype>(n));
    return data;
}

// Runs `work` and hands back the LibraryError it throws; fails the test when it throws none.
inline LibraryError Failure(const std::function<void()>& work) {
    // An exception of another type is not caught here and travels on to the caller.
    try {
        work();
    } catch (const LibraryError& error) {
        return error;
    }
    // `qFail` records the failure but does not leave the function, hence the placeholder returned
    // after it.
    QTest::qFail("no LibraryError was thrown", __FILE__, __LINE__);
    return LibraryError("(none)");
}

} // namespace quendarix::test

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quendarix::test {

// The name is used for the schema element, the message and the operation alike; `soapAction` goes
// into the binding alone.
struct WsdlOperation {
    QByteArray name;
    QByteArray soapAction;
};

// A small document/literal WSDL 1.1 file with one service and one SOAP 1.1 or 1.2 port.
inline bool WriteWsdl(const QString& path, const QByteArray& service, const QByteArray& address,
                      bool soap12, const QList<WsdlOperation>& operations) {
    // The prefix `soap` is the same for both versions; the namespace bound to it is what tells
    // SOAP 1.1 from 1.2.
    const QByteArray soapNs = soap12 ? "http://schemas.xmlsoap.org/wsdl/soap12/"
                                     : "http://schemas.xmlsoap.org/wsdl/soap/";
    QByteArray types;
    QByteArray messages;
    QByteArray portOps;
    QByteArray bindingOps;
    // The four fragments refer to each other by name. For "Ping": element `Ping`, message `PingIn`
    // whose part points at `tns:Ping`, a port type operation taking `tns:PingIn`, and a binding
    // operation `Ping`.
    for (const WsdlOperation& op : operations) {
        types += "<xsd:element name=\"" + op.name + "\" type=\"xsd:anyType\"/>";
        messages += "<wsdl:message name=\"" + op.name +
                    "In\"><wsdl:part name=\"p\" element=\"tns:" + op.name + "\"/></wsdl:message>";
        portOps += "<wsdl:operation name=\"" + op.name + "\"><wsdl:input message=\"tns:" + op.name +
                   "In\"/></wsdl:operation>";
        bindingOps += "<wsdl:operation name=\"" + op.name + "\"><soap:operation soapAction=\"" +
                      op.soapAction +
                      "\"/><wsdl:input><soap:body use=\"literal\"/></wsdl:input></wsdl:operation>";
    }
    // Names and the address are inserted unescaped, so a caller must pass text that is already
    // valid inside an XML attribute.
    const QByteArray wsdl =
        "<?xml version=\"1.0\"?>\n<wsdl:definitions "
        "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
        "xmlns:soap=\"" +
        soapNs +
        "\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:tns=\"urn:test\" targetNamespace=\"urn:test\">"
        "<wsdl:types><xsd:schema targetNamespace=\"urn:test\">" +
        types + "</xsd:schema></wsdl:types>" + messages + "<wsdl:portType name=\"PT\">" + portOps +
        "</wsdl:portType><wsdl:binding name=\"B\" type=\"tns:PT\"><soap:binding style=\"document\" "
        "transport=\"http://schemas.xmlsoap.org/soap/http\"/>" +
        bindingOps + "</wsdl:binding><wsdl:service name=\"" + service +
        "\"><wsdl:port name=\"P\" "
        "binding=\"tns:B\"><soap:address location=\"" +
        address + "\"/></wsdl:port></wsdl:service></wsdl:definitions>\n";
    // A short write counts as failure; the file is closed when `file` goes out of scope.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wsdl) == wsdl.size();
}

// A port on 127.0.0.1 that refuses connections for the life of the object: bound, never listening.
class RefusingPort {
public:
    // The port in `address` is left at zero, so the system picks a free one and `getsockname`
    // reads it back. If a step fails, `Port()` stays 0.
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ >= 0 &&
            ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && // NOLINT
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)     // NOLINT
            port_ = ntohs(address.sin_port);
    }
    // A copy would close the same descriptor twice.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    ~RefusingPort() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    [[nodiscard]] quint16 Port() const { return port_; }

private:
    // Held open for the object's life; closing it earlier would free the port for another process
    // to listen on.
    int fd_;
    quint16 port_ = 0;
};

} // namespace quendarix::test
