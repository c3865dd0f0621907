// Deleting from the message overview in recycle mode on the full mailbox (10,000 messages).
// "selected": Delete Selected of every other row (5,000); "all": Delete All, its rebuild
// included. Each is timed against "bare", a plain loop of the same moves and removals on a
// fresh copy of the store, in the same run; a command fails above 3 times its loop.

#include "message_store_layout.h"
#include "run_benchmarks.h"
#include "support/fixture.h"

#include "core/schema.h"
#include "core/timer.h"
#include "messages/windows/load_messages_form.h"
#include "messages/windows/message_list_model.h"
#include "messages/windows/message_overview_form.h"
#include "widgets/message_box.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

QString bin()
{
    return gMessagesDir + QStringLiteral("recycle bin/box100/");
}

void freshStore()
{
    QDir(gMessagesDir).removeRecursively();
    layOutStore();
}

// The moves and removals of recycling the sets of these stems ("v12", "f3"), done plainly.
double bareSeconds(const QStringList &stems)
{
    QDir().mkpath(bin());
    QElapsedTimer timer;
    timer.start();
    for (const QString &stem : stems) {
        const bool fax = stem.startsWith(u'f');
        const QString from = folder() + stem;
        const QString to = bin() + stem + u'1';
        const QString media = fax ? QStringLiteral(".tif") : QStringLiteral(".wav");
        if (!QFile::rename(from + media, to + media)
            || !QFile::rename(from + QStringLiteral(".txt"), to + QStringLiteral(".txt")))
            qFatal("cannot move %s", qPrintable(from));
        for (const char *extension : { ".new", ".old", ".vif" })
            QFile::remove(from + QLatin1String(extension));
    }
    return timer.nsecsElapsed() / 1e9;
}

QStringList stemsOfRows(const MessageListModel &model, const std::function<bool(int)> &taken)
{
    QStringList stems;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (taken(row))
            stems << QFileInfo(model.tag(row)).completeBaseName();
    }
    return stems;
}

// Opens the overview on a fresh store, runs the command and times it; its stems for the
// bare loop come from the rows it acts on.
double commandSeconds(bool all, QStringList *stems, int *rowsLeft)
{
    freshStore();
    double seconds = 0;
    MessageOverViewform::setTestDriver([&](MessageOverViewform &window) {
        QItemSelectionModel *selection = window.MessageViewBox->selectionModel();
        selection->clearSelection();
        const auto odd = [](int row) { return row % 2 == 1; };
        if (!all) {
            QItemSelection rows;
            for (int row = 1; row < window.model()->rowCount(); row += 2)
                rows.select(window.model()->index(row, 0), window.model()->index(row, 0));
            selection->select(rows, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        *stems = stemsOfRows(*window.model(), all ? std::function<bool(int)>([](int) { return true; }) : odd);
        Msg::Hook::setNextAnswer(Msg::Yes);
        QElapsedTimer timer;
        timer.start();
        if (all)
            window.MenuDeleteAll_Click();
        else
            window.MenuDeleteSelected_Click();
        seconds = timer.nsecsElapsed() / 1e9;
        *rowsLeft = window.model()->rowCount();
        window.hide();
    });
    {
        MessageOverViewform window;
        window.showModal();
        window.unload();
    }
    QApplication::restoreOverrideCursor();
    return seconds;
}

void runDelete(benchmark::State &state, bool all)
{
    frmLoadMessages::setTestDriver([](frmLoadMessages &loader) { loader.LoadTimer->fire(); });
    double commandTotal = 0;
    double bareTotal = 0;
    for (auto _ : state) {
        QStringList stems;
        int left = -1;
        const double seconds = commandSeconds(all, &stems, &left);
        commandTotal += seconds;
        state.SetIterationTime(seconds);
        if (left != (all ? 0 : (kVoice + kFax) / 2)) {
            state.SkipWithError("the command did not remove the rows asked for");
            return;
        }
        freshStore();
        bareTotal += bareSeconds(stems);
    }
    const double ratio = commandTotal / std::max(bareTotal, 1e-9);
    state.counters["bare_ms"] = bareTotal * 1e3 / double(state.iterations());
    state.counters["ratio"] = ratio;
    if (ratio > 3)
        state.SkipWithError("the command takes more than 3 times the bare loop");
}

void BM_MessageDeleteSelected(benchmark::State &state)
{
    runDelete(state, false);
}

void BM_MessageDeleteAll(benchmark::State &state)
{
    runDelete(state, true);
}

} // namespace

BENCHMARK(BM_MessageDeleteSelected)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MessageDeleteAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv, [] {
        ProgramFolderFixture fixture(2);
        gFaxEnabled = kTrue;
        if (!createMissingDatabases())
            qFatal("cannot create voice.mdb");
        benchmark::RunSpecifiedBenchmarks();
    });
}
