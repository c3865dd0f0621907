// The cost of mailbox PINs at rest. One check of a hashed PIN, as the call engine makes it on
// the thread that runs every line (median at most 60 ms), and the start-up conversion of 100
// PINs kept in clear, against 100 hashes made one after the other in the same run (at most
// half their time: the conversion spreads over the thread pool). Each limit missed marks its
// benchmark with an error.

#include "core/database.h"
#include "core/pin_hash.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double kCheckLimitMs = 60.0;
constexpr double kConversionLimit = 0.5;
constexpr int kPlainPins = 100;

// A voice.mdb with only the columns the PIN code reads, and the given PINs for 1, 2, ...
QString databaseWith(const QTemporaryDir &dir, const QString &name, const QStringList &pins)
{
    const QString path = dir.filePath(name);
    const QString connection = QStringLiteral("bench ") + name;
    {
        const QSqlDatabase db = Db::create(connection, path);
        Db::exec(db, QStringLiteral("CREATE TABLE UserInfo (mailboxnr TEXT, pasword TEXT)"));
        Db::exec(db, QStringLiteral("BEGIN"));
        for (int i = 0; i < pins.size(); ++i)
            Db::exec(db, QStringLiteral("INSERT INTO UserInfo VALUES (?, ?)"), { QString::number(i + 1), pins.at(i) });
        Db::exec(db, QStringLiteral("COMMIT"));
    }
    Db::close(connection);
    return path;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_PinCheck(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = databaseWith(dir, QStringLiteral("check.mdb"), { PinHash::hashPin(QStringLiteral("73914")) });
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool matched = PinHash::pinMatchesInFile(path, QStringLiteral("1"), QStringLiteral("73914"));
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (!matched)
            state.SkipWithError("the PIN did not match");
    }
    const double ms = median(times);
    state.counters["median_ms"] = ms;
    std::fprintf(stderr, "PIN check: median %.1f ms over %zu checks\n", ms, times.size());
    if (ms > kCheckLimitMs)
        state.SkipWithError("a PIN check takes longer than 60 ms");
}
BENCHMARK(BM_PinCheck)->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_StartupConversion(benchmark::State &state)
{
    QStringList pins;
    for (int i = 0; i < kPlainPins; ++i)
        pins << QString::number(100000 + i);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (const QString &pin : pins)
            benchmark::DoNotOptimize(PinHash::hashPin(pin));
        const double oneByOne = timer.nsecsElapsed() / 1e6;

        QTemporaryDir dir;
        const QString path = databaseWith(dir, QStringLiteral("convert.mdb"), pins);
        timer.restart();
        const int converted = PinHash::hashPlainPins(path);
        const double conversion = timer.nsecsElapsed() / 1e6;
        if (converted != kPlainPins)
            state.SkipWithError("not every PIN was converted");
        state.counters["one_by_one_ms"] = oneByOne;
        state.counters["conversion_ms"] = conversion;
        state.counters["ratio"] = conversion / oneByOne;
        std::fprintf(stderr, "100 hashes one by one %.0f ms, conversion %.0f ms, ratio %.2f\n", oneByOne, conversion,
            conversion / oneByOne);
        if (conversion > kConversionLimit * oneByOne)
            state.SkipWithError("the conversion takes more than half the time of single hashes");
    }
}
BENCHMARK(BM_StartupConversion)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
