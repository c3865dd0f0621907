// Two dense fine pages (1728 x 2200) from a driver fax machine to a fax endpoint on the
// call's data modem, over the simulated line's link running flat out, timed against a bare
// spandsp loop of two endpoints on the same file in the same run. Both print pages per
// second; "ratio" is link / bare and the benchmark fails above 1.5.

#include "bare_fax_loop.h"
#include "run_benchmarks.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"

#include "platform/fax/fax_endpoint.h"
#include "platform/telephony/backend.h"
#include "platform/telephony/data_modem.h"
#include "platform/telephony/sim_driver.h"
#include "platform/telephony/telephony.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPages = 2;

// Seconds from the modem's "ATA" to the endpoint's end; -1 when the fax failed.
double linkSeconds(const QString &page, const QString &received)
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
    DataModem *modem = openDataModem(deviceIdentifierValue(call->deviceId(QStringLiteral("comm/datamodem"))));
    if (!modem)
        return -1;
    Fax::Endpoint endpoint({ Fax::Endpoint::Role::Answering, QStringLiteral("5550100"), true, {}, received });
    modem->attachEndpoint(&endpoint);
    QEventLoop loop;
    QObject::connect(&endpoint, &Fax::Endpoint::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    modem->command(QStringLiteral("ATA"));
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    call->disconnect(DC_NORMAL);
    return endpoint.completionCode() == 0 ? seconds : -1;
}

void BM_FaxLink(benchmark::State &state)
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
    double linkTotal = 0;
    for (auto _ : state) {
        const double bare = BareFax::bareLoopSeconds(page, fixture.path(QStringLiteral("bare.tif")));
        const double link = linkSeconds(page, fixture.path(QStringLiteral("link.tif")));
        if (bare < 0 || link < 0) {
            state.SkipWithError("a fax failed");
            return;
        }
        bareTotal += bare;
        linkTotal += link;
        state.SetIterationTime(link);
    }
    const double iterations = double(state.iterations());
    state.counters["bare_pages_per_s"] = kPages * iterations / std::max(bareTotal, 1e-9);
    state.counters["link_pages_per_s"] = kPages * iterations / std::max(linkTotal, 1e-9);
    const double ratio = linkTotal / std::max(bareTotal, 1e-9);
    state.counters["ratio"] = ratio;
    if (ratio > 1.5)
        state.SkipWithError("the link takes more than 1.5 times the bare loop");
}

} // namespace

BENCHMARK(BM_FaxLink)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
