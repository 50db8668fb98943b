#pragma once

#include <QIcon>
#include <QImage>
#include <QList>

namespace plomik {

// The application icon with every size drawn for it (256 down to 16 px), so Qt picks a drawn
// image rather than scaling one. Needs a QGuiApplication.
QIcon AppIcon();

// The same in two steps, so that reading the images can run beside the dialog's creation: the
// drawn images (any thread; compiled in as pixels, see IconPixels.h), and the icon of them (the
// GUI thread).
QList<QImage> AppIconImages();
QIcon AppIcon(const QList<QImage>& images);

} // namespace plomik
