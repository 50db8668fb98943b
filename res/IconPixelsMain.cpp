// Build step: decodes one of the icon's PNGs and writes its pixels for the resources
// (IconPixels.h). Usage: plomik_icon_pixels INPUT.png OUTPUT
#include "IconPixels.h"

#include <QFile>
#include <QImageReader>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: plomik_icon_pixels INPUT.png OUTPUT\n", stderr);
        return 2;
    }
    // Read exactly as the tool read the PNG at its start before.
    QImageReader reader(QFile::decodeName(argv[1]), QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(reader.errorString()));
        return 1;
    }
    QSaveFile out(QFile::decodeName(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(plomik::IconPixelsOf(image)) < 0 ||
        !out.commit()) {
        std::fprintf(stderr, "%s: %s\n", argv[2], qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
