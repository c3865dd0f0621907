// The pages of a fax to send and the queue poll. "convert": a 300-dpi A4 PNG (2480 x 3508) of
// a typed letter made a fine fax page under its header band (60 ms a page at most), saved as
// 8-bit grey (/0) and as RGB (/1). "join": 20 fine fax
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

// A typed A4 letter of 300 dpi as a scanner or a word processor saves it: a heading and
// paragraphs of 12-point text, anti-aliased (so its edges are grey and the page is dithered).
QImage typedA4Page()
{
    constexpr int kDotsPerMetre = 11811;
    constexpr int kMargin = 300;
    QImage page(2480, 3508, QImage::Format_RGB32);
    page.setDotsPerMeterX(kDotsPerMetre);
    page.setDotsPerMeterY(kDotsPerMetre);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont heading(QStringLiteral("DejaVu Serif"));
    heading.setPixelSize(75);
    heading.setBold(true);
    painter.setFont(heading);
    painter.drawText(kMargin, kMargin + 75, QStringLiteral("Order confirmation 2026-0417"));
    QFont body(QStringLiteral("DejaVu Serif"));
    body.setPixelSize(50);
    painter.setFont(body);
    const QStringList words = QStringLiteral(
        "the parcel with your order leaves our store on Monday and reaches you within three working days "
        "please check the items against the list below and call us if anything is missing or damaged "
        "we thank you for your custom and look forward to serving you again")
                                  .split(u' ');
    const int lineWidth = page.width() - 2 * kMargin;
    int word = 0;
    for (int y = kMargin + 250; y < page.height() - kMargin; y += 75) {
        if ((y / 75) % 9 == 0)
            continue; // a blank line between paragraphs
        QString line;
        while (painter.fontMetrics().horizontalAdvance(line + words.at(word % words.size())) < lineWidth)
            line += words.at(word++ % words.size()) + u' ';
        painter.drawText(kMargin, y, line);
    }
    return page;
}

// The typed page saved as an 8-bit grey PNG (as a scanner saves a document) or as RGB.
void BM_ConvertA4PngToAFinePage(benchmark::State &state)
{
    ProgramFolderFixture fixture(4);
    const bool grey = state.range(0) == 0;
    const QImage picture = typedA4Page().convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    const QString source = fixture.path(QStringLiteral("page.png"));
    if (!picture.save(source)) {
        state.SkipWithError("cannot write the picture");
        return;
    }
    state.SetLabel(grey ? "grey" : "RGB");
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

BENCHMARK(BM_ConvertA4PngToAFinePage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinTwentyFaxPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollTickOverTheQueue)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    return offscreenBenchmarkMain(argc, argv);
}
