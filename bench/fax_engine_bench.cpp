// The fax engine control: a receive control on a call's data modem takes two dense fine
// pages from a driver fax machine over the link running flat out, timed against the bare
// spandsp loop on the same file in the same run ("ratio" is control / bare; it fails above
// 1.2). Then the naming of a received image in a mailbox folder of 10,000 fax sets, one
// listing per reception, reported as files of the folder per second (2 µs a file at most:
// 500,000 a second).

#include "fax_bench_support.h"
#include "run_benchmarks.h"

#include "platform/fax/fax_engine_control.h"
#include "platform/telephony/data_modem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

constexpr int kFaxSets = 10000;
constexpr double kMostRatio = 1.2;

// Seconds from receive() to the completion; -1 when the fax failed.
double controlSeconds(const QString &page, const QString &folder, const QString &temp)
{
    using namespace Tel;
    const BareFax::AnsweredFaxCall answered = BareFax::answerFaxCall(page);
    if (!answered.call)
        return -1;
    QDir(folder).removeRecursively();
    Fax::EngineControl control(1, { temp, [](quint32 handle) -> Fax::Modem * { return openDataModem(handle); } });
    control.setProperty(Fax::EngineControl::FaxFolder, folder);
    control.setProperty(Fax::EngineControl::PortHandle, answered.modemHandle);
    int code = -1;
    QEventLoop loop;
    QObject::connect(&control, &Fax::EngineControl::completion, &loop, [&](qint16, const Fax::FaxStatus &fax) {
        code = fax.completionCode;
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    if (!control.receive(0))
        return -1;
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    answered.call->disconnect(DC_NORMAL);
    return code == 0 ? seconds : -1;
}

void BM_ReceiveControl(benchmark::State &state)
{
    ProgramFolderFixture fixture(4);
    BareFax::measureAgainstBareLoop(state, fixture, "control", kMostRatio,
        "the control takes more than 1.2 times the bare loop", [&fixture](const QString &page) {
            return controlSeconds(
                page, fixture.path(QStringLiteral("messages/box100")), fixture.path(QStringLiteral("temp")));
        });
}

// Each set is a received image and the message files beside it.
void BM_ImageNameInAFullFolder(benchmark::State &state)
{
    ProgramFolderFixture fixture(4);
    const QString folder = fixture.path(QStringLiteral("messages/box100"));
    QDir().mkpath(folder);
    int files = 0;
    for (int set = 1; set <= kFaxSets; ++set) {
        for (const char *extension : { ".tif", ".new" }) {
            QFile file(QDir(folder).filePath(QStringLiteral("f%1%2").arg(set, 4, 10, QLatin1Char('0')).arg(QLatin1String(extension))));
            if (!file.open(QIODevice::WriteOnly)) {
                state.SkipWithError("cannot write the fax sets");
                return;
            }
            ++files;
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Fax::EngineControl::nextImageName(folder));
    state.SetItemsProcessed(state.iterations() * files);
}

} // namespace

BENCHMARK(BM_ReceiveControl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImageNameInAFullFolder)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
