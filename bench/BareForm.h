#pragma once
// The baseline form: the tool's 44 widgets built from the same table and placed by the same
// dialog-unit rules, with the same title, font and window flags, and nothing else: no icon, no
// translation, no client library, no settings, no handlers. The lists stay empty.

#include <QDialog>

namespace plomik::bench {

inline constexpr Qt::WindowFlags kDialogFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

[[nodiscard]] QString DialogTitle();
void BuildBareForm(QDialog& dialog);

} // namespace plomik::bench
