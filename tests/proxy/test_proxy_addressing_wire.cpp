// WS-Addressing on the wire, seen by a raw server on 127.0.0.1 through the real shared object: the
// requests to a service without addressing are byte for byte those the library sent before it
// knew addressing (the files under addressing/unchanged/), and a call to an operation that uses it
// carries the headers.

#include "CallClient.h"
#include "Peers.h"
#include "ProxyTestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <dlfcn.h>

#include <memory>

using namespace quendarix::peers;
using namespace quendarix::test;

namespace {

// The answer to Op, with these header blocks.
QByteArray OkAnswer(const QByteArray& header = {}) {
    return HttpAnswer(
        "HTTP/1.1 200 OK", "Content-Type: text/xml; charset=utf-8\r\n",
        SoapEnvelope(SoapVersion::Soap11, "<OpResponse xmlns=\"urn:test\"/>", header));
}

// What of a request the service sees and a change could alter: the request line, the content
// type, the SOAP action and the body. The port (in the Host line) changes from run to run.
QByteArray Seen(const RawRequest& request) {
    return request.head.left(request.head.indexOf('\r')) + '\n' +
           HeaderLine(request.head, "Content-Type") + '\n' +
           HeaderLine(request.head, "SOAPAction") + "\n\n" + request.body;
}

// A description of the one service "Addressed" with the operations Op (its action named) and Other
// (the default action), declaring WS-Addressing 1.0 on its binding, or the 2004/08 submission
// through a policy that the binding refers to.
QByteArray AddressedWsdl(const QByteArray& address, bool soap12, bool submission) {
    const QByteArray soap = soap12 ? "http://schemas.xmlsoap.org/wsdl/soap12/"
                                   : "http://schemas.xmlsoap.org/wsdl/soap/";
    const QByteArray top =
        submission ? "<wsp:Policy wsu:Id=\"A\"><wsap:UsingAddressing/></wsp:Policy>" : "";
    const QByteArray declared =
        submission ? "<wsp:PolicyReference URI=\"#A\"/>" : "<wsaw:UsingAddressing/>";
    return "<?xml version=\"1.0\"?>\n<wsdl:definitions "
           "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\""
           " xmlns:soap=\"" +
           soap +
           "\" xmlns:wsaw=\"http://www.w3.org/2006/05/addressing/wsdl\""
           " xmlns:wsap=\"http://schemas.xmlsoap.org/ws/2004/08/addressing/policy\""
           " xmlns:wsp=\"http://schemas.xmlsoap.org/ws/2004/09/policy\""
           " xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-wssecurity-utility-1.0.xsd\""
           " xmlns:tns=\"urn:test\" targetNamespace=\"urn:test\">" +
           top +
           "<wsdl:message name=\"M\"/><wsdl:portType name=\"PT\">"
           "<wsdl:operation name=\"Op\"><wsdl:input message=\"tns:M\" wsaw:Action=\"urn:op:in\"/>"
           "</wsdl:operation><wsdl:operation name=\"Other\"><wsdl:input message=\"tns:M\"/>"
           "</wsdl:operation></wsdl:portType>"
           "<wsdl:binding name=\"B\" type=\"tns:PT\">" +
           declared +
           "<soap:binding style=\"document\" transport=\"http://schemas.xmlsoap.org/soap/http\"/>"
           "<wsdl:operation name=\"Op\"><soap:operation soapAction=\"urn:op\"/><wsdl:input>"
           "<soap:body use=\"literal\"/></wsdl:input></wsdl:operation>"
           "<wsdl:operation name=\"Other\"><soap:operation soapAction=\"\"/><wsdl:input>"
           "<soap:body use=\"literal\"/></wsdl:input></wsdl:operation></wsdl:binding>"
           "<wsdl:service name=\"Addressed\"><wsdl:port name=\"P\" binding=\"tns:B\">"
           "<soap:address location=\"" +
           address + "\"/></wsdl:port></wsdl:service></wsdl:definitions>\n";
}

constexpr auto kWsa10 = "http://www.w3.org/2005/08/addressing";
constexpr auto kWsa04 = "http://schemas.xmlsoap.org/ws/2004/08/addressing";

// The header elements of the addressing namespace `ns` in the body, as "Name=text" (ReplyTo: its
// Address), in their order; mustUnderstand="1" marked with a "!" after the name.
QStringList AddressingHeaders(const QByteArray& body, const QString& ns) {
    const QRegularExpression element(QStringLiteral(
        "<wsa:(\\w+) xmlns:wsa=\"([^\"]+)\"((?: [^>]*)?)>(?:<wsa:Address>)?([^<]*)<"));
    QStringList found;
    for (auto it = element.globalMatch(QString::fromUtf8(body)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(2) != ns)
            continue;
        found << match.captured(1) +
                     (match.captured(3).contains(QStringLiteral("mustUnderstand=\"1\"")) ? "!"
                                                                                         : "") +
                     "=" + match.captured(4);
    }
    return found;
}

} // namespace

class AddressingWireTest : public QObject {
    Q_OBJECT

    CallFolders folders_;
    std::unique_ptr<Client> client_;

    // The one description of the user's folder: AddressedWsdl at the raw peer, its service chosen.
    bool UseAddressed(const RawPeer& peer, bool soap12 = false, bool submission = false) {
        const QByteArray text = AddressedWsdl(peer.Url().toUtf8(), soap12, submission);
        QFile wsdl(folders_.Services() + QStringLiteral("/service.wsdl"));
        if (!wsdl.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            wsdl.write(text) != text.size())
            return false;
        wsdl.close();
        return client_->Choose("Addressed");
    }

private slots:
    void initTestCase() {
        client_ = folders_.LoadClient();
        QVERIFY2(client_->IsLoaded(), dlerror());
    }

    void unchangedWithoutAddressing_data() {
        QTest::addColumn<bool>("soap12");
        QTest::addColumn<Params>("params");
        const QString body = QStringLiteral("<Op xmlns=\"urn:test\"><a>1</a></Op>");
        const QString envelope11 = QStringLiteral(
            "<?xml version=\"1.0\"?>\n<s:Envelope "
            "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Header><h:H "
            "xmlns:h=\"urn:h\">x</h:H></s:Header>\n<s:Body><Op xmlns=\"urn:test\"/></s:Body>"
            "</s:Envelope>\n");
        const QString envelope12 =
            QStringLiteral("<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\">"
                           "<env:Body><Op xmlns=\"urn:test\"/></env:Body></env:Envelope>");
        QTest::newRow("file wrapped, SOAP 1.1")
            << false << Params{{"InputFile", QLatin1Char('@') + body}};
        QTest::newRow("file wrapped, SOAP 1.2")
            << true << Params{{"InputFile", QLatin1Char('@') + body}};
        QTest::newRow("file envelope with header")
            << false << Params{{"InputFile", QLatin1Char('@') + envelope11}};
        QTest::newRow("file envelope 1.2, ticket")
            << false
            << Params{{"InputFile", QLatin1Char('@') + envelope12},
                      {"TicketData", QStringLiteral("<t:T xmlns:t=\"urn:t\">A</t:T>")}};
        QTest::newRow("form data, SOAP 1.2") << true << Params{{"RequestData", body}};
        QTest::newRow("form data, plain-text token")
            << false
            << Params{{"RequestData", body},
                      {"User", QStringLiteral("anna")},
                      {"Pwd", QStringLiteral("heslo")},
                      {"PasswordSecurity", QStringLiteral("Plain-text")}};
        QTest::newRow("binary inline")
            << false
            << Params{
                   {"RequestData", QStringLiteral("<Op xmlns=\"urn:test\"><?brelim-binary?></Op>")},
                   {"RequestBinaryFile", QStringLiteral("@binary data")}};
    }

    // A service that declares no addressing gets the very bytes it got before addressing was
    // known to the library (content type, action and body).
    void unchangedWithoutAddressing() {
        QFETCH(bool, soap12);
        QFETCH(Params, params);
        RawPeer peer({.answers = {OkAnswer()}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        QVERIFY(WriteWsdl(folders_.Services() + QStringLiteral("/service.wsdl"), "Plain",
                          peer.Url().toUtf8(), soap12, {{"Op", "urn:op"}}));
        QVERIFY(client_->Choose("Plain"));
        params.insert(QStringLiteral("Method"), QStringLiteral("Op"));
        const Outcome outcome = client_->Call(folders_.Resolve(params));
        QVERIFY2(outcome.ok, outcome.Describe());
        const auto requests = peer.Requests();
        QCOMPARE(requests.size(), std::size_t{1});
        const QString name =
            QString::fromLatin1(QTest::currentDataTag())
                .toLower()
                .replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
        const QString golden = QStringLiteral(ADDRESSING_FIXTURES "/unchanged/%1.http").arg(name);
        QCOMPARE(Seen(requests[0]), ReadFile(golden));
    }

    void headersOnTheWire_data() {
        QTest::addColumn<bool>("soap12");
        QTest::addColumn<bool>("submission");
        QTest::addColumn<Params>("params");
        QTest::addColumn<QString>("action");
        const QString body = QStringLiteral("<Op xmlns=\"urn:test\"/>");
        for (const bool soap12 : {false, true}) {
            const char* version = soap12 ? "SOAP 1.2" : "SOAP 1.1";
            QTest::addRow("%s, file wrapped", version)
                << soap12 << false << Params{{"Method", "Op"}, {"InputFile", '@' + body}}
                << "urn:op:in";
            QTest::addRow("%s, form data, default action", version)
                << soap12 << false
                << Params{{"Method", "Other"},
                          {"RequestData", QStringLiteral("<Other xmlns=\"urn:test\"/>")}}
                << "urn:test:PT:Other";
            QTest::addRow("%s, submission, ticket and token", version)
                << soap12 << true
                << Params{{"Method", "Op"},
                          {"RequestData", body},
                          {"TicketData", QStringLiteral("<t:T xmlns:t=\"urn:t\">A</t:T>")},
                          {"User", QStringLiteral("anna")},
                          {"Pwd", QStringLiteral("heslo")}}
                << "urn:op:in";
            QTest::addRow("%s, MTOM", version)
                << soap12 << false
                << Params{{"Method", "Op"},
                          {"RequestData",
                           QStringLiteral("<Op xmlns=\"urn:test\"><?brelim-binary?></Op>")},
                          {"RequestBinaryFile", QStringLiteral("@binary")},
                          {"UseMtom", QStringLiteral("true")}}
                << "urn:op:in";
        }
        QTest::newRow("envelope file with an empty header")
            << false << false
            << Params{{"Method", "Op"},
                      {"InputFile",
                       QStringLiteral(
                           "@<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\">"
                           "<e:Header/><e:Body><Op xmlns=\"urn:test\"/></e:Body>"
                           "</e:Envelope>")}}
            << "urn:op:in";
    }

    // Action and To (mustUnderstand), a MessageID and the anonymous ReplyTo, once each, in the
    // description's namespace; the action also in SOAPAction (SOAP 1.1) or the content type.
    void headersOnTheWire() {
        QFETCH(bool, soap12);
        QFETCH(bool, submission);
        QFETCH(Params, params);
        QFETCH(QString, action);
        RawPeer peer({.answers = {OkAnswer()}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        QVERIFY(UseAddressed(peer, soap12, submission));
        const Outcome outcome = client_->Call(folders_.Resolve(params));
        QVERIFY2(outcome.ok, outcome.Describe());
        const auto requests = peer.Requests();
        QCOMPARE(requests.size(), std::size_t{1});
        const RawRequest& request = requests[0];
        const QString ns = QString::fromLatin1(submission ? kWsa04 : kWsa10);
        const QStringList headers = AddressingHeaders(request.body, ns);
        QCOMPARE(headers.size(), 4);
        QCOMPARE(headers[0], QStringLiteral("Action!=") + action);
        QVERIFY2(QRegularExpression(QStringLiteral("^MessageID=urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4"
                                                   "[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                     .match(headers[1])
                     .hasMatch(),
                 qPrintable(headers[1]));
        QCOMPARE(headers[2], QStringLiteral("ReplyTo=") +
                                 (submission ? QStringLiteral("http://schemas.xmlsoap.org/ws/2004/"
                                                              "08/addressing/role/anonymous")
                                             : QStringLiteral("http://www.w3.org/2005/08/"
                                                              "addressing/anonymous")));
        QCOMPARE(headers[3], QStringLiteral("To!=") + peer.Url());
        const QByteArray quoted = '"' + action.toUtf8() + '"';
        const bool envelope12 = soap12 || request.body.contains("www.w3.org/2003/05/soap-envelope");
        if (envelope12) {
            QVERIFY2(HeaderLine(request.head, "Content-Type").contains("action=" + quoted),
                     request.head);
            QVERIFY2(HeaderLine(request.head, "SOAPAction").isEmpty(), request.head);
        } else {
            QCOMPARE(HeaderLine(request.head, "SOAPAction"), "SOAPAction: " + quoted);
        }
        // The blocks stand in the envelope's own Header, beside a ticket and a token.
        const qsizetype header = request.body.indexOf(":Header");
        QVERIFY2(header > 0 && header < request.body.indexOf("<wsa:Action"), request.body);
        if (params.contains(QStringLiteral("User")))
            QVERIFY2(request.body.indexOf("<wsa:To") < request.body.indexOf("<wsse:Security"),
                     request.body);
    }

    // Each call has a MessageID of its own; the URL's user name and password stay out of wsa:To.
    void freshMessageIdAndPlainTo() {
        RawPeer peer({.answers = {OkAnswer()}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        QVERIFY(UseAddressed(peer));
        const QString url =
            QStringLiteral("http://jmeno:tajne@127.0.0.1:%1/cesta?x=1").arg(peer.Port());
        for (int call = 0; call < 2; ++call) {
            const Outcome outcome = client_->Call(
                {{"Method", "Op"}, {"RequestData", "<Op xmlns=\"urn:test\"/>"}, {"Url", url}});
            QVERIFY2(outcome.ok, outcome.Describe());
        }
        const auto requests = peer.Requests();
        QCOMPARE(requests.size(), std::size_t{2});
        const QStringList first = AddressingHeaders(requests[0].body, QString::fromLatin1(kWsa10));
        const QStringList second = AddressingHeaders(requests[1].body, QString::fromLatin1(kWsa10));
        QCOMPARE(first.size(), 4);
        QCOMPARE(second.size(), 4);
        QVERIFY(first[1] != second[1]);
        QCOMPARE(first[3], QStringLiteral("To!=http://127.0.0.1:%1/cesta?x=1").arg(peer.Port()));
        QVERIFY2(!requests[0].body.contains("tajne"), requests[0].body);
    }

    // An envelope the user wrote keeps the addressing headers it has (in either namespace); only
    // the missing ones are added.
    void userHeadersKept() {
        RawPeer peer({.answers = {OkAnswer()}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        QVERIFY(UseAddressed(peer));
        const QByteArray envelope =
            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:a=\"http://www.w3.org/2005/08/addressing\"><s:Header><a:Action>urn:mine"
            "</a:Action><a:MessageID>urn:uuid:00000000-0000-4000-8000-000000000001</a:MessageID>"
            "</s:Header><s:Body><Op xmlns=\"urn:test\"/></s:Body></s:Envelope>";
        const Outcome outcome =
            client_->Call({{"Method", "Op"}, {"InputFile", folders_.File(envelope)}});
        QVERIFY2(outcome.ok, outcome.Describe());
        const auto requests = peer.Requests();
        QCOMPARE(requests.size(), std::size_t{1});
        const QByteArray& body = requests[0].body;
        QCOMPARE(
            AddressingHeaders(body, QString::fromLatin1(kWsa10)),
            QStringList({QStringLiteral("ReplyTo=http://www.w3.org/2005/08/addressing/anonymous"),
                         QStringLiteral("To!=") + peer.Url()}));
        QCOMPARE(body.count("Action>"), 2); // its own, start and end tag
        QVERIFY(body.contains("<a:MessageID>urn:uuid:00000000-0000-4000-8000-000000000001<"));
    }

    void relatesTo_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("no RelatesTo") << QByteArray() << true;
        QTest::newRow("another message")
            << QByteArray("<a:RelatesTo xmlns:a=\"http://www.w3.org/2005/08/addressing\">"
                          "urn:uuid:00000000-0000-4000-8000-000000000009</a:RelatesTo>")
            << false;
        QTest::newRow("another message, submission, reply type")
            << QByteArray("<a:RelatesTo xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/"
                          "addressing\" RelationshipType=\"wsa:Reply\">urn:x</a:RelatesTo>")
            << false;
        QTest::newRow("a relation other than the reply")
            << QByteArray("<a:RelatesTo xmlns:a=\"http://www.w3.org/2005/08/addressing\" "
                          "RelationshipType=\"urn:other\">urn:x</a:RelatesTo>")
            << true;
    }

    // An answer whose RelatesTo names another message than the one sent fails the call (the answer
    // is kept); one that names none, or relates otherwise, is accepted.
    void relatesTo() {
        QFETCH(QByteArray, header);
        QFETCH(bool, accepted);
        RawPeer peer({.answers = {OkAnswer(header)}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        QVERIFY(UseAddressed(peer));
        const QString output = folders_.WorkPath(QStringLiteral("relates.xml"));
        const Outcome outcome = client_->Call({{"Method", "Op"},
                                               {"RequestData", "<Op xmlns=\"urn:test\"/>"},
                                               {"OutputFile", output}});
        QCOMPARE(outcome.ok, accepted);
        QVERIFY(ReadFile(output).contains("OpResponse"));
        if (!accepted) {
            QCOMPARE(outcome.type, QByteArray("odpoved-chyba"));
            const QString sent =
                AddressingHeaders(peer.Requests().at(0).body, QString::fromLatin1(kWsa10))
                    .value(1)
                    .mid(10);
            QVERIFY2(outcome.message.contains(QStringLiteral("wsa:RelatesTo")) &&
                         outcome.message.contains(sent),
                     outcome.Describe());
        }
    }
};

QTEST_GUILESS_MAIN(AddressingWireTest)
#include "test_proxy_addressing_wire.moc"
