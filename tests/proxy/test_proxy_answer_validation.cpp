// Answers judged against the output message of their method in the WSDL's schema
// (schema/AnswerValidation): a description whose schemas reach each other the ways real ones do
// (a namespace imported without a location from another inline schema, a prefix declared only on
// wsdl:definitions, a local file included), answers valid and not, and the methods that cannot be
// judged. The path through plomik test against spyne is in tests/suite.

#include "catalogue/Catalogue.h"
#include "catalogue/Wsdl.h"
#include "common/LibraryError.h"
#include "schema/AnswerValidation.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quendarix;

namespace {

const std::string kWsdl = VALIDATION_FIXTURES "/split.wsdl";

Operation MethodOf(const Interface& service, const std::string& name) {
    for (const Operation& operation : service.operations) {
        if (operation.name == name)
            return operation;
    }
    qFatal("no method %s", name.c_str());
}

} // namespace

class AnswerValidationTest : public QObject {
    Q_OBJECT

    QTemporaryDir work_;
    Interface service_;

    // The reason for an answer with this body, or "error: " and the message when it cannot be
    // judged.
    QString Judge(const QByteArray& body, const std::string& method) {
        const QString file = work_.filePath(QStringLiteral("answer.xml"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("cannot write");
        out.write("<?xml version=\"1.0\"?>\n<s:Envelope "
                  "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">\n<s:Body>" +
                  body + "</s:Body>\n</s:Envelope>\n");
        out.close();
        try {
            return QString::fromStdString(
                schema::ValidateAnswer(service_, MethodOf(service_, method), file.toStdString()));
        } catch (const LibraryError& error) {
            return QStringLiteral("error: ") + QString::fromStdString(error.what());
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(work_.isValid());
        const std::vector<Interface> interfaces = wsdl::ReadInterfaces(kWsdl);
        QCOMPARE(interfaces.size(), std::size_t{1});
        service_ = interfaces.front();
    }

    void answers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("reason"); // a part of it; empty: valid
        const QByteArray reply = "<a:Reply xmlns:a=\"urn:validation:a\">";
        QTest::newRow("valid") << reply + "<a:amount>12.5</a:amount><a:note>ok</a:note></a:Reply>"
                               << "Ask"
                               << "";
        QTest::newRow("valid, optional left out") << reply + "<a:amount>0</a:amount></a:Reply>"
                                                  << "Ask"
                                                  << "";
        QTest::newRow("facet of the included file")
            << reply + "<a:amount>-1</a:amount></a:Reply>"
            << "Ask"
            << "řádek 3): Element '{urn:validation:a}amount': [facet 'minInclusive']";
        QTest::newRow("not a decimal") << reply + "<a:amount>dvanáct</a:amount></a:Reply>"
                                       << "Ask"
                                       << "is not a valid value of the atomic type";
        QTest::newRow("required element missing") << reply + "<a:note>ok</a:note></a:Reply>"
                                                  << "Ask"
                                                  << "This element is not expected";
        QTest::newRow("two body elements")
            << reply + "<a:amount>1</a:amount></a:Reply>" + reply +
                   "<a:amount>1</a:amount></a:Reply>"
            << "Ask"
            << "má být podle výstupní zprávy metody „Ask“ 1 prvků ({urn:validation:a}Reply), je "
               "jich 2";
        QTest::newRow("empty body") << QByteArray() << "Ask"
                                    << "je jich 0";
        const QByteArray done = "<c:Done xmlns:c=\"urn:validation:c\"><c:count>";
        QTest::newRow("element of an imported file") << done + "7</c:count></c:Done>"
                                                     << "Done"
                                                     << "";
        QTest::newRow("element of an imported file, not an int")
            << done + "7.5</c:count></c:Done>"
            << "Done"
            << "'7.5' is not a valid value of the atomic type 'xs:int'";
        QTest::newRow("rpc is not judged")
            << QByteArray("<a:RpcResponse xmlns:a=\"urn:validation:a\"/>") << "Rpc"
            << "error: Odpověď nelze ověřit podle schématu popisu "
               "služby: metoda „Rpc“ je rpc/literal";
        // The remote schema is never fetched: its type stays unknown, so nothing can be judged.
        QTest::newRow("a remote import")
            << QByteArray("<r:Far xmlns:r=\"urn:validation:remote\"/>") << "Far"
            << "error: Odpověď nelze ověřit podle schématu popisu "
               "služby: schémata popisu „split.wsdl“ nelze sestavit";
    }

    void answers() {
        QFETCH(QByteArray, body);
        QFETCH(QString, method);
        QFETCH(QString, reason);
        const QString got = Judge(body, method.toStdString());
        if (reason.isEmpty())
            QVERIFY2(got.isEmpty(), qPrintable(got));
        else
            QVERIFY2(got.contains(reason), qPrintable(got));
    }

    // An answer that is not SOAP, or not XML at all.
    void notAnEnvelope() {
        const QString file = work_.filePath(QStringLiteral("plain.xml"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("<Reply/>");
        out.close();
        const std::string reason =
            schema::ValidateAnswer(service_, MethodOf(service_, "Ask"), file.toStdString());
        QVERIFY2(reason.find("není obálka SOAP 1.1") != std::string::npos, reason.c_str());
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("<Reply>");
        out.close();
        QVERIFY_THROWS_EXCEPTION(
            LibraryError,
            schema::ValidateAnswer(service_, MethodOf(service_, "Ask"), file.toStdString()));
    }
};

QTEST_GUILESS_MAIN(AnswerValidationTest)
#include "test_proxy_answer_validation.moc"
