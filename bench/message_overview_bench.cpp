// The message overview on a full mailbox: 10,000 messages in mailbox 100 (9,000 voice with
// headers of 1 to 60 s, written sparse, and 1,000 faxes with a ".vif"), each with a ".txt"
// and a marker. "open" times the window from its construction to the top row selected with
// its comment shown (the loader's timer fired at once), against a bare POSIX walk in the
// same run, taking turns with it: the folder read with opendir/readdir and a stat of each
// message file a marker names. walk_ratio is the window's fastest of 8 passes over the
// walk's fastest; it fails above 3. The same with 100,000 messages runs on demand
// (--benchmark_filter=MessageOverviewOpen/100000), to show the time grows in line.
// "sort" orders the list by Date/Time, then by Name, and fails above 10 us a row.

#include "bench_stats.h"
#include "message_store_layout.h"
#include "run_benchmarks.h"
#include "support/fixture.h"

#include "core/app_state.h"
#include "core/schema.h"
#include "core/timer.h"
#include "messages/windows/load_messages_form.h"
#include "messages/windows/message_list_model.h"
#include "messages/windows/message_overview_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kWalkRatioLimit = 3;

// A program folder of its own, with this many messages in the store in the layout's mix.
struct Store {
    explicit Store(int messages)
    {
        gFaxEnabled = kTrue;
        if (!createMissingDatabases())
            qFatal("cannot create voice.mdb");
        layOutStore(messages - messages / 10, messages / 10);
    }
    ProgramFolderFixture fixture { 2 };
};

bool endsWithMarker(const char *name, std::size_t length)
{
    return length > 4 && (strcasecmp(name + length - 4, ".new") == 0 || strcasecmp(name + length - 4, ".old") == 0);
}

// What the overview must at least do, as bare as it gets: the folder read once, and per
// marker a stat of the message file it names.
double walkSeconds(int *listed)
{
    QElapsedTimer timer;
    timer.start();
    const std::string path = QFile::encodeName(folder()).toStdString();
    *listed = 0;
    DIR *entries = ::opendir(path.c_str());
    if (!entries)
        return 0;
    std::string file;
    while (const dirent *entry = ::readdir(entries)) {
        const std::size_t length = std::strlen(entry->d_name);
        const char kind = char(std::tolower(entry->d_name[0]));
        if ((kind != 'v' && kind != 'f') || !endsWithMarker(entry->d_name, length))
            continue;
        file.assign(path).append(entry->d_name, length - 3).append(kind == 'v' ? "wav" : "tif");
        struct stat status;
        if (::stat(file.c_str(), &status) == 0)
            ++*listed;
    }
    ::closedir(entries);
    return double(timer.nsecsElapsed()) / 1e9;
}

// Opens the overview and times it to the top row's comment; -1 seconds when it did not
// list every message with that comment.
double openSeconds(int *rows)
{
    QElapsedTimer timer;
    double seconds = -1;
    MessageOverViewform::setTestDriver([&](MessageOverViewform &window) {
        seconds = double(timer.nsecsElapsed()) / 1e9;
        *rows = window.model()->rowCount();
        if (window.currentRow() != 0 || window.messageinfo->toPlainText().isEmpty())
            seconds = -1;
        window.hide();
    });
    timer.start();
    {
        MessageOverViewform window;
        window.showModal();
        window.unload();
    }
    QApplication::restoreOverrideCursor();
    return seconds;
}

void BM_MessageOverviewOpen(benchmark::State &state)
{
    const int messages = int(state.range(0));
    const Store store(messages);
    frmLoadMessages::setTestDriver([](frmLoadMessages &loader) { loader.LoadTimer->fire(); });
    std::vector<double> opens;
    std::vector<double> walks;
    std::size_t turn = 0;
    for (auto _ : state) {
        int listed = 0;
        int rows = 0;
        double seconds = 0;
        runInTurn(
            turn++, [&] { walks.push_back(walkSeconds(&listed)); }, [&] { seconds = openSeconds(&rows); });
        opens.push_back(seconds);
        state.SetIterationTime(qMax(seconds, 0.0));
        if (seconds < 0 || rows != listed || rows != messages) {
            state.SkipWithError("the overview did not list every message with the top row's comment");
            return;
        }
    }
    // Each side's fastest pass: the one other work on a shared core disturbed least.
    const double fastestOpen = *std::min_element(opens.cbegin(), opens.cend());
    const double fastestWalk = std::max(*std::min_element(walks.cbegin(), walks.cend()), 1e-9);
    const double ratio = fastestOpen / fastestWalk;
    state.counters["walk_ms"] = fastestWalk * 1e3;
    state.counters["walk_ratio"] = ratio;
    std::fprintf(stderr, "%d messages: overview %.1f ms, walk %.1f ms (fastest of %zu), walk_ratio %.2f\n", messages,
        fastestOpen * 1e3, fastestWalk * 1e3, opens.size(), ratio);
    if (ratio > kWalkRatioLimit)
        state.SkipWithError("opening takes more than 3 times the bare walk");
}

void BM_MessageOverviewSort(benchmark::State &state)
{
    const Store store(kVoice + kFax);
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

BENCHMARK(BM_MessageOverviewOpen)
    ->Arg(kVoice + kFax)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_MessageOverviewSort)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv, [] {
        // The 100,000 messages run only when the filter asks for them.
        const std::string filter = benchmark::GetBenchmarkFilter();
        if (filter.empty() || filter == "." || filter == "all")
            benchmark::SetBenchmarkFilter("-/100000/");
        benchmark::RunSpecifiedBenchmarks();
    });
}
