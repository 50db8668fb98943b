#include "AppIcon.h"

#include "IconPixels.h"

#include <QDirIterator>
#include <QPixmap>
#include <QResource>

// The resources live in a static library: nothing else references their initializer, so the
// linker would drop it. Registering them here pulls it in wherever AppIconImages() (and so
// AppIcon()) is used. The macro declares an extern function and must therefore be expanded outside
// any namespace.
static void RegisterIconResources() {
    Q_INIT_RESOURCE(res);
}

namespace plomik {

QIcon AppIcon() {
    return AppIcon(AppIconImages());
}

QList<QImage> AppIconImages() {
    [[maybe_unused]] static const bool registered = (RegisterIconResources(), true);

    // The resource file is the one list of sizes: each image at the size it was drawn, as the
    // pixels its PNG decodes to (decoded when the tool was built).
    QList<QImage> images;
    QDirIterator it(QStringLiteral(":/plomik/icons"), {QStringLiteral("app-icon-*.px")},
                    QDir::Files);
    while (it.hasNext()) {
        const QResource resource(it.next());
        QImage image = ImageOfIconPixels(resource.uncompressedData());
        if (!image.isNull())
            images.append(std::move(image));
    }
    return images;
}

QIcon AppIcon(const QList<QImage>& images) {
    QIcon icon;
    for (const QImage& image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

} // namespace plomik
