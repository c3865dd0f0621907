// The line window's frame: its timers, public variables and panels under their names, and
// what its load prepares.

#include "support/fixture.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/timer.h"
#include "editor/script_editor.h"
#include "engine/call_engine.h"
#include "line/line_control.h"
#include "line_window/line_window.h"
#include "line_window/status_display.h"
#include "script/action_clipboard.h"
#include "script/default_scripts.h"
#include "telephony/port_table.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

// Drives real line windows against a fresh program folder and checks what a window has once it is
// constructed, then what activation, deactivation and a missing fax database change. Every test
// builds its ScriptFrm as a local, and the checks compare what the window exposes with the
// session, state, engine, editor or status display behind it. Folder and databases have to be in
// place before a window is constructed, since its load opens both connections. Tests that need a
// different starting point change the globals, settings or files first and construct the window
// afterwards.
class TestLineFrame : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ProgramFolderFixture> m_folder;

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so a file removed
    // by one row is back for the next.
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        QVERIFY(createMissingDatabases());
    }
    // Runs after the test function has returned, also on a failed check, so the test's local
    // windows are gone before the folder is.
    void cleanup() { m_folder.reset(); }

    // The size check makes the table exhaustive: findChildren searches recursively, so a timer
    // added anywhere under the session fails the test until it gets a row here.
    void timersWaitDisabledWithTheirIntervals()
    {
        const QList<QPair<const char *, int>> timers = { { "DoActionTimer", 100 }, { "DelayTimer", 0 },
            { "PlayWaitTimer", 0 }, { "DigitPauze", 1000 }, { "TapiPlayTimer", 1000 }, { "TapiRecordTimer", 1000 },
            { "AVMTimer", 500 }, { "ExternalCIDTimer", 1000 }, { "Dialouttimer", 3000 },
            { "MessageWaitingTimer", 1000 }, { "RestartTimer", 1000 }, { "SetCameraWindowTimer", 3000 },
            { "Boot2Timer", 500 }, { "StartTapiTimer", 1000 }, { "StopTimer", 500 }, { "ExternalProgTimer", 1000 },
            { "TransferNoAnswerTimer", 15000 }, { "FaxSendTimer", 10000 }, { "FaxDelayTimer", 1500 },
            { "DotTimer", 1000 }, { "UpdateIPDialerTimer", 1000 } };
        ScriptFrm window;
        // The line's session owns them; the window names them.
        QCOMPARE(window.session().findChildren<Timer *>().size(), timers.size());
        for (const auto &[name, interval] : timers) {
            const auto *timer = window.session().findChild<Timer *>(QString::fromLatin1(name));
            // A failed check returns from the test, so the pointer is not dereferenced when no
            // timer has that name; the message tells which one was missing.
            QVERIFY2(timer, name);
            QCOMPARE(timer->Interval(), interval);
            QVERIFY(!timer->Enabled());
        }
        window.ExternalCIDTimer->setTag(QStringLiteral("12"));
        QCOMPARE(window.ExternalCIDTimer->Tag(), QStringLiteral("12"));
    }

    // Values are written through the window and read back through its state, which would fail if
    // the window kept copies of its own. The status is set once and must read the same from window
    // and engine.
    void publicVariablesAreTheSharedState()
    {
        ScriptFrm window;
        window.IWantAFaxNow = true;
        window.cCallerID = QStringLiteral("0201234567");
        window.cState = 5;
        QVERIFY(window.state().IWantAFaxNow);
        QCOMPARE(window.state().cCallerID, QStringLiteral("0201234567"));
        QCOMPARE(window.state().cState, qint16(5));
        window.SetStatus(StateFaxSending);
        QCOMPARE(window.GetStatus(), qint32(StateFaxSending));
        QCOMPARE(window.engine().GetStatus(), qint32(StateFaxSending));
    }

    void statusBarPanels()
    {
        ScriptFrm window;
        // The three panels and the lamp before the first.
        QCOMPARE(window.StatusBar1->findChildren<QLabel *>().size(), 4);
        // The text is polled with the event loop running, so the label may be filled after the
        // constructor returns.
        QTRY_COMPARE(window.statusDisplay().panel()->text(), QStringLiteral("Status: Not Active"));
        QCOMPARE(window.statusDisplay().panelAt(2), window.statusDisplay().panel(QStringLiteral("callerid")));
        QVERIFY(window.statusDisplay().panelAt(3));
        // Index 3 is the last panel. The lamp is the fourth QLabel counted above, but it has no
        // index here.
        QVERIFY(!window.statusDisplay().panelAt(4));
    }

    void loadPreparesTheWindow()
    {
        // Puts one action on the global clipboard first, so that the count of 0 below shows that
        // loading emptied it.
        gClipActions.append(ScriptAction());
        ScriptFrm first;
        ScriptFrm second;
        QCOMPARE(gClipActions.count(), 0);
        QCOMPARE(first.script().NextNodeNumber, 1);
        QVERIFY(!first.DialerTalk);
        QCOMPARE(first.engine().own().RingCount, 0);
        QCOMPARE(first.Voice.SampleRate, 8000);
        QCOMPARE(first.Voice.BitsPerSample, 16);
        QCOMPARE(first.Voice.Channels, 1);
        // The windows share the thread's long-lived connections.
        QVERIFY(!first.state().VoiceDatabase.isEmpty() && !first.state().FaxDatabase.isEmpty());
        QCOMPARE(second.state().VoiceDatabase, first.state().VoiceDatabase);
        QCOMPARE(second.state().FaxDatabase, first.state().FaxDatabase);
        for (ScriptFrm *window : { &first, &second }) {
            // The state holds only a connection name; the connection itself is looked up by that
            // name.
            QVERIFY(Db::connection(window->state().VoiceDatabase).isOpen());
            QVERIFY(Db::connection(window->state().FaxDatabase).isOpen());
        }
    }

    void activationLocksEditingAndDeactivationFollowsTheSelectedNode()
    {
        BuildPortTable();
        Settings::write(
            QStringLiteral("settings"), QStringLiteral("defaultdevice"), QStringLiteral("Simulated Board Line 1"));
        setSimulationSpeed(10);
        ScriptFrm window;
        window.setTag(QStringLiteral("Index 1"));
        window.InitScript();
        // Three nodes: the least a line runs.
        DefaultScripts::fillDialerScript(window.script());
        // Captures the window by reference and looks the button up on each call, so every use sees
        // the current state.
        auto enabled
            = [&window](const char *key) { return window.editor().button(QString::fromLatin1(key))->isEnabled(); };
        window.editor().SelectNode(window.editor().node(QStringLiteral("ID 1")));
        // The same call toggles the line: here it activates, and further down it deactivates.
        // Becoming active is waited for, and on failure the texts of the shown message boxes are
        // printed.
        window.Connect_Disconnect();
        QTRY_VERIFY2(window.lineControl().isActive(), qPrintable(Msg::Hook::shownTexts().join("|")));
        for (const char *key : { "modem", "save", "mAction", "deleteaction", "mcopy", "mpaste", "variables" })
            QVERIFY2(!enabled(key), key);
        QCOMPARE(window.GetStatus(), qint32(StateWaitingForCall));
        QTRY_COMPARE(window.statusDisplay().panel()->text(), QStringLiteral("Status: Waiting for Incoming Call"));

        // The root takes insertions but cannot be deleted or copied. (The check before the
        // activation walked the tree and left its last node selected.)
        window.ScriptWindow->setCurrentItem(window.ScriptWindow->topLevelItem(0));
        // The root is selected before this call because the buttons' state afterwards depends on
        // the selected node: modem, save and variables come back regardless, while the action
        // buttons follow the selection. The line is inactive as soon as the call returns, so that
        // check does not poll.
        window.Connect_Disconnect();
        QVERIFY(!window.lineControl().isActive());
        for (const char *key : { "modem", "save", "variables" })
            QVERIFY2(enabled(key), key);
        QVERIFY(enabled("mAction") && enabled("mpaste"));
        QVERIFY(!enabled("deleteaction") && !enabled("mcopy"));
        QCOMPARE(window.editor().button(QStringLiteral("connect_disconnect"))->text(), QStringLiteral("Not Active"));
        QTRY_COMPARE(window.statusDisplay().panel()->text(), QStringLiteral("Status: Not Active"));
    }

    void missingFaxDatabase_data()
    {
        QTest::addColumn<int>("debug");
        QTest::newRow("tracing") << 1;
        QTest::newRow("not tracing") << 0;
    }
    void missingFaxDatabase()
    {
        QFETCH(int, debug);
        // Set before the window is constructed, because the load is what writes the error being
        // looked for.
        gDebugOn = qint16(debug);
        QVERIFY(QFile::remove(Db::faxPath()));
        ScriptFrm window;
        // An empty name stands for the missing database. The load carries on with the voice
        // connection open and does not create the fax file again.
        QVERIFY(window.state().FaxDatabase.isEmpty());
        QVERIFY(Db::connection(window.state().VoiceDatabase).isOpen());
        QVERIFY(!QFile::exists(Db::faxPath()));
        QFile errors(DebugLogFile(QStringLiteral("err")));
        if (debug == 0) {
            QVERIFY(!errors.exists());
            return;
        }
        QVERIFY(errors.open(QIODevice::ReadOnly));
        // Exactly one entry is expected: the failed load is logged once when tracing, while the
        // other row has already returned after finding no error file.
        QCOMPARE(errors.readAll().count("Scriptform:Form_load"), 1);
    }
};

QTEST_MAIN(TestLineFrame)
#include "tst_line_frame.moc"
