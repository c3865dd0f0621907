// The send log's list filled from a queue of 10,000 rows (fill): at most 0.1 ms a row,
// reported as rows per second over the timed fill alone. The list is sorted once, after the
// last row; a missed limit marks the benchmark with an error.

#include "support/fixture.h"

#include "core/database.h"
#include "core/schema.h"
#include "fax/client/fax_send_log.h"
#include "fax/queue/fax_queue.h"
#include "widgets/message_box.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include "bench_stats.h"
#include "offscreen_main.h"

#include <cstdio>
#include <vector>

namespace {

constexpr int kRows = 10000;
constexpr double kLimitMs = 0.1;

// Rows of every status class, their times and names out of order, in one transaction.
void fillQueue()
{
    {
        QSqlDatabase db = Db::open(QStringLiteral("bench"), Db::faxPath());
        db.transaction();
        static const char *const statuses[] = { "send ok", "send failed,busy", "pending", "retry 2" };
        for (int i = 0; i < kRows; ++i) {
            FaxQueueRow row;
            const int mixed = (i * 7919) % kRows;
            row.toname = QStringLiteral("Recipient %1 ").arg(mixed);
            row.tocompany = QStringLiteral("Company %1 ").arg(i % 97);
            row.tofax = QStringLiteral("555-%1 ").arg(i, 5, 10, QLatin1Char('0'));
            row.current_status = QString::fromLatin1(statuses[i % 4]);
            row.send_year = QString::number(2010 + mixed % 15);
            row.send_month = QString::number(1 + mixed % 12);
            row.send_day = QString::number(1 + mixed % 28);
            row.send_hour = QString::number(mixed % 24);
            row.send_minutes = QString::number(mixed % 60);
            FaxQueue::insertRow(db, row);
        }
        db.commit();
    }
    Db::close(QStringLiteral("bench"));
}

void BM_Fill(benchmark::State &state)
{
    ProgramFolderFixture fixture(4);
    Msg::Hook::setEnabled(true);
    createMissingDatabases();
    fillQueue();
    FaxSendLog log;
    log.columnTitleClicked(3);
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        log.FillList();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        times.push_back(double(timer.nsecsElapsed()) / 1e6 / kRows);
        if (log.FaxList->topLevelItemCount() != kRows)
            state.SkipWithError("the list does not hold every row");
    }
    const double median = percentile(times, 0.5);
    state.counters["median_ms_per_row"] = median;
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
    std::fprintf(stderr, "fill: median %.4f ms a row over %zu runs\n", median, times.size());
    if (median > kLimitMs)
        state.SkipWithError("over the limit");
}
BENCHMARK(BM_Fill)->Name("fill")->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return offscreenBenchmarkMain(argc, argv);
}
