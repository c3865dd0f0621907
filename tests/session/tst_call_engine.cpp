// The call engine on a line session whose line is a fake: it rings, connects, presses keys
// and hangs up as the line would, and the tests check the states, panels, variables, rows
// and message files the engine produced. Timers are driven by firing them.

#include "core/app_state.h"
#include "core/database.h"
#include "core/pin_hash.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/timer.h"
#include "core/user_message.h"
#include "engine/call_engine.h"
#include "line/line_state.h"
#include "messages/message_counts.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/default_scripts.h"
#include "script/script_model.h"
#include "session/line_session.h"
#include "support/fake_line_media.h"
#include "support/fixture.h"
#include "support/session_watch.h"
#include "support/sim_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

namespace {

// The tests choose the kind of line by this file name, together with the edition. With the board's
// name the caller is read at the connect; with the ISDN name the first offer is answered whatever
// ring count the script holds.
const QString kBoard = QStringLiteral("d41mt.tsp");
const QString kModem = QStringLiteral("unimdm.tsp");
const QString kIsdn = QStringLiteral("avmtapi.tsp");

// The texts of the boxes the line asked to show, in order; each takes its first button.
QStringList &boxTexts()
{
    // One list serves the whole process, so a test clears it before it compares.
    static QStringList texts;
    return texts;
}

// Installed through Msg::setMessageFunction, it answers at once, so a box cannot stop a test that
// nobody is watching.
Msg::Answer recordBox(const QString &text, Msg::Buttons buttons, Msg::Icon, const QString &)
{
    boxTexts().append(text);
    return Msg::firstButton(buttons);
}

// A line session with the answering script, bound to a fake line.
struct Line {
    // Builds things in the order they need each other: the folder in the initialiser list, then
    // the databases, the session, the watch on that session, the script and the fake line. It ends
    // in StateWaitingForCall, the state a hang-up returns to, so a test can start with a ring.
    explicit Line(int edition = 2, const QString &provider = kBoard)
        : folder(edition)
    {
        createMissingDatabases();
        session = std::make_unique<LineSession>();
        watch = std::make_unique<SessionWatch>(*session);
        session->setTag(QStringLiteral("Index 1"));
        // This gives the two nodes the tests rely on by number: action 1 is the root that holds
        // the ring settings, and "ID 2" is the end node a hang-up moves to.
        DefaultScripts::fillAnsweringScript(script());
        // All of them start empty. The tests read results back by these names, such as Code for
        // keyed digits and Box for a mailbox number.
        script().replaceVariables({ { QStringLiteral("CallerID"), {}, 0 }, { QStringLiteral("CallerName"), {}, 0 },
            { QStringLiteral("CallerCompany"), {}, 0 }, { QStringLiteral("CalledID"), {}, 0 },
            { QStringLiteral("LastMessage"), {}, 0 }, { QStringLiteral("Code"), {}, 0 },
            { QStringLiteral("Box"), {}, 0 } });
        script().LineDevice.ProviderFile = provider;
        script().LineDevice.AddressName = QStringLiteral("Board A");
        script().LineDevice.PortIndex = 1;
        // The fake works on the session's own engine, state and digit pause timer, so what it
        // reports goes through the code under test.
        fake = std::make_unique<FakeLineMedia>(engine(), state(), timers().DigitPauze);
        // The engine gets a plain pointer; the fake member keeps the ownership.
        engine().setMedia(fake.get());
        engine().SetStatus(StateWaitingForCall);
    }

    ScriptModel &script() { return session->script(); }
    LineState &state() { return session->state(); }
    CallEngine &engine() { return session->engine(); }
    const LineSessionTimers &timers() const { return session->timers(); }
    QString status() const { return watch->status(); }
    QString callerPanel() const { return watch->callerPanel(); }

    // Appends an action after the one at anchor (the root takes it as its first child).
    int add(qint16 type, int anchor) { return ActionBuilders::buildAction(script(), type, anchor, QString()); }
    QString keyOf(int index) { return script().Actions[index].Key; }
    // The first child of a branch node of an action (branch by position).
    QString branchStart(int action, int branch)
    {
        // The children of an action are its branch nodes in order, and the first child of a branch
        // is the action that runs there. For a mailbox check, branch 0 is the valid result and
        // branch 1 the invalid one. value() gives an empty key for a branch that does not exist,
        // where an index would be out of range.
        return script().Tree.firstChildOf(script().Tree.childrenOf(keyOf(action)).value(branch));
    }

    // A connected call in a given state at a given node.
    void callAt(int index, qint32 state)
    {
        // Puts a call straight into the middle of a script. The ring and connect path is skipped,
        // so variables a test set beforehand keep their values instead of being emptied as at a
        // real connect.
        fake->offerCall();
        // The parameter hides the method of the same name, hence this->.
        this->state().CurrentNodeKey = keyOf(index);
        engine().SetStatus(state);
    }
    // Runs the pending step: the action timer must be armed.
    bool step()
    {
        // Firing a timer the engine had not armed would run an action that nothing asked for, and
        // the test would pass for the wrong reason.
        if (!timers().DoActionTimer->Enabled())
            return false;
        timers().DoActionTimer->fire();
        return true;
    }
    // The PIN is stored as given, so a test can pass plain digits or the result of
    // PinHash::hashPin. The last value goes to the msgwaiting column, the number to notify when a
    // message is left.
    void addMailbox(const QString &number, const QString &pin, int leave, int retrieve, const QString &notify = {})
    {
        // The connection keeps its name after this method returns, and cleanup() closes it by that
        // name.
        QSqlDatabase db = Db::open(QStringLiteral("test rows"), Db::voicePath());
        QVERIFY(Db::exec(db,
            QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword, leavemessage_enabled, retrievemessage_enabled, "
                           "msgwaiting) VALUES (?, ?, ?, ?, ?)"),
            { number, pin, leave, retrieve, notify }));
    }

    // Members are destroyed in reverse order, so the folder goes last, after the session that
    // works in it.
    ProgramFolderFixture folder;
    std::unique_ptr<LineSession> session;
    std::unique_ptr<SessionWatch> watch;
    std::unique_ptr<FakeLineMedia> fake;
};

} // namespace

// Each test builds its own Line, so folder, databases and session start fresh, while globals such
// as gExternalCallerIdSource and the message function outlive a test. The fake logs what the
// engine asks of the line in calls; comparing that whole list also proves that nothing further was
// asked.
class TestCallEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test, so the next one can open the same name on the voice.mdb of its own
    // folder.
    void cleanup() { Db::close(QStringLiteral("test rows")); }

    // --- stepping ----------------------------------------------------------------------

    void doNextStepsToTheNextSiblingAndHangupToTheFinalEndNode()
    {
        Line line;
        const int greeting = line.add(ActionPlayGreeting, 1);
        const int delay = line.add(ActionDelay, greeting);
        line.callAt(greeting, StatePlayingGreeting);

        // DoNext moves the node, sets the state to idle and arms the action timer; the action
        // itself waits for the tick.
        line.engine().DoNext();
        QCOMPARE(line.engine().GetStatus(), qint32(StateIdle));
        QCOMPARE(line.state().CurrentNodeKey, line.keyOf(delay));
        QVERIFY(line.timers().DoActionTimer->Enabled());

        // A move before the tick replaces the first: the tick runs once, on the end node.
        line.engine().DoHangup();
        QCOMPARE(line.state().CurrentNodeKey, QStringLiteral("ID 2"));
        QVERIFY(line.step());
        // A single disconnect shows that the delay chosen by the first move was dropped and that
        // the tick ran the end node once.
        QCOMPARE(line.fake->calls, QStringList { QStringLiteral("disconnect 0") });
        QCOMPARE(line.engine().GetStatus(), qint32(StateHangingUp));
        QVERIFY(!line.timers().DoActionTimer->Enabled());
    }

    void hangupEndsADialerScriptAtItsEndNode()
    {
        Line line;
        DefaultScripts::fillDialerScript(line.script());
        line.callAt(2, StateDelay);
        line.engine().DoHangup();
        // The end node is looked up by its place rather than by a fixed key: the top node is the
        // first child of the empty key, and the end is the second of its two children.
        const QString root = line.script().Tree.childrenOf(QString()).value(0);
        const QStringList nodes = line.script().Tree.childrenOf(root);
        QCOMPARE(nodes.size(), 2);
        QCOMPARE(line.state().CurrentNodeKey, nodes.at(1));
        // tagOf leads from a tree key to the index in Actions, the reverse of keyOf.
        QCOMPARE(line.script().Actions[line.script().Tree.tagOf(nodes.at(1))].Type, qint16(ActionEnd));
    }

    void doNextWithoutANextSiblingEndsTheCall()
    {
        Line line;
        line.callAt(1, StateIdle); // the root has no sibling
        // Running off the end of the script lands on the same end node as a hang-up, so the call
        // does not stay open with nothing to do.
        line.engine().DoNext();
        QCOMPARE(line.state().CurrentNodeKey, QStringLiteral("ID 2"));
    }

    void aPromptThatCannotStartHangsUp()
    {
        Line line;
        const int greeting = line.add(ActionPlayGreeting, 1);
        line.callAt(greeting, StateIdle);
        // The fake still logs the attempt but reports that playing did not start.
        line.fake->playStarts = false;
        line.engine().DoPlayFileOrHangup(QStringLiteral("/nowhere/missing.wav"), StateGet1Digit, 0);
        // StateGet1Digit must not be entered: no prompt is playing, so no finish event would come
        // to lead out of it.
        QCOMPARE(line.engine().GetStatus(), qint32(StateIdle));
        QCOMPARE(line.state().CurrentNodeKey, QStringLiteral("ID 2"));
        QCOMPARE(line.fake->calls, QStringList { QStringLiteral("play /nowhere/missing.wav 1 0") });
    }

    // --- ringing and connection --------------------------------------------------------

    void ringsBeforeTheAnswer_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("rings");
        QTest::addColumn<QString>("settingSection");
        QTest::addColumn<QString>("settingKey");
        QTest::addColumn<int>("answeredAtRing"); // 0: never
        QTest::newRow("modem answers at the third ring") << 2 << kModem << "3"
                                                         << ""
                                                         << "" << 3;
        QTest::newRow("board answers at the second") << 2 << kBoard << "2"
                                                     << ""
                                                     << "" << 2;
        // The script asks for 4 rings, but an ISDN offer is taken at once.
        QTest::newRow("ISDN answers at the first offer") << 10 << kIsdn << "4"
                                                         << ""
                                                         << "" << 1;
        // One ring would be enough by the script, so an answer here could come about only by
        // overlooking the setting.
        QTest::newRow("answerphone told not to answer") << 11 << kModem << "1"
                                                        << "answerphone"
                                                        << "answer" << 0;
        QTest::newRow("fax edition told not to answer") << 5 << kModem << "1"
                                                        << "fax"
                                                        << "onlyfaxanswer" << 0;
    }
    void ringsBeforeTheAnswer()
    {
        QFETCH(int, edition);
        QFETCH(QString, provider);
        QFETCH(QString, rings);
        QFETCH(QString, settingSection);
        QFETCH(QString, settingKey);
        QFETCH(int, answeredAtRing);
        Line line(edition, provider);
        // Param[1] of the root is the number of rings, held as text like the other parameters.
        line.script().Actions[1].Param[1] = rings;
        if (!settingSection.isEmpty())
            Settings::write(settingSection, settingKey, QStringLiteral("0"));
        for (int ring = 1; ring <= 4; ++ring) {
            line.fake->ring();
            QCOMPARE(line.engine().GetStatus(), qint32(StateRinging));
            const qsizetype answers = line.fake->callsStartingWith(QStringLiteral("answer")).size();
            // Before the answering ring the count is 0, at it 1 + ring - answeredAtRing = 1. With
            // 3 rings that gives 0, 0, 1, and the loop ends there. Where the line never answers,
            // all four rings must give 0.
            QCOMPARE(answers, qsizetype(answeredAtRing && ring >= answeredAtRing ? 1 + ring - answeredAtRing : 0));
            if (answeredAtRing == ring)
                break;
        }
    }

    void aRingShowsTheCountAndTheBoardReadsTheCallerOnlyAtConnect()
    {
        Line line;
        line.fake->callerId = QStringLiteral("5550199");
        line.fake->callerName = QStringLiteral("Bo Berg");
        line.fake->callerCompany = QStringLiteral("Nordic AB");
        line.script().Actions[1].Param[1] = QStringLiteral("2");
        line.fake->ring();
        QCOMPARE(line.status(), QStringLiteral("Status: Ringing (1)"));
        // The fake knows the caller from the start, so an empty panel shows that the engine has
        // not asked yet.
        QCOMPARE(line.callerPanel(), QString());
        QVERIFY(line.fake->calls.isEmpty());
        line.fake->ring();
        QCOMPARE(line.fake->calls, QStringList { QStringLiteral("answer") });

        line.fake->connect();
        QCOMPARE(line.callerPanel(), QStringLiteral("CID: 5550199, Bo Berg, Nordic AB"));
        QCOMPARE(line.script().GetVariableValue(QStringLiteral("CallerName")), QStringLiteral("Bo Berg"));
        QCOMPARE(line.script().GetVariableValue(QStringLiteral("CallerCompany")), QStringLiteral("Nordic AB"));
        // The count starts over at the connect, or the next call would be answered too early.
        QCOMPARE(line.engine().own().RingCount, 0);
        QCOMPARE(line.watch->entryEnabled(QStringLiteral("lstopcall")), true);
    }

    void anIsdnOfferWaitsWhileAnotherLineActivates()
    {
        Line line(10, kIsdn);
        // Stands for another line that is activating. The engine then does not drop the offer but
        // polls with AVMTimer until picking up is allowed.
        line.fake->pickupAllowed = false;
        line.fake->ring();
        QVERIFY(line.fake->calls.isEmpty());
        QVERIFY(line.timers().AVMTimer->Enabled());
        line.timers().AVMTimer->fire();
        QVERIFY(line.timers().AVMTimer->Enabled()); // still activating: tries again
        line.fake->pickupAllowed = true;
        line.timers().AVMTimer->fire();
        QCOMPARE(line.fake->calls, QStringList { QStringLiteral("answer") });
        // The timer must stop with the answer, or its next tick would answer the same call again.
        QVERIFY(!line.timers().AVMTimer->Enabled());
    }

    void duringTheSwitchboardWaitRingsAskOnceForTheCaller()
    {
        Line line;
        // A global shared by all tests, so it is set here instead of relying on what an earlier
        // test left.
        gExternalCallerIdSource = 0;
        line.script().Actions[1].Param[1] = QStringLiteral("1");
        // Sets by hand the flag that the hang-up of the previous call would have left, as
        // theSwitchboardWaitStartsAfterEveryCall shows.
        line.engine().own().ExternalCidArmed = kTrue;
        for (int ring = 0; ring < 3; ++ring)
            line.fake->ring();
        // The script answers at ring 1, yet three rings bring no answer: while the wait is armed,
        // a ring leads to a request for the caller instead.
        QVERIFY(line.fake->calls.isEmpty());
        QSqlDatabase db = Db::open(QStringLiteral("test rows"), Db::voicePath());
        // The row carries the line's tag in formindex, and three rings must leave one row, not
        // three.
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM do_cid_now WHERE formindex = ? AND do_it = 1"),
                     { QStringLiteral("Index 1") })
                     .toInt(),
            1);

        // The connect of that call clears the wait and the line's request.
        line.engine().SetStatus(StateRinging);
        line.fake->connect();
        QCOMPARE(line.engine().own().ExternalCidArmed, kFalse);
        QCOMPARE(line.engine().own().ExternalCidRequested, kFalse);
        // Counted without the formindex condition: the table must be empty, not merely hold a row
        // whose do_it was reset.
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM do_cid_now")).toInt(), 0);
    }

    void connectStartsTheScriptWithEmptyVariablesAndNoOldCopies()
    {
        Line line;
        const int greeting = line.add(ActionPlayGreeting, 1);
        // "file" in Param[1] makes Param[2] a file name, which the engine looks for under uservox
        // in the program folder.
        line.script().Actions[greeting].Param[1] = QStringLiteral("file");
        line.script().Actions[greeting].Param[2] = QStringLiteral("menu.wav");
        line.script().SetVariableValue(QStringLiteral("Code"), QStringLiteral("old"));
        // The names are made of "templay", the line's tag and a number, so "Index 10" is number 0
        // of the line "Index 1" and "Index 20" is number 0 of "Index 2". Clearing old copies must
        // go by the tag and leave the other line's file.
        line.folder.writeFile(QStringLiteral("temp/templayIndex 10.wav"), "x");
        line.folder.writeFile(QStringLiteral("temp/templayIndex 11.wav"), "x");
        line.folder.writeFile(QStringLiteral("temp/templayIndex 20.wav"), "another line's");
        line.state().TempFileCounter = 1;
        line.fake->ring();
        line.engine().SetStatus(StateRinging);
        line.fake->connect();

        QCOMPARE(line.script().GetVariableValue(QStringLiteral("Code")), QString());
        QVERIFY(!QFile::exists(line.folder.path(QStringLiteral("temp/templayIndex 10.wav"))));
        QVERIFY(!QFile::exists(line.folder.path(QStringLiteral("temp/templayIndex 11.wav"))));
        QVERIFY(QFile::exists(line.folder.path(QStringLiteral("temp/templayIndex 20.wav"))));
        QCOMPARE(line.state().TempFileCounter, 0);
        // The greeting plays within the connect itself, with no tick fired in between.
        QCOMPARE(line.fake->calls,
            QStringList { QStringLiteral("play ") + gProgramDir + QStringLiteral("uservox/menu.wav 1 0") });
        QCOMPARE(line.status(), QStringLiteral("Status: Playing Greeting"));

        // A second connected report reruns the current node after the tick, no restart.
        line.engine().SetStatus(StateOffHook);
        line.fake->connect();
        QVERIFY(line.timers().DoActionTimer->Enabled());
        QCOMPARE(line.state().CurrentNodeKey, line.keyOf(greeting));
    }

    // --- keys and waits ----------------------------------------------------------------

    void getDigits_data()
    {
        QTest::addColumn<QString>("most");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("waitRunsOut");
        QTest::addColumn<QString>("value");
        QTest::newRow("the fourth key ends it") << "4"
                                                << "1234" << false << "1234";
        QTest::newRow("# ends it, uncollected") << "5"
                                                << "12#" << false << "12";
        QTest::newRow("* first ends it empty") << "5"
                                               << "*" << false << "";
        QTest::newRow("empty limit: the first digit") << ""
                                                      << "7" << false << "7";
        QTest::newRow("limit 0: the first digit") << "0"
                                                  << "7" << false << "7";
        // One key is neither the limit of 5 nor a #, so this is the row where the entry ends by
        // time.
        QTest::newRow("the wait after the last key") << "5"
                                                     << "4" << true << "4";
    }
    void getDigits()
    {
        QFETCH(QString, most);
        QFETCH(QString, keys);
        QFETCH(bool, waitRunsOut);
        QFETCH(QString, value);
        Line line;
        // The delay behind it gives the entry a next sibling, so moving on can be told from ending
        // the call.
        const int digits = line.add(ActionGetDigits, 1);
        const int next = line.add(ActionDelay, digits);
        line.script().Actions[digits].Param[1] = most;
        line.script().Actions[digits].Param[2] = QStringLiteral("Code");
        line.callAt(digits, StateIdle);
        line.engine().DoAction();
        QCOMPARE(line.engine().GetStatus(), qint32(StateGetDigits));
        QCOMPARE(line.status(), QStringLiteral("Status: Waiting for Digits"));
        // The wait for a key is 4000 ms with the action's other parameters left as they were
        // built.
        QCOMPARE(line.timers().DelayTimer->Interval(), 4000);
        QVERIFY(line.fake->calls.contains(QStringLiteral("detect digits")));

        line.fake->keys(keys);
        if (waitRunsOut) {
            // Until the wait runs out the key is held and nothing moves; a step armed here would
            // cut off a caller who is still typing.
            QCOMPARE(line.engine().GetStatus(), qint32(StateGetDigits));
            QVERIFY(line.timers().DelayTimer->Enabled());
            QVERIFY(!line.timers().DoActionTimer->Enabled());
            line.timers().DelayTimer->fire();
        }
        QCOMPARE(line.engine().GetStatus(), qint32(StateIdle));
        QCOMPARE(line.script().GetVariableValue(QStringLiteral("Code")), value);
        QCOMPARE(line.state().CurrentNodeKey, line.keyOf(next));
        // The digits have moved into the variable and the buffer is empty again, so the next entry
        // of this call does not begin with them.
        QCOMPARE(line.state().Call->DigitsEntered, QString());
        // A wait left running would tick into the next action.
        QVERIFY(!line.timers().DelayTimer->Enabled());
        QVERIFY(line.timers().DoActionTimer->Enabled());
    }

    void mailboxCheck_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("checkedAtOnce");
        QTest::addColumn<bool>("valid");
        QTest::newRow("a mailbox for leaving messages") << "205#" << true << true;
        // Mailbox 206 exists, but with leaving and retrieving both off it counts as invalid.
        QTest::newRow("both flags 0") << "206#" << true << false;
        // The pair marks the limit: 24 digits without a # still leave the entry open, and the 25th
        // closes it. No mailbox has such a number, so both end as invalid.
        QTest::newRow("24 digits wait for the timer") << QString(24, QLatin1Char('1')) << false << false;
        QTest::newRow("the 25th digit checks at once") << QString(25, QLatin1Char('1')) << true << false;
    }
    void mailboxCheck()
    {
        QFETCH(QString, keys);
        QFETCH(bool, checkedAtOnce);
        QFETCH(bool, valid);
        Line line;
        line.addMailbox(QStringLiteral("205"), QStringLiteral("4321"), 1, 0);
        line.addMailbox(QStringLiteral("206"), QStringLiteral("4321"), 0, 0);
        const int ask = line.add(ActionAskCheckMailbox, 1);
        line.script().Actions[ask].Param[2] = QStringLiteral("Box");
        line.callAt(ask, StateMailboxEntry);
        line.fake->keys(keys);
        if (!checkedAtOnce) {
            QCOMPARE(line.engine().GetStatus(), qint32(StateMailboxEntry));
            QVERIFY(line.timers().DelayTimer->Enabled());
            line.timers().DelayTimer->fire();
        }
        QCOMPARE(line.engine().GetStatus(), qint32(StateIdle));
        QCOMPARE(line.state().CurrentNodeKey, line.branchStart(ask, valid ? 0 : 1));
        // The number is stored without its # even when the check fails: 206# takes the invalid
        // branch and leaves "206" in Box.
        QCOMPARE(line.script().GetVariableValue(QStringLiteral("Box")), QString(keys).remove(QLatin1Char('#')));
        QVERIFY(line.timers().DoActionTimer->Enabled());
    }

    void passwordCheck_data()
    {
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("correct");
        QTest::newRow("the PIN, whatever the enabled flags") << "206"
                                                             << "4321#" << true;
        QTest::newRow("a wrong PIN") << "206"
                                     << "4322#" << false;
        // Fifteen digits are the limit here, against 25 for a mailbox number.
        QTest::newRow("the 15th digit checks at once") << "206" << QString(15, QLatin1Char('4')) << false;
        // An empty entry must not count as equal to an empty PIN, or a mailbox without a PIN would
        // be open to anyone who keys a #.
        QTest::newRow("# at once on a mailbox without a PIN") << "100"
                                                              << "#" << false;
        QTest::newRow("no mailbox") << ""
                                    << "4321#" << false;
        // Mailbox 207 holds the hash of 8642, so the keyed digits have to be checked against it
        // rather than compared with the stored text.
        QTest::newRow("a hashed PIN") << "207"
                                      << "8642#" << true;
        QTest::newRow("a hashed PIN, one digit short") << "207"
                                                       << "864#" << false;
        // PINs are compared as text: 42 and 0042 would be equal as numbers.
        QTest::newRow("leading zeros count") << "208"
                                             << "42#" << false;
        QTest::newRow("leading zeros typed") << "208"
                                             << "0042#" << true;
    }
    void passwordCheck()
    {
        QFETCH(QString, mailbox);
        QFETCH(QString, keys);
        QFETCH(bool, correct);
        Line line;
        line.addMailbox(QStringLiteral("206"), QStringLiteral("4321"), 0, 0);
        line.addMailbox(QStringLiteral("207"), PinHash::hashPin(QStringLiteral("8642")), 1, 1);
        line.addMailbox(QStringLiteral("208"), QStringLiteral("0042"), 1, 1);
        const int ask = line.add(ActionAskCheckPassword, 1);
        // With "variable", Param[3] names the variable that holds the mailbox number; with
        // "fixed", as in the next test, it is the number itself.
        line.script().Actions[ask].Param[2] = QStringLiteral("variable");
        line.script().Actions[ask].Param[3] = QStringLiteral("Box");
        line.script().SetVariableValue(QStringLiteral("Box"), mailbox);
        line.callAt(ask, StatePasswordEntry);
        line.fake->keys(keys);
        // Unlike the mailbox check, which goes to idle, the password check takes its branch and
        // leaves the state as it was.
        QCOMPARE(line.engine().GetStatus(), qint32(StatePasswordEntry));
        QCOMPARE(line.state().CurrentNodeKey, line.branchStart(ask, correct ? 0 : 1));
    }

    void anEmptyPinRunningOutOfTimeIsIncorrect()
    {
        Line line;
        const int ask = line.add(ActionAskCheckPassword, 1);
        line.script().Actions[ask].Param[2] = QStringLiteral("fixed");
        line.script().Actions[ask].Param[3] = QStringLiteral("100");
        line.callAt(ask, StatePasswordEntry);
        // The entry's wait, armed for the call, runs out.
        line.state().Call->arm(line.timers().DelayTimer);
        // Nothing has been keyed, so this is the timed counterpart of the lone # above: the empty
        // entry takes branch 1.
        line.timers().DelayTimer->fire();
        QCOMPARE(line.state().CurrentNodeKey, line.branchStart(ask, 1));
    }

    void keysInterruptPromptsAndRecordings_data()
    {
        QTest::addColumn<qint32>("state");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("kept");
        QTest::newRow("greeting") << qint32(StatePlayingGreeting) << "stop play"
                                  << "";
        // The key that breaks off a menu or a mailbox prompt is already part of the answer and
        // must stay in the buffer. The one that breaks off a greeting or a recording is dropped.
        QTest::newRow("one-key menu keeps the key") << qint32(StateGet1Digit) << "stop play"
                                                    << "7";
        QTest::newRow("mailbox prompt keeps the key") << qint32(StateMailboxPrompt) << "stop play"
                                                      << "7";
        QTest::newRow("recording a message") << qint32(StateRecordingMessage) << "stop record"
                                             << "";
        QTest::newRow("a delay ignores keys") << qint32(StateDelay) << ""
                                              << "";
        QTest::newRow("a fax ignores keys") << qint32(StateFaxReceiving) << ""
                                            << "";
    }
    void keysInterruptPromptsAndRecordings()
    {
        QFETCH(qint32, state);
        QFETCH(QString, stop);
        QFETCH(QString, kept);
        Line line;
        // The call stands at the root in all rows, so the state alone decides what a key does.
        line.callAt(1, state);
        line.fake->key('7');
        QCOMPARE(line.fake->calls, stop.isEmpty() ? QStringList() : QStringList { stop });
        QCOMPARE(line.state().Call->DigitsEntered, kept);
        // The key asks the line to stop but does not change the state.
        QCOMPARE(line.engine().GetStatus(), state);
    }

    // --- dialling ----------------------------------------------------------------------

    void dialNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("pauses");
        // Digits between commas go out as one group and each comma is one pause of its own, so two
        // commas are two ticks, not one.
        QTest::newRow("two pauses between") << "4,,56" << QStringList { "generate 4", "generate 56" } << 2;
        // A comma at the end still costs its pause before the script moves on.
        QTest::newRow("a trailing comma") << "4," << QStringList { "generate 4" } << 1;
        QTest::newRow("no pause") << "123" << QStringList { "generate 123" } << 0;
    }
    void dialNumber()
    {
        QFETCH(QString, number);
        QFETCH(QStringList, sent);
        QFETCH(int, pauses);
        Line line;
        const int dial = line.add(ActionDialNumber, 1);
        const int next = line.add(ActionDelay, dial);
        line.script().Actions[dial].Param[1] = number;
        line.callAt(dial, StateIdle);
        line.engine().DoAction();
        QCOMPARE(line.engine().GetStatus(), qint32(StateDialNumber));
        QCOMPARE(line.status(), QStringLiteral("Status: Dial Number"));

        int ticks = 0;
        // Plays the part of the line: while a pause runs its timer is fired, otherwise the tones
        // are reported as sent. For 4,,56 that is sent, tick, tick, sent. The guard ends the loop
        // if the state never leaves dialling, so a fault shows as a failed comparison instead of a
        // hang.
        for (int guard = 0; guard < 10 && line.engine().GetStatus() == StateDialNumber; ++guard) {
            if (line.timers().DigitPauze->Enabled()) {
                ++ticks;
                line.timers().DigitPauze->fire();
            } else {
                line.fake->digitsGenerated();
            }
        }
        QCOMPARE(line.fake->calls, sent);
        QCOMPARE(ticks, pauses);
        QCOMPARE(line.engine().GetStatus(), qint32(StateIdle));
        QCOMPARE(line.state().CurrentNodeKey, line.keyOf(next));
        QVERIFY(line.step());
    }

    void dialledTransferResultsTakeTheirBranch_data()
    {
        QTest::addColumn<qint16>("action");
        QTest::addColumn<qint32>("state");
        QTest::addColumn<qint16>("branch");
        // The numbers 401 to 2403 are the action types of the branch nodes. The branch is
        // recognised by type here, not by position as in branchStart.
        QTest::newRow("supervised, not answered")
            << qint16(ActionSupervisedTransfer) << qint32(StateTransferNoAnswer) << qint16(401);
        QTest::newRow("supervised, busy")
            << qint16(ActionSupervisedTransfer) << qint32(StateTransferBusy) << qint16(402);
        QTest::newRow("modem, no key") << qint16(ActionModemTransfer) << qint32(StateModemTransferNoAnswer)
                                       << qint16(2402);
        QTest::newRow("modem, rejected") << qint16(ActionModemTransfer) << qint32(StateModemTransferRejected)
                                         << qint16(2403);
    }
    void dialledTransferResultsTakeTheirBranch()
    {
        QFETCH(qint16, action);
        QFETCH(qint32, state);
        QFETCH(qint16, branch);
        Line line;
        const int transfer = line.add(action, 1);
        line.callAt(transfer, state);
        // The result is already held in the state; the report that the tones were sent is what
        // makes the engine act on it.
        line.session->lineEvents().VoiceEventDTMFSent();
        QCOMPARE(line.engine().GetStatus(), qint32(StateIdle));
        const QString entered = line.state().CurrentNodeKey;
        // The current node is the first action inside the branch, so its parent is the branch node
        // and the parent of that is the transfer.
        const QString branchKey = line.script().Tree.parentOf(entered);
        QCOMPARE(line.script().Actions[line.script().Tree.tagOf(branchKey)].Type, branch);
        QCOMPARE(line.script().Tree.parentOf(branchKey), line.keyOf(transfer));
        QVERIFY(line.step());
    }

    void anAnsweredTransferRunsItsBranchAtOnce()
    {
        Line line;
        const int transfer = line.add(ActionSupervisedTransfer, 1);
        line.callAt(transfer, StateTransferAnswered);
        line.fake->connect();
        // No timer was fired: the connect ran the branch's action, here its end node, within the
        // same call.
        QCOMPARE(line.engine().GetStatus(), qint32(StateHangingUp));
        QCOMPARE(line.fake->calls, QStringList { QStringLiteral("disconnect 0") });
        QCOMPARE(line.state().CurrentNodeKey, line.branchStart(transfer, 0));
    }

    void aBranchSearchThatFindsNothingChangesNothing()
    {
        Line line;
        // A dial action has no branch for a busy transfer, so the search comes up empty. State,
        // node and timer must all stay as they were.
        const int dial = line.add(ActionDialNumber, 1);
        line.callAt(dial, StateTransferBusy);
        line.session->lineEvents().VoiceEventDTMFSent();
        QCOMPARE(line.engine().GetStatus(), qint32(StateTransferBusy));
        QCOMPARE(line.state().CurrentNodeKey, line.keyOf(dial));
        QVERIFY(!line.timers().DoActionTimer->Enabled());
    }

    // --- hang-up -----------------------------------------------------------------------

    void hangupInEveryState_data()
    {
        QTest::addColumn<qint32>("state");
        QTest::addColumn<QString>("stop");
        QTest::newRow("4 ringing") << qint32(StateRinging) << "";
        QTest::newRow("6 greeting") << qint32(StatePlayingGreeting) << "stop play";
        QTest::newRow("8 one-key menu") << qint32(StateGet1Digit) << "stop play";
        QTest::newRow("10 delay") << qint32(StateDelay) << "";
        QTest::newRow("11 mailbox greeting") << qint32(StateMailboxGreeting) << "stop play";
        QTest::newRow("17 digits") << qint32(StateGetDigits) << "";
        QTest::newRow("18 mailbox prompt") << qint32(StateMailboxPrompt) << "stop play";
        QTest::newRow("19 mailbox entry") << qint32(StateMailboxEntry) << "";
        QTest::newRow("21 password entry") << qint32(StatePasswordEntry) << "stop play";
        QTest::newRow("24 recording a greeting") << qint32(StateRecordingGreeting) << "stop record";
        QTest::newRow("37 recording a mailbox greeting") << qint32(StateRecordingMailboxGreeting) << "stop record";
        QTest::newRow("52 dialling") << qint32(StateDialNumber) << "";
        QTest::newRow("56 playing digits") << qint32(StatePlayDigits) << "stop play";
        QTest::newRow("60 transfer prompt") << qint32(StateModemTransferPrompt2) << "stop play";
    }
    void hangupInEveryState()
    {
        QFETCH(qint32, state);
        QFETCH(QString, stop);
        Line line;
        const int digits = line.add(ActionGetDigits, 1);
        // Left over on purpose, so the reset to 0 below is a real change.
        line.engine().own().RingCount = 2;
        line.callAt(digits, state);
        // The wait of the state runs, as its action left it.
        line.timers().DelayTimer->setInterval(4000);
        // Of the states listed, these two get a running key wait, which the hang-up then has to
        // deal with.
        line.timers().DelayTimer->setEnabled(state == StateGetDigits || state == StateMailboxEntry);
        line.fake->hangUp();

        QStringList expected;
        if (!stop.isEmpty())
            expected.append(stop);
        // Playing or recording must be stopped before the line goes on hook, so the order of the
        // two calls counts.
        expected.append(QStringLiteral("on hook"));
        QCOMPARE(line.fake->calls, expected);
        QCOMPARE(line.engine().GetStatus(), qint32(StateWaitingForCall));
        // An empty key means that no script is running.
        QCOMPARE(line.state().CurrentNodeKey, QString());
        QCOMPARE(line.engine().own().RingCount, 0);
        QCOMPARE(line.status(), QStringLiteral("Status: Waiting for Incoming Call"));
        QVERIFY(!line.watch->entryEnabled(QStringLiteral("lstopcall"), true));
        QVERIFY(line.watch->entryEnabled(QStringLiteral("ldisconnect")));

        // Late ticks and events of the ended call change nothing.
        line.timers().DelayTimer->fire();
        if (line.timers().DoActionTimer->Enabled())
            line.timers().DoActionTimer->fire();
        line.session->lineEvents().VoiceEventVoicePlayFinished();
        QCOMPARE(line.engine().GetStatus(), qint32(StateWaitingForCall));
        QCOMPARE(line.state().CurrentNodeKey, QString());
        // The same list as before: the late events asked nothing more of the line.
        QCOMPARE(line.fake->calls, expected);
        QVERIFY(!line.timers().DoActionTimer->Enabled());
    }

    // A caller rings a board line, hears the greeting, keys a code, leaves a message for a
    // mailbox and hangs up: in the middle of the recording, while hearing the options, or
    // while hearing the message back.
    void aMessageLeftAtTheHangup_data()
    {
        QTest::addColumn<qint32>("state");
        QTest::addColumn<QString>("stop");
        QTest::newRow("14 recording") << qint32(StateRecordingMessage) << "stop record";
        QTest::newRow("12 options") << qint32(StateMessageOptions) << "stop play";
        QTest::newRow("13 hearing it back") << qint32(StatePlayingMessage) << "stop play";
    }
    void aMessageLeftAtTheHangup()
    {
        QFETCH(qint32, state);
        QFETCH(QString, stop);
        Line line;
        // The last argument is the number to notify; it has to come out again in the msgwaiting
        // rows at the end.
        line.addMailbox(QStringLiteral("205"), QStringLiteral("1234"), 1, 1, QStringLiteral("7001"));
        line.script().Actions[1].Param[1] = QStringLiteral("2");
        // The script is a chain of siblings: greeting, then digits, then message. Each add() takes
        // the previous action as its anchor.
        const int greeting = line.add(ActionPlayGreeting, 1);
        line.script().Actions[greeting].Param[1] = QStringLiteral("file");
        line.script().Actions[greeting].Param[2] = QStringLiteral("menu.wav");
        const int digits = line.add(ActionGetDigits, greeting);
        line.script().Actions[digits].Param[1] = QStringLiteral("5");
        line.script().Actions[digits].Param[2] = QStringLiteral("Code");
        const int message = line.add(ActionLeaveMessage, digits);
        // Here Param[3] and Param[4] name the mailbox, as "fixed" and 205, and the 30 in Param[2]
        // reaches the line as the last part of the record call.
        line.script().Actions[message].Param[3] = QStringLiteral("fixed");
        line.script().Actions[message].Param[4] = QStringLiteral("205");
        line.script().Actions[message].Param[2] = QStringLiteral("30");
        line.fake->callerId = QStringLiteral("5550199");
        line.fake->callerName = QStringLiteral("Bo Berg");
        line.fake->callerCompany = QStringLiteral("Nordic AB");

        line.fake->ring();
        // The second ring reaches the count in Param[1], and the connect then starts the greeting.
        line.fake->ring();
        line.fake->connect();
        QCOMPARE(line.status(), QStringLiteral("Status: Playing Greeting"));
        // The end of the prompt moves the script to the digits action and arms the tick, which
        // step() then runs.
        line.fake->playFinished();
        QVERIFY(line.step());
        line.fake->keys(QStringLiteral("40#"));
        QCOMPARE(line.script().GetVariableValue(QStringLiteral("Code")), QStringLiteral("40"));
        QVERIFY(line.step());
        QCOMPARE(line.status(), QStringLiteral("Status: recording message"));
        const QString txt = line.folder.path(QStringLiteral("messages/box205/v11.txt"));
        // The engine passes the name of the text file; the sound belongs beside it as v11.wav.
        QCOMPARE(line.fake->callsStartingWith(QStringLiteral("record")),
            QStringList { QStringLiteral("record ") + txt + QStringLiteral(" 30") });
        // The number to notify is already held when the recording starts, since at the hang-up no
        // further action runs that could fetch it.
        QCOMPARE(line.engine().own().MsgWaitingNumber, QStringLiteral("7001"));

        // The options and the hearing back are not played through; setting the state is enough, as
        // the hang-up goes by it.
        line.engine().SetStatus(state);
        // Emptied so that the first entry below is what the hang-up asked for.
        line.fake->calls.clear();
        // What the recording wrote: a set is a message only with its sound.
        line.folder.writeFile(
            QStringLiteral("messages/box205/v11.wav"), SimLines::waveFile(QByteArray(32000, char(0x70))));
        // A reference of its own keeps the call object alive, so its flag can be read after the
        // line has let go of it.
        const std::shared_ptr<ActiveCall> ended = line.state().Call;
        line.fake->hangUp();
        QCOMPARE(line.fake->calls.value(0), stop);
        QCOMPARE(ended->CallerHungUp, kTrue);
        QCOMPARE(line.folder.readFile(QStringLiteral("messages/box205/v11.txt")),
            QByteArray("Caller ID: 5550199\r\nCaller Name: Bo Berg\r\nCaller Company: Nordic AB\r\n"));
        QVERIFY(QFile::exists(line.folder.path(QStringLiteral("messages/box205/v11.new"))));
        // The marker is an empty file: its existence alone says that the message is new.
        QCOMPARE(QFileInfo(line.folder.path(QStringLiteral("messages/box205/v11.new"))).size(), 0);
        // The complete list, which entryList sorts by name, shows that no temporary or second set
        // was left in the mailbox.
        QCOMPARE(QDir(line.folder.path(QStringLiteral("messages/box205"))).entryList(QDir::Files),
            (QStringList { "v11.new", "v11.txt", "v11.wav" }));
        QCOMPARE(gNewVoiceMessages, 1);
        QCOMPARE(SimLines::msgwaitingRows(), QStringList { "7001" });
        // The variable holds the path from the mailbox folder on, with backslashes, and names the
        // sound instead of the text file.
        QCOMPARE(line.script().GetVariableValue(QStringLiteral("LastMessage")), QStringLiteral("\\box205\\v11.wav"));
        QCOMPARE(line.status(), QStringLiteral("Status: Waiting for Incoming Call"));
    }

    void anIsdnMessageNamesTheCalledNumberFirst()
    {
        Line line(10, kIsdn);
        // The action keeps its parameters as built, and the message then goes to mailbox 100.
        const int message = line.add(ActionLeaveMessage, 1);
        line.fake->callerId = QStringLiteral("0123");
        line.fake->calledId = QStringLiteral("200");
        line.fake->ring();
        line.fake->connect();
        QCOMPARE(line.state().CurrentNodeKey, line.keyOf(message));
        line.folder.writeFile(
            QStringLiteral("messages/box100/v11.wav"), SimLines::waveFile(QByteArray(32000, char(0x70))));
        line.fake->hangUp();
        // The bytes are compared exactly: there is no space after "Called ID:", but there is one
        // after "Caller ID:". Caller name and company are empty, so their lines are left out.
        QCOMPARE(line.folder.readFile(QStringLiteral("messages/box100/v11.txt")),
            QByteArray("Called ID:200\r\nCaller ID: 0123\r\n"));
    }

    void aConcatenatedMessageIsAnnouncedAtTheHangup()
    {
        Line line;
        const int message = line.add(ActionLeaveMessage, 1);
        // "yes" in Param[7] makes further recordings of the same call continue its first message.
        line.script().Actions[message].Param[7] = QStringLiteral("yes");
        line.folder.writeFile(QStringLiteral("messages/box100/v11.txt"), "Caller ID: 1\r\n");
        line.folder.writeFile(QStringLiteral("messages/box100/v11.wav"), "RIFF");
        line.callAt(message, StateRecordingMessage);
        // CallMessageFile is the first message of the call and MessageFile the one being recorded.
        // When they differ, as v11 and v12 do here, the second is joined to the first.
        line.state().Call->CallMessageFile = line.folder.path(QStringLiteral("messages/box100/v11.txt"));
        line.state().Call->MessageFile = line.folder.path(QStringLiteral("messages/box100/v12.txt"));
        line.engine().own().MsgWaitingNumber = QStringLiteral("7002");
        line.fake->TapiRecordWaveStart(line.state().Call->MessageFile, 30);
        line.fake->hangUp();
        // The second recording went into the first, which gets its marker, count and
        // notification.
        QVERIFY(!QFile::exists(line.folder.path(QStringLiteral("messages/box100/v12.txt"))));
        QVERIFY(!QFile::exists(line.folder.path(QStringLiteral("messages/box100/v12.new"))));
        QVERIFY(QFile::exists(line.folder.path(QStringLiteral("messages/box100/v11.new"))));
        // Two recordings, but one message to count and to notify about.
        QCOMPARE(gNewVoiceMessages, 1);
        QCOMPARE(SimLines::msgwaitingRows(), QStringList { "7002" });
    }

    void aMailboxNamedOutsideTheStoreIsAnInvalidMailboxWithoutFiles()
    {
        Line line;
        const int message = line.add(ActionLeaveMessage, 1);
        line.script().Actions[message].Param[3] = QStringLiteral("variable");
        line.script().Actions[message].Param[4] = QStringLiteral("Box");
        line.callAt(message, StateIdle);
        // The number comes from a variable, so it can hold anything. This one would lead out of
        // the messages folder if it were used as part of a path.
        line.script().SetVariableValue(QStringLiteral("Box"), QStringLiteral("../../x"));
        line.engine().DoAction();
        QVERIFY(line.fake->callsStartingWith(QStringLiteral("record")).isEmpty());
        // The script goes on in branch 0 of the action, where an invalid mailbox leads, rather
        // than hanging up.
        QCOMPARE(line.state().CurrentNodeKey, line.branchStart(message, 0));
        QVERIFY(!QDir(line.folder.path(QStringLiteral("x"))).exists());
        // Refusing must come before any folder is made: messages is either absent or empty.
        QVERIFY(!QDir(line.folder.path(QStringLiteral("messages"))).exists()
            || QDir(line.folder.path(QStringLiteral("messages")))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                   .isEmpty());
    }

    void aLineWithoutWaveOutputSaysSoAndArmsNoWaits()
    {
        Line line;
        gExternalCallerIdSource = 0;
        // -1 stands for a line without a wave device.
        line.state().WaveOutDevice = -1;
        boxTexts().clear();
        Msg::setMessageFunction(recordBox);
        line.callAt(1, StateOffHook);
        line.fake->hangUp();
        QCOMPARE(boxTexts(),
            QStringList { QStringLiteral(
                "The Wave driver for this device has not been properly installed. No voice files can be played") });
        // The source is set as in the switchboard test below, so it is the missing wave output
        // that keeps the wait from starting.
        QVERIFY(!line.timers().ExternalCIDTimer->Enabled());
        QCOMPARE(line.engine().GetStatus(), qint32(StateWaitingForCall));

        // With nobody to ask the box is not shown: the line goes on as after its OK.
        boxTexts().clear();
        // This also removes the recorder for the tests that follow.
        Msg::setMessageFunction(nullptr);
        line.callAt(1, StateOffHook);
        line.fake->hangUp();
        QVERIFY(boxTexts().isEmpty());
        QVERIFY(!line.timers().ExternalCIDTimer->Enabled());
        QCOMPARE(line.engine().GetStatus(), qint32(StateWaitingForCall));
    }

    void theSwitchboardWaitStartsAfterEveryCall()
    {
        Line line;
        gExternalCallerIdSource = 0;
        line.script().Actions[1].Param[2] = QStringLiteral("12");
        // A count left from an earlier wait; it must start over, or the new wait would end early.
        line.engine().own().ExternalCidTicks = 5;
        line.callAt(1, StateOffHook);
        line.fake->hangUp();
        QVERIFY(line.timers().ExternalCIDTimer->Enabled());
        // The timer carries Param[2] of the root in its Tag, as the text it was given.
        QCOMPARE(line.timers().ExternalCIDTimer->Tag(), QStringLiteral("12"));
        QCOMPARE(line.engine().own().ExternalCidTicks, 0);
        QCOMPARE(line.engine().own().ExternalCidArmed, kTrue);
    }

    void betweenCallsTheLineReopensAndRearmsItsWaits_data()
    {
        QTest::addColumn<bool>("deactivate");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("dialout");
        QTest::newRow("the message-waiting line") << false << QStringList { "open line 0", "on hook" } << true;
        // Deactivation takes the place of reopening: the line is switched off and the dial-out
        // timer stays off.
        QTest::newRow("deactivated at the hang-up") << true << QStringList { "connect_disconnect", "on hook" } << false;
    }
    void betweenCallsTheLineReopensAndRearmsItsWaits()
    {
        QFETCH(bool, deactivate);
        QFETCH(QStringList, calls);
        QFETCH(bool, dialout);
        Line line;
        line.script().LineDevice.HasFax = kTrue;
        // The device is named by the address name, so it has to match the "Board A" that Line
        // gives its script.
        Settings::write(QStringLiteral("system"), QStringLiteral("messagewaitingdevice"), QStringLiteral("Board A"));
        Settings::write(QStringLiteral("system"), QStringLiteral("messagewaitingpredialtime"), QStringLiteral("4.5"));
        line.engine().own().DeactivateOnHangup = deactivate ? kTrue : kFalse;
        line.callAt(1, StateOffHook);
        line.fake->hangUp();
        QCOMPARE(line.fake->calls, calls);
        QCOMPARE(line.timers().Dialouttimer->Enabled(), dialout);
        // The setting is in seconds and may have a fraction: "4.5" becomes 4500 ms.
        if (dialout)
            QCOMPARE(line.timers().Dialouttimer->Interval(), 4500);
        // The request holds for one hang-up; left set, it would switch the line off again after a
        // later call.
        QCOMPARE(line.engine().own().DeactivateOnHangup, kFalse);
    }
};

QTEST_MAIN(TestCallEngine)
#include "tst_call_engine.moc"
