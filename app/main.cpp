#include "Application.h"
#include "BrelimProduct.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char* argv[]) {
    QApplication qtApplication(argc, argv);
    QApplication::setApplicationVersion(QString::fromLatin1(plomik::kApplicationVersion));
    // Lets Wayland desktops match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(brelim::kDesktopId));
    QTranslator frameworkTranslator;
    plomik::LoadFrameworkTranslations(frameworkTranslator);
    plomik::Application application;
    return application.InitInstance();
}
