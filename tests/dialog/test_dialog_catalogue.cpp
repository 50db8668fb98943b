// The start of the real dialog with the real client library when the services folder holds a
// file that cannot be used: the start goes on, the other services are listed and can be chosen,
// also those whose first 19 bytes are alike.

#include "BoxWatcher.h"
#include "ControlTable.h"
#include "MainDialog.h"
#include "ProxyBinding.h"
#include "UserDirs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace plomik;
using namespace plomik::test;

namespace {

bool WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray ServicesWsdl(const QList<QByteArray>& services) {
    QByteArray text =
        "<?xml version=\"1.0\"?>\n<wsdl:definitions "
        "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
        "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" xmlns:tns=\"urn:t\" "
        "targetNamespace=\"urn:t\"><wsdl:binding name=\"B\" type=\"tns:T\"><soap:binding/>"
        "<wsdl:operation name=\"Ping\"><wsdl:input><soap:body use=\"literal\"/></wsdl:input>"
        "</wsdl:operation></wsdl:binding>";
    for (const QByteArray& service : services)
        text += "<wsdl:service name=\"" + service +
                "\"><wsdl:port name=\"P\" binding=\"tns:B\">"
                "<soap:address location=\"http://127.0.0.1:1/\"/></wsdl:port></wsdl:service>";
    return text + "</wsdl:definitions>\n";
}

QStringList Items(const MainDialog& dialog, int id) {
    const auto* list = qobject_cast<const QComboBox*>(dialog.Control(id));
    QStringList items;
    for (int i = 0; list != nullptr && i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

} // namespace

class DialogCatalogueTest : public QObject {
    Q_OBJECT

    UserDirs dirs_;

private slots:
    void startsWithABrokenFileInTheFolder() {
        const QString services = dirs_.ConfigHome() + QStringLiteral("/Brelim/services");
        QVERIFY(QDir().mkpath(services));
        QVERIFY(WriteFile(services + "/rozbita.wsdl", "\n<?xml version=\"1.0\"?>\n<nedokonceny"));
        QVERIFY(WriteFile(services + "/doctype.wsdl",
                          "<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY e \"urn:t\">]>\n<d/>"));
        QVERIFY(WriteFile(services + "/sluzby.wsdl",
                          ServicesWsdl({"HelloWorldServiceAppCorrelationID",
                                        "HelloWorldServiceAppCorrelationIDNoPrefix"})));

        ProxyBinding binding(QUENDARIX_LIBRARY_FILE);
        MainDialog dialog(binding);
        const BoxWatcher boxes;
        dialog.OnInitDialog();
        QCOMPARE(boxes.Boxes().size(), std::size_t{0});
        // The list is sorted; the second name is listed under its alias.
        QCOMPARE(Items(dialog, IDC_INTERFACE),
                 QStringList(
                     {"DemoService", "HelloWorldServiceAppCorrelationID", "HelloWorldService~2"}));

        // Each one can be chosen (the dialog keeps 19 bytes of it) and lists its methods.
        auto* list = qobject_cast<QComboBox*>(dialog.Control(IDC_INTERFACE));
        for (const QString& name : {QStringLiteral("HelloWorldService~2"),
                                    QStringLiteral("HelloWorldServiceAppCorrelationID")}) {
            list->setCurrentIndex(list->findText(name));
            emit list->activated(list->currentIndex());
            QCOMPARE(Items(dialog, IDC_METHOD), QStringList{"Ping"});
        }
        QCOMPARE(boxes.Boxes().size(), std::size_t{0});
    }
};

QTEST_MAIN(DialogCatalogueTest)
#include "test_dialog_catalogue.moc"
