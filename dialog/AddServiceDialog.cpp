/*
 * Collects the address and replace choice for importing a service from its WSDL, and handles the
 * follow-up when an import is refused over files on other servers. The form's URL passes through
 * WsdlAddressFrom into an editable field, and the caller reads the result back through the
 * accessors. After a refused import, OtherServersOfLastImport turns the binding's last error into
 * a list of addresses, which ConfirmOtherServers can show to the user. That error must be read
 * before another call on the same binding can replace it.
 */
#include "AddServiceDialog.h"

#include "AddChild.h"
#include "ProxyBinding.h"
#include "Question.h"
#include "base/TextCut.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace plomik {

AddServiceDialog::AddServiceDialog(const QString& serviceUrl, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Přidat službu z adresy"));
    auto* layout = AddChild<QVBoxLayout>(*this);
    setLayout(layout);
    auto* label = AddChild<QLabel>(*this, QStringLiteral("&Adresa WSDL služby (http nebo https):"));
    address_ = AddChild<QLineEdit>(*this, WsdlAddressFrom(serviceUrl));
    address_->setObjectName(QStringLiteral("wsdlAddress"));
    address_->setMinimumWidth(address_->fontMetrics().horizontalAdvance(u'x') * 60);
    label->setBuddy(address_);
    replace_ = AddChild<QCheckBox>(*this, QStringLiteral("&Nahradit službu stejného jména"));
    replace_->setObjectName(QStringLiteral("replaceService"));
    auto* buttons =
        AddChild<QDialogButtonBox>(*this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    add_ = buttons->button(QDialogButtonBox::Ok);
    add_->setText(QStringLiteral("Přidat"));
    layout->addWidget(label);
    layout->addWidget(address_);
    layout->addWidget(replace_);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected only after the field got its offered text, so that first text raises no signal
    // here; the direct call below sets the button's starting state.
    connect(address_, &QLineEdit::textChanged, this, [this] { AllowAdd(); });
    AllowAdd();
}

// Only blank input disables the button: the scheme is not checked here, so an address typed
// without http or https can still be accepted.
void AddServiceDialog::AllowAdd() {
    add_->setEnabled(!address_->text().trimmed().isEmpty());
}

std::string AddServiceDialog::Address() const {
    return address_->text().trimmed().toStdString();
}

bool AddServiceDialog::ReplaceSameName() const {
    return replace_->isChecked();
}

QString WsdlAddressFrom(const QString& url) {
    QString trimmed = url.trimmed();
    if (!trimmed.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) &&
        !trimmed.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        return {};
    if (trimmed.contains(QStringLiteral("wsdl"), Qt::CaseInsensitive))
        return trimmed;
    return trimmed + (trimmed.contains(u'?') ? QStringLiteral("&wsdl") : QStringLiteral("?wsdl"));
}

QStringList OtherServersOfLastImport(ProxyBinding& binding, const std::string& allowed) {
    if (!binding.HasImportServiceAllowing())
        return {};
    const auto properties = std::make_unique<CallErrorProperties>();
    binding.ProxyGetErrorProperties(properties.get());
    // Type and code must both match, because only then is the technical description read as a list
    // of addresses, one a line.
    if (base::BufferText(properties->errorType) != "katalog-chyba" ||
        properties->errorCode != QUENDARIX_IMPORT_ELSEWHERE_CODE)
        return {};
    QStringList fresh;
    const QString known = QLatin1Char('\n') + QString::fromStdString(allowed);
    for (const QString& line : QString::fromUtf8(base::BufferText(properties->technicalDescription))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!known.contains(QLatin1Char('\n') + line + QLatin1Char('\n')) && !fresh.contains(line))
            fresh << line;
    }
    return fresh;
}

// Yes is not the default, since agreeing makes this computer contact servers that the service's
// description chose.
bool ConfirmOtherServers(const QStringList& addresses, QWidget* parent) {
    return Ask({.title = QStringLiteral("Soubory na jiných serverech"),
                .text = QStringLiteral("Popis služby odkazuje na soubory na jiném serveru, než je "
                                       "adresa služby (jiný počítač, port nebo schéma):\n\n") +
                        addresses.join(QLatin1Char('\n')) +
                        QStringLiteral("\n\nStažením se tyto servery dozví, že se na ně tento "
                                       "počítač obrací, a dostanou dotazy s parametry, jak je "
                                       "zvolil popis služby. Přihlašovací údaje se jim "
                                       "neposílají. Stáhnout i tyto soubory?"),
                .objectName = QStringLiteral("otherServersQuestion"),
                .yes = QStringLiteral("&Stáhnout"),
                .no = QStringLiteral("&Nepřidávat"),
                .yesByDefault = false},
               parent);
}

} // namespace plomik
