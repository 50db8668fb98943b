#include "DialogUnits.h"

#include <QFontMetrics>

namespace plomik {

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width over the 52 Latin letters, rounded, as the classic dialog manager does.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const DialogBaseUnits& base, int x, int y, int width, int height) {
    const auto scaleX = [&base](int units) { return units * base.x / 4; };
    const auto scaleY = [&base](int units) { return units * base.y / 8; };
    return {scaleX(x), scaleY(y), scaleX(width), scaleY(height)};
}

} // namespace plomik
