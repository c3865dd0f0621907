// The IP phone's dialer told a caller's identity while screening is on, with a phone book of
// 100,000 generated contacts whose directory IDs are all distinct: the verdict looks the ID up
// through the handle index, so a ringing window never waits on it (median at most 1 ms per
// report, or the benchmark is marked with an error).
//
// Counters: median_us, the median of one ChangeStatus("extracallerid", ...).

#include "bench_stats.h"
#include "offscreen_main.h"
#include "support/fixture.h"
#include "support/generated_contacts.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"
#include "core/settings.h"
#include "dialer/dialer_form.h"
#include "phonebook/phone_book_table.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kRows = 100000;
constexpr double kLimitUs = 1000;

QString directoryId(qint64 row)
{
    return QStringLiteral("station%1").arg(row);
}

void BM_ScreenedIdentity(benchmark::State &state)
{
    ProgramFolderFixture folder(7);
    createMissingDatabases();
    {
        PhoneBook::PhoneBookFile file;
        if (addGeneratedContacts(file.database(), kRows).isEmpty()
            || !Db::exec(file.database(), QStringLiteral("UPDATE phone_book SET handle = 'station' || phone_id"))) {
            state.SkipWithError("the phone book could not be made");
            return;
        }
    }
    Settings::write(QStringLiteral("general"), QStringLiteral("screencalls"), QStringLiteral("1"));
    Settings::write(QStringLiteral("ipdialer"), QStringLiteral("showsetup"), QStringLiteral("1"));
    DialerForm dialer;
    QRandomGenerator random(42);
    std::vector<double> reports;
    const QString record
        = QStringLiteral("<SALUTATION>Mr</SALUTATION><FIRSTNAME>Sam</FIRSTNAME><LASTNAME>Caller</LASTNAME>");
    for (auto _ : state) {
        const QString id = directoryId(1 + random.bounded(kRows));
        QElapsedTimer timer;
        timer.start();
        dialer.ChangeStatus(QStringLiteral("extracallerid"), QStringLiteral("hangup"), gDialerPort,
            QStringLiteral("192.0.2.7"), record, id);
        const double took = double(timer.nsecsElapsed()) / 1e9;
        reports.push_back(took);
        state.SetIterationTime(took);
        if (dialer.DialStatus->text() != u"Incoming Call") {
            state.SkipWithError("a listed caller was not let ring");
            return;
        }
    }
    const double medianUs = percentile(reports, 0.5) * 1e6;
    state.counters["median_us"] = medianUs;
    std::fprintf(stderr, "screened identity: median %.1f us\n", medianUs);
    if (medianUs > kLimitUs)
        state.SkipWithError("a screened identity takes more than 1 ms");
}
BENCHMARK(BM_ScreenedIdentity)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

} // namespace

int main(int argc, char **argv)
{
    return offscreenBenchmarkMain(argc, argv);
}
