// A fax of ten 1 MiB page files mailed from the compose window: the read tests, the message
// with every page's base64 part, at most 150 ms a message (median). It reports messages as
// items per second; a missed limit marks the benchmark with an error.

#include "support/fixture.h"

#include "core/routines.h"
#include "fax/client/sendfax_1.h"
#include "widgets/file_dialog.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include "bench_stats.h"
#include "offscreen_main.h"

#include <cstdio>
#include <vector>

namespace {

constexpr int kPages = 10;
constexpr int kPageBytes = 1024 * 1024;
constexpr double kLimitMs = 150.0;

void BM_EmailFax(benchmark::State &state)
{
    ProgramFolderFixture fixture(4);
    Msg::Hook::setEnabled(true);
    FileDialog::Hook::setEnabled(true);
    int opened = 0;
    setUrlOpener([&opened](const QString &) { ++opened; });
    QByteArray page(kPageBytes, '\0');
    for (int i = 0; i < kPageBytes; ++i)
        page[i] = char((i * 131) >> 3);
    Sendfax_1 window;
    window.LoadFax();
    for (int number = 0; number < kPages; ++number) {
        const QString path = QStringLiteral("faxout/zrf%1.tif").arg(number);
        fixture.writeFile(path, page);
        window.AttachmentList->addTopLevelItem(new QTreeWidgetItem(QStringList { fixture.path(path) }));
    }
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        window.mEmail->trigger();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double median = percentile(times, 0.5);
    state.counters["median_ms"] = median;
    state.SetItemsProcessed(int64_t(state.iterations()));
    std::fprintf(stderr, "email: median %.1f ms a message over %zu runs\n", median, times.size());
    if (opened != int(times.size())
        || QFileInfo(fixture.path(QStringLiteral("temp/1.eml"))).size() < kPages * kPageBytes)
        state.SkipWithError("the message was not written whole");
    else if (median > kLimitMs)
        state.SkipWithError("over the limit");
}
BENCHMARK(BM_EmailFax)->Name("email")->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return offscreenBenchmarkMain(argc, argv);
}
