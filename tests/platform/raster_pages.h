/*
 * Writes CUPS raster jobs from a computed bit pattern and checks a fax TIFF against that same
 * pattern, so no reference picture is stored. rowOf() is the common source: writeRaster() sends
 * its rows to the raster stream, and verifyFaxPages() compares each TIFF row with what
 * expectedFaxRow() makes of it. A page is known by its index in the list, which also goes into the
 * pattern, so both functions need the same list in the same order.
 */
#pragma once
// Test print jobs in CUPS raster, and the check of the fax pages made of them.

#include <QFile>
#include <QList>
#include <QTest>

#include <cups/raster.h>
#include <tiffio.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

// A test page: every row a different pattern, so a row out of place shows.
struct RasterPage {
    unsigned width = 1728;
    unsigned height = 40;
    unsigned dpi = 196;
    unsigned bits = 1;
};

inline unsigned char patternByte(unsigned page, unsigned y, unsigned byte)
{
    // The sum wraps at 256. Neighbouring rows differ by 11 in each byte and neighbouring pages by
    // 37, so a swap is seen; rows 256 apart are equal.
    return static_cast<unsigned char>((page * 37 + y * 11 + byte * 5) & 0xff);
}

inline std::vector<unsigned char> rowOf(const RasterPage &form, unsigned page, unsigned y)
{
    std::vector<unsigned char> row((form.width * form.bits + 7) / 8);
    for (unsigned byte = 0; byte < row.size(); ++byte)
        row[byte] = patternByte(page, y, byte);
    // Clears the padding after the last pixel: a width of 1730 has 2 pixels in its last byte, so
    // the mask is 0xC0.
    if (form.width % 8 && form.bits == 1)
        row.back() &= static_cast<unsigned char>(0xff << (8 - form.width % 8));
    return row;
}

inline void writeRaster(const QString &path, const QList<RasterPage> &pages, cups_mode_t mode = CUPS_RASTER_WRITE)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A failed check returns from this helper only, not from the test that called it.
    QVERIFY(fd >= 0);
    cups_raster_t *raster = cupsRasterOpen(fd, mode);
    for (unsigned page = 0; page < unsigned(pages.size()); ++page) {
        const RasterPage &form = pages[page];
        cups_page_header2_t header {};
        header.cupsWidth = form.width;
        header.cupsHeight = form.height;
        header.cupsBitsPerPixel = header.cupsBitsPerColor = form.bits;
        // Must give the same length as rowOf(), whose whole row is written as one line below.
        header.cupsBytesPerLine = (form.width * form.bits + 7) / 8;
        header.cupsColorSpace = CUPS_CSPACE_K;
        header.cupsColorOrder = CUPS_ORDER_CHUNKED;
        header.HWResolution[0] = 204;
        header.HWResolution[1] = form.dpi;
        QVERIFY(cupsRasterWriteHeader2(raster, &header));
        for (unsigned y = 0; y < form.height; ++y) {
            std::vector<unsigned char> row = rowOf(form, page, y);
            QCOMPARE(cupsRasterWritePixels(raster, row.data(), unsigned(row.size())), unsigned(row.size()));
        }
    }
    // Closing the raster stream leaves the descriptor open, so it is closed separately, and
    // afterwards.
    cupsRasterClose(raster);
    ::close(fd);
}

// The fax row a raster row becomes: centred or cut evenly to 1728 pixels.
inline std::vector<unsigned char> expectedFaxRow(const RasterPage &form, unsigned page, unsigned y)
{
    const std::vector<unsigned char> source = rowOf(form, page, y);
    std::vector<unsigned char> row(216, 0);
    // Positive when the raster is too wide: 1744 gives 8, cutting 8 pixels from each side. 1700
    // gives -14, leaving 14 white pixels on each side.
    const long shift = (long(form.width) - 1728) / 2;
    for (long x = 0; x < 1728; ++x) {
        const long from = x + shift;
        // Reads one bit per pixel, highest bit first, so it fits 1-bit pages only. Pixels outside
        // the source stay 0.
        if (from >= 0 && from < long(form.width) && ((source[size_t(from / 8)] >> (7 - from % 8)) & 1))
            row[size_t(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
    return row;
}

// The fax file holds the pages 1728 wide, Group 4, row for row as the raster gave them.
inline void verifyFaxPages(const QString &target, const QList<RasterPage> &pages, bool fine)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(target).constData(), "r");
    QVERIFY(tiff);
    int page = 0;
    do {
        uint32_t width = 0, height = 0;
        float yDpi = 0;
        uint16_t compression = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yDpi);
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
        QCOMPARE(width, 1728u);
        QCOMPARE(height, pages[page].height);
        QCOMPARE(int(yDpi), fine ? 196 : 98);
        QCOMPARE(compression, uint16_t(COMPRESSION_CCITTFAX4));
        std::vector<unsigned char> row(216);
        // Rows are read in ascending order because Group 4 codes each row against the one before
        // it.
        for (uint32_t y = 0; y < height; ++y) {
            QVERIFY(TIFFReadScanline(tiff, row.data(), y, 0) >= 0);
            QVERIFY2(row == expectedFaxRow(pages[page], unsigned(page), y), qPrintable(QString::number(y)));
        }
        ++page;
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    QCOMPARE(page, pages.size());
}
