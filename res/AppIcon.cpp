#include "AppIcon.h"

#include <QDirIterator>

// The resources live in a static library: nothing else references their initializer, so the
// linker would drop it. Registering them here pulls it in wherever AppIcon() is used. The macro
// declares an extern function and must therefore be expanded outside any namespace.
static void RegisterIconResources() {
    Q_INIT_RESOURCE(res);
}

namespace plomik {

QIcon AppIcon() {
    [[maybe_unused]] static const bool registered = (RegisterIconResources(), true);

    // The resource file is the one list of sizes: add each image at the size it was drawn.
    QIcon icon;
    QDirIterator it(QStringLiteral(":/plomik/icons"), {QStringLiteral("app-icon-*.png")},
                    QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        icon.addFile(path);
    }
    return icon;
}

} // namespace plomik
