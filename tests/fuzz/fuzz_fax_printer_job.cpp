// The fax printer's job reader: never a crash, whatever the raster claims; a page file only
// when every page was read whole, with as many pages as the job said it made.

#include "harness.h"

#include "platform/fax/fax_pages.h"
#include "platform/faxprinter/raster_job.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString job = Fuzz::writeFile(QStringLiteral("job.ras"), Fuzz::bytesOf(data, size));
    const QString target = Fuzz::programFolder() + QStringLiteral("zrf0.tif");
    const int fd = ::open(QFile::encodeName(job).constData(), O_RDONLY);
    FUZZ_CHECK(fd >= 0);
    FaxPrinter::RasterJob made;
    QString problem;
    const bool converted = FaxPrinter::convertRasterJob(fd, target, &made, &problem);
    ::close(fd);
    if (converted) {
        FUZZ_CHECK(made.pages > 0 && Fax::countTiffPages(target) == made.pages && Fax::checkFaxTiff(target));
        QFile::remove(target);
    } else {
        FUZZ_CHECK(!problem.isEmpty() && made.pages == 0 && !QFile::exists(target));
    }
    return 0;
}
