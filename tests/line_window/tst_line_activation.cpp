// A line window activates its line on its device as a user starts it, waits while another
// line is in a call, refuses what it cannot run, shows its call state in its own status bar
// and the status window, and deactivates at once or after the call.

#include "support/fixture.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/port_record.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"
#include "editor/script_editor.h"
#include "engine/call_engine.h"
#include "line/call_state.h"
#include "line/capability_trace.h"
#include "line/line_control.h"
#include "line/line_slots.h"
#include "line_window/line_window.h"
#include "line_window/status_display.h"
#include "platform/telephony/backend.h"
#include "platform/telephony/sim_driver.h"
#include "script/default_scripts.h"
#include "shell/frm_status.h"
#include "telephony/port_table.h"
#include "telephony/tapi2.h"
#include "telephony_setup/modem_select_form.h"
#include "widgets/forms.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTreeWidget>

namespace {

// Expected by two tests: when another window's row already holds the address before the start, and
// when two windows pass the first check together and the second step has to decide.
const QString kDeviceHeld = QStringLiteral("The Selected TAPI device for this script is already in another script\r\n"
                                           "Please select another device");
const QString kCannotOpen
    = QStringLiteral("Cannot open the TAPI Device. Please try another Device and/or check your Device settings");

// Builds one [address] section of telephony.ini. Sections can be joined, and their order sets the
// table rows: Board A is row 2 with index 1, Board B is row 3 with index 2. It ends inside its
// section, so further keys can simply be appended. The value -2147483647 is 0x80000001 as a signed
// number, which sets only the highest and the lowest feature bit; the value 6 sets two digit
// modes, 2 and 4. The tracing test counts on exactly these bits.
QByteArray address(const char *name, const char *provider)
{
    return QByteArray("[address]\nname=") + name + "\nprovider=" + provider
        + "\naddresstypes=1\nterminals=1\nAC_MONITORDIGITSUPPORT=6\nAC_ADDRESSCAPFLAGS=0\n"
          "AC_CALLFEATURES1=-2147483647\n";
}

// Rows of a coordination table, each as its columns joined by ",".
QStringList rows(const QString &sql)
{
    // The inner block destroys the query and the database handle before Db::close runs. Qt objects
    // to removing a connection while handles or queries still use it.
    QStringList found;
    {
        QSqlDatabase db = Db::open(QStringLiteral("test rows"), Db::voicePath());
        QSqlQuery query = Db::select(db, sql);
        while (query.next()) {
            QStringList columns;
            for (int column = 0; column < query.record().count(); ++column)
                columns.append(query.value(column).toString());
            found.append(columns.join(u','));
        }
    }
    Db::close(QStringLiteral("test rows"));
    return found;
}

// Changes the tables behind the window's back, to play the part of another line. QVERIFY returns
// only from this helper, so a failed statement is recorded as a failure while the calling test
// goes on.
void execute(const QString &sql)
{
    {
        QSqlDatabase db = Db::open(QStringLiteral("test exec"), Db::voicePath());
        QVERIFY(Db::exec(db, sql));
    }
    Db::close(QStringLiteral("test exec"));
}

// Reads a trace channel as its non-empty lines. A channel that was never written gives an empty
// list, so a missing file shows up as a count of 0 rather than as an error of its own.
QStringList traceLines(const QString &channel)
{
    QFile file(DebugLogFile(channel));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace

// Most tests build a folder and a device table, create a window, drive it through its public
// methods, buttons and timers, and then read the tables, slots and captions back. The choice of
// macro matters: a plain QCOMPARE or QVERIFY straight after a call demands that the effect is
// already there, while the QTRY forms run the event loop until a timer or notification has brought
// it about. Turning one into the other changes what is being tested.
class TestLineActivation : public QObject {
    Q_OBJECT
private:
    // Holds the databases and trace files the windows work on, so it has to outlive them;
    // cleanup() releases it last.
    std::unique_ptr<ProgramFolderFixture> m_folder;
    // Owned through raw pointers and deleted in cleanup(). A test that returns early at a failed
    // check therefore still gets its windows destroyed.
    QList<ScriptFrm *> m_windows;

    // The program folder with the given lines in the edition, its device table built.
    void setUpLines(int edition, const QByteArray &addresses)
    {
        // The order counts: the folder comes first, then the databases and telephony.ini in it,
        // then the driver's reset, and the device table last, since it is built from what the
        // driver offers. With empty addresses no telephony.ini is written here, and the tests use
        // the rows the table has anyway.
        m_folder = std::make_unique<ProgramFolderFixture>(edition);
        QVERIFY(createMissingDatabases());
        if (!addresses.isEmpty())
            m_folder->writeFile(QStringLiteral("telephony.ini"), addresses);
        Tel::SimDriver::reset();
        BuildPortTable();
        setSimulationSpeed(10);
    }

    // A line window tagged as the main window tags its n-th one, with a three-node script on
    // the device of the given row.
    ScriptFrm *newLine(int number, int row)
    {
        // The tag "Index n" is the window's identity everywhere else: formindex in the tables,
        // OwnerTag in the line slots and the name of its trace channel. The device is taken from
        // the table row, so the table must be built before this is called.
        auto *window = new ScriptFrm();
        m_windows.append(window);
        window->setTag(QStringLiteral("Index ") + QString::number(number));
        window->setCaption(QStringLiteral("Script ") + QString::number(number));
        DefaultScripts::fillDialerScript(window->script());
        window->script().LineDevice = BoundDevice::fromPortRecord(gPortTable[row]);
        // Gives "Script 1 on Board B" for number 1 and row 3. When a device is chosen later, the
        // part after "on" is replaced and not added once more, which the chooser tests check.
        window->setCaption(window->caption() + QStringLiteral(" on ") + gPortTable[row].AddressName);
        return window;
    }

    static QAction *button(ScriptFrm *window, const char *key)
    {
        return window->editor().button(QString::fromLatin1(key));
    }
    // The text of the start button doubles as the visible activation state: "Not Active",
    // "Waiting" or "Active".
    static QString activationCaption(ScriptFrm *window) { return button(window, "connect_disconnect")->text(); }

private Q_SLOTS:
    // Qt Test calls this after each test and after each data row, failed ones included. The
    // windows go before the folder, because a closing window still deletes its own rows from the
    // database there. gDebugOn is a global that two tests switch on, so it is put back for the
    // next one.
    void cleanup()
    {
        for (ScriptFrm *window : std::as_const(m_windows))
            delete window;
        m_windows.clear();
        m_folder.reset();
        gDebugOn = 0;
    }

    // Follows one full cycle of activation and deactivation. Speed 1 replaces the 10 from
    // setUpLines, so the pause between the two activation steps is not shortened.
    void boardLineBecomesActiveHalfASecondLater()
    {
        setUpLines(2, address("Board A", "d41mt.tsp") + address("Board B", "d41mt.tsp"));
        setSimulationSpeed(1);
        ScriptFrm *line = newLine(1, 3);
        // The first step only announces the window in the booting table and shows the wait cursor.
        // The second step hangs on a timer and so cannot come before the QTRY below runs the event
        // loop, which lets the state in between be checked.
        line->Connect_Disconnect();
        // Between the two steps: the booting row keeps every other line from answering.
        QCOMPARE(rows(QStringLiteral("SELECT formindex FROM booting")), QStringList { QStringLiteral("Index 1") });
        QCOMPARE(activationCaption(line), QStringLiteral("Not Active"));
        QVERIFY(QApplication::overrideCursor());

        QTRY_COMPARE(activationCaption(line), QStringLiteral("Active"));
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(line->lineControl().isActive());
        // Everything that would change the script or its device is locked while the line runs on
        // it.
        for (const char *key : { "modem", "save", "mAction", "mpaste", "deleteaction", "mcopy", "variables" })
            QVERIFY2(!button(line, key)->isEnabled(), key);
        QVERIFY(!button(line, "lconnect")->isEnabled());
        QVERIFY(button(line, "ldisconnect")->isEnabled());
        // QIcon has no comparison, so both icons are rendered at the same size and compared as
        // images.
        QCOMPARE(button(line, "connect_disconnect")->icon().pixmap(16).toImage(),
            line->ImageList3.picture(QStringLiteral("connected")).pixmap(16).toImage());
        // The row that claims the address for this window. Board B sits in table row 3 but has
        // address index 2, and it is this index that is stored.
        QCOMPARE(rows(QStringLiteral("SELECT addressname, tsp, addressindex, formindex, status FROM tapidevicestack")),
            QStringList { QStringLiteral("Board B,d41mt.tsp,2,Index 1,0") });
        QVERIFY(rows(QStringLiteral("SELECT formindex FROM booting")).isEmpty());
        QCOMPARE(gActiveLines, qint16(1));
        // The call state changes at once, whereas the status bar follows a little later; hence the
        // QTRY for the panel only.
        QCOMPARE(line->GetStatus(), qint32(StateWaitingForCall));
        QTRY_COMPARE(line->statusDisplay().panel()->text(), QStringLiteral("Status: Waiting for Incoming Call"));
        QCOMPARE(line->statusDisplay().lamp(), QStringLiteral("green"));
        frmStatus *status = form<frmStatus>();
        // The keys in the status window end in the address index: M2 is the device and its state,
        // S2 the script running on it, both for Board B.
        QCOMPARE(status->node(QStringLiteral("M2"))->text(0), QStringLiteral("Board B,Waiting for Incoming Call"));
        QCOMPARE(status->node(QStringLiteral("S2"))->text(0), QStringLiteral("Script:Script 1 on Board B"));
        QVERIFY(!line->gJustMonitor);
        // A board line keeps its older-interface line open in a slot, for supervised transfer.
        QCOMPARE(line->state().LineSlotNr, 1);
        QCOMPARE(gLineSlots[1].OwnerTag, QStringLiteral("Index 1"));
        QVERIFY(gLineSlots[1].hLine != 0);

        // The same call now deactivates. Button caption, call state, line count and table row
        // change before it returns; only the panel text is waited for.
        line->Connect_Disconnect();
        QCOMPARE(activationCaption(line), QStringLiteral("Not Active"));
        QCOMPARE(line->GetStatus(), qint32(StateIdle));
        QCOMPARE(gActiveLines, qint16(0));
        QVERIFY(rows(QStringLiteral("SELECT formindex FROM tapidevicestack")).isEmpty());
        QTRY_COMPARE(line->statusDisplay().panel()->text(), QStringLiteral("Status: Not Active"));
        QVERIFY(line->statusDisplay().lamp().isEmpty());
        QCOMPARE(status->node(QStringLiteral("M2"))->text(0), QStringLiteral("Board B,Not Active"));
        // Deactivating closes the line handle but keeps the slot reserved for this window. The
        // slot is given back when the window closes.
        QCOMPARE(gLineSlots[1].hLine, 0u);
        QCOMPARE(gLineSlots[1].OwnerTag, QStringLiteral("Index 1"));
        QVERIFY(!QApplication::overrideCursor());
    }

    // Each row prepares one reason for refusal and names the message it must produce. The checks
    // in the test are shared, so a new reason needs a row here and a branch there.
    void refusalsLeaveNothingBehind_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("message");
        QTest::newRow("limit") << "limit"
                               << "You can only have 1 running at the same time";
        QTest::newRow("empty script") << "empty"
                                      << "You cannot run an empty script";
        QTest::newRow("script check") << "rings"
                                      << "You need to have at least 1 ring before answer";
        QTest::newRow("address held") << "held" << kDeviceHeld;
    }
    // A refusal has to come in the first step: no second step is armed, no telephony object is
    // created and neither table gains a row.
    void refusalsLeaveNothingBehind()
    {
        QFETCH(QString, cause);
        QFETCH(QString, message);
        setUpLines(2, address("Board A", "d41mt.tsp") + address("Board B", "d41mt.tsp"));
        ScriptFrm *line = newLine(1, 3);
        qint16 activeBefore = 0;
        if (cause == u"limit") {
            // One line counted as active with a limit of 1 means the limit is reached. The count
            // is kept in activeBefore, because a refusal must leave it at 1 here and at 0 in the
            // other cases.
            gActiveLines = activeBefore = gMaxLines = 1;
        } else if (cause == u"empty") {
            // The default answering script counts as empty for this check, although it has been
            // filled in.
            DefaultScripts::fillAnsweringScript(line->script());
        } else if (cause == u"rings") {
            // The tree node's tag is the index into Actions, so the way to an action leads from
            // node to tag to entry. Setting the parameter to 0 rings violates the minimum of 1.
            line->script().Actions[line->script().Tree.tagOf(line->script().Tree.nodeAt(1))].Param[1]
                = QStringLiteral("0");
        } else {
            // No window with the tag Index 9 exists in this test; the row alone is enough to mark
            // the address as taken.
            execute(QStringLiteral("INSERT INTO tapidevicestack (addressname, tsp, addressindex, formindex, status) "
                                   "VALUES ('Board B', 'd41mt.tsp', 2, 'Index 9', 0)"));
        }
        line->Connect_Disconnect();
        // value(0) gives an empty string when no message was shown, so that case fails as a normal
        // comparison instead of reading past the list.
        QCOMPARE(Msg::Hook::shownTexts().value(0), message);
        QVERIFY(!line->Boot2Timer->Enabled());
        QVERIFY(!line->lineControl().tapiObject());
        QVERIFY(rows(QStringLiteral("SELECT formindex FROM booting")).isEmpty());
        // In the "held" case the one row left is the one inserted above; the refused window must
        // neither add its own nor remove the foreign one.
        QCOMPARE(rows(QStringLiteral("SELECT formindex FROM tapidevicestack")).size(), cause == u"held" ? 1 : 0);
        QCOMPARE(gActiveLines, activeBefore);
        QCOMPARE(activationCaption(line), QStringLiteral("Not Active"));
        QVERIFY(!QApplication::overrideCursor());
        // The check restores the window whatever it found.
        QVERIFY(button(line, "modem")->isEnabled());
        QVERIFY(line->ScriptWindow->isEnabled());
    }

    // The first step passes, since the device table still lists Board B, and the failure comes
    // only when the address is opened. By then the booting row is written, so the error path has
    // more to undo than a refusal: the rows, the cursor and the event object.
    void addressGoneMakesTheRegistrationFail()
    {
        setUpLines(2, address("Board A", "d41mt.tsp") + address("Board B", "d41mt.tsp"));
        ScriptFrm *line = newLine(1, 3);
        // The table still names Board B; the telephony service no longer has it.
        m_folder->writeFile(QStringLiteral("telephony.ini"), address("Board A", "d41mt.tsp"));
        Tel::SimDriver::reset();
        line->Connect_Disconnect();
        QTRY_COMPARE(Msg::Hook::shownTexts(), QStringList { kCannotOpen });
        QVERIFY(rows(QStringLiteral("SELECT formindex FROM booting")).isEmpty());
        QVERIFY(rows(QStringLiteral("SELECT formindex FROM tapidevicestack")).isEmpty());
        QCOMPARE(activationCaption(line), QStringLiteral("Not Active"));
        QCOMPARE(gActiveLines, qint16(0));
        QVERIFY(!line->gobjTapiWithEvents);
        QVERIFY(!QApplication::overrideCursor());
    }

    // A row in off_hook stands for a line in a call, here one of a window that does not exist.
    // Activation is then postponed instead of refused, and StartTapiTimer asks again.
    void activationWaitsWhileAnotherLineIsInACall()
    {
        setUpLines(2, address("Board A", "d41mt.tsp") + address("Board B", "d41mt.tsp"));
        ScriptFrm *line = newLine(1, 3);
        execute(QStringLiteral("INSERT INTO off_hook (formindex) VALUES ('Index 7')"));
        line->Connect_Disconnect();
        QCOMPARE(activationCaption(line), QStringLiteral("Waiting"));
        QTRY_COMPARE(line->statusDisplay().panelAt(3)->text(), QStringLiteral("Waiting for all lines to be idle"));
        QVERIFY(line->StartTapiTimer->Enabled());
        // Firing the timer by hand asks once more without waiting for its interval. The row is
        // still there, so the window keeps waiting.
        line->StartTapiTimer->fire();
        QCOMPARE(activationCaption(line), QStringLiteral("Waiting"));

        // From here the timer is left to itself: it has to notice the empty table and carry the
        // activation through to the end.
        execute(QStringLiteral("DELETE FROM off_hook"));
        QTRY_COMPARE(activationCaption(line), QStringLiteral("Active"));
        QTRY_VERIFY(line->statusDisplay().panelAt(3)->text().isEmpty());
    }

    // While the window waits, a second press means cancel and not another start.
    void pressingTheButtonStopsTheWait()
    {
        setUpLines(2, address("Board A", "d41mt.tsp") + address("Board B", "d41mt.tsp"));
        ScriptFrm *line = newLine(1, 3);
        execute(QStringLiteral("INSERT INTO off_hook (formindex) VALUES ('Index 7')"));
        button(line, "connect_disconnect")->trigger();
        QCOMPARE(activationCaption(line), QStringLiteral("Waiting"));
        button(line, "connect_disconnect")->trigger();
        QCOMPARE(activationCaption(line), QStringLiteral("Not Active"));
        QTRY_VERIFY(line->statusDisplay().panelAt(3)->text().isEmpty());
        // With the obstacle gone, a late tick of the timer would find the way free. It must not
        // start the cancelled activation after all: no booting row and no second step.
        execute(QStringLiteral("DELETE FROM off_hook"));
        line->StartTapiTimer->fire();
        QCOMPARE(activationCaption(line), QStringLiteral("Not Active"));
        QVERIFY(rows(QStringLiteral("SELECT formindex FROM booting")).isEmpty());
        QVERIFY(!line->Boot2Timer->Enabled());
    }

    // The address is claimed in the second step only, so the check has to be repeated there.
    // Without the repetition both windows would go on to register the same address.
    void twoWindowsStartedTogetherOnOneAddress()
    {
        // The auto-run starts its rows a yield apart: both pass the first check.
        setUpLines(2, address("Board A", "d41mt.tsp") + address("Board B", "d41mt.tsp"));
        ScriptFrm *first = newLine(1, 3);
        ScriptFrm *second = newLine(2, 3);
        first->Connect_Disconnect();
        second->Connect_Disconnect();
        QTRY_VERIFY(!first->Boot2Timer->Enabled() && !second->Boot2Timer->Enabled());
        QTRY_COMPARE(gActiveLines, qint16(1));
        // Either window may win; the sum demands exactly one active line without fixing which. The
        // loser shows one message and leaves neither a booting row nor the wait cursor.
        QCOMPARE(int(first->lineControl().isActive()) + int(second->lineControl().isActive()), 1);
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { kDeviceHeld });
        QCOMPARE(rows(QStringLiteral("SELECT formindex FROM tapidevicestack")).size(), 1);
        QVERIFY(rows(QStringLiteral("SELECT formindex FROM booting")).isEmpty());
        QVERIFY(!QApplication::overrideCursor());
    }

    // Setting the state by hand is enough to count as a call; no simulated call is needed. The
    // request to stop is remembered and StopTimer checks for the end of the call.
    void deactivationWaitsForTheCallToEnd()
    {
        setUpLines(2, address("Board A", "d41mt.tsp") + address("Board B", "d41mt.tsp"));
        ScriptFrm *line = newLine(1, 3);
        line->Connect_Disconnect();
        QTRY_VERIFY(line->lineControl().isActive());
        line->SetStatus(StateOffHook);
        button(line, "ldisconnect")->trigger();
        QTRY_COMPARE(line->statusDisplay().panelAt(3)->text(), QStringLiteral("Waiting for call to complete"));
        QVERIFY(line->StopTimer->Enabled());
        // A tick during the call changes nothing, and the window also refuses to close as long as
        // the line is active.
        line->StopTimer->fire();
        QVERIFY(line->lineControl().isActive());
        QVERIFY(!line->close());

        // Waiting for a call again means the call is over, so the next tick of StopTimer
        // deactivates the line without another press.
        line->SetStatus(StateWaitingForCall);
        QTRY_VERIFY(!line->lineControl().isActive());
        QTRY_VERIFY(line->statusDisplay().panelAt(3)->text().isEmpty());
        QCOMPARE(gActiveLines, qint16(0));

        // Closed now, the window gives back its slot and its rows.
        execute(QStringLiteral("INSERT INTO booting (formindex) VALUES ('Index 1')"));
        // The booting row was put in by hand under this window's tag to show that closing removes
        // it. Closing is also the point where the slot, still reserved after deactivation, becomes
        // free for other windows.
        QVERIFY(line->close());
        QVERIFY(gLineSlots[1].OwnerTag.isEmpty());
        QVERIFY(rows(QStringLiteral("SELECT formindex FROM booting")).isEmpty());
    }

    // Ringing is not yet a call to wait for. The plain QVERIFY after the second press demands that
    // the line is down before trigger() returns, with StopTimer never armed.
    void ringingLineDeactivatesAtOnce()
    {
        setUpLines(2, address("Board A", "d41mt.tsp") + address("Board B", "d41mt.tsp"));
        ScriptFrm *line = newLine(1, 3);
        button(line, "connect_disconnect")->trigger();
        QTRY_VERIFY(line->lineControl().isActive());
        line->SetStatus(StateRinging);
        button(line, "connect_disconnect")->trigger();
        QVERIFY(!line->lineControl().isActive());
        QVERIFY(!line->StopTimer->Enabled());
    }

    // Unlike the deactivate button, the stop button does not wait for the end of the call: it
    // hangs up and takes the line down in one go.
    void stopCurrentCallHangsUpAConnectedCaller()
    {
        setUpLines(2, address("Board A", "d41mt.tsp") + address("Board B", "d41mt.tsp"));
        ScriptFrm *line = newLine(1, 3);
        line->Connect_Disconnect();
        QTRY_VERIFY(line->lineControl().isActive());
        // The 2 is the address index of Board B, not its table row 3.
        Tel::CallPtr call = Tel::SimDriver::ring(2, QStringLiteral("0201234567"));
        QVERIFY(call);
        QCOMPARE(call->answer(), int(Tel::S_OK));
        QTRY_COMPARE(call->state(), int(Tel::CS_CONNECTED));
        // The line takes the call through its own notification.
        QTRY_VERIFY(line->state().CurrentCall == call);
        // Puts the window in the middle of a call, the very situation in which a normal
        // deactivation would be put off.
        line->SetStatus(StatePlayingGreeting);
        button(line, "lstopcall")->trigger();
        QVERIFY(!line->lineControl().isActive());
        QVERIFY(!line->state().CurrentCall);
        // Exactly one hang-up may reach the driver. A second one would mean that both stopping the
        // call and closing the line had disconnected it.
        QCOMPARE(Tel::SimDriver::log().disconnects.size(), 1);
        QCOMPARE(Tel::SimDriver::log().disconnects.first().code, int(Tel::DC_NORMAL));
    }

    // Another program's call does not prevent activation, in contrast to a call on one of our own
    // lines. The line becomes active, shows the address as busy and lets ExternalProgTimer watch
    // for the release.
    void faxModemWaitsForAnotherApplicationsCall()
    {
        setUpLines(4, QByteArray());
        ScriptFrm *line = newLine(1, 2);
        QCOMPARE(line->script().LineDevice.HasFax, kTrue);
        // Index 1 is the device in table row 2, the one the window is bound to. The call exists
        // before activation, so the window has to discover it by itself.
        Tel::CallPtr foreign = Tel::SimDriver::holdForeignCall(1);
        line->Connect_Disconnect();
        QTRY_VERIFY(line->lineControl().isActive());
        QCOMPARE(line->state().LineSlotNr, 1);
        QCOMPARE(gLineSlots[1].OwnerTag, QStringLiteral("Index 1"));
        QTRY_COMPARE(line->statusDisplay().panelAt(2)->text(), QStringLiteral("In Use by other Application"));
        QVERIFY(line->ExternalProgTimer->Enabled());
        Tel::SimDriver::releaseForeignCall(foreign);
        QTRY_COMPARE(line->statusDisplay().panelAt(2)->text(), QStringLiteral("Waiting for Incoming Call"));
        QVERIFY(!line->ExternalProgTimer->Enabled());
        // Sending faxes starts only once the address is free. Interval() gives 10000 even though
        // the simulation runs at speed 10.
        QCOMPARE(line->FaxSendTimer->Interval(), 10000);
        QVERIFY(line->FaxSendTimer->Enabled());
    }

    // Slots are claimed from the lowest number up. Slot 1 belongs to another window, so the first
    // claim ends at 2, and closing the line clears its handle but not the owner.
    void slotClaimsFollowTheOrder()
    {
        setUpLines(4, QByteArray());
        gLineSlots[1].OwnerTag = QStringLiteral("Index 8");
        ScriptFrm *line = newLine(1, 2);
        line->session().OpenTapi2Line(0);
        QCOMPARE(line->state().LineSlotNr, 2);
        line->session().CloseTapi2Line();
        QCOMPARE(gLineSlots[2].hLine, 0u);
        QCOMPARE(gLineSlots[2].OwnerTag, QStringLiteral("Index 1"));
        // A lower slot freed meanwhile is taken, and the former one given back.
        gLineSlots[1].OwnerTag.clear();
        line->session().OpenTapi2Line(0);
        QCOMPARE(line->state().LineSlotNr, 1);
        QVERIFY(gLineSlots[2].OwnerTag.isEmpty());
        QVERIFY(gLineSlots[1].hLine != 0);
        line->session().CloseTapi2Line();

        // Slots count from 1 up to and including kLineSlotCount, and 0 in LineSlotNr means no
        // slot. The loop also takes away the window's own slot 1. Without a slot the fax questions
        // must answer 0 and false instead of reading an entry.
        for (int slot = 1; slot <= kLineSlotCount; ++slot)
            gLineSlots[slot].OwnerTag = QStringLiteral("Index 9");
        line->session().OpenTapi2Line(0);
        QCOMPARE(line->state().LineSlotNr, 0);
        QCOMPARE(line->session().FaxActiveCalls(), 0);
        QVERIFY(!line->session().MonitorFaxTone());
    }

    // A text that is too long is refused as a whole, so the handle never gets a truncated command.
    // The second text shows the encoding: é goes out as the single byte E9, which is Latin-1;
    // UTF-8 would need two bytes.
    void textsLongerThanTheBufferAreRefused()
    {
        setUpLines(2, QByteArray());
        ScriptFrm *line = newLine(1, 2);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(!line->WriteTextToHandle(QString(258, u'x'), &buffer));
        QVERIFY(buffer.data().isEmpty());
        QVERIFY(line->WriteTextToHandle(QStringLiteral("AT\u00e9"), &buffer));
        QCOMPARE(buffer.data(), QByteArray("AT\xe9"));
    }

    // Each callback function belongs to one slot by its number, and the slot's OwnerTag leads to
    // the window. The slot and the consultation call are set by hand here; no line is open.
    void slotCallbacksReachTheirOwner()
    {
        setUpLines(4, QByteArray());
        gDebugOn = 1;
        ScriptFrm *line = newLine(1, 2);
        gLineSlots[2].OwnerTag = QStringLiteral("Index 1");
        gConsultCall[2] = 77;
        // A busy or connected consultation call is noted and dropped (the slot holds it no
        // more); other calls are kept.
        LineCallback2(77, Tel::LINE_CALLSTATE, 0, Tel::LINECALLSTATE_BUSY, 0, 0);
        // The result is the reported call state itself, 64 for busy and 256 for connected.
        // Clearing the call handle afterwards keeps later messages from being taken for the
        // consultation.
        QCOMPARE(gConsultResult[2], 64u);
        QCOMPARE(gConsultCall[2], 0u);
        // Call 78 is not the consultation call, so its busy state leaves the result alone. Once
        // connected, it is stored as the slot's own call.
        LineCallback2(78, Tel::LINE_CALLSTATE, 0, Tel::LINECALLSTATE_BUSY, 0, 0);
        QCOMPARE(gConsultResult[2], 64u);
        LineCallback2(78, Tel::LINE_CALLSTATE, 0, Tel::LINECALLSTATE_CONNECTED, 0, 0);
        QCOMPARE(gLineSlots[2].hCall, 78u);
        QCOMPARE(gConsultResult[2], 64u);
        // With both calls known to the slot, connecting 79 changes only the consultation result to
        // 256; hCall must stay at 78.
        gConsultCall[2] = 79;
        LineCallback2(79, Tel::LINE_CALLSTATE, 0, Tel::LINECALLSTATE_CONNECTED, 0, 0);
        QCOMPARE(gConsultResult[2], 256u);
        QCOMPARE(gLineSlots[2].hCall, 78u);

        LineCallback2(78, Tel::LINE_MONITORMEDIA, 0, Tel::LINEMEDIAMODE_G3FAX, 0, 0);
        // Both flags are set, yet the reply has to lead to reception. The attempt can be
        // recognised by its entry in the window's error channel.
        line->IncomingFax = true;
        line->SendFaxNow = true;
        LineCallback2(78, Tel::LINE_REPLY, 0, 1, 0, 0);
        const QRegularExpression faxCalls(QStringLiteral("A fax has been detected!!!"));
        QCOMPARE(traceLines(QStringLiteral("Index 1")).filter(faxCalls).size(), 1);
        // The reply started reception, which finds no fax controls made here.
        QCOMPARE(traceLines(QStringLiteral("errIndex 1")).filter(QStringLiteral("No fax control")).size(), 1);

        // Nobody owns slot 3: nothing is called.
        gLineSlots[3].OwnerTag = QStringLiteral("Index 5");
        // The same message through slot 3 must not reach this window, so its trace still has one
        // fax line.
        LineCallback3(78, Tel::LINE_MONITORMEDIA, 0, Tel::LINEMEDIAMODE_G3FAX, 0, 0);
        QCOMPARE(traceLines(QStringLiteral("Index 1")).filter(faxCalls).size(), 1);
        // The callbacks are also traced in a common channel, whether or not an owner is found. The
        // count is therefore 2: the same fax message once through slot 2 and once through slot 3.
        QCOMPARE(
            traceLines(QStringLiteral("tapi2"))
                .filter(QStringLiteral("hDevice=78, dwMessage=10, dwInstance=0, dwParam1=32, dwParam2=0, dwParam3=0"))
                .size(),
            2);
    }

    // Each request is sent only after the reply to the one before, and gPhoneStep names what comes
    // next. From "gain" the chain runs through the volume to "finish", after which the microphone
    // control is usable.
    void phoneLevelsAreSetOneAfterAnother()
    {
        setUpLines(4, QByteArray());
        DialerForm *dialer = form<DialerForm>();
        dialer->DialHangupButton->setProperty("tag", QStringLiteral("Hangup"));
        gPhoneStep = QStringLiteral("gain");
        dialer->SetHookSwitch(QStringLiteral("on"));
        QVERIFY(gPhoneHandle != 0);
        QTRY_COMPARE(gPhoneStep, QStringLiteral("finish"));
        QTRY_VERIFY(dialer->MicVolume->isEnabled());
        QStringList kinds;
        for (const auto &request : Tel::SimDriver::log().phoneRequests)
            kinds.append(request.kind);
        // The order is part of the check: the hook switch first, then the gain, then the volume,
        // and nothing sent twice.
        QCOMPARE(kinds, (QStringList { "hookswitch", "gain", "volume" }));
        // With no step pending, a stray reply must not start the chain anew.
        gPhoneStep.clear();
        PHONECALLBACK(0, Tel::PHONE_REPLY, 0, 0, 0, 0);
        QVERIFY(gPhoneStep.isEmpty());
        ClosePhoneDevice();
        QCOMPARE(gPhoneHandle, 0u);
    }

    // The table is built with both boards, then the file is replaced by a fuller Board A. Row 2
    // stays valid because name and provider are unchanged. Tracing has to be on before activation,
    // since that is when the capabilities are written.
    void tracedActivationWritesTheCapabilities()
    {
        setUpLines(2, address("Board A", "d41mt.tsp") + address("Board B", "d41mt.tsp"));
        // Capabilities the file does not name read as refused: give them all.
        QByteArray full = address("Board A", "d41mt.tsp");
        // The keys are appended to the open section of Board A. Each gets the value 1, which also
        // fixes the value expected for AC_MAXONHOLDPENDINGCALLS further down.
        for (const char *name : { "AC_ADDRESSFEATURES", "AC_ADDRESSID", "AC_ADDRESSTYPES", "AC_ANSWERMODES",
                 "AC_BEARERMODES", "AC_CALLCOMPLETIONCONDITIONS", "AC_CALLCOMPLETIONMODES", "AC_CALLEDIDSUPPORT",
                 "AC_CALLERIDSUPPORT", "AC_GATHERDIGITSMINTIMEOUT", "AC_GATHERDIGITSMAXTIMEOUT", "AC_MAXACTIVECALLS",
                 "AC_MAXONHOLDCALLS", "AC_MAXONHOLDPENDINGCALLS" })
            full += QByteArray(name) + "=1\n";
        m_folder->writeFile(QStringLiteral("telephony.ini"), full);
        Tel::SimDriver::reset();
        gDebugOn = 1;
        ScriptFrm *line = newLine(1, 2);
        line->Connect_Disconnect();
        QTRY_VERIFY(line->lineControl().isActive());
        const QStringList trace = traceLines(QStringLiteral("Index 1"));
        // Counts the lines that end in exactly this text after white space. The end anchor keeps
        // "DTMF" from also matching "DTMF END", and the leading white space keeps
        // "MONITORDIGITSUPPORT" from matching inside "AC_MONITORDIGITSUPPORT".
        const auto lineWith = [&trace](const QString &text) {
            return trace.filter(QRegularExpression(QStringLiteral("\\s") + QRegularExpression::escape(text) + u'$'))
                .size();
        };
        QCOMPARE(lineWith(QStringLiteral("ADDRESSCAPFLAGS: 0")), 1);
        // Each known flag gets a line even when it is not set. The capability is 0 here, so all 31
        // lines end in 0.
        QCOMPARE(
            trace.filter(QRegularExpression(QStringLiteral("ADDRESSCAPFLAGS: LINEADDRCAPFLAGS_\\w+ 0$"))).size(), 31);
        // The value is split into its bits: -2147483647 is -2147483648 plus 1, which gives the
        // SETCALLDATA and the ACCEPT line. The sign stays, because the value is treated as a
        // signed 32-bit number.
        QCOMPARE(lineWith(QStringLiteral("AC_CALLFEATURES1: -2147483647")), 1);
        QCOMPARE(lineWith(QStringLiteral("AC_CALLFEATURES1: LINECALLFEATURE_SETCALLDATA -2147483648")), 1);
        QCOMPARE(lineWith(QStringLiteral("AC_CALLFEATURES1: LINECALLFEATURE_ACCEPT 1")), 1);
        // The 6 is 2 for DTMF plus 4 for DTMF END. The bit 1 for PULSE is missing, so its line
        // must not appear.
        QCOMPARE(lineWith(QStringLiteral("AC_MONITORDIGITSUPPORT 6")), 1);
        QCOMPARE(lineWith(QStringLiteral("MONITORDIGITSUPPORT DTMF")), 1);
        QCOMPARE(lineWith(QStringLiteral("MONITORDIGITSUPPORT DTMF END")), 1);
        QCOMPARE(lineWith(QStringLiteral("MONITORDIGITSUPPORT PULSE")), 0);
        QCOMPARE(lineWith(QStringLiteral("AC_MAXONHOLDPENDINGCALLS  1")), 1);

        QStringList lines;
        QString failure;
        // Asks the address directly, without the trace. The total is fixed, so a line added to or
        // dropped from the listing has to be reflected here.
        QVERIFY(addressCapabilityLines(line->lineControl().tapiAddress(), &lines, &failure));
        QCOMPARE(lines.size(), 129 + 2);
    }

    // Exercises the questions and entries by which windows coordinate through the database,
    // without activating a line. Booting rows stop pickups, off-hook rows stop activations, and
    // device rows hold an address.
    void coordinationTables()
    {
        setUpLines(2, address("Board A", "d41mt.tsp") + address("Board B", "d41mt.tsp"));
        ScriptFrm *line = newLine(1, 3);
        LineControl &control = line->lineControl();
        QVERIFY(control.dbsRequestPickup());
        // One row of any window, its own included, stops every pickup.
        control.DbsSetBootStatus(true);
        // Set twice on purpose: one reset afterwards must be enough to allow pickups again.
        control.DbsSetBootStatus(true);
        QVERIFY(!control.dbsRequestPickup());
        control.DbsSetBootStatus(false);
        QVERIFY(control.dbsRequestPickup());
        control.DbsSetHookStatus(true);
        QVERIFY(!control.dbsRequestStartTapi());
        control.DbsSetHookStatus(false);
        QVERIFY(control.dbsRequestStartTapi());
        // Rows of the address go whoever wrote them.
        execute(QStringLiteral("INSERT INTO tapidevicestack (addressname, tsp, addressindex, formindex, status) "
                               "VALUES ('Board B', 'd41mt.tsp', 2, 'Index 9', 0)"));
        QVERIFY(!control.TapiCheckStack());
        // Removal goes by the address and not by the window, so this window can clear a row
        // written under Index 9.
        QVERIFY(control.RemoveFromDeviceStack());
        QVERIFY(control.TapiCheckStack());

        // Without voice.mdb nobody can tell: go ahead, and write nothing.
        QVERIFY(QFile::remove(Db::voicePath()));
        QVERIFY(control.dbsRequestPickup());
        QVERIFY(control.dbsRequestStartTapi());
        control.DbsSetBootStatus(true);
        bool read = true;
        QVERIFY(!control.TapiCheckStack(&read));
        QVERIFY(!read);
        QVERIFY(!QFile::exists(Db::voicePath()));
    }

    // The timer may tick when no transfer is running. Off hook, the tick leaves the consultation
    // result at 0; during a supervised transfer it sets the result to 3 and switches the timer
    // off.
    void transferNoAnswerEndsOnlyARunningTransfer()
    {
        setUpLines(2, address("Board A", "d41mt.tsp") + address("Board B", "d41mt.tsp"));
        ScriptFrm *line = newLine(1, 3);
        line->state().LineSlotNr = 1;
        gConsultCall[1] = 4711;
        line->SetStatus(StateOffHook);
        line->TransferNoAnswerTimer->fire();
        QCOMPARE(gConsultResult[1], 0u);
        line->SetStatus(StateSupervisedTransfer);
        line->TransferNoAnswerTimer->setEnabled(true);
        line->TransferNoAnswerTimer->fire();
        QCOMPARE(gConsultResult[1], 3u);
        QVERIFY(!line->TransferNoAnswerTimer->Enabled());
    }

    // Table row 1 has port index 0, which counts as no device selected. The window asks, opens the
    // chooser and, after a choice, continues the same activation without another press.
    void deviceChosenAtTheQuestionActivates()
    {
        setUpLines(2, address("Board A", "d41mt.tsp") + address("Board B", "d41mt.tsp"));
        ScriptFrm *line = newLine(1, 1);
        QCOMPARE(line->script().LineDevice.PortIndex, qint16(0));
        Msg::Hook::setNextAnswer(Msg::Yes);
        // Starts as true so that the check below fails if the dialog never appears.
        bool fullColumns = true;
        // Must be registered before Connect_Disconnect, because the modal dialog opens and closes
        // inside that call. The checks in the lambda return only from the lambda, not from the
        // test.
        onNextModalDialog([&fullColumns](QDialog *dialog) {
            auto *chooser = qobject_cast<ModemSelectForm *>(dialog);
            QVERIFY(chooser);
            // This edition has no fax: no Fax column.
            fullColumns = chooser->ModemList->columnCount() == 4;
            const QList<QTreeWidgetItem *> found
                = chooser->ModemList->findItems(QStringLiteral("Board B"), Qt::MatchExactly);
            QCOMPARE(found.size(), 1);
            chooser->ModemList->setCurrentItem(found.first());
            chooser->Okbutton->click();
        });
        line->Connect_Disconnect();
        QTRY_VERIFY(line->lineControl().isActive());
        QVERIFY(!fullColumns);
        QCOMPARE(Msg::Hook::shownTexts(),
            QStringList { QStringLiteral("You don't have a Tapi device selected to be used with "
                                         "this script\r\nDo you want to do this now?") });
        QCOMPARE(line->caption(), QStringLiteral("Script 1 on Board B"));
        QCOMPARE(
            rows(QStringLiteral("SELECT addressname FROM tapidevicestack")), QStringList { QStringLiteral("Board B") });
    }

    // Changes the device of an inactive line. Script, port index and caption must move together:
    // Board B with index 2 becomes Board A with index 1.
    void modemButtonChoosesTheDevice()
    {
        setUpLines(2, address("Board A", "d41mt.tsp") + address("Board B", "d41mt.tsp"));
        ScriptFrm *line = newLine(1, 3);
        onNextModalDialog([](QDialog *dialog) {
            auto *chooser = qobject_cast<ModemSelectForm *>(dialog);
            QVERIFY(chooser);
            // The window's device is preselected.
            QCOMPARE(chooser->ModemList->currentItem()->text(0), QStringLiteral("Board B"));
            chooser->ModemList->setCurrentItem(
                chooser->ModemList->findItems(QStringLiteral("Board A"), Qt::MatchExactly).first());
            chooser->Okbutton->click();
        });
        button(line, "modem")->trigger();
        QCOMPARE(line->script().LineDevice.AddressName, QStringLiteral("Board A"));
        QCOMPARE(line->script().LineDevice.PortIndex, qint16(1));
        QCOMPARE(line->caption(), QStringLiteral("Script 1 on Board A"));
    }

    // The simulated failure hits one attempt only; the second call succeeds without switching it
    // off. In between, the window keeps slot 1 with no open line, so the retry finds its own claim
    // and does not move on to slot 2.
    void failedLineInitializeKeepsTheClaim()
    {
        setUpLines(4, QByteArray());
        ScriptFrm *line = newLine(1, 2);
        Tel::SimDriver::setLineInitializeFails(true);
        line->session().OpenTapi2Line(0);
        QCOMPARE(line->state().LineSlotNr, 1);
        QCOMPARE(gLineSlots[1].hLine, 0u);
        QCOMPARE(gLineSlots[1].OwnerTag, QStringLiteral("Index 1"));
        line->session().OpenTapi2Line(0);
        QCOMPARE(line->state().LineSlotNr, 1);
        QVERIFY(gLineSlots[1].hLine != 0);
    }

    // Covers the hooks that let a test follow a call from outside: a fixed clock, an observer for
    // timers, a watcher for line events and the driver's log.
    void wholeCallsCanBeWatched()
    {
        setUpLines(2, address("Board A", "d41mt.tsp") + address("Board B", "d41mt.tsp"));
        const QDateTime noon(QDate(2026, 12, 14), QTime(12, 0));
        Conv::setClock([noon] { return noon; });
        QCOMPARE(Conv::now(), noon);

        QStringList timers;
        // The observer hears of every timer, hence the filter by name. It is set before the window
        // is created, and the list must show one arming and one firing for the whole activation.
        Timer::setObserver([&timers](const Timer &timer, Timer::Happening happening) {
            if (timer.objectName() == u"Boot2Timer")
                timers.append(happening == Timer::Happening::Armed ? QStringLiteral("armed") : QStringLiteral("fired"));
        });
        ScriptFrm *line = newLine(1, 3);
        line->Connect_Disconnect();
        QTRY_VERIFY(line->lineControl().isActive());
        QCOMPARE(timers, (QStringList { "armed", "fired" }));

        QList<Tel::SimDriver::LineEvent> events;
        // Watching begins after activation, so the four events come from the call alone.
        const int watcher
            = Tel::SimDriver::watch([&events](const Tel::SimDriver::LineEvent &event) { events.append(event); });
        Tel::CallPtr call = Tel::SimDriver::ring(2, QStringLiteral("0201234567"));
        QCOMPARE(call->answer(), int(Tel::S_OK));
        QTRY_COMPARE(call->state(), int(Tel::CS_CONNECTED));
        Tel::SimDriver::pressKeys(call, QStringLiteral("12"), 50);
        QTRY_COMPARE(events.count(), 4);
        Tel::SimDriver::unwatch(watcher);
        QCOMPARE(events[2].kind, QStringLiteral("keys"));
        QVERIFY(events[3].atMs >= events[2].atMs);

        quint32 consultation = 0;
        // TAPI allows a transfer to be set up only by an owner of the call, so the privilege comes
        // first. It returns 0 for success, whereas lineSetupTransfer returns a positive request
        // number and negative values for errors; hence the different comparisons.
        QVERIFY(Tel::lineSetCallPrivilege(call->handle(), Tel::LINECALLPRIVILEGE_OWNER) == 0);
        QVERIFY(Tel::lineSetupTransfer(call->handle(), &consultation, emptyCallParams()) >= 0);
        QCOMPARE(Tel::SimDriver::log().privileges.size(), 1);
        QCOMPARE(Tel::SimDriver::log().privileges.first().privilege, quint32(Tel::LINECALLPRIVILEGE_OWNER));
        QCOMPARE(Tel::SimDriver::log().transferSetups.size(), 1);
        QCOMPARE(Tel::SimDriver::log().transferSetups.first().callParams.size(), kCallParamsSize);
        // The structure starts with its total size, stored low byte first: B0 08 00 00 is 0x8B0,
        // or 2224. The length 4 has to be given, since the literal contains zero bytes.
        QCOMPARE(Tel::SimDriver::log().transferSetups.first().callParams.left(4), QByteArray("\xb0\x08\0\0", 4));
    }

    // The start values are chosen so that a change can be seen: off where the buttons should come
    // on, on where ringing should turn them off. The last row shows that a line other than the fax
    // line leaves them alone.
    void receiveFaxCommandsFollowTheFaxLine_data()
    {
        QTest::addColumn<qint32>("state");
        QTest::addColumn<bool>("faxLine");
        QTest::addColumn<bool>("buttonBefore");
        QTest::addColumn<bool>("buttonAfter");
        QTest::addColumn<bool>("toolbarAfter");
        // Going inactive honours the toolbar button's "no"; waiting does not; ringing disables.
        QTest::newRow("not active") << qint32(StateIdle) << true << false << true << false;
        QTest::newRow("waiting") << qint32(StateWaitingForCall) << true << false << true << true;
        QTest::newRow("ringing") << qint32(StateRinging) << true << true << false << false;
        QTest::newRow("not the fax line") << qint32(StateIdle) << false << false << false << false;
    }
    void receiveFaxCommandsFollowTheFaxLine()
    {
        QFETCH(qint32, state);
        QFETCH(bool, faxLine);
        QFETCH(bool, buttonBefore);
        QFETCH(bool, buttonAfter);
        QFETCH(bool, toolbarAfter);
        setUpLines(4, QByteArray());
        gDialerWindowEnabled = kTrue;
        ScriptFrm *line = newLine(1, 2);
        // The fax line is found by its address name in the settings. The window is on row 2, so
        // naming row 3 makes it an ordinary line.
        Settings::write(QStringLiteral("settings"), QStringLiteral("faxdevice"),
            faxLine ? gPortTable[2].AddressName : gPortTable[3].AddressName);
        DialerForm *dialer = form<DialerForm>();
        QAction *toolbarButton = dialer->toolbarButton(QStringLiteral("receivefax"));
        // The "no" in the tag holds the toolbar button back when the line goes inactive, while the
        // button on the form is enabled all the same.
        toolbarButton->setProperty("tag", QStringLiteral("no"));
        dialer->ReceiveFaxButton->setEnabled(buttonBefore);
        toolbarButton->setEnabled(buttonBefore);
        line->SetStatus(state);
        line->DisplayStatus();
        QCOMPARE(dialer->ReceiveFaxButton->isEnabled(), buttonAfter);
        QCOMPARE(toolbarButton->isEnabled(), toolbarAfter);
    }

    // The line is never activated here. State and display are driven by hand, so each state can be
    // checked without a call.
    void statusDisplayFollowsTheCallState()
    {
        setUpLines(2, address("Board A", "d41mt.tsp") + address("Board B", "d41mt.tsp"));
        ScriptFrm *line = newLine(1, 3);
        frmStatus *status = form<frmStatus>();
        // The number of rings is part of the text: 3 gives "Ringing (3)", in the status bar and in
        // node T2 of the status window alike.
        line->engine().own().RingCount = 3;
        line->SetStatus(StateRinging);
        line->DisplayStatus();
        QTRY_COMPARE(line->statusDisplay().panel()->text(), QStringLiteral("Status: Ringing (3)"));
        QCOMPARE(status->node(QStringLiteral("T2"))->text(0), QStringLiteral("Status: Ringing (3)"));
        line->SetStatus(StateOffHook);
        line->DisplayStatus();
        QCOMPARE(line->statusDisplay().lamp(), QStringLiteral("red"));
        // States without a display leave everything as it was.
        for (qint32 silent : { 2, 54, 55, 66, 99 }) {
            line->SetStatus(silent);
            line->DisplayStatus();
            QTRY_COMPARE(line->statusDisplay().panel()->text(), QStringLiteral("Status: Off Hook"));
        }
        // A negative state is shown like an inactive line, in both places.
        line->SetStatus(-4);
        line->DisplayStatus();
        QTRY_COMPARE(line->statusDisplay().panel()->text(), QStringLiteral("Status: Not Active"));
        QCOMPARE(status->node(QStringLiteral("M2"))->text(0), QStringLiteral("Board B,Not Active"));
    }
};

// Supplies main() with a QApplication, which the windows need. The moc file is included below
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestLineActivation)
#include "tst_line_activation.moc"
