/*
 * Packs an image into a byte array, a fixed header followed by the pixel rows, and unpacks it
 * again. Both directions copy the same header struct, so its layout is the stored format, and
 * unpacking returns a null image unless the magic, the ranges and the exact length agree.
 */
#include "IconPixels.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace plomik {

namespace {

constexpr std::array<char, 8> kMagic{'P', 'L', 'O', 'M', 'I', 'K', 'P', 'X'};

// Copied as raw bytes in the machine's own byte order: 8 + 4 * 4 = 24 bytes, without padding.
struct Header {
    std::array<char, 8> magic;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t format;
    std::uint32_t bytesPerLine;
};

} // namespace

QByteArray IconPixelsOf(const QImage& image) {
    const Header header{kMagic, static_cast<std::uint32_t>(image.width()),
                        static_cast<std::uint32_t>(image.height()),
                        static_cast<std::uint32_t>(image.format()),
                        static_cast<std::uint32_t>(image.bytesPerLine())};
    QByteArray stored(static_cast<qsizetype>(sizeof header), Qt::Uninitialized);
    std::memcpy(stored.data(), &header, sizeof header);
    stored.append(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    return stored;
}

QImage ImageOfIconPixels(const QByteArray& stored) {
    Header header{};
    if (static_cast<std::size_t>(stored.size()) < sizeof header)
        return {};
    std::memcpy(&header, stored.constData(), sizeof header);
    if (header.magic != kMagic || header.width == 0 || header.height == 0 || header.width > 4096 ||
        header.height > 4096 || header.format == QImage::Format_Invalid ||
        header.format >= QImage::NImageFormats)
        return {};
    QImage image(static_cast<int>(header.width), static_cast<int>(header.height),
                 static_cast<QImage::Format>(header.format));
    // The row length must be the one Qt chooses here, or the copied rows would be skewed. A 16 x
    // 16 image of 4 bytes per pixel has rows of 64 bytes, so exactly 24 + 1024 = 1048 bytes are
    // accepted.
    if (image.isNull() || static_cast<std::uint32_t>(image.bytesPerLine()) != header.bytesPerLine ||
        static_cast<std::size_t>(stored.size()) !=
            sizeof header + static_cast<std::size_t>(image.sizeInBytes()))
        return {};
    std::memcpy(image.bits(), stored.constData() + sizeof header,
                static_cast<std::size_t>(image.sizeInBytes()));
    return image;
}

} // namespace plomik
