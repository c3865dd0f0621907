// The next free page file in a full faxout: 20,000 page files whose first gap is at 19,990,
// as a long-running fax server's folder holds them. The search lists the folder once, so Add,
// a broadcast or a print job never waits on one open per number: median at most 20 ms. A
// missed limit marks the benchmark with an error.

#include "support/fixture.h"

#include "fax/queue/fax_page_files.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include "bench_stats.h"
#include "run_benchmarks.h"

#include <cstdio>
#include <vector>

namespace {

constexpr int kPageFiles = 20000;
constexpr int kFirstGap = 19990;
constexpr double kLimitMs = 20.0;

void BM_NextFreePageFile(benchmark::State &state)
{
    ProgramFolderFixture fixture(4);
    for (int number = 0; number <= kPageFiles; ++number) {
        if (number != kFirstGap)
            fixture.writeFile(QStringLiteral("faxout/zrf%1.tif").arg(number), "II*");
    }
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<int> number = FaxPageFiles::nextFreePageNumber(FaxPageFiles::Creator::ComposeAdd);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (number != kFirstGap)
            state.SkipWithError("the search did not find the first gap");
    }
    const double ms = percentile(times, 0.5);
    state.counters["median_ms"] = ms;
    std::fprintf(
        stderr, "next free page file among %d: median %.2f ms over %zu searches\n", kPageFiles, ms, times.size());
    if (ms > kLimitMs)
        state.SkipWithError("the next free page file takes longer than 20 ms");
}
BENCHMARK(BM_NextFreePageFile)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
