// A fax broadcast's two heavy steps. open_list: a list file of 10,000 recipients opened into
// the broadcast window, at most 50 us a recipient. submit: two 60 KB page files broadcast to
// 200 recipients with 1,000 page files already in faxout, at most 20 ms a recipient (two
// copies and one committed insert each, one listing of faxout). Both report recipients as
// items per second over the timed step alone; a missed limit marks the benchmark with an error.

#include "support/fixture.h"

#include "core/database.h"
#include "core/schema.h"
#include "fax/client/broadcast_list.h"
#include "fax/client/frm_fax_broadcast.h"
#include "fax/client/sendfax_1.h"
#include "widgets/file_dialog.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include "bench_stats.h"
#include "offscreen_main.h"

#include <cstdio>
#include <vector>

namespace {

// Both the size of the list written for open_list and the divisor that turns a run's time into
// microseconds a recipient.
constexpr int kListRecipients = 10000;
constexpr double kOpenLimitUs = 50.0;
constexpr int kBroadcastRecipients = 200;
// The older files take numbers 0 to 999 and the window's two pages 1000 and 1001, so the first
// free number is 1002. The file name checked at the end of BM_Submit depends on this value and on
// kBroadcastRecipients.
constexpr int kPagesInFaxOut = 1000;
constexpr double kSubmitLimitMs = 20.0;

QList<BroadcastRecipient> recipients(int count)
{
    // The index is padded to five digits, so 7 gives 555-00007 and every number stays distinct and
    // equally long for counts up to 100,000.
    QList<BroadcastRecipient> rows;
    for (int i = 0; i < count; ++i)
        rows.append({ QStringLiteral("555-%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("Recipient %1").arg(i),
            QStringLiteral("Company %1 Ltd").arg(i) });
    return rows;
}

void quietHooks()
{
    Msg::Hook::setEnabled(true);
    FileDialog::Hook::setEnabled(true);
}

void report(benchmark::State &state, const std::vector<double> &perRecipient, double limit, const char *unit,
    int recipientsEach, const char *what)
{
    // With an even number of runs this is the upper of the two middle values: for 10 runs the
    // index is 0.5 * 9 + 0.5 = 5, the sixth smallest. The values and the limit must be in the same
    // unit; a median equal to the limit passes.
    const double median = percentile(perRecipient, 0.5);
    state.counters[std::string("median_") + unit + "_per_recipient"] = median;
    state.SetItemsProcessed(int64_t(state.iterations()) * recipientsEach);
    std::fprintf(stderr, "%s: median %.2f %s a recipient over %zu runs\n", what, median, unit, perRecipient.size());
    if (median > limit)
        state.SkipWithError("over the limit");
}

void BM_OpenList(benchmark::State &state)
{
    ProgramFolderFixture fixture(4);
    quietHooks();
    const QString list = fixture.path(QStringLiteral("list.txt"));
    BroadcastList::writeFile(list, recipients(kListRecipients));
    std::vector<double> times;
    for (auto _ : state) {
        frmFaxBroadcast &window = frmFaxBroadcast::load();
        FileDialog::Hook::setNextFile(list);
        QElapsedTimer timer;
        timer.start();
        window.pressOpen();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // A run of 500 ms comes to 500,000 us over 10,000 recipients, or 50 us each, just within
        // the limit.
        times.push_back(double(timer.nsecsElapsed()) / 1e3 / kListRecipients);
        if (window.rowCount() != kListRecipients)
            state.SkipWithError("the list did not open whole");
        frmFaxBroadcast::unload();
    }
    report(state, times, kOpenLimitUs, "us", kListRecipients, "open_list");
}
// Manual time counts only what SetIterationTime is given, which keeps loading and unloading the
// window out of the result.
BENCHMARK(BM_OpenList)->Name("open_list")->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// Leaves faxout with the 1,000 older page files and the window's two, and no queued row.
void resetFaxOut(const ProgramFolderFixture &fixture)
{
    QDir faxout(fixture.path(QStringLiteral("faxout")));
    // Starts at 1002 and stops at the first missing number, so it relies on the copies being
    // numbered without a gap.
    for (int number = kPagesInFaxOut + 2; faxout.exists(QStringLiteral("zrf%1.tif").arg(number)); ++number)
        faxout.remove(QStringLiteral("zrf%1.tif").arg(number));
    {
        Db::exec(Db::open(QStringLiteral("bench"), Db::faxPath()), QStringLiteral("DELETE FROM faxes"));
    }
    Db::close(QStringLiteral("bench"));
}

void BM_Submit(benchmark::State &state)
{
    ProgramFolderFixture fixture(4);
    quietHooks();
    // resetFaxOut deletes from the faxes table on the very first pass, so the databases have to
    // exist before the loop.
    createMissingDatabases();
    const QByteArray page(60 * 1024, 'p');
    for (int number = 0; number < kPagesInFaxOut + 2; ++number)
        fixture.writeFile(QStringLiteral("faxout/zrf%1.tif").arg(number), page);
    const QString list = fixture.path(QStringLiteral("list.txt"));
    BroadcastList::writeFile(list, recipients(kBroadcastRecipients));
    // Set before any click, as it picks the list and confirms the broadcast window without a user;
    // that work falls inside the timed click. The path is captured by value, so the driver keeps
    // its own copy.
    frmFaxBroadcast::setTestDriver([list](frmFaxBroadcast &window) {
        FileDialog::Hook::setNextFile(list);
        window.pressOpen();
        window.pressOk();
    });
    std::vector<double> times;
    for (auto _ : state) {
        // Without this, copies from the previous pass would satisfy the check for the last file
        // even if nothing new was queued.
        resetFaxOut(fixture);
        Sendfax_1 window;
        window.LoadFax();
        for (const int number : { kPagesInFaxOut, kPagesInFaxOut + 1 })
            window.AttachmentList->addTopLevelItem(
                new QTreeWidgetItem(QStringList { fixture.path(QStringLiteral("faxout/zrf%1.tif").arg(number)) }));
        window.mBroadcast->trigger();
        QElapsedTimer timer;
        timer.start();
        window.mSendFax_Click();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        times.push_back(double(timer.nsecsElapsed()) / 1e6 / kBroadcastRecipients);
        // Two copies for each of 200 recipients, numbered from 1002, end at 1002 + 400 - 1 = 1401.
        if (window.cancel || !QFile::exists(fixture.path(QStringLiteral("faxout/zrf1401.tif"))))
            state.SkipWithError("the broadcast did not queue every recipient");
    }
    report(state, times, kSubmitLimitMs, "ms", kBroadcastRecipients, "submit");
}
BENCHMARK(BM_Submit)->Name("submit")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return offscreenBenchmarkMain(argc, argv);
}
