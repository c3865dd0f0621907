// The operator follows a fax being sent and the queue keeps its outcome. The sending
// control's events are raised by hand on a line window that owns slot 1; the queue row is
// read back from fax.mdb.

#include "support/fixture.h"
#include "support/session_watch.h"
#include "support/sim_lines.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "editor/script_editor.h"
#include "fax/engine/fax_controls.h"
#include "line/line_slots.h"
#include "line_window/line_window.h"
#include "line_window/status_display.h"
#include "widgets/forms.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

using Fax::EngineControl;
using Fax::FaxStatus;
using SimLines::address;

namespace {

// The tests' own named connection to fax.mdb. queueRow() and row() open it by this name, and the
// destructor closes it.
const QString kQueue = QStringLiteral("sendeventstest");

// Stands in for a running send: the constructor makes the fax controls, opens an answering window
// and ties slot 1 to it, then status() and completion() emit the control's signals directly. No
// fax is dialled, so a test decides each code, text and page count itself. What came of an event
// is read back through panel(), button() and row().
struct SendEvents {
    explicit SendEvents(int edition)
        : lines(edition, address("Modem A", "unimdm.tsp", 3))
    {
        FaxControls::create();
        window = &lines.answeringWindow(1, 1, 1);
        told = std::make_unique<SessionWatch>(window->session());
        // An event carries only the slot number, and this tag is what links slot 1 to the window.
        // Tests clear or change it to raise events that have no window to go to.
        gLineSlots[1].OwnerTag = window->Tag();
        control = FaxControls::senditMan(1);
        // The dialing text is built from this property, not from the event, so a case expecting
        // "Dialing 9,5550199" gets its number here.
        control->setProperty(EngineControl::NumberToDial, QStringLiteral("9,5550199"));
    }
    // The body runs before the members are destroyed, so the queue connection, the dialer and the
    // controls go while the lines still exist. The clock is global and is reset here, otherwise
    // the fixed time of one test would carry over into the next.
    ~SendEvents()
    {
        Db::close(kQueue);
        unloadForm<DialerForm>();
        FaxControls::destroy();
        Conv::setClock({});
    }

    // With no page done of three, a text that names a page has to read "Page 1 of 3": the page
    // shown is the one after those done.
    void status(int code, const QString &text)
    {
        FaxStatus fax;
        fax.statusCode = code;
        fax.statusText = text;
        fax.pageCount = 3;
        fax.pagesDone = 0;
        emit control->status(1, fax);
    }
    // The default text matches no expected wording. A test that passes only code 0 and then sees
    // "Send Ok" therefore shows that the wording came from the code.
    void completion(int code, const QString &text = QStringLiteral("as received"))
    {
        FaxStatus fax;
        fax.completionCode = code;
        fax.completionText = text;
        fax.pageCount = 3;
        fax.pagesDone = 2; // what the far end confirmed: the row counts these
        emit control->completion(1, fax);
    }
    // A queue row with the attempts made and allowed; gSendFaxId[1] becomes its faxid.
    void queueRow(int lastTry, int totalTries)
    {
        const QSqlDatabase db = Db::open(kQueue, Db::faxPath());
        // send_hour is filled and the a_send_ columns are left NULL, so a test can tell which of
        // the two a retry writes.
        QVERIFY(Db::exec(db,
            QStringLiteral("INSERT INTO faxes (tofax, last_try, total_tries, send_hour, current_status) "
                           "VALUES ('5550199', ?, ?, '7', 'queued')"),
            { lastTry, totalTries }));
        gSendFaxId[1] = Db::scalar(db, QStringLiteral("SELECT max(faxid) FROM faxes")).toInt();
    }
    // The values come in the order last_try, current_status, pages, the five parts of the next
    // attempt's time, then send_hour. A NULL column reads as an empty string, and a missing row
    // gives an empty list.
    QStringList row() const
    {
        QSqlQuery query = Db::select(Db::open(kQueue, Db::faxPath()),
            QStringLiteral("SELECT last_try, current_status, pages, a_send_hour, a_send_minutes, a_send_day, "
                           "a_send_month, a_send_year, send_hour FROM faxes WHERE faxid = ?"),
            { gSendFaxId[1] });
        QStringList values;
        if (query.next()) {
            for (int column = 0; column < 9; ++column)
                values << query.value(column).toString();
        }
        return values;
    }
    // What the window shows once it painted: the session's last word on the panel, else the
    // window's first text.
    QString panel(const char *key) const
    {
        const QString shown = window->statusDisplay().panel(QString::fromLatin1(key))->text();
        // Any key other than "status" selects the caller panel. The label's own text counts only
        // while the session has said nothing about that panel.
        return told->panels.value(qstrcmp(key, "status") == 0 ? PanelStatus : PanelCaller, shown);
    }
    QAction *button(const char *key) const { return window->editor().button(QString::fromLatin1(key)); }

    // Declared first and so destroyed last: the session watch below it goes before the lines whose
    // window it watches.
    SimLines::Lines lines;
    ScriptFrm *window = nullptr;
    std::unique_ptr<SessionWatch> told;
    EngineControl *control = nullptr;
};

} // namespace

// Qt Test runs each private slot as a test of its own. Each one builds a new SendEvents, so slot,
// window and controls are set up afresh.
class TestFaxSendEvents : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Known beginnings are matched in any case and get the page count put in, while what follows
    // the match is kept: "Sending page, 9600 bps" becomes "Sending Page 1 of 3, 9600 bps". "end of
    // pag" is one letter short of a match, so it passes through as it came.
    void statusTextsFollowThePrefixTable()
    {
        SendEvents events(5);
        DialerForm *dialer = form<DialerForm>();
        const struct {
            const char *text;
            const char *panel;
        } cases[] = {
            { "Sending Fax Page..", "Status: Sending Fax Page 1 of 3" },
            { "Sending page, 9600 bps", "Status: Sending Page 1 of 3, 9600 bps" },
            { "END OF PAGE", "Status: End Of Page 1 of 3" },
            { "end of pag", "Status: end of pag" },
            { "Waiting to connect", "Status: Dialing 9,5550199" },
            { "Training at 14400", "Status: Training at 14400" },
        };
        for (const auto &row : cases) {
            events.status(7, QString::fromLatin1(row.text));
            QCOMPARE(events.panel("status"), QString::fromLatin1(row.panel));
            // The dialer shows the same text without the panel's prefix; mid(8) cuts off the eight
            // characters of "Status: ".
            QCOMPARE(dialer->DialStatus->text(), QString::fromLatin1(row.panel).mid(8));
        }
        // Code 7 changes texts only. Even the row that reads "Dialing" leaves the dial button and
        // the connect button as they were; the next test raises code 5, which does switch them.
        QCOMPARE(dialer->DialHangupButton->property("tag").toString(), QStringLiteral("Dial"));
        QVERIFY(events.button("connect_disconnect")->text() != QStringLiteral("Cancel Fax"));
    }

    void dialingTurnsTheCancelEntriesOn()
    {
        SendEvents events(5);
        DialerForm *dialer = form<DialerForm>();
        // Without a number the text still ends in the space that would come before it, hence
        // "Dialing " below.
        events.control->setProperty(EngineControl::NumberToDial, QString());
        events.status(5, QStringLiteral("Dialing"));
        QCOMPARE(events.panel("status"), QStringLiteral("Status: Dialing "));
        QCOMPARE(dialer->DialStatus->text(), QStringLiteral("Dialing "));
        QCOMPARE(events.button("connect_disconnect")->text(), QStringLiteral("Cancel Fax"));
        QVERIFY(events.button("lcancelfax")->isEnabled());
        QVERIFY(!events.button("lstopcall")->isEnabled());
        QCOMPARE(dialer->DialHangupButton->property("tag").toString(), QStringLiteral("sendfax"));
        QCOMPARE(dialer->DialHangupButton->property("imageKey").toString(), QStringLiteral("hangup"));
        QCOMPARE(dialer->DialHangupButton->text(), QStringLiteral("Cancel Fax"));
        QVERIFY(dialer->toolbarButton(QStringLiteral("cancelfax"))->isEnabled());

        // With the dialer switched off the line window goes on following the fax, but the dialer
        // keeps its last text, and its cancel entries stay on even after the completion.
        gDialerWindowEnabled = kFalse;
        events.status(7, QStringLiteral("END OF PAGE"));
        QCOMPARE(events.panel("status"), QStringLiteral("Status: End Of Page 1 of 3"));
        QCOMPARE(dialer->DialStatus->text(), QStringLiteral("Dialing "));
        events.completion(0);
        QCOMPARE(dialer->DialHangupButton->property("tag").toString(), QStringLiteral("sendfax"));
        QVERIFY(dialer->toolbarButton(QStringLiteral("cancelfax"))->isEnabled());

        // With no owner the event reaches no window, so the panel still shows the outcome of the
        // completion above.
        gLineSlots[1].OwnerTag.clear();
        events.status(7, QStringLiteral("Sending Fax Page.."));
        QCOMPARE(events.panel("status"), QStringLiteral("Status: Send Ok"));
    }

    // Control characters are dropped wherever they stand, and blanks only at the ends. In the
    // second case the tab, CR, LF and escape go while the space before the 2 stays, giving "REMOTE
    // 2". A blank or null identifier leaves just the label.
    void theRemoteIdentifierIsTrimmed()
    {
        SendEvents events(5);
        DialerForm *dialer = form<DialerForm>();
        const struct {
            QString remote;
            QString panel;
            QString dialer;
        } cases[] = {
            { QStringLiteral("  REMOTE 1  "), QStringLiteral("Remote ID: REMOTE 1"),
                QStringLiteral("Rem.ID: REMOTE 1") },
            { QStringLiteral("\tREMOTE\r\n 2\x1b"), QStringLiteral("Remote ID: REMOTE 2"),
                QStringLiteral("Rem.ID: REMOTE 2") },
            { QStringLiteral("   "), QStringLiteral("Remote ID: "), QStringLiteral("Rem.ID: ") },
            { QString(), QStringLiteral("Remote ID: "), QStringLiteral("Rem.ID: ") },
        };
        for (const auto &row : cases) {
            FaxStatus fax;
            fax.remoteIdentifier = row.remote;
            emit events.control->remoteIdentifier(1, fax);
            QCOMPARE(events.panel("callerid"), row.panel);
            QCOMPARE(dialer->NumberToDial->toPlainText(), row.dialer);
        }
    }

    // The outcome by code and attempts, the ending attempt counted in the row as its start
    // left it; a retry is due one minute later, across the year.
    void theCompletionKeepsTheOutcomeInTheQueueRow()
    {
        SendEvents events(4);
        // One minute after this time is 00:00:30 on 1 January 2027, so minute, hour, day, month
        // and year all have to change. nextMinute lists them in the order row() reads them.
        Conv::setClock([] { return QDateTime(QDate(2026, 12, 31), QTime(23, 59, 30)); });
        const QStringList unchanged = { QString(), QString(), QString(), QString(), QString() };
        const QStringList nextMinute = { QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"),
            QStringLiteral("1"), QStringLiteral("2027") };
        // A row is closed by raising last_try to total_tries, as success (1 to 4), cancelling
        // (code 14) and unusable pages (code 1001) do. Other failures leave last_try alone and
        // retry while tries remain. The retry text counts retries, not tries: 2 of 4 tries reads
        // "retry 2 of 3", and a row allowed one try fails at once. Codes 1 and 13 replace the
        // event's text with fixed wording, 105 keeps it, and 1001 uses fixed wording only when the
        // text is empty.
        const struct {
            int code;
            QString text;
            int lastTry;
            int totalTries;
            QString lastTryAfter;
            QString status;
            bool retry;
            QString panel;
        } cases[] = {
            { 0, QStringLiteral("OK"), 1, 4, QStringLiteral("4"), QStringLiteral("send ok"), false,
                QStringLiteral("Status: Send Ok") },
            { 13, QStringLiteral("no carrier"), 2, 4, QStringLiteral("2"),
                QStringLiteral("retry 2 of 3, Could not connect to remote fax machine"), true,
                QStringLiteral("Status: Could not connect to remote fax machine") },
            { 1, QStringLiteral("ERROR"), 4, 4, QStringLiteral("4"),
                QStringLiteral("send failed,Command was not acknowledged with OK"), false,
                QStringLiteral("Status: Command was not acknowledged with OK") },
            { 13, QStringLiteral("no carrier"), 1, 1, QStringLiteral("1"),
                QStringLiteral("send failed,Could not connect to remote fax machine"), false,
                QStringLiteral("Status: Could not connect to remote fax machine") },
            { 14, QStringLiteral("Cancelled by the operator"), 2, 4, QStringLiteral("4"),
                QStringLiteral("Cancelled by the operator"), false,
                QStringLiteral("Status: Cancelled by the operator") },
            { 105, QStringLiteral("Unexpected message"), 1, 3, QStringLiteral("1"),
                QStringLiteral("retry 1 of 2, Unexpected message"), true,
                QStringLiteral("Status: Unexpected message") },
            // Pages that cannot be made close the row at once, with the reason the pages gave.
            { 1001, QStringLiteral("page 1 of zrf2.tif cannot be read"), 1, 3, QStringLiteral("3"),
                QStringLiteral("send failed,page 1 of zrf2.tif cannot be read"), false,
                QStringLiteral("Status: page 1 of zrf2.tif cannot be read") },
            { 1001, QString(), 1, 3, QStringLiteral("3"),
                QStringLiteral("send failed,Could not Load Import Library for image"), false,
                QStringLiteral("Status: Could not Load Import Library for image") },
            { 105, QStringLiteral("Can't say 'hello'; \"bye\""), 3, 3, QStringLiteral("3"),
                QStringLiteral("send failed,Can't say 'hello'; \"bye\""), false,
                QStringLiteral("Status: Can't say 'hello'; \"bye\"") },
        };
        for (const auto &row : cases) {
            events.queueRow(row.lastTry, row.totalTries);
            // Switched off before each case, so finding it enabled afterwards shows that this
            // completion started it.
            events.window->RestartTimer->setEnabled(false);
            events.completion(row.code, row.text);
            // Pages is 2 in every case, the pages done and not the 3 of the fax. send_hour keeps
            // its 7 even when a retry is set.
            const QStringList expected = QStringList { row.lastTryAfter, row.status, QStringLiteral("2") }
                + (row.retry ? nextMinute : unchanged) + QStringList { QStringLiteral("7") };
            QCOMPARE(events.row(), expected);
            QCOMPARE(events.panel("status"), row.panel);
            QVERIFY(events.window->RestartTimer->Enabled());
            QCOMPARE(events.button("connect_disconnect")->text(), QStringLiteral("Active"));
        }
    }

    // No row: nothing to update, yet the window ends the call. No owner: the row only.
    void aMissingRowOrWindowStopsNothingElse()
    {
        SendEvents events(4);
        events.queueRow(1, 2);
        const int faxId = gSendFaxId[1];
        // An id that no row has. The real id is put back before row() is called, to show that the
        // queued row was not touched.
        gSendFaxId[1] = faxId + 100;
        events.completion(0);
        QCOMPARE(events.panel("status"), QStringLiteral("Status: Send Ok"));
        QVERIFY(events.window->RestartTimer->Enabled());
        gSendFaxId[1] = faxId;
        QCOMPARE(events.row().mid(0, 2), QStringList({ QStringLiteral("1"), QStringLiteral("queued") }));

        events.window->RestartTimer->setEnabled(false);
        // panel() has two sources, the label and the words the watch kept. Both are emptied, or
        // the "Send Ok" from the first half would hide whether the second completion wrote to the
        // window.
        events.window->statusDisplay().panel(QStringLiteral("status"))->clear();
        events.told->panels.remove(PanelStatus);
        // A tag other than the window's, so the completion finds the row but not this window. With
        // 1 of 2 tries made, the row then reads "retry 1 of 1".
        gLineSlots[1].OwnerTag = QStringLiteral("Index 9");
        events.completion(1, QStringLiteral("ERROR"));
        QCOMPARE(events.row().mid(0, 2),
            QStringList({ QStringLiteral("1"), QStringLiteral("retry 1 of 1, Command was not acknowledged with OK") }));
        QVERIFY(events.panel("status").isEmpty());
        QVERIFY(!events.window->RestartTimer->Enabled());
    }
};

QTEST_MAIN(TestFaxSendEvents)
#include "tst_fax_send_events.moc"
