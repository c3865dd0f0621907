// The fax engine control: a receive control on a call's data modem takes two dense fine
// pages from a driver fax machine over the link running flat out, timed against the bare
// spandsp loop on the same file in the same run ("ratio" is control / bare; it fails above
// 1.2). Then the naming of a received image in a mailbox folder of 10,000 fax sets, one
// listing per reception, reported as files of the folder per second (2 µs a file at most:
// 500,000 a second).

#include "bare_fax_loop.h"
#include "run_benchmarks.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"

#include "platform/fax/fax_engine_control.h"
#include "platform/telephony/backend.h"
#include "platform/telephony/data_modem.h"
#include "platform/telephony/sim_driver.h"
#include "platform/telephony/telephony.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPages = 2;
constexpr int kFaxSets = 10000;
constexpr double kMostRatio = 1.2;

// Seconds from receive() to the completion; -1 when the fax failed.
double controlSeconds(const QString &page, const QString &folder, const QString &temp)
{
    using namespace Tel;
    SimDriver::reset();
    SimDriver::setRingIntervalMs(1000);
    const auto tapi = createTapiObject();
    if (tapi->initialize() != S_OK)
        return -1;
    tapi->registerCallNotifications(tapi->address(1), true, true, TAPIMEDIATYPE_AUDIO, 1);
    const CallPtr call = SimDriver::ringWithFax(1, QStringLiteral("5550188"), page, QStringLiteral("5550188"));
    if (!call || !waitForPostedEvents() || call->answer() != S_OK)
        return -1;
    call->setBearerMode(LINEBEARERMODE_PASSTHROUGH);
    QDir(folder).removeRecursively();
    Fax::EngineControl control(1, { temp, [](quint32 handle) -> Fax::Modem * { return openDataModem(handle); } });
    control.setProperty(Fax::EngineControl::FaxFolder, folder);
    control.setProperty(Fax::EngineControl::PortHandle,
        deviceIdentifierValue(call->deviceId(QStringLiteral("comm/datamodem"))));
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
    call->disconnect(DC_NORMAL);
    return code == 0 ? seconds : -1;
}

void BM_ReceiveControl(benchmark::State &state)
{
    ProgramFolderFixture fixture(4);
    const QString page = fixture.path(QStringLiteral("dense-fine.tif"));
    FaxFixture::Pages pages;
    pages.count = kPages;
    pages.rows = 2200;
    pages.dense = true;
    if (!FaxFixture::writeFaxTiff(page, pages)) {
        state.SkipWithError("cannot write the pages");
        return;
    }
    double bareTotal = 0;
    double controlTotal = 0;
    for (auto _ : state) {
        const double bare = BareFax::bareLoopSeconds(page, fixture.path(QStringLiteral("bare.tif")));
        const double control
            = controlSeconds(page, fixture.path(QStringLiteral("messages/box100")), fixture.path(QStringLiteral("temp")));
        if (bare < 0 || control < 0) {
            state.SkipWithError("a fax failed");
            return;
        }
        bareTotal += bare;
        controlTotal += control;
        state.SetIterationTime(control);
    }
    const double iterations = double(state.iterations());
    state.counters["bare_pages_per_s"] = kPages * iterations / std::max(bareTotal, 1e-9);
    state.counters["control_pages_per_s"] = kPages * iterations / std::max(controlTotal, 1e-9);
    const double ratio = controlTotal / std::max(bareTotal, 1e-9);
    state.counters["ratio"] = ratio;
    if (ratio > kMostRatio)
        state.SkipWithError("the control takes more than 1.2 times the bare loop");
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
