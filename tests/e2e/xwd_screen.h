#pragma once
// The screen of an Xvfb started with -fbdir, read from its XWD file: a header of 32-bit
// big-endian fields, the window name, the colour map, then the pixels row by row.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>

namespace XwdScreen {

// A 24- or 32-bit TrueColor screen as an RGB image; a null image for anything else.
inline QImage read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    constexpr int kHeaderFields = 25;
    if (bytes.size() < kHeaderFields * 4)
        return {};
    const auto field = [&bytes](int index) { return qFromBigEndian<quint32>(bytes.constData() + index * 4); };
    enum { HeaderSize = 0, Width = 4, Height = 5, ByteOrder = 7, BitsPerPixel = 11, BytesPerLine = 12, Colours = 19 };
    const int width = int(field(Width));
    const int height = int(field(Height));
    const int bytesPerLine = int(field(BytesPerLine));
    const qsizetype pixels = qsizetype(field(HeaderSize)) + qsizetype(field(Colours)) * 12;
    if (field(BitsPerPixel) != 32 || width <= 0 || height <= 0
        || pixels + qsizetype(bytesPerLine) * height > bytes.size())
        return {};
    const bool leastFirst = field(ByteOrder) == 0;
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const char *row = bytes.constData() + pixels + qsizetype(y) * bytesPerLine;
        for (int x = 0; x < width; ++x) {
            const quint32 value
                = leastFirst ? qFromLittleEndian<quint32>(row + x * 4) : qFromBigEndian<quint32>(row + x * 4);
            image.setPixel(x, y, qRgb(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff)));
        }
    }
    return image;
}

// The screen as the display shows it now, kept as `folder`/`name`.png for a person to look at.
inline bool keep(const QString &screenFile, const QString &folder, const QString &name)
{
    return QDir().mkpath(folder) && read(screenFile).save(folder + u'/' + name + QStringLiteral(".png"));
}

} // namespace XwdScreen
