// Two calls one after the other on a simulated line: the first ends while it waits in one
// of the script's waiting states, and the second must start clean. Its welcome plays to its
// end before the menu, it sees no key, digit, prompt or row of the first, and a message the
// first caller left is kept.

#include "support/call_tour.h"
#include "support/sim_lines.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/timer.h"
#include "editor/script_editor.h"
#include "line/call_state.h"
#include "line/line_control.h"
#include "line/line_state.h"
#include "line_window/line_window.h"
#include "messages/message_counts.h"
#include "platform/telephony/sim_driver.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/script_model.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

#include <functional>
#include <memory>

using CallTour::kMenu;
using CallTour::kMailboxPrompt;
using CallTour::kPinPrompt;
using CallTour::kWelcome;
using CallTour::kWelcomeMs;
using CallTour::promptOf;
using CallTour::Waiting;
using Tel::SimDriver;

namespace {

// This one number goes to the database, to the script that CallTour::build makes and into the
// folder name messages/box205 checked at the end, so all three have to stay the same.
const QString kMailbox = QStringLiteral("205");

// What the caller heard, from the simulator's watch, on the simulated clock.
struct Heard {
    // The name promptOf finds from the bytes that were played, which is compared with the file
    // names of the tour's prompts.
    QString prompt;
    // Taken when the play event is reported; only the difference between two entries is used.
    qint64 atMs = 0;
};

// Reads the table through a connection of its own, opened and closed on each call, so it can also
// be called from inside a watch while the line is working.
QStringList offHookRows()
{
    QStringList rows;
    {
        // The inner block ends the life of the query and the database handle before the connection
        // is closed by name, because Qt wants nothing left on a connection when it is removed.
        QSqlDatabase db = Db::open(QStringLiteral("consecutive rows"), Db::voicePath());
        QSqlQuery query = Db::select(db, QStringLiteral("SELECT formindex FROM off_hook"));
        while (query.next())
            rows.append(query.value(0).toString());
    }
    Db::close(QStringLiteral("consecutive rows"));
    return rows;
}

} // namespace

class TestConsecutiveCalls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each data row, a failed one too, so the message counted in a
    // recording row does not carry over into the next.
    void cleanup() { gNewVoiceMessages = 0; }

    // Crosses two ways to end the first call with two providers and ten waiting states. The
    // transfer row is left out for avmtapi.tsp, which gives 2 x (10 + 9) = 38 rows.
    void secondCallStartsClean_data()
    {
        QTest::addColumn<QByteArray>("provider");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<bool>("stopCall");
        const struct {
            const char *name;
            Waiting waiting;
        } rows[] = {
            { "greeting (6)", Waiting::Greeting },
            { "wait after the menu (8)", Waiting::MenuWait },
            { "delay (10)", Waiting::Delay },
            { "digit collection (17)", Waiting::GetDigits },
            { "mailbox entry (19)", Waiting::MailboxEntry },
            { "PIN entry (21)", Waiting::PasswordEntry },
            { "dialling between pauses (52)", Waiting::Dialling },
            { "recording a message (14)", Waiting::Recording },
            { "listening back to the message (13)", Waiting::ListeningBack },
            { "transfer's no-answer wait (53)", Waiting::TransferWait },
        };
        for (const bool stopCall : { false, true }) {
            for (const char *provider : { "d41mt.tsp", "avmtapi.tsp" }) {
                for (const auto &row : rows) {
                    // Only board lines transfer.
                    if (row.waiting == Waiting::TransferWait && qstrcmp(provider, "d41mt.tsp") != 0)
                        continue;
                    // The enum travels as an int and is cast back with Waiting(waiting) in the
                    // test.
                    QTest::addRow("%s, %s, %s", stopCall ? "stop-call" : "hang-up", provider, row.name)
                        << QByteArray(provider) << int(row.waiting) << stopCall;
                }
            }
        }
    }

    // One list of heard prompts runs through both calls. The first call is driven into its waiting
    // state and ended, the line is checked for leftovers, and then the second call is judged by
    // the entries added after the first call's.
    void secondCallStartsClean()
    {
        QFETCH(QByteArray, provider);
        QFETCH(int, waiting);
        QFETCH(bool, stopCall);
        SimLines::Lines lines(provider == "d41mt.tsp" ? 2 : 10, SimLines::address("Line A", provider.constData(), 3));
        SimLines::addMailbox(kMailbox, QStringLiteral("555"));
        SimDriver::setRingIntervalMs(1000);
        ScriptFrm &window = lines.answeringWindow(1, 1, 1);
        CallTour::build(window, lines.folder, kMailbox);
        QVERIFY(SimLines::Lines::activate(window));
        gNewVoiceMessages = 0;

        QList<Heard> heard;
        // Stays at -1 until the first digits event, then keeps the number of prompts heard before
        // it: 2 if the welcome and the menu had played.
        int digitsSentAt = -1;
        const int watch = SimDriver::watch([&](const SimDriver::LineEvent &event) {
            if (event.kind == u"play")
                heard.append({ promptOf(event.bytes), SimDriver::nowMs() });
            else if (event.kind == u"digits" && digitsSentAt < 0)
                digitsSentAt = heard.size();
        });
        // Held by pointer so that it can be destroyed between the two calls, while the rest of the
        // test goes on.
        auto caller = std::make_unique<CallTour::Caller>(Waiting(waiting));
        QVERIFY(caller->ring(1, QStringLiteral("0123")));
        // A reference, so the watch on the second call reads state.Call as it is at that moment
        // and not as it was in the first call.
        const LineState &state = window.state();
        QTRY_VERIFY_WITH_TIMEOUT(CallTour::reached(window, Waiting(waiting)), 20000);
        if (stopCall) {
            window.editor().button(QStringLiteral("lstopcall"))->trigger();
            // The button's text tells that the deactivation is finished; the active line count and
            // the off_hook rows are checked only after that.
            QTRY_COMPARE_WITH_TIMEOUT(window.editor().button(QStringLiteral("connect_disconnect"))->text(),
                QStringLiteral("Not Active"), 10000);
            QCOMPARE(gActiveLines, qint16(0));
            QCOMPARE(offHookRows(), QStringList());
        } else {
            SimDriver::hangUp(caller->call());
            // QCOMPARE needs the same type on both sides, hence the cast of the state constant to
            // what GetStatus returns.
            QTRY_COMPARE_WITH_TIMEOUT(window.GetStatus(), qint32(StateWaitingForCall), 10000);
        }
        // The second call is rung directly, without a scripted caller, so it presses no keys and
        // only listens.
        caller.reset();
        // Nothing of the call runs on, and no consultation call of its transfer is left.
        QCOMPARE(SimDriver::consultationCalls(1), 0);
        // A timer still running here would fire in the middle of the second call. The message
        // names the timer that failed.
        for (const Timer *timer : { window.DoActionTimer, window.DelayTimer, window.PlayWaitTimer, window.DigitPauze,
                 window.TapiPlayTimer, window.TapiRecordTimer, window.TransferNoAnswerTimer })
            QVERIFY2(!timer->Enabled(), qPrintable(timer->objectName()));
        // Being stopped is not enough for this timer: the interval set during the first call has
        // to be back at 0 as well.
        QCOMPARE(window.PlayWaitTimer->Interval(), 0);
        // Stop-call left the line inactive, while after a hang-up it is still active and waiting.
        if (stopCall)
            QVERIFY(SimLines::Lines::activate(window));

        // The second call: welcome to its end, then the menu.
        const qsizetype firstCallHeard = heard.size();
        const int firstCallDigits = digitsSentAt;
        QStringList offHookAtWelcome;
        // The question mark shows that no welcome was seen; an empty start value would let the
        // check for no digits pass without a second call.
        QString digitsAtWelcome = QStringLiteral("?");
        // Looks at the line at the very moment the welcome plays, since anything found there
        // without a key pressed can only come from the first call.
        const int rows = SimDriver::watch([&](const SimDriver::LineEvent &event) {
            if (event.kind == u"play" && offHookAtWelcome.isEmpty()) {
                offHookAtWelcome = offHookRows();
                digitsAtWelcome = state.Call->DigitsEntered + state.Call->PendingDigits;
            }
        });
        const Tel::CallPtr call = SimDriver::ring(1, QStringLiteral("0456"));
        if (!call)
            SimDriver::unwatch(rows);
        QVERIFY(call);
        // Two more entries are enough: the welcome and the menu of the second call.
        QTRY_VERIFY_WITH_TIMEOUT(heard.size() >= firstCallHeard + 2, 20000);
        SimDriver::unwatch(rows);
        const QList<Heard> second = heard.mid(firstCallHeard);
        QCOMPARE(second.at(0).prompt, QLatin1String(kWelcome.file));
        QCOMPARE(second.at(1).prompt, QLatin1String(kMenu.file));
        // A smaller gap would mean that something cut the welcome short before its full length had
        // played.
        QVERIFY2(second.at(1).atMs - second.at(0).atMs >= kWelcomeMs,
            qPrintable(QStringLiteral("menu %1 ms after the welcome").arg(second.at(1).atMs - second.at(0).atMs)));
        QCOMPARE(digitsAtWelcome, QString());
        QCOMPARE(offHookAtWelcome, QStringList { QStringLiteral("Index 1") });
        // Where the first call produced no digits event, this still has to be -1.
        QCOMPARE(digitsSentAt, firstCallDigits);

        SimDriver::hangUp(call);
        QTRY_COMPARE_WITH_TIMEOUT(window.GetStatus(), qint32(StateWaitingForCall), 10000);
        SimDriver::unwatch(watch);
        // Still two entries after the hang-up, so no third prompt was started while the call
        // ended.
        QCOMPARE(heard.size(), firstCallHeard + 2);

        // Only these two states leave a message behind. The second caller hangs up at the menu, so
        // one file of each kind and a count of 1 show that the first message was neither lost nor
        // stored twice; 555 is the value given to addMailbox above.
        if (Waiting(waiting) == Waiting::Recording || Waiting(waiting) == Waiting::ListeningBack) {
            const QDir box(lines.folder.path(QStringLiteral("messages/box") + kMailbox));
            QCOMPARE(box.entryList({ QStringLiteral("*.wav") }, QDir::Files).size(), 1);
            QCOMPARE(box.entryList({ QStringLiteral("*.txt") }, QDir::Files).size(), 1);
            QCOMPARE(box.entryList({ QStringLiteral("*.new") }, QDir::Files).size(), 1);
            QCOMPARE(gNewVoiceMessages, 1);
            QCOMPARE(SimLines::msgwaitingRows(), QStringList { QStringLiteral("555") });
        }
    }

    // The keys of a PIN never reach the debug file; the keys of a mailbox number do.
    void pinKeysAreNotTraced_data()
    {
        // Menu key 3 leads to the mailbox prompt and 4 to the PIN prompt. Both rows type the same
        // keys, so only the prompt decides whether they may be traced.
        QTest::addColumn<QString>("menuKey");
        QTest::addColumn<QString>("promptFile");
        QTest::addColumn<bool>("traced");
        QTest::newRow("mailbox number") << QStringLiteral("3") << QString::fromLatin1(kMailboxPrompt.file) << true;
        QTest::newRow("PIN") << QStringLiteral("4") << QString::fromLatin1(kPinPrompt.file) << false;
    }

    // The watch plays the caller: it answers the menu with menuKey and the expected prompt with
    // 4321#. Only what the debug file gained after that prompt is examined.
    void pinKeysAreNotTraced()
    {
        QFETCH(QString, menuKey);
        QFETCH(QString, promptFile);
        QFETCH(bool, traced);
        SimLines::Lines lines(10, SimLines::address("Line A", "avmtapi.tsp", 3));
        SimLines::addMailbox(kMailbox, QString());
        ScriptFrm &window = lines.answeringWindow(1, 1, 1);
        CallTour::build(window, lines.folder, kMailbox);
        QVERIFY(SimLines::Lines::activate(window));
        gDebugOn = 1;
        const QString debugFile = DebugLogFile(window.Tag());

        // Declared ahead of the watch because the lambda captures it by reference, and filled in
        // by the ring further down.
        Tel::CallPtr call;
        // QFileInfo gives size 0 for a file that does not exist, so -1 can only mean that the
        // prompt has not played yet.
        qint64 tracedBeforeEntry = -1;
        const int watch = SimDriver::watch([&](const SimDriver::LineEvent &event) {
            if (event.kind != u"play")
                return;
            const QString prompt = promptOf(event.bytes);
            if (prompt == QLatin1String(kMenu.file)) {
                SimDriver::pressKeys(call, menuKey);
            } else if (prompt == promptFile) {
                // Measured before the keys are pressed, which leaves the menu key out of the part
                // examined. In the PIN row that key is 4, code 52, and its trace would look like a
                // leaked PIN digit.
                tracedBeforeEntry = QFileInfo(debugFile).size();
                SimDriver::pressKeys(call, QStringLiteral("4321#"));
            }
        });
        call = SimDriver::ring(1, QStringLiteral("0123"));
        QVERIFY(call);
        QTRY_VERIFY_WITH_TIMEOUT(tracedBeforeEntry >= 0, 20000);
        // The test does not hang up; it waits until the line is free again, so the whole entry has
        // been handled before the file is read.
        QTRY_VERIFY_WITH_TIMEOUT(window.GetStatus() == StateWaitingForCall, 20000);
        SimDriver::unwatch(watch);
        gDebugOn = 0;

        const QByteArray entry = lines.folder.readFile(QFileInfo(debugFile).fileName()).mid(tracedBeforeEntry);
        QVERIFY(!entry.isEmpty());
        // The character codes of 4, 3, 2 and 1 in the order typed. In the mailbox row each one has
        // to appear in both kinds of trace line, in the PIN row none may.
        for (const char *digit : { "52", "51", "50", "49" }) {
            QCOMPARE(entry.contains(QByteArray("TE_DIGITEVENT: Digit ") + digit), traced);
            QCOMPARE(entry.contains(QByteArray("Voice Event DTMDDigit") + digit), traced);
        }
        if (!traced) {
            // The PIN may not show up as plain text either, yet the masked line has to be there,
            // which proves that the key events were still logged.
            QVERIFY(!entry.contains("4321"));
            QVERIFY(entry.contains("TE_DIGITEVENT: Digit *"));
        }
    }
};

QTEST_MAIN(TestConsecutiveCalls)
#include "tst_consecutive_calls.moc"
