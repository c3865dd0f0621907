#pragma once
// What the conversions, the codec and the test pattern share about I420: where the planes of a
// tightly packed picture lie (chroma half size, rounded up), a colour's values and plane copies.

#include <QRgb>
#include <QtGlobal>

namespace Video {

struct I420Layout {
    int width = 0;
    int height = 0;
    int chromaWidth() const { return (width + 1) / 2; }
    int chromaHeight() const { return (height + 1) / 2; }
    qsizetype lumaSize() const { return qsizetype(width) * height; }
    qsizetype chromaSize() const { return qsizetype(chromaWidth()) * chromaHeight(); }
    qsizetype uOffset() const { return lumaSize(); }
    qsizetype vOffset() const { return lumaSize() + chromaSize(); }
    qsizetype totalSize() const { return lumaSize() + 2 * chromaSize(); }
};

struct Yuv {
    uchar y = 16;
    uchar u = 128;
    uchar v = 128;
};
// BT.601 studio range.
Yuv yuvOf(QRgb rgb);

// Copies rows of `width` bytes between buffers of different strides.
void copyPlane(const uchar *from, int fromStride, uchar *to, int toStride, int width, int height);

} // namespace Video
