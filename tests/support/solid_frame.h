#pragma once
// A video picture of one colour, as a camera or a decoder hands it to a video window.

#include <QColor>
#include <QSize>
#include <QVideoFrame>
#include <QVideoFrameFormat>

inline QVideoFrame solidFrame(const QColor &colour, const QSize &size = QSize(32, 24))
{
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_BGRX8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    for (int row = 0; row < size.height(); ++row) {
        auto *pixels = reinterpret_cast<quint32 *>(frame.bits(0) + row * frame.bytesPerLine(0));
        std::fill(pixels, pixels + size.width(), colour.rgb());
    }
    frame.unmap();
    return frame;
}
