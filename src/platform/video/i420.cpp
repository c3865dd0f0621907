/*
 * Converts pictures between packed I420, Qt images and Qt video frames. An image going in is
 * scaled, brought to 32-bit pixels and averaged down to half-size chroma; a video frame takes the
 * same road unless it is already planar 4:2:0 of the wanted size, when its planes are copied as
 * they are. On the way out the planes are copied into a mapped video frame or turned back into RGB
 * pixel by pixel. Plane positions come from I420Layout, and an input without a usable picture
 * gives an empty result.
 */
#include "platform/video/i420_layout.h"
#include "platform/video/video.h"

#include <QVideoFrameFormat>

#include <algorithm>
#include <cstring>

// BT.601 studio range, in the integer form with 8 fractional bits.

namespace Video {

namespace {

// Needed on the way back to RGB, where many Y, U, V triples lie outside the RGB range: Y 255 with
// neutral chroma gives 278, which a plain cast would wrap to 22.
uchar clampByte(int value)
{
    return uchar(std::clamp(value, 0, 255));
}

inline int lumaOf(int red, int green, int blue)
{
    // The 128 rounds to nearest before the shift. The weights add up to 220, so white gives (56100
    // + 128) >> 8 = 219, plus 16 = 235, and black gives 16: the result fits a byte with no clamp.
    return ((66 * red + 129 * green + 25 * blue + 128) >> 8) + 16;
}

// The chroma of a sum of 2^shift pixels' components.
inline int blueDifferenceOf(int red, int green, int blue, int shift)
{
    // The weights add up to 0, so a grey gives 128. The rounding term grows with the sum: four
    // blue pixels (shift 2) give (112 * 1020 + 512) >> 10 = 112, plus 128 = 240, the same as one
    // blue pixel with shift 0.
    return ((-38 * red - 74 * green + 112 * blue + (128 << shift)) >> (8 + shift)) + 128;
}
inline int redDifferenceOf(int red, int green, int blue, int shift)
{
    return ((112 * red - 94 * green - 18 * blue + (128 << shift)) >> (8 + shift)) + 128;
}

void convertLumaRow(const QRgb *row, int width, uchar *luma)
{
    for (int x = 0; x < width; ++x)
        luma[x] = uchar(lumaOf(qRed(row[x]), qGreen(row[x]), qBlue(row[x])));
}

// Each chroma sample the average of its 2x2 block (the last column or row standing in for a
// missing one).
void convertChromaBlock(QRgb topLeft, QRgb topRight, QRgb bottomLeft, QRgb bottomRight, uchar *u, uchar *v)
{
    const int red = qRed(topLeft) + qRed(topRight) + qRed(bottomLeft) + qRed(bottomRight);
    const int green = qGreen(topLeft) + qGreen(topRight) + qGreen(bottomLeft) + qGreen(bottomRight);
    const int blue = qBlue(topLeft) + qBlue(topRight) + qBlue(bottomLeft) + qBlue(bottomRight);
    *u = uchar(blueDifferenceOf(red, green, blue, 2));
    *v = uchar(redDifferenceOf(red, green, blue, 2));
}

void convertChromaRow(const QRgb *top, const QRgb *bottom, int width, uchar *u, uchar *v)
{
    const int pairs = width / 2;
    for (int pair = 0; pair < pairs; ++pair) {
        const int x = 2 * pair;
        convertChromaBlock(top[x], top[x + 1], bottom[x], bottom[x + 1], u + pair, v + pair);
    }
    // Width 5 makes two pairs and leaves column 4 over; it is paired with itself and fills the
    // third sample of the rounded-up chroma row.
    if (width % 2)
        convertChromaBlock(top[width - 1], top[width - 1], bottom[width - 1], bottom[width - 1], u + pairs, v + pairs);
}

QRgb rgbOf(int y, int u, int v)
{
    // The rounding term sits in c and so reaches all three channels. 298 / 256 stretches luma
    // 16..235 back to 0..255: for 235, (298 * 219 + 128) >> 8 = 255.
    const int c = 298 * (y - 16) + 128;
    const int d = u - 128;
    const int e = v - 128;
    return qRgb(clampByte((c + 409 * e) >> 8), clampByte((c - 100 * d - 208 * e) >> 8), clampByte((c + 516 * d) >> 8));
}

bool isValidLayout(const I420Frame &frame)
{
    // Data longer than the layout is accepted; with shorter data the plane reads would run past
    // its end.
    return !frame.isNull() && frame.data.size() >= I420Layout { frame.width, frame.height }.totalSize();
}

} // namespace

// Shares the image conversion's formulas, with shift 0 for a single pixel, so a flat colour
// written straight into planes has the values a converted image would have.
Yuv yuvOf(QRgb rgb)
{
    const int red = qRed(rgb);
    const int green = qGreen(rgb);
    const int blue = qBlue(rgb);
    return { uchar(lumaOf(red, green, blue)), uchar(blueDifferenceOf(red, green, blue, 0)),
        uchar(redDifferenceOf(red, green, blue, 0)) };
}

void copyPlane(const uchar *from, int fromStride, uchar *to, int toStride, int width, int height)
{
    // Goes row by row because either buffer may have padding after its pixels; the offsets are
    // computed in qsizetype so that a large plane does not overflow int.
    for (int row = 0; row < height; ++row)
        std::memcpy(to + qsizetype(row) * toStride, from + qsizetype(row) * fromStride, size_t(width));
}

bool I420Frame::isNull() const
{
    return width <= 0 || height <= 0 || data.isEmpty();
}

I420Frame toI420(const QImage &image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0)
        return {};
    QImage scaled = image.size() == QSize(width, height)
        ? image
        : image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The rows are read below as QRgb, so other pixel formats must become 32-bit first; the alpha
    // of ARGB32 is ignored.
    if (scaled.format() != QImage::Format_RGB32 && scaled.format() != QImage::Format_ARGB32)
        scaled = scaled.convertToFormat(QImage::Format_RGB32);
    const I420Layout layout { width, height };
    // The bytes may start uninitialized because the two loops below write all three planes. The
    // time stays 0 for the caller to set.
    I420Frame frame { width, height, QByteArray(layout.totalSize(), Qt::Uninitialized) };
    auto *planes = reinterpret_cast<uchar *>(frame.data.data());
    const auto row = [&scaled](int y) { return reinterpret_cast<const QRgb *>(scaled.constScanLine(y)); };
    for (int y = 0; y < height; ++y)
        convertLumaRow(row(y), width, planes + qsizetype(y) * width);
    for (int y = 0; y < height; y += 2) {
        const qsizetype chromaRow = qsizetype(y / 2) * layout.chromaWidth();
        // On an odd height the last row is paired with itself: for height 5, y = 4 reads row 4
        // twice and fills chroma row 2.
        convertChromaRow(row(y), row(std::min(y + 1, height - 1)), width, planes + layout.uOffset() + chromaRow,
            planes + layout.vOffset() + chromaRow);
    }
    return frame;
}

I420Frame toI420(const QVideoFrame &videoFrame, int width, int height)
{
    // map() is not const, and copying a QVideoFrame shares its pixels, so a copy is mapped.
    QVideoFrame source = videoFrame;
    if (!source.isValid() || width <= 0 || height <= 0)
        return {};
    // Qt gives the start time in microseconds, negative when it is not set.
    const qint64 timeMs = source.startTime() >= 0 ? source.startTime() / 1000 : 0;
    // map() is tried last, so a frame that fails this test is not left mapped and goes on through
    // toImage().
    if (source.pixelFormat() == QVideoFrameFormat::Format_YUV420P && source.size() == QSize(width, height)
        && source.map(QVideoFrame::ReadOnly)) {
        const I420Layout layout { width, height };
        I420Frame frame { width, height, QByteArray(layout.totalSize(), Qt::Uninitialized), timeMs };
        auto *planes = reinterpret_cast<uchar *>(frame.data.data());
        copyPlane(source.bits(0), source.bytesPerLine(0), planes, width, width, height);
        copyPlane(source.bits(1), source.bytesPerLine(1), planes + layout.uOffset(), layout.chromaWidth(),
            layout.chromaWidth(), layout.chromaHeight());
        copyPlane(source.bits(2), source.bytesPerLine(2), planes + layout.vOffset(), layout.chromaWidth(),
            layout.chromaWidth(), layout.chromaHeight());
        source.unmap();
        return frame;
    }
    I420Frame frame = toI420(source.toImage(), width, height);
    frame.timeMs = timeMs;
    return frame;
}

QVideoFrame toVideoFrame(const I420Frame &frame)
{
    if (!isValidLayout(frame))
        return {};
    const I420Layout layout { frame.width, frame.height };
    QVideoFrame videoFrame(QVideoFrameFormat(QSize(frame.width, frame.height), QVideoFrameFormat::Format_YUV420P));
    if (!videoFrame.map(QVideoFrame::WriteOnly))
        return {};
    const auto *planes = reinterpret_cast<const uchar *>(frame.data.constData());
    copyPlane(planes, frame.width, videoFrame.bits(0), videoFrame.bytesPerLine(0), frame.width, frame.height);
    copyPlane(planes + layout.uOffset(), layout.chromaWidth(), videoFrame.bits(1), videoFrame.bytesPerLine(1),
        layout.chromaWidth(), layout.chromaHeight());
    copyPlane(planes + layout.vOffset(), layout.chromaWidth(), videoFrame.bits(2), videoFrame.bytesPerLine(2),
        layout.chromaWidth(), layout.chromaHeight());
    videoFrame.unmap();
    // Milliseconds back to the microseconds Qt expects.
    videoFrame.setStartTime(frame.timeMs * 1000);
    return videoFrame;
}

QImage toImage(const I420Frame &frame)
{
    if (!isValidLayout(frame))
        return {};
    const I420Layout layout { frame.width, frame.height };
    const auto *planes = reinterpret_cast<const uchar *>(frame.data.constData());
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    for (int y = 0; y < frame.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const uchar *luma = planes + qsizetype(y) * frame.width;
        const qsizetype chromaRow = qsizetype(y / 2) * layout.chromaWidth();
        for (int x = 0; x < frame.width; ++x) {
            // A chroma sample serves its whole 2x2 block with no interpolation: at width 352,
            // pixel (5, 3) reads index 176 + 2 = 178 in both chroma planes.
            const qsizetype at = chromaRow + x / 2;
            line[x] = rgbOf(luma[x], planes[layout.uOffset() + at], planes[layout.vOffset() + at]);
        }
    }
    return image;
}

} // namespace Video
