#include "platform/faxprinter/raster_job.h"

#include "platform/fax/fax_pages.h"

#include <QFile>
#include <QTemporaryFile>

#include <cups/raster.h>

#include <cstring>
#include <memory>
#include <vector>

namespace FaxPrinter {

namespace {

constexpr int kFaxWidth = Fax::kFaxRowBytes * 8;
constexpr unsigned kFineFromDpi = 150;

struct RasterCloser {
    void operator()(cups_raster_t *raster) const { cupsRasterClose(raster); }
};

bool bitAt(const unsigned char *row, long x)
{
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

// One raster row into one fax row: centred when narrower, cut evenly when wider.
void placeRow(const unsigned char *source, long width, bool whiteIsSet, unsigned char *target)
{
    const long shift = (width - kFaxWidth) / 2; // source x of fax x 0
    for (int x = 0; x < kFaxWidth; ++x) {
        const long from = x + shift;
        if (from < 0 || from >= width)
            continue;
        if (bitAt(source, from) != whiteIsSet)
            target[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
}

bool refuse(QString *problem, const QString &why)
{
    if (problem)
        *problem = why;
    return false;
}

// The colour space as the job gives it: any number, which the enum type need not hold.
unsigned colourSpaceOf(const cups_page_header2_t &header)
{
    unsigned space = 0;
    static_assert(sizeof space == sizeof header.cupsColorSpace);
    std::memcpy(&space, &header.cupsColorSpace, sizeof space);
    return space;
}

QString pageProblem(const cups_page_header2_t &header)
{
    if (header.cupsBitsPerPixel != 1 || header.cupsBitsPerColor != 1)
        return QStringLiteral("the raster is not 1 bit a pixel");
    if (header.cupsWidth == 0 || header.cupsHeight == 0 || header.cupsBytesPerLine < (header.cupsWidth + 7) / 8)
        return QStringLiteral("a page has no size");
    if ((long long)header.cupsBytesPerLine * header.cupsHeight > kMaxPageBytes)
        return QStringLiteral("a page is larger than 64 MiB");
    return QString();
}

// Reads the pages into the writer, opened on the target at the first page, whose vertical
// resolution decides fine or standard. Rows are kept as they arrive, so a job cut short
// holds no more than it sent.
bool writePages(cups_raster_t *raster, const QString &target, std::unique_ptr<Fax::FaxTiffWriter> *writer,
    RasterJob *job, QString *problem)
{
    cups_page_header2_t header;
    while (cupsRasterReadHeader2(raster, &header)) {
        if (const QString why = pageProblem(header); !why.isEmpty())
            return refuse(problem, why);
        if (job->pages >= kMaxPages)
            return refuse(problem, QStringLiteral("the job has more than %1 pages").arg(kMaxPages));
        if (!*writer) {
            job->fine = header.HWResolution[1] >= kFineFromDpi;
            *writer = std::make_unique<Fax::FaxTiffWriter>(target, job->fine);
            if (!(*writer)->isOpen())
                return refuse(problem, QStringLiteral("%1 cannot be written").arg(target));
        }
        const bool whiteIsSet = colourSpaceOf(header) == CUPS_CSPACE_W;
        Fax::FaxBitmap page;
        std::vector<unsigned char> line(header.cupsBytesPerLine);
        for (unsigned y = 0; y < header.cupsHeight; ++y) {
            if (cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) != header.cupsBytesPerLine)
                return refuse(problem, QStringLiteral("the job ends inside page %1").arg(job->pages + 1));
            page.bits.resize(page.bits.size() + Fax::kFaxRowBytes, 0);
            ++page.rows;
            placeRow(line.data(), long(header.cupsWidth), whiteIsSet, page.row(int(y)));
        }
        if (!(*writer)->add(page))
            return refuse(problem, QStringLiteral("%1 cannot be written").arg(target));
        ++job->pages;
    }
    if (job->pages == 0)
        return refuse(problem, QStringLiteral("the job has no page"));
    return true;
}

} // namespace

bool convertRasterJob(int fd, const QString &target, RasterJob *job, QString *problem)
{
    *job = RasterJob();
    QTemporaryFile beside(target + QStringLiteral(".XXXXXX"));
    if (!beside.open())
        return refuse(problem, QStringLiteral("%1 cannot be written").arg(target));
    beside.close();
    std::unique_ptr<Fax::FaxTiffWriter> writer;
    {
        const std::unique_ptr<cups_raster_t, RasterCloser> raster(cupsRasterOpen(fd, CUPS_RASTER_READ));
        if (!raster || !writePages(raster.get(), beside.fileName(), &writer, job, problem) || !writer->finish()) {
            *job = RasterJob();
            if (!raster)
                return refuse(problem, QStringLiteral("the job is not CUPS raster"));
            return false;
        }
    }
    QFile::remove(target);
    if (!beside.rename(target)) {
        *job = RasterJob();
        return refuse(problem, QStringLiteral("%1 cannot be written").arg(target));
    }
    beside.setAutoRemove(false);
    return true;
}

} // namespace FaxPrinter
