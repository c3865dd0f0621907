#pragma once
// The pieces of the little-endian TIFF pages the station tests make by hand.

#include <QByteArray>

namespace TiffPageBytes {

// The value's low `width` bytes, least significant first.
inline QByteArray little(quint32 value, int width)
{
    QByteArray bytes;
    for (int i = 0; i < width; ++i)
        bytes += char((value >> (8 * i)) & 0xff);
    return bytes;
}

// One directory entry: tag, type (3 short, 4 long), count, and the value or its offset.
inline QByteArray entry(quint16 tag, quint16 type, quint32 count, quint32 value)
{
    return little(tag, 2) + little(type, 2) + little(count, 4) + little(value, 4);
}

} // namespace TiffPageBytes
