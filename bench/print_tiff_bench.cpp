// Printing a received fax: a 20-page fine fax (1728 x 2292 pixels a page, bands of text-like
// runs) read page by page and stretched onto the recording printer's sheets (425 x 550). The
// median time of a page over the runs is the counter ms_per_page; it fails above 20 ms.

#include "offscreen_main.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"

#include "fax/printing/printer_device.h"
#include "fax/printing/tiff_printer.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace {

constexpr int kPages = 20;
constexpr double kMostMsPerPage = 20.0;

void BM_PrintTiff(benchmark::State &state)
{
    ProgramFolderFixture folder;
    const QString path = folder.path(QStringLiteral("f0001.tif"));
    if (!FaxFixture::writeFaxTiff(path, { kPages, 1728, 2292, true, 7, false })) {
        state.SkipWithError("cannot write the fax");
        return;
    }
    std::vector<double> msPerPage;
    for (auto _ : state) {
        // A printer of its own each run, so the kept sheets do not pile up.
        Fax::setPrinterDevice(std::make_unique<Fax::RecordingPrinterDevice>(QStringList { QStringLiteral("Office") }));
        QElapsedTimer timer;
        timer.start();
        const bool printed = PrintTiff(path, QStringLiteral("Office")).printed;
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (!printed) {
            state.SkipWithError("the fax was not printed");
            break;
        }
        msPerPage.push_back(seconds * 1000.0 / kPages);
    }
    Fax::setPrinterDevice(nullptr);
    if (msPerPage.empty())
        return;
    std::sort(msPerPage.begin(), msPerPage.end());
    const double median = msPerPage[msPerPage.size() / 2];
    state.counters["ms_per_page"] = median;
    if (median > kMostMsPerPage)
        state.SkipWithError("a page takes more than 20 ms");
}

} // namespace

BENCHMARK(BM_PrintTiff)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char **argv)
{
    return offscreenBenchmarkMain(argc, argv);
}
