#pragma once
// The icon's images as the tool keeps them: each PNG decoded once, at build time, by the same Qt
// that would decode it at the start, and stored as its pixels. Reading them back is a copy, so
// the start no longer inflates nine PNGs. The same pixels, the same sizes.

#include <QByteArray>
#include <QImage>

namespace plomik {

// The stored form of `image`: a small header (magic, width, height, format, bytes per line)
// and then its rows as they are in memory.
QByteArray IconPixelsOf(const QImage& image);

// The image back from that form; a null image for anything that is not one.
QImage ImageOfIconPixels(const QByteArray& stored);

} // namespace plomik
