#include "platform/video/i420_layout.h"
#include "platform/video/video.h"

#include <array>
#include <cstring>

// The picture: colour bars moving left over the upper five sixths; below them a band of
// blocks, white for 1 and black for 0: two guards (white, black), the frame number's bits
// (the highest first) and two guards (black, white), so a picture that is not the pattern reads
// as none.

namespace Video {

namespace {

constexpr std::array<QRgb, 8> kBars = { qRgb(255, 255, 255), qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(0, 255, 0),
    qRgb(255, 0, 255), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 0, 0) };
constexpr int kNumberBits = 20;
constexpr int kGuards = 2;
constexpr int kBlocks = kGuards + kNumberBits + kGuards;
constexpr int kBandSixths = 1; // of the picture's height
constexpr int kBarStepPixels = 4; // per frame
constexpr int kLightAbove = 160;
constexpr int kDarkBelow = 96;

int bandTop(int height)
{
    return height - height * kBandSixths / 6;
}

int blockLeft(int block, int width)
{
    return block * width / kBlocks;
}

bool blockIsWhite(int block, quint32 frameNumber)
{
    if (block < kGuards)
        return block == 0;
    if (block >= kGuards + kNumberBits)
        return block == kBlocks - 1;
    const int bit = kNumberBits - 1 - (block - kGuards);
    return (frameNumber >> bit) & 1U;
}

// The bar over column x of a picture `width` wide, moved `shift` columns to the left.
int barAt(int x, int width, int shift)
{
    const int moved = (x + shift) % width;
    return int(moved * qsizetype(kBars.size()) / width);
}

void fillRows(uchar *plane, int stride, int fromRow, int toRow, const QByteArray &row)
{
    for (int y = fromRow; y < toRow; ++y)
        std::memcpy(plane + qsizetype(y) * stride, row.constData(), size_t(row.size()));
}

// One row of a plane for the bars and one for the band; `pick` takes a colour's component.
template <typename Pick>
std::pair<QByteArray, QByteArray> planeRows(
    int planeWidth, int scale, int width, int shift, quint32 frameNumber, Pick pick)
{
    QByteArray bars(planeWidth, Qt::Uninitialized);
    QByteArray band(planeWidth, Qt::Uninitialized);
    for (int x = 0; x < planeWidth; ++x) {
        const int column = std::min(x * scale, width - 1);
        bars[x] = char(pick(yuvOf(kBars[size_t(barAt(column, width, shift))])));
        int block = 0;
        while (block + 1 < kBlocks && blockLeft(block + 1, width) <= column)
            ++block;
        band[x] = char(pick(yuvOf(blockIsWhite(block, frameNumber) ? qRgb(255, 255, 255) : qRgb(0, 0, 0))));
    }
    return { bars, band };
}

int lightness(const QImage &image, int centreX, int centreY)
{
    int sum = 0;
    int count = 0;
    for (int y = std::max(0, centreY - 1); y <= std::min(image.height() - 1, centreY + 1); ++y) {
        for (int x = std::max(0, centreX - 1); x <= std::min(image.width() - 1, centreX + 1); ++x) {
            sum += qGray(image.pixel(x, y));
            ++count;
        }
    }
    return count ? sum / count : -1;
}

} // namespace

I420Frame testPatternFrame(quint32 frameNumber, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    const I420Layout layout { width, height };
    I420Frame frame { width, height, QByteArray(layout.totalSize(), Qt::Uninitialized) };
    auto *planes = reinterpret_cast<uchar *>(frame.data.data());
    const int shift = int(frameNumber * kBarStepPixels % quint32(width));
    const auto fill = [&](uchar *plane, int planeWidth, int planeHeight, int scale, auto pick) {
        const auto [bars, band] = planeRows(planeWidth, scale, width, shift, frameNumber, pick);
        const int bandStart = (bandTop(height) + scale - 1) / scale;
        fillRows(plane, planeWidth, 0, bandStart, bars);
        fillRows(plane, planeWidth, bandStart, planeHeight, band);
    };
    fill(planes, width, height, 1, [](Yuv colour) { return colour.y; });
    fill(
        planes + layout.uOffset(), layout.chromaWidth(), layout.chromaHeight(), 2, [](Yuv colour) { return colour.u; });
    fill(
        planes + layout.vOffset(), layout.chromaWidth(), layout.chromaHeight(), 2, [](Yuv colour) { return colour.v; });
    return frame;
}

int testPatternFrameNumber(const QImage &image)
{
    if (image.isNull())
        return -1;
    const int centreY = (bandTop(image.height()) + image.height()) / 2;
    int number = 0;
    for (int block = 0; block < kBlocks; ++block) {
        const int centreX = (blockLeft(block, image.width()) + blockLeft(block + 1, image.width())) / 2;
        const int light = lightness(image, centreX, centreY);
        const bool white = light > kLightAbove;
        if (!white && light >= kDarkBelow)
            return -1;
        const bool guard = block < kGuards || block >= kGuards + kNumberBits;
        if (guard && white != blockIsWhite(block, 0))
            return -1;
        if (!guard)
            number = number << 1 | (white ? 1 : 0);
    }
    return number;
}

} // namespace Video
