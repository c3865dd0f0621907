/*
 * Makes fax and picture files for tests and reads TIFF files back. writeFaxTiff goes through
 * libtiff and gives complete files, while rawTiff, pngClaiming and bmpClaiming lay out the bytes
 * by hand, so that a header can claim more than the data holds. For reading, readPages decodes
 * every page into rows of one polarity, and sameFaxRows and faxPageRows build on it. No state is
 * kept between calls.
 */
#include "support/fax_fixture.h"

#include <QFile>
#include <QtEndian>

#include <tiffio.h>
#include <zlib.h>

#include <bit>
#include <random>
#include <vector>

namespace FaxFixture {

namespace {

struct Page {
    uint32_t width = 0;
    std::vector<std::vector<uint8_t>> rows; // 1 bits are black
};

// False when the file does not open or a row does not decode. The pages read until then stay in
// *pages, so callers look at them only after true.
bool readPages(const QString &path, std::vector<Page> *pages)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return false;
    bool ok = true;
    do {
        Page page;
        uint32_t rows = 0;
        uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &rows);
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(tiff)));
        for (uint32_t y = 0; y < rows && ok; ++y) {
            ok = TIFFReadScanline(tiff, row.data(), y, 0) >= 0;
            // Other photometrics are taken as black at 0 and are inverted, so that a set bit means
            // black in every Page.
            if (photometric != PHOTOMETRIC_MINISWHITE) {
                for (auto &byte : row)
                    byte = uint8_t(~byte);
            }
            page.rows.push_back(row);
        }
        pages->push_back(std::move(page));
    } while (ok && TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return ok;
}

} // namespace

bool writeFaxTiff(const QString &path, const Pages &pages)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    // The generator is seeded once per file, so equal Pages give equal rows on every run while
    // dense pages of one file differ.
    std::mt19937 random(pages.seed);
    // Rounded up to whole bytes: 1728 pixels take 216.
    std::vector<uint8_t> row(size_t(pages.width + 7) / 8);
    bool ok = true;
    for (int p = 0; p < pages.count && ok; ++p) {
        // libtiff starts each directory afresh after TIFFWriteDirectory, so the tags are set again
        // for every page.
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(pages.width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(pages.rows));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0f);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, pages.fine ? 196.0f : 98.0f);
        // As many rows per strip as the page has makes the whole page one strip.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(pages.rows));
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(p), uint16_t(pages.count));
        for (int y = 0; y < pages.rows && ok; ++y) {
            for (size_t i = 0; i < row.size(); ++i) {
                // Dense bytes are black for 1 in 4, half black for 1 in 3 of the others (again a
                // quarter) and white for the rest. The sparse pattern puts marks in every third
                // band of 16 rows, and p shifts the bands: page 0 starts with marks in rows 0 to
                // 15, page 1 has its first in rows 32 to 47.
                if (pages.dense)
                    row[i] = random() % 4 == 0 ? 0xFF : (random() % 3 == 0 ? 0x0F : 0x00);
                else
                    row[i] = ((y / 16 + p) % 3 == 0 && i % 9 < 4) ? 0xF0 : 0x00;
            }
            ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) >= 0;
        }
        ok = ok && TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return ok;
}

bool sameFaxRows(const QString &a, const QString &b, QString *difference)
{
    // Returns false so that each check below can note its reason and leave in one statement.
    auto differ = [&](const QString &why) {
        if (difference)
            *difference = why;
        return false;
    };
    std::vector<Page> first;
    std::vector<Page> second;
    if (!readPages(a, &first))
        return differ(QStringLiteral("%1 does not read").arg(a));
    if (!readPages(b, &second))
        return differ(QStringLiteral("%1 does not read").arg(b));
    if (first.size() != second.size())
        return differ(QStringLiteral("%1 pages against %2").arg(first.size()).arg(second.size()));
    for (size_t p = 0; p < first.size(); ++p) {
        // Equal row counts are settled here, which keeps the index into the second page valid in
        // the loop below.
        if (first[p].width != second[p].width || first[p].rows.size() != second[p].rows.size())
            return differ(QStringLiteral("page %1: %2x%3 against %4x%5")
                              .arg(p + 1)
                              .arg(first[p].width)
                              .arg(first[p].rows.size())
                              .arg(second[p].width)
                              .arg(second[p].rows.size()));
        for (size_t y = 0; y < first[p].rows.size(); ++y) {
            if (first[p].rows[y] != second[p].rows[y])
                return differ(QStringLiteral("page %1, row %2 differs").arg(p + 1).arg(y + 1));
        }
    }
    return true;
}

QList<QList<QByteArray>> faxPageRows(const QString &path)
{
    std::vector<Page> pages;
    if (!readPages(path, &pages))
        return {};
    QList<QList<QByteArray>> all;
    for (const Page &page : pages) {
        QList<QByteArray> rows;
        // The bytes are copied, since the pages they come from end with this function.
        for (const auto &row : page.rows)
            rows.append(QByteArray(reinterpret_cast<const char *>(row.data()), qsizetype(row.size())));
        all.append(rows);
    }
    return all;
}

int blackPixels(const QByteArray &row)
{
    int count = 0;
    // std::popcount takes unsigned types only, and plain char may be signed.
    for (const char byte : row)
        count += std::popcount(static_cast<unsigned char>(byte));
    return count;
}

int pageCount(const QString &path)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return 0;
    // Counts directories without decoding rows, so a page whose rows are damaged still counts.
    const int pages = TIFFNumberOfDirectories(tiff);
    TIFFClose(tiff);
    return pages;
}

QByteArray rawTiff(const QList<RawPage> &pages)
{
    // The length is given because the header's fourth byte is a zero. "II" makes every number in
    // the file little-endian.
    QByteArray file("II*\0", 4);
    auto add32 = [&file](quint32 value) {
        for (int i = 0; i < 4; ++i)
            file.append(char(value >> (8 * i)));
    };
    auto add16 = [&file](quint16 value) {
        file.append(char(value & 0xFF));
        file.append(char(value >> 8));
    };
    add32(8);
    constexpr int kEntries = 12;
    // Entry count, 12 bytes per entry and the offset of the next directory: 2 + 144 + 4 = 150.
    constexpr quint32 kDirectoryBytes = 2 + 12 * kEntries + 4;
    for (qsizetype index = 0; index < pages.size(); ++index) {
        const RawPage &page = pages.at(index);
        // With the defaults a row is 216 bytes, so 10 rows claim 2160.
        const qint64 claimed = qint64(page.rows) * ((qint64(page.width) * page.bits + 7) / 8);
        const quint32 dataBytes = quint32(page.dataBytes < 0 ? claimed : page.dataBytes);
        const quint32 directory = quint32(file.size());
        // The offsets are worked out before anything is written, so the appends below must keep
        // this order and these sizes. For a default first page the directory is at 8, the
        // resolutions at 158, the rows at 174 and the next directory at 2334; a next of 0 ends the
        // chain.
        const quint32 resolutions = directory + kDirectoryBytes;
        const quint32 data = resolutions + 16;
        const quint32 next = index + 1 < pages.size() ? data + dataBytes : 0;
        add16(kEntries);
        // Tag, type (3 short, 4 long, 5 rational), value or where it stands.
        const quint32 entries[kEntries][3] = { { 256, 4, page.width }, { 257, 4, page.rows }, { 258, 3, page.bits },
            { 259, 3, 1 }, { 262, 3, page.bits == 1 ? 0u : 1u }, { 273, 4, data }, { 277, 3, 1 }, { 278, 4, page.rows },
            { 279, 4, dataBytes }, { 282, 5, resolutions }, { 283, 5, resolutions + 8 }, { 296, 3, 2 } };
        for (const auto &entry : entries) {
            add16(quint16(entry[0]));
            add16(quint16(entry[1]));
            add32(1);
            // A short fills the first two bytes of the four-byte value field, and the zero after
            // it keeps the entry at 12 bytes.
            if (entry[1] == 3) {
                add16(quint16(entry[2]));
                add16(0);
            } else {
                add32(entry[2]);
            }
        }
        add32(next);
        // Each resolution is a rational, dpi over 1, in 8 bytes; the one across comes first, as
        // the entries for 282 and 283 expect.
        for (const quint32 dpi : { page.acrossDpi, page.downDpi }) {
            add32(dpi);
            add32(1);
        }
        file.append(QByteArray(qsizetype(dataBytes), page.bits == 1 ? '\0' : '\x80'));
    }
    return file;
}

namespace {

// A PNG chunk: length, type, data and CRC.
QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk += QByteArray(type, 4) + data;
    // The CRC covers the type and the data but not the length, hence the 4 skipped at the front
    // and added to the size.
    const auto crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(chunk.constData() + 4), uInt(4 + data.size())));
    QByteArray tail(4, '\0');
    qToBigEndian(crc, tail.data());
    return chunk + tail;
}

} // namespace

QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8; // bits, then grey, deflate, no filter kind, not interlaced
    // One filter byte and 100 grey pixels, zlib-packed as a complete stream, so only the amount of
    // pixels falls short of the header.
    QByteArray rows(101, '\0');
    QByteArray packed(256, '\0');
    // Goes in as the room in packed and comes back as the bytes used, to which packed is then cut.
    uLongf packedSize = uLongf(packed.size());
    compress(reinterpret_cast<Bytef *>(packed.data()), &packedSize, reinterpret_cast<const Bytef *>(rows.constData()),
        uLong(rows.size()));
    packed.resize(qsizetype(packedSize));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", packed)
        + pngChunk("IEND", QByteArray());
}

QByteArray bmpClaiming(qint32 width, qint32 height)
{
    QByteArray file(54, '\0');
    file[0] = 'B';
    file[1] = 'M';
    // The size field gives the file's real length, 54 bytes of headers and 16 of pixels; only the
    // width and height claim more.
    qToLittleEndian(quint32(54 + 16), file.data() + 2);
    qToLittleEndian(quint32(54), file.data() + 10);
    qToLittleEndian(quint32(40), file.data() + 14);
    qToLittleEndian(width, file.data() + 18);
    qToLittleEndian(height, file.data() + 22);
    qToLittleEndian(quint16(1), file.data() + 26);
    qToLittleEndian(quint16(24), file.data() + 28);
    return file + QByteArray(16, '\0');
}

} // namespace FaxFixture
