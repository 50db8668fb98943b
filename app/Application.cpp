#include "Application.h"

#include "AppIcon.h"
#include "MainDialog.h"
#include "MessageBox.h"
#include "base/TextCut.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <future>
#include <system_error>

namespace plomik {

namespace {

// The icon's images read on a second thread; nothing when no thread can be had (the dialog
// then reads them itself).
std::future<QList<QImage>> DecodeIconMeanwhile() {
    try {
        return std::async(std::launch::async, AppIconImages);
    } catch (const std::system_error&) {
        return {};
    }
}

} // namespace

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
    // The library loads and the icon is read while the dialog's widgets are made.
    binding_.PreloadLibrary();
    RunGuarded(text, __FILE__, __LINE__, [this] {
        MainDialog dialog(binding_, DecodeIconMeanwhile());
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
