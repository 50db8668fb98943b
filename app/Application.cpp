#include "Application.h"

#include "MainDialog.h"
#include "MessageBox.h"
#include "base/TextCut.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace plomik {

Application::Application(std::string proxyLibraryFile) : binding_(std::move(proxyLibraryFile)) {}

int Application::InitInstance() {
    RunMainDialog();
    if (binding_.HasLibrary())
        binding_.FreeLibrary();
    return 0;
}

void Application::RunMainDialog() {
    ErrorText text{};
    // The dialog is a local of the block: when a failure leaves it, the window is gone before
    // the text is shown.
    RunGuarded(text, __FILE__, __LINE__, [this] {
        MainDialog dialog(binding_);
        dialog.OnInitDialog();
        dialog.exec();
        dialog.RethrowPendingFailure();
    });
    const std::string_view shown = base::BufferText(text);
    if (!shown.empty())
        ShowMessageBox(shown, BoxType::Ok);
}

void LoadFrameworkTranslations(QTranslator& translator) {
    if (translator.load(QLocale(QLocale::Czech), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
}

} // namespace plomik
