#pragma once
// The tool's one window.

#include <QDialog>
#include <QIcon>

namespace plomik {

class ProxyBinding;

inline constexpr const char* kMainDialogTitle = "Testovací klient pro webové služby DVK";

class MainDialog : public QDialog {
    Q_OBJECT
public:
    explicit MainDialog(ProxyBinding& binding);

    [[nodiscard]] const QFont& DialogFont() const { return dialogFont_; }

private:
    ProxyBinding& binding_;
    QIcon icon_;
    QFont dialogFont_;
};

} // namespace plomik
