// The readers of fax TIFF pages: never a crash, and no page larger than a fax page, whatever
// size and resolution the file gives. A file the check takes joins into a fax TIFF of its
// pages; one it refuses says why.

#include "fax_check.h"
#include "harness.h"

#include "platform/fax/fax_pages.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString page = Fuzz::writeFile(QStringLiteral("page.tif"), Fuzz::bytesOf(data, size));
    Fuzz::checkSentPages(page, true);
    QString problem;
    if (Fax::checkFaxTiff(page, &problem)) {
        const QString joined = Fuzz::programFolder() + QStringLiteral("joined.tif");
        int pages = 0;
        FUZZ_CHECK(Fax::joinFaxTiffs({ page }, joined, &pages));
        FUZZ_CHECK(pages == Fax::countTiffPages(page) && Fax::checkFaxTiff(joined));
        QFile::remove(joined);
    } else {
        FUZZ_CHECK(!problem.isEmpty());
    }
    return 0;
}
