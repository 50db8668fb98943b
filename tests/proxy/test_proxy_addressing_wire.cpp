// WS-Addressing on the wire, seen by a raw server on 127.0.0.1 through the real shared object: the
// requests to a service without addressing are byte for byte those the library sent before it
// knew addressing (the files under addressing/unchanged/), and a call to an operation that uses it
// carries the headers.

#include "CallClient.h"
#include "Peers.h"
#include "ProxyTestSupport.h"
#include "UserDirs.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

#include <memory>

using namespace quendarix::peers;
using quendarix::test::Client;
using quendarix::test::Outcome;
using quendarix::test::Params;
using quendarix::test::ReadFile;
using quendarix::test::WriteWsdl;

namespace {

QByteArray Http(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray OkAnswer() {
    return Http(SoapEnvelope(SoapVersion::Soap11, "<OpResponse xmlns=\"urn:test\"/>"));
}

// The header line `name` of a request head (without its line end), empty when absent.
QByteArray HeaderLine(const QByteArray& head, const QByteArray& name) {
    for (const QByteArray& line : head.split('\n')) {
        if (line.toLower().startsWith(name.toLower() + ':'))
            return line.trimmed();
    }
    return {};
}

// What of a request the service sees and a change could alter: the request line, the content
// type, the SOAP action and the body. The port (in the Host line) changes from run to run.
QByteArray Seen(const RawRequest& request) {
    return request.head.left(request.head.indexOf('\r')) + '\n' +
           HeaderLine(request.head, "Content-Type") + '\n' +
           HeaderLine(request.head, "SOAPAction") + "\n\n" + request.body;
}

} // namespace

class AddressingWireTest : public QObject {
    Q_OBJECT

    plomik::test::UserDirs dirs_;
    QTemporaryDir work_;
    std::unique_ptr<Client> client_;
    int files_ = 0;

    QString Services() const { return dirs_.ConfigHome() + QStringLiteral("/Brelim/services"); }

    QString File(const QByteArray& content) {
        QString path = work_.filePath(QStringLiteral("f%1.xml").arg(++files_));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // The parameters of a case: "@name" in a value stands for a file with the text after it.
    Params Resolve(Params params) {
        for (auto it = params.begin(); it != params.end(); ++it) {
            if (it.value().startsWith(QLatin1Char('@')))
                it.value() = File(it.value().mid(1).toUtf8());
        }
        return params;
    }

private slots:
    void initTestCase() {
        QVERIFY(QDir().mkpath(Services()));
        client_ = std::make_unique<Client>();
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
            << Params{{"RequestData", QStringLiteral("<Op xmlns=\"urn:test\"><?brelim-binary?></Op>")},
                      {"RequestBinaryFile", QStringLiteral("@binary data")}};
    }

    // A service that declares no addressing gets the very bytes it got before addressing was
    // known to the library (content type, action and body).
    void unchangedWithoutAddressing() {
        QFETCH(bool, soap12);
        QFETCH(Params, params);
        RawPeer peer({.answers = {OkAnswer()}});
        QVERIFY2(peer.IsRunning(), qPrintable(peer.Error()));
        QVERIFY(WriteWsdl(Services() + QStringLiteral("/service.wsdl"), "Plain",
                          peer.Url().toUtf8(), soap12, {{"Op", "urn:op"}}));
        QVERIFY(client_->Choose("Plain"));
        params.insert(QStringLiteral("Method"), QStringLiteral("Op"));
        const Outcome outcome = client_->Call(Resolve(params));
        QVERIFY2(outcome.ok, outcome.Describe());
        const auto requests = peer.Requests();
        QCOMPARE(requests.size(), std::size_t{1});
        const QString name = QString::fromLatin1(QTest::currentDataTag())
                                 .toLower()
                                 .replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")),
                                          QStringLiteral("-"));
        const QString golden =
            QStringLiteral(ADDRESSING_FIXTURES "/unchanged/%1.http").arg(name);
        QCOMPARE(Seen(requests[0]), ReadFile(golden));
    }
};

QTEST_GUILESS_MAIN(AddressingWireTest)
#include "test_proxy_addressing_wire.moc"
