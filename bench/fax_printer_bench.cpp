// A print job of the fax printer: 20 fine A4 pages of CUPS raster (1728 x 2292, text-like
// runs of black) made one fax page file, as the fax printer's port does for each job (50 ms a
// page at most, 20 pages a second). Reports pages as items per second.

#include "run_benchmarks.h"

#include "platform/faxprinter/raster_job.h"

#include <QFile>
#include <QTemporaryDir>

#include <cups/raster.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr unsigned kPages = 20;
constexpr unsigned kWidth = 1728;
constexpr unsigned kRows = 2292;

// Lines of "text": short black runs on every third band of rows, white margins and gaps.
std::vector<unsigned char> textRow(unsigned page, unsigned y)
{
    std::vector<unsigned char> row(kWidth / 8, 0);
    if (y < 120 || y > kRows - 120 || (y / 24) % 3 == 2)
        return row;
    unsigned seed = page * 7919 + y * 104729 + 12345;
    for (unsigned byte = 12; byte < row.size() - 12; ++byte) {
        seed = seed * 1103515245 + 12345;
        row[byte] = (seed >> 16) % 5 == 0 ? static_cast<unsigned char>(seed >> 8) : 0;
    }
    return row;
}

void writeJob(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    cups_raster_t *raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
    for (unsigned page = 0; page < kPages; ++page) {
        cups_page_header2_t header {};
        header.cupsWidth = kWidth;
        header.cupsHeight = kRows;
        header.cupsBitsPerPixel = header.cupsBitsPerColor = 1;
        header.cupsBytesPerLine = kWidth / 8;
        header.cupsColorSpace = CUPS_CSPACE_K;
        header.HWResolution[0] = 204;
        header.HWResolution[1] = 196;
        cupsRasterWriteHeader2(raster, &header);
        for (unsigned y = 0; y < kRows; ++y) {
            std::vector<unsigned char> row = textRow(page, y);
            cupsRasterWritePixels(raster, row.data(), unsigned(row.size()));
        }
    }
    cupsRasterClose(raster);
    ::close(fd);
}

void BM_PrintedJob(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString job = dir.filePath(QStringLiteral("job.ras"));
    writeJob(job);
    const QString target = dir.filePath(QStringLiteral("zrf0.tif"));
    for (auto _ : state) {
        const int fd = ::open(QFile::encodeName(job).constData(), O_RDONLY);
        FaxPrinter::RasterJob made;
        QString problem;
        if (!FaxPrinter::convertRasterJob(fd, target, &made, &problem) || made.pages != int(kPages))
            state.SkipWithError(qPrintable(problem));
        ::close(fd);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPages);
}
BENCHMARK(BM_PrintedJob)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
