// One chat entry on a history of 10,000 characters: the entry appended (with its trim) and
// the whole document shown again through the chat box's reader into its text document, as
// each received or sent line does. Fails when the median passes 5 ms an entry, the budget
// under which a burst of chat never stalls the dialer window.

#include "bench_stats.h"
#include "offscreen_main.h"

#include "dialer/chat_boxes.h"
#include "dialer/chat_history.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr double kMedianLimitMs = 5;

// A history just at the limit, of own and remote lines of ordinary length.
QString fullHistory()
{
    QString history;
    for (int line = 0; history.size() < ChatHistory::kTrimAbove; ++line) {
        const QString kind = line % 2 == 0 ? QStringLiteral("local") : QStringLiteral("remote");
        ChatHistory::append(history,
            ChatHistory::entry(kind, QStringLiteral("line %1: see you at {ten}, path C:\\calls").arg(line),
                QStringLiteral("Dr. Dana Fox"), QStringLiteral("Other party")));
    }
    return history;
}

void BM_ChatEntryShown(benchmark::State &state)
{
    ChatHistoryBox box;
    box.resize(200, 260);
    QString history = fullHistory();
    std::vector<double> milliseconds;
    int line = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ChatHistory::append(history,
            ChatHistory::entry(QStringLiteral("remote"), QStringLiteral("reply %1 with a \\ and {braces}").arg(++line),
                QString(), QStringLiteral("Dana Fox")));
        box.setRtfText(ChatHistory::document(history));
        const double elapsed = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(elapsed / 1e3);
        milliseconds.push_back(elapsed);
    }
    const double median = percentile(milliseconds, 0.5);
    state.counters["median_ms"] = median;
    state.counters["history_chars"] = double(history.size());
    if (box.toPlainText().isEmpty())
        state.SkipWithError("the box shows nothing");
    else if (median > kMedianLimitMs)
        state.SkipWithError("an entry takes more than 5 ms to show");
}

} // namespace

BENCHMARK(BM_ChatEntryShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char **argv)
{
    return offscreenBenchmarkMain(argc, argv);
}
