/*
 * Drives the send log window against a real fax queue in a throwaway program folder and checks
 * what it shows and what it does to the queue and to disk. The tests put rows into the queue
 * through their own database connection, open a FaxSendLog, act on it by mouse or by calling its
 * handlers, then read the queue, the settings and the files back. Message boxes, the URL opener
 * and child windows are reached through hooks, which must be set before the action that uses them.
 * Rows are addressed by their place in the sorted list, so a test has to know its sort order.
 */
#include "core/app_state.h"
#include "core/database.h"
#include "core/routines.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/timer.h"
#include "fax/client/cover_pages.h"
#include "fax/client/fax_select.h"
#include "fax/client/fax_send_log.h"
#include "fax/client/sendfax_1.h"
#include "fax/engine/fax_controls.h"
#include "fax/engine/fax_line.h"
#include "fax/queue/fax_page_files.h"
#include "fax/queue/fax_queue.h"
#include "line/call_state.h"
#include "line/line_control.h"
#include "platform/telephony/sim_driver.h"
#include "script/default_scripts.h"
#include "session/line_session.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"
#include "support/sim_program.h"
#include "widgets/message_box.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <memory>

namespace {

// The helpers use a connection name of their own, so opening and closing it here leaves
// connections under other names alone.
const QString kConnection = QStringLiteral("send log test");

// The date parts are text because the queue row keeps them as text. That lets a table hold
// unpadded values, trailing blanks and impossible dates such as February 30.
struct Recipient {
    const char *name;
    const char *company;
    const char *status;
    const char *year;
    const char *month;
    const char *day;
    const char *hour;
    const char *minutes;
};

// Builds a queue row with neither cover nor pages; tests that need them overwrite coverpage and
// attachments afterwards. The fields not set here keep FaxQueueRow's own defaults.
FaxQueueRow rowOf(const Recipient &recipient)
{
    FaxQueueRow row;
    row.toname = QString::fromLatin1(recipient.name);
    row.tocompany = QString::fromLatin1(recipient.company);
    row.tofax = QStringLiteral("555-0100 ");
    row.current_status = QString::fromLatin1(recipient.status);
    row.send_year = QString::fromLatin1(recipient.year);
    row.send_month = QString::fromLatin1(recipient.month);
    row.send_day = QString::fromLatin1(recipient.day);
    row.send_hour = QString::fromLatin1(recipient.hour);
    row.send_minutes = QString::fromLatin1(recipient.minutes);
    // A single blank, not an empty text, marks "no cover" here and "no pages" below. The view test
    // relies on this: its cases with a blank cover show no preview.
    row.coverpage = QStringLiteral(" ");
    row.attachments = QStringLiteral(" ");
    return row;
}

// Stores the rows in the order given. With equal statuses the list keeps that order, so tests can
// use the insert position as the list row.
void insertRows(const QList<FaxQueueRow> &rows)
{
    {
        // The handle lives in an inner block because Qt wants no QSqlDatabase copy left when a
        // connection is removed; it has to be gone before Db::close runs.
        const QSqlDatabase db = Db::open(kConnection, Db::faxPath());
        for (const FaxQueueRow &row : rows)
            QVERIFY(FaxQueue::insertRow(db, row));
    }
    Db::close(kConnection);
}

// Reads the queue afresh from the file, so tests see what was really stored and not what a window
// still holds in memory.
QList<FaxQueueRow> queuedRows()
{
    QList<FaxQueueRow> rows;
    {
        // The handle is a temporary that dies at the end of this statement, before the connection
        // is closed; the rows live on in the list outside the block.
        rows = FaxQueue::allRows(Db::open(kConnection, Db::faxPath()));
    }
    Db::close(kConnection);
    return rows;
}

// The list's rows as shown: status, name, number and time, with the icon key.
QStringList shownRows(const FaxSendLog &log)
{
    QStringList rows;
    for (int row = 0; row < log.FaxList->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = log.FaxList->topLevelItem(row);
        // The icon itself is hard to compare, so its key is read from the item's user data in
        // column 0. A row comes out as, for example, "send ok|done|Lee Co|Mar-07-2011 09:05".
        rows << item->text(0) + u'|' + item->data(0, Qt::UserRole).toString() + u'|' + item->text(1) + u'|'
                + item->text(3);
    }
    return rows;
}

QStringList column(const FaxSendLog &log, int index)
{
    QStringList texts;
    for (int row = 0; row < log.FaxList->topLevelItemCount(); ++row)
        texts << log.FaxList->topLevelItem(row)->text(index);
    return texts;
}

// Clicks the header as a user would, so the header's own sort handling is tested too. The point
// lies 4 pixels right of the section's left edge and halfway down, and goes to the viewport
// because that is where an item view gets its mouse events.
void clickTitle(FaxSendLog &log, int section)
{
    QHeaderView *header = log.FaxList->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(section) + 4, header->height() / 2));
}

// Whether releasing the right button over the list pops up the Fax menu.
bool rightReleasePopsUp(FaxSendLog &log)
{
    // The menu is looked at right after the event returns, so it has to open without waiting for a
    // choice; a menu run with exec() would hold this call until it closed. It is hidden again so
    // that a later check starts from a closed menu.
    QTest::mouseRelease(log.FaxList->viewport(), Qt::RightButton, {}, QPoint(20, 5));
    const bool shown = log.mFax->isVisible();
    log.mFax->hide();
    return shown;
}

// Makes the selection exactly the given rows by clearing the old one first. The numbers are places
// in the list as sorted now and must exist, since topLevelItem() gives null outside the list.
void selectRows(FaxSendLog &log, const QList<int> &rows)
{
    log.FaxList->clearSelection();
    for (const int row : rows)
        log.FaxList->topLevelItem(row)->setSelected(true);
}

} // namespace

// Each test slot builds its own program folder first, so rows, settings and files of one test do
// not reach the next. The folder is made with 4 where the queue may be changed and with 1 for the
// workstation.
class TestFaxSendLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One row per queue row: the recipient's name and company, the icon of the status, and the
    // requested time in words or, when it is no date, as its sort text.
    void rowTexts()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        // The minutes run from 5 to 10 so that each row can be told apart in the result. The first
        // two rows differ in a trailing blank: "send ok" gets the done icon, "send ok " the plain
        // fax icon. A blank name falls back to the company, and "2011 " with unpadded parts still
        // reads as a date. February 30 and hour 24 do not, so those rows show their padded sort
        // text.
        const QList<Recipient> recipients = {
            { " ", "Lee Co ", "send ok", "2011 ", "3", "7", "9", "5" },
            { "Ann Lee ", "Lee Co ", "send ok ", "2011", "03", "07", "09", "06" },
            { "Ann Lee ", " ", "SEND FAILED, busy", "2011", "3", "7", "9", "7" },
            { "Bob ", "", "Cancelled by you", "2011", "3", "7", "9", "8" },
            { "Cy ", "", "pending", "2011", "2", "30", "9", "9" },
            { "Di ", "", "retry 2", "2011", "3", "7", "24", "10" },
        };
        QList<FaxQueueRow> rows;
        for (const Recipient &recipient : recipients)
            rows << rowOf(recipient);
        insertRows(rows);
        FaxSendLog log;
        QCOMPARE(log.windowTitle(), QStringLiteral("Send Log"));
        // Sorted by status, without regard to case.
        QCOMPARE(shownRows(log),
            QStringList({
                "Cancelled by you|not done|Bob|Mar-07-2011 09:08",
                "pending|fax|Cy|2011/02/30 09:09",
                "retry 2|fax|Di|2011/03/07 24:10",
                "SEND FAILED, busy|not done|Ann Lee|Mar-07-2011 09:07",
                "send ok|done|Lee Co|Mar-07-2011 09:05",
                "send ok |fax|Ann Lee, Lee Co|Mar-07-2011 09:06",
            }));
        // Item 4 is the plain "send ok" row, which was stored first, so its key must be "p"
        // followed by the first row's id. This ties the sorted item back to its queue row; a key
        // taken from the list position would fail here.
        QCOMPARE(log.FaxList->topLevelItem(4)->data(0, Qt::UserRole + 1).toString(),
            QStringLiteral("p") + QString::number(queuedRows().first().faxid));
        // Column 5 holds the time as year/month/day text even where column 3 shows "Mar-07-2011
        // 09:06". Sorting by time uses this column.
        QCOMPARE(log.FaxList->topLevelItem(5)->text(5), QStringLiteral("2011/03/07 09:06"));
        QVERIFY(rightReleasePopsUp(log));
    }

    // "Date/Time" sorts by the time (twice: backwards), then "Name" by name; the sort and the
    // widths come back at the next opening, fresh ones being the designed widths.
    void sortingAndWidths()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        // The times are picked so that sorting by the shown text would give another order:
        // "Dec-31-2011", "Feb-01-2011", "Jan-01-2012" would put Al first. By time it is Cid, Al,
        // Bea.
        insertRows({ rowOf({ "Bea ", "", "pending", "2012", "1", "1", "8", "0" }),
            rowOf({ "Al ", "", "pending", "2011", "12", "31", "23", "59" }),
            rowOf({ "Cid ", "", "pending", "2011", "2", "1", "0", "0" }) });
        {
            // The block destroys the window before the settings are read, so whatever it stores on
            // its way out is already there.
            FaxSendLog log;
            log.show();
            // The header must be laid out on a visible window before clicks aimed at its sections
            // can land.
            QVERIFY(QTest::qWaitForWindowExposed(&log));
            QCOMPARE(column(log, 1), QStringList({ "Bea", "Al", "Cid" })); // one status: as stored
            clickTitle(log, 3);
            QCOMPARE(column(log, 1), QStringList({ "Cid", "Al", "Bea" }));
            // The backward order happens to equal the stored order, so this list alone would not
            // prove a sort. The stored sort order checked below settles it.
            clickTitle(log, 3);
            QCOMPARE(column(log, 1), QStringList({ "Bea", "Al", "Cid" }));
        }
        // Section 3 was clicked, yet the stored key is 5: the title of the visible time column
        // sorts by the sort text in column 5.
        QCOMPARE(
            Settings::read(QStringLiteral("faxsendlog"), QStringLiteral("sortkey"), QString()), QStringLiteral("5"));
        // "1" is the value of Qt::DescendingOrder, left by the second click.
        QCOMPARE(
            Settings::read(QStringLiteral("faxsendlog"), QStringLiteral("sortorder"), QString()), QStringLiteral("1"));
        // Widths are stored in twips at 15 to the pixel, and their keys count from 1 while the
        // columns count from 0. So "columnwidth1" is column 0, and 1440 means 96 pixels.
        QStringList widths;
        for (const char *key : { "columnwidth1", "columnwidth2", "columnwidth3", "columnwidth4" })
            widths << Settings::read(QStringLiteral("faxsendlog"), QString::fromLatin1(key), QString());
        // Date/Time is at least its design width and holds a whole date and time.
        QCOMPARE(widths.mid(0, 3), QStringList({ "1440", "2500", "1440" }));
        QVERIFY2(widths[3].toInt() >= 1500, qPrintable(widths[3]));
        // The division by 15 turns twips into pixels and rounds down, so the column must hold the
        // sample text without help from rounding. The font decides how wide that is, which is why
        // no exact width is expected for this column.
        QVERIFY(widths[3].toInt() / 15
            >= QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Dec-31-2026 23:59")));
        {
            // The order is checked before any click, so it can come from nothing but the stored
            // sort.
            FaxSendLog log;
            log.show();
            QVERIFY(QTest::qWaitForWindowExposed(&log));
            QCOMPARE(column(log, 1), QStringList({ "Bea", "Al", "Cid" }));
            // A title not sorted by before starts forwards, even though the restored sort ran
            // backwards.
            clickTitle(log, 1);
            QCOMPARE(column(log, 1), QStringList({ "Al", "Bea", "Cid" }));
            // Set as the user would by dragging: 220 pixels times 15 gives the 3300 twips expected
            // below under "columnwidth2".
            log.FaxList->setColumnWidth(1, 220);
        }
        QCOMPARE(Settings::read(QStringLiteral("faxsendlog"), QStringLiteral("columnwidth2"), QString()),
            QStringLiteral("3300"));
        // This window is not shown, so the width and the sort key must already be restored once it
        // is constructed.
        FaxSendLog log;
        QCOMPARE(log.FaxList->columnWidth(1), 220);
        QCOMPARE(log.sortKey(), 1);
    }

    // A cover alone shows its preview, one page opens, more go to the picker with "Cover Page"
    // first (and a last path without "+" counts); a page that is gone says so; a page outside
    // faxout is not shown.
    void viewCounts()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        fixture.writeFile(QStringLiteral("faxout/zrf1.tif"), "II* page");
        fixture.writeFile(QStringLiteral("faxout/zrf2.tif"), "II* page");
        // The file outside faxout exists, so its absence from the results comes from the folder
        // rule and not from a missing file.
        fixture.writeFile(QStringLiteral("elsewhere.tif"), "II* page");
        const QString one = fixture.path(QStringLiteral("faxout/zrf1.tif"));
        const QString two = fixture.path(QStringLiteral("faxout/zrf2.tif"));
        const QString gone = fixture.path(QStringLiteral("faxout/zrf9.tif"));
        struct Case {
            const char *cover;
            QString attachments;
        };
        // Row by row: the cover alone gives a preview; zrf1 with a page outside faxout counts as
        // one page and opens directly; a cover with zrf2 makes two items and goes to the picker;
        // so do zrf1 and zrf2, where the last path has no "+" after it; the missing zrf9 gives the
        // message. That makes two previews, two pickers and four opened files.
        const QList<Case> cases = {
            { "Urgent!", QStringLiteral(" ") },
            { " ", one + u'+' + fixture.path(QStringLiteral("elsewhere.tif")) + QStringLiteral("+ ") },
            { "Urgent!", two + QStringLiteral("+ ") },
            { " ", one + u'+' + two },
            { " ", gone + QStringLiteral("+ ") },
        };
        QList<FaxQueueRow> rows;
        for (const Case &c : cases) {
            FaxQueueRow row = rowOf({ "Kim ", "", "pending", "2011", "3", "7", "9", "5" });
            row.coverpage = QString::fromLatin1(c.cover);
            row.attachments = c.attachments;
            row.pages = QStringLiteral("?");
            rows << row;
        }
        insertRows(rows);
        QStringList opened;
        // The opener gets a URL; it is turned back into a local path so that the result can be
        // compared with the paths stored in the rows.
        setUrlOpener([&opened](const QString &url) { opened << QUrl(url).toLocalFile(); });
        QStringList previews;
        CoverUrg::setTestDriver([&previews](CoverUrg &preview) {
            previews << preview.To_Name->text() + u'|' + preview.Date_Time->text();
            preview.hide();
        });
        QStringList picked;
        // Acts as the user in the picker: opens every item in turn, then closes it. The check
        // before reject() holds the rule that opening an item leaves the picker up. Opening "Cover
        // Page" runs the preview hook above from within this one.
        FaxSelect::setTestDriver([&picked](FaxSelect &picker) {
            picked << picker.windowTitle() + u':' + picker.items().join(u',');
            for (int row = 0; row < picker.FaxList->topLevelItemCount(); ++row)
                picker.openItem(row);
            QVERIFY(picker.isVisible());
            picker.reject();
        });
        FaxSendLog log;
        // All statuses are "pending", so the list keeps the insert order and list row and case
        // number are the same.
        for (int row = 0; row < cases.size(); ++row) {
            selectRows(log, { row });
            log.mView_Click();
        }
        // The preview writes the day before the month and pads nothing: day 7, month 3, 9:05
        // becomes "7/3/2011 9:5". The name keeps the blank it is stored with.
        QCOMPARE(previews, QStringList({ "Kim |7/3/2011 9:5", "Kim |7/3/2011 9:5" }));
        QCOMPARE(picked,
            QStringList({ QStringLiteral("Select A File:Cover Page,") + two,
                QStringLiteral("Select A File:") + one + u',' + two }));
        QCOMPARE(opened, QStringList({ one, two, one, two }));
        QCOMPARE(Msg::Hook::shownTexts(), QStringList({ "File does not exist." }));

        // Drops the "File does not exist." text, so the comparison below sees just the two
        // refusals. Both commands check the number of selected rows before doing anything else
        // visible.
        Msg::Hook::clear();
        selectRows(log, { 0, 1 });
        log.mView_Click();
        log.mResubmit_Click();
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList({ "You can only select 1 fax to view at a time.",
                "You can only select 1 fax to resubmit at a time." }));
    }

    // Resubmit loads the fax into the compose window that opened the log and hides the log.
    void resubmit()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        FaxQueueRow row = rowOf({ "Kim ", "", "send ok", "2011", "3", "7", "9", "5" });
        row.coverpage = QStringLiteral("Urgent!");
        insertRows({ row });
        Sendfax_1 compose;
        compose.LoadFax();
        bool hidden = false;
        // The hook is set before the log is opened and runs on the log that the compose window
        // creates. Since hidden starts as false, the check after the trigger also fails if the
        // hook was not run at all.
        FaxSendLog::setTestDriver([&hidden](FaxSendLog &log) {
            selectRows(log, { 0 });
            log.Toolbar1_ButtonClick(QStringLiteral("resubmit"));
            hidden = !log.isVisible();
        });
        // Compared before and after the trigger: the showing flag must be back at 0 once the log
        // is gone. The cast gives QCOMPARE the same type on both sides.
        QCOMPARE(gFaxLogShowing, qint16(0));
        compose.FaxLog->trigger();
        QVERIFY(hidden);
        QCOMPARE(gFaxLogShowing, qint16(0));
        // The log hands the fax over through FaxType and FaxID, the same two fields a caller sets
        // by hand before LoadFax. The filled name and cover show that the loading has also run.
        QCOMPARE(compose.FaxType, QStringLiteral("resubmit"));
        QCOMPARE(compose.FaxID, QString::number(queuedRows().first().faxid));
        QCOMPARE(compose.FaxName->text(), QStringLiteral("Kim "));
        QCOMPARE(compose.CoverPage->currentText(), QStringLiteral("Urgent!"));
    }

    // Three rows go after one question, each with its page files; a row whose pages are gone
    // still goes; a link in faxout goes, its target stays; the row not selected stays.
    void deleteRows()
    {
        ProgramFolderFixture fixture(4);
        QVERIFY(createMissingDatabases());
        fixture.writeFile(QStringLiteral("faxout/zrf1.tif"), "II* page");
        fixture.writeFile(QStringLiteral("faxout/zrf2.tif"), "II* page");
        fixture.writeFile(QStringLiteral("kept/target.tif"), "II* page");
        fixture.writeFile(QStringLiteral("elsewhere.tif"), "II* page");
        const QString link = fixture.path(QStringLiteral("faxout/zrf3.tif"));
        QVERIFY(QFile::link(fixture.path(QStringLiteral("kept/target.tif")), link));
        // In order: a page in faxout with one outside it, a page that does not exist, a link
        // inside faxout, and the page of the row that is not selected.
        const QStringList attachments = {
            fixture.path(QStringLiteral("faxout/zrf1.tif")) + u'+' + fixture.path(QStringLiteral("elsewhere.tif"))
                + u'+',
            fixture.path(QStringLiteral("faxout/zrf7.tif")) + u'+',
            link + u'+',
            fixture.path(QStringLiteral("faxout/zrf2.tif")) + u'+',
        };
        QList<FaxQueueRow> rows;
        for (const QString &pages : attachments) {
            FaxQueueRow row = rowOf({ "Kim ", "", "pending", "2011", "3", "7", "9", "5" });
            row.attachments = pages;
            rows << row;
        }
        insertRows(rows);
        // Taken before anything is deleted, so the remaining row can be checked by its identity
        // and not just by the number of rows.
        const qint32 keptId = queuedRows().last().faxid;
        FaxSendLog log;
        selectRows(log, { 0, 1, 2 });
        // Answering No must leave all four rows and also the selection, since the second click
        // below works on the same three rows without selecting them again.
        Msg::Hook::setNextAnswer(Msg::No);
        log.mDelete_Click();
        QCOMPARE(queuedRows().size(), 4);
        Msg::Hook::clear();
        Msg::Hook::setNextAnswer(Msg::Yes);
        log.mDelete_Click();
        // The messages were cleared after the No, so one text here means one question for three
        // rows, and no complaint about the missing zrf7.
        QCOMPARE(Msg::Hook::shownTexts(), QStringList({ "Are You Sure?" }));
        const QList<FaxQueueRow> left = queuedRows();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().faxid, keptId);
        // The list is refreshed by the command itself; the window was not opened again.
        QCOMPARE(log.FaxList->topLevelItemCount(), 1);
        QVERIFY(!QFile::exists(fixture.path(QStringLiteral("faxout/zrf1.tif"))));
        // Asks about the link itself. QFile::exists() follows a link to its target, so it could
        // not tell a removed link from one whose target is gone.
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(QFile::exists(fixture.path(QStringLiteral("kept/target.tif"))));
        QVERIFY(QFile::exists(fixture.path(QStringLiteral("elsewhere.tif"))));
        QVERIFY(QFile::exists(fixture.path(QStringLiteral("faxout/zrf2.tif"))));
    }

    // A fax a line is sending stays with its page file, and is told of once; the other
    // selected row goes. The line's outcome then lands in the row that stayed.
    void aFaxBeingSentStays()
    {
        ProgramFolderFixture folder(4);
        SimLines::Program program(folder, SimLines::address("Modem A", "unimdm.tsp", 3));
        FaxControls::create();
        // The guard runs on every way out, a failed check's early return included. Locals go in
        // reverse order, so the session declared below is destroyed before the fax controls.
        const auto controls = qScopeGuard([] { FaxControls::destroy(); });
        gDefaultFaxBox = QStringLiteral("100");
        folder.writeFile(QStringLiteral("faxout/zrf2.tif"), "II* page");
        const QString page = folder.path(QStringLiteral("faxout/zrf1.tif"));
        // This page has to be a real fax picture because the line will send it. The other row's
        // page is just deleted, so a few bytes do for that one.
        QVERIFY(FaxFixture::writeFaxTiff(page));
        LineSession session;
        session.setTag(QStringLiteral("Index 1"));
        SimLines::answeringScript(session.script(), 1, 1);
        DefaultScripts::fillFaxScript(session.script(), QStringLiteral("1"));
        // The fax device setting must name this session's line, and it is written before the line
        // is connected.
        Settings::write(
            QStringLiteral("settings"), QStringLiteral("faxdevice"), session.script().LineDevice.AddressName);
        // The send time lies in the year 2000, so the fax is due whenever the test runs.
        FaxQueueRow sending = rowOf({ "Ann ", "", "pending", "2000", "1", "1", "0", "0" });
        sending.attachments = page + QStringLiteral("+ ");
        sending.total_tries = 3;
        sending.fromname = QStringLiteral("Ann Lee");
        FaxQueueRow other = rowOf({ "Bob ", "", "send ok", "2000", "1", "1", "0", "0" });
        other.attachments = folder.path(QStringLiteral("faxout/zrf2.tif")) + QStringLiteral("+ ");
        insertRows({ sending, other });
        const qint32 sendingId = queuedRows().first().faxid;
        // The same call connects the line here and disconnects it at the end of the test.
        session.lineControl().Connect_Disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(session.isActive(), 10000);
        // The timer is fired by hand so that the test need not wait for its interval. The checks
        // that follow make sure the deletion really happens in the middle of a send.
        session.timers().FaxSendTimer->fire();
        QCOMPARE(session.callState(), qint32(StateFaxSending));
        QVERIFY(FaxLine::isBeingSent(sendingId));

        FaxSendLog log;
        // "pending" sorts before "send ok", so row 0 is Ann, being sent, and row 1 is Bob.
        selectRows(log, { 0, 1 });
        Msg::Hook::setNextAnswer(Msg::Yes);
        log.mDelete_Click();
        // One question covers both rows, and the refusal comes as a second message after it; it
        // does not stop the deletion of the other row.
        QCOMPARE(
            Msg::Hook::shownTexts(), QStringList({ "Are You Sure?", "A fax that is being sent now was not deleted." }));
        QCOMPARE(column(log, 1), QStringList({ "Ann" }));
        QVERIFY(QFile::exists(page));
        QVERIFY(!QFile::exists(folder.path(QStringLiteral("faxout/zrf2.tif"))));

        QTRY_COMPARE_WITH_TIMEOUT(Tel::SimDriver::log().faxResults.size(), 1, 20000);
        // The driver's result comes before the session has finished with the call. Waiting until
        // it is ready for the next call makes sure the outcome is in the queue before it is read.
        QTRY_VERIFY_WITH_TIMEOUT(session.isWaitingForCall(), 20000);
        const QList<FaxQueueRow> left = queuedRows();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().current_status, QStringLiteral("send ok"));
        session.lineControl().Connect_Disconnect();
    }

    // On a workstation the list shows tempfaxes and offers no Delete or Resubmit; an empty
    // list does nothing; a fax.mdb that cannot be read says why.
    void workstation()
    {
        ProgramFolderFixture fixture(1);
        QVERIFY(createMissingDatabases());
        FaxSendLog log;
        QVERIFY(!log.mDelete->isEnabled() && !log.mResubmit->isEnabled() && log.mView->isEnabled());
        QCOMPARE(log.FaxList->topLevelItemCount(), 0);
        // The click hits the same spot as in rowTexts, where rows exist and the menu opens; the
        // empty list makes the difference.
        QVERIFY(!rightReleasePopsUp(log));
        log.mView_Click();
        // With nothing selected not even the "Are You Sure?" question may come up, which the check
        // for no messages covers.
        log.mDelete_Click();
        QVERIFY(Msg::Hook::shownTexts().isEmpty());

        // A fax.mdb that is no database: its reason, and an empty list.
        fixture.writeFile(QStringLiteral("fax.mdb"), QByteArray(4096, 'x'));
        // A second window is needed because the file is read when the log is opened; the first one
        // read the good database.
        FaxSendLog unreadable;
        QCOMPARE(unreadable.FaxList->topLevelItemCount(), 0);
        QCOMPARE(Msg::Hook::shownTexts().size(), 1);
        // The fixed part is 31 characters long, so a size above 32 demands that a reason of at
        // least two characters follows. Its wording belongs to the database and is not compared.
        QVERIFY2(Msg::Hook::shownTexts().first().startsWith(QStringLiteral("The fax log could not be read: "))
                && Msg::Hook::shownTexts().first().size() > 32,
            qPrintable(Msg::Hook::shownTexts().first()));
    }
};

// Generates main() with a QApplication, which the widgets need. The include after it brings in the
// moc output, required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestFaxSendLog)
#include "tst_fax_send_log.moc"
