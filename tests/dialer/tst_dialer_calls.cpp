// Calls through the dialer window: its own calls on a simulated voice modem with the statuses
// each far-end fate shows, the busy window that tells a busy line from a hang-up, picking up
// and ending a line window's call, and the statuses the lines report.

#include "core/app_state.h"
#include "core/port_record.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/chat_boxes.h"
#include "dialer/dialer_form.h"
#include "dialer/dialer_ring.h"
#include "line_window/line_window.h"
#include "phonebook/phone_book_table.h"
#include "platform/telephony/sim_driver.h"
#include "support/dialer_station.h"
#include "support/sim_lines.h"
#include "telephony/call_media.h"
#include "telephony/user_user_info.h"
#include "widgets/message_box.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Tel;
using DialerStation::Station;

namespace {

const QString kNumber = QStringLiteral("5550166");
const int kWaitMs = 20000;
// Used both ways: report() sends it as a line's report, and the tests expect it as the idle text
// the window shows.
const QString kWaiting = QStringLiteral("Waiting for Incoming Call");
const QString kRefused = QStringLiteral(
    "Could not Dial Number\nCheck if the modem is not in use by another application or if it switched on");

QByteArray modemLine()
{
    return DialerStation::modemAddress("Modem A", 3);
}

// The tone has to stay short: ipRingAndScreening() waits only 400 ms to get past its end and hear
// it loop.
void writeRingFile(ProgramFolderFixture &folder)
{
    folder.writeFile(QStringLiteral("uservox/default/ring.wav"), SimLines::waveFile(SimLines::toneSamples(800, 3)));
}

// A QVERIFY in a helper returns from the helper alone: a failed insert marks the test as failed,
// but the calling test runs on. The handle is what the screening matches against a reported
// directory id.
void addPhoneBookEntry(const QString &handle, const QString &salutation, const QString &first, const QString &last)
{
    PhoneBook::PhoneEntry entry;
    entry[PhoneBook::Field::Handle] = handle;
    entry[PhoneBook::Field::Salutation] = salutation;
    entry[PhoneBook::Field::FirstName] = first;
    entry[PhoneBook::Field::LastName] = last;
    PhoneBook::PhoneBookFile phoneBook;
    QVERIFY(phoneBook.insert(entry));
}

// The tags differ in case and the first name is padded with blanks, so an expected "Mr Trudy"
// holds only if the reader ignores the case and trims the value. The three names go into one arg()
// call, so a percent sign in a name is not taken for a placeholder.
QString identityRecord(const QString &salutation, const QString &first, const QString &last)
{
    return QStringLiteral("<SALUTATION>%1</SALUTATION><firstname> %2 </firstname><LASTNAME>%3</LASTNAME>")
        .arg(salutation, first, last);
}

} // namespace

// The window is driven in three ways: by calls on the simulated driver, by line windows that
// answer, and by reports or events handed in directly. The first two need polled waits, while a
// report handed in has taken effect when it returns. Each test builds its own Station, so window
// state does not carry over and cleanup() has only a global to reset.
class TestDialerCalls : public QObject {
    Q_OBJECT
private:
    // Calls ChangeStatus() directly, with no line window or driver event behind it. The second
    // argument is the same filler each time, so no expectation may rest on it.
    void report(DialerForm &dialer, const QString &status, int port, const QString &callerId = QString(),
        const QString &callerName = QString(), const QString &directoryId = QString())
    {
        dialer.ChangeStatus(status, QStringLiteral("blub"), port, callerId, callerName, directoryId);
    }

private Q_SLOTS:
    // The flag is global and outlives the station, so it is cleared after each row, also one that
    // stopped at a failed check.
    void cleanup() { gDialerWindowEnabled = kFalse; }

    // Each far-end fate of the own call shows its statuses in order; the window returns to
    // dialling 800 ms after the call ends.
    void ownCallStatusesByFarEndFate_data()
    {
        // The rows list the statuses up to the closing waiting text, so they cover the return to
        // idle as well as the call itself.
        QTest::addColumn<int>("fate");
        QTest::addColumn<QStringList>("statuses");
        const QString dialing = QStringLiteral("Dialing: ") + kNumber;
        QTest::newRow("answered, ended by the operator")
            << int(SimDriver::Fate::Answer)
            << QStringList { dialing, QStringLiteral("Connected"), QStringLiteral("Disconnected"), kWaiting };
        QTest::newRow("busy: the modem connects, then hears busy")
            << int(SimDriver::Fate::Busy)
            << QStringList { dialing, QStringLiteral("Connected"), QStringLiteral("Disconnected, Line Busy"),
                   kWaiting };
        QTest::newRow("no answer") << int(SimDriver::Fate::NoAnswer)
                                   << QStringList { dialing, QStringLiteral("Disconnected, No Answer"), kWaiting };
        QTest::newRow("rejected") << int(SimDriver::Fate::Rejected)
                                  << QStringList { dialing, QStringLiteral("Disconnected, Call Rejected"), kWaiting };
    }
    void ownCallStatusesByFarEndFate()
    {
        QFETCH(int, fate);
        QFETCH(QStringList, statuses);
        Station station(11, modemLine());
        SimDriver::setOutgoingFate(1, SimDriver::Fate(fate));
        station.dial(kNumber);
        // Right after the press the tag is still Dial. The change to Hangup comes through the
        // event loop, so the next check polls.
        QCOMPARE(station.buttonTag(), QStringLiteral("Dial"));
        QTRY_COMPARE_WITH_TIMEOUT(station.buttonTag(), QStringLiteral("Hangup"), kWaitMs);
        QCOMPARE(station.dialer().DialHangupButton->text(), QStringLiteral("Hangup"));
        // Waited for separately, because a tag of Hangup does not by itself promise that the
        // button takes a press.
        QTRY_VERIFY_WITH_TIMEOUT(station.buttonEnabled(), kWaitMs);
        QCOMPARE(SimDriver::log().dialled.size(), 1);
        QCOMPARE(SimDriver::log().dialled[0].destination, kNumber);
        QCOMPARE(station.dialer().NrOfCalls, 1);
        // Only an answered call needs the operator to end it. The disconnect is in the log as soon
        // as the press returns, so it is checked without a wait.
        if (SimDriver::Fate(fate) == SimDriver::Fate::Answer) {
            QTRY_VERIFY_WITH_TIMEOUT(station.statuses().contains(QStringLiteral("Connected")), kWaitMs);
            station.press();
            QCOMPARE(SimDriver::log().disconnects.size(), 1);
            QCOMPARE(SimDriver::log().disconnects[0].code, int(DC_NORMAL));
        }
        // The list is complete only with the waiting text, which comes after the delay that
        // follows the call's end. The checks below therefore see the window back at idle.
        QTRY_COMPARE_WITH_TIMEOUT(station.statuses(), statuses, kWaitMs);
        QCOMPARE(station.buttonTag(), QStringLiteral("Dial"));
        QCOMPARE(station.dialer().DialHangupButton->text(), QStringLiteral("Dial"));
        QVERIFY(station.buttonEnabled());
        QVERIFY(!station.dialer().ownCall().call());
        QCOMPARE(station.dialer().NrOfCalls, 0);
        // How the far end answers a call is told by statuses alone; a message box is kept for a
        // dial that could not start.
        QVERIFY(Msg::Hook::shownTexts().isEmpty());
    }

    // The line the own call ran on reports waiting in the same instant as the call's end: the
    // end reason stays shown until the window returns to dialling.
    void theEndReasonOutlastsTheLinesWaitingReport_data()
    {
        QTest::addColumn<int>("fate");
        QTest::addColumn<QString>("reason");
        QTest::newRow("busy") << int(SimDriver::Fate::Busy) << QStringLiteral("Disconnected, Line Busy");
        QTest::newRow("rejected") << int(SimDriver::Fate::Rejected) << QStringLiteral("Disconnected, Call Rejected");
    }
    void theEndReasonOutlastsTheLinesWaitingReport()
    {
        QFETCH(int, fate);
        QFETCH(QString, reason);
        Station station(11, modemLine());
        SimDriver::setOutgoingFate(1, SimDriver::Fate(fate));
        DialerForm &dialer = station.dialer();
        bool reported = false;
        // The slot sees every status the window shows and acts only on the row's reason. The
        // dialling and connected texts before it, and the waiting text after it, return at once.
        connect(&dialer, &DialerForm::dialStatusShown, this, [&](const QString &text) {
            if (text != reason)
                return;
            // The slot runs while the window is still showing the reason. Queuing the report lets
            // that code finish first, so ChangeStatus() is not entered from within it.
            QMetaObject::invokeMethod(
                this,
                [&] {
                    report(dialer, kWaiting, gDialerPort);
                    reported = true;
                },
                Qt::QueuedConnection);
        });
        station.dial(kNumber);
        QTRY_VERIFY_WITH_TIMEOUT(reported, kWaitMs);
        // With the timer still running, the report is known to have come inside the delay. An
        // unchanged last status then means that the window held the report back, and not that the
        // report came too late to matter.
        QVERIFY(dialer.RelaxTimer->Enabled());
        QCOMPARE(station.statuses().last(), reason);
        QTRY_COMPARE_WITH_TIMEOUT(station.statuses().value(station.statuses().size() - 1), kWaiting, kWaitMs);
        // Exactly one waiting text: the line's report added none and the timer added one. The list
        // therefore ends with the reason, then waiting.
        QCOMPARE(station.statuses().count(kWaiting), 1);
        QCOMPARE(station.statuses().at(station.statuses().size() - 2), reason);
    }

    // A line of the same device back to waiting while the dialer's own call lasts leaves the
    // hang-up in place.
    void lineWaitingDuringOwnCallKeepsTheHangUp()
    {
        // No fate is set, so this test leans on the driver's default being one that reaches the
        // connected state.
        Station station(11, modemLine());
        station.dial(kNumber);
        QTRY_VERIFY_WITH_TIMEOUT(station.statuses().contains(QStringLiteral("Connected")), kWaitMs);
        // The report names the dialer's own port, so it cannot be dropped as another line's. It is
        // the own call still in progress that must keep the tag and the number in place.
        report(station.dialer(), kWaiting, gDialerPort);
        QCOMPARE(station.buttonTag(), QStringLiteral("Hangup"));
        QCOMPARE(station.numberBox(), kNumber);
        station.press();
        QCOMPARE(SimDriver::log().disconnects.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(station.buttonTag(), QStringLiteral("Dial"), kWaitMs);
    }

    // A connect the line refuses: the two-line message, no status, and the idle button.
    void refusedDialReturnsToIdle()
    {
        Station station(11, modemLine());
        SimDriver::setOutgoingFate(1, SimDriver::Fate::Refused);
        station.dial(kNumber);
        // Polled, because the refusal is shown through the event loop. Comparing the whole list
        // also catches a second message.
        QTRY_COMPARE_WITH_TIMEOUT(Msg::Hook::shownTexts(), QStringList { kRefused }, kWaitMs);
        QCOMPARE(Msg::Hook::shown().first().icon, Msg::Information);
        QCOMPARE(station.buttonTag(), QStringLiteral("Dial"));
        QVERIFY(station.buttonEnabled());
        // Not even the "Dialing:" text may have been shown, so that status must wait until the
        // line has taken the connect.
        QVERIFY(station.statuses().isEmpty());
        QVERIFY(!station.dialer().ownCall().call());
        QCOMPARE(station.dialer().NrOfCalls, 0);
    }

    // Each row breaks one condition. "abc" holds nothing dialable and counts as no number, edition
    // 7 words the same gap as a missing computer, and port 0 stands for no device. The last row
    // has a valid number, so only the port can stop it.
    void dialWithoutNumberOrDevice_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("no number") << 11 << QString() << 1
                                   << QStringLiteral("You need to enter a phone number to dial");
        QTest::newRow("letters only") << 11 << QStringLiteral("abc") << 1
                                      << QStringLiteral("You need to enter a phone number to dial");
        QTest::newRow("no computer") << 7 << QString() << 1 << QStringLiteral("You need to select a computer to dial");
        QTest::newRow("no device") << 11 << kNumber << 0 << QStringLiteral("You need to select a TAPI device to dial");
    }
    void dialWithoutNumberOrDevice()
    {
        QFETCH(int, edition);
        QFETCH(QString, number);
        QFETCH(int, port);
        QFETCH(QString, message);
        Station station(edition, modemLine());
        // Set after the station is built, so that the row's port is the one the press finds.
        gDialerPort = qint16(port);
        station.dial(number);
        // Compared at once: these checks run within the press itself, unlike a refusal by the
        // line, which has to be waited for.
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { message });
        QVERIFY(station.buttonEnabled());
        QCOMPARE(station.buttonTag(), QStringLiteral("Dial"));
        // A dial queued in spite of the message would reach the log only once the posted events
        // have run.
        QVERIFY(waitForPostedEvents());
        QVERIFY(SimDriver::log().dialled.isEmpty());
    }

    // Outside the IP editions the press reduces the box to its dialable characters first, so
    // the digits of a second line are dialled too.
    void pressDialsTheDialableCharacters()
    {
        Station station(11, modemLine());
        station.dial(QStringLiteral("(555) 01-66\nFlat 2"));
        QTRY_COMPARE_WITH_TIMEOUT(SimDriver::log().dialled.size(), 1, kWaitMs);
        // Parentheses, blanks, the line break and the letters go, and the hyphen stays: "(555)
        // 01-66" gives "55501-66", and "Flat 2" adds the 2.
        QCOMPARE(SimDriver::log().dialled[0].destination, QStringLiteral("55501-662"));
        // The reduced text is written back to the box, so the operator sees what was dialled.
        QCOMPARE(station.numberBox(), QStringLiteral("55501-662"));
    }

    // A modem hears a far-end hang-up as busy: within settings/busy seconds of the connected
    // state it reads as a busy line, later as the far end's hang-up.
    void farEndHangUpByTimeSinceConnected_data()
    {
        QTest::addColumn<qint64>("hangUpAfterMs");
        QTest::addColumn<bool>("busyWindowOver");
        QTest::addColumn<QString>("status");
        // The modem notices the hang-up 300 ms after it, so the busy cause comes at 1.3 s, and
        // after the busy window in the second row.
        QTest::newRow("within the busy window") << qint64(1000) << false << QStringLiteral("Disconnected, Line Busy");
        QTest::newRow("after the busy window") << qint64(4000) << true << QStringLiteral("Disconnected, Hangup");
    }
    void farEndHangUpByTimeSinceConnected()
    {
        QFETCH(qint64, hangUpAfterMs);
        QFETCH(bool, busyWindowOver);
        QFETCH(QString, status);
        Station station(11, modemLine(), 4);
        // The window already exists, so the timer gets its 5000 ms directly, to match the 5
        // seconds written to the settings.
        Settings::write(QStringLiteral("settings"), QStringLiteral("busy"), QStringLiteral("5"));
        station.dialer().BusyOrHangupTimer->setInterval(5000);
        // Minus one stands for not yet connected, which lets the wait below test for zero or more.
        qint64 connectedAtMs = -1;
        // The time is taken in the slot, at the moment the status is shown. Polling for the text
        // would notice it later and shift the hang-up towards the end of the busy window.
        connect(&station.dialer(), &DialerForm::dialStatusShown, this, [&connectedAtMs](const QString &text) {
            if (text == u"Connected")
                connectedAtMs = SimDriver::nowMs();
        });
        station.dial(kNumber);
        QTRY_VERIFY_WITH_TIMEOUT(connectedAtMs >= 0, kWaitMs);
        QVERIFY(station.dialer().BusyOrHangupTimer->Enabled());
        // Both readings come from the driver's clock, so the distance is measured in the same time
        // the driver uses for the call.
        QTRY_VERIFY_WITH_TIMEOUT(SimDriver::nowMs() >= connectedAtMs + hangUpAfterMs, kWaitMs);
        // As a number 4000 lies under the 5000 ms set on the timer, so it cannot put the hang-up
        // past the window by itself. Waiting for the timer to stop does.
        if (busyWindowOver)
            QTRY_VERIFY_WITH_TIMEOUT(!station.dialer().BusyOrHangupTimer->Enabled(), kWaitMs);
        SimDriver::hangUp(station.dialer().ownCall().call());
        QTRY_VERIFY_WITH_TIMEOUT(station.statuses().contains(kWaiting), kWaitMs);
        // The waiting text is the last entry by now, so the reason is the one before it.
        QCOMPARE(station.statuses().at(station.statuses().size() - 2), status);
    }

    // The disconnect causes the own call's event can carry, and what each shows.
    void disconnectCauses_data()
    {
        // The justConnected flag decides the busy cause: set, it reads as a busy line; clear, as a
        // hang-up. Cause 8 has no text of its own and falls back to the plain "Disconnected", even
        // with the flag set.
        QTest::addColumn<int>("cause");
        QTest::addColumn<bool>("justConnected");
        QTest::addColumn<QString>("status");
        QTest::newRow("busy after dial") << int(CEC_DISCONNECT_BUSY) << true
                                         << QStringLiteral("Disconnected, Line Busy");
        QTest::newRow("busy before any connected")
            << int(CEC_DISCONNECT_BUSY) << false << QStringLiteral("Disconnected, Hangup");
        QTest::newRow("bad address") << int(CEC_DISCONNECT_BADADDRESS) << false
                                     << QStringLiteral("Disconnected, Incorrect Number");
        QTest::newRow("cancelled") << int(CEC_DISCONNECT_CANCELLED) << false
                                   << QStringLiteral("Disconnected, Call Cancelled");
        QTest::newRow("failed") << int(CEC_DISCONNECT_FAILED) << false << QStringLiteral("Disconnected, Call Failed");
        QTest::newRow("normal") << int(CEC_DISCONNECT_NORMAL) << false << QStringLiteral("Disconnected");
        QTest::newRow("cause 8") << 8 << true << QStringLiteral("Disconnected");
    }
    void disconnectCauses()
    {
        QFETCH(int, cause);
        QFETCH(bool, justConnected);
        QFETCH(QString, status);
        Station station(11, modemLine());
        // Set by hand in place of a real connect, so that the flag and the cause can be combined
        // freely.
        station.dialer().state.JustConnected = justConnected ? 1 : 0;
        // Only the code, the state and the cause are filled in, and nothing was dialled. The
        // handler must therefore show the reason without relying on a held call. This also reaches
        // causes that the fates used above do not bring.
        Event disconnected;
        disconnected.code = TE_CALLSTATE;
        disconnected.callState = CS_DISCONNECTED;
        disconnected.cause = cause;
        station.dialer().ownCall().gobjTapiWithEvents_Event(TE_CALLSTATE, disconnected);
        QCOMPARE(station.statuses(), QStringList { status });
        QCOMPARE(station.buttonTag(), QStringLiteral("Dial"));
        // The tag is back to Dial at once, but the button stays disabled until the timer has run,
        // so no new dial can start while the reason is shown.
        QVERIFY(!station.buttonEnabled());
        QVERIFY(station.dialer().RelaxTimer->Enabled());
        // Fired by hand to skip the delay. Its handler is what enables the button and brings the
        // waiting text back.
        station.dialer().RelaxTimer->fire();
        QVERIFY(station.buttonEnabled());
        QCOMPARE(station.status(), kWaiting);
    }

    // The operator picks up the line window's ringing call: the window answers, hands the
    // call over, and the next press runs the script's hang-up.
    void pickUpAndHangUpTheLineWindowsCall()
    {
        Station station(4, modemLine());
        ScriptFrm &line = station.lines().answeringWindow(1, 1, 20);
        SimLines::leaveMessage(line.script(), QStringLiteral("100"), false);
        // Activated in a statement of its own, so that the message texts joined for the failure
        // note are read after the attempt. An inactive line would not answer the ring below.
        const bool active = SimLines::Lines::activate(line);
        QVERIFY2(active, qPrintable(Msg::Hook::shownTexts().join(u'|')));
        const CallPtr call = SimDriver::ring(1, QStringLiteral("5551234"), QStringLiteral("Carol"));
        QVERIFY(call);
        QTRY_COMPARE_WITH_TIMEOUT(station.buttonTag(), QStringLiteral("Pickup"), kWaitMs);
        QCOMPARE(station.numberBox(), QStringLiteral("5551234\nCarol"));
        // Only the end is compared, as the ring count in front of it depends on how many rings
        // have been reported by now.
        QVERIFY(station.status().endsWith(QStringLiteral(" - CID: 5551234")));
        station.press();
        // The press only starts the pick-up. The button stays disabled until the line window has
        // answered and handed the call over, which keeps a second press out.
        QVERIFY(!station.buttonEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(station.buttonTag(), QStringLiteral("Hangup"), kWaitMs);
        QVERIFY(station.buttonEnabled());
        QCOMPARE(call->state(), int(CS_CONNECTED));
        // Names the line window whose call the operator now holds. The next press uses it to reach
        // that window's script instead of an own call.
        QCOMPARE(station.dialer().state.TalkWindowIndex(), 1);
        station.press();
        // The box is emptied within the press, while the disconnect is polled for, as the script
        // carries it out afterwards.
        QVERIFY(station.numberBox().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(call->state(), int(CS_DISCONNECTED), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(station.status(), kWaiting, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(station.buttonEnabled(), kWaitMs);
        QCOMPARE(station.buttonTag(), QStringLiteral("Dial"));
    }

    // With line window 1 closed, the operator takes over line 2's call: the chat and the
    // levels reach that call, and the hang-up ends it.
    void chatAndLevelsReachTheCallTakenOver()
    {
        Station station(
            7, SimLines::address("IP Line 1", "h323.tsp", 0) + SimLines::address("IP Line 2", "h323.tsp", 0));
        DialerForm &dialer = station.dialer();
        std::vector<std::unique_ptr<ScriptFrm>> &windows = station.lines().windows;
        for (const int line : { 1, 2 })
            SimLines::leaveMessage(
                station.lines().answeringWindow(line, line, 20).script(), QStringLiteral("100"), false);
        windows.erase(windows.begin());
        QCOMPARE(ScriptFrm::openWindows().size(), 1);
        // The edition runs one line at a time.
        QVERIFY2(SimLines::Lines::activate(*windows.front()), qPrintable(Msg::Hook::shownTexts().join(u'|')));
        // The table's entry number and the port index are separate numbers: the dialer's port has
        // to be the PortIndex held in the entry, not the 3 itself.
        gDialerPort = gPortTable[3].PortIndex;

        const CallPtr call = SimDriver::ring(2, QStringLiteral("10.0.0.7"));
        QVERIFY(call);
        QTRY_COMPARE_WITH_TIMEOUT(station.buttonTag(), QStringLiteral("Pickup"), kWaitMs);
        station.press();
        QTRY_COMPARE_WITH_TIMEOUT(call->state(), int(CS_CONNECTED), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(station.buttonEnabled(), kWaitMs);
        // This is the line's number, although the window is the only one open and stands at
        // position 0. Code that takes it for a position would miss the window.
        QCOMPARE(dialer.state.TalkWindowIndex(), 2);

        // Drops what answering the call may have logged, so that the exact checks below see only
        // the chat line and the one disconnect.
        SimDriver::clearLog();
        dialer.TextBoxIn->setPlainText(QStringLiteral("hello"));
        dialer.TransmitButton->click();
        QCOMPARE(
            SimDriver::log().userUserInfoSent, QList<QByteArray> { UserUserInfo::encodeChat(QStringLiteral("hello")) });
        // The history is RTF: \b0 ends the bold part before the text and \par closes the
        // paragraph. Comparing the end alone leaves open what stands before the colon.
        QVERIFY(dialer.state.ChatHistory.endsWith(QStringLiteral(":\\b0 hello\\par")));

        const TerminalPtr speaker = call->address()->defaultStaticTerminal(TAPIMEDIATYPE_AUDIO, TD_RENDER);
        QVERIFY(speaker);
        // The label shows the level as a number, and one click raises it by one: from 5, the
        // speaker must be set to terminalVolume(6). Reading the volume from the call's own
        // terminal proves that the change reached the call and not just the label.
        const int level = dialer.VolumeVolume->text().toInt();
        dialer.VolumeUpButton->click();
        QCOMPARE(speaker->volume(), CallMedia::terminalVolume(level + 1));

        station.press();
        QTRY_COMPARE_WITH_TIMEOUT(call->state(), int(CS_DISCONNECTED), kWaitMs);
        QCOMPARE(SimDriver::log().disconnects.size(), 1);
        QCOMPARE(SimDriver::log().disconnects[0].code, int(DC_NORMAL));
    }

    // Without a line window on the dialer's device a pick-up does nothing but disable the
    // button until that line's call ends.
    void pickUpWithoutLineWindow()
    {
        Station station(11, modemLine());
        // Only the window is told of a ring; no call stands behind it and no line window is open
        // to answer.
        report(station.dialer(), QStringLiteral("Ringing (1)"), gDialerPort, QStringLiteral("5551234"));
        QCOMPARE(station.buttonTag(), QStringLiteral("Pickup"));
        station.press();
        QVERIFY(!station.buttonEnabled());
        QCOMPARE(station.buttonTag(), QStringLiteral("Pickup"));
        QVERIFY(!station.dialer().ModemButton->isEnabled());
        // Waits longer than the 800 ms after which the window returns to dialling once an own call
        // has ended, so that delay must not free the button here.
        QVERIFY(waitPastTimers(1000));
        QVERIFY(!station.buttonEnabled());
    }

    // The statuses lines report, by edition.
    void reportsByEdition_data()
    {
        QTest::addColumn<int>("edition");
        // Each report: status text, port (0: another line's), caller ID, caller name.
        QTest::addColumn<QList<QStringList>>("reports");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("numberBox");
        QTest::addColumn<QString>("tag");
        QTest::newRow("2: another line's report is dropped")
            << 2 << QList<QStringList> { { "Off Hook", "0" } } << QString() << QString() << "Dial";
        QTest::newRow("5: every line is shown")
            << 5 << QList<QStringList> { { "Off Hook", "0" } } << "Off Hook" << QString() << "Dial";
        // The caller is left out of the status only: the number box still takes the number and the
        // name, and the button still offers the pick-up.
        QTest::newRow("2: a ring shows no caller ID")
            << 2 << QList<QStringList> { { "Ringing (1)", "1", "5551234", "Carol" } } << "Ringing (1)"
            << "5551234\nCarol"
            << "Pickup";
        // The two rings name different callers, which shows where each text comes from: the box
        // keeps the first caller, while the status is built anew from the latest report.
        QTest::newRow("11: the caller is taken once, the CID added each time")
            << 11
            << QList<QStringList> { { "Ringing (1)", "1", "5551234", "Carol" },
                   { "Ringing (2)", "1", "5559999", "Dave" } }
            << "Ringing (2) - CID: 5559999"
            << "5551234\nCarol"
            << "Pickup";
        QTest::newRow("11: no number and no name")
            << 11 << QList<QStringList> { { "Ringing (1)", "1", "", "" } } << "Ringing (1)"
            << "unknown caller"
            << "Pickup";
        // The first report has only three fields; the test adds the empty caller name.
        QTest::newRow("11: waiting resets the window")
            << 11 << QList<QStringList> { { "Ringing (1)", "1", "5551234" }, { "Waiting for Incoming Call", "1" } }
            << "Waiting for Incoming Call" << QString() << "Dial";
        // Edition 7 puts its own wording in place of the line's. The end of a call counts as idle
        // at once, and any text after "IN USE" is not shown.
        QTest::newRow("7: a busy disconnect shows waiting")
            << 7 << QList<QStringList> { { "Disconnected, Line Busy", "1" } } << "Waiting for Incoming Call"
            << QString() << "Dial";
        QTest::newRow("7: in use shows connecting")
            << 7 << QList<QStringList> { { "IN USE by the fax", "1" } } << "Connecting" << QString() << "Dial";
        // Without screening the ring is offered straight away. An empty name leaves the address
        // alone in the box, with no line break after it.
        QTest::newRow("7: a ring without screening")
            << 7 << QList<QStringList> { { "Ringing (1)", "1", "10.0.0.5", "" } } << "Incoming Call"
            << "10.0.0.5"
            << "Pickup";
    }
    void reportsByEdition()
    {
        QFETCH(int, edition);
        QFETCH(QList<QStringList>, reports);
        QFETCH(QString, status);
        QFETCH(QString, numberBox);
        QFETCH(QString, tag);
        Station station(edition, modemLine());
        // Taken by value, because short reports are padded here: three fields gain an empty
        // fourth, so the indexes up to 3 below are valid.
        for (QStringList report : reports) {
            while (report.size() < 4)
                report.append(QString());
            // The port field is a mark and not a number: "0" gives the port above the dialer's,
            // which makes it another line, and other text gives the dialer's own port.
            const int port = report[1] == u"0" ? gDialerPort + 1 : gDialerPort;
            // The loop variable hides the member function of the same name, so the call needs
            // this->.
            this->report(station.dialer(), report[0], port, report[2], report[3]);
        }
        QCOMPARE(station.status(), status);
        QCOMPARE(station.numberBox(), numberBox);
        QCOMPARE(station.buttonTag(), tag);
    }

    // What the operator typed stays when the line reports waiting with no call offered (as it
    // does when it activates); the caller an offer showed goes.
    void aTypedNumberOutlivesTheLinesWaitingReport()
    {
        Station station(11, modemLine());
        station.dialer().NumberToDial->setPlainText(QStringLiteral("5550166"));
        // No ring has been reported yet, so this waiting has no caller to clear and the typed
        // number stays.
        report(station.dialer(), kWaiting, gDialerPort);
        QCOMPARE(station.numberBox(), QStringLiteral("5550166"));
        // The offer overwrites what was typed: 5550166 gives way to 5551234 and does not come
        // back.
        report(station.dialer(), QStringLiteral("Ringing (1)"), gDialerPort, QStringLiteral("5551234"));
        QCOMPARE(station.numberBox(), QStringLiteral("5551234"));
        // The same report as before now empties the box, since an offer has been shown in between.
        report(station.dialer(), kWaiting, gDialerPort);
        QCOMPARE(station.numberBox(), QString());
    }

    // Edition 7 rings with the ring file looped until a report stops it; screening holds the
    // ring until the caller's identity is found in the phone book.
    void ipRingAndScreening()
    {
        Station station(7, modemLine());
        // The file has to be in place before the first ring is reported, as that report starts the
        // playing.
        writeRingFile(station.lines().folder);
        DialerForm &dialer = station.dialer();
        report(dialer, QStringLiteral("Ringing (1)"), gDialerPort, QStringLiteral("10.0.0.5"));
        QVERIFY(dialer.ring().isRinging());
        QCOMPARE(dialer.ring().file(), station.lines().folder.path(QStringLiteral("uservox/default/ring.wav")));
        // Picking up is not the only thing that silences the ring: a connected report from the
        // line does so too.
        report(dialer, QStringLiteral("Connected"), gDialerPort);
        QVERIFY(!dialer.ring().isRinging());

        // Written while the window is open and expected to hold for the next ring, so the setting
        // must be read at each ring and not kept from the start.
        Settings::write(QStringLiteral("general"), QStringLiteral("screencalls"), QStringLiteral("1"));
        // The entry has no last name and the record sent below has no salutation. The merged name
        // takes Ms and Carol from the phone book, over the record's Caroline, and Jones from the
        // record.
        addPhoneBookEntry(QStringLiteral("carol07"), QStringLiteral("Ms"), QStringLiteral("Carol"), QString());
        report(dialer, QStringLiteral("Ringing (1)"), gDialerPort, QStringLiteral("10.0.0.5"));
        // During screening the operator sees that a call is being checked but hears nothing, and
        // the reject timer runs in case no identity arrives.
        QCOMPARE(station.status(), QStringLiteral("Screening Incoming Call"));
        QVERIFY(dialer.RejectTimer->Enabled());
        QVERIFY(!dialer.ring().isRinging());
        // "extracallerid" is not shown as a status. It carries the identity record in the caller
        // name and the directory id as last argument; the id matches the handle in the phone book,
        // which stops the reject timer and lets the held ring start.
        report(dialer, QStringLiteral("extracallerid"), gDialerPort, QStringLiteral("10.0.0.5"),
            identityRecord(QString(), QStringLiteral("Caroline"), QStringLiteral("Jones")), QStringLiteral("carol07"));
        QVERIFY(!dialer.RejectTimer->Enabled());
        QCOMPARE(station.status(), QStringLiteral("Incoming Call"));
        QVERIFY(dialer.ring().isRinging());
        // The phone book's columns that hold a value replace the record's.
        QCOMPARE(station.numberBox(), QStringLiteral("Ms Carol Jones"));
        // The ring keeps playing past the end of its file.
        QVERIFY(waitPastTimers(400));
        QVERIFY(dialer.ring().isRinging());
    }

    // An unanswered IP call writes one entry to the chat history at the next waiting report:
    // missed, or rejected when the screening refused it.
    void unansweredCallEntries_data()
    {
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("begins");
        QTest::newRow("missed") << false << "Missed Call : "
                                << "You missed a call on ";
        QTest::newRow("rejected") << true << "Rejected Call : "
                                  << "Rejected call on ";
    }
    void unansweredCallEntries()
    {
        QFETCH(bool, rejected);
        QFETCH(QString, heading);
        QFETCH(QString, begins);
        Station station(7, modemLine());
        DialerForm &dialer = station.dialer();
        report(dialer, QStringLiteral("Ringing (1)"), gDialerPort, QStringLiteral("10.0.0.5"));
        // The address and the directory id come with blanks around them. The history is expected
        // to show "trudy66" with none, so the id has to be trimmed on the way.
        report(dialer, QStringLiteral("extracallerid"), gDialerPort, QStringLiteral(" 10.0.0.5 "),
            identityRecord(QStringLiteral("Mr"), QStringLiteral("Trudy"), QString()), QStringLiteral(" trudy66 "));
        QCOMPARE(station.numberBox(), QStringLiteral("Mr Trudy"));
        // Set by hand in place of a screening that refuses the call, so both rows follow the same
        // path and differ only in this flag.
        dialer.state.CallRejected = rejected ? 1 : 0;
        report(dialer, kWaiting, gDialerPort);
        // A reference, so the later counts see the entries that the further reports add.
        const QString &history = dialer.state.ChatHistory;
        QCOMPARE(history.count(heading), 1);
        // The heading is bold up to \b0. Only the start and the end of the entry are compared,
        // which leaves open what the line says between them.
        QVERIFY2(history.contains(heading + QStringLiteral("\\b0 ") + begins), qPrintable(history));
        QVERIFY2(history.contains(QStringLiteral(" from : Mr Trudy , directory id: trudy66\\cf0 \\par")),
            qPrintable(history));
        // Writing the entry clears the flag. Otherwise the next unanswered call would also be
        // noted as rejected.
        QCOMPARE(dialer.state.CallRejected, qint16(0));
        // The offer stays until a press, so the next waiting report writes another entry.
        report(dialer, kWaiting, gDialerPort);
        // (A refusal is told once: the next entry is a missed call.)
        const auto entries = [&history] {
            return history.count(QStringLiteral("Missed Call : ")) + history.count(QStringLiteral("Rejected Call : "));
        };
        QCOMPARE(entries(), 2);
        // Enabled by hand so that the press is taken, whatever state the reports left the button
        // in.
        dialer.DialHangupButton->setEnabled(true);
        station.press();
        // The press withdrew the offer, so this waiting report finds no unanswered call and the
        // count stays at 2.
        report(dialer, kWaiting, gDialerPort);
        QCOMPARE(entries(), 2);
    }
};

// Supplies main() with the application object that the widgets and the polled waits need. The moc
// include below is required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestDialerCalls)
#include "tst_dialer_calls.moc"
