/*
 * Converts between QString and Windows-1252, one byte for one UTF-16 unit either way. Decoding
 * indexes the table; encoding searches the same table through byteOf, so both directions agree.
 */
#include "core/cp1252.h"

namespace Cp1252 {

namespace {

// Code points of bytes 0x80 to 0x9F; the five unassigned bytes map to their C1 controls,
// so every byte decodes and encodes back to itself.
constexpr char16_t kHighControls[32] = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

int byteOf(char16_t unit)
{
    // Units 0x80 to 0x9F go on to the table: 0x81 is found at index 1, but 0x80 is not there and
    // gives -1.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return unit;
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == unit)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

QString decode(const QByteArray &bytes)
{
    QString text;
    text.resize(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would otherwise be negative and miss the range
        // test.
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        text[i] = QChar(byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t(byte));
    }
    return text;
}

QByteArray encode(const QString &text, bool *ok)
{
    QByteArray bytes;
    bytes.resize(text.size());
    bool allEncoded = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int byte = byteOf(text.at(i).unicode());
        if (byte < 0)
            allEncoded = false;
        bytes[i] = static_cast<char>(byte < 0 ? '?' : byte);
    }
    if (ok)
        *ok = allEncoded;
    return bytes;
}

bool canEncode(const QString &text)
{
    // Empty text counts as encodable.
    bool ok = true;
    encode(text, &ok);
    return ok;
}

} // namespace Cp1252
