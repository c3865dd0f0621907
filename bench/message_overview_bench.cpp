// The message overview on a full mailbox: 10,000 messages in mailbox 100 (9,000 voice with
// headers of 1 to 60 s, written sparse, and 1,000 faxes with a ".vif"), each with a ".txt"
// and a marker. "open" times the window from its construction to the top row selected with
// its comment shown (the loader's timer fired at once), against "bare", a plain loop of the
// same listing, opens and header reads in the same run; it fails above 3 times the loop.
// "sort" orders the list by Date/Time, then by Name, and fails above 10 us a row.

#include "message_store_layout.h"
#include "run_benchmarks.h"
#include "support/fixture.h"

#include "core/app_state.h"
#include "core/file_rule.h"
#include "core/schema.h"
#include "core/timer.h"
#include "messages/load_messages_form.h"
#include "messages/message_list_model.h"
#include "messages/message_overview_form.h"
#include "messages/message_store.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// The store and its program folder, laid out once for every benchmark of the run.
void layOutProgramFolder()
{
    gFaxEnabled = kTrue;
    if (!createMissingDatabases())
        qFatal("cannot create voice.mdb");
    layOutStore();
}

// What the list needs of the store, read in a plain loop: one listing, then per voice
// marker one open, fstat and header read of the wave, per fax one open of the ".tif" and
// one read of the ".vif".
double barePassSeconds(int *listed)
{
    QElapsedTimer timer;
    timer.start();
    char buffer[4096];
    *listed = 0;
    for (const QString &name : MessageStore::listNames(folder(), QStringLiteral("v*.*;f*.*"))) {
        if (!name.endsWith(QLatin1String(".new")) && !name.endsWith(QLatin1String(".old")))
            continue;
        const QString stem = folder() + name.left(name.size() - 3);
        const bool fax = name.startsWith(u'f');
        const int fd = FileRule::openExisting((stem + (fax ? QStringLiteral("tif") : QStringLiteral("wav"))).toStdString());
        if (fd < 0)
            continue;
        struct stat status;
        ::fstat(fd, &status);
        if (!fax)
            benchmark::DoNotOptimize(::pread(fd, buffer, 32, 0));
        ::close(fd);
        if (fax) {
            const int vif = ::open((stem + QStringLiteral("vif")).toStdString().c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(::read(vif, buffer, sizeof buffer));
            ::close(vif);
        }
        ++*listed;
    }
    return timer.nsecsElapsed() / 1e9;
}

void BM_MessageOverviewOpen(benchmark::State &state)
{
    frmLoadMessages::setTestDriver([](frmLoadMessages &loader) { loader.LoadTimer->fire(); });
    double openTotal = 0;
    double bareTotal = 0;
    int rows = 0;
    for (auto _ : state) {
        int listed = 0;
        bareTotal += barePassSeconds(&listed);
        QElapsedTimer timer;
        double seconds = 0;
        MessageOverViewform::setTestDriver([&](MessageOverViewform &window) {
            seconds = timer.nsecsElapsed() / 1e9;
            rows = window.model()->rowCount();
            if (window.currentRow() != 0 || window.messageinfo->toPlainText().isEmpty())
                rows = -1;
            window.hide();
        });
        timer.start();
        {
            MessageOverViewform window;
            window.showModal();
            window.unload();
        }
        QApplication::restoreOverrideCursor();
        openTotal += seconds;
        state.SetIterationTime(seconds);
        if (rows != listed || rows != kVoice + kFax) {
            state.SkipWithError("the overview did not list every message with the top row's comment");
            return;
        }
    }
    const double ratio = openTotal / std::max(bareTotal, 1e-9);
    state.counters["bare_ms"] = bareTotal * 1e3 / double(state.iterations());
    state.counters["ratio"] = ratio;
    if (ratio > 3)
        state.SkipWithError("opening takes more than 3 times the bare pass");
}

void BM_MessageOverviewSort(benchmark::State &state)
{
    frmLoadMessages::setTestDriver([](frmLoadMessages &loader) { loader.LoadTimer->fire(); });
    double worstPerRow = 0;
    MessageOverViewform::setTestDriver([&](MessageOverViewform &window) {
        for (auto _ : state) {
            MessageListModel &model = *window.model();
            for (int column : { MessageListModel::kSortDateColumn, 1 }) {
                QElapsedTimer timer;
                timer.start();
                model.sortBy(column, 0);
                worstPerRow = std::max(worstPerRow, timer.nsecsElapsed() / 1e3 / model.rowCount());
            }
        }
        window.hide();
    });
    {
        MessageOverViewform window;
        window.showModal();
        window.unload();
    }
    QApplication::restoreOverrideCursor();
    state.counters["us_per_row"] = worstPerRow;
    if (worstPerRow > 10)
        state.SkipWithError("a sort takes more than 10 us a row");
}

} // namespace

BENCHMARK(BM_MessageOverviewOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MessageOverviewSort)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv, [] {
        ProgramFolderFixture fixture(2);
        layOutProgramFolder();
        benchmark::RunSpecifiedBenchmarks();
    });
}
