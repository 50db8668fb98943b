#include "MainDialog.h"

#include "DialogUnits.h"
#include "ProxyBinding.h"

namespace plomik {

namespace {
constexpr int kDialogWidth = 361; // dialog units
constexpr int kDialogHeight = 277;
constexpr int kDialogFontPoints = 8;
} // namespace

MainDialog::MainDialog(ProxyBinding& binding)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      binding_(binding) {
    setWindowTitle(QString::fromUtf8(kMainDialogTitle));
    // The classic shell dialog font: the desktop's own face at 8 points.
    dialogFont_ = font();
    dialogFont_.setPointSize(kDialogFontPoints);
    setFont(dialogFont_);
    const QRect size =
        DialogUnitsToPixels(BaseUnitsOf(dialogFont_), 0, 0, kDialogWidth, kDialogHeight);
    setFixedSize(size.width(), size.height());
}

} // namespace plomik
