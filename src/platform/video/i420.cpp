#include "platform/video/i420_layout.h"
#include "platform/video/video.h"

#include <QVideoFrameFormat>

#include <algorithm>
#include <cstring>

// BT.601 studio range, in the integer form with 8 fractional bits.

namespace Video {

namespace {

uchar clampByte(int value)
{
    return uchar(std::clamp(value, 0, 255));
}

struct RgbSum {
    int red = 0;
    int green = 0;
    int blue = 0;
    int count = 0;
    void add(QRgb rgb)
    {
        red += qRed(rgb);
        green += qGreen(rgb);
        blue += qBlue(rgb);
        ++count;
    }
    QRgb average() const { return qRgb(red / count, green / count, blue / count); }
};

// The chroma sample of the 2x2 block at (cx, cy), averaged over the block's pixels in the picture.
RgbSum blockColour(const QImage &image, int cx, int cy)
{
    RgbSum sum;
    for (int y = 2 * cy; y < std::min(2 * cy + 2, image.height()); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 2 * cx; x < std::min(2 * cx + 2, image.width()); ++x)
            sum.add(line[x]);
    }
    return sum;
}

QRgb rgbOf(int y, int u, int v)
{
    const int c = 298 * (y - 16) + 128;
    const int d = u - 128;
    const int e = v - 128;
    return qRgb(clampByte((c + 409 * e) >> 8), clampByte((c - 100 * d - 208 * e) >> 8), clampByte((c + 516 * d) >> 8));
}

bool isValidLayout(const I420Frame &frame)
{
    return !frame.isNull() && frame.data.size() >= I420Layout { frame.width, frame.height }.totalSize();
}

} // namespace

Yuv yuvOf(QRgb rgb)
{
    const int red = qRed(rgb);
    const int green = qGreen(rgb);
    const int blue = qBlue(rgb);
    return { clampByte(((66 * red + 129 * green + 25 * blue + 128) >> 8) + 16),
        clampByte(((-38 * red - 74 * green + 112 * blue + 128) >> 8) + 128),
        clampByte(((112 * red - 94 * green - 18 * blue + 128) >> 8) + 128) };
}

void copyPlane(const uchar *from, int fromStride, uchar *to, int toStride, int width, int height)
{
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
    if (scaled.format() != QImage::Format_RGB32 && scaled.format() != QImage::Format_ARGB32)
        scaled = scaled.convertToFormat(QImage::Format_RGB32);
    const I420Layout layout { width, height };
    I420Frame frame { width, height, QByteArray(layout.totalSize(), Qt::Uninitialized) };
    auto *planes = reinterpret_cast<uchar *>(frame.data.data());
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(scaled.constScanLine(y));
        uchar *luma = planes + qsizetype(y) * width;
        for (int x = 0; x < width; ++x)
            luma[x] = yuvOf(line[x]).y;
    }
    for (int cy = 0; cy < layout.chromaHeight(); ++cy) {
        for (int cx = 0; cx < layout.chromaWidth(); ++cx) {
            const Yuv colour = yuvOf(blockColour(scaled, cx, cy).average());
            const qsizetype at = qsizetype(cy) * layout.chromaWidth() + cx;
            planes[layout.uOffset() + at] = colour.u;
            planes[layout.vOffset() + at] = colour.v;
        }
    }
    return frame;
}

I420Frame toI420(const QVideoFrame &videoFrame, int width, int height)
{
    QVideoFrame source = videoFrame;
    if (!source.isValid() || width <= 0 || height <= 0)
        return {};
    const qint64 timeMs = source.startTime() >= 0 ? source.startTime() / 1000 : 0;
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
            const qsizetype at = chromaRow + x / 2;
            line[x] = rgbOf(luma[x], planes[layout.uOffset() + at], planes[layout.vOffset() + at]);
        }
    }
    return image;
}

} // namespace Video
