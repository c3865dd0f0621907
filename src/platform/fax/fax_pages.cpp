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
