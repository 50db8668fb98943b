// Services added from their address: the import room against real servers on 127.0.0.1 (nginx
// over HTTPS with the test certificates, the raw peer for what no real server does), and the
// ImportService export of the built library.

#include "ProxyTestSupport.h"
#include "UserDirs.h"
#include "base/DynamicLibrary.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Wsdl.h"
#include "common/Parameters.h"
#include "import/ServiceImport.h"
#include "quendarix/QuendarixExtensions.h"
#include "template/RequestTemplate.h"

#include <Peers.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <array>
#include <map>
#include <memory>
#include <optional>

using namespace quendarix;
using namespace quendarix::peers;
using quendarix::test::Failure;

namespace {

using Params = std::map<QString, QString>;

// ---- Documents written here

QByteArray WsdlHead(const QByteArray& ns = "urn:calc") {
    // Leaves the root element open; the caller appends the content and "</wsdl:definitions>". The
    // namespace goes into both the tns prefix and targetNamespace, so that "tns:" references point
    // into the same document.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\"\n"
           "    xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\"\n"
           "    xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:tns=\"" +
           ns + "\" targetNamespace=\"" + ns + "\">\n";
}

// A port type and SOAP binding "CalcBinding" with the operations named.
QByteArray Binding(const QByteArrayList& operations = {"Add"}) {
    // The operations are listed twice, in the port type and in the binding, since a WSDL binding
    // refers to the operations of its port type by name.
    QByteArray text = "  <wsdl:portType name=\"CalcPortType\">\n";
    for (const QByteArray& name : operations)
        text += "    <wsdl:operation name=\"" + name + "\"/>\n";
    text += "  </wsdl:portType>\n"
            "  <wsdl:binding name=\"CalcBinding\" type=\"tns:CalcPortType\">\n"
            "    <soap:binding style=\"document\" "
            "transport=\"http://schemas.xmlsoap.org/soap/http\"/>\n";
    // The operation's name becomes part of its soapAction, so "Add" gets "urn:calc#Add".
    for (const QByteArray& name : operations)
        text += "    <wsdl:operation name=\"" + name + "\"><soap:operation soapAction=\"urn:calc#" +
                name +
                "\"/><wsdl:input><soap:body use=\"literal\"/></wsdl:input>"
                "</wsdl:operation>\n";
    return text + "  </wsdl:binding>\n";
}

// The port refers to "tns:CalcBinding", so the WSDL needs Binding() in the same document or in an
// imported one. The location is just data here: no test in this class calls the service.
QByteArray Service(const QByteArray& name) {
    return "  <wsdl:service name=\"" + name +
           "\">\n    <wsdl:port name=\"CalcPort\" binding=\"tns:CalcBinding\">"
           "<soap:address location=\"https://127.0.0.1/calc\"/></wsdl:port>\n"
           "  </wsdl:service>\n";
}

// The references are complete elements, as Include and Import return them, and are put in
// unescaped.
QByteArray SchemaImports(const QByteArrayList& references) {
    QByteArray text = "  <wsdl:types>\n    <xs:schema targetNamespace=\"urn:calc\">\n";
    for (const QByteArray& reference : references)
        text += "      " + reference + "\n";
    return text + "    </xs:schema>\n  </wsdl:types>\n";
}

// A whole WSDL: imports of other WSDL files, a schema with `references`, the binding and the
// service.
QByteArray Wsdl(const QByteArray& service, const QByteArrayList& wsdlImports,
                const QByteArrayList& references, bool withBinding = true) {
    // The parts can be left out one by one, which makes three kinds of document: a main WSDL with
    // everything, a part without a service, and a WSDL whose binding is in another file or
    // nowhere.
    QByteArray text = WsdlHead();
    for (const QByteArray& location : wsdlImports)
        text += "  <wsdl:import namespace=\"urn:calc\" location=\"" + location + "\"/>\n";
    text += SchemaImports(references);
    if (withBinding)
        text += Binding();
    // An empty name means no service element at all, as in a document that others bring in by
    // wsdl:import.
    if (!service.isEmpty())
        text += Service(service);
    return text + "</wsdl:definitions>\n";
}

QByteArray Schema(const QByteArray& ns, const QByteArrayList& references,
                  const QByteArray& typeName) {
    // The type name makes the documents distinguishable, so a test can tell from a local copy
    // which one was fetched.
    QByteArray text = "<?xml version=\"1.0\"?>\n<xs:schema "
                      "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"" +
                      ns + "\">\n";
    for (const QByteArray& reference : references)
        text += "  " + reference + "\n";
    return text + "  <xs:simpleType name=\"" + typeName +
           "\"><xs:restriction base=\"xs:string\"/></xs:simpleType>\n</xs:schema>\n";
}

// The location is put into the attribute as it stands, so callers can pass character references,
// spaces or broken addresses on purpose. The same holds for Import.
QByteArray Include(const QByteArray& location) {
    return "<xs:include schemaLocation=\"" + location + "\"/>";
}
QByteArray Import(const QByteArray& location) {
    // The namespace is always "urn:other", even for a schema whose target is "urn:common" or
    // "urn:msg". The import is expected to follow the location without comparing the two.
    return "<xs:import namespace=\"urn:other\" schemaLocation=\"" + location + "\"/>";
}

// Standard schemas as services name them, by their internet addresses: {namespace, location}.
const std::vector<std::pair<QByteArray, QByteArray>>& StandardImports() {
    // Built on the first call and returned by reference afterwards. The order matters:
    // standardSchemasAreBuiltIn compares the locations in the written file with this list from
    // first to last.
    static const std::vector<std::pair<QByteArray, QByteArray>> imports{
        {"http://schemas.xmlsoap.org/soap/encoding/", "http://schemas.xmlsoap.org/soap/encoding/"},
        {"http://www.w3.org/XML/1998/namespace", "http://www.w3.org/2001/xml.xsd"},
        {"http://www.w3.org/2000/09/xmldsig#",
         "http://www.w3.org/TR/xmldsig-core/xmldsig-core-schema.xsd"},
        {"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd",
         "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd"},
        {"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd",
         "https://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd"},
        {"http://www.w3.org/2005/08/addressing",
         "http://www.w3.org/2006/03/addressing/ws-addr.xsd"},
        {"http://www.w3.org/2004/08/xop/include", "http://www.w3.org/2004/08/xop/include"},
        {"http://www.w3.org/2005/05/xmlmime", "http://www.w3.org/2005/05/xmlmime"},
    };
    return imports;
}

// A document/literal WSDL whose schema imports every standard schema above by its address (and
// the SOAP encoding also by a wsdl:import), and uses their components, with `references` added.
QByteArray StandardWsdl(const QByteArrayList& references = {}) {
    QByteArray text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\"\n"
        "    xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\"\n"
        "    xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:tns=\"urn:calc\"\n"
        "    xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\"\n"
        "    xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"\n"
        "    xmlns:wsa=\"http://www.w3.org/2005/08/addressing\" targetNamespace=\"urn:calc\">\n"
        "  <wsdl:import namespace=\"http://schemas.xmlsoap.org/soap/encoding/\"\n"
        "      location=\"http://schemas.xmlsoap.org/soap/encoding/\"/>\n"
        "  <wsdl:types>\n"
        "    <xs:schema targetNamespace=\"urn:calc\" elementFormDefault=\"qualified\">\n";
    // Written in the order of the list and before the added references, which is the order the
    // test expects to read back.
    for (const auto& [ns, location] : StandardImports())
        text += "      <xs:import namespace=\"" + ns + "\" schemaLocation=\"" + location + "\"/>\n";
    for (const QByteArray& reference : references)
        text += "      " + reference + "\n";
    // Types and elements of three standard schemas are used here. An import that merely ignored
    // those schemas would leave the request template without their definitions.
    text += "      <xs:element name=\"Add\"><xs:complexType><xs:sequence>\n"
            "        <xs:element name=\"Amount\" type=\"soapenc:int\"/>\n"
            "        <xs:element ref=\"ds:Signature\"/>\n"
            "        <xs:element name=\"ReplyTo\" type=\"wsa:EndpointReferenceType\"/>\n"
            "      </xs:sequence></xs:complexType></xs:element>\n"
            "    </xs:schema>\n"
            "  </wsdl:types>\n"
            "  <wsdl:message name=\"AddRequest\"><wsdl:part name=\"in\" element=\"tns:Add\"/>"
            "</wsdl:message>\n"
            "  <wsdl:portType name=\"CalcPortType\"><wsdl:operation name=\"Add\">"
            "<wsdl:input message=\"tns:AddRequest\"/></wsdl:operation></wsdl:portType>\n";
    // Binding() starts with a port type that has no messages. This document has its own with a
    // message, so everything before the binding element is cut off to avoid two port types of one
    // name.
    return text + Binding().mid(Binding().indexOf("  <wsdl:binding")) + Service("Calculator") +
           "</wsdl:definitions>\n";
}

// A raw HTTP answer with this body.
QByteArray HttpOk(const QByteArray& body) {
    // Content-Length counts bytes, which is what size() gives for a QByteArray. "Connection:
    // close" tells the client to open a new connection for the next document.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// How often the access log shows a GET of `path`.
int Fetches(const Peer& peer, const QString& path) {
    // The opening quote and the space after the path make the match exact: "/c.xsd" does not count
    // a request for "/c.xsd?x" or "/svc/c.xsd".
    return static_cast<int>(peer.Log().count(QStringLiteral("\"GET %1 ").arg(path)));
}

// The location attributes of imports and includes in a document.
QStringList Locations(const QString& file) {
    QFile in(file);
    // The marker is returned instead of an empty list, so an unreadable file cannot pass as one
    // without locations.
    if (!in.open(QIODevice::ReadOnly))
        return {QStringLiteral("(unreadable)")};
    QStringList found;
    QXmlStreamReader reader(&in);
    while (!reader.atEnd()) {
        // Start elements are enough, since the locations are attributes. The reader also ends this
        // loop on an error, which is looked at afterwards.
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = reader.name();
        // name() is the local name without prefix, so WSDL and schema elements match whatever
        // prefix a document uses.
        if (name == u"import" || name == u"include" || name == u"redefine") {
            // WSDL imports use "location", schema elements "schemaLocation". The value is copied
            // into a QString because the reader's views do not outlive the next readNext.
            for (const char* attribute : {"location", "schemaLocation"}) {
                if (reader.attributes().hasAttribute(QLatin1String(attribute)))
                    found << reader.attributes().value(QLatin1String(attribute)).toString();
            }
        }
    }
    // A copy that is not well-formed adds an entry that cannot equal a file name, so comparisons
    // of the list fail instead of passing on the part read so far.
    if (reader.hasError())
        found << QStringLiteral("(not well-formed: %1)").arg(reader.errorString());
    return found;
}

// Every failure of an import ends with this sentence, and has it once.
bool EndsOnceWithNothingAdded(const QString& message) {
    // Both conditions are needed: the ending alone would accept a message to which the sentence
    // was added twice on its way through the layers.
    return message.endsWith(QStringLiteral(" Nic nebylo přidáno.")) &&
           message.count(QStringLiteral("Nic nebylo přidáno")) == 1;
}

// A safe local name: plain characters, no leading dot, no folder, not too long.
bool IsSafeName(const QString& name) {
    // One leading character and up to 99 more give a length of 1 to 100. "msg-part.xsd" matches;
    // ".hidden.xsd" fails on its first character and "a/b" on the slash. The expression is
    // compiled once.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,99}$"));
    return safe.match(name).hasMatch();
}

} // namespace

// Tests call Run, which executes the import in this process, or load the built library and call
// its exports. Afterwards CheckNothingLeft or CheckService looks at the services folder. init
// empties that folder before each row, so a row cannot see what another one committed.
class ImportTest : public QObject {
    Q_OBJECT

    QTemporaryDir work_;
    // Created in initTestCase and handed to the peers as a plain pointer, so it has to outlive
    // them; they are local to the test functions.
    std::unique_ptr<TestCertificates> certificates_;

    // Just the path. The folder does not exist after init, so most tests also rely on the import
    // to create it.
    [[nodiscard]] QString Services() const { return work_.filePath(QStringLiteral("services")); }

    // Carries either the result or the three properties of the error. The defaults describe a
    // failure, and ok becomes true only after ImportService has returned.
    struct Outcome {
        bool ok = false;
        QString message;
        QByteArray type;
        std::int32_t code = 0;
        ImportResult result;
        // Returns bytes because QVERIFY2 wants a C string. The temporary lives until the end of
        // the statement that uses it.
        [[nodiscard]] QByteArray Describe() const {
            return (message + " | " + QString::fromUtf8(type)).toUtf8();
        }
    };

    // The import room with these parameters (the test's CA trusted unless they say otherwise).
    Outcome Run(const QString& url, Params params = {}, const ImportLimits& limits = {},
                bool replace = false, const QStringList& allowed = {}) {
        Parameters parameters;
        // The default keeps a hanging server from stalling the run. A test that passes its own
        // "Timeout", such as "2", is left alone.
        if (params.find(QStringLiteral("Timeout")) == params.end())
            params[QStringLiteral("Timeout")] = QStringLiteral("30");
        for (const auto& [name, value] : params)
            parameters.Set(name.toStdString(), value.toStdString());
        ImportOptions options;
        options.servicesFolder = Services().toStdString();
        options.replace = replace;
        options.limits = limits;
        // Addresses are handed over as complete texts, so a test allows exactly the documents it
        // names and not a whole server.
        for (const QString& address : allowed)
            options.allowedElsewhere.insert(address.toStdString());
        Outcome outcome;
        // Only LibraryError is turned into an Outcome. Another exception leaves this function and
        // is not mistaken for an expected refusal.
        try {
            outcome.result = ImportService(url.toStdString(), parameters, options);
            outcome.ok = true;
        } catch (const LibraryError& error) {
            outcome.message = QString::fromUtf8(error.what());
            outcome.type = QByteArray::fromStdString(error.type);
            outcome.code = error.code;
        }
        return outcome;
    }

    // Everything in the services folder, hidden entries included, relative to it.
    [[nodiscard]] QStringList Entries() const {
        // Hidden and system entries are asked for, so that a temporary folder left by a failed
        // import would show up. A missing services folder gives an empty list.
        QStringList entries;
        QDirIterator it(Services(),
                        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << QDir(Services()).relativeFilePath(it.next());
        // The iterator follows the order of the file system; sorting makes the list comparable
        // with a literal one.
        entries.sort();
        return entries;
    }

    // The committed service: every file a safe plain name, every location one of them, and the
    // catalogue's reader lists the interfaces of its main file.
    void CheckService(const QString& name, QStringList* interfaces = nullptr) {
        // A failed QVERIFY here returns from this helper only. Qt Test still records the failure,
        // but the caller goes on, and its `interfaces` list stays as it was.
        const QDir folder(Services() + QLatin1Char('/') + name);
        QVERIFY2(folder.exists(), qPrintable(Entries().join(',')));
        const QStringList files =
            folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
        // The main file has to be named after the folder, whatever name it had on the server.
        QVERIFY(files.contains(name + QStringLiteral(".wsdl")));
        for (const QString& file : files) {
            // isFile also rules out subfolders, so the documents have to be laid out flat beside
            // each other.
            QVERIFY2(IsSafeName(file) && QFileInfo(folder.filePath(file)).isFile(),
                     qPrintable(file));
            // A location has to equal the name of a file in this folder. A service with standard
            // schemas would not pass, because their internet addresses stay; its test reads the
            // locations itself.
            for (const QString& location : Locations(folder.filePath(file)))
                QVERIFY2(files.contains(location), qPrintable(file + ": " + location));
        }
        QStringList names;
        try {
            // Reads the main file as the catalogue does, which also follows a binding into an
            // imported WSDL. An exception is turned into a test failure here, with its text.
            for (const Interface& item : wsdl::ReadInterfaces(
                     folder.filePath(name + QStringLiteral(".wsdl")).toStdString()))
                names << QString::fromStdString(item.name);
        } catch (const LibraryError& error) {
            QFAIL(error.what());
        }
        QVERIFY(!names.isEmpty());
        // Filled in only after all checks have passed; callers that do not need the names pass
        // nothing.
        if (interfaces != nullptr)
            *interfaces = names;
    }

    // Shared by the refusals: the call failed, its message ends as agreed, and the services folder
    // has no entry, hidden ones included. It fits only tests that start with an empty folder.
    void CheckNothingLeft(const Outcome& outcome) {
        QVERIFY2(!outcome.ok, "the import succeeded");
        QVERIFY2(EndsOnceWithNothingAdded(outcome.message), outcome.Describe());
        QVERIFY2(Entries().isEmpty(), qPrintable(Entries().join(',')));
    }

private slots:
    void initTestCase() {
        QVERIFY(work_.isValid());
        // Made once for the whole run, because all peers can present certificates of the same test
        // CA.
        certificates_ = std::make_unique<TestCertificates>();
        QVERIFY2(certificates_->IsValid(), qPrintable(certificates_->Error()));
    }

    // Qt Test calls this before each data row, not just before each function.
    void init() {
        // Set again every time because tlsAsInCalls removes the variable for some of its rows.
        qputenv("SSL_CERT_FILE", certificates_->CaFile().toUtf8());
        QDir(Services()).removeRecursively();
    }

    // Takes back what init set in the environment of this process.
    void cleanupTestCase() { qunsetenv("SSL_CERT_FILE"); }

    // ---- Nested relative and absolute imports and includes over HTTPS ------------------------

    void nestedImportsAreFetchedOnceAndRewritten() {
        // A second server holds schemas that the first names by absolute address.
        NginxPeer common(
            {.tls = TlsMode::Any,
             .certificates = certificates_.get(),
             .answers = {
                 {"/common/types.xsd", Schema("urn:common", {Include("inner.xsd")}, "Money")},
                 {"/common/inner.xsd", Schema("urn:common", {}, "Currency")}}});
        QVERIFY2(common.IsRunning(), qPrintable(common.Error()));
        // The address contains the port of the running server, so this server has to be started
        // before the documents that name it can be written.
        const QByteArray types = common.Url(QStringLiteral("/common/types.xsd")).toUtf8();
        NginxPeer service(
            {.tls = TlsMode::Any,
             .certificates = certificates_.get(),
             .answers = {
                 {"/svc/Calc.wsdl", Wsdl("Calculator", {"parts/binding.wsdl"},
                                         {Import(types), Include("/svc/local.xsd")}, false)},
                 {"/svc/parts/binding.wsdl",
                  Wsdl({}, {"../Calc.wsdl"}, {Import("../schemas/msg.xsd#fragment")})},
                 {"/svc/local.xsd", Schema("urn:calc", {}, "Local")},
                 {"/svc/schemas/msg.xsd",
                  Schema("urn:msg",
                         {Include("msg-part.xsd"), Import(types),
                          "<xs:redefine schemaLocation=\" ./msg-base.xsd \"/>"},
                         "Message")},
                 {"/svc/schemas/msg-part.xsd", Schema("urn:msg", {Include("msg.xsd")}, "Part")},
                 {"/svc/schemas/msg-base.xsd", Schema("urn:msg", {}, "Base")},
             }});
        // Eight documents in all. Calc.wsdl names binding.wsdl, types.xsd and local.xsd;
        // binding.wsdl names Calc.wsdl again and msg.xsd; msg.xsd names its part, its base and
        // types.xsd; types.xsd names inner.xsd. Relative, root-relative and absolute addresses, a
        // fragment and spaces around a location all have to resolve to the right one.
        QVERIFY2(service.IsRunning(), qPrintable(service.Error()));

        // The other server's documents wait for consent, one level at a time: each refusal names
        // those found so far, and none of them is fetched before it is allowed.
        const QString typesAddress = common.Url(QStringLiteral("/common/types.xsd"));
        // inner.xsd is named relatively by types.xsd. It still is on the other server, so it needs
        // a consent of its own.
        const QString innerAddress = common.Url(QStringLiteral("/common/inner.xsd"));
        Outcome outcome = Run(service.Url(QStringLiteral("/svc/Calc.wsdl")));
        CheckNothingLeft(outcome);
        // The second address cannot be in this message: it stands in types.xsd, which has not been
        // read at this point.
        QVERIFY2(outcome.message.contains(typesAddress) && !outcome.message.contains(innerAddress),
                 outcome.Describe());
        QCOMPARE(Fetches(common, QStringLiteral("/common/types.xsd")), 0);
        // With types.xsd allowed, the import gets one level further and stops at the next document
        // of that server.
        outcome = Run(service.Url(QStringLiteral("/svc/Calc.wsdl")), {}, {}, false, {typesAddress});
        CheckNothingLeft(outcome);
        QVERIFY2(outcome.message.contains(innerAddress), outcome.Describe());
        QCOMPARE(Fetches(common, QStringLiteral("/common/inner.xsd")), 0);
        outcome = Run(service.Url(QStringLiteral("/svc/Calc.wsdl")), {}, {}, false,
                      {typesAddress, innerAddress});
        QVERIFY2(outcome.ok, outcome.Describe());
        QCOMPARE(QString::fromStdString(outcome.result.name), QStringLiteral("Calculator"));
        // Six documents of the service and two of the other server, although several are named
        // more than once.
        QCOMPARE(outcome.result.files, std::size_t{8});
        QCOMPARE(outcome.result.interfaces, std::vector<std::string>{"Calculator"});
        QStringList interfaces;
        CheckService(QStringLiteral("Calculator"), &interfaces);
        QCOMPARE(interfaces, QStringList{QStringLiteral("Calculator")});
        // No entry may begin with a dot, which is how something left from the preparation would
        // look.
        QCOMPARE(Entries().filter(QRegularExpression(QStringLiteral("^\\."))), QStringList{});
        // Folders of the server such as "parts" and "schemas" are gone; the copies keep just their
        // last names, and Calc.wsdl is called after the service.
        QCOMPARE(
            QDir(Services() + QStringLiteral("/Calculator")).entryList(QDir::Files, QDir::Name),
            (QStringList{"Calculator.wsdl", "binding.wsdl", "inner.xsd", "local.xsd",
                         "msg-base.xsd", "msg-part.xsd", "msg.xsd", "types.xsd"}));
        // Each document once per attempt (three), although several name it and some name each
        // other; the other server's as often as they were allowed.
        for (const QString path :
             {"/svc/Calc.wsdl", "/svc/parts/binding.wsdl", "/svc/local.xsd", "/svc/schemas/msg.xsd",
              "/svc/schemas/msg-part.xsd", "/svc/schemas/msg-base.xsd"})
            QVERIFY2(Fetches(service, path) == 3, qPrintable(path + service.Log()));
        // types.xsd was allowed in the second and third attempt, inner.xsd in the third alone.
        QCOMPARE(Fetches(common, QStringLiteral("/common/types.xsd")), 2);
        QCOMPARE(Fetches(common, QStringLiteral("/common/inner.xsd")), 1);
        // The content came across: the schema's type is in its local copy.
        QFile inner(Services() + QStringLiteral("/Calculator/inner.xsd"));
        // The names of the files say nothing about their content, so one copy from the far end of
        // the chain is opened and its type looked for.
        QVERIFY(inner.open(QIODevice::ReadOnly));
        QVERIFY(inner.readAll().contains("name=\"Currency\""));
    }

    // ---- Standard schemas by their internet addresses, offline ---------------------------------

    // The schemas every toolkit knows (SOAP encoding, xml.xsd, XML-DSig, WS-Security,
    // WS-Addressing, XOP and xmime) are not fetched from the internet, even when allowed: the
    // import, the catalogue and the template take them as built in, and their locations stay as
    // written.
    void standardSchemasAreBuiltIn() {
        NginxPeer service({.tls = TlsMode::Any,
                           .certificates = certificates_.get(),
                           .answers = {{"/svc/Calc.wsdl", StandardWsdl({Include("local.xsd")})},
                                       {"/svc/local.xsd", Schema("urn:calc", {}, "Local")}}});
        QVERIFY2(service.IsRunning(), qPrintable(service.Error()));
        // All standard addresses, used twice: as the consent given in the second round and as the
        // locations expected in the written file.
        QStringList everything;
        for (const auto& [ns, location] : StandardImports())
            everything << QString::fromUtf8(location);
        // Allowing the addresses must change nothing. If consent led to a fetch, the second round
        // would count more files or fail where there is no internet.
        for (const QStringList& allowed : {QStringList{}, everything}) {
            // The second round would otherwise be refused because the service of the first is
            // there already.
            QDir(Services()).removeRecursively();
            const Outcome outcome =
                Run(service.Url(QStringLiteral("/svc/Calc.wsdl")), {}, {}, false, allowed);
            QVERIFY2(outcome.ok, outcome.Describe());
            QCOMPARE(outcome.result.files, std::size_t{2}); // nothing from the internet
            QCOMPARE(outcome.result.interfaces, std::vector<std::string>{"Calculator"});
        }
        const QString main = Services() + QStringLiteral("/Calculator/Calculator.wsdl");
        // Ten locations in document order: the wsdl:import of the SOAP encoding, the eight schema
        // imports, and the service's own schema under its local name.
        QStringList expected{QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/")};
        expected << everything << QStringLiteral("local.xsd");
        QCOMPARE(Locations(main), expected);

        const Catalogue catalogue = Catalogue::Load({Services().toStdString()});
        // Skipped has to be empty, so the unfetched addresses do not make the catalogue leave the
        // file out.
        QCOMPARE(catalogue.Skipped().size(), std::size_t{0});
        QCOMPARE(catalogue.Interfaces().size(), std::size_t{1});
        const Interface& calculator = catalogue.Find("Calculator");
        QCOMPARE(calculator.operations.size(), std::size_t{1});
        std::string text;
        try {
            // Writing the request template is the last reader of the service. It needs the element
            // and the types from the standard schemas, not just their addresses.
            text = templates::WriteRequestTemplate(calculator, calculator.operations.front(), {});
        } catch (const LibraryError& error) {
            QFAIL(error.what());
        }
        const QString written = QString::fromStdString(text);
        // The parameter, the signature and the reply address have to be there, with notes saying
        // that a standard schema was used.
        for (const QString part :
             {"Amount>", ":Signature", ":ReplyTo>", "standardního schématu XML-DSig",
              "standardního schématu WS-Addressing"})
            QVERIFY2(written.contains(part), qPrintable(part + QLatin1Char('\n') + written));
        // These are the beginnings of remarks about unread imports and definitions not found. None
        // may appear, because the built-in schemas count as read.
        for (const QString part : {"Nepřečtené importy", "neobsahuje", "nepodařilo najít"})
            QVERIFY2(!written.contains(part), qPrintable(part + QLatin1Char('\n') + written));
    }

    // Any other document that cannot be fetched still fails the import, with its own text: on
    // another server (not allowed, or allowed and unreachable), or a standard schema's copy that
    // the service names on its own server but does not serve.
    void unreachableImportsStillFail_data() {
        QTest::addColumn<QByteArray>("reference"); // %1: an address where nothing listens
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("text");
        // Without consent the address is not contacted at all, so the error is one of the
        // catalogue. With consent, as in the next row, the same address gives a connection error.
        QTest::newRow("another server")
            << QByteArray("<xs:import namespace=\"urn:other\" schemaLocation=\"%1\"/>") << false
            << QByteArray("katalog-chyba") << QStringLiteral("na jiném serveru");
        QTest::newRow("another server, allowed, nobody there")
            << QByteArray("<xs:import namespace=\"urn:other\" schemaLocation=\"%1\"/>") << true
            << QByteArray("spojeni-chyba") << QStringLiteral("nelze připojit");
        QTest::newRow("an include on another server")
            << QByteArray("<xs:include schemaLocation=\"%1\"/>") << false
            << QByteArray("katalog-chyba") << QStringLiteral("na jiném serveru");
        // The namespace is a standard one, but the location is relative and so belongs to the
        // service's server. It is asked for there, and the server's 404 ends the import.
        QTest::newRow("a standard schema's copy missing on the service's server")
            << QByteArray("<xs:import namespace=\"http://www.w3.org/2000/09/xmldsig#\" "
                          "schemaLocation=\"xmldsig.xsd\"/>")
            << false << QByteArray("http-chyba") << QStringLiteral("404");
    }

    void unreachableImportsStillFail() {
        QFETCH(QByteArray, reference);
        QFETCH(bool, allowed);
        QFETCH(QByteArray, type);
        QFETCH(QString, text);
        // FreePort gives a port without a listener, so an allowed address fails quickly with a
        // refused connection.
        const QString nowhere =
            QStringLiteral("http://127.0.0.1:%1/other/types.xsd").arg(FreePort());
        NginxPeer service(
            {.tls = TlsMode::Any,
             .certificates = certificates_.get(),
             .answers = {
                 {"/svc/Calc.wsdl", StandardWsdl({reference.replace("%1", nowhere.toUtf8())})}}});
        QVERIFY2(service.IsRunning(), qPrintable(service.Error()));
        // The consent names the complete address of the document, the same text that was written
        // into the WSDL.
        const Outcome outcome = Run(service.Url(QStringLiteral("/svc/Calc.wsdl")), {}, {}, false,
                                    allowed ? QStringList{nowhere} : QStringList{});
        CheckNothingLeft(outcome);
        QCOMPARE(outcome.type, type);
        QVERIFY2(outcome.message.contains(text), outcome.Describe());
    }

    // ---- Refused schemes ----------------------------------------------------------------------

    void refusedSchemes_data() {
        QTest::addColumn<QString>("url");         // empty: the server's document
        QTest::addColumn<QByteArray>("location"); // in the server's document
        QTest::addColumn<QByteArray>("type");
        // The address is typed by the user, so a wrong scheme is an input error. The rows with a
        // location take theirs from the served document, which makes it a catalogue error.
        QTest::newRow("file: address")
            << "file:///etc/passwd" << QByteArray() << QByteArray("vstup-chyba");
        QTest::newRow("ftp: address")
            << "ftp://127.0.0.1/Calc.wsdl" << QByteArray() << QByteArray("vstup-chyba");
        QTest::newRow("no scheme")
            << "127.0.0.1/Calc.wsdl" << QByteArray() << QByteArray("vstup-chyba");
        QTest::newRow("file: location")
            << QString() << QByteArray("file:///etc/passwd") << QByteArray("katalog-chyba");
        // Schemes are compared without regard to case, and "//" is not needed to make an address a
        // file address.
        QTest::newRow("FILE: location")
            << QString() << QByteArray("FILE:/etc/hosts") << QByteArray("katalog-chyba");
        QTest::newRow("ftp: location")
            << QString() << QByteArray("ftp://127.0.0.1/x.xsd") << QByteArray("katalog-chyba");
        // "C:" looks like a scheme. Treated as a relative name it would be asked for on the
        // server, so it has to be refused as well.
        QTest::newRow("drive letter")
            << QString() << QByteArray("C:\\schemas\\x.xsd") << QByteArray("katalog-chyba");
    }

    void refusedSchemes() {
        QFETCH(QString, url);
        QFETCH(QByteArray, location);
        QFETCH(QByteArray, type);
        // Started for the rows with an address of their own too, where it is simply not asked.
        RawPeer peer({.answers = {HttpOk(Wsdl("Calculator", {}, {Import(location)}))}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        const Outcome outcome = Run(url.isEmpty() ? peer.Url(QStringLiteral("/Calc.wsdl")) : url);
        CheckNothingLeft(outcome);
        QCOMPARE(outcome.type, type);
        QVERIFY2(outcome.message.contains(QStringLiteral("http://")), outcome.Describe());
        if (!location.isEmpty()) {
            QVERIFY2(outcome.message.contains(QString::fromUtf8(location)), outcome.Describe());
            // The main document had to be fetched to find the location. A second request would
            // mean that the refused address had been tried on this server.
            QCOMPARE(peer.Requests().size(), std::size_t{1}); // the main document only
        }
    }

    // ---- Bounds --------------------------------------------------------------------------------

    void bounds_data() {
        QTest::addColumn<QByteArrayList>("schemas"); // each included by the main WSDL
        QTest::addColumn<qulonglong>("maxFileBytes");
        QTest::addColumn<qulonglong>("maxTotalBytes");
        QTest::addColumn<qulonglong>("maxFiles");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("text");
        // The XML comment of 20,000 letters makes this file larger than the bound of 8192, while
        // its schema content stays trivial.
        const QByteArray big =
            Schema("urn:calc", {}, "Big")
                .replace("</xs:schema>", "<!--" + QByteArray(20000, 'x') + "--></xs:schema>");
        const QByteArray small = Schema("urn:calc", {}, "Small");
        // Slightly more than 1000 bytes: one is far below 8192, but three together exceed the
        // total of 3000.
        const QByteArray medium =
            Schema("urn:calc", {}, "Medium")
                .replace("</xs:schema>", "<!--" + QByteArray(1000, 'x') + "--></xs:schema>");
        // The small file comes first, so the bound is met after a document has already been
        // accepted, and that one must not be left behind.
        QTest::newRow("one file over the file bound")
            << QByteArrayList{small, big} << qulonglong{8192} << qulonglong{1 << 20}
            << qulonglong{10} << QByteArray("velikost-zpravy") << QStringLiteral("8192 bajtů");
        QTest::newRow("all files over the total bound")
            << QByteArrayList{medium, medium, medium} << qulonglong{8192} << qulonglong{3000}
            << qulonglong{10} << QByteArray("velikost-zpravy") << QStringLiteral("3000 bajtů");
        // What is written is bounded too: each '"' of an attribute quoted with '\'' is written
        // as "&quot;", six times what was fetched.
        const auto quotes = [](int count) {
            // The quotes are legal as they stand because the attribute is delimited by
            // apostrophes. They grow only when the copy is written with double quotes.
            return Schema("urn:calc",
                          {"<xs:annotation><xs:appinfo source='" + QByteArray(count, '"') +
                           "'/></xs:annotation>"},
                          "Quoted");
        };
        // 2000 quotes are fetched as about 2 KB and pass. The copy needs at least 2000 × 6 =
        // 12,000 bytes, more than the 8192 allowed.
        QTest::newRow("one copy over the file bound")
            << QByteArrayList{small, quotes(2000)} << qulonglong{8192} << qulonglong{1 << 20}
            << qulonglong{10} << QByteArray("velikost-zpravy") << QStringLiteral("8192 bajtů");
        // One copy takes 600 × 6 = 3600 bytes plus its markup and fits into 8192. Three make at
        // least 10,800 and break the total of 6000.
        QTest::newRow("all copies over the total bound")
            << QByteArrayList{quotes(600), quotes(600), quotes(600)} << qulonglong{8192}
            << qulonglong{6000} << qulonglong{10} << QByteArray("velikost-zpravy")
            << QStringLiteral("6000 bajtů");
        // Four schemas and the main WSDL would be five documents against a limit of three.
        QTest::newRow("too many files")
            << QByteArrayList{small, small, small, small} << qulonglong{8192} << qulonglong{1 << 20}
            << qulonglong{3} << QByteArray("katalog-chyba") << QStringLiteral("více než 3 souborů");
    }

    void bounds() {
        QFETCH(QByteArrayList, schemas);
        QFETCH(qulonglong, maxFileBytes);
        QFETCH(qulonglong, maxTotalBytes);
        QFETCH(qulonglong, maxFiles);
        QFETCH(QByteArray, type);
        QFETCH(QString, text);
        std::vector<CannedAnswer> answers;
        QByteArrayList references;
        // The names s0.xsd, s1.xsd and so on make separate documents even of equal content, so
        // repeated schemas in a row are counted separately.
        for (qsizetype i = 0; i < schemas.size(); ++i) {
            const QByteArray name = "s" + QByteArray::number(i) + ".xsd";
            references << Include(name);
            answers.push_back({"/" + QString::fromLatin1(name), schemas[i]});
        }
        // The main document comes last because it needs the complete list of references.
        answers.push_back({"/Calc.wsdl", Wsdl("Calculator", {}, references)});
        NginxPeer peer(
            {.tls = TlsMode::Any, .certificates = certificates_.get(), .answers = answers});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        const Outcome outcome = Run(
            peer.Url(QStringLiteral("/Calc.wsdl")), {},
            {.maxFiles = maxFiles, .maxFileBytes = maxFileBytes, .maxTotalBytes = maxTotalBytes});
        CheckNothingLeft(outcome);
        QCOMPARE(outcome.type, type);
        // The text contains the limit itself, so the user learns which of the bounds was met.
        QVERIFY2(outcome.message.contains(text), outcome.Describe());
    }

    // The time-out covers the whole import: a slow schema ends it.
    void timeoutCoversTheWholeImport() {
        // The WSDL arrives at once and the delay is in the schema, so a time-out counted anew for
        // each document would not be noticed with a single slow file at the start.
        NginxPeer peer(
            {.tls = TlsMode::Any,
             .certificates = certificates_.get(),
             .answers = {{"/Calc.wsdl", Wsdl("Calculator", {}, {Include("/slow/10")})}}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        QElapsedTimer timer;
        timer.start();
        const Outcome outcome =
            Run(peer.Url(QStringLiteral("/Calc.wsdl")), {{"Timeout", QStringLiteral("2")}});
        // Six seconds leave room above the 2 s asked for and are well below the 30 s that Run uses
        // by default, so a "Timeout" that was ignored would show.
        QVERIFY2(timer.elapsed() < 6000, QByteArray::number(timer.elapsed()));
        CheckNothingLeft(outcome);
        QCOMPARE(outcome.type, QByteArray("casovy-limit"));
        // The message repeats the user's own limit.
        QVERIFY2(outcome.message.contains(QStringLiteral("2 s")), outcome.Describe());
    }

    // ---- Failures midway and cycles ------------------------------------------------------------

    void droppedConnectionLeavesNothing() {
        const QByteArray schema = Schema("urn:calc", {}, "Cut");
        // The third answer announces 5000 bytes and sends half a schema. The client can tell that
        // the connection ended too early and must not take the part for the document.
        RawPeer peer(
            {.answers = {HttpOk(Wsdl("Calculator", {}, {Include("a.xsd"), Include("b.xsd")})),
                         HttpOk(schema),
                         "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" +
                             schema.left(schema.size() / 2)}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        const Outcome outcome = Run(peer.Url(QStringLiteral("/Calc.wsdl")));
        CheckNothingLeft(outcome);
        QCOMPARE(outcome.type, QByteArray("spojeni-chyba"));
        // All three documents were asked for, so the import had two complete ones in hand when it
        // failed.
        QCOMPARE(peer.Requests().size(), std::size_t{3});
    }

    void cycleEnds() {
        // Cycles of all kinds: a document that names itself, two that name each other, and the
        // same one spelled differently, as "./b.wsdl#again" or "/c.xsd". A walk that compared
        // locations as written would fetch some of them twice.
        NginxPeer peer(
            {.tls = TlsMode::Any,
             .certificates = certificates_.get(),
             .answers = {
                 {"/a.wsdl", Wsdl("Cycle", {"b.wsdl", "a.wsdl"}, {})},
                 {"/b.wsdl", Wsdl({}, {"a.wsdl", "./b.wsdl#again"}, {Include("c.xsd")}, false)},
                 {"/c.xsd",
                  Schema("urn:calc", {Include("c.xsd"), Include("/c.xsd"), Include("d.xsd")}, "C")},
                 {"/d.xsd", Schema("urn:calc", {Include("c.xsd")}, "D")}}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        const Outcome outcome = Run(peer.Url(QStringLiteral("/a.wsdl")));
        QVERIFY2(outcome.ok, outcome.Describe());
        // a.wsdl, b.wsdl, c.xsd and d.xsd, one file for each.
        QCOMPARE(outcome.result.files, std::size_t{4});
        CheckService(QStringLiteral("Cycle"));
        for (const QString path : {"/a.wsdl", "/b.wsdl", "/c.xsd", "/d.xsd"})
            QVERIFY2(Fetches(peer, path) == 1, qPrintable(path + peer.Log()));
        // The main file is stored as Cycle.wsdl, so the reference to "a.wsdl" inside it has to
        // follow the new name.
        QCOMPARE(Locations(Services() + QStringLiteral("/Cycle/Cycle.wsdl")),
                 (QStringList{"b.wsdl", "Cycle.wsdl"}));
    }

    // ---- What the documents name ---------------------------------------------------------------

    void hostileLocations_data() {
        QTest::addColumn<QByteArray>("location");
        // The WSDL is served two folders deep, at /a/b/, so this leads to the root of the server.
        // As a path on the local disk it would leave the service's folder.
        QTest::newRow("parent folders") << QByteArray("../../x.xsd");
        QTest::newRow("absolute path") << QByteArray("/etc/passwd");
        // %2e is a dot and %2F a slash. Whoever decodes them after the check for folders would get
        // the parent folders back.
        QTest::newRow("encoded parent folders") << QByteArray("%2e%2e/%2e%2e/%2e%2e/evil.xsd");
        QTest::newRow("encoded slashes") << QByteArray("..%2F..%2F..%2Fescape.xsd");
        // The name is fine on the server, but the local copy must not begin with a dot.
        QTest::newRow("hidden name") << QByteArray(".hidden.xsd");
        QTest::newRow("dots only") << QByteArray("...");
        // The query belongs to the address that is fetched and must not shape a path on the disk.
        QTest::newRow("query with a path") << QByteArray("s.xsd?name=../../../../tmp/x");
        // 3000 letters are more than common file systems accept for a name, so the local name has
        // to be shortened.
        QTest::newRow("very long name") << QByteArray(3000, 'a') + ".xsd";
        // The same name as the one the main file gets, though another document on the server. The
        // schema must receive a different name and not overwrite the WSDL.
        QTest::newRow("name of the main file") << QByteArray("Calculator.wsdl");
        // The reference becomes a real line feed in the attribute, so this is a location that
        // cannot be an address.
        QTest::newRow("control character") << QByteArray("a&#10;b.xsd");
        QTest::newRow("other characters") << QByteArray("a b\\c:d*?<>|\xc3\xa9.xsd");
    }

    void hostileLocations() {
        QFETCH(QByteArray, location);
        // The answers are given in turn and not by path, so the schema is served wherever the
        // location leads.
        RawPeer peer({.answers = {HttpOk(Wsdl("Calculator", {}, {Include(location)})),
                                  HttpOk(Schema("urn:calc", {}, "Hostile"))}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        // Created beforehand so that the services folder is already in the first listing;
        // otherwise a successful import would change it.
        QVERIFY(QDir().mkpath(Services()));
        const QStringList before =
            QDir(work_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const Outcome outcome = Run(peer.Url(QStringLiteral("/a/b/Calc.wsdl")));
        // Nothing is written outside the services folder, whatever the outcome.
        QCOMPARE(QDir(work_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        // True for the last two rows, whose line feed or space makes the location invalid. The
        // remaining rows have to be imported under harmless local names.
        if (location.contains("&#10;") || location.contains(' ')) {
            CheckNothingLeft(outcome); // not an address
            QCOMPARE(outcome.type, QByteArray("katalog-chyba"));
            return;
        }
        QVERIFY2(outcome.ok, outcome.Describe());
        CheckService(QStringLiteral("Calculator"));
        const QStringList files =
            QDir(Services() + QStringLiteral("/Calculator")).entryList(QDir::Files | QDir::Hidden);
        // Two files for two documents, even where the schema asked for the name of the main file.
        QCOMPARE(files.size(), 2);
        QCOMPARE(Entries().size(), 3); // the folder and its two files
    }

    // ---- Documents on other servers --------------------------------------------------------

    // Another port, a location with an authority only, another scheme of the same server: none
    // is fetched before the caller allows it, and the refusal names each, its query included.
    // "#frag" is the document itself (RFC 3986), not its folder.
    void otherServersAreNotFetchedSilently() {
        // The two schemas are ready to be served, so a fetch without consent would succeed and be
        // noticed in the connection count.
        RawPeer internal({.answers = {HttpOk(Schema("urn:calc", {}, "Inside")),
                                      HttpOk(Schema("urn:calc", {}, "Inside2"))}});
        QVERIFY2(internal.IsRunning(), qPrintable(internal.Error()));
        const QByteArray port = QByteArray::number(internal.Port());
        // A request alone can have an effect on such an address, so asking first and refusing
        // later would be too late. The query has to appear in the message because it shows what
        // would be asked for.
        const QByteArray probe = "http://127.0.0.1:" + port + "/admin?delete=all";
        // Without a scheme the address takes that of the WSDL, so the message shows it completed
        // with "http:".
        const QByteArray authority = "//127.0.0.1:" + port + "/b.xsd";
        // The first answer has both foreign addresses and two fragments, the second just a
        // fragment. The same peer thus serves the refused and the accepted attempt.
        RawPeer peer({.answers = {HttpOk(Wsdl("Calculator", {},
                                              {Import(probe), Import(authority), Include("#types"),
                                               Include(" #again ")})),
                                  HttpOk(Wsdl("Calculator", {}, {Include("#types")}))}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        Outcome outcome = Run(peer.Url(QStringLiteral("/a/Calc.wsdl")));
        CheckNothingLeft(outcome);
        QCOMPARE(outcome.type, QByteArray("katalog-chyba"));
        // Both addresses have to be in a single refusal, so the user can decide about them
        // together.
        QVERIFY2(outcome.message.contains(QString::fromUtf8(probe)) &&
                     outcome.message.contains(QStringLiteral("http://127.0.0.1:") +
                                              QString::fromUtf8(port) + QStringLiteral("/b.xsd")),
                 outcome.Describe());
        // Not even a connection may have been opened to the other port.
        QCOMPARE(internal.Connections(), 0);
        QCOMPARE(peer.Requests().size(), std::size_t{1}); // "#types" is the document itself

        // The same document under its own address and "#frag": one request, one file.
        outcome = Run(peer.Url(QStringLiteral("/a/Calc.wsdl")));
        QVERIFY2(outcome.ok, outcome.Describe());
        // The count covers both attempts, one request for each.
        QCOMPARE(peer.Requests().size(), std::size_t{2});
        QCOMPARE(outcome.result.files, std::size_t{1});
        // The fragment was the document itself, so its location becomes the name of the stored
        // file.
        QCOMPARE(Locations(Services() + QStringLiteral("/Calculator/Calculator.wsdl")),
                 QStringList{QStringLiteral("Calculator.wsdl")});
        QCOMPARE(internal.Connections(), 0);
    }

    // ---- A service that is there already ------------------------------------------------------

    void existingServiceIsReplacedOnlyWhenAsked() {
        const QByteArray first = Wsdl("Calculator", {}, {Include("a.xsd")});
        const QByteArray schema = HttpOk(Schema("urn:calc", {}, "A"));
        // Three imports, each asking for the WSDL and its schema.
        RawPeer peer(
            {.answers = {HttpOk(first), schema, HttpOk(first), schema, HttpOk(first), schema}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        const QString url = peer.Url(QStringLiteral("/Calc.wsdl"));
        QVERIFY2(Run(url).ok, "first import");
        // A file that the import did not write. Its presence later tells an untouched folder from
        // one that was written again.
        const QString marker = Services() + QStringLiteral("/Calculator/mine.txt");
        QFile file(marker);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("kept") == 4);
        file.close();

        const Outcome refused = Run(url);
        QVERIFY(!refused.ok);
        // A name that is taken is something the user can decide about, hence an input error that
        // names the folder.
        QCOMPARE(refused.type, QByteArray("vstup-chyba"));
        QVERIFY2(refused.message.contains(Services() + QStringLiteral("/Calculator")),
                 refused.Describe());
        QVERIFY(QFile::exists(marker));
        // The folder has to be exactly as before, with the added file and without leftovers of the
        // refused attempt.
        QCOMPARE(Entries(), (QStringList{"Calculator", "Calculator/Calculator.wsdl",
                                         "Calculator/a.xsd", "Calculator/mine.txt"}));

        // The fourth argument asks for replacement. The folder is exchanged as a whole, so the
        // added file goes away and does not mix with the new documents.
        const Outcome replaced = Run(url, {}, {}, true);
        QVERIFY2(replaced.ok, replaced.Describe());
        QVERIFY(!QFile::exists(marker));
        QCOMPARE(Entries(),
                 (QStringList{"Calculator", "Calculator/Calculator.wsdl", "Calculator/a.xsd"}));
        CheckService(QStringLiteral("Calculator"));
    }

    // A document that the catalogue cannot use is refused before anything is committed.
    void unusableServiceIsRefused_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("text");
        // A well-formed WSDL with a binding but no service offers nothing to call.
        QTest::newRow("no service") << Wsdl({}, {}, {}) << QStringLiteral("žádné rozhraní");
        // The service points to a binding that no document defines, and the message has to name
        // it.
        QTest::newRow("unknown binding")
            << Wsdl("Calculator", {}, {}, false) << QStringLiteral("CalcBinding");
        QTest::newRow("a schema, not WSDL")
            << Schema("urn:calc", {}, "T") << QStringLiteral("schema");
        // An XML declaration may stand only at the very start, so the one of the WSDL is cut off
        // and the DOCTYPE follows a new one.
        QTest::newRow("DOCTYPE")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"x\">]>") +
                   Wsdl("Calculator", {}, {})
                       .mid(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>").size())
            << QStringLiteral("DOCTYPE");
        QTest::newRow("not XML") << QByteArray("<html><body>Nope") << QStringLiteral("XML");
        // libxml2 compares a start tag's attributes with each other in quadratic time.
        const auto attributes = [](int count, int tags) {
            // Builds one element with `count` distinct attributes, repeats it `tags` times and
            // puts the copies just before the end of a WSDL that is otherwise usable.
            QByteArray tag = "<wsdl:documentation";
            for (int i = 0; i < count; ++i)
                tag += " a" + QByteArray::number(i) + "=''";
            return Wsdl("Calculator", {}, {})
                .replace("</wsdl:definitions>",
                         (tag + "/>").repeated(tags) + "</wsdl:definitions>");
        };
        // One start tag of several hundred kilobytes, which the limit on its length catches.
        QTest::newRow("80,000 attributes in one tag")
            << attributes(80'000, 1) << QStringLiteral("delší než 64 KiB");
        // Each tag has at most 5000 × 9 = 45,000 bytes of attributes, below 64 KiB. Only the limit
        // on their number can refuse it, and without that limit the cost would come a hundred
        // times.
        QTest::newRow("5,000 attributes in each of 100 tags")
            << attributes(5'000, 100) << QStringLiteral("víc než 256");
    }

    void unusableServiceIsRefused() {
        QFETCH(QByteArray, document);
        QFETCH(QString, text);
        RawPeer peer({.answers = {HttpOk(document)}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        const QString url = peer.Url(QStringLiteral("/Calc.wsdl"));
        QElapsedTimer timer;
        timer.start();
        const Outcome outcome = Run(url);
        // A refusal that came only after libxml2 had compared all attributes would take longer
        // than this.
        QVERIFY2(timer.elapsed() < 5000, QByteArray::number(timer.elapsed()));
        CheckNothingLeft(outcome);
        QCOMPARE(outcome.type, QByteArray("katalog-chyba"));
        QVERIFY2(outcome.message.contains(text), outcome.Describe());
        // The user knows the document by its address. The name of the temporary folder it was read
        // from means nothing to them and must not appear.
        QVERIFY2(outcome.message.contains(url) &&
                     !outcome.message.contains(QStringLiteral(".import-")),
                 outcome.Describe());
    }

    void httpFailures_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("not found")
            << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n") << 404
            << QStringLiteral("404");
        // The target is shown in the message so that the user can enter it themselves. The name
        // ends in .invalid, which is reserved and never resolves.
        QTest::newRow("redirect")
            << QByteArray("HTTP/1.1 301 Moved\r\nLocation: https://example.invalid/x.wsdl\r\n"
                          "Content-Length: 0\r\n\r\n")
            << 301 << QStringLiteral("https://example.invalid/x.wsdl");
    }

    void httpFailures() {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, text);
        // The WSDL is fine and the failure comes with the schema, so the message has to name a.xsd
        // and not the address the user entered.
        RawPeer peer({.answers = {HttpOk(Wsdl("Calculator", {}, {Include("a.xsd")})), answer}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        const Outcome outcome = Run(peer.Url(QStringLiteral("/Calc.wsdl")));
        CheckNothingLeft(outcome);
        QCOMPARE(outcome.type, QByteArray("http-chyba"));
        QVERIFY2(outcome.message.contains(text) &&
                     outcome.message.contains(QStringLiteral("a.xsd")),
                 outcome.Describe());
        QCOMPARE(peer.Requests().size(), std::size_t{2}); // the redirect is not followed
        Q_UNUSED(status);
    }

    // Every failure says that nothing was added, once: a failed transfer as well as the import's
    // own refusals, in the room and through the export (which passes the room's text on).
    void everyFailureEndsWithNothingAdded_data() {
        QTest::addColumn<QString>("url");       // %1: the peer's address, or a free port's
        QTest::addColumn<QByteArray>("answer"); // empty: nothing listens
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // The code is the HTTP status when there is one and 0 for the other failures.
        QTest::newRow("nothing listens")
            << "%1/Calc.wsdl" << QByteArray() << QByteArray("spojeni-chyba") << 0
            << QStringLiteral("nelze připojit");
        QTest::newRow("HTTP error status")
            << "%1/Calc.wsdl"
            << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n")
            << QByteArray("http-chyba") << 500 << QStringLiteral("500");
        // This refusal comes from the import itself and already has the closing sentence, so a
        // layer that added it blindly would make it appear twice.
        QTest::newRow("a refused location, whose text ended so already")
            << "%1/Calc.wsdl" << HttpOk(Wsdl("Calc", {"ftp://127.0.0.1/x.wsdl"}, {}))
            << QByteArray("katalog-chyba") << 0 << QStringLiteral("ftp://127.0.0.1/x.wsdl");
        QTest::newRow("an address that is not http")
            << "ftp://127.0.0.1/Calc.wsdl" << QByteArray() << QByteArray("vstup-chyba") << 0
            << QStringLiteral("ftp://");
        QTest::newRow("no address") << "" << QByteArray() << QByteArray("vstup-chyba") << 0
                                    << QStringLiteral("Chybí adresa");
    }

    void everyFailureEndsWithNothingAdded() {
        QFETCH(QString, url);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, type);
        QFETCH(int, code);
        QFETCH(QString, text);
        // Optional because the rows without an answer need an address where nobody listens.
        std::optional<RawPeer> peer;
        if (!answer.isEmpty()) {
            peer.emplace(RawOptions{.answers = {answer}});
            QVERIFY2(peer->IsRunning(), qPrintable(peer->Error()));
        }
        // Without a peer the placeholder becomes a free port. An address without the placeholder
        // stays as it is.
        url.replace(QStringLiteral("%1"),
                    peer ? peer->Url(QString())
                         : QStringLiteral("http://127.0.0.1:%1").arg(FreePort()));

        // First directly in this process, then once more through the library below; both have to
        // agree in type, code and text.
        const Outcome outcome = Run(url);
        CheckNothingLeft(outcome);
        QCOMPARE(outcome.type, type);
        QCOMPARE(outcome.code, code);
        QVERIFY2(outcome.message.contains(text), outcome.Describe());

        // Redirects the user's folders before the library is loaded, so the export does not work
        // on the real ones.
        const plomik::test::UserDirs dirs;
        const plomik::DynamicLibrary library(QUENDARIX_LIBRARY_FILE);
        QVERIFY2(library.IsLoaded(), library.LoadError().c_str());
        const auto import = library.Function<ImportServiceFn>(kImportServiceName);
        const auto getError = library.Function<GetErrorPropertiesFn>("GetErrorProperties");
        if (import == nullptr || getError == nullptr)
            QFAIL("an export is missing");
        std::array<char, 256> names{};
        // The export reports failure as 0 and throws nothing. The last argument, the size needed,
        // is optional and left out here.
        QCOMPARE(import(url.toUtf8().constData(), 0, names.data(),
                        static_cast<std::int32_t>(names.size()), nullptr),
                 0);
        std::array<char, 4096> message{};
        std::array<char, 64> exportedType{};
        std::array<char, 4096> technical{};
        std::array<char, 4096> user{};
        std::int32_t exportedCode = 0;
        std::int32_t additional = 0;
        // Reads the error of the import just made, so no other call to the library may come
        // between the two.
        QVERIFY(getError(message.data(), 4096, exportedType.data(), 64, &exportedCode, &additional,
                         technical.data(), 4096, user.data(), 4096));
        const QString exported = QString::fromUtf8(message.data());
        // The exported text may not have lost the sentence on its way, nor gained it a second
        // time.
        QVERIFY2(EndsOnceWithNothingAdded(exported) && exported.contains(text),
                 qPrintable(exported));
        QCOMPARE(QByteArray(exportedType.data()), type);
        QCOMPARE(exportedCode, code);
    }

    // A fetched document that cannot be read is named as what it was fetched for: a schema (named
    // by xs:include or xs:import) as a schema, a document named by wsdl:import as WSDL.
    void brokenDocumentsAreNamedByKind_data() {
        QTest::addColumn<QByteArray>("document"); // the main WSDL
        QTest::addColumn<QByteArray>("broken");   // the document it names
        QTest::addColumn<QString>("text");
        const QByteArray doctype = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"x\">]><x/>";
        // The start tag is never closed, so the parser fails at the end of the input.
        QTest::newRow("an included schema, not well-formed")
            << Wsdl("Calculator", {}, {Include("a.xsd")}) << QByteArray("<xs:schema")
            << QStringLiteral("Soubor schématu „");
        QTest::newRow("an imported schema with a DOCTYPE")
            << Wsdl("Calculator", {}, {Import("a.xsd")}) << doctype
            << QStringLiteral("Soubor schématu „");
        // The same damage as in the first row, but named by wsdl:import, so the message has to
        // begin with the other kind.
        QTest::newRow("an imported WSDL, not well-formed")
            << Wsdl("Calculator", {"a.wsdl"}, {}) << QByteArray("<wsdl:definitions")
            << QStringLiteral("Soubor WSDL „");
    }

    void brokenDocumentsAreNamedByKind() {
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, broken);
        QFETCH(QString, text);
        RawPeer peer({.answers = {HttpOk(document), HttpOk(broken)}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        const Outcome outcome = Run(peer.Url(QStringLiteral("/Calc.wsdl")));
        CheckNothingLeft(outcome);
        QCOMPARE(outcome.type, QByteArray("katalog-chyba"));
        // The address is compared up to "/a.", which fits both a.xsd and a.wsdl.
        QVERIFY2(outcome.message.startsWith(text) &&
                     outcome.message.contains(peer.Url(QStringLiteral("/a."))),
                 outcome.Describe());
    }

    // ---- TLS and credentials as in calls ------------------------------------------------------

    void tlsAsInCalls_data() {
        QTest::addColumn<bool>("trustCa");
        QTest::addColumn<QString>("allowUntrusted");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("failure"); // empty: the import succeeds
        // The message has to name the setting on the form that would let the connection through.
        QTest::newRow("untrusted certificate refused") << false << ""
                                                       << ""
                                                       << "Neověřovat SSL certifikát";
        QTest::newRow("untrusted certificate allowed") << false << "true"
                                                       << ""
                                                       << "";
        QTest::newRow("trusted, version of the server") << true << ""
                                                        << "Tls13"
                                                        << "";
        // The server speaks TLS 1.3 alone. Insisting on 1.2 must fail although the certificate is
        // accepted.
        QTest::newRow("trusted, version the server lacks") << true << ""
                                                           << "Tls12"
                                                           << "Tls12 (TLS 1.2)";
    }

    void tlsAsInCalls() {
        QFETCH(bool, trustCa);
        QFETCH(QString, allowUntrusted);
        QFETCH(QString, protocol);
        QFETCH(QString, failure);
        NginxPeer peer({.tls = TlsMode::Tls13Only,
                        .certificates = certificates_.get(),
                        .answers = {{"/Calc.wsdl", Wsdl("Calculator", {}, {Include("a.xsd")})},
                                    {"/a.xsd", Schema("urn:calc", {}, "A")}}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        // The peer keeps its certificate, but this process no longer knows the CA that signed it.
        // init sets the variable again for the next row.
        if (!trustCa)
            qunsetenv("SSL_CERT_FILE");
        const Outcome outcome = Run(
            peer.Url(QStringLiteral("/Calc.wsdl")),
            {{"AllowUnstrustedSslCertificate", allowUntrusted}, {"SecurityProtocol", protocol}});
        if (failure.isEmpty()) {
            QVERIFY2(outcome.ok, outcome.Describe());
            CheckService(QStringLiteral("Calculator"));
            return;
        }
        CheckNothingLeft(outcome);
        QCOMPARE(outcome.type, QByteArray("spojeni-chyba"));
        QVERIFY2(outcome.message.contains(failure), outcome.Describe());
    }

    void credentialsWhenTheServerAsks_data() {
        QTest::addColumn<bool>("withPassword");
        QTest::newRow("no credentials") << false;
        QTest::newRow("User and Pwd") << true;
    }

    void credentialsWhenTheServerAsks() {
        QFETCH(bool, withPassword);
        // Made anew for the row and given to the server and, if wanted, to the import, so no
        // password stands in the source.
        const Credentials user = RandomCredentials(QStringLiteral("importer"));
        NginxPeer peer({.tls = TlsMode::Any,
                        .certificates = certificates_.get(),
                        .basicAuth = user,
                        .answers = {{"/Calc.wsdl", Wsdl("Calculator", {}, {Include("a.xsd")})},
                                    {"/a.xsd", Schema("urn:calc", {}, "A")}}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        Params params;
        // Without this the parameters hold no name and no password, and the server's 401 has to
        // reach the user.
        if (withPassword)
            params = {{"User", user.user}, {"Pwd", user.password}};
        const Outcome outcome = Run(peer.Url(QStringLiteral("/Calc.wsdl")), params);
        if (withPassword) {
            QVERIFY2(outcome.ok, outcome.Describe());
            CheckService(QStringLiteral("Calculator"));
        } else {
            CheckNothingLeft(outcome);
            QCOMPARE(outcome.type, QByteArray("http-chyba"));
            // Besides the status the message has to point to the field for the user name, which is
            // what the user can fill in.
            QVERIFY2(outcome.message.contains(QStringLiteral("401")) &&
                         outcome.message.contains(QStringLiteral("Přihlašovací jméno")),
                     outcome.Describe());
        }
    }

    // A document's absolute address on another server gets no credentials, even when that
    // server asks: they go only where the user pointed.
    void credentialsOnlyToTheServiceItself() {
        const Credentials user = RandomCredentials(QStringLiteral("importer"));
        // Both servers accept the same user and password. If the import passed them on, the schema
        // would be served and the import would succeed, so the leak could not go unnoticed.
        NginxPeer other({.tls = TlsMode::Any,
                         .certificates = certificates_.get(),
                         .basicAuth = user,
                         .answers = {{"/a.xsd", Schema("urn:calc", {}, "A")}}});
        QVERIFY2(other.IsRunning(), qPrintable(other.Error()));
        NginxPeer peer(
            {.tls = TlsMode::Any,
             .certificates = certificates_.get(),
             .basicAuth = user,
             .answers = {
                 {"/Calc.wsdl", Wsdl("Calculator", {},
                                     {Include(other.Url(QStringLiteral("/a.xsd")).toUtf8())})}}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        // The address is allowed, so the failure below comes from the missing credentials and not
        // from the missing consent.
        const Outcome outcome = Run(peer.Url(QStringLiteral("/Calc.wsdl")),
                                    {{"User", user.user}, {"Pwd", user.password}}, {}, false,
                                    {other.Url(QStringLiteral("/a.xsd"))});
        CheckNothingLeft(outcome);
        QCOMPARE(outcome.type, QByteArray("http-chyba"));
        QVERIFY2(outcome.message.contains(other.Url(QStringLiteral("/a.xsd"))), outcome.Describe());
        // nginx says so in its error log when a request came without credentials.
        QVERIFY2(other.Log().contains(QStringLiteral("no user/password was provided")),
                 qPrintable(other.Log()));
    }

    // ---- The export of the built library ------------------------------------------------------

    void theExport() {
        // Set up before the library is loaded, so that it finds the temporary folders.
        const plomik::test::UserDirs dirs;
        const plomik::DynamicLibrary library(QUENDARIX_LIBRARY_FILE);
        QVERIFY2(library.IsLoaded(), library.LoadError().c_str());
        const auto import = library.Function<ImportServiceFn>(kImportServiceName);
        const auto getError = library.Function<GetErrorFn>("GetError");
        QVERIFY(import != nullptr && getError != nullptr);
        // The buffer starts out as zeros, so an error that was never written gives an empty text
        // and fails the checks.
        const auto lastError = [&] {
            std::array<char, 2048> text{};
            if (getError != nullptr)
                getError(text.data(), static_cast<std::int32_t>(text.size()));
            return QString::fromUtf8(text.data());
        };
        const QString services = dirs.ConfigHome() + QStringLiteral("/Brelim/services");

        // Two services in one WSDL: the folder is named after the first, and both names are handed
        // back.
        RawPeer peer({.answers = {HttpOk(WsdlHead() + Binding() + Service("Alpha") +
                                         Service("Beta") + "</wsdl:definitions>")}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        const QByteArray url = peer.Url(QStringLiteral("/Calc.wsdl")).toUtf8();

        // The list does not fit: nothing is committed, the size needed is told.
        std::array<char, 64> buffer{};
        // Starts at 0, so the value checked below must come from the export.
        std::int32_t needed = 0;
        // The buffer is said to be 5 bytes long although it has 64. The call has to respect the
        // number it is told.
        QCOMPARE(import(url.constData(), 0, buffer.data(), 5, &needed), 0);
        QCOMPARE(needed, 11); // "Alpha,Beta" and its zero
        // The first byte is zero: no part of the list is given that could be taken for the whole.
        QCOMPARE(buffer[0], '\0');
        QVERIFY2(lastError().contains(QStringLiteral("Seznam rozhraní")) &&
                     EndsOnceWithNothingAdded(lastError()),
                 qPrintable(lastError()));
        QVERIFY(QDir(services)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
        // The folder was created by this call; neither the group nor others may list what the user
        // has imported.
        QCOMPARE(QFileInfo(services).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions{});

        // Set back, so that the second call has to report the size again, this time on success.
        needed = 0;
        QCOMPARE(import(url.constData(), 0, buffer.data(), 64, &needed), 1);
        QCOMPARE(QByteArray(buffer.data()), QByteArray("Alpha,Beta"));
        QCOMPARE(needed, 11);
        QVERIFY(QFile::exists(services + QStringLiteral("/Alpha/Alpha.wsdl")));

        // The service is there now and replacement was not asked for, so the same call fails and
        // names the folder.
        QCOMPARE(import(url.constData(), 0, buffer.data(), 64, nullptr), 0);
        QVERIFY2(lastError().contains(services + QStringLiteral("/Alpha")),
                 qPrintable(lastError()));
        // The same call with the flag succeeds, which shows that the refusal before was about the
        // folder alone.
        QCOMPARE(import(url.constData(), QUENDARIX_IMPORT_REPLACE, buffer.data(), 64, nullptr), 1);
        // Flags of 4 have to fail, and so does a null address after it. Both leave an error text
        // with the closing sentence instead of ending silently.
        QCOMPARE(import(url.constData(), 4, buffer.data(), 64, nullptr), 0);
        QVERIFY2(EndsOnceWithNothingAdded(lastError()), qPrintable(lastError()));
        QCOMPARE(import(nullptr, 0, buffer.data(), 64, nullptr), 0);
        QVERIFY2(EndsOnceWithNothingAdded(lastError()), qPrintable(lastError()));
        // After all the failed and repeated calls there is one folder and nothing hidden beside
        // it.
        QCOMPARE(QDir(services).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"Alpha"});
    }

    // The names handed back are the ones the listing will show: an alias where the cut of a name
    // collides with one read earlier, and no commit when a file read earlier already defines one.
    void namesAsTheListingSpellsThem() {
        const plomik::test::UserDirs dirs;
        const QString services = dirs.ConfigHome() + QStringLiteral("/Brelim/services");
        QVERIFY(QDir().mkpath(services));
        // A QVERIFY inside a lambda returns from the lambda only; the test would go on with the
        // failure already recorded.
        const auto write = [&](const QString& file, const QByteArray& service) {
            QFile out(services + QLatin1Char('/') + file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(WsdlHead() + Binding() + Service(service) + "</wsdl:definitions>");
        };
        // The two long names share their first 21 characters, more than the 19 that a listed name
        // may have, so their cuts are equal. The name 0.wsdl puts this file ahead of the folder
        // imported later.
        write(QStringLiteral("0.wsdl"), "CalculatorServicePortOne");
        const plomik::DynamicLibrary library(QUENDARIX_LIBRARY_FILE);
        QVERIFY2(library.IsLoaded(), library.LoadError().c_str());
        const auto import = library.Function<ImportServiceFn>(kImportServiceName);
        const auto interfaces =
            library.Function<GetSupportedInterfacesFn>("GetSupportedInterfaces");
        const auto getError = library.Function<GetErrorFn>("GetError");
        if (import == nullptr || interfaces == nullptr || getError == nullptr)
            QFAIL("an export is missing");

        RawPeer peer(
            {.answers = {HttpOk(WsdlHead() + Binding() + Service("CalculatorServicePortTwo") +
                                "</wsdl:definitions>"),
                         HttpOk(WsdlHead() + Binding() + Service("Shadowed") +
                                Service("CalculatorServicePortOne") + "</wsdl:definitions>")}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        std::array<char, 256> added{};
        // The result has to be the listed name at once, since the caller uses it to choose the
        // service without asking for the list first.
        QCOMPARE(import(peer.Url(QStringLiteral("/two.wsdl")).toUtf8().constData(), 0, added.data(),
                        static_cast<std::int32_t>(added.size()), nullptr),
                 1);
        std::array<char, 1024> listed{};
        QVERIFY(interfaces(listed.data(), static_cast<std::int32_t>(listed.size())));
        const QByteArray alias(added.data());
        // The "~" marks the alias, and 19 characters are the limit that it has to keep as well.
        QVERIFY2(alias.contains('~') && alias.size() <= 19, alias.constData());
        // Compared with whole entries of the list; a search in the joined text could be satisfied
        // by part of another name.
        QVERIFY2(QByteArray(listed.data()).split(',').contains(alias), listed.data());

        // The second service has exactly the name that 0.wsdl defines already. The listing would
        // not show the new one, so nothing is added, not even "Shadowed", which would be free.
        QCOMPARE(import(peer.Url(QStringLiteral("/shadowed.wsdl")).toUtf8().constData(), 0,
                        added.data(), static_cast<std::int32_t>(added.size()), nullptr),
                 0);
        std::array<char, 2048> error{};
        getError(error.data(), static_cast<std::int32_t>(error.size()));
        // The message names the file that holds the name, since that is where the user has to
        // look.
        QVERIFY2(QString::fromUtf8(error.data()).contains(services + QStringLiteral("/0.wsdl")),
                 error.data());
        QVERIFY(!QFileInfo::exists(services + QStringLiteral("/Shadowed")));
    }

    // A served description may not take over a name the user already has (their own file or an
    // earlier import): calls by that name would go to the new address with the stored
    // credentials. Only replacing the very folder of that service may change it.
    void takingOverANameIsRefused_data() {
        QTest::addColumn<QString>("existingFile");
        QTest::addColumn<QByteArray>("existingService");
        QTest::addColumn<QByteArrayList>("served");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("added"); // the folder committed; empty: refused
        // The folder would be "Aaa", ahead of Zeta.wsdl, so the new "Payments" would be found
        // before the user's own.
        QTest::newRow("own file, second service of the new one")
            << "Zeta.wsdl" << QByteArray("Payments") << QByteArrayList{"Aaa", "Payments"} << 0
            << "";
        // The replace flag covers the folder of the import's first service, "Aaa". It gives no
        // right to the name held in the folder "Payments".
        QTest::newRow("earlier import, replace of another folder asked")
            << "Payments/Payments.wsdl" << QByteArray("Payments")
            << QByteArrayList{"Aaa", "Payments"} << QUENDARIX_IMPORT_REPLACE << "";
        // The names differ in their 20th character only. Cut to 19 they are equal, so a stored
        // short name could lead to the wrong service.
        QTest::newRow("the cut the tool keeps would find the new one")
            << "Zeta.wsdl" << QByteArray("HelloWorldServiceXYZ")
            << QByteArrayList{"Aaa", "HelloWorldServiceXYQ"} << 0 << "";
        // Here the existing file comes first, so the new "Payments" would be hidden behind it. A
        // service that is added but cannot be chosen is refused too.
        QTest::newRow("the new one would not be listed")
            << "0.wsdl" << QByteArray("Payments") << QByteArrayList{"Payments2", "Payments"} << 0
            << "";
        // The folder to be replaced is the one that has the name, so the name does not pass to
        // anyone else.
        QTest::newRow("replacing that very folder")
            << "Payments/Payments.wsdl" << QByteArray("Payments")
            << QByteArrayList{"Payments", "Refunds"} << QUENDARIX_IMPORT_REPLACE << "Payments";
        QTest::newRow("a name of its own") << "Zeta.wsdl" << QByteArray("Payments")
                                           << QByteArrayList{"Aaa", "Refunds"} << 0 << "Aaa";
    }

    void takingOverANameIsRefused() {
        QFETCH(QString, existingFile);
        QFETCH(QByteArray, existingService);
        QFETCH(QByteArrayList, served);
        QFETCH(int, flags);
        QFETCH(QString, added);
        const plomik::test::UserDirs dirs;
        const QString services = dirs.ConfigHome() + QStringLiteral("/Brelim/services");
        const QString existing = services + QLatin1Char('/') + existingFile;
        // Creates the parent folder of the file, which is a subfolder when the row describes an
        // earlier import.
        QVERIFY(QDir().mkpath(QFileInfo(existing).path()));
        {
            // The block closes the file, and so writes it out, before the library reads the
            // folder.
            QFile out(existing);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // Another namespace than the served WSDL, so just the service names are in conflict.
            out.write(WsdlHead("urn:own") + Binding() + Service(existingService) +
                      "</wsdl:definitions>");
        }
        const plomik::DynamicLibrary library(QUENDARIX_LIBRARY_FILE);
        QVERIFY2(library.IsLoaded(), library.LoadError().c_str());
        const auto import = library.Function<ImportServiceFn>(kImportServiceName);
        const auto getError = library.Function<GetErrorFn>("GetError");
        if (import == nullptr || getError == nullptr)
            QFAIL("an export is missing");
        QByteArray wsdl = WsdlHead() + Binding();
        for (const QByteArray& name : served)
            wsdl += Service(name);
        RawPeer peer({.answers = {HttpOk(wsdl + "</wsdl:definitions>")}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        // Hidden entries are left out here but included in the second listing. A hidden leftover
        // therefore makes the two differ and the test fail.
        const QStringList before =
            QDir(services).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        std::array<char, 256> names{};
        const std::int32_t ok =
            import(peer.Url(QStringLiteral("/new.wsdl")).toUtf8().constData(), flags, names.data(),
                   static_cast<std::int32_t>(names.size()), nullptr);
        std::array<char, 2048> error{};
        // Fetched in any case, so that an import that should have succeeded fails the test with
        // the library's reason.
        getError(error.data(), static_cast<std::int32_t>(error.size()));
        const QString message = QString::fromUtf8(error.data());
        const QStringList after =
            QDir(services).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (!added.isEmpty()) {
            QVERIFY2(ok == 1, qPrintable(message));
            QVERIFY2(after.contains(added), qPrintable(after.join(',')));
            return;
        }
        QVERIFY2(ok == 0, names.data());
        // The file existed before as well, so the comparison covers that it is still there and
        // that nothing came with it.
        QCOMPARE(after, before);
        // Both are named: the service that would take the name, the one that has it, its file.
        QVERIFY2(message.contains(QString::fromUtf8(served.back())) &&
                     message.contains(QString::fromUtf8(existingService)) &&
                     message.contains(existing) && message.contains(QStringLiteral("Nic nebylo")),
                 qPrintable(message));
    }

    // A server that learnt the password (Basic authentication) and puts it into what the import
    // quotes: every such text is masked as in a call's errors.
    void echoedPasswordIsMasked_data() {
        QTest::addColumn<QByteArrayList>("answers");
        // A constant and not a random value, because it has to be built into the answers here and
        // set again as the parameter in the test.
        const QByteArray secret = "Zrcadlo7xq";
        // The rows put the password where the import quotes something it did not write itself: a
        // location, an element's name, a parser's message, an address.
        QTest::newRow("a location with another scheme")
            << QByteArrayList{HttpOk(Wsdl("Calc", {"ftp://127.0.0.1/" + secret}, {}))};
        // The opened bracket starts an IPv6 host that is never closed, so the text is quoted as a
        // location that could not be read.
        QTest::newRow("a location that is no address")
            << QByteArrayList{HttpOk(Wsdl("Calc", {"http://[" + secret + "/x"}, {}))};
        QTest::newRow("the root element's name")
            << QByteArrayList{HttpOk("<" + secret + " xmlns=\"urn:" + secret + "\"/>")};
        // The inner element is never closed, so the parser's own complaint about the end tag
        // carries its name.
        QTest::newRow("a parse error")
            << QByteArrayList{HttpOk(WsdlHead() + "<" + secret + "></wsdl:definitions>")};
        // The password is in the file name, so it comes back in the address of the document that
        // the server then refuses with 404.
        QTest::newRow("the address of a failed document")
            << QByteArrayList{HttpOk(Wsdl("Calc", {}, {Include(secret + ".xsd")})),
                              "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: "
                              "close\r\n\r\n"};
    }

    void echoedPasswordIsMasked() {
        QFETCH(QByteArrayList, answers);
        const plomik::test::UserDirs dirs;
        const plomik::DynamicLibrary library(QUENDARIX_LIBRARY_FILE);
        QVERIFY2(library.IsLoaded(), library.LoadError().c_str());
        const auto import = library.Function<ImportServiceFn>(kImportServiceName);
        const auto setParameter = library.Function<SetParameterFn>("SetParameter");
        const auto getError = library.Function<GetErrorPropertiesFn>("GetErrorProperties");
        if (import == nullptr || setParameter == nullptr || getError == nullptr)
            QFAIL("an export is missing");
        // The parameters are kept by the library and have to be set before the import that uses
        // them.
        QVERIFY(setParameter("User", "importer"));
        QVERIFY(setParameter("Pwd", "Zrcadlo7xq"));
        RawPeer peer({.answers = {answers.begin(), answers.end()}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        std::array<char, 256> names{};
        QCOMPARE(import(peer.Url(QStringLiteral("/Calc.wsdl")).toUtf8().constData(), 0,
                        names.data(), static_cast<std::int32_t>(names.size()), nullptr),
                 0);
        std::array<char, 4096> message{};
        std::array<char, 64> type{};
        std::array<char, 4096> technical{};
        std::array<char, 4096> user{};
        std::int32_t code = 0;
        std::int32_t additional = 0;
        QVERIFY(getError(message.data(), 4096, type.data(), 64, &code, &additional,
                         technical.data(), 4096, user.data(), 4096));
        // The technical text is checked together with the message, because details of the parser
        // or the address may be there.
        const QByteArray shown = QByteArray(message.data()) + " | " + technical.data();
        // Both halves are needed. The password missing would also be true if the text had not been
        // quoted at all; the "***" shows that it was quoted and masked.
        QVERIFY2(!shown.contains("Zrcadlo7xq") && shown.contains("***"), shown.constData());
        QVERIFY2(EndsOnceWithNothingAdded(QString::fromUtf8(message.data())), shown.constData());
        // Clears the value, so that the password does not stay behind in the library's parameters.
        setParameter("Pwd", "");
    }
};

// Provides main with a QCoreApplication; the tests need no window system. The moc output is
// included because the test class is defined in this source file.
QTEST_GUILESS_MAIN(ImportTest)
#include "test_proxy_import.moc"
