#pragma once
// Dialog units: positions scale with the dialog font, a quarter of its average character width
// horizontally and an eighth of its height vertically.

#include <QFont>
#include <QRect>

namespace plomik {

struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

DialogBaseUnits BaseUnitsOf(const QFont& font);
QRect DialogUnitsToPixels(const DialogBaseUnits& base, int x, int y, int width, int height);

} // namespace plomik
