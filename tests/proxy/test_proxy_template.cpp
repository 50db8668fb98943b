// Request templates written from the WSDL's schema, on small descriptions written for each group
// of features (tests/proxy/template/): the fragments and comments each feature must give, and
// every document/literal template validated, as it is, against its schema by libxml2's validator.
// Then the optional export itself: the output rule, the method found by its prefix, bad input.
// Hostile descriptions (cycles, huge facets, long patterns, many values) are written in a child
// process with a time limit, so that a regression fails instead of crashing or hanging the run.

#include "api/Library.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Wsdl.h"
#include "common/LibraryError.h"
#include "quendarix/QuendarixExtensions.h"
#include "schema/Declarations.h"
#include "schema/MethodMessage.h"
#include "template/RequestTemplate.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <new>
#include <string>

using namespace quendarix;

namespace {

// Must expand to a string literal, because QStringLiteral builds its data at compile time. Paths
// are formed as kFixtures plus a slash plus the row's file name, so file columns are relative to
// this folder and may name a subfolder, as imports/main.wsdl does.
const QString kFixtures = QStringLiteral(TEMPLATE_FIXTURES);

// Lets Doc release a whole libxml2 tree when it leaves scope. Node pointers taken from such a
// tree, such as the result of BodyElement, are borrowed and end with the Doc, so the Doc must
// outlive each use of them.
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Both names must match exactly here, unlike the exported GetRequestTemplate, which also takes a
// prefix. A name that is not found ends the whole run through qFatal and not just the row, so a
// misspelt row cannot pass for a failing feature; qFatal does not return, which is why no value
// follows it.
std::string Template(const QString& file, const QString& service, const QString& method,
                     bool envelope) {
    const std::vector<Interface> interfaces =
        wsdl::ReadInterfaces((kFixtures + "/" + file).toStdString());
    // An interface of the right name that lacks the method does not end the search: the loop goes
    // on to a later interface of the same name.
    for (const Interface& item : interfaces) {
        if (item.name != service.toStdString())
            continue;
        for (const Operation& operation : item.operations) {
            if (operation.name == method.toStdString())
                return templates::WriteRequestTemplate(item, operation,
                                                       templates::TemplateOptions{envelope});
        }
    }
    qFatal("no method %s.%s in %s", qPrintable(service), qPrintable(method), qPrintable(file));
}

// The node passed in counts too, so callers step to the next element with
// FirstElement(child->next) and descend with FirstElement(node->children). Text and comments
// between elements are skipped, which matters because templates are indented and full of comments.
// Null gives null, which ends the callers' loops.
const xmlNode* FirstElement(const xmlNode* node) {
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE)
            return node;
    }
    return nullptr;
}

// The request's body element: the root, or the first element in the envelope's Body.
const xmlNode* BodyElement(const xmlDoc* doc) {
    const xmlNode* root = xmlDocGetRootElement(doc);
    // libxml2 keeps the prefix apart from the name, so soapenv:Envelope compares equal to Envelope
    // whatever the prefix or the SOAP version. Any other root name means the template was written
    // without its envelope and the root is the body element itself.
    if (std::string_view(reinterpret_cast<const char*>(root->name)) != "Envelope")
        return root;
    for (const xmlNode* child = FirstElement(root->children); child;
         child = FirstElement(child->next)) {
        // Just the first element of the Body is returned. For a message with several body parts
        // the later ones are therefore not validated; the features row has to pin them with
        // fragments. An empty Body gives null, which Validate reports in words.
        if (std::string_view(reinterpret_cast<const char*>(child->name)) == "Body")
            return FirstElement(child->children);
    }
    return nullptr;
}

// The inline xs:schema of a WSDL file whose target namespace is `ns`, as a document of its own
// (with the namespaces declared around it, and the WSDL's location for relative imports); an
// .xsd file as it is.
Doc SchemaDocument(const QString& file, const std::string& ns) {
    const std::string path = (kFixtures + "/" + file).toStdString();
    Doc source(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET));
    if (!source)
        return nullptr;
    // A schema file is taken whole and ns is ignored: its own location already serves its relative
    // includes, and its namespace declarations stand on its root.
    if (file.endsWith(QStringLiteral(".xsd")))
        return source;
    const xmlNode* definitions = xmlDocGetRootElement(source.get());
    // The two loops look at the grandchildren of the WSDL root and test their targetNamespace, not
    // their element names. The first match wins, so two inline schemas of one namespace would not
    // be merged.
    for (const xmlNode* types = FirstElement(definitions->children); types;
         types = FirstElement(types->next)) {
        for (const xmlNode* schema = FirstElement(types->children); schema;
             schema = FirstElement(schema->next)) {
            // xmlGetProp returns a copy the caller must free, or null when the attribute is
            // absent. The comparison is finished before the copy is freed, and freeing comes
            // before the continue so that schemas passed over do not leak.
            xmlChar* tns = xmlGetProp(schema, BAD_CAST "targetNamespace");
            const bool match = tns != nullptr && ns == reinterpret_cast<const char*>(tns);
            xmlFree(tns);
            if (!match)
                continue;
            Doc copy(xmlNewDoc(BAD_CAST "1.0"));
            // The last argument asks for a deep copy with attributes and namespaces. The
            // const_cast serves libxml2's signature, which takes a non-const node. The copy
            // belongs to the new document, so the source can be freed on return.
            xmlNode* root = xmlDocCopyNode(const_cast<xmlNode*>(schema), copy.get(), 1);
            xmlDocSetRootElement(copy.get(), root);
            // Prefixes declared on the WSDL root are often used just inside attribute values, such
            // as type="p:X", which copying the node does not recognise as uses of a namespace.
            // Without declaring them again on the new root the schema parser could not resolve
            // such names.
            xmlNs** inScope = xmlGetNsList(source.get(), schema);
            for (xmlNs** at = inScope; at && *at; ++at) {
                // A prefix the copied root already knows is left alone, so a declaration made on
                // the schema itself wins over one from further out.
                if (!xmlSearchNs(copy.get(), root, (*at)->prefix))
                    xmlNewNs(root, (*at)->href, (*at)->prefix);
            }
            // Frees the list alone. The namespace records in it still belong to the source
            // document, and xmlNewNs made its own copies of the strings.
            xmlFree(inScope);
            // Relative schemaLocation values are resolved against the document's URL, and a
            // document made by xmlNewDoc has none. The string is duplicated with libxml2's
            // allocator because xmlFreeDoc frees it together with the document.
            copy->URL = xmlStrdup(BAD_CAST path.c_str());
            return copy;
        }
    }
    return nullptr;
}

// libxml2's schema validator on the body element; empty when valid, else its messages.
QString Validate(const std::string& text, const QString& schemaFile) {
    // The name template.xml is just a label for the parser's messages; nothing is read from disk.
    // XML_PARSE_NONET keeps the parser from fetching anything over the network.
    Doc doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "template.xml", nullptr,
                          XML_PARSE_NONET));
    if (!doc)
        return QStringLiteral("not well-formed");
    const xmlNode* body = BodyElement(doc.get());
    if (!body)
        return QStringLiteral("no body element");
    // The schema is chosen by the namespace of the element that was really written, so a template
    // in a wrong namespace shows up as a missing schema. An element in no namespace searches for
    // the empty string, which a schema without targetNamespace does not match either.
    const Doc schemaDoc =
        SchemaDocument(schemaFile, body->ns ? reinterpret_cast<const char*>(body->ns->href) : "");
    if (!schemaDoc)
        return QStringLiteral("no schema for the body element");
    QString errors;
    // The lambda captures nothing, since libxml2 takes a plain C function pointer; the string it
    // appends to travels through the context argument. The same callback gathers messages from
    // building the schema and from validating.
    const auto collect = [](void* context, xmlError* error) {
        *static_cast<QString*>(context) += QString::fromUtf8(error->message);
    };
    // Locals are destroyed in reverse order, so the validator goes before the schema it checks
    // with, and the schema before the document it was built from. Keep the declarations in this
    // order.
    const std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parser(
        xmlSchemaNewDocParserCtxt(schemaDoc.get()), &xmlSchemaFreeParserCtxt);
    xmlSchemaSetParserStructuredErrors(parser.get(), collect, &errors);
    const std::unique_ptr<xmlSchema, decltype(&xmlSchemaFree)> schema(xmlSchemaParse(parser.get()),
                                                                      &xmlSchemaFree);
    if (!schema)
        return QStringLiteral("schema not built: ") + errors;
    const std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> validator(
        xmlSchemaNewValidCtxt(schema.get()), &xmlSchemaFreeValidCtxt);
    xmlSchemaSetValidStructuredErrors(validator.get(), collect, &errors);
    // A bare body is the root, so the whole document is validated. Inside an envelope just the
    // body element is checked, because the schema found for it does not describe the SOAP elements
    // around it.
    const int result =
        body == xmlDocGetRootElement(doc.get())
            ? xmlSchemaValidateDoc(validator.get(), doc.get())
            : xmlSchemaValidateOneElement(validator.get(), const_cast<xmlNode*>(body));
    // Zero means valid, a positive number is libxml2's error code and a negative one an internal
    // failure. The number is appended to the messages so that a failure without any message still
    // gives a non-empty string, for example " (-1)", and is not mistaken for success.
    return result == 0 ? QString() : errors + QStringLiteral(" (%1)").arg(result);
}

// A description of one document/literal method "Send" of the interface "NamesService", whose body
// part is `part`; `schema` goes into its types. The prefix p stands for urn:p.
QByteArray ServiceWsdl(const QByteArray& schema, const QByteArray& part) {
    // Both arguments are pasted in unescaped. The text of part ends up just before a closing
    // slash, so it may close its own element and open further ones, which the row about soap:body
    // parts relies on. Other rows alter this text with QByteArray::replace, which silently does
    // nothing when its pattern is absent, so changes to the wording or spacing here must be
    // matched there.
    return "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\"\n"
           "    xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\"\n"
           "    xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\"\n"
           "    xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"\n"
           "    xmlns:tns=\"urn:s\" xmlns:p=\"urn:p\" targetNamespace=\"urn:s\"><types>" +
           schema +
           "</types>\n"
           "  <message name=\"In\"><part name=\"body\" " +
           part +
           "/></message>\n"
           "  <portType name=\"Port\"><operation name=\"Send\"><input "
           "message=\"tns:In\"/></operation></portType>\n"
           "  <binding name=\"Binding\" type=\"tns:Port\">\n"
           "    <soap:binding style=\"document\" "
           "transport=\"http://schemas.xmlsoap.org/soap/http\"/>\n"
           "    <operation name=\"Send\"><input><soap:body "
           "use=\"literal\"/></input></operation></binding>\n"
           "  <service name=\"NamesService\"><port name=\"P\" binding=\"tns:Binding\">\n"
           "    <soap:address location=\"http://127.0.0.1:9/\"/></port></service></definitions>";
}

// The file name is fixed, and the tests read back service.wsdl from the same folder. A short write
// counts as a failure, and the error is asked for again after close, so a problem that appears at
// that point is reported too.
bool WriteService(const QTemporaryDir& folder, const QByteArray& wsdl) {
    QFile file(folder.filePath(QStringLiteral("service.wsdl")));
    const bool written = file.open(QIODevice::WriteOnly) && file.write(wsdl) == wsdl.size();
    file.close();
    return written && file.error() == QFile::NoError;
}

// A schema in urn:p whose element Order holds `content` in a sequence, with `types` beside it.
QByteArray OrderSchema(const QByteArray& content, const QByteArray& types = {}) {
    // The additional types come before Order but are global, so the content may refer to them
    // through the prefix p. Empty content gives an empty sequence, enough for rows where just the
    // message around Order matters.
    return "<xs:schema targetNamespace=\"urn:p\" elementFormDefault=\"qualified\">" + types +
           "<xs:element name=\"Order\"><xs:complexType><xs:sequence>" + content +
           "</xs:sequence></xs:complexType></xs:element></xs:schema>";
}

// `count` copies of `item`, each "%1" in it replaced by the copy's number.
QByteArray Repeated(const QByteArray& item, int count) {
    // Numbering starts at 0, so 3000 copies end with number 2999. The item is copied in each round
    // because replace changes the array in place and would otherwise use up the placeholder. An
    // item without the placeholder is simply repeated, as with the 4000 references to one element.
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += QByteArray(item).replace("%1", QByteArray::number(i));
    return out;
}

// What a template written in a child process came to.
struct ChildOutcome {
    // When this is set, the other fields keep their defaults and say nothing about the template,
    // so it has to be checked first. A template refused with a LibraryError is not a failure in
    // this sense: this field stays empty and written is false.
    QString failure;      // empty when the child finished in time and reported
    bool written = false; // a template; else the error's message
    QString text;
    qint64 ms = 0;    // the time of WriteRequestTemplate alone
    // A process's peak never falls, so this is 0 when writing the template stayed below the peak
    // already reached, for example while reading the description.
    long grownKb = 0; // how much the child's peak memory grew meanwhile
};

// Writes the template of NamesService.Send from `wsdlFile` in a child process, which is killed
// after `killAfter`: a crash or an endless walk becomes a failure of the row, never of the run.
ChildOutcome TemplateInChild(const std::string& wsdlFile, std::chrono::milliseconds killAfter) {
    // The child sends one report through a pipe: a head line with a letter, the milliseconds and
    // the growth in KiB, then the text. The letter is W for a template, E for a refusal by the
    // writer and X for another exception. The parent reads until the end of the pipe or the
    // deadline, then collects the child and turns report and exit status into a ChildOutcome.
    ChildOutcome outcome;
    std::array<int, 2> pipeEnds{};
    if (::pipe(pipeEnds.data()) != 0) {
        outcome.failure = QStringLiteral("pipe failed");
        return outcome;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        // A crash ends the child at once (the test's own crash handler would report it as the
        // parent's).
        for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
            std::signal(signal, SIG_DFL);
        std::string report;
        // Two levels of try separate an expected refusal from a breakdown. A LibraryError thrown
        // while the template is written is a result and gives E. Another standard exception, such
        // as at(0) on an empty list or a failed allocation, reaches the outer handler and gives X,
        // which the parent turns into a failure.
        try {
            const std::vector<Interface> interfaces = wsdl::ReadInterfaces(wsdlFile);
            // Peak memory is sampled after the description was read and again after the template
            // was written, so the difference does not count what reading took.
            rusage before{};
            ::getrusage(RUSAGE_SELF, &before);
            const auto start = std::chrono::steady_clock::now();
            std::string body;
            char kind = 'W';
            try {
                body = templates::WriteRequestTemplate(interfaces.at(0),
                                                       interfaces.at(0).operations.at(0), {});
            } catch (const LibraryError& error) {
                kind = 'E';
                body = error.what();
            }
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
            rusage after{};
            ::getrusage(RUSAGE_SELF, &after);
            // For example "W 120 4096", a line end and the template. The text may hold line ends
            // of its own, since the parent splits at the first one alone.
            report = std::string(1, kind) + " " + std::to_string(ms) + " " +
                     std::to_string(after.ru_maxrss - before.ru_maxrss) + "\n" + body;
        } catch (const std::exception& error) {
            report = std::string("X 0 0\n") + error.what();
        }
        // A pipe holds far less than a template of several MiB, so one write may take just a part,
        // and the loop carries on from where it stopped. The child blocks here until the parent
        // reads, so the parent must drain the pipe before it waits for the child.
        std::size_t done = 0;
        while (done < report.size()) {
            const ssize_t n = ::write(pipeEnds[1], report.data() + done, report.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    // This is reached by the parent, or after a failed fork. The write end was already closed
    // above, so just the read end is left to close here.
    if (child < 0) {
        ::close(pipeEnds[0]);
        outcome.failure = QStringLiteral("fork failed");
        return outcome;
    }
    QByteArray report;
    // One deadline covers the child's whole life: starting, reading the description, writing the
    // template and sending it. The remaining time is worked out again in each round, so a child
    // that trickles out data cannot extend it.
    const auto end = std::chrono::steady_clock::now() + killAfter;
    bool finished = false;
    while (!finished) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // Stops before a negative value could reach poll, which takes that as waiting without
        // limit. The cast drops fractions, so less than a millisecond left counts as none.
        if (left.count() <= 0)
            break;
        pollfd wait{pipeEnds[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        // A signal that interrupts the wait is no result. The loop starts again and takes the
        // shortened remaining time from the deadline.
        if (ready < 0 && errno == EINTR)
            continue;
        // Zero means the time ran out, a negative value that poll itself failed. Both leave
        // finished false, so the child is killed below.
        if (ready <= 0)
            break;
        std::array<char, 65536> block{};
        const ssize_t n = ::read(pipeEnds[0], block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 is the end of the pipe. It comes once no process holds the write end: the
        // parent closed its copy after the fork, and the child's closes when it exits or dies, so
        // a crash ends this loop too. A read error also stops it, and the report is then judged as
        // far as it came.
        if (n <= 0)
            finished = true;
        else
            report.append(block.data(), n);
    }
    ::close(pipeEnds[0]);
    // Killing comes before waitpid, which would otherwise block for as long as the child keeps
    // running.
    if (!finished)
        ::kill(child, SIGKILL);
    int status = 0;
    // Waiting is needed even after a kill: it removes the dead child from the process table and
    // fetches the status examined below. An interrupted wait is repeated.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The order of the cases matters. A child killed for lateness also counts as ended by a
    // signal, so the time limit is tested first; a crash may leave half a report behind, so the
    // signal is tested before the report is read.
    if (!finished) {
        outcome.failure =
            QStringLiteral("the template took longer than %1 ms; the child was killed")
                .arg(killAfter.count());
    } else if (WIFSIGNALED(status)) {
        outcome.failure = QStringLiteral("the child died of signal %1").arg(WTERMSIG(status));
    } else if (report.startsWith('X') || report.isEmpty()) {
        // An empty report means the child ended without a signal and without sending anything,
        // which must not be read as an empty template.
        outcome.failure = QStringLiteral("the child failed: ") + QString::fromUtf8(report);
    } else {
        // Splits "W 120 4096" into its three fields. The value() calls give an empty array for a
        // field that is missing, so a truncated head line yields zeros instead of an index out of
        // range.
        const qsizetype line = report.indexOf('\n');
        const QList<QByteArray> head = report.left(line).split(' ');
        outcome.written = head.value(0) == "W";
        outcome.ms = head.value(1).toLongLong();
        outcome.grownKb = head.value(2).toLong();
        outcome.text = QString::fromUtf8(report.mid(line + 1));
    }
    return outcome;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is no test itself: it
// fills the table for the slot of the same name, which then runs once for each row and reads the
// columns with QFETCH, by name and type. A failed QVERIFY or QCOMPARE returns from the slot at
// once, so later checks may rely on earlier ones.
class TemplateTest : public QObject {
    Q_OBJECT

private slots:
    // Fragments are compared character by character with the template, including line ends,
    // indentation and the Czech wording, so a change in the writer's layout or messages has to be
    // repeated here. The schema column usually names the WSDL itself, from which the inline schema
    // of the body's namespace is taken.
    void features_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("envelope");
        QTest::addColumn<QStringList>("fragments"); // each must stand in the template
        QTest::addColumn<QString>("schema");        // validated against it; empty: not validated

        const QString structure = QStringLiteral("structure.wsdl");
        // The fragment for ns1:pair runs from the end of its comment to the start of the next one,
        // so it demands exactly two copies: a single one or a third would break the match. The
        // schema asks for at least two, and writing just one would also fail validation.
        QTest::newRow("sequence, optional, repeated, minOccurs 2, choice, all, any")
            << structure << "StructureService"
            << "PlaceOrder" << false
            << QStringList{"<ns1:Order xmlns:ns1=\"urn:t:structure\"",
                           "<!-- nepovinný; typ xs:string -->\n  <ns1:note>text</ns1:note>",
                           "<!-- opakovatelný bez omezení -->\n  <ns1:line>",
                           "<ns1:amount>1</ns1:amount>",
                           QStringLiteral("nejméně 2×, zde jednou; typ xs:string -->\n  "
                                          "<ns1:pair>text</ns1:pair>\n  "
                                          "<ns1:pair>text</ns1:pair>\n  <!--"),
                           "<!-- volba: právě jedna z možností ns1:card | ns1:cash; zvolena první",
                           "<!-- prvky v libovolném pořadí -->",
                           QStringLiteral("libovolný prvek (xs:any, jmenné prostory ##other, "
                                          "kontrola lax); lze "
                                          "vynechat")}
            << structure;
        // The omitted element leaves a comment in its place, and the limit is stated once more in
        // the general remarks. Validation proves that leaving it out is allowed at that point.
        QTest::newRow("recursion cut off, depth stated")
            << structure << "StructureService"
            << "Grow" << false
            << QStringList{"Rekurzivní typy jsou zanořeny nejvýše 2×",
                           QStringLiteral(
                               "<!-- rekurzivní prvek ns1:child vynechán: jeden typ se ve vzoru "
                               "zanořuje nejvýše 2× -->")}
            << structure;
        // The closing tag is indented by two spaces, so it belongs to the ns1:next directly below
        // the root. Nothing stands between ns1:end and that tag, which shows that no deeper
        // ns1:next was written after it. The path runs through a model group, so a count of
        // directly nested types alone would miss it.
        QTest::newRow("recursion through a group reference")
            << structure << "StructureService"
            << "Link" << false
            << QStringList{"<ns1:next>", "rekurzivní prvek ns1:next vynechán",
                           "<ns1:end>text</ns1:end>\n  </ns1:next>"}
            << structure;
        // With strict processing a validator rejects an element it has no declaration for, so a
        // made-up filler would not do. The template has to take an element the schema declares,
        // here ns1:Chain.
        QTest::newRow("strict wildcard filled with a declared element")
            << structure << "StructureService"
            << "Wrap" << false
            << QStringList{"kontrola strict); zvolen prvek ze schématu", "<ns1:Chain>"}
            << structure;

        // Depth alone cuts nothing: only a type that repeats on the path does.
        QTest::newRow("fifteen levels without recursion, optional ones written")
            << structure << "StructureService"
            << "Dive" << false << QStringList{"<ns1:v12>0</ns1:v12>", "<ns1:v15>0</ns1:v15>"}
            << structure;
        QTest::newRow("fourteen required levels, simple content and required attributes below")
            << "deep.wsdl"
            << "DeepService"
            << "Send" << false
            << QStringList{"<ns1:n13 level=\"0\">",
                           "<ns1:text lang=\"cs\" kind=\"plain\">text</ns1:text>",
                           "<ns1:code>AAA11</ns1:code>"}
            << "deep.wsdl";

        // A required choice cannot be left empty, so cutting the recursion by omission would make
        // the template invalid. Where the first alternative would nest without end, the expected
        // output falls back to ns1:value and names the reason in its comment.
        QTest::newRow("a required choice whose first alternative recurses")
            << "deep.wsdl"
            << "DeepService"
            << "Evaluate" << false
            << QStringList{"<ns1:not label=\"text\">",
                           "zvolena ns1:value, dřívější možnosti se zanořují bez konce",
                           "<ns1:value>0</ns1:value>"}
            << "deep.wsdl";

        const QString types = QStringLiteral("types.wsdl");
        // The values follow from the facets. The pattern gives AA-111, with the least letter and
        // the digit 1 repeated and the optional group left out; a minimum of 5 is taken as it is;
        // a minimum length of 6 turns text into textte; greater than 10 gives 11. The first
        // base64Binary element carries the marker, and the later ns1:more gets AA==, which is one
        // zero byte.
        QTest::newRow("simple types, facets, enumerations, binary marker")
            << types << "TypesService"
            << "Send" << false
            << QStringList{QStringLiteral(
                               "<!-- typ ns1:Color, xs:string; další hodnoty: green, blue -->\n  "
                               "<ns1:color>red</ns1:color>"),
                           "vzor „[A-Z]{2}-\\d{3}(/[a-z]+)?“ -->\n  <ns1:code>AA-111</ns1:code>",
                           "od 5 menší než 100 -->\n  <ns1:percent>5</ns1:percent>",
                           "délka od 6 do 8 -->\n  <ns1:short>textte</ns1:short>",
                           "<ns1:numbers>5</ns1:numbers>",
                           "<ns1:either>2025-01-31</ns1:either>",
                           "větší než 10 do 20 -->\n  <ns1:price>11</ns1:price>",
                           "pevná hodnota -->\n  <ns1:fixed>ABC</ns1:fixed>",
                           "může být prázdný s xsi:nil=\"true\"",
                           "<ns1:data><?brelim-binary?></ns1:data>",
                           "<ns1:more>AA==</ns1:more>",
                           "Prvek ns1:data nese značku binárních dat"}
            << types;

        const QString derivation = QStringLiteral("derivation.wsdl");
        // The indentation in the ns1:strict fragment belongs to the form with an envelope: Body
        // stands at 2 spaces, Draw at 4, strict at 6 and its name at 8. Without the envelope flag
        // the same element would stand further left and the fragment would not match.
        QTest::newRow("abstract type, extension, restriction, simple content, substitution, "
                      "SOAP 1.2 envelope")
            << derivation << "DerivationService"
            << "Draw" << true
            << QStringList{"<soapenv:Envelope xmlns:ns1=\"urn:t:derivation\"",
                           "xmlns:soapenv=\"http://www.w3.org/2003/05/soap-envelope\"",
                           "<soapenv:Header/>\n  <soapenv:Body>\n",
                           "<ns1:Draw version=\"2\">",
                           QStringLiteral(
                               "abstraktní typ ns1:Shape, zvolen odvozený typ ns1:Circle (další: "
                               "ns1:Square)"),
                           "<ns1:shape xsi:type=\"ns1:Circle\" id=\"id1\" filled=\"true\">",
                           "<ns1:radius>0</ns1:radius>",
                           QStringLiteral(
                               "<ns1:strict lang=\"cs\">\n        <!-- typ xs:string -->\n        "
                               "<ns1:name>text</ns1:name>\n      </ns1:strict>"),
                           "<ns1:cost currency=\"tex\" by=\"text\">0</ns1:cost>",
                           QStringLiteral("abstraktní prvek ns1:Vehicle nahrazen prvkem ns1:Car "
                                          "(další náhrady: "
                                          "ns1:Bike)"),
                           "<ns1:Car lang=\"cs\">"}
            << derivation;

        const QString rpc = QStringLiteral("rpc.wsdl");
        // The wrapper is named after the operation and no schema declares it, so there is nothing
        // to validate against and the schema column stays empty. ns1 is the namespace of the calls
        // and ns2 that of the types, while the parts themselves carry no prefix.
        QTest::newRow("rpc literal: wrapper in the body namespace, parts unqualified")
            << rpc << "RpcService"
            << "Add" << false
            << QStringList{"(rpc/literal, SOAP 1.1)", "<ns1:Add xmlns:ns1=\"urn:t:rpc:calls\"",
                           "<a>0</a>", "<who>\n    <!-- typ xs:string -->\n    <ns2:name>text"}
            << QString();
        // In the encoded style each part states its type in xsi:type, so the fragments look for
        // the attribute on a simple part and on a structured one. This wrapper has no schema
        // declaration either and is not validated.
        QTest::newRow("rpc encoded: encoding style, typed parts")
            << rpc << "RpcService"
            << "AddEncoded" << false
            << QStringList{"(rpc/encoded, SOAP 1.1)",
                           "soapenv:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"",
                           "<a xsi:type=\"xs:int\">0</a>", "<who xsi:type=\"ns2:Person\">"}
            << QString();
        // The envelope flag is off, yet an envelope is expected: an XML document has one root, so
        // two body elements cannot stand on their own. Validation reaches ns1:First alone, since
        // BodyElement returns the first element of the Body; the fragments cover ns1:Second and
        // the header.
        QTest::newRow("bare body of two parts: the whole envelope, header part in the Header")
            << rpc << "RpcService"
            << "Two" << false
            << QStringList{"Tělo zprávy této metody má 2 prvky, proto vzor obsahuje celou obálku",
                           QStringLiteral("<soapenv:Header>\n    <!-- typ xs:string -->\n    "
                                          "<ns1:Token>text</ns1:Token>\n  </soapenv:Header>"),
                           "<ns1:First>text</ns1:First>", "<ns1:Second>0</ns1:Second>"}
            << rpc;

        // Validated against the imported file directly, because the main WSDL need not hold the
        // schema of this namespace inline. A chameleon include takes on the namespace of the
        // schema that includes it, which is why the included type appears as ns1:Count. Its range
        // from 1 to 30 gives the value 1.
        QTest::newRow("types from an imported WSDL, xs:import, chameleon xs:include")
            << "imports/main.wsdl"
            << "ImportService"
            << "Book" << false
            << QStringList{"<ns1:Booking xmlns:ns1=\"urn:t:booking\"",
                           QStringLiteral("<ns1:guest>\n    <!-- typ xs:string -->\n    "
                                          "<ns1:surname>text</ns1:surname>"),
                           QStringLiteral("<!-- typ ns1:Count, xs:int; od 1 do 30 -->\n  "
                                          "<ns1:nights>1</ns1:nights>")}
            << "imports/xsd/booking.xsd";
    }

    void features() {
        QFETCH(QString, file);
        QFETCH(QString, service);
        QFETCH(QString, method);
        QFETCH(bool, envelope);
        QFETCH(QStringList, fragments);
        QFETCH(QString, schema);
        const std::string text = Template(file, service, method, envelope);
        const QString shown = QString::fromStdString(text);
        // The failing fragment is printed together with the whole template, so a mismatch in
        // spacing can be seen in the test log.
        for (const QString& fragment : fragments)
            QVERIFY2(shown.contains(fragment), qPrintable(fragment + "\n--- in ---\n" + shown));
        QVERIFY(shown.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")));
        // An empty column leaves out validation, not the other checks: the fragments and the XML
        // declaration are tested for each row.
        if (!schema.isEmpty()) {
            const QString errors = Validate(text, schema);
            QVERIFY2(errors.isEmpty(), qPrintable(errors + "\n--- template ---\n" + shown));
        }
    }

    // A hostile description: every walk bounded, nothing fetched or expanded, all of it said.
    void hostileDescription() {
        // The time measured here includes reading the description, since Template does both steps.
        // The work runs in the test's own process, unlike that of hostileSchemas.
        QElapsedTimer timer;
        timer.start();
        const std::string text =
            Template(QStringLiteral("hostile/hostile.wsdl"), QStringLiteral("HostileService"),
                     QStringLiteral("Bomb"), false);
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(text.size() < bounds::kMaxTemplateBytes);
        const QString shown = QString::fromStdString(text);
        // Parsed with libxml2's built-in limits in force, so the template must be readable by a
        // parser left at its defaults.
        Doc doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "t.xml", nullptr,
                              XML_PARSE_NONET));
        QVERIFY2(doc != nullptr, "not well-formed");
        // Each bound that was met has to be stated in the template: the numbers of elements and of
        // steps, the imports not read with the file that named them, and an abstract element
        // without a substitute. The two element names show that the cyclic and the wide parts were
        // begun and not dropped whole.
        for (const QString& fragment :
             {QStringLiteral("Vzor má nejvýše 5000 prvků a schéma prochází nejvýše 100000 kroky"),
              QStringLiteral("Nepřečtené importy (vzdálené, chybějící nebo vadné soubory): "
                             "http://127.0.0.1:9/remote.xsd (hostile.wsdl), missing.xsd "
                             "(hostile.wsdl), doctype.xsd (hostile.wsdl)"),
              QStringLiteral("abstraktní prvek ns1:Head nemá ve schématu náhradu"),
              QStringLiteral("<ns1:cycle>"), QStringLiteral("<ns1:wide>")})
            QVERIFY2(shown.contains(fragment),
                     qPrintable(fragment + "\n--- in ---\n" + shown.left(4000)));
        // A Unix password file typically begins with this text. Its absence shows that no entity
        // in the description brought such a file into the template.
        QVERIFY(!shown.contains(QStringLiteral("root:")));
    }

    // A template too large for its bound fails in words; the output rule of the export.
    void exportOutputRule() {
        Library library([] { return Catalogue::Load({kFixtures.toStdString()}); });
        std::int32_t needed = -1;
        // Asking with a null buffer of size 0 returns 0, like a failure, but still reports the
        // size. This is how a caller learns how much to allocate.
        QCOMPARE(library.GetRequestTemplate("TypesService", "Send", 0, nullptr, 0, &needed), 0);
        QVERIFY(needed > 100);
        std::vector<char> buffer(static_cast<std::size_t>(needed));
        // The names are prefixes of TypesService and Send. The size is passed by value as the
        // capacity and by pointer as the result, and a buffer of exactly the reported size is
        // enough.
        QCOMPARE(library.GetRequestTemplate("TypesSer", "Se", 0, buffer.data(), needed, &needed),
                 1);
        const QString text = QString::fromUtf8(buffer.data());
        QVERIFY(text.contains(QStringLiteral("<ns1:Sample ")));
        // Fixes what the reported size means: the bytes of the UTF-8 text plus the terminating
        // zero, not a number of characters.
        QCOMPARE(static_cast<qsizetype>(std::strlen(buffer.data()) + 1), needed);
        // One byte short: fails with both sizes, the buffer empty.
        QCOMPARE(library.GetRequestTemplate("TypesService", "Send", 0, buffer.data(), needed - 1,
                                            nullptr),
                 0);
        // The buffer still held the complete template from the call before, so a zero in front
        // shows that the failed call emptied it and left no old or cut-off text for the caller to
        // use.
        QCOMPARE(buffer[0], '\0');
        std::array<char, 1024> error{};
        library.GetError(error.data(), 1024);
        QVERIFY2(QString::fromUtf8(error.data()).contains(QString::number(needed)), error.data());
        // The envelope flag.
        std::vector<char> whole(1 << 16);
        // The same method as above, now with the flag set. The buffer has a fixed 64 KiB because
        // the text with the envelope is longer than the size asked for without it.
        QCOMPARE(library.GetRequestTemplate("TypesService", "Send", QUENDARIX_TEMPLATE_ENVELOPE,
                                            whole.data(), 1 << 16, nullptr),
                 1);
        QVERIFY(QString::fromUtf8(whole.data())
                    .contains(QStringLiteral("<soapenv:Envelope xmlns:ns1=\"urn:t:types\"")));
    }

    // A description may hold anything where a name or a namespace belongs; the template is then
    // refused in words, never handed out broken.
    void namesThatMakeNoDocument_data() {
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<QByteArray>("part");
        QTest::addColumn<QString>("says");
        // No schema is given, so nothing declares the element and its name comes straight from the
        // message part. A vertical bar cannot stand in an XML name, and the error must quote the
        // name as it would have been written.
        QTest::newRow("element name") << QByteArray() << QByteArray("element=\"p:Orde|\"")
                                      << QStringLiteral("„ns1:Orde|“ tam, kde má být název");
        // The value resembles a wildcard keyword but is none, so it counts as the name of a
        // namespace. Each declaration looks usable on its own; the error expected here is the one
        // about the finished text not being a well-formed document.
        QTest::newRow("namespace that is no URI")
            << QByteArray("<xs:schema targetNamespace=\"urn:p\" elementFormDefault=\"qualified\">\n"
                          "      <xs:element name=\"Order\"><xs:complexType><xs:sequence>\n"
                          "        <xs:any namespace=\"##targetOamespace\"/>\n"
                          "      </xs:sequence></xs:complexType></xs:element></xs:schema>")
            << QByteArray("element=\"p:Order\"")
            << QStringLiteral("nevznikne správně utvořený dokument XML");
    }

    void namesThatMakeNoDocument() {
        QFETCH(QByteArray, schema);
        QFETCH(QByteArray, part);
        QFETCH(QString, says);
        const QTemporaryDir folder;
        QVERIFY(WriteService(folder, ServiceWsdl(schema, part)));
        // The loader captures the folder by reference. The folder is declared first and so is
        // destroyed after the library, which also keeps the file on disk while it may be read.
        Library library([&] { return Catalogue::Load({folder.path().toStdString()}); });
        // Filled with x beforehand, so that the zero found after the call can have come just from
        // the call itself.
        std::vector<char> text(1 << 16, 'x');
        QCOMPARE(
            library.GetRequestTemplate("NamesService", "Send", 0, text.data(), 1 << 16, nullptr),
            0);
        QCOMPARE(text[0], '\0');
        std::array<char, 2048> error{};
        library.GetError(error.data(), 2048);
        QVERIFY2(QString::fromUtf8(error.data()).contains(says), error.data());
    }

    // Hostile schemas: derivation cycles (which once overflowed the stack), values whose facets
    // ask for gigabytes, and work that grew with the product of two sizes. Each is written in a
    // child process killed after 8 s; each takes a few hundred milliseconds on an idle machine
    // (the bound below leaves room for a loaded one and the sanitizers), with the result it states.
    void hostileSchemas_data() {
        // The rows fall into three groups: cycles and depth, values whose size follows from a
        // facet, and work that multiplies. When written is false the fragments are looked for in
        // the error's message instead of the template.
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<bool>("written");          // a template; else the error
        QTest::addColumn<QStringList>("fragments"); // in the template or the error's message

        const QByteArray order = "element=\"p:Order\"";
        const QString cycleTop = QStringLiteral("jsou odvozeny samy ze sebe (schéma není platné)");

        // ----- cycles
        QTest::newRow("complexContent restrictions in a cycle")
            << QByteArray("<xs:schema targetNamespace=\"urn:p\" elementFormDefault=\"qualified\">"
                          "<xs:complexType name=\"X\"><xs:complexContent><xs:restriction "
                          "base=\"p:Y\"><xs:sequence><xs:element name=\"a\" type=\"xs:string\"/>"
                          "</xs:sequence><xs:attribute name=\"x\" type=\"xs:int\"/>"
                          "</xs:restriction></xs:complexContent></xs:complexType>"
                          "<xs:complexType name=\"Y\"><xs:complexContent><xs:restriction "
                          "base=\"p:X\"><xs:sequence><xs:element name=\"b\" type=\"xs:string\"/>"
                          "</xs:sequence><xs:attribute name=\"y\" type=\"xs:int\"/>"
                          "</xs:restriction></xs:complexContent></xs:complexType>"
                          "<xs:element name=\"Order\" type=\"p:X\"/></xs:schema>")
            << true
            << QStringList{"<ns1:a>text</ns1:a>",
                           "typ ns1:X je odvozen sám ze sebe; odvození ukončeno",
                           "Pozor: typy ns1:X " + cycleTop, "y=\"0\""};
        // The shortest cycle, a type that is its own base. A check that compares a type just with
        // those met further along the chain would miss it.
        QTest::newRow("a type restricting itself")
            << QByteArray("<xs:schema targetNamespace=\"urn:p\" elementFormDefault=\"qualified\">"
                          "<xs:complexType name=\"X\"><xs:complexContent><xs:restriction "
                          "base=\"p:X\"><xs:sequence><xs:element name=\"a\" type=\"xs:string\"/>"
                          "</xs:sequence></xs:restriction></xs:complexContent></xs:complexType>"
                          "<xs:element name=\"Order\" type=\"p:X\"/></xs:schema>")
            << true << QStringList{"<ns1:a>text</ns1:a>", "typ ns1:X je odvozen sám ze sebe"};
        // No simple type is found at the end of this chain, so there is no value to derive and a
        // question mark stands in its place. The attribute declared on X is still expected, so
        // ending the derivation must not throw away what was already gathered.
        QTest::newRow("simpleContent restrictions in a cycle")
            << OrderSchema("<xs:element name=\"v\" type=\"p:X\"/>",
                           "<xs:complexType name=\"X\"><xs:simpleContent><xs:restriction "
                           "base=\"p:Y\"><xs:attribute name=\"x\" type=\"xs:int\"/>"
                           "</xs:restriction></xs:simpleContent></xs:complexType>"
                           "<xs:complexType name=\"Y\"><xs:simpleContent><xs:restriction "
                           "base=\"p:X\"/></xs:simpleContent></xs:complexType>")
            << true << QStringList{"je odvozen sám ze sebe", "<ns1:v x=\"0\">?</ns1:v>", cycleTop};
        // An extension puts the content of its base before its own, so b from Y precedes a from X.
        // The fragment runs up to the end tag of Order, so nothing may follow: a second round of
        // the cycle after a would break it.
        QTest::newRow("complexContent extensions in a cycle: each content once")
            << QByteArray("<xs:schema targetNamespace=\"urn:p\" elementFormDefault=\"qualified\">"
                          "<xs:complexType name=\"X\"><xs:complexContent><xs:extension "
                          "base=\"p:Y\"><xs:sequence><xs:element name=\"a\" type=\"xs:string\"/>"
                          "</xs:sequence></xs:extension></xs:complexContent></xs:complexType>"
                          "<xs:complexType name=\"Y\"><xs:complexContent><xs:extension "
                          "base=\"p:X\"><xs:sequence><xs:element name=\"b\" type=\"xs:string\"/>"
                          "</xs:sequence></xs:extension></xs:complexContent></xs:complexType>"
                          "<xs:element name=\"Order\" type=\"p:X\"/></xs:schema>")
            << true
            << QStringList{"<ns1:b>text</ns1:b>\n  <!-- typ xs:string -->\n  <ns1:a>text</ns1:a>\n"
                           "</ns1:Order>",
                           "typ ns1:X je odvozen sám ze sebe"};
        QTest::newRow("simple types restricting each other")
            << OrderSchema(
                   "<xs:element name=\"v\" type=\"p:S\"/>",
                   "<xs:simpleType name=\"S\"><xs:restriction base=\"p:T\"/></xs:simpleType>"
                   "<xs:simpleType name=\"T\"><xs:restriction base=\"p:S\"><xs:maxLength "
                   "value=\"5\"/></xs:restriction></xs:simpleType>")
            << true << QStringList{"typ ns1:S je odvozen sám ze sebe; hodnotu doplňte", cycleTop};
        // The cycle runs through the item type of a list and the member type of a union, not
        // through a base type, so following restrictions alone would not notice it.
        QTest::newRow("a list and a union of each other")
            << OrderSchema(
                   "<xs:element name=\"v\" type=\"p:L\"/>",
                   "<xs:simpleType name=\"L\"><xs:list itemType=\"p:U\"/></xs:simpleType>"
                   "<xs:simpleType name=\"U\"><xs:union memberTypes=\"p:L\"/></xs:simpleType>")
            << true << QStringList{"typ ns1:L je odvozen sám ze sebe", cycleTop};
        QByteArray arrays;
        // Builds A0 to A19999, where each array holds items of the next type and the last holds
        // xs:int. No type repeats, so the recursion rule does not apply and just the depth bound
        // can end the walk.
        for (int i = 0; i < 20000; ++i) {
            arrays += "<xs:complexType name=\"A" + QByteArray::number(i) +
                      "\"><xs:complexContent><xs:restriction base=\"soapenc:Array\">"
                      "<xs:attribute ref=\"soapenc:arrayType\" wsdl:arrayType=\"" +
                      (i == 19999 ? QByteArray("xs:int") : "p:A" + QByteArray::number(i + 1)) +
                      "[]\"/></xs:restriction></xs:complexContent></xs:complexType>";
        }
        // The depth bound is a safety net: at it, a required element keeps what is finite.
        QByteArray levels;
        // Builds D0 to D99. Each level requires an attribute a, a simple v, an s with simple
        // content and the next level d; the d of D99 is an xs:int. Again no type occurs twice on
        // the path.
        for (int i = 0; i < 100; ++i) {
            levels += "<xs:complexType name=\"D" + QByteArray::number(i) +
                      "\"><xs:sequence><xs:element name=\"v\" type=\"xs:int\"/><xs:element "
                      "name=\"s\" type=\"p:S\"/><xs:element name=\"d\" type=\"" +
                      (i == 99 ? QByteArray("xs:int") : "p:D" + QByteArray::number(i + 1)) +
                      "\"/></xs:sequence><xs:attribute name=\"a\" type=\"xs:int\" "
                      "use=\"required\"/></xs:complexType>";
        }
        // The indent of 130 spaces is 65 steps of two, so v and s are children of a d at 128
        // spaces. The first d below Order stands at 2, which makes this the 64th, of type D63. It
        // keeps its attribute, v and s, while the next d becomes a comment. A single arg() call
        // replaces each %1 in the text.
        QTest::newRow("100 required levels: flat at the depth bound")
            << OrderSchema("<xs:element name=\"d\" type=\"p:D0\"/>",
                           levels + "<xs:complexType name=\"S\"><xs:simpleContent><xs:extension "
                                    "base=\"xs:string\"><xs:attribute name=\"b\" "
                                    "type=\"xs:int\" use=\"required\"/></xs:extension>"
                                    "</xs:simpleContent></xs:complexType>")
            << true
            << QStringList{
                   "Vzor má nejvýše 64 úrovní prvků",
                   QStringLiteral(
                       "<ns1:d a=\"0\">\n%1<!-- typ xs:int -->\n%1<ns1:v>0"
                       "</ns1:v>\n%1<!-- typ xs:string -->\n%1<ns1:s b=\"0\">text</ns1:s>\n%1<!-- "
                       "prvek ns1:d vynechán: vzor má nejvýše 64 úrovní -->")
                       .arg(QString(qsizetype{65} * 2, u' '))};
        // R requires itself, so no finite document can satisfy the schema and this row checks the
        // form alone. Order stands at indent 0, and elements r at 2 and 4 reach the limit of two.
        // The third, at 6, is written flat with its attribute and name but without a further r.
        QTest::newRow("a required recursive element: flat where its type repeats")
            << OrderSchema("<xs:element name=\"r\" type=\"p:R\"/>",
                           "<xs:complexType name=\"R\"><xs:sequence><xs:element name=\"name\" "
                           "type=\"xs:string\"/><xs:element name=\"r\" type=\"p:R\"/>"
                           "</xs:sequence><xs:attribute name=\"id\" type=\"xs:ID\" "
                           "use=\"required\"/></xs:complexType>")
            << true
            << QStringList{
                   QStringLiteral("<!-- rekurze ukončena, vnořené prvky vynechány: jeden "
                                  "typ se ve vzoru zanořuje nejvýše 2× -->\n      <ns1:r "
                                  "id=\"id1\">\n        <!-- typ xs:string -->\n        "
                                  "<ns1:name>text</ns1:name>\n        <!-- prvek ns1:r "
                                  "vynechán: jeden typ se ve vzoru zanořuje nejvýše 2× -->")};
        // Order is at level 1 and has type A0, so an element of type A63 stands at level 64, which
        // is the bound. Its parent at level 63 names it in arrayType, and the fragment looks for
        // that attribute.
        QTest::newRow("20,000 SOAP arrays, each of the next")
            << QByteArray("<xs:schema targetNamespace=\"urn:p\" elementFormDefault=\"qualified\">" +
                          arrays + "<xs:element name=\"Order\" type=\"p:A0\"/></xs:schema>")
            << true
            << QStringList{"Vzor má nejvýše 64 úrovní prvků", "soapenc:arrayType=\"ns1:A63[1]\""};

        // ----- values bounded before they are built
        const QString tooLong =
            QStringLiteral(" bajtů, víc než 8 MiB, které vzor unese; doplňte ji");
        // A hexBinary length counts bytes and each byte takes two digits, so 1,000,000,000 becomes
        // 2,000,000,000 characters. The size has to be computed from the facet before anything is
        // allocated; the value itself becomes a question mark.
        QTest::newRow("hexBinary of length 10^9")
            << OrderSchema("<xs:element name=\"v\"><xs:simpleType><xs:restriction "
                           "base=\"xs:hexBinary\"><xs:length value=\"1000000000\"/>"
                           "</xs:restriction></xs:simpleType></xs:element>")
            << true
            << QStringList{"hodnota by podle schématu měla 2000000000" + tooLong,
                           "<ns1:v>?</ns1:v>",
                           "Pozor: hodnoty prvků ns1:v by byly delší než 8 MiB"};
        QTest::newRow("string of minLength 10^9")
            << OrderSchema("<xs:element name=\"v\"><xs:simpleType><xs:restriction "
                           "base=\"xs:string\"><xs:minLength value=\"1000000000\"/>"
                           "</xs:restriction></xs:simpleType></xs:element>")
            << true << QStringList{"měla 1000000000" + tooLong, "<ns1:v>?</ns1:v>"};
        // The length has 23 digits and fits no 64-bit integer. The fragment therefore starts after
        // the number: what counts is that the value is treated as too long and does not wrap round
        // to a small one.
        QTest::newRow("string of a length beyond 64 bits")
            << OrderSchema("<xs:element name=\"v\"><xs:simpleType><xs:restriction "
                           "base=\"xs:token\"><xs:length value=\"99999999999999999999999\"/>"
                           "</xs:restriction></xs:simpleType></xs:element>")
            << true << QStringList{tooLong, "<ns1:v>?</ns1:v>"};
        // An attribute cannot carry a comment of its own inside the start tag, so the explanation
        // names it as atribut at, and the question mark stands in the attribute's value.
        QTest::newRow("anyURI of length 10^9 in an attribute")
            << OrderSchema("<xs:element name=\"v\"><xs:complexType><xs:attribute name=\"at\" "
                           "use=\"required\"><xs:simpleType><xs:restriction base=\"xs:anyURI\">"
                           "<xs:length value=\"1000000000\"/></xs:restriction></xs:simpleType>"
                           "</xs:attribute></xs:complexType></xs:element>")
            << true << QStringList{"<ns1:v at=\"?\"/>", "atribut at: hodnota by podle schématu"};
        // Base64 writes 4 characters for each group of 3 bytes begun. For 1,000,000,000 bytes that
        // is 333,333,334 groups, or 1,333,333,336 characters. For 4 bytes it is 2 groups, or 8
        // characters: four zero bytes give AAAAAA==. The first element has no length facet and
        // takes the marker.
        QTest::newRow("base64Binary of length 10^9 beside the marker, and of length 4")
            << OrderSchema("<xs:element name=\"data\" type=\"xs:base64Binary\"/>"
                           "<xs:element name=\"huge\"><xs:simpleType><xs:restriction "
                           "base=\"xs:base64Binary\"><xs:length value=\"1000000000\"/>"
                           "</xs:restriction></xs:simpleType></xs:element>"
                           "<xs:element name=\"four\"><xs:simpleType><xs:restriction "
                           "base=\"xs:base64Binary\"><xs:length value=\"4\"/>"
                           "</xs:restriction></xs:simpleType></xs:element>")
            << true
            << QStringList{"<ns1:data><?brelim-binary?></ns1:data>", "<ns1:huge>?</ns1:huge>",
                           "měla 1333333336" + tooLong, "<ns1:four>AAAAAA==</ns1:four>"};
        // The facet on a list counts items. One billion items of one digit need 999,999,999 spaces
        // between them, 1,999,999,999 characters in all. With length 3 the same rule gives 0 0 0.
        QTest::newRow("list of minLength 10^9, and of length 3")
            << OrderSchema("<xs:element name=\"v\" type=\"p:Many\"/>"
                           "<xs:element name=\"w\" type=\"p:Three\"/>",
                           "<xs:simpleType name=\"Ints\"><xs:list itemType=\"xs:int\"/>"
                           "</xs:simpleType><xs:simpleType name=\"Many\"><xs:restriction "
                           "base=\"p:Ints\"><xs:minLength value=\"1000000000\"/></xs:restriction>"
                           "</xs:simpleType><xs:simpleType name=\"Three\"><xs:restriction "
                           "base=\"p:Ints\"><xs:length value=\"3\"/></xs:restriction>"
                           "</xs:simpleType>")
            << true
            << QStringList{"<ns1:v>?</ns1:v>", "měla 1999999999" + tooLong,
                           "počet položek 3 -->\n  <ns1:w>0 0 0</ns1:w>"};
        // A start tag is at most 64 KiB (the parser refuses a longer one), so is a fixed value.
        QTest::newRow("a fixed value of 60 KiB in 4,000 places")
            << OrderSchema(Repeated("<xs:element ref=\"p:big\"/>", 4000),
                           "<xs:element name=\"big\" type=\"xs:string\" fixed=\"" +
                               QByteArray(qsizetype{60} * 1024, 'x') + "\"/>")
            << false << QStringList{"by byl větší než 8 MiB; tak velký vzor se nepíše"};

        // ----- work bounded
        // One class of 8,500 ranges (as many as the 64 KiB of a start tag hold), all taken away
        // again but for its last character: once a search of each range against the others.
        QByteArray ranges;
        // The ranges cover U+4E00 to U+D2CF without a gap, four characters each, and stay below
        // the surrogates at U+D800. Each range takes 7 bytes in UTF-8, two characters of 3 bytes
        // and a hyphen, so 8500 of them make 59,500 bytes and fit into one start tag.
        constexpr char32_t kFirst = 0x4E00;
        constexpr char32_t kLast = kFirst + (8500 * 4) - 1;
        for (char32_t low = kFirst; low < kLast; low += 4) {
            const std::u32string range{low, U'-', low + 3};
            ranges +=
                QString::fromUcs4(range.data(), static_cast<qsizetype>(range.size())).toUtf8();
        }
        // Subtracting the range from the first character to the last but one leaves exactly one,
        // kLast. The expected value is therefore fixed, and an answer taken from the start of the
        // class without doing the subtraction would be wrong.
        const std::u32string allButLast{kFirst, U'-', kLast - 1};
        QTest::newRow("a pattern of one class of 8,500 ranges")
            << OrderSchema("<xs:element name=\"v\"><xs:simpleType><xs:restriction "
                           "base=\"xs:string\"><xs:pattern value=\"[" +
                           ranges + "-[" + QString::fromUcs4(allButLast.data(), 3).toUtf8() +
                           "]]\"/></xs:restriction></xs:simpleType></xs:element>")
            << true << QStringList{"<ns1:v>" + QString::fromUcs4(&kLast, 1) + "</ns1:v>"};
        // v0 is the value written, which leaves 99,999 others. With 99,979 of them merely counted,
        // the comment lists 20, from v1 to v20. The last element is checked so that the row covers
        // all 3000, each of which refers to the same huge type.
        QTest::newRow("100,000 enumeration values in 3,000 elements")
            << OrderSchema(Repeated("<xs:element name=\"e%1\" type=\"p:Big\"/>", 3000),
                           "<xs:simpleType name=\"Big\"><xs:restriction base=\"xs:string\">" +
                               Repeated("<xs:enumeration value=\"v%1\"/>", 100000) +
                               "</xs:restriction></xs:simpleType>")
            << true
            << QStringList{"další hodnoty: v1, v2,",
                           "a dalších 99979 -->\n  <ns1:e2999>v0</ns1:e2999>"};
        // The attributes are optional but still written, up to 256 for each element. Looking at
        // e19, the last of the 20 elements, shows that the walk went through them all.
        QTest::newRow("20,000 attributes in each of 20 elements")
            << OrderSchema(Repeated("<xs:element name=\"e%1\" type=\"p:Wide\"/>", 20),
                           "<xs:complexType name=\"Wide\">" +
                               Repeated("<xs:attribute name=\"a%1\" type=\"xs:int\"/>", 20000) +
                               "</xs:complexType>")
            << true
            << QStringList{"další atributy vynechány: prvek jich ve vzoru má nejvýše 256",
                           "<ns1:e19 a0=\"0\" a1=\"0\""};
    }

    void hostileSchemas() {
        QFETCH(QByteArray, schema);
        QFETCH(bool, written);
        QFETCH(QStringList, fragments);
        const QTemporaryDir folder;
        QVERIFY(WriteService(folder, ServiceWsdl(schema, "element=\"p:Order\"")));
        // The limit of 8 seconds spans the child's whole life, including reading the description.
        // The tighter bound of 3 seconds below applies to writing the template alone, as measured
        // inside the child.
        const ChildOutcome outcome = TemplateInChild(
            folder.filePath(QStringLiteral("service.wsdl")).toStdString(), std::chrono::seconds(8));
        // Checked before the other fields, because they hold just defaults when the child was
        // killed or crashed.
        QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
        // One value of 1,000,000,000 bytes would take about 976,000 KiB, well beyond the bound of
        // 262,144 KiB, so a value built first and then thrown away is noticed even though the
        // template itself comes out small.
        QVERIFY2(outcome.ms < 3000, qPrintable(QString::number(outcome.ms) + " ms"));
        // Nothing the size of what the schema asked for was ever built.
        QVERIFY2(outcome.grownKb < 256L * 1024,
                 qPrintable(QString::number(outcome.grownKb) + " KiB"));
        QVERIFY2(outcome.written == written, qPrintable(outcome.text.left(4000)));
        for (const QString& fragment : fragments)
            QVERIFY2(outcome.text.contains(fragment),
                     qPrintable(fragment + "\n--- in ---\n" + outcome.text.left(6000)));
        // For a refused template the text is an error message and no XML. XML_PARSE_HUGE lifts
        // libxml2's own limits on depth and text size, so that this check judges whether the
        // template is well-formed and not whether it is large.
        if (written) {
            const QByteArray text = outcome.text.toUtf8();
            Doc doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "t.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_HUGE));
            QVERIFY2(doc != nullptr, "not well-formed");
        }
    }

    // Lists are split on any XML white space. A line end written as it is reaches the reader as a
    // space (attribute values are normalised), so the rows write them as character references,
    // as generators do.
    void listsOnAnyWhiteSpace_data() {
        // The column holds the whole description and not just a schema, since the last row changes
        // the SOAP binding outside the types.
        QTest::addColumn<QByteArray>("wsdl");
        QTest::addColumn<QStringList>("fragments");
        // Member has no type of its own and takes that of its first head, Other, which is xs:int,
        // so its value is 0. Had the type come from Head, a string, the value would be text. The
        // list must also be split for Member to be found as a substitute for Head at all.
        QTest::newRow("substitutionGroup of two heads, its type from the first")
            << ServiceWsdl(OrderSchema("<xs:element ref=\"p:Head\"/>",
                                       "<xs:element name=\"Head\" abstract=\"true\" "
                                       "type=\"xs:string\"/><xs:element name=\"Other\" "
                                       "type=\"xs:int\"/><xs:element name=\"Member\" "
                                       "substitutionGroup=\"p:Other&#10;&#9;p:Head\"/>"),
                           "element=\"p:Order\"")
            << QStringList{"abstraktní prvek ns1:Head nahrazen prvkem ns1:Member",
                           "<ns1:Member>0</ns1:Member>"};
        // A union is filled from its first member type, xs:int, which gives 0. Read as a single
        // name, the two types with the line end between them would match nothing.
        QTest::newRow("memberTypes over two lines")
            << ServiceWsdl(OrderSchema("<xs:element name=\"u\"><xs:simpleType><xs:union "
                                       "memberTypes=\"xs:int&#13;&#10;xs:date\"/></xs:simpleType>"
                                       "</xs:element>"),
                           "element=\"p:Order\"")
            << QStringList{"<!-- typ xs:int -->\n  <ns1:u>0</ns1:u>"};
        // Left unsplit, the value would be one namespace that no schema has, and no element could
        // be chosen for the wildcard. The comment shows the two namespaces joined by a space, and
        // xs:any without processContents is strict, so a declared element is needed.
        QTest::newRow("namespace of xs:any over two lines")
            << ServiceWsdl(OrderSchema("<xs:any namespace=\"urn:x&#10;urn:p\"/>",
                                       "<xs:element name=\"Item\" type=\"xs:int\"/>"),
                           "element=\"p:Order\"")
            << QStringList{"jmenné prostory urn:x urn:p, kontrola strict); zvolen prvek ze "
                           "schématu; typ xs:int -->\n  <ns1:Item>0</ns1:Item>"};
        // The part text closes the first part, adds a second and leaves the third open for the
        // ending that ServiceWsdl adds. The binding names two of the three, so the count of 2 in
        // the message shows both that the list was split at the carriage return and that the third
        // part was left out.
        QTest::newRow("parts of soap:body separated by CR")
            << ServiceWsdl(OrderSchema("<xs:element name=\"v\" type=\"xs:int\"/>"),
                           "element=\"p:Order\"/><part name=\"second\" element=\"p:Order\"/>"
                           "<part name=\"third\" element=\"p:Order\"")
                   .replace("<soap:body use=\"literal\"/>",
                            "<soap:body use=\"literal\" parts=\"body&#13;second\"/>")
            << QStringList{"Tělo zprávy této metody má 2 prvky"};
    }

    void listsOnAnyWhiteSpace() {
        QFETCH(QByteArray, wsdl);
        QFETCH(QStringList, fragments);
        const QTemporaryDir folder;
        QVERIFY(WriteService(folder, wsdl));
        const std::vector<Interface> interfaces =
            wsdl::ReadInterfaces(folder.filePath(QStringLiteral("service.wsdl")).toStdString());
        // Guards the indexing below: with no interface read, the slot ends here instead of
        // reaching into an empty vector.
        QCOMPARE(interfaces.size(), std::size_t{1});
        const QString shown = QString::fromStdString(
            templates::WriteRequestTemplate(interfaces[0], interfaces[0].operations.at(0), {}));
        for (const QString& fragment : fragments)
            QVERIFY2(shown.contains(fragment), qPrintable(fragment + "\n--- in ---\n" + shown));
    }

    // The model's readings of declarations: the qualified name (global, local, form, the
    // schema's defaults) and the occurrences, as a validator reads them.
    void declarations_data() {
        // All rows use one schema and differ in its elementFormDefault and in the declaration
        // looked up. An empty namespace is shown as an empty pair of braces, and a maximum of -1
        // stands for unbounded.
        QTest::addColumn<QByteArray>("formDefault"); // elementFormDefault of the schema
        QTest::addColumn<QString>("name");           // of the declaration in Order
        QTest::addColumn<QString>("qualified");      // {namespace}name
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        const QByteArray plain("unqualified");
        const QByteArray qualified("qualified");
        // A global declaration is in the target namespace whatever the schema's defaults say, so
        // even the unqualified schema must give urn:p.
        QTest::newRow("global element") << plain << "Order"
                                        << "{urn:p}Order" << 1 << 1;
        QTest::newRow("local element, unqualified schema") << plain << "e"
                                                           << "{}e" << 0 << -1;
        QTest::newRow("local element, qualified schema") << qualified << "e"
                                                         << "{urn:p}e" << 0 << -1;
        QTest::newRow("form qualified in an unqualified schema") << plain << "q"
                                                                 << "{urn:p}q" << 2 << 5;
        QTest::newRow("form unqualified in a qualified schema") << qualified << "u"
                                                                << "{}u" << 1 << 1;
        // Attributes follow attributeFormDefault, which this schema does not set and which then
        // means unqualified. The row uses the qualified schema, so reading the default for
        // elements by mistake would give urn:p.
        QTest::newRow("local attribute: attributeFormDefault, not elementFormDefault")
            << qualified << "at"
            << "{}at" << 1 << 1;
        QTest::newRow("attribute of form qualified") << plain << "qa"
                                                     << "{urn:p}qa" << 1 << 1;
        QTest::newRow("global attribute") << plain << "ga"
                                          << "{urn:p}ga" << 1 << 1;
        // minOccurs is the letter x and maxOccurs is empty; both must fall back to 1, the value an
        // absent attribute has, and not to 0 or unbounded.
        QTest::newRow("occurrences that are no numbers") << plain << "odd"
                                                         << "{}odd" << 1 << 1;
    }

    void declarations() {
        QFETCH(QByteArray, formDefault);
        QFETCH(QString, name);
        QFETCH(QString, qualified);
        QFETCH(int, min);
        QFETCH(int, max);
        const QTemporaryDir folder;
        // The reference to p:ga inside Order has no name attribute, so the search by name below
        // passes over it. Names within Order are unique, so each row leads to one declaration.
        QVERIFY(WriteService(
            folder,
            ServiceWsdl("<xs:schema targetNamespace=\"urn:p\" elementFormDefault=\"" + formDefault +
                            "\"><xs:attribute name=\"ga\" type=\"xs:int\"/><xs:element "
                            "name=\"Order\"><xs:complexType><xs:sequence><xs:element name=\"e\" "
                            "minOccurs=\"0\" maxOccurs=\"unbounded\"/><xs:element name=\"q\" "
                            "form=\"qualified\" minOccurs=\"2\" maxOccurs=\"5\"/><xs:element "
                            "name=\"u\" form=\"unqualified\"/><xs:element name=\"odd\" "
                            "minOccurs=\"x\" maxOccurs=\"\"/></xs:sequence><xs:attribute "
                            "name=\"at\"/><xs:attribute name=\"qa\" form=\"qualified\"/>"
                            "<xs:attribute ref=\"p:ga\"/></xs:complexType></xs:element>"
                            "</xs:schema>",
                        "element=\"p:Order\"")));
        const schema::SchemaSet set =
            schema::SchemaSet::Load(folder.filePath(QStringLiteral("service.wsdl")).toStdString());
        const schema::Component* order =
            set.Find(schema::Kind::Element, schema::Key{"urn:p", "Order"});
        QVERIFY(order != nullptr);
        const schema::Component* global =
            set.Find(schema::Kind::Attribute, schema::Key{"urn:p", "ga"});
        QVERIFY(global != nullptr);
        // The declaration named `name`: Order itself, the global attribute, or one inside Order.
        const std::string wanted = name.toStdString();
        // Order and ga are global and were found through the set. For another name decl stays
        // null, which starts the search through Order.
        const xmlNode* decl = wanted == "Order" ? order->node
                              : wanted == "ga"  ? global->node
                                                : nullptr;
        // Walks the tree below Order with a stack of its own. Each element is compared when its
        // parent is visited and then pushed, so declarations are found at any depth, inside the
        // sequence as well as directly under the complex type.
        std::vector<const xmlNode*> pending{order->node};
        while (!decl && !pending.empty()) {
            const xmlNode* at = pending.back();
            pending.pop_back();
            for (const xmlNode* child = at->children; child; child = child->next) {
                if (child->type != XML_ELEMENT_NODE)
                    continue;
                // The attribute value is a copy that has to be freed in each round, also when it
                // did not match. Compositors such as xs:sequence have no name and give null, which
                // is tested before the comparison.
                xmlChar* value = xmlGetProp(child, BAD_CAST "name");
                if (value != nullptr && wanted == reinterpret_cast<const char*>(value))
                    decl = child;
                xmlFree(value);
                pending.push_back(child);
            }
        }
        QVERIFY(decl != nullptr);
        const schema::Key key = schema::DeclaredName(set, decl);
        QCOMPARE(QString::fromStdString("{" + key.ns + "}" + key.name), qualified);
        const schema::Occurs occurs = schema::ReadOccurs(decl);
        // QCOMPARE wants both sides to have the same type, so the int columns are widened to long.
        QCOMPARE(occurs.min, long{min});
        QCOMPARE(occurs.max, long{max});
    }

    // The model of a method's message: body and header parts, either way.
    void methodMessage_data() {
        QTest::addColumn<QByteArray>("wsdl"); // empty: rpc.wsdl
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("output");
        QTest::addColumn<QStringList>("body");    // part: {ns}element, or part: type {ns}type
        QTest::addColumn<QStringList>("headers"); // the same
        QTest::addColumn<QString>("notes");
        QTest::newRow("two body parts, one header part")
            << QByteArray() << "Two" << false
            << QStringList{"first: {urn:t:rpc}First", "second: {urn:t:rpc}Second"}
            << QStringList{"token: {urn:t:rpc}Token"} << QString();
        QTest::newRow("typed rpc parts")
            << QByteArray() << "Add" << false
            << QStringList{"a: type {http://www.w3.org/2001/XMLSchema}int",
                           "who: type {urn:t:rpc}Person"}
            << QStringList{} << QString();
        // Three replacements add an output: to the port type, as a message Answer, and to the
        // binding. The third pattern, a closing input followed by a closing operation, occurs in
        // the binding alone, because the port type's input is an empty element. The part result
        // must come from Answer; part body would mean the input was read.
        QTest::newRow("the output message")
            << ServiceWsdl(OrderSchema(""), "element=\"p:Order\"")
                   .replace("<input message=\"tns:In\"/>",
                            "<input message=\"tns:In\"/><output message=\"tns:Answer\"/>")
                   .replace("<message name=\"In\">",
                            "<message name=\"Answer\"><part name=\"result\" type=\"xs:int\"/>"
                            "</message><message name=\"In\">")
                   .replace("</input></operation>",
                            "</input><output><soap:body use=\"literal\"/></output></operation>")
            << "Send" << true << QStringList{"result: type {http://www.w3.org/2001/XMLSchema}int"}
            << QStringList{} << QString();
        // A one-way method is not an error here: the lists are empty and a note tells the reader
        // why.
        QTest::newRow("no output message")
            << ServiceWsdl(OrderSchema(""), "element=\"p:Order\"") << "Send" << true
            << QStringList{} << QStringList{} << "metoda nemá výstupní zprávu";
    }

    void methodMessage() {
        QFETCH(QByteArray, wsdl);
        QFETCH(QString, method);
        QFETCH(bool, output);
        QFETCH(QStringList, body);
        QFETCH(QStringList, headers);
        QFETCH(QString, notes);
        const QTemporaryDir folder;
        // The folder exists in any case, but the fixture is read unless the row brings its own
        // text.
        std::string file = (kFixtures + "/rpc.wsdl").toStdString();
        if (!wsdl.isEmpty()) {
            QVERIFY(WriteService(folder, wsdl));
            file = folder.filePath(QStringLiteral("service.wsdl")).toStdString();
        }
        const std::vector<Interface> interfaces = wsdl::ReadInterfaces(file);
        QCOMPARE(interfaces.size(), std::size_t{1});
        const auto found = std::find_if(
            interfaces[0].operations.begin(), interfaces[0].operations.end(),
            [&](const Operation& operation) { return operation.name == method.toStdString(); });
        QVERIFY(found != interfaces[0].operations.end());
        // The file is read twice, for its interfaces and for its schemas. Both must come from the
        // same path, since ReadMethodMessage combines the operation with the set.
        const schema::SchemaSet set = schema::SchemaSet::Load(file);
        const schema::MethodMessage message = schema::ReadMethodMessage(
            set, interfaces[0], *found,
            output ? schema::Direction::Output : schema::Direction::Input);
        // Holds for the row without an output message too: that case is told through the notes and
        // not through this field.
        QVERIFY(message.missing == schema::MethodMessage::Missing::Nothing);
        // Turns each part into one line, such as "first: {urn:t:rpc}First" for an element or "a:
        // type {namespace}int" for a type. An element takes precedence, and a part with neither
        // shows an empty name, so it would still appear in the comparison.
        const auto shown = [](const std::vector<schema::Part>& parts) {
            QStringList out;
            for (const schema::Part& part : parts) {
                const schema::Key key =
                    part.element ? *part.element : part.type.value_or(schema::Key{});
                out << QString::fromStdString(part.name + ": " + (part.element ? "" : "type ") +
                                              "{" + key.ns + "}" + key.name);
            }
            return out;
        };
        QCOMPARE(shown(message.body), body);
        QCOMPARE(shown(message.headers), headers);
        QStringList noted;
        for (const std::string& note : message.notes)
            noted << QString::fromStdString(note);
        // The notes are joined into one string, so an empty column demands that there be none at
        // all.
        QCOMPARE(noted.join(QStringLiteral("; ")), notes);
    }

    // The time limit is the last guard: once it has passed, the template fails in words.
    void timeLimitPassed() {
        const QTemporaryDir folder;
        QVERIFY(WriteService(folder, ServiceWsdl(OrderSchema("<xs:element name=\"v\" "
                                                             "type=\"xs:string\"/>"),
                                                 "element=\"p:Order\"")));
        const std::vector<Interface> interfaces =
            wsdl::ReadInterfaces(folder.filePath(QStringLiteral("service.wsdl")).toStdString());
        QCOMPARE(interfaces.size(), std::size_t{1});
        // The first call uses the default limit and has to succeed. It shows that the description
        // itself can be written, so the refusal of the second call comes from the changed limit
        // alone.
        templates::TemplateOptions options;
        (void)templates::WriteRequestTemplate(interfaces[0], interfaces[0].operations.at(0),
                                              options);
        // A limit of 0 ms has passed by the time it is checked, so the result does not depend on
        // the speed of the machine.
        options.timeLimit = std::chrono::milliseconds(0);
        try {
            (void)templates::WriteRequestTemplate(interfaces[0], interfaces[0].operations.at(0),
                                                  options);
            QFAIL("written past its time limit");
        } catch (const LibraryError& error) {
            // Compared as std::string so that the text is compared and not the address of a
            // constant.
            QCOMPARE(error.type, std::string(kTypeCatalogue));
            QVERIFY2(QString::fromUtf8(error.what())
                         .contains(QStringLiteral("přesáhla časový limit vzoru 0 ms")),
                     error.what());
        }
    }

    // Each row expects a message and the kind of error. An interface missing from the catalogue
    // counts as a fault of the catalogue, while a wrong method, an absent one or an unknown flag
    // counts as wrong input.
    void exportRefusals_data() {
        QTest::addColumn<QByteArray>("service");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("unknown interface")
            << QByteArray("Nikde") << QByteArray("Send") << 0
            << "Rozhraní „Nikde“ v katalogu služeb není." << QByteArray(kTypeCatalogue);
        QTest::newRow("unknown method") << QByteArray("TypesService") << QByteArray("Nic") << 0
                                        << "„Nic“" << QByteArray(kTypeInput);
        // An empty name would be a prefix of every method, so it needs its own refusal instead of
        // going through the prefix search.
        QTest::newRow("no method") << QByteArray("TypesService") << QByteArray() << 0
                                   << "Není zvolena webová metoda" << QByteArray(kTypeInput);
        // A flag that is not known is refused and named by its number, not ignored, so a caller
        // learns that the option had no effect.
        QTest::newRow("unknown flag")
            << QByteArray("TypesService") << QByteArray("Send") << 2
            << "Neznámé příznaky vzoru požadavku (2)" << QByteArray(kTypeInput);
    }

    void exportRefusals() {
        QFETCH(QByteArray, service);
        QFETCH(QByteArray, method);
        QFETCH(int, flags);
        QFETCH(QString, message);
        QFETCH(QByteArray, type);
        Library library([] { return Catalogue::Load({kFixtures.toStdString()}); });
        std::vector<char> buffer(1 << 16, 'x');
        QCOMPARE(library.GetRequestTemplate(service.constData(), method.constData(), flags,
                                            buffer.data(), 1 << 16, nullptr),
                 0);
        // The buffer was filled with x, so the zero shows that the refused call wrote an empty
        // string into it.
        QCOMPARE(buffer[0], '\0');
        std::array<char, 1024> text{};
        std::array<char, 30> kind{};
        std::array<char, 256> technical{};
        std::array<char, 256> user{};
        std::int32_t code = 0;
        std::int32_t additional = 0;
        // Each size passed here repeats the length of its array above, so the two have to be
        // changed together. The message is compared by a fragment, the type as a whole.
        library.GetErrorProperties(text.data(), 1024, kind.data(), 30, &code, &additional,
                                   technical.data(), 256, user.data(), 256);
        QVERIFY2(QString::fromUtf8(text.data()).contains(message), text.data());
        QCOMPARE(QByteArray(kind.data()), type);
    }

    // The interface chosen for a call stays as it is.
    void exportKeepsTheChosenInterface() {
        Library library([] { return Catalogue::Load({kFixtures.toStdString()}); });
        std::array<char, 1024> list{};
        // This call chooses RpcService for the calls that follow. The template asked for next
        // belongs to TypesService, which is the switch that must not stick.
        QCOMPARE(library.GetSupportedMethods("RpcService", list.data(), 1024), 1);
        std::vector<char> buffer(1 << 16);
        QCOMPARE(
            library.GetRequestTemplate("TypesService", "Send", 0, buffer.data(), 1 << 16, nullptr),
            1);
        QCOMPARE(library.SetParameter("Method", "Send"), 1);
        // The call is meant to fail without reaching any service. Send is a method of
        // TypesService, so if the template request had changed the chosen interface, the error
        // would not speak of RpcService.
        QCOMPARE(library.CallWebMethod(), 0);
        std::array<char, 1024> error{};
        library.GetError(error.data(), 1024);
        QVERIFY2(QString::fromUtf8(error.data()).contains(QStringLiteral("RpcService")),
                 error.data());
    }
};

// Supplies main with a QCoreApplication, so the tests run without a display. The moc output is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TemplateTest)
#include "test_proxy_template.moc"
