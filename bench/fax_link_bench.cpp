// Two dense fine pages (1728 x 2200) from a driver fax machine to a fax endpoint on the
// call's data modem, over the simulated line's link running flat out, timed against a bare
// spandsp loop of two endpoints on the same file in the same run. Both print pages per
// second; "ratio" is link / bare and the benchmark fails above 1.5.

#include "fax_bench_support.h"
#include "run_benchmarks.h"

#include "platform/fax/fax_endpoint.h"
#include "platform/telephony/data_modem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace {

// Seconds from the modem's "ATA" to the endpoint's end; -1 when the fax failed.
double linkSeconds(const QString &page, const QString &received)
{
    using namespace Tel;
    const BareFax::AnsweredFaxCall answered = BareFax::answerFaxCall(page);
    if (!answered.call)
        return -1;
    DataModem *modem = openDataModem(answered.modemHandle);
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
    answered.call->disconnect(DC_NORMAL);
    return endpoint.completionCode() == 0 ? seconds : -1;
}

void BM_FaxLink(benchmark::State &state)
{
    ProgramFolderFixture fixture(4);
    BareFax::measureAgainstBareLoop(state, fixture, "link", 1.5, "the link takes more than 1.5 times the bare loop",
        [&fixture](const QString &page) { return linkSeconds(page, fixture.path(QStringLiteral("link.tif"))); });
}

} // namespace

BENCHMARK(BM_FaxLink)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
