#pragma once
// What "Přidat službu z adresy…" asks: the WSDL's address, offered from the form's URL, and
// whether a service of the same name may be replaced; and, when an import names documents on
// other servers, whether to fetch them too. The import itself is the main dialog's.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace plomik {

class ProxyBinding;

class AddServiceDialog : public QDialog {
    Q_OBJECT
public:
    // `serviceUrl`: the form's URL, from which the address is offered (WsdlAddressFrom).
    AddServiceDialog(const QString& serviceUrl, QWidget* parent);

    // The address as typed, without the spaces around it (UTF-8).
    [[nodiscard]] std::string Address() const;
    [[nodiscard]] bool ReplaceSameName() const;

private:
    void AllowAdd();

    QLineEdit* address_ = nullptr;
    QCheckBox* replace_ = nullptr;
    QPushButton* add_ = nullptr;
};

// A WSDL address to offer for an import: the service's URL with "?wsdl" unless it names one;
// empty when the URL is no http or https address.
QString WsdlAddressFrom(const QString& url);

// The addresses on other servers, not yet in `allowed` (one a line), that the last import was
// refused for; empty when it was refused for anything else or the library cannot tell.
QStringList OtherServersOfLastImport(ProxyBinding& binding, const std::string& allowed);

// Asks whether to fetch the documents on other servers too; true: fetch them.
bool ConfirmOtherServers(const QStringList& addresses, QWidget* parent);

} // namespace plomik
