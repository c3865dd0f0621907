#include "platform/fax/fax_pages.h"

#include <QFile>
#include <QFileInfo>

#include <tiffio.h>

#include <cmath>
#include <memory>
#include <vector>

namespace Fax {

namespace {

constexpr uint32_t kFaxWidth = 1728;
constexpr double kAcrossDpi = 204.0;
constexpr double kStandardDpi = 98.0;
constexpr double kFineDpi = 196.0;
// Files that give lines per millimetre (7.7, 3.85) come out a fraction of a dpi off.
constexpr double kDpiTolerance = 1.0;

// libtiff prints its complaints on stderr; the callers report a problem in their own words.
void quietLibtiff()
{
    static const bool quiet = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)quiet;
}

struct TiffCloser {
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};

bool near(double value, double wanted) { return std::fabs(value - wanted) <= kDpiTolerance; }

double dotsPerInch(TIFF *tiff, ttag_t tag)
{
    float resolution = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tiff, tag, &resolution))
        return 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    return unit == RESUNIT_CENTIMETER ? resolution * 2.54 : resolution;
}

// Empty when the current page has the fax form and every row reads.
QString pageProblem(TIFF *tiff)
{
    uint32_t width = 0;
    uint32_t rows = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &rows);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (width != kFaxWidth)
        return QStringLiteral("it is %1 pixels wide").arg(width);
    if (bits != 1 || samples != 1)
        return QStringLiteral("it has %1 bits per pixel").arg(int(bits) * int(samples));
    const double across = dotsPerInch(tiff, TIFFTAG_XRESOLUTION);
    const double down = dotsPerInch(tiff, TIFFTAG_YRESOLUTION);
    if (!near(across, kAcrossDpi) || !(near(down, kStandardDpi) || near(down, kFineDpi)))
        return QStringLiteral("its resolution is %1 by %2 dpi").arg(qRound(across)).arg(qRound(down));
    if (rows == 0)
        return QStringLiteral("it has no rows");
    std::vector<unsigned char> row(size_t(TIFFScanlineSize(tiff)));
    for (uint32_t y = 0; y < rows; ++y) {
        if (TIFFReadScanline(tiff, row.data(), y, 0) < 0)
            return QStringLiteral("row %1 cannot be read").arg(y + 1);
    }
    return QString();
}

// Copies the current page of source, row by row, to a new page of target in T.6.
bool copyFaxPage(TIFF *source, TIFF *target)
{
    uint32_t width = 0;
    uint32_t rows = 0;
    float across = 0;
    float down = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetField(source, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(source, TIFFTAG_IMAGELENGTH, &rows);
    TIFFGetField(source, TIFFTAG_XRESOLUTION, &across);
    TIFFGetField(source, TIFFTAG_YRESOLUTION, &down);
    TIFFGetFieldDefaulted(source, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFSetField(target, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(target, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(target, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(target, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(target, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(target, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(target, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    TIFFSetField(target, TIFFTAG_XRESOLUTION, across);
    TIFFSetField(target, TIFFTAG_YRESOLUTION, down);
    TIFFSetField(target, TIFFTAG_RESOLUTIONUNIT, unit);
    TIFFSetField(target, TIFFTAG_ROWSPERSTRIP, rows);
    TIFFSetField(target, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetFieldDefaulted(source, TIFFTAG_PHOTOMETRIC, &photometric);
    std::vector<unsigned char> row(size_t(TIFFScanlineSize(source)));
    for (uint32_t y = 0; y < rows; ++y) {
        if (TIFFReadScanline(source, row.data(), y, 0) < 0)
            return false;
        if (photometric == PHOTOMETRIC_MINISBLACK) {
            for (auto &byte : row)
                byte = static_cast<unsigned char>(~byte);
        }
        if (TIFFWriteScanline(target, row.data(), y, 0) < 0)
            return false;
    }
    return TIFFWriteDirectory(target) != 0;
}

} // namespace

bool joinFaxTiffs(const QStringList &sources, const QString &target, int *pages, QString *problem)
{
    quietLibtiff();
    *pages = 0;
    auto fail = [&](const QString &reason) {
        if (problem)
            *problem = reason;
        QFile::remove(target);
        *pages = 0;
        return false;
    };
    if (sources.isEmpty())
        return fail(QStringLiteral("there is nothing to send"));
    for (const QString &source : sources) {
        if (!checkFaxTiff(source, problem))
            return fail(problem ? *problem : QString());
    }
    std::unique_ptr<TIFF, TiffCloser> out(TIFFOpen(QFile::encodeName(target).constData(), "w"));
    if (!out)
        return fail(QStringLiteral("%1 cannot be written").arg(target));
    for (const QString &source : sources) {
        std::unique_ptr<TIFF, TiffCloser> in(TIFFOpen(QFile::encodeName(source).constData(), "r"));
        if (!in)
            return fail(QStringLiteral("%1 cannot be read").arg(source));
        do {
            if (!copyFaxPage(in.get(), out.get())) {
                out.reset();
                return fail(QStringLiteral("page %1 cannot be written to %2").arg(*pages + 1).arg(target));
            }
            ++*pages;
        } while (TIFFReadDirectory(in.get()));
    }
    out.reset();
    return true;
}

QString faxTiffForm()
{
    return QStringLiteral("every page must be 1728 pixels wide, 1 bit per pixel, 204 dpi across "
                          "and 98 or 196 dpi down");
}

bool checkFaxTiff(const QString &path, QString *problem)
{
    quietLibtiff();
    auto fail = [&](const QString &reason) {
        if (problem)
            *problem = QStringLiteral("%1 is not a fax TIFF (%2): %3")
                           .arg(QFileInfo(path).fileName(), reason, faxTiffForm());
        return false;
    };
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("there is no such file"));
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(QFile::encodeName(path).constData(), "r"));
    if (!tiff)
        return fail(QStringLiteral("it is not a TIFF file"));
    int page = 0;
    do {
        ++page;
        const QString reason = pageProblem(tiff.get());
        if (!reason.isEmpty())
            return fail(QStringLiteral("page %1: %2").arg(page).arg(reason));
    } while (TIFFReadDirectory(tiff.get()));
    return true;
}

} // namespace Fax

// ---- Reading the pages of a received image ----

#include <QImage>

#include <cstring>

namespace Fax {

namespace {

std::unique_ptr<TIFF, TiffCloser> openTiffForPages(const QString &path)
{
    quietLibtiff();
    if (!QFileInfo(path).isFile())
        return {};
    return std::unique_ptr<TIFF, TiffCloser>(TIFFOpen(QFile::encodeName(path).constData(), "r"));
}

// A bilevel page row by row: the fast way, as most faxes are.
QImage readBilevelPage(TIFF *tiff, uint32_t width, uint32_t rows, uint16_t photometric)
{
    QImage page(int(width), int(rows), QImage::Format_Mono);
    if (page.isNull())
        return {};
    const QRgb zero = photometric == PHOTOMETRIC_MINISWHITE ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    const QRgb one = photometric == PHOTOMETRIC_MINISWHITE ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    page.setColorTable({ zero, one });
    const tmsize_t rowBytes = TIFFScanlineSize(tiff);
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes));
    const size_t copied = size_t(qMin<qsizetype>(rowBytes, page.bytesPerLine()));
    for (uint32_t y = 0; y < rows; ++y) {
        if (TIFFReadScanline(tiff, row.data(), y, 0) < 0)
            return {};
        std::memcpy(page.scanLine(int(y)), row.data(), copied);
    }
    return page;
}

// Any other page through libtiff's RGBA reader, then down to black and white.
QImage readColourPage(TIFF *tiff, uint32_t width, uint32_t rows)
{
    QImage rgba(int(width), int(rows), QImage::Format_RGBA8888);
    if (rgba.isNull())
        return {};
    if (!TIFFReadRGBAImageOriented(tiff, width, rows, reinterpret_cast<uint32_t *>(rgba.bits()), ORIENTATION_TOPLEFT, 0))
        return {};
    return rgba.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

QImage readCurrentTiffPage(TIFF *tiff)
{
    uint32_t width = 0;
    uint32_t rows = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &rows);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    if (width == 0 || rows == 0)
        return {};
    const bool bilevel = bits == 1 && samples == 1
        && (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    return bilevel ? readBilevelPage(tiff, width, rows, photometric) : readColourPage(tiff, width, rows);
}

} // namespace

int countTiffPages(const QString &path)
{
    const auto tiff = openTiffForPages(path);
    return tiff ? int(TIFFNumberOfDirectories(tiff.get())) : -1;
}

bool readTiffPages(const QString &path, const TiffPageUse &usePage, QString *problem)
{
    const auto tiff = openTiffForPages(path);
    if (!tiff) {
        if (problem)
            *problem = QStringLiteral("it cannot be read as a TIFF");
        return false;
    }
    const int count = int(TIFFNumberOfDirectories(tiff.get()));
    for (int index = 0; index < count; ++index) {
        const QImage page = TIFFSetDirectory(tiff.get(), tdir_t(index)) ? readCurrentTiffPage(tiff.get()) : QImage();
        if (page.isNull()) {
            if (problem)
                *problem = QStringLiteral("page %1 cannot be read").arg(index + 1);
            return false;
        }
        if (!usePage(page, index, count))
            return true;
    }
    return true;
}

} // namespace Fax
