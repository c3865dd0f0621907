// The call state of a line window and the table its displays read.

#include "engine/call_engine.h"
#include "line/line_state.h"
#include "script/script_model.h"

#include <QTest>

#include <limits>

// Covers two separate things: the state number a CallEngine stores, and the row callStateDisplay()
// finds for a number. The first accepts any 32-bit value, while the second has gaps.
class TestCallState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The values include numbers without a display row, such as 27, and both ends of the 32-bit
    // range, so clamping or checking against the table would show.
    void getStatusAnswersWhatSetStatusStored_data()
    {
        QTest::addColumn<qint32>("state");
        QTest::newRow("waiting") << qint32(StateWaitingForCall);
        QTest::newRow("never set by the system") << qint32(27);
        QTest::newRow("negative") << qint32(-1);
        QTest::newRow("above the table") << qint32(100);
        QTest::newRow("lowest") << std::numeric_limits<qint32>::min();
        QTest::newRow("highest") << std::numeric_limits<qint32>::max();
    }
    void getStatusAnswersWhatSetStatusStored()
    {
        QFETCH(qint32, state);
        ScriptModel script;
        LineState line;
        CallEngine engine(script, line);
        // A new engine starts idle, before any state has been set.
        QCOMPARE(engine.GetStatus(), qint32(StateIdle));
        engine.SetStatus(state);
        QCOMPARE(engine.GetStatus(), state);
    }

    // Each row gives a state and the texts for the line window, the status window and the dialer;
    // an empty text means that display gets nothing from this state.
    void displayRows_data()
    {
        QTest::addColumn<qint32>("state");
        QTest::addColumn<QString>("lineText");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QString>("dialerText");
        // Negative states share the idle row, though GetStatus() still answers the negative number
        // itself.
        QTest::newRow("below 0 reads as idle") << -5 << "Status: Not Active"
                                               << "Not Active"
                                               << "Not Active";
        // The 2 in brackets is the count displayRows() passes to callStateText(); the other rows
        // get the same count and show none.
        QTest::newRow("ringing with its count") << 4 << "Status: Ringing (2)"
                                                << "Ringing (2)"
                                                << "Ringing (2)";
        QTest::newRow("hanging up shows only in the line window") << 7 << "Status: Hanging Up"
                                                                  << ""
                                                                  << "";
        QTest::newRow("delay") << 10 << "Status: Waiting"
                               << "Delay"
                               << "Delay";
        // One row can serve several states; 30 lies within such a range.
        QTest::newRow("inside a range") << 30 << "Status: processing mailbox"
                                        << "Processing Mailbox"
                                        << "Processing Mailbox";
        QTest::newRow("fax reception skips the status window") << 43 << "Status: Receiving Fax, Handshaking"
                                                               << ""
                                                               << "Rec. Fax, Handshaking";
        QTest::newRow("supervised transfer skips the dialer") << 53 << "Status: Transferring Call"
                                                              << "Transferring Call"
                                                              << "";
        // State 66 has a row whose three texts are empty. That differs from 67, which has no row
        // at all.
        QTest::newRow("transfer answered changes nothing") << 66 << ""
                                                           << ""
                                                           << "";
    }
    void displayRows()
    {
        QFETCH(qint32, state);
        QFETCH(QString, lineText);
        QFETCH(QString, statusText);
        QFETCH(QString, dialerText);
        const CallStateDisplay *row = callStateDisplay(state);
        // The lookup gives null for a state without a row, so this has to hold before the texts
        // are read.
        QVERIFY(row);
        QCOMPARE(callStateText(row->lineText, 2), lineText);
        QCOMPARE(callStateText(row->statusText, 2), statusText);
        QCOMPARE(callStateText(row->dialerText, 2), dialerText);
    }

    void statesWithoutARowShowNothing()
    {
        // The numbers fall in gaps between rows, as 44 does just after 43, or past the end, as 67
        // and 1000 do. The message names the state that unexpectedly has a row.
        for (qint32 state : { 1, 27, 44, 47, 67, 1000 })
            QVERIFY2(!callStateDisplay(state), qPrintable(QString::number(state)));
    }

    void lampsAndFaxRules()
    {
        // Besides its texts, a row carries the lamp colour, whether the dot timer starts and which
        // rule applies to receiving a fax; one or two states are checked for each.
        QCOMPARE(callStateDisplay(StateWaitingForCall)->lamp, StatusLamp::Green);
        QCOMPARE(callStateDisplay(StateOffHook)->lamp, StatusLamp::Red);
        QVERIFY(callStateDisplay(StateFaxSending)->startsDotTimer);
        QCOMPARE(callStateDisplay(StateRinging)->receiveFax, ReceiveFaxRule::Ringing);
        QCOMPARE(callStateDisplay(StateIdle)->receiveFax, ReceiveFaxRule::NotActive);
    }
};

QTEST_MAIN(TestCallState)
#include "tst_call_state.moc"
