// The tool's own start-up, line for line as in app/main.cpp, with the start-up probe installed on
// the application from outside before the dialog runs.
//
// Two helper modes for the driver, each exits at once: --print-title prints the dialog's title;
// --seed-settings stores one set of settings through the real dialog (root, interface and method
// keys, a sealed password), so a start with stored settings can be measured too.
//
// --preload-library is a what-if, not what the tool does: a second thread loads the client
// library while Qt starts, so the dialog's own load finds it already in memory.

#include "Application.h"
#include "BrelimProduct.h"
#include "ControlTable.h"
#include "MainDialog.h"
#include "StartupProbe.h"
#include "base/DynamicLibrary.h"
#include "base/TextCut.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTranslator>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

struct SeedText {
    int id;
    const char* text;
};
constexpr SeedText kSeedTexts[]{
    {plomik::IDC_URL, "http://127.0.0.1:8080/DemoService"},
    {plomik::IDC_LOGIN, "zkouska"},
    {plomik::IDC_PASSWORD, "heslo-pro-mereni"},
    {plomik::IDC_REQUEST_FILE, "/tmp/request.xml"},
    {plomik::IDC_RESPONSE_FILE, "/tmp/response.xml"},
    {plomik::IDC_TIMEOUT, "30"},
};

int SeedSettings() {
    plomik::ProxyBinding binding;
    plomik::ErrorText text{};
    plomik::RunGuarded(text, __FILE__, __LINE__, [&binding] {
        plomik::MainDialog dialog(binding);
        dialog.OnInitDialog();
        for (const SeedText& seed : kSeedTexts)
            qobject_cast<QLineEdit*>(dialog.Control(seed.id))
                ->setText(QString::fromUtf8(seed.text));
        qobject_cast<QCheckBox*>(dialog.Control(plomik::IDC_AUTO_SAVE))->setChecked(true);
        dialog.SaveAllSettings();
    });
    if (binding.HasLibrary())
        binding.FreeLibrary();
    const std::string_view failure = base::BufferText(text);
    if (failure.empty())
        return 0;
    std::fprintf(stderr, "seeding the settings failed: %.*s\n", static_cast<int>(failure.size()),
                 failure.data());
    return 1;
}

bool HasArgument(int argc, char* argv[], const char* wanted) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], wanted) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    // The benchmark driver matches the dialog's window by this title.
    if (HasArgument(argc, argv, "--print-title")) {
        std::printf("%.*s\n", static_cast<int>(plomik::kMainDialogTitle.size()),
                    plomik::kMainDialogTitle.data());
        return 0;
    }
    // Declared first, so the thread is joined before the handle goes.
    std::unique_ptr<plomik::DynamicLibrary> preloaded;
    std::jthread preloader;
    if (HasArgument(argc, argv, "--preload-library"))
        preloader = std::jthread([&preloaded] {
            preloaded =
                std::make_unique<plomik::DynamicLibrary>(std::string(plomik::kProxyLibraryFile));
        });
    QApplication qtApplication(argc, argv);
    if (HasArgument(argc, argv, "--seed-settings"))
        return SeedSettings();
    plomik::bench::StartupProbe probe(
        QString::fromUtf8(plomik::kMainDialogTitle.data(),
                          static_cast<qsizetype>(plomik::kMainDialogTitle.size())),
        true);
    QApplication::setApplicationVersion(QString::fromLatin1(plomik::kApplicationVersion));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(brelim::kDesktopId));
    QTranslator frameworkTranslator;
    plomik::LoadFrameworkTranslations(frameworkTranslator);
    plomik::Application application;
    return application.InitInstance();
}
