// The start-up housekeeping in recycle mode on a full bin: one mailbox with 2,000 voice sets
// deleted by telephone (".del", ".txt", ".wav") whose own names are all taken in a recycle
// folder already holding 20,000 names. The pass is timed against a plain loop that moves the
// same 6,000 files to precomputed names, in the same run; "ratio" is pass / loop and the
// benchmark fails above 3.

#include "run_benchmarks.h"
#include "support/fixture.h"

#include "core/app_state.h"
#include "core/schema.h"
#include "core/settings.h"
#include "messages/housekeeping.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int kSets = 2000;
constexpr int kBinNames = 20000;
const char *const kSetExtensions[] = { "del", "txt", "wav" };

QString mailbox()
{
    return gMessagesDir + QStringLiteral("box100/");
}

QString bin()
{
    return gMessagesDir + QStringLiteral("recycle bin/box100/");
}

void touch(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
}

// A fresh store: the mailbox's deleted sets, and a bin holding their own markers, the first
// collision names and names the overview left.
void layOut()
{
    QDir(gMessagesDir).removeRecursively();
    QDir().mkpath(mailbox());
    QDir().mkpath(bin());
    for (int i = 1; i <= kSets; ++i) {
        for (const char *extension : kSetExtensions)
            touch(mailbox() + QStringLiteral("v%1.%2").arg(i).arg(QLatin1String(extension)));
        touch(bin() + QStringLiteral("v%1.del").arg(i));
    }
    const int collisions = (kBinNames - kSets) / 2;
    for (int n = 0; n < collisions; ++n)
        touch(bin() + QStringLiteral("vzr32b%1.del").arg(n));
    for (int k = 0; k < kBinNames - kSets - collisions; ++k)
        touch(bin() + QStringLiteral("v%1.wav").arg(kSets + 1 + k));
}

double plainLoopSeconds()
{
    QStringList from;
    QStringList to;
    const int firstFree = (kBinNames - kSets) / 2;
    for (int i = 1; i <= kSets; ++i) {
        for (const char *extension : kSetExtensions) {
            from << mailbox() + QStringLiteral("v%1.%2").arg(i).arg(QLatin1String(extension));
            to << bin() + QStringLiteral("vzr32b%1.%2").arg(firstFree + i - 1).arg(QLatin1String(extension));
        }
    }
    QElapsedTimer timer;
    timer.start();
    for (qsizetype i = 0; i < from.size(); ++i) {
        if (!QFile::rename(from.at(i), to.at(i)))
            qFatal("cannot move %s", qPrintable(from.at(i)));
    }
    return timer.nsecsElapsed() / 1e9;
}

void BM_HousekeepingRecycle(benchmark::State &state)
{
    ProgramFolderFixture fixture(2);
    if (!createMissingDatabases()) {
        state.SkipWithError("cannot create voice.mdb");
        return;
    }
    Settings::write(QStringLiteral("settings"), QStringLiteral("DeleteMessage"), QStringLiteral("0"));
    double passTotal = 0;
    double loopTotal = 0;
    for (auto _ : state) {
        layOut();
        loopTotal += plainLoopSeconds();
        layOut();
        QElapsedTimer timer;
        timer.start();
        PurgeDeletedMessages();
        const double seconds = timer.nsecsElapsed() / 1e9;
        passTotal += seconds;
        state.SetIterationTime(seconds);
        if (!QDir(mailbox()).isEmpty()) {
            state.SkipWithError("the pass left sets in the mailbox");
            return;
        }
    }
    const double ratio = passTotal / std::max(loopTotal, 1e-9);
    state.counters["loop_ms"] = loopTotal * 1e3 / double(state.iterations());
    state.counters["ratio"] = ratio;
    if (ratio > 3)
        state.SkipWithError("the pass takes more than 3 times the plain loop");
}

} // namespace

BENCHMARK(BM_HousekeepingRecycle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
