#pragma once
// The process's spine: runs the main dialog once under the top-level guard, then releases the
// client library.

#include "BrelimProduct.h"
#include "ProxyBinding.h"

#include <string>

class QTranslator;

namespace plomik {

inline constexpr const char* kApplicationVersion = brelim::kVersion;

class Application {
public:
    explicit Application(std::string proxyLibraryFile = std::string(kProxyLibraryFile));

    // The start-up hook: runs the dialog, frees the library if one is held, and returns the
    // process's exit status (always 0).
    int InitInstance();

    // Runs the main dialog modally; whatever fails inside is shown in one box after the dialog is
    // gone. Never lets a failure escape.
    void RunMainDialog();

    [[nodiscard]] ProxyBinding& Binding() { return binding_; }

private:
    ProxyBinding binding_;
};

// Qt's own Czech translations for the framework's dialogs, where installed.
void LoadFrameworkTranslations(QTranslator& translator);

} // namespace plomik
