// The bare form plus chosen parts of the tool's start-up, each done as the tool does it, so the
// cost of each part can be measured on its own against the bare dialog:
//
//   (no option)     the bare form in an executable linked like the tool (SQLite)
//   --translations  Qt's Czech translations loaded and installed
//   --app-icon      the application icon built from all its sizes and set on the dialog
//   --app-icon-48   the same, with the sizes up to 48 px only (Qt itself takes --icon)
//   --library       the client library loaded and both lists filled from it
//
// The probe requires filled lists when --library is given.

#include "AppIcon.h"
#include "Application.h"
#include "BareForm.h"
#include "ControlTable.h"
#include "MainDialog.h"
#include "ProxyBinding.h"
#include "StartupProbe.h"
#include "base/TextCut.h"

#include <QApplication>
#include <QComboBox>
#include <QTranslator>

#include <cstdio>

namespace {

QIcon SmallIcon() {
    // The tool's icon of the same images, without the sizes above 48 px.
    QList<QImage> images = plomik::AppIconImages();
    images.removeIf([](const QImage& image) { return image.width() > 48; });
    return plomik::AppIcon(images);
}

void AddSorted(QComboBox& list, std::string_view names) {
    for (const std::string_view name : plomik::SplitList(names)) {
        const QString item = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        int index = 0;
        while (index < list.count() &&
               QString::compare(list.itemText(index), item, Qt::CaseInsensitive) <= 0)
            ++index;
        list.insertItem(index, item);
    }
}

void FillLists(QDialog& dialog, plomik::ProxyBinding& binding) {
    auto* interfaces = dialog.findChild<QComboBox*>(QStringLiteral("IDC_INTERFACE"));
    auto* methods = dialog.findChild<QComboBox*>(QStringLiteral("IDC_METHOD"));
    plomik::ErrorText text{};
    plomik::RunGuarded(text, __FILE__, __LINE__, [&] {
        plomik::InterfaceList interfaceList{};
        binding.ProxyGetSupportedInterfaces(interfaceList);
        AddSorted(*interfaces, base::BufferText(interfaceList));
        interfaces->setCurrentIndex(0);
        const std::string first = interfaces->currentText().toStdString();
        plomik::MethodList methodList{};
        binding.ProxyGetSupportedMethods(first.c_str(), methodList);
        AddSorted(*methods, base::BufferText(methodList));
    });
    const std::string_view failure = base::BufferText(text);
    if (!failure.empty())
        std::fprintf(stderr, "filling the lists failed: %.*s\n", static_cast<int>(failure.size()),
                     failure.data());
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const bool library = arguments.contains(QStringLiteral("--library"));
    plomik::bench::StartupProbe probe(plomik::bench::DialogTitle(), library);
    QTranslator translator;
    if (arguments.contains(QStringLiteral("--translations")))
        plomik::LoadFrameworkTranslations(translator);
    QDialog dialog(nullptr, plomik::bench::kDialogFlags);
    if (arguments.contains(QStringLiteral("--app-icon")))
        dialog.setWindowIcon(plomik::AppIcon());
    else if (arguments.contains(QStringLiteral("--app-icon-48")))
        dialog.setWindowIcon(SmallIcon());
    plomik::bench::BuildBareForm(dialog);
    plomik::ProxyBinding binding;
    if (library)
        FillLists(dialog, binding);
    dialog.exec();
    if (binding.HasLibrary())
        binding.FreeLibrary();
    return 0;
}
