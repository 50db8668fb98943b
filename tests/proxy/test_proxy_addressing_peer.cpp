// Calls through the real shared object to a strict WS-Addressing server on 127.0.0.1 (gSOAP with
// its WS-Addressing plugin, tests/proxy/peers/gsoap): over SOAP 1.1 and 1.2, plain, with a
// UsernameToken, with MTOM and inline binary data, a body or a whole envelope, the calls succeed;
// the same server refuses the request the library sent before it read addressing, and a user's
// envelope whose own MessageID, Action or To is wrong.

#include "CallClient.h"
#include "Peers.h"
#include "quendarix/QuendarixExtensions.h"

#include <QFile>
#include <QTest>

#include <dlfcn.h>

#include <memory>

using namespace quendarix::test;

namespace {

constexpr auto kUser = "anna";

// The gSOAP server as a peer of the others: a free port, started and stopped by the test.
class AddressingPeer : public quendarix::peers::Peer {
public:
    explicit AddressingPeer(const QString& password) : Peer(QStringLiteral("addressing")) {
        Launch([password](quint16 port, QString& /*error*/) -> std::optional<Command> {
            return Command{QStringLiteral(ADDRESSING_PEER),
                           {QString::number(port), QString::fromLatin1(kUser), password},
                           {},
                           nullptr};
        });
    }
    ~AddressingPeer() override { Stop(); }
    AddressingPeer(const AddressingPeer&) = delete;
    AddressingPeer& operator=(const AddressingPeer&) = delete;
    AddressingPeer(AddressingPeer&&) = delete;
    AddressingPeer& operator=(AddressingPeer&&) = delete;

    [[nodiscard]] QString Url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(Port()); }
};

// The peer's description: Echo with its action named (wsam:Action), Upload with the default
// action; `addressing` false leaves out the UsingAddressing of the binding, as a description
// that says nothing of it (the library then sends what it sent before).
QByteArray PeerWsdl(const QString& address, bool soap12, bool addressing) {
    const QByteArray soap = soap12 ? "http://schemas.xmlsoap.org/wsdl/soap12/"
                                   : "http://schemas.xmlsoap.org/wsdl/soap/";
    return "<?xml version=\"1.0\"?>\n<wsdl:definitions "
           "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\""
           " xmlns:soap=\"" +
           soap +
           "\" xmlns:wsaw=\"http://www.w3.org/2006/05/addressing/wsdl\""
           " xmlns:wsam=\"http://www.w3.org/2007/05/addressing/metadata\""
           " xmlns:xs=\"http://www.w3.org/2001/XMLSchema\""
           " xmlns:tns=\"http://example.org/wsapeer\" "
           "targetNamespace=\"http://example.org/wsapeer\">"
           "<wsdl:types><xs:schema targetNamespace=\"http://example.org/wsapeer\">"
           "<xs:element name=\"Echo\"><xs:complexType><xs:sequence>"
           "<xs:element name=\"text\" type=\"xs:string\"/></xs:sequence></xs:complexType>"
           "</xs:element></xs:schema></wsdl:types>"
           "<wsdl:message name=\"EchoIn\"><wsdl:part name=\"p\" "
           "element=\"tns:Echo\"/></wsdl:message>"
           "<wsdl:message name=\"M\"/>"
           "<wsdl:portType name=\"PeerPortType\">"
           "<wsdl:operation name=\"Echo\"><wsdl:input message=\"tns:EchoIn\" "
           "wsam:Action=\"urn:wsapeer:echo\"/><wsdl:output message=\"tns:M\"/></wsdl:operation>"
           "<wsdl:operation name=\"Upload\"><wsdl:input message=\"tns:M\"/>"
           "<wsdl:output message=\"tns:M\"/></wsdl:operation>"
           "</wsdl:portType>"
           "<wsdl:binding name=\"B\" type=\"tns:PeerPortType\">" +
           (addressing ? QByteArray("<wsaw:UsingAddressing wsdl:required=\"true\"/>") : "") +
           "<soap:binding style=\"document\" transport=\"http://schemas.xmlsoap.org/soap/http\"/>"
           "<wsdl:operation name=\"Echo\"><soap:operation soapAction=\"urn:wsapeer:echo\"/>"
           "<wsdl:input><soap:body use=\"literal\"/></wsdl:input></wsdl:operation>"
           "<wsdl:operation name=\"Upload\"><soap:operation soapAction=\""
           "http://example.org/wsapeer/PeerPortType/UploadRequest\"/>"
           "<wsdl:input><soap:body use=\"literal\"/></wsdl:input></wsdl:operation>"
           "</wsdl:binding>"
           "<wsdl:service name=\"AddressingPeer\"><wsdl:port name=\"P\" binding=\"tns:B\">"
           "<soap:address location=\"" +
           address.toUtf8() + "\"/></wsdl:port></wsdl:service></wsdl:definitions>\n";
}

constexpr auto kEcho = "<p:Echo xmlns:p=\"http://example.org/wsapeer\"><text>Ahoj</text></p:Echo>";
constexpr auto kUpload =
    "<p:Upload xmlns:p=\"http://example.org/wsapeer\"><data><?brelim-binary?></data></p:Upload>";

} // namespace

class AddressingPeerTest : public QObject {
    Q_OBJECT

    CallFolders folders_;
    std::unique_ptr<Client> client_;
    std::unique_ptr<AddressingPeer> peer_;
    quendarix::peers::Credentials credentials_ =
        quendarix::peers::RandomCredentials(QString::fromLatin1(kUser));

    bool Use(bool soap12, bool addressing) {
        QFile file(folders_.Services() + QStringLiteral("/peer.wsdl"));
        const QByteArray wsdl = PeerWsdl(peer_->Url(), soap12, addressing);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(wsdl) != wsdl.size())
            return false;
        file.close();
        return client_->Choose("AddressingPeer");
    }

    // The parameters of a row: "@text" stands for a file holding the text, "$password" for the
    // peer's password.
    Params Resolve(const Params& row) {
        Params params = folders_.Resolve(row);
        for (auto it = params.begin(); it != params.end(); ++it) {
            if (it.value() == QStringLiteral("$password"))
                it.value() = credentials_.password;
        }
        return params;
    }

private slots:
    void initTestCase() {
        client_ = folders_.LoadClient();
        QVERIFY2(client_->IsLoaded(), dlerror());
        peer_ = std::make_unique<AddressingPeer>(credentials_.password);
        QVERIFY2(peer_->IsRunning(), qPrintable(peer_->Error()));
    }

    void cleanupTestCase() { peer_.reset(); }

    void callsSucceed_data() {
        QTest::addColumn<bool>("soap12");
        QTest::addColumn<Params>("params");
        QTest::addColumn<QString>("element"); // of the answer
        QTest::addColumn<QString>("value");
        const Params token{{"User", QString::fromLatin1(kUser)},
                           {"Pwd", QStringLiteral("$password")},
                           {"PasswordSecurity", QStringLiteral("Plain-text")}};
        const QString envelope12 =
            QStringLiteral("@<e:Envelope "
                           "xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Header/><e:Body>"
                           "%1</e:Body></e:Envelope>")
                .arg(QString::fromLatin1(kEcho));
        for (const bool soap12 : {false, true}) {
            const char* version = soap12 ? "SOAP 1.2" : "SOAP 1.1";
            QTest::addRow("%s, plain", version)
                << soap12 << Params{{"Method", "Echo"}, {"InputFile", QLatin1Char('@') + kEcho}}
                << "text"
                << "Ahoj";
            Params withToken = token;
            withToken.insert(QStringLiteral("Method"), QStringLiteral("Echo"));
            withToken.insert(QStringLiteral("RequestData"), QString::fromLatin1(kEcho));
            QTest::addRow("%s, UsernameToken", version) << soap12 << withToken << "user" << kUser;
            QTest::addRow("%s, MTOM", version)
                << soap12
                << Params{{"Method", "Upload"},
                          {"RequestData", kUpload},
                          {"RequestBinaryFile", QStringLiteral("@0123456789")},
                          {"UseMtom", "true"}}
                << "length"
                << "10";
            QTest::addRow("%s, inline binary data, default action", version)
                << soap12
                << Params{{"Method", "Upload"},
                          {"RequestData", kUpload},
                          {"RequestBinaryFile", QStringLiteral("@abc")}}
                << "length"
                << "3";
        }
        QTest::newRow("envelope of the user, ticket beside")
            << false
            << Params{{"Method", "Echo"},
                      {"InputFile", envelope12},
                      {"TicketData", QStringLiteral("<t:Ticket xmlns:t=\"urn:t\">A</t:Ticket>")}}
            << "text"
            << "Ahoj";
    }

    // The peer accepts only requests with the right Action, To, a fresh MessageID and an
    // anonymous ReplyTo, and answers with RelatesTo naming the request's MessageID (which the
    // library checks).
    void callsSucceed() {
        QFETCH(bool, soap12);
        QFETCH(Params, params);
        QFETCH(QString, element);
        QFETCH(QString, value);
        QVERIFY(Use(soap12, true));
        const QString output = folders_.WorkPath(QStringLiteral("answer.xml"));
        params.insert(QStringLiteral("OutputFile"), output);
        const Outcome outcome = client_->Call(Resolve(params));
        QVERIFY2(outcome.ok, outcome.Describe() + "\n" + peer_->Log().toUtf8());
        const QByteArray answer = ReadFile(output);
        QCOMPARE(Element(answer, element), value);
        QVERIFY2(answer.contains("RelatesTo"), answer);
    }

    // The template of the whole envelope holds Action and ReplyTo and says that the call adds the
    // rest; sent as it is, the strict peer accepts it.
    void templateEnvelopeIsAccepted() {
        QVERIFY(Use(true, true));
        const std::unique_ptr<void, quendarix::test::Closer> library(
            dlopen(QUENDARIX_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL));
        QVERIFY2(library, dlerror());
        const auto getTemplate = quendarix::test::Symbol<quendarix::GetRequestTemplateFn>(
            library.get(), quendarix::kGetRequestTemplateName);
        QVERIFY(getTemplate);
        std::int32_t needed = 0;
        getTemplate("AddressingPeer", "Echo", QUENDARIX_TEMPLATE_ENVELOPE, nullptr, 0, &needed);
        QByteArray text(needed, '\0');
        QVERIFY(getTemplate("AddressingPeer", "Echo", QUENDARIX_TEMPLATE_ENVELOPE, text.data(),
                            needed, &needed) != 0);
        text.truncate(needed - 1);
        QVERIFY2(text.contains("<wsa:Action xmlns:wsa=\"http://www.w3.org/2005/08/addressing\" "
                               "soapenv:mustUnderstand=\"1\">urn:wsapeer:echo</wsa:Action>"),
                 text);
        QVERIFY2(text.contains("wsa:MessageID (pokaždé nové urn:uuid)"), text);
        QVERIFY2(!text.contains("<wsa:MessageID") && !text.contains("<wsa:To"), text);
        const Outcome outcome =
            client_->Call({{"Method", "Echo"}, {"InputFile", folders_.File(text)}});
        QVERIFY2(outcome.ok, outcome.Describe() + "\n" + text);
    }

    void refused_data() {
        QTest::addColumn<bool>("soap12");
        QTest::addColumn<bool>("addressing"); // does the description declare it
        QTest::addColumn<Params>("params");
        QTest::addColumn<QString>("reason"); // a part of the peer's fault
        for (const bool soap12 : {false, true}) {
            QTest::addRow("%s, the request without headers", soap12 ? "SOAP 1.2" : "SOAP 1.1")
                << soap12 << false << Params{{"Method", "Echo"}, {"RequestData", kEcho}}
                << "A required header representing a Message Addressing Property is not present";
        }
        QTest::newRow("the user's own MessageID, not a UUID")
            << false << true
            << Params{{"Method", "Echo"},
                      {"RequestData",
                       QStringLiteral("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/"
                                      "envelope/\"><s:Header><a:MessageID xmlns:a=\"http://www.w3."
                                      "org/2005/08/addressing\">message-1</a:MessageID></s:Header>"
                                      "<s:Body>%1</s:Body></s:Envelope>")
                           .arg(QString::fromLatin1(kEcho))}}
            << "A header representing a Message Addressing Property is not valid";
        const QString own = QStringLiteral(
            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Header>%1"
            "</s:Header><s:Body>%2</s:Body></s:Envelope>");
        QTest::newRow("the user's own Action, another operation's")
            << false << true
            << Params{{"Method", "Echo"},
                      {"RequestData",
                       own.arg(QStringLiteral("<a:Action xmlns:a=\"http://www.w3.org/2005/08/"
                                              "addressing\">urn:wsapeer:other</a:Action>"),
                               QString::fromLatin1(kEcho))}}
            << "The [action] cannot be processed at the receiver";
        QTest::newRow("the user's own To, another address")
            << true << true
            << Params{{"Method", "Echo"},
                      {"RequestData",
                       own.arg(QStringLiteral("<a:To xmlns:a=\"http://www.w3.org/2005/08/"
                                              "addressing\">http://elsewhere.example/</a:To>"),
                               QString::fromLatin1(kEcho))}}
            << "A header representing a Message Addressing Property is not valid";
    }

    // The same peer refuses what it cannot accept: the library's old request (no addressing in
    // the description), or a user's own header it finds wrong, which the library leaves alone.
    void refused() {
        QFETCH(bool, soap12);
        QFETCH(bool, addressing);
        QFETCH(Params, params);
        QFETCH(QString, reason);
        QVERIFY(Use(soap12, addressing));
        const Outcome outcome = client_->Call(Resolve(params));
        QVERIFY2(!outcome.ok, "the peer accepted it");
        QCOMPARE(outcome.type, QByteArray("soap-chyba"));
        QVERIFY2(outcome.message.contains(reason), outcome.Describe());
    }
};

QTEST_GUILESS_MAIN(AddressingPeerTest)
#include "test_proxy_addressing_peer.moc"
