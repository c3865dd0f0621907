// The actions a call runs, on a line session whose line is a fake: each test puts a call on a
// node, runs the step, plays the line's side (prompt ends, keys, sent digits) and checks what
// the engine asked of the line, the state and status it left, the node it moved to, and the
// variables and files it wrote. Timers are driven by firing them; the clock is set.

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/cp1252.h"
#include "core/timer.h"
#include "engine/call_engine.h"
#include "line/line_state.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/default_scripts.h"
#include "script/script_model.h"
#include "session/line_session.h"
#include "support/fake_line_media.h"
#include "support/fixture.h"
#include "support/session_watch.h"
#include "telephony/avi_wave.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTest>

#include <climits>
#include <memory>

namespace {

// A line session with the answering script and a few variables, on a fake line.
struct ActionLine {
    // The order matters: script, state, engine and timers are all reached through the session, so
    // it comes first. The watch has to exist before the two connections use its context, and the
    // fake is built from the session's engine, state and digit timer before the engine is given
    // it. The line ends up waiting for a call, as a test expects it before callAt offers one.
    ActionLine()
    {
        session = std::make_unique<LineSession>();
        session->setTag(QStringLiteral("Index 1"));
        watch = std::make_unique<SessionWatch>(*session);
        // The watch's context object is the receiver, so both connections end when the watch is
        // destroyed. As a later member it goes before the session, and signals sent while the
        // session is torn down no longer reach the running table.
        QObject::connect(session.get(), &LineSession::nodeEntered, &watch->context,
            [this](const QString &key) { running.insert(key, true); });
        QObject::connect(session.get(), &LineSession::nodeLeft, &watch->context,
            [this](const QString &key) { running.insert(key, false); });
        DefaultScripts::fillAnsweringScript(script());
        // The order of the names counts: variableActions writes Count directly as Variables[2],
        // while the other tests go by name. All three start with an empty value, which
        // playDigitsOfAnEmptyVariablePlaysItsGreeting relies on.
        script().replaceVariables({ { QStringLiteral("Code"), {}, 0 }, { QStringLiteral("Count"), {}, 0 },
            { QStringLiteral("Name"), {}, 0 } });
        script().LineDevice.ProviderFile = QStringLiteral("d41mt.tsp");
        fake = std::make_unique<FakeLineMedia>(engine(), state(), timers().DigitPauze);
        engine().setMedia(fake.get());
        engine().SetStatus(StateWaitingForCall);
    }

    ScriptModel &script() { return session->script(); }
    LineState &state() { return session->state(); }
    CallEngine &engine() { return session->engine(); }
    const LineSessionTimers &timers() const { return session->timers(); }
    qint32 callState() { return session->callState(); }
    QString status() const { return watch->status(); }
    QString node() { return state().CurrentNodeKey; }
    ScriptAction &action(int index) { return script().Actions[index]; }
    QString keyOf(int index) { return script().Actions[index].Key; }
    // Whether the editor would paint the node as running (it was entered and not left since),
    // and whether it was left, which paints it plain again.
    bool shownRunning(const QString &key) const { return running.value(key, false); }
    // A node that no signal has named is neither running nor left. contains() tells such a node
    // from one that was entered and then left, which value() alone would report as the same false.
    bool shownLeft(const QString &key) const { return running.contains(key) && !running.value(key); }

    // The new action goes directly behind the anchor, ahead of what followed it there, so two adds
    // with the same anchor stand in reverse order in the tree. The result is the index into the
    // action table, not a tree key. What picked holds depends on the type: accepted keys for Get 1
    // Digit, weekdays for the date and time selection.
    int add(qint16 type, int anchor, const QString &picked = QString())
    {
        return ActionBuilders::buildAction(script(), type, anchor, picked);
    }
    // The first action under the branch of the type (empty when the action has none).
    QString branchStart(int index, qint16 branchType)
    {
        // The branches are child nodes of the action and have entries in the action table
        // themselves, so each child's type is looked up through its tag. The call never rests on
        // the branch node, which is why the first child of the branch is returned.
        for (const QString &child : script().Tree.childrenOf(keyOf(index))) {
            if (script().Actions[script().Tree.tagOf(child)].Type == branchType)
                return script().Tree.firstChildOf(child);
        }
        // Without a branch of that type the key is empty, so comparing it with the node of a call
        // that did move on fails instead of passing by accident.
        return QString();
    }
    // The step behind the action on the same level. This is where a call goes when the action has
    // no branch to take, so most tests compare the node with it.
    QString nextOf(int index) { return script().Tree.nextSiblingOf(keyOf(index)); }

    // A connected call about to run the node.
    void callAt(int index, qint32 callState = StateIdle)
    {
        // The call is offered first, because the node and the state set below have to hold
        // whatever offering a call does to them. Tests that fill fields of the call for the step
        // itself do so after callAt for the same reason.
        fake->offerCall();
        state().CurrentNodeKey = keyOf(index);
        engine().SetStatus(callState);
    }
    // Starts the step from the idle state. A test that wants to see an action change or keep the
    // state calls callAt with another state and then DoAction itself, since an idle result would
    // prove nothing here.
    void run(int index)
    {
        callAt(index);
        engine().DoAction();
    }
    // An enabled timer means the engine has asked for the next step but has not run it yet. Tests
    // can therefore check the node the call moved to before that node does anything.
    bool stepPending() { return timers().DoActionTimer->Enabled(); }
    // The parameter hides the member of the same name, so this-> is needed to reach the program
    // folder fixture.
    QString prompt(const QString &folder, const QString &name) { return this->folder.path(folder + u'/' + name); }

    // Declared first, so the program folder is there before the constructor's body makes the
    // session and is destroyed after the session and the fake are gone.
    ProgramFolderFixture folder;
    // Made after the session, but it outlives it: the session's engine talks to it to the end.
    std::unique_ptr<FakeLineMedia> fake;
    std::unique_ptr<LineSession> session;
    std::unique_ptr<SessionWatch> watch;
    // Per node, whether it was last entered (true) or left (false).
    QHash<QString, bool> running;
};

QDateTime at(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Every sample is two bytes of the same value, so tone(40, 1) is 80 bytes of 1. Giving each prompt
// its own value lets a joined wave show which prompts it holds and in what order.
QByteArray tone(int samples, char value)
{
    return QByteArray(samples * 2, value);
}

// Writes a mono 16-bit wave at 8000 samples a second; the header takes the size of the data in
// bytes, not in samples. Missing folders are made first. A failed QVERIFY marks the test as failed
// but returns only from this helper, not from the test that called it.
void writeWave(const QString &path, const QByteArray &samples)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(waveHeader(pcmFormat(1, 8000, 16), quint32(samples.size())) + samples);
}

// At 8000 samples a second a millisecond is 8 samples of 2 bytes, so 300 ms gives 4800 bytes of
// zero. The rate has to match the one in writeWave or the expected pauses get the wrong length.
QByteArray silenceMs(int milliseconds)
{
    return QByteArray(milliseconds * 8 * 2, '\0');
}

} // namespace

// Each test builds its own ActionLine, so no call, script or folder carries over from one row to
// the next. The debug flag and the clock are set outside that struct, so a test that depends on
// one of them sets it itself. Qt Test calls a slot ending in _data first and then runs its partner
// once per row.
class TestEngineActions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // --- the step's entry and the dispatch ----------------------------------------------

    void entryChecks_data()
    {
        // The situation is only a word that the test body compares to prepare the call; the other
        // two columns say what the line was asked for and whether the operator callback ran.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("lineCalls");
        QTest::addColumn<bool>("talking");
        QTest::newRow("no node") << "no node" << QStringList() << false;
        QTest::newRow("no call") << "no call" << QStringList() << false;
        // This row also sets the operator's flag in the body, so it proves the order of the two
        // checks and not just that a fax is received.
        QTest::newRow("fax first") << "fax" << QStringList { "receive fax" } << false;
        QTest::newRow("the operator takes it") << "dialer" << QStringList() << true;
    }
    // Each row stops the step before the action is looked at: the greeting is not played, the node
    // is never entered, the state stays as it was and no further step is asked for.
    void entryChecks()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, lineCalls);
        QFETCH(bool, talking);
        ActionLine line;
        const int end = line.add(ActionPlayGreeting, 1);
        bool operatorTalks = false;
        line.engine().setStartTalking([&] { operatorTalks = true; });
        // Off hook instead of idle, because a step that moves on leaves the line idle. An
        // unchanged off-hook state afterwards shows that nothing of the kind happened.
        line.callAt(end, StateOffHook);
        if (situation == QLatin1String("no node"))
            line.state().CurrentNodeKey.clear();
        if (situation == QLatin1String("no call"))
            line.fake->dropCall();
        // Set after callAt, like the changes above, so that offering the call cannot undo the
        // situation the row asks for.
        line.state().IncomingFax = situation == QLatin1String("fax");
        line.state().DialerTalk = situation == QLatin1String("dialer") || situation == QLatin1String("fax");

        line.engine().DoAction();
        QCOMPARE(line.fake->calls, lineCalls);
        QCOMPARE(operatorTalks, talking);
        QCOMPARE(line.callState(), qint32(StateOffHook));
        QVERIFY(!line.stepPending());
        QVERIFY(!line.shownRunning(line.keyOf(end)));
        // The fax takes the call before the operator could; the operator's flag is spent.
        QCOMPARE(line.state().DialerTalk, situation == QLatin1String("fax"));
    }

    // These codes have no action behind them in the step: some are known types that do nothing
    // when run, and 777 is not a type at all. All of them must end the same way.
    void typesWithoutAnActionWaitOnTheirNode_data()
    {
        QTest::addColumn<qint16>("type");
        QTest::newRow("hang-up type") << qint16(ActionHangup);
        QTest::newRow("unused code 6") << qint16(6);
        QTest::newRow("a branch node") << qint16(BranchDigit1);
        QTest::newRow("an unknown code") << qint16(777);
    }
    // Unlike the rows of entryChecks, the node is entered here and shown as running. After that
    // nothing happens: the line is asked for nothing and no step is pending, so the call stays on
    // the node until something else moves it.
    void typesWithoutAnActionWaitOnTheirNode()
    {
        QFETCH(qint16, type);
        ActionLine line;
        const int index = line.add(ActionLabel, 1);
        // A Label is built and its type then overwritten, so the node has a proper place in the
        // tree whatever code is being tried.
        line.action(index).Type = type;
        line.callAt(index, StateOffHook);
        line.engine().DoAction();
        QVERIFY(line.shownRunning(line.keyOf(index)));
        QCOMPARE(line.callState(), qint32(StateOffHook));
        QCOMPARE(line.node(), line.keyOf(index));
        QVERIFY(!line.stepPending());
        QVERIFY(line.fake->calls.isEmpty());
    }

    // A step runs to its end without yielding: a hang-up already queued is handled after
    // it, and then leaves the line waiting.
    void aHangupQueuedBeforeTheStepFollowsIt()
    {
        ActionLine line;
        // callAt is used for the offered call and the off-hook state; its node is then replaced by
        // the script's end node, which is found by its fixed key.
        line.callAt(1, StateOffHook);
        line.state().CurrentNodeKey = QStringLiteral("ID 2");
        bool hungUp = false;
        QMetaObject::invokeMethod(
            line.session.get(),
            [&] {
                hungUp = true;
                line.fake->hangUp();
            },
            Qt::QueuedConnection);
        // The queued lambda can only run when the event loop gets control. If DoAction processed
        // events on its way, hungUp would already be true at the check that follows.
        line.engine().DoAction();
        QVERIFY(!hungUp);
        // QTRY_VERIFY runs the event loop while it waits, and that is what delivers the queued
        // hang-up. The state is awaited in the same way, as it need not be reached the moment
        // hangUp returns.
        QTRY_VERIFY(hungUp);
        QTRY_COMPARE(line.callState(), qint32(StateWaitingForCall));
    }

    // The state changes to hanging up, but the text shown to the user stays the one from before
    // the step. A display refresh added to the end node would make the last comparison fail.
    void theEndNodeDisconnectsWithoutRefreshingTheDisplay()
    {
        ActionLine line;
        // Puts a known text on the display first. callAt then changes the state without calling
        // DisplayStatus, so the old text is still there when the end node runs.
        line.engine().SetStatus(StatePlayingGreeting);
        line.engine().DisplayStatus();
        line.callAt(1, StateIdle);
        line.state().CurrentNodeKey = QStringLiteral("ID 2");
        line.engine().DoAction();
        QCOMPARE(line.fake->calls, QStringList { "disconnect 0" });
        QCOMPARE(line.callState(), qint32(StateHangingUp));
        QCOMPARE(line.status(), QStringLiteral("Status: Playing Greeting"));
    }

    // --- Label, Go To Label, Delay ------------------------------------------------------

    void goToLabel_data()
    {
        // The target names the label whose following step the call should reach; with "self" the
        // call stays on the jump. The deleted row removes the first label before the jump runs.
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<bool>("deleteFirst");
        QTest::addColumn<QString>("target"); // "first", "second", "self"
        QTest::newRow("the earlier of two live labels") << "menu" << false << "first";
        QTest::newRow("a deleted label is ignored") << "menu" << true << "second";
        // Label names are compared with case, so "Menu" finds neither of the two labels called
        // "menu".
        QTest::newRow("case differs: no label") << "Menu" << false << "self";
    }
    void goToLabel()
    {
        QFETCH(QString, wanted);
        QFETCH(bool, deleteFirst);
        QFETCH(QString, target);
        ActionLine line;
        // The label made first is the earlier in the table but the later in the tree.
        const int jump = line.add(ActionGoToLabel, 1);
        // Both labels are added behind the jump, so the second pushes the first back. The tree
        // then reads jump, later label, its delay, earlier label, its delay. The two delays give
        // each label a different following step, which shows which label was found.
        const int earlier = line.add(ActionLabel, jump);
        line.add(ActionDelay, earlier);
        const int later = line.add(ActionLabel, jump);
        line.add(ActionDelay, later);
        line.action(earlier).Param[1] = QStringLiteral("menu");
        line.action(later).Param[1] = QStringLiteral("menu");
        // Guards the setup: if both orders agreed, the first row could not tell a search by table
        // from a search by tree.
        QCOMPARE(line.script().Tree.nextSiblingOf(line.keyOf(jump)), line.keyOf(later));
        if (deleteFirst)
            line.script().Tree.removeSubtree(line.keyOf(earlier));
        line.action(jump).Param[1] = wanted;
        line.run(jump);

        // A step is pending in the "self" row too. A jump without a matching label leaves its node
        // and comes back to it, so the same action is due to run again.
        QVERIFY(line.stepPending());
        QVERIFY(line.shownLeft(line.keyOf(jump)));
        QCOMPARE(line.callState(), qint32(StateIdle));
        // The call lands on the step behind the label, not on the label, so a successful jump
        // skips the label's own step.
        if (target == QLatin1String("first"))
            QCOMPARE(line.node(), line.nextOf(earlier));
        else if (target == QLatin1String("second"))
            QCOMPARE(line.node(), line.nextOf(later));
        else
            QCOMPARE(line.node(), line.keyOf(jump));
    }

    // A step that fails writes its error entry only while debugging is on.
    void failuresAreLoggedOnlyWhileDebugging_data()
    {
        QTest::addColumn<qint16>("debugOn");
        QTest::newRow("debugging") << qint16(1);
        QTest::newRow("not debugging") << qint16(0);
    }
    // Two different failures are run in a row: a jump to a label that does not exist and a
    // supervised transfer without a line slot. Each writes one entry, so with debugging on the
    // file holds two, and with it off none.
    void failuresAreLoggedOnlyWhileDebugging()
    {
        QFETCH(qint16, debugOn);
        ActionLine line;
        gDebugOn = debugOn;
        const int jump = line.add(ActionGoToLabel, 1);
        line.action(jump).Param[1] = QStringLiteral("nowhere");
        const int transfer = line.add(ActionSupervisedTransfer, jump);
        line.run(jump);
        line.run(transfer);
        // The flag is global, so it is cleared before the comparison. A failing QCOMPARE returns
        // at once and would otherwise leave debugging on for the tests that follow.
        gDebugOn = 0;
        // The file name ends in the session's tag, "Index 1" from the constructor. A test that
        // changes the tag has to look for a different name.
        const QByteArray errors = line.folder.readFile(QStringLiteral("debugerrIndex 1.txt"));
        QCOMPARE(errors.count("Scriptform:DoAction"), debugOn == 1 ? 2 : 0);
    }

    void labelStepsOn()
    {
        ActionLine line;
        const int label = line.add(ActionLabel, 1);
        // Starts from the greeting state so that the idle state afterwards is known to come from
        // the label's step.
        line.callAt(label, StatePlayingGreeting);
        line.engine().DoAction();
        QCOMPARE(line.node(), line.nextOf(label));
        QCOMPARE(line.callState(), qint32(StateIdle));
        QVERIFY(line.stepPending());
    }

    void delay_data()
    {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<int>("interval"); // 0: steps on at once
        // The parameter is in seconds and the timer in milliseconds, so 1.5 becomes 1500. The
        // product is rounded and not cut off: 0.0016 seconds is 1.6 ms and gives 2.
        QTest::newRow("two seconds") << "2" << 2000;
        QTest::newRow("a fraction") << "1.5" << 1500;
        QTest::newRow("a thousandth rounds") << "0.0016" << 2;
        QTest::newRow("zero steps on") << "0" << 0;
        QTest::newRow("negative steps on") << "-3" << 0;
        QTest::newRow("no number steps on") << "soon" << 0;
        // 1e12 seconds is 1e15 ms, far beyond the timer's int interval, so the largest int is
        // used. Without the limit the conversion could give a negative or a tiny wait.
        QTest::newRow("huge is clamped") << "1e12" << INT_MAX;
    }
    void delay()
    {
        QFETCH(QString, seconds);
        QFETCH(int, interval);
        ActionLine line;
        const int delay = line.add(ActionDelay, 1);
        line.action(delay).Param[1] = seconds;
        line.run(delay);
        // Zero, negative and unreadable waits never start the delay timer and never enter the
        // delay state. The call moves on through the ordinary step timer, just as a label does.
        if (interval == 0) {
            QCOMPARE(line.callState(), qint32(StateIdle));
            QCOMPARE(line.node(), line.nextOf(delay));
            QVERIFY(line.stepPending());
            QVERIFY(!line.timers().DelayTimer->Enabled());
            return;
        }
        QCOMPARE(line.callState(), qint32(StateDelay));
        QCOMPARE(line.timers().DelayTimer->Interval(), interval);
        QVERIFY(line.timers().DelayTimer->Enabled());
        QVERIFY(!line.stepPending());
        // Fired by hand, so no row has to wait, not even the one with the largest interval. Only
        // now does the call leave the node.
        line.timers().DelayTimer->fire();
        QCOMPARE(line.node(), line.nextOf(delay));
        QVERIFY(line.stepPending());
    }

    // --- Play Greeting, Get 1 Digit, Get Digits, Play Digits ----------------------------

    void playGreeting_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("variableType");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("terminate");
        QTest::addColumn<QString>("played"); // relative to the program folder unless absolute
        QTest::addColumn<int>("detect");
        // Files picked by name or by mailbox are handed to the line without a look at the disk:
        // neither hello.wav nor grt200.wav is written by the test, yet both are played.
        QTest::newRow("file") << "file"
                              << "hello.wav"
                              << ""
                              << ""
                              << "yes"
                              << "uservox/hello.wav" << 1;
        QTest::newRow("mailbox") << "mailbox"
                                 << "200"
                                 << ""
                                 << ""
                                 << "yes"
                                 << "uservox/grt200.wav" << 1;
        // The variable holds the bare name, and the step adds the folder and the extension:
        // "welcome" becomes uservox/welcome.wav. The file must exist, or the fallback in Param[9]
        // is played, as the next row shows.
        QTest::newRow("normal variable") << "variable"
                                         << "Name"
                                         << "normal"
                                         << "welcome"
                                         << "yes"
                                         << "uservox/welcome.wav" << 1;
        QTest::newRow("normal variable, no file") << "variable"
                                                  << "Name"
                                                  << "normal"
                                                  << "gone"
                                                  << "yes"
                                                  << "uservox/fallback.wav" << 1;
        // A mailbox number in a variable becomes grt plus the number, here uservox/grt300.wav,
        // which the test writes so that the lookup finds it.
        QTest::newRow("mailbox variable") << "variable"
                                          << "Name"
                                          << "mailbox"
                                          << "300"
                                          << "yes"
                                          << "uservox/grt300.wav" << 1;
        // The path would lead to outside.wav in the program folder, and that file does exist. So
        // the fallback is played because the name leaves uservox, not because a file is missing.
        QTest::newRow("normal variable leading out") << "variable"
                                                     << "Name"
                                                     << "normal"
                                                     << "../outside"
                                                     << "yes"
                                                     << "uservox/fallback.wav" << 1;
        // Put behind the grt prefix, this value climbs out of uservox/grt/ and reaches the same
        // existing outside.wav. The check has to look at the finished path, not just at how the
        // value begins.
        QTest::newRow("mailbox variable leading out") << "variable"
                                                      << "Name"
                                                      << "mailbox"
                                                      << "/../../outside"
                                                      << "yes"
                                                      << "uservox/fallback.wav" << 1;
        // The path kind takes the value as a whole file name, so it may lie outside uservox and
        // needs no extension added.
        QTest::newRow("full path variable") << "variable"
                                            << "Name"
                                            << "path"
                                            << "*outside.wav"
                                            << "yes"
                                            << "outside.wav" << 1;
        QTest::newRow("no keys") << "file"
                                 << "hello.wav"
                                 << ""
                                 << ""
                                 << "no"
                                 << "uservox/hello.wav" << 0;
        // Only the exact lower-case "no" switches key detection off. Any other text, "No"
        // included, leaves it on.
        QTest::newRow("No is not no") << "file"
                                      << "hello.wav"
                                      << ""
                                      << ""
                                      << "No"
                                      << "uservox/hello.wav" << 1;
    }
    void playGreeting()
    {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QString, variableType);
        QFETCH(QString, value);
        QFETCH(QString, terminate);
        QFETCH(QString, played);
        QFETCH(int, detect);
        ActionLine line;
        // These are the only files on disk. Their content does not matter, because the test checks
        // which path the line was asked to play and the fake plays no sound.
        for (const char *file : { "uservox/welcome.wav", "uservox/grt300.wav", "outside.wav" })
            line.folder.writeFile(QString::fromLatin1(file), "RIFF");
        const int greeting = line.add(ActionPlayGreeting, 1);
        ParamSlots &param = line.action(greeting).Param;
        param[1] = type;
        param[2] = name;
        param[3] = variableType;
        param[4] = terminate;
        param[9] = QStringLiteral("fallback.wav");
        // "*" stands for the program folder in a full path.
        line.script().SetVariableValue(QStringLiteral("Name"), QString(value).replace(u'*', line.folder.programDir()));
        line.run(greeting);
        // The fake notes a play request as the path, then 1 or 0 for key detection, then the
        // seconds to wait for a key after the prompt. A greeting does not wait, so the last number
        // is 0.
        QCOMPARE(
            line.fake->calls, QStringList { QStringLiteral("play %1 %2 0").arg(line.folder.path(played)).arg(detect) });
        QCOMPARE(line.callState(), qint32(StatePlayingGreeting));
        QCOMPARE(line.status(), QStringLiteral("Status: Playing Greeting"));
        line.fake->playFinished();
        QCOMPARE(line.node(), line.nextOf(greeting));
        QCOMPARE(line.callState(), qint32(StateIdle));
    }

    void aGreetingThatCannotPlayStepsOn()
    {
        // The step must not stay in the greeting state when no prompt has started, because no
        // prompt end would ever come to move the call on. It goes to the next node at once.
        ActionLine line;
        const int greeting = line.add(ActionPlayGreeting, 1);
        line.action(greeting).Param[1] = QStringLiteral("unknown kind");
        line.fake->playStarts = false;
        line.run(greeting);
        QCOMPARE(line.node(), line.nextOf(greeting));
        QVERIFY(line.stepPending());
    }

    // Keys as the caller presses them during each prompt ("-" none), retries 2, accepted
    // keys as picked; the prompts the line played and where the call went.
    void get1Digit_data()
    {
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("plays"); // g greeting (wait), i invalid prompt
        QTest::addColumn<qint16>("branch"); // 0: stays on the action
        // An N among the accepted keys makes silence a valid answer with a branch of its own.
        // Without it, silence counts as a wrong key, as a row further down shows.
        QTest::newRow("no key") << "12N" << QStringList { "-" } << QStringList { "g3" } << qint16(BranchNoDigits);
        QTest::newRow("key 1") << "12N" << QStringList { "1" } << QStringList { "g3" } << qint16(BranchDigit1);
        QTest::newRow("star") << "*#" << QStringList { "*" } << QStringList { "g3" } << qint16(BranchDigitStar);
        QTest::newRow("hash") << "*#" << QStringList { "#" } << QStringList { "g3" } << qint16(BranchDigitHash);
        QTest::newRow("zero") << "0" << QStringList { "0" } << QStringList { "g3" } << qint16(BranchDigit0);
        // There is one answer per prompt, the invalid prompt included. The 5 is refused after the
        // greeting, nothing is pressed during the invalid prompt, and the 2 is taken after the
        // greeting has played again. The first greeting waits 3 seconds, from Param[5]; a repeat
        // waits 4.
        QTest::newRow("invalid then valid")
            << "12N" << QStringList { "5", "-", "2" } << QStringList { "g3", "i", "g4" } << qint16(BranchDigit2);
        QTest::newRow("no key is invalid without N")
            << "12" << QStringList { "-", "-", "1" } << QStringList { "g3", "i", "g4" } << qint16(BranchDigit1);
        // Two retries mean three greetings in all. After the 5 and the 7 the invalid prompt and
        // the greeting are played again; the 9 is the third wrong key, so the call takes the
        // invalid branch without another invalid prompt.
        QTest::newRow("retries used up") << "12N" << QStringList { "5", "-", "7", "-", "9" }
                                         << QStringList { "g3", "i", "g4", "i", "g4" } << qint16(BranchDigitInvalid);
    }
    void get1Digit()
    {
        QFETCH(QString, accepted);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, plays);
        QFETCH(qint16, branch);
        ActionLine line;
        const int menu = line.add(ActionGet1Digit, 1, accepted);
        line.action(menu).Param[1] = QStringLiteral("menu.wav");
        line.action(menu).Param[2] = QStringLiteral("invalid.wav");
        line.action(menu).Param[3] = QStringLiteral("2");
        line.action(menu).Param[5] = QStringLiteral("3");
        // A count left from earlier use must not shorten the caller's retries, so it has to read 0
        // once the action has started.
        line.state().Call->NrOfRetries = 7;
        line.run(menu);
        QCOMPARE(line.state().Call->NrOfRetries, 0);
        QCOMPARE(line.callState(), qint32(StateGet1Digit));
        QCOMPARE(line.status(), QStringLiteral("Status: Getting 1 Digit"));
        // The key is pressed before the prompt is reported as finished, because the answer is
        // judged when the prompt ends. A dash only ends the prompt.
        for (const QString &answer : answers) {
            if (answer != QLatin1String("-"))
                line.fake->key(answer.at(0).toLatin1());
            line.fake->playFinished();
        }
        QStringList expected;
        // The character after the g is the wait in seconds, so "g4" expects a request ending in 4.
        // The invalid prompt detects keys too but does not wait.
        for (const QString &play : plays) {
            expected.append(play == QLatin1String("i")
                    ? QStringLiteral("play %1 1 0")
                          .arg(line.prompt(QStringLiteral("uservox"), QStringLiteral("invalid.wav")))
                    : QStringLiteral("play %1 1 %2")
                          .arg(line.prompt(QStringLiteral("uservox"), QStringLiteral("menu.wav")), play.mid(1)));
        }
        QCOMPARE(line.fake->callsStartingWith(QStringLiteral("play")), expected);
        QCOMPARE(line.node(), line.branchStart(menu, branch));
        QCOMPARE(line.callState(), qint32(StateIdle));
        QVERIFY(line.stepPending());
        // The key must be used up here, or the next action that reads digits would take it as its
        // own input.
        QVERIFY(line.state().Call->DigitsEntered.isEmpty());
    }

    void get1DigitEdges()
    {
        ActionLine line;
        // The branches are built for 1 and N, and Param[4] is then overwritten with "1A". That
        // gives an accepted key for which no branch exists, a case the builder's choice of keys
        // does not produce here.
        const int menu = line.add(ActionGet1Digit, 1, QStringLiteral("1N"));
        line.action(menu).Param[1] = QStringLiteral("menu.wav");
        line.action(menu).Param[4] = QStringLiteral("1A");
        // An accepted key without a branch code: the call stays where it is.
        line.run(menu);
        // Written straight into the call's digits instead of being pressed on the fake, after run
        // has started the action.
        line.state().Call->DigitsEntered = QStringLiteral("A");
        line.fake->playFinished();
        QCOMPARE(line.node(), line.keyOf(menu));
        QCOMPARE(line.callState(), qint32(StateGet1Digit));
        QVERIFY(!line.stepPending());

        // An invalid prompt that cannot start replays the greeting with the 4-second wait.
        line.action(menu).Param[2] = QStringLiteral("missing.wav");
        // Only what the second half asks of the line should be compared. The state is still the
        // one for getting a digit, so the next prompt end is judged as an answer again.
        line.fake->calls.clear();
        line.fake->key('7');
        // Set before the prompt ends, since that one event makes the engine try the invalid prompt
        // and, when it cannot start, the greeting as well. Both attempts are noted although
        // neither starts.
        line.fake->playStarts = false;
        line.fake->playFinished();
        QCOMPARE(line.fake->callsStartingWith(QStringLiteral("play")),
            (QStringList { QStringLiteral("play %1 1 0").arg(line.prompt("uservox", "missing.wav")),
                QStringLiteral("play %1 1 4").arg(line.prompt("uservox", "menu.wav")) }));
        // ... and that failing too hangs the call up.
        QCOMPARE(line.node(), QStringLiteral("ID 2"));
    }

    void getDigitsWaitsWithoutAPrompt()
    {
        ActionLine line;
        // No prompt is chosen, so the action goes straight to collecting: it asks the line for
        // digits and gives the caller 4000 ms through the delay timer. The 99 stands for digits
        // left over from before and must not count as input.
        const int digits = line.add(ActionGetDigits, 1);
        line.state().Call->DigitsEntered = QStringLiteral("99");
        line.run(digits);
        QCOMPARE(line.fake->calls, QStringList { "detect digits" });
        QCOMPARE(line.callState(), qint32(StateGetDigits));
        QCOMPARE(line.status(), QStringLiteral("Status: Waiting for Digits"));
        QCOMPARE(line.timers().DelayTimer->Interval(), 4000);
        QVERIFY(line.timers().DelayTimer->Enabled());
        QVERIFY(line.state().Call->DigitsEntered.isEmpty());
    }

    // The scratch prompt holds each character's prompt, 300 ms after each one while a group
    // is not full and the action's pause after a full group.
    void playDigits_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("pause");
        QTest::addColumn<QString>("heard"); // characters, "s" 300 ms, "P" the pause of 1 s
        // The group number is the count of characters that get the short gap before one gets the
        // full pause. With 3, the characters 1, 2 and 0 are each followed by 300 ms, and the 3
        // that comes fourth by the action's 1 second.
        QTest::newRow("groups of three") << "1203"
                                         << "3"
                                         << "1"
                                         << "1s2s0s3P";
        // A group of 0 is full at every character, so each one is followed by the action's pause.
        // The point is spoken as a character and gets its pause as well.
        QTest::newRow("every character") << "12.5"
                                         << "0"
                                         << "1"
                                         << "1P2P.P5P";
        // With the group always full and a pause of 0 seconds, no silence is added at all and the
        // prompts follow each other directly.
        QTest::newRow("no pause at all") << "12.5"
                                         << "0"
                                         << "0"
                                         << "12.5";
        // Four characters never reach a group of 9, so the last one too is followed by the short
        // gap and the action's own pause is not heard.
        QTest::newRow("a group never full") << "12.5"
                                            << "9"
                                            << "1"
                                            << "1s2s.s5s";
        // A capital letter uses the prompt with the lower-case name, so B plays b.wav. The comma
        // has a prompt of its own and counts as a character in the group.
        QTest::newRow("letters lower-case, commas") << "aB,7"
                                                    << "5"
                                                    << "1"
                                                    << "asbs,s7s";
        // There is no prompt for x. It is left out and the rest is still played, so one missing
        // file does not silence the whole value.
        QTest::newRow("missing prompts are skipped") << "1x2"
                                                     << "0"
                                                     << "0"
                                                     << "12";
    }
    void playDigits()
    {
        QFETCH(QString, value);
        QFETCH(QString, group);
        QFETCH(QString, pause);
        QFETCH(QString, heard);
        ActionLine line;
        // The program makes its scratch folder at start.
        QDir().mkpath(line.folder.path(QStringLiteral("temp")));
        // Digits and letters use their own character as file name, while point and comma need a
        // word. The 8 and the x are among the characters without a file.
        const QHash<QChar, QString> files = { { u'0', "0" }, { u'1', "1" }, { u'2', "2" }, { u'3', "3" }, { u'5', "5" },
            { u'7', "7" }, { u'.', "point" }, { u',', "comma" }, { u'a', "a" }, { u'b', "b" } };
        QHash<QChar, QByteArray> samples;
        // Each prompt gets a different level. The hash is walked in no fixed order, but the
        // samples are kept per character, so it does not matter which level a prompt received.
        char level = 1;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            samples.insert(it.key(), tone(40, level++));
            writeWave(line.prompt(QStringLiteral("sysvox"), it.value() + QStringLiteral(".wav")), samples[it.key()]);
        }
        const int digits = line.add(ActionPlayDigits, 1);
        line.action(digits).Param[2] = QStringLiteral("Code");
        line.action(digits).Param[3] = group;
        line.action(digits).Param[4] = pause;
        line.script().SetVariableValue(QStringLiteral("Code"), value);
        line.run(digits);

        // The scratch file carries the session's tag in its name. It is played without key
        // detection and without a wait, hence the two zeros.
        const QString scratch = line.folder.path(QStringLiteral("temp/combIndex 1.wav"));
        QCOMPARE(line.fake->calls, QStringList { QStringLiteral("play %1 0 0").arg(scratch) });
        QCOMPARE(line.callState(), qint32(StatePlayDigits));
        QCOMPARE(line.status(), QStringLiteral("Status: Playing Digits"));
        // Builds the expected sound from the row's pattern. For "1s2s0s3P" that is four prompts of
        // 80 bytes, three gaps of 4800 and a pause of 16000, 30720 bytes in all. A small s always
        // means a gap, so a row cannot use it as a character.
        QByteArray expected;
        for (const QChar c : heard) {
            if (c == u's')
                expected += silenceMs(300);
            else if (c == u'P')
                expected += silenceMs(1000);
            else
                expected += samples.value(c.toLower());
        }
        WaveContents joined;
        QVERIFY(readWaveContents(scratch, &joined));
        // The sizes are compared first because a difference in bytes tells which pause or prompt
        // is wrong; the comparison of the contents below only says yes or no.
        QCOMPARE(joined.samples.size(), expected.size());
        QVERIFY(joined.samples == expected);
        line.fake->playFinished();
        QCOMPARE(line.node(), line.nextOf(digits));
    }

    // With nothing to read out, the prompt from Param[1] is played from uservox in place of a
    // joined scratch wave. The state is a separate one, though the display shows the same text as
    // for real digits.
    void playDigitsOfAnEmptyVariablePlaysItsGreeting()
    {
        ActionLine line;
        const int digits = line.add(ActionPlayDigits, 1);
        line.action(digits).Param[1] = QStringLiteral("none.wav");
        line.action(digits).Param[2] = QStringLiteral("Code");
        line.run(digits);
        QCOMPARE(
            line.fake->calls, QStringList { QStringLiteral("play %1 0 0").arg(line.prompt("uservox", "none.wav")) });
        QCOMPARE(line.callState(), qint32(StatePlayDigitsEmpty));
        QCOMPARE(line.status(), QStringLiteral("Status: Playing Digits"));
    }

    // --- transfers ----------------------------------------------------------------------

    // The called party hears the cycle; keys from the table at each prompt ("-" none).
    void modemTransfer_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<qint32>("endState");
        QTest::addColumn<QStringList>("sent");
        // The cycle without a message of its own. With one, the first prompt is transfer1a instead
        // of transfer1b, and the message is played before transfer2.
        const QStringList plain = { "sysvox/transfer1b.wav", "sysvox/transfer2.wav", "sysvox/transfer3.wav" };
        // Param[4] allows two cycles of three prompts, so six prompt ends without a key use them
        // up. The second number is then sent and the transfer counts as not answered.
        QTest::newRow("no key, two cycles")
            << ""
            << "------" << (plain + plain) << qint32(StateModemTransferNoAnswer) << QStringList { "generate 88" };
        // A 9 refuses the call. It is pressed during the third prompt, and the cycle stops there:
        // the second number is sent without waiting for transfer3.
        QTest::newRow("with a message") << "msg.wav"
                                        << "--9"
                                        << QStringList { "sysvox/transfer1a.wav", "uservox/msg.wav",
                                               "sysvox/transfer2.wav" }
                                        << qint32(StateModemTransferRejected) << QStringList { "generate 88" };
        // Any key but 9 accepts, here the # during the second prompt. Nothing more is sent, and
        // the call goes to the answered branch when that prompt ends.
        QTest::newRow("any other key takes the call")
            << ""
            << "-#" << QStringList { plain.at(0), plain.at(1) } << qint32(StateIdle) << QStringList();
    }
    void modemTransfer()
    {
        QFETCH(QString, message);
        QFETCH(QString, keys);
        QFETCH(QStringList, prompts);
        QFETCH(qint32, endState);
        QFETCH(QStringList, sent);
        ActionLine line;
        const int transfer = line.add(ActionModemTransfer, 1);
        line.action(transfer).Param[1] = QStringLiteral("22");
        line.action(transfer).Param[2] = QStringLiteral("88");
        line.action(transfer).Param[3] = message;
        line.action(transfer).Param[4] = QStringLiteral("2");
        line.run(transfer);
        // The cycles are counted from 1, with the first one already included when dialling starts.
        // Get 1 Digit counts from 0 instead.
        QCOMPARE(line.state().Call->NrOfRetries, 1);
        QCOMPARE(line.callState(), qint32(StateModemTransferDial));
        QCOMPARE(line.status(), QStringLiteral("Status: Transferring Call"));
        QCOMPARE(line.fake->calls, QStringList { "generate 22" });
        // The request to dial 22 has been checked, so it is dropped from the record. The list
        // compared with sent then holds only numbers dialled later. The prompts start once the
        // line reports that the digits are out.
        line.fake->calls.clear();
        line.fake->digitsGenerated();
        for (const QChar key : keys) {
            if (key != u'-')
                line.fake->key(key.toLatin1());
            line.fake->playFinished();
        }
        QStringList expected;
        for (const QString &prompt : prompts)
            expected.append(QStringLiteral("play %1 1 0").arg(line.folder.path(prompt)));
        QCOMPARE(line.fake->callsStartingWith(QStringLiteral("play")), expected);
        QCOMPARE(line.fake->callsStartingWith(QStringLiteral("generate")), sent);
        QCOMPARE(line.callState(), endState);
        // An accepted call moves to its branch at the prompt end. In the other two cases the
        // engine first waits in its own state until the second number has been sent.
        if (endState == StateIdle) {
            QCOMPARE(line.node(), line.branchStart(transfer, BranchModemAnswered));
            return;
        }
        // Only this report lets the call leave the waiting state; the state in force at that
        // moment decides between the not-answered and the rejected branch.
        line.fake->digitsGenerated();
        QCOMPARE(line.node(),
            line.branchStart(
                transfer, endState == StateModemTransferNoAnswer ? BranchModemNotAnswered : BranchModemRejected));
        QVERIFY(line.stepPending());
    }

    void supervisedTransferHandsTheSlotsCallOver()
    {
        ActionLine line;
        const int transfer = line.add(ActionSupervisedTransfer, 1);
        // The slot has to be set before the step runs, because a transfer without one is given up
        // at once, as the next test shows. With it, the line is asked to set up the transfer and
        // the engine waits with no step pending.
        line.state().LineSlotNr = 2;
        line.run(transfer);
        QCOMPARE(line.callState(), qint32(StateSupervisedTransfer));
        QCOMPARE(line.status(), QStringLiteral("Status: Transferring Call"));
        QCOMPARE(line.fake->calls, QStringList { "setup transfer" });
        QVERIFY(!line.stepPending());
    }

    // No slot number is set, so the step fails without asking the line for anything. The call is
    // not lost: it goes on in the branch for a transfer that was not answered.
    void supervisedTransferWithoutASlotIsNotAnswered()
    {
        ActionLine line;
        const int transfer = line.add(ActionSupervisedTransfer, 1);
        line.callAt(transfer, StatePlayingGreeting);
        line.engine().DoAction();
        QCOMPARE(line.node(), line.branchStart(transfer, BranchTransferNotAnswered));
        QCOMPARE(line.callState(), qint32(StateIdle));
        QVERIFY(line.stepPending());
        QVERIFY(line.fake->calls.isEmpty());
    }

    // --- time, variables, log -------------------------------------------------------------

    void dateTimeSelect_data()
    {
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("matches");
        // Both times lie in the last second of the end minute, so adding one second crosses the
        // limit. 12:00:59 still belongs to an end of 12:00, while 12:01:00 does not.
        const QDateTime saturday = at(2026, 12, 19, 12, 0, 59);
        const QDateTime wednesday = at(2026, 12, 16, 17, 30, 59);
        QTest::newRow("the last second of the end minute") << "17"
                                                           << "08:00"
                                                           << "12:00" << saturday << true;
        QTest::newRow("the minute after") << "17"
                                          << "08:00"
                                          << "12:00" << saturday.addSecs(1) << false;
        QTest::newRow("the first minute") << "17"
                                          << "08:00"
                                          << "12:00" << at(2026, 12, 19, 8, 0) << true;
        QTest::newRow("a minute early") << "17"
                                        << "08:00"
                                        << "12:00" << at(2026, 12, 19, 7, 59, 59) << false;
        // Days are digits counted from Sunday as 1 to Saturday as 7, so "17" is the weekend. The
        // 18th is a Friday, digit 6, and fails on the day although the time fits.
        QTest::newRow("another day") << "17"
                                     << "08:00"
                                     << "12:00" << at(2026, 12, 18, 10, 0) << false;
        QTest::newRow("weekdays") << "23456"
                                  << "09:00"
                                  << "17:30" << wednesday << true;
        QTest::newRow("weekdays, after") << "23456"
                                         << "09:00"
                                         << "17:30" << wednesday.addSecs(1) << false;
        QTest::newRow("one-digit hour") << "4"
                                        << "9:00"
                                        << "17:30" << wednesday << true;
        // The start is later than the end, and the range is not read as running over midnight.
        // 23:00 lies after the start but also after 06:00, so nothing matches.
        QTest::newRow("no wrap past midnight") << "1234567"
                                               << "22:00"
                                               << "06:00" << at(2026, 12, 19, 23, 0) << false;
        QTest::newRow("no days") << ""
                                 << "00:00"
                                 << "23:59" << saturday << false;
        // The day fits in this row and the next, so it is the unreadable time alone that prevents
        // the match. A bad limit is not treated as an open one.
        QTest::newRow("unreadable start") << "7"
                                          << "25:00"
                                          << "23:59" << saturday << false;
        QTest::newRow("unreadable end") << "7"
                                        << "00:00"
                                        << "noon" << saturday << false;
    }
    void dateTimeSelect()
    {
        QFETCH(QString, days);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QDateTime, now);
        QFETCH(bool, matches);
        ActionLine line;
        // The clock is set before the step, which reads the day and the time from it.
        Conv::setClock([now] { return now; });
        const int select = line.add(ActionDateTimeSelect, 1, days);
        line.action(select).Param[1] = days;
        line.action(select).Param[2] = from;
        line.action(select).Param[3] = to;
        line.callAt(select, StatePlayingGreeting);
        line.engine().DoAction();
        // There is a branch for a match only. Otherwise the call simply goes on to the step behind
        // the action.
        QCOMPARE(line.node(), matches ? line.branchStart(select, BranchTimeCorrect) : line.nextOf(select));
        QCOMPARE(line.callState(), qint32(StateIdle));
        QVERIFY(line.stepPending());
        QVERIFY(line.shownLeft(line.keyOf(select)));
    }

    void variableActions_data()
    {
        QTest::addColumn<qint16>("type");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("branch"); // Variable Select: the first branch
        // Set and change take the value in the first parameter and the variable's name in the
        // second. Variable Select takes the lower and the upper limit there and the name in the
        // third. The before and after columns are always about Count.
        QTest::newRow("set trims") << qint16(ActionSetVariableValue) << "  hello  "
                                   << "Count"
                                   << "x"
                                   << "hello" << false;
        // An unknown name changes nothing and creates no variable in place of Count; the call
        // steps on as usual.
        QTest::newRow("set unknown") << qint16(ActionSetVariableValue) << "1"
                                     << "Nobody"
                                     << "x"
                                     << "x" << false;
        // The first parameter is added, so a minus sign counts down: 1 and -1 give "0", written
        // out and not left empty.
        QTest::newRow("change down to 0") << qint16(ActionChangeVariableValue) << "-1"
                                          << "Count"
                                          << "1"
                                          << "0" << false;
        QTest::newRow("change adds fractions") << qint16(ActionChangeVariableValue) << "2.5"
                                               << "Count"
                                               << "1"
                                               << "3.5" << false;
        QTest::newRow("change from empty") << qint16(ActionChangeVariableValue) << "5"
                                           << "Count"
                                           << ""
                                           << "5" << false;
        QTest::newRow("change unknown") << qint16(ActionChangeVariableValue) << "5"
                                        << "Nobody"
                                        << "1"
                                        << "1" << false;
        // Both limits belong to the range: with 1 to 5, the value 5 matches here and 1 in the next
        // row, while 5.5 is out.
        QTest::newRow("select upper bound") << qint16(ActionVariableSelect) << "1"
                                            << "5"
                                            << "5"
                                            << "5" << true;
        QTest::newRow("select lower bound") << qint16(ActionVariableSelect) << "1"
                                            << "5"
                                            << "1"
                                            << "1" << true;
        QTest::newRow("select above") << qint16(ActionVariableSelect) << "1"
                                      << "5"
                                      << "5.5"
                                      << "5.5" << false;
        // An empty variable takes no branch. These limits do not show whether it is read as 0,
        // since 0 would lie below 1 as well.
        QTest::newRow("select empty") << qint16(ActionVariableSelect) << "1"
                                      << "5"
                                      << ""
                                      << "" << false;
        // Text that is no number is compared as 0, so "abc" falls in the range from 0 to 0 and
        // takes the branch.
        QTest::newRow("select text reads 0") << qint16(ActionVariableSelect) << "0"
                                             << "0"
                                             << "abc"
                                             << "abc" << true;
    }
    void variableActions()
    {
        QFETCH(qint16, type);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, branch);
        ActionLine line;
        const int index = line.add(type, 1);
        line.action(index).Param[1] = first;
        line.action(index).Param[2] = second;
        // Only Variable Select reads the third parameter, but it is set for every type, so the
        // rows need no case of their own.
        line.action(index).Param[3] = QStringLiteral("Count");
        // Written by index, with the table counted from 1 and Count as the second name in the
        // constructor. Adding a variable ahead of it there would break this line.
        line.script().Variables[2].Value = before;
        line.callAt(index, StatePlayingGreeting);
        line.engine().DoAction();
        QCOMPARE(line.script().GetVariableValue(QStringLiteral("Count")), after);
        QCOMPARE(line.node(), branch ? line.branchStart(index, BranchValueCorrect) : line.nextOf(index));
        QVERIFY(line.stepPending());
        // Variable Select leaves the state as it was; the others step on through 0.
        QCOMPARE(line.callState(), type == ActionVariableSelect ? qint32(StatePlayingGreeting) : qint32(StateIdle));
    }

    void timeStampWritesTheLinesLog()
    {
        ActionLine line;
        // The number in the log's file name comes from this tag: "Index 12" gives "Line  12",
        // followed by the date.
        line.session->setTag(QStringLiteral("Index 12"));
        QDateTime now = at(2026, 12, 14, 9, 5, 7);
        // The clock reads now through a reference, so the new time set between the two runs is
        // what the second stamp sees.
        Conv::setClock([&now] { return now; });
        // The step does not make this folder itself; without it nothing is written, as the first
        // row of the failure test shows.
        QDir().mkpath(line.folder.path(QStringLiteral("logs")));
        const int stamp = line.add(ActionTimeStamp, 1);
        line.action(stamp).Description = QStringLiteral("Café visit");
        line.action(stamp).Param[1] = QStringLiteral("Code");
        line.script().SetVariableValue(QStringLiteral("Code"), QStringLiteral("42,a"));
        line.run(stamp);
        QCOMPARE(line.node(), line.nextOf(stamp));
        // Exactly midnight is written as the date alone, without a time. It is still the same day,
        // so the second line is added to the same file.
        now = at(2026, 12, 14, 0, 0, 0);
        line.run(stamp);
        QCOMPARE(QDir(line.folder.path(QStringLiteral("logs"))).entryList(QDir::Files),
            QStringList { "Line  12 2026_12_14.zrl" });
        // A line holds the time, the description, the variable's name and its value, and ends in a
        // carriage return and line feed. The value's own comma is written without quotes. The file
        // is in code page 1252, where the é is one byte, so the expected text is encoded before
        // comparing.
        QCOMPARE(line.folder.readFile(QStringLiteral("logs/Line  12 2026_12_14.zrl")),
            Cp1252::encode(QStringLiteral("12/14/2026 9:05:07 AM,Café visit,Code,42,a\r\n"
                                          "12/14/2026,Café visit,Code,42,a\r\n")));
    }

    void timeStampFailuresAreSilent_data()
    {
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<bool>("logsFolder");
        QTest::addColumn<QString>("messageFile"); // relative; empty: none chosen
        QTest::addColumn<bool>("messageExists");
        // A log stamp with no logs folder writes nothing, yet the call goes on as if it had.
        QTest::newRow("no logs folder") << "write to log" << false << "" << false;
        QTest::newRow("no message in the call") << "message" << true << "" << false;
        // The text file belonging to a message is only added to, never created, so a missing one
        // stays missing.
        QTest::newRow("the message's text is missing") << "message" << true << "messages/box100/v3.txt" << false;
        QTest::newRow("the message's text gets the line") << "message" << true << "messages/box100/v3.txt" << true;
    }
    void timeStampFailuresAreSilent()
    {
        QFETCH(QString, fileType);
        QFETCH(bool, logsFolder);
        QFETCH(QString, messageFile);
        QFETCH(bool, messageExists);
        ActionLine line;
        Conv::setClock([] { return at(2026, 12, 14, 13, 0, 0); });
        if (logsFolder)
            QDir().mkpath(line.folder.path(QStringLiteral("logs")));
        if (messageExists)
            line.folder.writeFile(messageFile, "Caller ID: 1\r\n");
        const int stamp = line.add(ActionTimeStamp, 1);
        line.action(stamp).Param[1] = QStringLiteral("Code");
        line.action(stamp).Param[2] = fileType;
        line.callAt(stamp);
        // The message file is a field of the call, so it is set after callAt and before the step
        // reads it.
        line.state().Call->MessageFile = messageFile.isEmpty() ? QString() : line.folder.path(messageFile);
        line.engine().DoAction();
        QCOMPARE(line.node(), line.nextOf(stamp));
        // Holds for every row: the message rows must not fall back to the line's log when the
        // message has no text file.
        QVERIFY(!QFile::exists(line.folder.path(QStringLiteral("logs/Line  1 2026_12_14.zrl"))));
        if (!messageFile.isEmpty())
            QCOMPARE(QFile::exists(line.folder.path(messageFile)), messageExists);
        // The line is added behind the text already there. The description and the variable are
        // both empty, which leaves two commas together before Code and nothing after the last one.
        // 13:00 is written as 1:00:00 PM.
        if (messageExists)
            QCOMPARE(line.folder.readFile(messageFile), QByteArray("Caller ID: 1\r\n12/14/2026 1:00:00 PM,,Code,\r\n"));
    }

    // --- the ends of prompts --------------------------------------------------------------

    void numberEntryStartsWhenItsPromptEnds_data()
    {
        QTest::addColumn<qint32>("prompt");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<qint32>("entry");
        QTest::addColumn<int>("wait");
        QTest::addColumn<bool>("detect");
        // The wait is how long the delay timer gives the caller for more keys. With no key or with
        // digits so far it is 4000 ms. A lone # or * is already a finished answer, so 1 ms lets
        // the entry end almost at once.
        QTest::newRow("mailbox, nothing yet")
            << qint32(StateMailboxPrompt) << "" << qint32(StateMailboxEntry) << 4000 << true;
        QTest::newRow("mailbox, only hash")
            << qint32(StateMailboxPrompt) << "#" << qint32(StateMailboxEntry) << 1 << true;
        // In the password rows the line is not asked to detect digits when the entry starts, while
        // the mailbox rows do ask for it.
        QTest::newRow("password, only star")
            << qint32(StatePasswordPrompt) << "*" << qint32(StatePasswordEntry) << 1 << false;
        QTest::newRow("password, digits")
            << qint32(StatePasswordPrompt) << "12" << qint32(StatePasswordEntry) << 4000 << false;
    }
    void numberEntryStartsWhenItsPromptEnds()
    {
        QFETCH(qint32, prompt);
        QFETCH(QString, pressed);
        QFETCH(qint32, entry);
        QFETCH(int, wait);
        QFETCH(bool, detect);
        ActionLine line;
        const int ask = line.add(ActionAskCheckMailbox, 1);
        // The action itself is not run. The call is placed directly in the state of its prompt, so
        // only the handling of the prompt's end is tested.
        line.callAt(ask, prompt);
        line.state().Call->DigitsEntered = pressed;
        line.fake->playFinished();
        QCOMPARE(line.callState(), entry);
        QCOMPARE(line.timers().DelayTimer->Interval(), wait);
        QVERIFY(line.timers().DelayTimer->Enabled());
        QCOMPARE(line.fake->calls, detect ? QStringList { "detect digits" } : QStringList());
        // Keys pressed during the prompt are the first part of the number, so starting the entry
        // must keep them.
        QCOMPARE(line.state().Call->DigitsEntered, pressed);
    }

    void promptEndsInOtherStatesChangeNothing_data()
    {
        QTest::addColumn<qint32>("state");
        QTest::addColumn<bool>("call");
        QTest::newRow("delay") << qint32(StateDelay) << true;
        QTest::newRow("recording") << qint32(StateRecordingMessage) << true;
        QTest::newRow("collecting digits") << qint32(StateGetDigits) << true;
        QTest::newRow("fax") << qint32(StateFaxReceiving) << true;
        // The state is one in which a prompt's end normally moves the call on, so here it is the
        // missing call alone that stops it.
        QTest::newRow("a greeting without a call") << qint32(StatePlayingGreeting) << false;
    }
    void promptEndsInOtherStatesChangeNothing()
    {
        QFETCH(qint32, state);
        QFETCH(bool, call);
        ActionLine line;
        const int greeting = line.add(ActionPlayGreeting, 1);
        line.callAt(greeting, state);
        // The call is dropped after callAt has set the node and the state, so both are still there
        // to be compared once the prompt ends.
        if (!call)
            line.fake->dropCall();
        line.fake->playFinished();
        QCOMPARE(line.callState(), state);
        QCOMPARE(line.node(), line.keyOf(greeting));
        QVERIFY(!line.stepPending());
        QVERIFY(line.fake->calls.isEmpty());
    }
};

// Supplies main with the application object, which the queued hang-up and the QTRY checks need for
// their event loop. The test class is declared in a .cpp file, so its moc output has to be
// included below it.
QTEST_MAIN(TestEngineActions)
#include "tst_engine_actions.moc"
