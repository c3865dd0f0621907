#include "platform/fax/fax_pages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryFile>
#include <QtEndian>

#include <libdeflate.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Fax {

namespace {

constexpr uint32_t kFaxWidth = 1728;
constexpr double kAcrossDpi = 204.0;
constexpr double kStandardDpi = 98.0;
constexpr double kFineDpi = 196.0;
// Files that give lines per millimetre (7.7, 3.85) come out a fraction of a dpi off.
constexpr double kDpiTolerance = 1.0;
// An A4 page at the fine resolution; a standard page has half the rows.
constexpr int kA4RowsFine = 2292;
// The longest page sent: four A4 pages. A file that says its page is longer is refused before
// anything is allocated for it, as is a picture that would make such a page.
constexpr int kMostPageRowsFine = 4 * kA4RowsFine;

int mostPageRows(bool fine)
{
    return fine ? kMostPageRowsFine : kMostPageRowsFine / 2;
}

QString tooManyRows(qint64 rows, bool fine)
{
    return QStringLiteral("%1 rows, more than the %2 rows of the longest fax page at %3 resolution")
        .arg(rows)
        .arg(mostPageRows(fine))
        .arg(fine ? QStringLiteral("fine") : QStringLiteral("standard"));
}

// Moves to the next page of a TIFF: false after the last one, and also, with *cut set, when
// the next page's directory cannot be read (a cut or damaged file is not a shorter fax).
bool nextTiffPage(TIFF *tiff, bool *cut)
{
    *cut = false;
    if (TIFFLastDirectory(tiff))
        return false;
    *cut = !TIFFReadDirectory(tiff);
    return !*cut;
}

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

bool near(double value, double wanted)
{
    return std::fabs(value - wanted) <= kDpiTolerance;
}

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
    if (rows > uint32_t(mostPageRows(near(down, kFineDpi))))
        return QStringLiteral("it is ") + tooManyRows(rows, near(down, kFineDpi)) + QStringLiteral(" long");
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

// --- pages of a fax to send ---------------------------------------------------------------

namespace {

constexpr int kRowBytes = kFaxRowBytes;
constexpr int kCoverRowsFine = kA4RowsFine;
constexpr int kHeaderBandRowsFine = 32;
constexpr int kHeaderFontPixels = 22;
constexpr int kCoverMargin = 120;
constexpr int kCoverTitlePixels = 72;
constexpr int kCoverFieldPixels = 34;
const QString kPageFont = QStringLiteral("DejaVu Sans Mono");

// A picture of 1728 pixels a row, made monochrome, as fax rows.
FaxBitmap bitmapOfMono(const QImage &mono)
{
    FaxBitmap page;
    page.rows = mono.height();
    page.bits.resize(size_t(page.rows) * kRowBytes);
    const bool zeroIsBlack = mono.colorCount() < 1 || qGray(mono.color(0)) < 128;
    for (int y = 0; y < page.rows; ++y) {
        const uchar *source = mono.constScanLine(y);
        unsigned char *target = page.row(y);
        for (int x = 0; x < kRowBytes; ++x)
            target[x] = zeroIsBlack ? static_cast<unsigned char>(~source[x]) : source[x];
    }
    return page;
}

// A fine page sent standard keeps every second row; a standard page sent fine doubles each.
FaxBitmap atResolution(FaxBitmap page, bool pageFine, bool fine)
{
    if (pageFine == fine)
        return page;
    FaxBitmap out;
    out.rows = fine ? page.rows * 2 : (page.rows + 1) / 2;
    out.bits.resize(size_t(out.rows) * kRowBytes);
    for (int y = 0; y < out.rows; ++y) {
        const int from = fine ? y / 2 : y * 2;
        std::copy_n(page.row(from), kRowBytes, out.row(y));
    }
    return out;
}

// Every pixel black or white: such a picture is thresholded, any other dithered.
bool isTwoTone(const QImage &rgb)
{
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = line[x] & 0xFFFFFF;
            if (pixel != 0 && pixel != 0xFFFFFF)
                return false;
        }
    }
    return true;
}

// Eight white pixels that are passed no error from the row above.
bool whitePaper(const uchar *pixels, const int *errors)
{
    uint64_t eight = 0;
    std::memcpy(&eight, pixels, sizeof eight);
    int any = 0;
    for (int x = 0; x < 8; ++x)
        any |= errors[x];
    return eight == ~uint64_t(0) && any == 0;
}

// Grey rows made fax rows: thresholded, or dithered by error diffusion (Floyd-Steinberg).
FaxBitmap bitmapOfGrey(const QImage &grey, bool threshold)
{
    FaxBitmap page;
    page.rows = grey.height();
    page.bits.assign(size_t(page.rows) * kRowBytes, 0);
    const int width = int(kFaxWidth);
    // above[x + 1]: the error the row above passed down to pixel x (in 1/16), and below the same
    // for the next row; the error passed right stays in `right`.
    std::vector<int> above(size_t(width) + 2, 0);
    std::vector<int> below(size_t(width) + 2, 0);
    for (int y = 0; y < page.rows; ++y) {
        const uchar *line = grey.constScanLine(y);
        unsigned char *row = page.row(y);
        int right = 0;
        int downLeft = 0; // below[x] so far: 1/16 of the error two pixels back, 5/16 of the last
        int downRight = 0; // below[x + 1] so far: 1/16 of the last pixel's error
        for (int byte = 0; byte < kRowBytes; ++byte) {
            // Most of a page is white paper that carries no error: eight such pixels stay white
            // and pass nothing on, which is what the loop below would work out.
            if (!threshold && right == 0 && whitePaper(line + byte * 8, above.data() + byte * 8 + 1)) {
                below[size_t(byte) * 8] = downLeft;
                below[size_t(byte) * 8 + 1] = downRight;
                std::fill_n(below.begin() + byte * 8 + 2, 6, 0);
                downLeft = downRight = 0;
                continue;
            }
            unsigned bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = byte * 8 + bit;
                const int value = threshold ? line[x] : line[x] + (above[size_t(x) + 1] + right) / 16;
                const bool black = value < 128;
                bits = (bits << 1) | unsigned(black);
                if (threshold)
                    continue;
                const int rest = value - (black ? 0 : 255);
                right = rest * 7;
                below[size_t(x)] = downLeft + rest * 3;
                downLeft = downRight + rest * 5;
                downRight = rest;
            }
            row[byte] = static_cast<unsigned char>(bits);
        }
        below[size_t(width)] = downLeft;
        below[size_t(width) + 1] = downRight;
        std::swap(above, below);
    }
    return page;
}

// A picture's pixels are taken as at most this many times as tall as wide, or as wide as tall,
// whatever resolution its file gives across and down.
constexpr double kMostPixelAspect = 4.0;
// A picture decoded whole: 256 MB as the 32-bit pixels it is scaled from.
constexpr uint64_t kMostPicturePixels = uint64_t(1) << 26;
// A PNG decoded a row at a time keeps only the fax page, so it may be larger.
constexpr uint64_t kMostStreamedPixels = uint64_t(1) << 28;

// The fax page's rows for a picture of that size and resolution (aspect kept).
qint64 faxRowsOf(uint64_t width, uint64_t height, double across, double down, bool fine)
{
    const double targetDown = fine ? kFineDpi : kStandardDpi;
    const double aspect = std::clamp(across / down, 1 / kMostPixelAspect, kMostPixelAspect);
    const double rows = double(height) * (double(kFaxWidth) / double(width)) * (targetDown / kAcrossDpi) * aspect;
    return std::max<qint64>(1, std::llround(rows));
}

// Dots per metre (or inch) across and down.
using Resolution = std::pair<double, double>;

// Why a picture of this size cannot be sent; empty when it can. Asked before the picture is
// decoded, with the fewest rows any resolution could give it, and again with its own.
QString pictureSizeProblem(const QString &name, uint64_t width, uint64_t height, uint64_t mostPixels, bool fine,
    std::optional<Resolution> resolution = std::nullopt)
{
    if (width == 0 || height == 0)
        return QString(); // its reader tells that it cannot be read
    if (width * height > mostPixels)
        return QStringLiteral("%1 is too large to send: it is %2 x %3 pixels, more than the %4 pixels of the "
                              "largest picture")
            .arg(name)
            .arg(width)
            .arg(height)
            .arg(mostPixels);
    const auto [across, down] = resolution.value_or(Resolution(1.0, kMostPixelAspect));
    const qint64 rows = faxRowsOf(width, height, across, down, fine);
    if (rows > mostPageRows(fine))
        return QStringLiteral("%1 would make a page of %2")
                   .arg(name, resolution ? QString() : QStringLiteral("at least "))
            + tooManyRows(rows, fine);
    return QString();
}

// The picture's dots per metre across and down, 1 each when it gives none.
Resolution pictureResolution(const QImage &picture)
{
    if (picture.dotsPerMeterX() <= 0 || picture.dotsPerMeterY() <= 0)
        return { 1.0, 1.0 };
    return { double(picture.dotsPerMeterX()), double(picture.dotsPerMeterY()) };
}

// Any picture scaled to the fax width with its aspect kept (by its own dots per inch when it
// gives them); two-tone pictures thresholded, grey ones dithered. The picture is taken, so a
// conversion can reuse its pixels; pictureSizeProblem has passed it.
FaxBitmap scaledPicture(QImage picture, bool fine)
{
    const auto [across, down] = pictureResolution(picture);
    // Smooth scaling is fastest on 32-bit pixels; the grey comes after it.
    const QImage rgb = std::move(picture).convertToFormat(QImage::Format_RGB32);
    const bool twoTone = isTwoTone(rgb);
    const int rows = int(faxRowsOf(uint64_t(rgb.width()), uint64_t(rgb.height()), across, down, fine));
    const QImage grey = rgb.scaled(int(kFaxWidth), rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    return bitmapOfGrey(grey, twoTone);
}

// --- large PNG pictures, a row at a time ---------------------------------------------------
//
// A 300-dpi A4 page decoded whole is a 35 MB picture, and more in the copies QImage makes of it.
// A PNG at least as wide as the fax page is decoded row by row instead, each row folded at once
// into the shrunken page (area averaging, as the smooth scaling of other pictures does), so
// only the fax-sized grey page is kept, and the file's filtered rows when they are inflated in
// one piece (InflatedPng).

// How source cells (rows or columns) make up the target cells when a length of `from` cells
// shrinks to `to` (to <= from): target cell j covers [j * from / to, (j + 1) * from / to), and
// each source cell it touches has its share of it in 1/256 (the shares add up to 256).
struct ShrinkTaps {
    std::vector<int> first; // per target cell, its first source cell
    std::vector<int> offset; // per target cell, where its shares begin (one more entry at the end)
    std::vector<uint16_t> share;
    int taps(int cell) const { return offset[size_t(cell) + 1] - offset[size_t(cell)]; }
    int last(int cell) const { return first[size_t(cell)] + taps(cell) - 1; }
};

ShrinkTaps shrinkTaps(int from, int to)
{
    ShrinkTaps taps;
    const double scale = double(from) / to;
    taps.first.resize(size_t(to));
    taps.offset.resize(size_t(to) + 1);
    for (int cell = 0; cell < to; ++cell) {
        const double start = cell * scale;
        const double end = cell + 1 == to ? double(from) : (cell + 1) * scale;
        const int first = int(start);
        const int last = std::min(from - 1, int(std::ceil(end)) - 1);
        taps.first[size_t(cell)] = first;
        taps.offset[size_t(cell)] = int(taps.share.size());
        int sharedSoFar = 0;
        for (int source = first; source <= last; ++source) {
            const double covered = (std::min(end, double(source + 1)) - start) / (end - start);
            const int upTo = int(std::lround(256 * covered));
            taps.share.push_back(uint16_t(upTo - sharedSoFar));
            sharedSoFar = upTo;
        }
    }
    taps.offset[size_t(to)] = int(taps.share.size());
    return taps;
}

// Grey as QImage makes it of sRGB pixels: the luminance (Y of D50 XYZ) of the linear colours,
// encoded again with the sRGB curve; a grey pixel keeps its value.
struct SrgbLuminance {
    std::array<uint16_t, 256> linear {};
    std::vector<uint8_t> encoded = std::vector<uint8_t>(65536);
    SrgbLuminance()
    {
        for (int value = 0; value < 256; ++value) {
            const double c = value / 255.0;
            const double l = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            linear[size_t(value)] = uint16_t(std::lround(l * 65535));
        }
        for (int value = 0; value < 65536; ++value) {
            const double l = value / 65535.0;
            const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
            encoded[size_t(value)] = uint8_t(std::lround(c * 255));
        }
    }
    uint8_t grey(uint8_t r, uint8_t g, uint8_t b) const
    {
        if (r == g && g == b)
            return r;
        const uint32_t y = 14582u * linear[r] + 46983u * linear[g] + 3971u * linear[b];
        return encoded[y >> 16];
    }
};

// Rows are added in blocks of this many pixels (the buffers padded with zeros to a whole
// block), which the compiler turns into vector instructions.
constexpr int kShrinkBlock = 16;

void addShareOfRow(uint16_t *__restrict sum, const uint8_t *__restrict row, int blocks, uint16_t share)
{
    for (int block = 0; block < blocks; ++block, sum += kShrinkBlock, row += kShrinkBlock) {
        for (int x = 0; x < kShrinkBlock; ++x)
            sum[x] = uint16_t(sum[x] + share * row[x]);
    }
}

template <int... Tap>
uint32_t sharedSum(const uint16_t *shares, const uint16_t *from, std::integer_sequence<int, Tap...>)
{
    return ((uint32_t(shares[Tap]) * from[Tap]) + ...);
}

// One target row across: each pixel the shared sum of the source pixels it covers. Taps > 0
// fixes the number of shares a pixel has (missing ones are 0), 0 takes it from `taps`.
template <int Taps>
void shrinkRowAcross(const uint16_t *sum, const std::vector<int> &first, const uint16_t *shares, int taps, uchar *out)
{
    const int count = Taps > 0 ? Taps : taps;
    for (int x = 0; x < int(kFaxWidth); ++x, shares += count) {
        const uint16_t *from = sum + first[size_t(x)];
        uint32_t total = 0;
        if constexpr (Taps > 0) {
            total = sharedSum(shares, from, std::make_integer_sequence<int, Taps>());
        } else {
            for (int tap = 0; tap < count; ++tap)
                total += uint32_t(shares[tap]) * from[tap];
        }
        out[x] = uchar((total + 32768) >> 16);
    }
}

// Source rows in, the fax-wide grey page out: each row is added with its share to the (at most
// two) target rows it lies in; a finished target row is shrunk across into the page.
class PageShrinker {
public:
    PageShrinker(int width, int height, int rows)
        : m_blocks((width + kShrinkBlock - 1) / kShrinkBlock)
        , m_width(width)
        , m_down(shrinkTaps(height, rows))
        , m_grey(int(kFaxWidth), rows, QImage::Format_Grayscale8)
        , m_greyRow(paddedWidth())
    {
        const ShrinkTaps across = shrinkTaps(width, int(kFaxWidth));
        m_acrossFirst = across.first;
        for (int x = 0; x < int(kFaxWidth); ++x)
            m_acrossTaps = std::max(m_acrossTaps, across.taps(x));
        m_acrossShares.assign(size_t(kFaxWidth) * size_t(m_acrossTaps), 0);
        for (int x = 0; x < int(kFaxWidth); ++x)
            std::copy_n(across.share.begin() + across.offset[size_t(x)], across.taps(x),
                m_acrossShares.begin() + ptrdiff_t(x) * m_acrossTaps);
        for (auto &sum : m_sums)
            sum.assign(paddedWidth() + size_t(m_acrossTaps), 0);
    }
    bool isNull() const { return m_grey.isNull(); }
    // Every pixel so far black or white: then the page is thresholded rather than dithered.
    bool twoTone() const { return m_twoTone; }
    const QImage &grey() const { return m_grey; }
    // A row buffer of a whole number of blocks (zeros past the width), for grey rows.
    size_t paddedWidth() const { return size_t(m_blocks) * kShrinkBlock; }

    void addGreyRow(const uint8_t *row)
    {
        if (m_twoTone)
            m_twoTone = std::all_of(row, row + m_width, [](uint8_t v) { return v == 0 || v == 255; });
        addRow(row);
    }

    void addRgbRow(const uint8_t *rgb)
    {
        uint8_t *grey = m_greyRow.data();
        int x = 0;
        // White paper, eight pixels at a time, needs no tables and keeps a two-tone page two-tone.
        for (; x + 8 <= m_width; x += 8) {
            if (whiteRgbPixels(rgb + size_t(x) * 3))
                std::memset(grey + x, 255, 8);
            else
                greyOfRgb(rgb + size_t(x) * 3, grey + x, 8);
        }
        greyOfRgb(rgb + size_t(x) * 3, grey + x, m_width - x);
        addRow(grey);
    }

private:
    static bool whiteRgbPixels(const uint8_t *rgb)
    {
        uint64_t words[3];
        std::memcpy(words, rgb, sizeof words);
        return (words[0] & words[1] & words[2]) == ~uint64_t(0);
    }

    void greyOfRgb(const uint8_t *rgb, uint8_t *grey, int count)
    {
        static const SrgbLuminance luminance;
        for (int x = 0; x < count; ++x, rgb += 3) {
            if (m_twoTone)
                m_twoTone = rgb[0] == rgb[1] && rgb[1] == rgb[2] && (rgb[0] == 0 || rgb[0] == 255);
            grey[x] = luminance.grey(rgb[0], rgb[1], rgb[2]);
        }
    }

    void addRow(const uint8_t *row)
    {
        const int y = m_sourceRow++;
        for (int target = m_row, live = 0; live < 2 && target < m_grey.height() && m_down.first[size_t(target)] <= y;
             ++target, ++live) {
            const int tap = y - m_down.first[size_t(target)];
            if (tap < m_down.taps(target))
                addShareOfRow(m_sums[size_t(live)].data(), row, m_blocks,
                    m_down.share[size_t(m_down.offset[size_t(target)] + tap)]);
        }
        while (m_row < m_grey.height() && y >= m_down.last(m_row))
            finishRow();
    }

    void finishRow()
    {
        uchar *out = m_grey.scanLine(m_row++);
        if (m_acrossTaps == 3)
            shrinkRowAcross<3>(m_sums[0].data(), m_acrossFirst, m_acrossShares.data(), 3, out);
        else if (m_acrossTaps == 4)
            shrinkRowAcross<4>(m_sums[0].data(), m_acrossFirst, m_acrossShares.data(), 4, out);
        else
            shrinkRowAcross<0>(m_sums[0].data(), m_acrossFirst, m_acrossShares.data(), m_acrossTaps, out);
        std::swap(m_sums[0], m_sums[1]);
        std::fill(m_sums[1].begin(), m_sums[1].end(), uint16_t(0));
    }

    int m_blocks;
    int m_width;
    ShrinkTaps m_down;
    std::vector<int> m_acrossFirst;
    std::vector<uint16_t> m_acrossShares; // m_acrossTaps a pixel, 0 where it has fewer
    int m_acrossTaps = 0;
    QImage m_grey;
    std::array<std::vector<uint16_t>, 2> m_sums;
    std::vector<uint8_t> m_greyRow;
    int m_sourceRow = 0;
    int m_row = 0;
    bool m_twoTone = true;
};

// libpng reports an error by a long jump back to the function that set png_jmpbuf. The
// functions that set it keep only plain values of their own, so the jump skips no destructor.
struct PngReading {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngReading()
    {
        png = png_create_read_struct(
            PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
            [](png_structp, png_const_charp) {});
        info = png ? png_create_info_struct(png) : nullptr;
    }
    ~PngReading() { png_destroy_read_struct(&png, &info, nullptr); }
    PngReading(const PngReading &) = delete;
    PngReading &operator=(const PngReading &) = delete;
};

struct PngShape {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0; // 1 grey or 3 RGB, 8 bits each
    bool interlaced = false;
    // Pixels per metre across and down as QImage takes them (3780 each unless the file says).
    double across = 3780;
    double down = 3780;
};

// Reads the header and asks for 8-bit grey or RGB rows: palettes expanded, 16 bits scaled to 8,
// alpha dropped (the colours kept, as QImage's RGB32 does).
bool readPngShape(PngReading &reading, PngShape *shape)
{
    png_structp png = reading.png;
    png_infop info = reading.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    // The chunks' CRCs still guard the data; the zlib stream's own sum costs a tenth of the time.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_read_info(png, info);
    const int colour = png_get_color_type(png, info);
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_bit_depth(png, info) == 16)
        png_set_scale_16(png);
    if ((colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_strip_alpha(png);
    png_read_update_info(png, info);
    shape->width = png_get_image_width(png, info);
    shape->height = png_get_image_height(png, info);
    shape->channels = png_get_bit_depth(png, info) == 8 ? png_get_channels(png, info) : 0;
    shape->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    png_uint_32 across = 0;
    png_uint_32 down = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (png_get_pHYs(png, info, &across, &down, &unit) && unit == PNG_RESOLUTION_METER) {
        shape->across = across > 0 ? across : shape->across;
        shape->down = down > 0 ? down : shape->down;
    }
    return true;
}

bool readPngRows(PngReading &reading, uint8_t *row, uint32_t rows, PageShrinker *shrinker, bool rgb)
{
    png_structp png = reading.png;
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (uint32_t y = 0; y < rows; ++y) {
        png_read_row(png, row, nullptr);
        if (rgb)
            shrinker->addRgbRow(row);
        else
            shrinker->addGreyRow(row);
    }
    return true;
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

// zlib inflates the long runs of white paper a byte at a time: most of a page's decoding time.
// libdeflate does it many times faster, but only a whole buffer at once, so a PNG whose rows fit
// in kWholeInflateBytes is inflated in one call. libpng is then fed the same file with the
// inflated rows in stored (uncompressed) deflate blocks, so it still unfilters and transforms
// the rows as it does for any other PNG.
constexpr size_t kWholeInflateBytes = size_t(64) << 20;
constexpr size_t kStoredBlockBytes = 65535;

struct DeflateFreer {
    void operator()(libdeflate_decompressor *decompressor) const { libdeflate_free_decompressor(decompressor); }
};

class InflatedPng {
public:
    // False when the file is no PNG that can be taken this way (too large, interlaced, narrower
    // than the fax page, a chunk's CRC wrong or its data not what it says): the file is then
    // read as a stream, which reports or forgives such things as it always has.
    bool load(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > qint64(kWholeInflateBytes))
            return false;
        // The signature and the IHDR chunk's length, type and data.
        const QByteArray start = file.peek(8 + 8 + 13);
        const auto *head = reinterpret_cast<const uint8_t *>(start.constData());
        size_t rowBytes = 0;
        uint32_t height = 0;
        if (start.size() < 8 + 8 + 13 || png_sig_cmp(head, 0, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0
            || !wholeInflateShape(head + 16, &rowBytes, &height))
            return false;
        m_file = file.readAll();
        const auto *bytes = reinterpret_cast<const uint8_t *>(m_file.constData());
        const size_t size = size_t(m_file.size());
        std::vector<uint8_t> compressed;
        if (!splitChunks(bytes, size, &compressed))
            return false;
        // Left uninitialised: libdeflate writes every byte, or it fails.
        m_rowsSize = size_t(height) * (rowBytes + 1);
        m_rows.reset(new uint8_t[m_rowsSize]);
        const std::unique_ptr<libdeflate_decompressor, DeflateFreer> decompressor(libdeflate_alloc_decompressor());
        size_t inflated = 0;
        return decompressor
            && libdeflate_zlib_decompress(
                   decompressor.get(), compressed.data(), compressed.size(), m_rows.get(), m_rowsSize, &inflated)
            == LIBDEFLATE_SUCCESS
            && inflated == m_rowsSize;
    }

    // libpng reads the file with stored blocks in place of its IDAT chunks. Every CRC was
    // checked by load(); the new IDAT chunks carry none.
    void feed(png_structp png)
    {
        layOutStream();
        png_set_read_fn(png, this, &InflatedPng::readStream);
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_DEFAULT);
    }

private:
    struct Piece {
        const uint8_t *data;
        size_t size;
    };

    static bool wholeInflateShape(const uint8_t *header, size_t *rowBytes, uint32_t *height)
    {
        const uint32_t width = qFromBigEndian<uint32_t>(header);
        *height = qFromBigEndian<uint32_t>(header + 4);
        const int depth = header[8];
        const int colour = header[9];
        const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
        const bool interlaced = header[12] != 0;
        if (width < kFaxWidth || interlaced || width > (1u << 20) || depth > 16)
            return false;
        *rowBytes = (size_t(width) * size_t(channels) * size_t(depth) + 7) / 8;
        return *height > 0 && uint64_t(*height) * (*rowBytes + 1) <= kWholeInflateBytes;
    }

    // Checks every chunk and gathers the IDAT chunks' data, which must follow each other.
    bool splitChunks(const uint8_t *bytes, size_t size, std::vector<uint8_t> *compressed)
    {
        size_t at = 8;
        bool idatEnded = false;
        while (at + 12 <= size) {
            const size_t length = qFromBigEndian<uint32_t>(bytes + at);
            if (length > 0x7FFFFFFF || length > size - at - 12)
                return false;
            const uint8_t *type = bytes + at + 4;
            if (qFromBigEndian<uint32_t>(type + 4 + length) != uint32_t(libdeflate_crc32(0, type, 4 + length)))
                return false;
            const bool idat = std::memcmp(type, "IDAT", 4) == 0;
            if (idat && idatEnded)
                return false;
            if (idat && m_idatBegin == 0)
                m_idatBegin = at;
            if (idat)
                compressed->insert(compressed->end(), type + 4, type + 4 + length);
            if (!idat && m_idatBegin != 0 && !idatEnded) {
                idatEnded = true;
                m_idatEnd = at;
            }
            at += 12 + length;
            if (std::memcmp(type, "IEND", 4) == 0)
                break;
        }
        return idatEnded && !compressed->empty();
    }

    // The file up to its first IDAT chunk, then one IDAT chunk for each stored block of the rows
    // (the zlib header in the first, the Adler-32 sum, left 0 and not checked, in the last), then
    // the rest of the file.
    void layOutStream()
    {
        const auto *bytes = reinterpret_cast<const uint8_t *>(m_file.constData());
        const size_t blocks = (m_rowsSize + kStoredBlockBytes - 1) / kStoredBlockBytes;
        constexpr size_t kGlueBytes = 24;
        m_glue.assign(blocks * kGlueBytes, 0);
        m_pieces.clear();
        m_pieces.push_back({ bytes, m_idatBegin });
        for (size_t block = 0; block < blocks; ++block) {
            const bool first = block == 0;
            const bool last = block + 1 == blocks;
            const size_t stored = std::min(kStoredBlockBytes, m_rowsSize - block * kStoredBlockBytes);
            const size_t length = (first ? 2 : 0) + 5 + stored + (last ? 4 : 0);
            uint8_t *glue = m_glue.data() + block * kGlueBytes;
            uint8_t *head = glue;
            qToBigEndian(uint32_t(length), head);
            head += 4;
            head = std::copy_n("IDAT", 4, head);
            if (first) {
                *head++ = 0x78; // deflate, 32 KB window, no dictionary
                *head++ = 0x01;
            }
            *head++ = last ? 1 : 0;
            *head++ = uint8_t(stored);
            *head++ = uint8_t(stored >> 8);
            *head++ = uint8_t(~stored);
            *head++ = uint8_t(~stored >> 8);
            m_pieces.push_back({ glue, size_t(head - glue) });
            m_pieces.push_back({ m_rows.get() + block * kStoredBlockBytes, stored });
            // The trailer's zeros: the Adler-32 sum after the last block, and the chunk's CRC.
            m_pieces.push_back({ head, (last ? 4 : 0) + size_t(4) });
        }
        m_pieces.push_back({ bytes + m_idatEnd, size_t(m_file.size()) - m_idatEnd });
        m_piece = 0;
        m_offset = 0;
    }

    static void readStream(png_structp png, png_bytep out, size_t size)
    {
        auto *self = static_cast<InflatedPng *>(png_get_io_ptr(png));
        while (size > 0) {
            if (self->m_piece == self->m_pieces.size())
                png_error(png, "the file ends early");
            const Piece &piece = self->m_pieces[self->m_piece];
            const size_t count = std::min(size, piece.size - self->m_offset);
            std::memcpy(out, piece.data + self->m_offset, count);
            out += count;
            size -= count;
            self->m_offset += count;
            if (self->m_offset == piece.size) {
                ++self->m_piece;
                self->m_offset = 0;
            }
        }
    }

    QByteArray m_file;
    std::unique_ptr<uint8_t[]> m_rows; // the filtered rows, each with its filter byte
    size_t m_rowsSize = 0;
    size_t m_idatBegin = 0;
    size_t m_idatEnd = 0;
    std::vector<uint8_t> m_glue; // chunk and block headers and trailers between the rows
    std::vector<Piece> m_pieces;
    size_t m_piece = 0;
    size_t m_offset = 0;
};

// The page of a PNG whose reading is set up, or nothing when it is no PNG the row path takes
// or, with the reason in *refusal, one too large to send.
std::optional<FaxBitmap> shrunkPngRows(PngReading &reading, bool fine, const QString &name, QString *refusal)
{
    PngShape shape;
    if (!readPngShape(reading, &shape) || shape.interlaced || (shape.channels != 1 && shape.channels != 3)
        || shape.width < kFaxWidth)
        return std::nullopt;
    *refusal = pictureSizeProblem(
        name, shape.width, shape.height, kMostStreamedPixels, fine, Resolution(shape.across, shape.down));
    if (!refusal->isEmpty())
        return std::nullopt;
    const qint64 rows = faxRowsOf(shape.width, shape.height, shape.across, shape.down, fine);
    if (rows > qint64(shape.height))
        return std::nullopt;
    PageShrinker shrinker(int(shape.width), int(shape.height), int(rows));
    std::vector<uint8_t> row(std::max(size_t(shape.width) * size_t(shape.channels), shrinker.paddedWidth()));
    if (shrinker.isNull() || !readPngRows(reading, row.data(), shape.height, &shrinker, shape.channels == 3))
        return std::nullopt;
    return bitmapOfGrey(shrinker.grey(), shrinker.twoTone());
}

// A PNG page at least as wide as the fax page, decoded and shrunk a row at a time. Nothing when
// the file is no such PNG (or an interlaced one, whose rows come in several passes) or cannot be
// read: the whole-picture path takes it then. Nothing, with the reason in *refusal, when it is
// such a PNG but too large to send.
std::optional<FaxBitmap> shrunkPngPage(const QString &path, bool fine, QString *refusal)
{
    PngReading reading;
    if (!reading.info)
        return std::nullopt;
    InflatedPng inflated;
    std::unique_ptr<std::FILE, FileCloser> file;
    if (inflated.load(path)) {
        inflated.feed(reading.png);
    } else {
        file.reset(std::fopen(QFile::encodeName(path).constData(), "rb"));
        png_byte signature[8] = {};
        if (!file || std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature
            || png_sig_cmp(signature, 0, sizeof signature) != 0)
            return std::nullopt;
        png_set_sig_bytes(reading.png, sizeof signature);
        png_init_io(reading.png, file.get());
    }
    return shrunkPngRows(reading, fine, QFileInfo(path).fileName(), refusal);
}

// The current page of a fax TIFF as fax rows, set bits black whatever its photometric. False
// with the reason, which names the file, when it cannot be read or is longer than a fax page.
bool readFaxPage(TIFF *tiff, const QString &pageName, FaxBitmap *page, QString *problem)
{
    uint32_t width = 0;
    uint32_t rows = 0;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &rows);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool fine = near(dotsPerInch(tiff, TIFFTAG_YRESOLUTION), kFineDpi);
    if (width != kFaxWidth) {
        *problem
            = QStringLiteral("%1 is %2 pixels wide, not the %3 of a fax page").arg(pageName).arg(width).arg(kFaxWidth);
        return false;
    }
    if (rows > uint32_t(mostPageRows(fine))) {
        *problem = pageName + QStringLiteral(" is ") + tooManyRows(rows, fine) + QStringLiteral(" long");
        return false;
    }
    page->rows = int(rows);
    page->bits.assign(size_t(rows) * kRowBytes, 0);
    std::vector<unsigned char> line(size_t(std::max<tmsize_t>(TIFFScanlineSize(tiff), kRowBytes)));
    for (uint32_t y = 0; y < rows; ++y) {
        if (TIFFReadScanline(tiff, line.data(), y, 0) < 0) {
            *problem = pageName + QStringLiteral(" cannot be read");
            return false;
        }
        for (int x = 0; x < kRowBytes; ++x)
            page->row(int(y))[x] = photometric == PHOTOMETRIC_MINISBLACK ? static_cast<unsigned char>(~line[size_t(x)])
                                                                         : line[size_t(x)];
    }
    return true;
}

// The current page of any other TIFF as a picture, with its dots per inch. False with the
// reason, which names the file, when it cannot be read or is too large to send.
bool readTiffPicture(TIFF *tiff, const QString &pageName, bool fine, QImage *picture, QString *problem)
{
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    *problem = pictureSizeProblem(pageName, width, height, kMostPicturePixels, fine);
    if (!problem->isEmpty())
        return false;
    *picture = width > 0 && height > 0 ? QImage(int(width), int(height), QImage::Format_ARGB32) : QImage();
    if (picture->isNull()
        || !TIFFReadRGBAImageOriented(
            tiff, width, height, reinterpret_cast<uint32_t *>(picture->bits()), ORIENTATION_TOPLEFT, 0)) {
        *problem = pageName + QStringLiteral(" cannot be read");
        return false;
    }
    // libtiff gives ABGR in memory order R, G, B, A; QImage wants B, G, R, A.
    picture->rgbSwap();
    const double across = dotsPerInch(tiff, TIFFTAG_XRESOLUTION);
    const double down = dotsPerInch(tiff, TIFFTAG_YRESOLUTION);
    if (across > 0 && down > 0) {
        picture->setDotsPerMeterX(int(std::lround(across / 0.0254)));
        picture->setDotsPerMeterY(int(std::lround(down / 0.0254)));
    }
    *problem = pictureSizeProblem(pageName, width, height, kMostPicturePixels, fine, pictureResolution(*picture));
    return problem->isEmpty();
}

bool isFaxFormPage(TIFF *tiff)
{
    uint32_t width = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const double down = dotsPerInch(tiff, TIFFTAG_YRESOLUTION);
    return width == kFaxWidth && bits == 1 && samples == 1 && near(dotsPerInch(tiff, TIFFTAG_XRESOLUTION), kAcrossDpi)
        && (near(down, kStandardDpi) || near(down, kFineDpi));
}

// Every page of a TIFF at the resolution being sent; a page that cannot be read, or a page
// after it that cannot be found, fails the whole file.
bool readTiffPagesOf(TIFF *tiff, const QString &name, bool fine, std::vector<FaxBitmap> *pages, QString *problem)
{
    int page = 0;
    bool cut = false;
    do {
        ++page;
        const QString pageName = QStringLiteral("page %1 of %2").arg(page).arg(name);
        FaxBitmap bitmap;
        if (isFaxFormPage(tiff)) {
            if (!readFaxPage(tiff, pageName, &bitmap, problem))
                return false;
            bitmap = atResolution(std::move(bitmap), near(dotsPerInch(tiff, TIFFTAG_YRESOLUTION), kFineDpi), fine);
        } else {
            QImage picture;
            if (!readTiffPicture(tiff, pageName, fine, &picture, problem))
                return false;
            bitmap = scaledPicture(std::move(picture), fine);
        }
        pages->push_back(std::move(bitmap));
    } while (nextTiffPage(tiff, &cut));
    if (cut)
        *problem = QStringLiteral("page %1 of %2 cannot be read").arg(page + 1).arg(name);
    return !cut;
}

// The most pixels of a picture that QImageReader decodes in that form: its own limit (128 MB
// unless the program sets another) counts bytes, of 32-bit pixels when it does not say.
uint64_t mostPixelsDecoded(QImage::Format format)
{
    const uint64_t bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const uint64_t readerLimit = uint64_t(std::max(0, QImageReader::allocationLimit())) << 20;
    return readerLimit > 0 ? std::min(kMostPicturePixels, readerLimit * 8 / std::max<uint64_t>(bits, 1))
                           : kMostPicturePixels;
}

// A picture of any kind QImage reads, its size checked before it is decoded.
bool readWholePicture(
    const QString &path, const QString &name, bool fine, std::vector<FaxBitmap> *pages, QString *problem)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid()) {
        *problem = pictureSizeProblem(
            name, uint64_t(size.width()), uint64_t(size.height()), mostPixelsDecoded(reader.imageFormat()), fine);
        if (!problem->isEmpty())
            return false;
    }
    QImage picture;
    if (!reader.read(&picture)) {
        *problem = QStringLiteral("%1 is neither a TIFF nor a picture that can be read").arg(name);
        return false;
    }
    *problem = pictureSizeProblem(name, uint64_t(picture.width()), uint64_t(picture.height()), kMostPicturePixels, fine,
        pictureResolution(picture));
    if (!problem->isEmpty())
        return false;
    pages->push_back(scaledPicture(std::move(picture), fine));
    return true;
}

// Every page of a file that libtiff or QImage reads, at the resolution being sent.
bool readPagesOf(const QString &path, bool fine, std::vector<FaxBitmap> *pages, QString *problem)
{
    quietLibtiff();
    const QString name = QFileInfo(path).fileName();
    if (!QFileInfo(path).isFile()) {
        *problem = QStringLiteral("%1 does not exist").arg(name);
        return false;
    }
    if (std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(QFile::encodeName(path).constData(), "r")); tiff)
        return readTiffPagesOf(tiff.get(), name, fine, pages, problem);
    QString refusal;
    if (std::optional<FaxBitmap> page = shrunkPngPage(path, fine, &refusal)) {
        pages->push_back(std::move(*page));
        return true;
    }
    if (!refusal.isEmpty()) {
        *problem = refusal;
        return false;
    }
    return readWholePicture(path, name, fine, pages, problem);
}

// Text drawn at the fine resolution on white, made fax rows at the resolution being sent.
template <typename Draw> FaxBitmap renderedRows(int fineRows, bool fine, Draw draw)
{
    QImage canvas(int(kFaxWidth), fineRows, QImage::Format_Grayscale8);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setPen(Qt::black);
        draw(painter);
    }
    FaxBitmap rows = bitmapOfMono(canvas.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither));
    return atResolution(std::move(rows), true, fine);
}

QFont pageFont(int pixels, bool bold = false)
{
    QFont font(kPageFont);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

FaxBitmap headerBand(const QString &text, bool fine)
{
    return renderedRows(kHeaderBandRowsFine, fine, [&text](QPainter &painter) {
        painter.setFont(pageFont(kHeaderFontPixels));
        painter.drawText(
            QRect(16, 0, int(kFaxWidth) - 32, kHeaderBandRowsFine), Qt::AlignLeft | Qt::AlignVCenter, text);
    });
}

// A cover template: a title line and field lines naming what they show, "#" lines ignored:
//   title Urgent!
//   field Recipient|recipient
QString coverFieldValue(const QString &key, const FaxParties &parties, int pages)
{
    const std::pair<const char *, const QString *> fields[] = { { "recipient", &parties.recipientName },
        { "company", &parties.recipientCompany }, { "sender", &parties.senderName },
        { "sendercompany", &parties.senderCompany }, { "fax", &parties.senderFax },
        { "telephone", &parties.senderPhone }, { "subject", &parties.subject }, { "comments", &parties.comments } };
    if (key == u"pages")
        return QString::number(pages);
    for (const auto &[name, value] : fields) {
        if (key == QLatin1String(name))
            return *value;
    }
    return QString();
}

bool coverPage(const SendPages &job, int pages, FaxBitmap *cover, QString *problem)
{
    const QString &name = job.coverTemplate;
    QFile file(QDir(job.coverFolder).filePath(name));
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == u"." || name == u".."
        || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *problem = QStringLiteral("the cover %1 cannot be read").arg(name);
        return false;
    }
    QString title;
    QList<std::pair<QString, QString>> lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        if (text.startsWith(QLatin1String("title ")))
            title = text.mid(6).trimmed();
        else if (text.startsWith(QLatin1String("field ")))
            lines.append({ text.mid(6).section(QLatin1Char('|'), 0, 0).trimmed(),
                coverFieldValue(text.section(QLatin1Char('|'), 1).trimmed(), job.parties, pages) });
    }
    *cover = renderedRows(kCoverRowsFine, job.fine, [&](QPainter &painter) {
        int y = kCoverMargin;
        const int width = int(kFaxWidth) - 2 * kCoverMargin;
        painter.setFont(pageFont(kCoverTitlePixels, true));
        const QRect titleBox = painter.boundingRect(
            QRect(kCoverMargin, y, width, kCoverRowsFine), Qt::AlignHCenter | Qt::TextWordWrap, title);
        painter.drawText(titleBox, Qt::AlignHCenter | Qt::TextWordWrap, title);
        y = titleBox.bottom() + kCoverTitlePixels;
        painter.setFont(pageFont(kCoverFieldPixels));
        for (const auto &[label, value] : lines) {
            const QString text = label + QStringLiteral(": ") + value;
            const QRect box
                = painter.boundingRect(QRect(kCoverMargin, y, width, kCoverRowsFine - y), Qt::TextWordWrap, text);
            painter.drawText(box, Qt::TextWordWrap, text);
            y = box.bottom() + kCoverFieldPixels / 2;
        }
    });
    return true;
}

bool writeFaxBitmap(TIFF *tiff, const FaxBitmap &band, const FaxBitmap &page, bool fine)
{
    const uint32_t rows = uint32_t(band.rows + page.rows);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kFaxWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(kAcrossDpi));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(fine ? kFineDpi : kStandardDpi));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    std::vector<unsigned char> line(kRowBytes);
    uint32_t y = 0;
    for (const FaxBitmap *part : { &band, &page }) {
        for (int r = 0; r < part->rows; ++r, ++y) {
            std::copy_n(part->row(r), kRowBytes, line.data());
            if (TIFFWriteScanline(tiff, line.data(), y, 0) < 0)
                return false;
        }
    }
    return TIFFWriteDirectory(tiff) != 0;
}

} // namespace

QString headerText(const QString &format, const FaxParties &parties, int page, int pages, const QDateTime &when)
{
    QString text;
    text.reserve(format.size() + 64);
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            text += c;
            continue;
        }
        switch (format.at(++i).unicode()) {
        case 'r':
            text += parties.senderName;
            break;
        case 'y':
            text += parties.senderCompany;
            break;
        case 'x':
            text += parties.senderFax;
            break;
        case 'c':
            text += QString::number(page);
            break;
        case 'p':
            text += QString::number(pages);
            break;
        case 'd':
            text += when.toString(QStringLiteral("yyyy-MM-dd"));
            break;
        case 't':
            text += when.toString(QStringLiteral("HH:mm"));
            break;
        default:
            text += c;
            text += format.at(i);
            break;
        }
    }
    return text;
}

FaxTiffWriter::FaxTiffWriter(const QString &target, bool fine)
    : m_target(target)
    , m_fine(fine)
    , m_tiff((quietLibtiff(), TIFFOpen(QFile::encodeName(target).constData(), "w")))
{
}

FaxTiffWriter::~FaxTiffWriter()
{
    if (m_tiff) {
        TIFFClose(m_tiff);
        QFile::remove(m_target);
    }
}

bool FaxTiffWriter::add(const FaxBitmap &page)
{
    return m_tiff && writeFaxBitmap(m_tiff, FaxBitmap(), page, m_fine);
}

bool FaxTiffWriter::finish()
{
    if (!m_tiff)
        return false;
    TIFFClose(std::exchange(m_tiff, nullptr));
    return true;
}

bool writeSendPages(const SendPages &job, const QString &target, int *pages, QString *problem)
{
    quietLibtiff();
    *pages = 0;
    QString reason;
    auto fail = [&](const QString &why) {
        if (problem)
            *problem = why;
        QFile::remove(target);
        *pages = 0;
        return false;
    };
    std::vector<FaxBitmap> sheets;
    for (const QString &file : job.files) {
        if (!readPagesOf(file, job.fine, &sheets, &reason))
            return fail(reason);
    }
    const bool withCover = !job.coverTemplate.isEmpty();
    const int total = int(sheets.size()) + (withCover ? 1 : 0);
    if (withCover) {
        FaxBitmap cover;
        if (!coverPage(job, total, &cover, &reason))
            return fail(reason);
        sheets.insert(sheets.begin(), std::move(cover));
    }
    if (sheets.empty())
        return fail(QStringLiteral("there is nothing to send"));
    std::unique_ptr<TIFF, TiffCloser> out(TIFFOpen(QFile::encodeName(target).constData(), "w"));
    if (!out)
        return fail(QStringLiteral("%1 cannot be written").arg(target));
    for (int page = 1; page <= total; ++page) {
        const FaxBitmap band = job.headerFormat.isEmpty()
            ? FaxBitmap()
            : headerBand(headerText(job.headerFormat, job.parties, page, total, job.when), job.fine);
        if (!writeFaxBitmap(out.get(), band, sheets[size_t(page - 1)], job.fine)) {
            out.reset();
            return fail(QStringLiteral("page %1 cannot be written to %2").arg(page).arg(target));
        }
    }
    *pages = total;
    return true;
}

QString sendPagesProblem(const QStringList &files, bool fine)
{
    QString reason;
    for (const QString &file : files) {
        // Read as the send reads them, one file's pages held at a time.
        std::vector<FaxBitmap> sheets;
        if (!readPagesOf(file, fine, &sheets, &reason))
            return reason;
    }
    return QString();
}

bool convertToFaxTiff(const QString &source, const QString &target, bool fine, QString *problem)
{
    SendPages job;
    job.files = { source };
    job.fine = fine;
    QTemporaryFile beside(target + QStringLiteral(".XXXXXX"));
    int pages = 0;
    if (!beside.open()) {
        if (problem)
            *problem = QStringLiteral("%1 cannot be written").arg(target);
        return false;
    }
    beside.close();
    if (!writeSendPages(job, beside.fileName(), &pages, problem))
        return false;
    // One rename replaces the old target, so it stays whole until the new one is complete.
    if (std::rename(QFile::encodeName(beside.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        if (problem)
            *problem = QStringLiteral("%1 cannot be written").arg(target);
        return false;
    }
    beside.setAutoRemove(false);
    return true;
}

// --- fax TIFF files -------------------------------------------------------------------------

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
    bool cut = false;
    do {
        ++page;
        const QString reason = pageProblem(tiff.get());
        if (!reason.isEmpty())
            return fail(QStringLiteral("page %1: %2").arg(page).arg(reason));
    } while (nextTiffPage(tiff.get(), &cut));
    if (cut)
        return fail(QStringLiteral("page %1 cannot be read").arg(page + 1));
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
    if (!TIFFReadRGBAImageOriented(
            tiff, width, rows, reinterpret_cast<uint32_t *>(rgba.bits()), ORIENTATION_TOPLEFT, 0))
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
    const bool bilevel
        = bits == 1 && samples == 1 && (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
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
