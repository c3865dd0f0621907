// The pages of a fax to send and the queue poll. "convert": a 300-dpi A4 PNG (2480 x 3508)
// made a fine fax page under its header band (60 ms a page at most). "join": 20 fine fax
// pages passed row for row into one file (5 ms a page at most). "poll": one tick of a fax
// line's poll over 10,000 finished rows and 100 not yet due (1 µs a row of the table at most,
// 1,000,000 rows a second). Each case reports its pages or rows as items per second.

#include "offscreen_main.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"
#include "support/sim_lines.h"

#include "core/conversions.h"
#include "core/database.h"
#include "core/settings.h"
#include "core/timer.h"
#include "line_window/line_window.h"
#include "platform/fax/fax_pages.h"

#include <QImage>
#include <QPainter>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

namespace {

constexpr int kJoinedPages = 20;
constexpr int kFinishedRows = 10000;
constexpr int kWaitingRows = 100;

void BM_ConvertA4PngToAFinePage(benchmark::State &state)
{
    ProgramFolderFixture fixture(4);
    QImage picture(2480, 3508, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        for (int y = 100; y < 3400; y += 60)
            painter.fillRect(150, y, 2180, 24, QColor::fromHsv(0, 0, (y / 60) % 2 ? 0 : 128));
    }
    const QString source = fixture.path(QStringLiteral("page.png"));
    if (!picture.save(source)) {
        state.SkipWithError("cannot write the picture");
        return;
    }
    Fax::SendPages job;
    job.files = { source };
    job.headerFormat = QStringLiteral("from : %r, %y  fax : %x | page %c of %p | %d %t");
    job.when = QDateTime::currentDateTime();
    const QString target = fixture.path(QStringLiteral("out.tif"));
    for (auto _ : state) {
        int pages = 0;
        if (!Fax::writeSendPages(job, target, &pages)) {
            state.SkipWithError("the conversion failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_JoinTwentyFaxPages(benchmark::State &state)
{
    ProgramFolderFixture fixture(4);
    const QString source = fixture.path(QStringLiteral("pages.tif"));
    FaxFixture::Pages pages;
    pages.count = kJoinedPages;
    pages.rows = 2200;
    if (!FaxFixture::writeFaxTiff(source, pages)) {
        state.SkipWithError("cannot write the pages");
        return;
    }
    Fax::SendPages job;
    job.files = { source };
    const QString target = fixture.path(QStringLiteral("out.tif"));
    for (auto _ : state) {
        int joined = 0;
        if (!Fax::writeSendPages(job, target, &joined) || joined != kJoinedPages) {
            state.SkipWithError("the join failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kJoinedPages);
}

// The line owns the fax device; no row is due, so every tick reads and tests them all.
void BM_PollTickOverTheQueue(benchmark::State &state)
{
    SimLines::Lines lines(4, SimLines::address("Modem A", "unimdm.tsp", 3));
    ScriptFrm &line = lines.answeringWindow(1, 1, 1);
    Settings::write(QStringLiteral("settings"), QStringLiteral("faxdevice"), line.script().LineDevice.AddressName);
    const QDateTime later = Conv::now().addSecs(3600);
    {
        QSqlDatabase queue = Db::open(QStringLiteral("bench-queue"), Db::faxPath());
        queue.transaction();
        for (int row = 0; row < kFinishedRows + kWaitingRows; ++row) {
            const bool finished = row < kFinishedRows;
            Db::exec(queue,
                QStringLiteral("INSERT INTO faxes (tofax, total_tries, last_try, attachments, a_send_year, "
                               "a_send_month, a_send_day, a_send_hour, a_send_minutes) VALUES (?, 3, ?, '', ?, ?, ?, "
                               "?, ?)"),
                { QStringLiteral("5550196"), finished ? 3 : 0, QString::number(later.date().year()),
                    QString::number(later.date().month()), QString::number(later.date().day()),
                    QString::number(later.time().hour()), QString::number(later.time().minute()) });
        }
        queue.commit();
    }
    Db::close(QStringLiteral("bench-queue"));
    for (auto _ : state)
        line.FaxSendTimer->fire();
    state.SetItemsProcessed(state.iterations() * (kFinishedRows + kWaitingRows));
}

} // namespace

BENCHMARK(BM_ConvertA4PngToAFinePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinTwentyFaxPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollTickOverTheQueue)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    return offscreenBenchmarkMain(argc, argv);
}
