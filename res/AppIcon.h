#pragma once

#include <QIcon>

namespace plomik {

// The application icon with every size drawn for it (256 down to 16 px), so Qt picks a drawn
// image rather than scaling one. Needs a QGuiApplication.
QIcon AppIcon();

} // namespace plomik
