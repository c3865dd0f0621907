// The cost of mailbox PINs at rest. One check of a hashed PIN, as the call engine makes it on
// the thread that runs every line (median at most 60 ms), and the start-up conversion of 100
// PINs kept in clear, against the same 100 hashes made by bare libsodium on as many plain
// threads as the thread pool has, in the same run (at most 1.1 times their time: the
// conversion adds only the reading and the writing of the rows). The hashes made one after
// the other are reported beside them. Each limit missed marks its benchmark with an error.

#include "core/database.h"
#include "core/pin_hash.h"

#include "bench_stats.h"
#include "run_benchmarks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr double kCheckLimitMs = 60.0;
constexpr double kConversionLimit = 1.1;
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

// The hashes of the PINs made straight by libsodium with the program's cost, each of
// `threads` plain threads taking the next PIN not yet taken; false when one failed.
bool bareParallelHashes(const QStringList &pins, int threads)
{
    std::vector<QByteArray> texts;
    for (const QString &pin : pins)
        texts.push_back(pin.toUtf8());
    std::atomic<std::size_t> next { 0 };
    std::atomic<bool> failed { false };
    const auto work = [&] {
        char out[crypto_pwhash_STRBYTES];
        for (std::size_t i = next++; i < texts.size(); i = next++) {
            if (crypto_pwhash_str_alg(out, texts[i].constData(), quint64(texts[i].size()), PinHash::kOpsLimit,
                    PinHash::kMemLimit, crypto_pwhash_ALG_ARGON2ID13)
                != 0)
                failed = true;
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back(work);
    for (std::thread &worker : workers)
        worker.join();
    return !failed;
}

// The bare hashes and the conversion take turns, so a load that comes and goes on a shared
// machine falls on both; the limit holds between their medians.
void BM_StartupConversion(benchmark::State &state)
{
    if (sodium_init() < 0) {
        state.SkipWithError("libsodium cannot start");
        return;
    }
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    QStringList pins;
    for (int i = 0; i < kPlainPins; ++i)
        pins << QString::number(100000 + i);
    QElapsedTimer timer;
    timer.start();
    for (const QString &pin : pins)
        benchmark::DoNotOptimize(PinHash::hashPin(pin));
    const double oneByOne = timer.nsecsElapsed() / 1e6;

    std::vector<double> bare;
    std::vector<double> conversions;
    const auto timeBare = [&] {
        timer.restart();
        if (!bareParallelHashes(pins, threads))
            state.SkipWithError("bare libsodium could not hash a PIN");
        bare.push_back(timer.nsecsElapsed() / 1e6);
    };
    const auto timeConversion = [&] {
        QTemporaryDir dir;
        const QString path = databaseWith(dir, QStringLiteral("convert.mdb"), pins);
        timer.restart();
        const int converted = PinHash::hashPlainPins(path);
        conversions.push_back(timer.nsecsElapsed() / 1e6);
        if (converted != kPlainPins)
            state.SkipWithError("not every PIN was converted");
    };
    for (auto _ : state)
        runInTurn(bare.size(), timeBare, timeConversion);
    const double bareMs = median(bare);
    const double conversionMs = median(conversions);
    state.counters["one_by_one_ms"] = oneByOne;
    state.counters["bare_parallel_ms"] = bareMs;
    state.counters["conversion_ms"] = conversionMs;
    state.counters["threads"] = threads;
    state.counters["ratio"] = conversionMs / bareMs;
    std::fprintf(stderr,
        "100 hashes one by one %.0f ms; medians: bare on %d threads %.0f ms, conversion %.0f ms, ratio to bare %.2f\n",
        oneByOne, threads, bareMs, conversionMs, conversionMs / bareMs);
    if (conversionMs > kConversionLimit * bareMs)
        state.SkipWithError("the conversion takes more than 1.1 times bare libsodium on as many threads");
}
BENCHMARK(BM_StartupConversion)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
