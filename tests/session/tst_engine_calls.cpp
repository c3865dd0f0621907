// Whole calls on simulated board line 1 (edition 2), on a line session without a window: a
// caller rings, the script answers and walks its actions, the caller presses keys when a
// person listening would; the tests check what the caller heard and when (in simulated
// time), the digits the line sent, the blocks it handed to the line, the files written, the
// status the session told and the nodes it ran.

#include "support/fixture.h"
#include "support/session_watch.h"
#include "support/sim_program.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/timer.h"
#include "core/user_message.h"
#include "line/call_state.h"
#include "line/line_state.h"
#include "platform/telephony/sim_driver.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "session/line_session.h"
#include "telephony/avi_wave.h"

#include <QDir>
#include <QTest>

using Tel::SimDriver;

namespace {

// The texts of the message boxes the line asked to show; nobody answers them.
QStringList &toldMessages()
{
    static QStringList texts;
    return texts;
}

Msg::Answer recordMessage(const QString &text, Msg::Buttons buttons, Msg::Icon, const QString &)
{
    toldMessages().append(text);
    return Msg::firstButton(buttons);
}

// Prompts of 16-bit samples at 8000 Hz, each of one sample value so that what the caller
// heard tells which prompt it was.
QByteArray samplesOf(int milliseconds, char value)
{
    return QByteArray(milliseconds * 16, value);
}

QByteArray waveOf(const QByteArray &samples)
{
    return waveHeader(pcmFormat(1, 8000, 16), quint32(samples.size())) + samples;
}

// A program folder in edition 2 with two board lines and sped-up lines and timers; a line
// session "Index 1" with the answering script on board line 1.
struct BoardCall {
    BoardCall()
        : folder(2)
        , program(folder, SimLines::address("Board A", "d41mt.tsp", 3) + SimLines::address("Board B", "d41mt.tsp", 4))
    {
        QDir().mkpath(folder.path(QStringLiteral("logs")));
        SimDriver::setLogging(true, 1000);
        toldMessages().clear();
        Msg::setMessageFunction(recordMessage);
        session.setTag(QStringLiteral("Index 1"));
        SimLines::answeringScript(script(), 1, 1);
        QList<ScriptVariable> variables = script().Variables.rows();
        variables.append({ QStringLiteral("Code"), QString(), 1 });
        script().replaceVariables(variables);
        QObject::connect(&session, &LineSession::nodeEntered, &watch.context,
            [this](const QString &key) { runningNodes.append(key); });
        QObject::connect(&session, &LineSession::nodeLeft, &watch.context,
            [this](const QString &key) { runningNodes.removeAll(key); });
    }
    ~BoardCall()
    {
        // The observers capture the test's locals, which are gone before the session's timers.
        Timer::setObserver({});
        for (int id : watches)
            SimDriver::unwatch(id);
    }

    ScriptModel &script() { return session.script(); }
    ParamSlots &param(int index) { return script().Actions[index].Param; }
    QString keyOf(int index) { return script().Actions[index].Key; }
    int add(qint16 type, int anchor, const QString &picked = QString())
    {
        return ActionBuilders::buildAction(script(), type, anchor, picked);
    }
    // The branch node of the type under the action, and an action added first under it.
    int addUnderBranch(int action, qint16 branchType, qint16 type)
    {
        for (const QString &child : script().Tree.childrenOf(keyOf(action))) {
            const int index = script().Tree.tagOf(child);
            if (script().Actions[index].Type == branchType)
                return add(type, index);
        }
        return 0;
    }
    int addGreeting(int anchor, const QString &name)
    {
        const int greeting = add(ActionPlayGreeting, anchor);
        param(greeting)[1] = QStringLiteral("file");
        param(greeting)[2] = name;
        param(greeting)[4] = QStringLiteral("no");
        return greeting;
    }
    void writePrompt(const QString &relative, const QByteArray &samples)
    {
        folder.writeFile(relative, waveOf(samples));
    }

    bool activate()
    {
        session.activate();
        return QTest::qWaitFor([this] { return session.isActive(); }, 10000);
    }
    QString status() const { return watch.status(); }
    // Rings line 1 and waits for the call to end and the line to wait again.
    bool callAndWaitForTheEnd()
    {
        call = SimDriver::ring(1, QStringLiteral("5551234"));
        if (!call)
            return false;
        const bool ended = QTest::qWaitFor(
            [this] { return !SimDriver::log().disconnects.isEmpty() && !session.state().CurrentCall; }, 20000);
        return ended
            && QTest::qWaitFor(
                [this] { return status() == QStringLiteral("Status: Waiting for Incoming Call"); }, 5000);
    }
    // The prompts heard, by the sample value their samples end with.
    QList<char> heard() const
    {
        QList<char> values;
        for (const SimDriver::PlayedFile &played : SimDriver::log().played)
            values.append(played.bytes.isEmpty() ? '\0' : played.bytes.back());
        return values;
    }

    ProgramFolderFixture folder;
    SimLines::Program program;
    LineSession session;
    // The nodes entered and not yet left: those the script tree shows running.
    QStringList runningNodes;
    SessionWatch watch { session };
    Tel::CallPtr call;
    QList<int> watches;
};

} // namespace

class TestEngineCalls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { gDebugOn = 0; }

    // A menu of keys 1, 2 and none with one retry and a 3-second wait; the caller presses
    // the keys of the table, one each time the menu starts ("" none), or once the menu has
    // ended and its wait runs.
    void get1Digit_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("inTheWait");
        QTest::addColumn<QByteArray>("prompts"); // m menu, i invalid, then the branch's greeting
        QTest::newRow("no key") << QStringList { "" } << false << QByteArray("mn");
        QTest::newRow("key 1") << QStringList { "1" } << false << QByteArray("mo");
        QTest::newRow("invalid answers") << QStringList { "5", "7" } << false << QByteArray("mimb");
        QTest::newRow("key 1 in the wait") << QStringList { "1" } << true << QByteArray("mo");
        QTest::newRow("invalid answers in the wait") << QStringList { "5", "7" } << true << QByteArray("mimb");
    }
    void get1Digit()
    {
        QFETCH(QStringList, keys);
        QFETCH(bool, inTheWait);
        QFETCH(QByteArray, prompts);
        BoardCall board;
        const QHash<char, char> values = { { 'm', 'M' }, { 'i', 'I' }, { 'n', 'N' }, { 'o', 'O' }, { 'b', 'B' } };
        board.writePrompt(QStringLiteral("uservox/menu.wav"), samplesOf(1000, 'M'));
        board.writePrompt(QStringLiteral("uservox/invalid.wav"), samplesOf(500, 'I'));
        board.writePrompt(QStringLiteral("uservox/nokey.wav"), samplesOf(300, 'N'));
        board.writePrompt(QStringLiteral("uservox/one.wav"), samplesOf(300, 'O'));
        board.writePrompt(QStringLiteral("uservox/bad.wav"), samplesOf(300, 'B'));
        const int menu = board.add(ActionGet1Digit, 1, QStringLiteral("12N"));
        board.param(menu)[1] = QStringLiteral("menu.wav");
        board.param(menu)[2] = QStringLiteral("invalid.wav");
        board.param(menu)[3] = QStringLiteral("1");
        board.param(menu)[5] = QStringLiteral("3");
        board.addGreeting(board.addUnderBranch(menu, BranchNoDigits, ActionLabel), QStringLiteral("nokey.wav"));
        board.addGreeting(board.addUnderBranch(menu, BranchDigit1, ActionLabel), QStringLiteral("one.wav"));
        board.addGreeting(board.addUnderBranch(menu, BranchDigitInvalid, ActionLabel), QStringLiteral("bad.wav"));
        QVERIFY(board.activate());

        QStringList panels;
        QList<bool> menuRunning;
        const auto note = [&] {
            const QString text = board.status();
            if (panels.isEmpty() || panels.last() != text)
                panels.append(text);
        };
        int menuPlays = 0;
        int menusAnswered = 0;
        const auto answer = [&] {
            const QString key = keys.value(menusAnswered++);
            if (!key.isEmpty())
                SimDriver::pressKeys(board.call, key, inTheWait ? 100 : 300);
        };
        board.watches.append(SimDriver::watch([&](const SimDriver::LineEvent &event) {
            note();
            if (event.kind != u"play" || !event.bytes.endsWith('M'))
                return;
            ++menuPlays;
            menuRunning.append(board.runningNodes.contains(board.keyOf(menu)));
            if (!inTheWait)
                answer();
        }));
        Timer::setObserver([&](const Timer &timer, Timer::Happening happening) {
            note();
            if (inTheWait && happening == Timer::Happening::Armed && timer.objectName() == u"PlayWaitTimer"
                && menusAnswered < menuPlays)
                answer();
        });

        QVERIFY(board.callAndWaitForTheEnd());
        note();
        QByteArray expected;
        for (const char prompt : prompts)
            expected.append(values.value(prompt));
        QCOMPARE(QByteArray(board.heard().data(), board.heard().size()), expected);
        QCOMPARE(SimDriver::log().disconnects.size(), 1);
        QCOMPARE(SimDriver::log().disconnects.at(0).code, 0);
        QCOMPARE(menuRunning.value(0), true);
        QVERIFY2(!board.runningNodes.contains(board.keyOf(menu)), qPrintable(board.runningNodes.join(u'|')));
        const qsizetype getting = panels.indexOf(QStringLiteral("Status: Getting 1 Digit"));
        const qsizetype playing = panels.indexOf(QStringLiteral("Status: Playing Greeting"), getting);
        QVERIFY2(
            getting >= 0 && playing > getting && panels.last() == QStringLiteral("Status: Waiting for Incoming Call"),
            qPrintable(panels.join(u'|')));
        if (prompts == "mn") {
            // The branch begins no earlier than the 3-second wait after the menu's end.
            const SimDriver::PlayedFile &first = SimDriver::log().played.at(0);
            const qint64 menuEnds = first.atMs + qint64(first.bytes.size() - 44) / 16;
            QVERIFY2(SimDriver::log().played.at(1).atMs - menuEnds >= 3000,
                qPrintable(QString::number(SimDriver::log().played.at(1).atMs - menuEnds)));
        }
    }

    // "12.5", every character a group of its own, one second after each: the scratch prompt
    // is the four prompts, each followed by a second of silence.
    void playDigitsJoinsTheCharactersPrompts()
    {
        BoardCall board;
        board.writePrompt(QStringLiteral("sysvox/1.wav"), samplesOf(200, '1'));
        board.writePrompt(QStringLiteral("sysvox/2.wav"), samplesOf(200, '2'));
        board.writePrompt(QStringLiteral("sysvox/point.wav"), samplesOf(200, 'p'));
        board.writePrompt(QStringLiteral("sysvox/5.wav"), samplesOf(200, '5'));
        const int set = board.add(ActionSetVariableValue, 1);
        board.param(set)[1] = QStringLiteral("12.5");
        board.param(set)[2] = QStringLiteral("Code");
        const int digits = board.add(ActionPlayDigits, set);
        board.param(digits)[2] = QStringLiteral("Code");
        board.param(digits)[3] = QStringLiteral("0");
        board.param(digits)[4] = QStringLiteral("1");
        QVERIFY(board.activate());
        QVERIFY(board.callAndWaitForTheEnd());

        const QByteArray second = samplesOf(1000, '\0');
        const QByteArray joined = samplesOf(200, '1') + second + samplesOf(200, '2') + second + samplesOf(200, 'p')
            + second + samplesOf(200, '5') + second;
        QVERIFY(board.folder.readFile(QStringLiteral("temp/combIndex 1.wav")) == waveOf(joined));
        QCOMPARE(SimDriver::log().played.size(), 1);
        QVERIFY(SimDriver::log().played.at(0).bytes.endsWith(joined));
    }

    // "9,123": the 9, a second's pause, the rest, then the next node.
    void dialNumberPausesAtTheComma()
    {
        BoardCall board;
        board.writePrompt(QStringLiteral("uservox/after.wav"), samplesOf(200, 'A'));
        const int dial = board.add(ActionDialNumber, 1);
        board.param(dial)[1] = QStringLiteral("9,123");
        board.addGreeting(dial, QStringLiteral("after.wav"));
        QVERIFY(board.activate());
        QVERIFY(board.callAndWaitForTheEnd());

        const QList<SimDriver::GeneratedDigits> &digits = SimDriver::log().digits;
        QCOMPARE(digits.size(), 2);
        QCOMPARE(digits.at(0).digits, QStringLiteral("9"));
        QCOMPARE(digits.at(1).digits, QStringLiteral("123"));
        QVERIFY(digits.at(1).atMs - digits.at(0).atMs >= 1000);
        QCOMPARE(board.heard(), QList<char> { 'A' });
        QVERIFY(SimDriver::log().played.at(0).atMs >= digits.at(1).atMs);
    }

    // With the line's slot the call is handed to the line's transfer; without one the
    // action takes its not-answered branch at once.
    void supervisedTransfer()
    {
        BoardCall board;
        board.writePrompt(QStringLiteral("uservox/noanswer.wav"), samplesOf(200, 'X'));
        const int transfer = board.add(ActionSupervisedTransfer, 1);
        board.param(transfer)[1] = QStringLiteral("200");
        board.addGreeting(
            board.addUnderBranch(transfer, BranchTransferNotAnswered, ActionLabel), QStringLiteral("noanswer.wav"));
        QVERIFY2(board.activate(), qPrintable(toldMessages().join(u'|')));
        QVERIFY(board.session.state().LineSlotNr >= 1);

        board.call = SimDriver::ring(1, QStringLiteral("5551234"));
        QTRY_COMPARE_WITH_TIMEOUT(board.status(), QStringLiteral("Status: Transferring Call"), 10000);
        QTRY_VERIFY(!SimDriver::log().transferSetups.isEmpty());
        QCOMPARE(SimDriver::log().privileges.size(), 1);
        QCOMPARE(SimDriver::log().privileges.at(0).privilege, 4u);
        QCOMPARE(SimDriver::log().privileges.at(0).call, SimDriver::log().transferSetups.at(0).call);
        QByteArray block(2224, '\0');
        block[0] = char(2224 & 0xFF);
        block[1] = char(2224 >> 8);
        block[4] = 1;
        QVERIFY(SimDriver::log().transferSetups.at(0).callParams == block);
        SimDriver::hangUp(board.call);
        QTRY_COMPARE_WITH_TIMEOUT(board.status(), QStringLiteral("Status: Waiting for Incoming Call"), 10000);

        // The same script on a line that holds no slot.
        board.session.state().LineSlotNr = 0;
        SimDriver::clearLog();
        QVERIFY(board.callAndWaitForTheEnd());
        QCOMPARE(board.heard(), QList<char> { 'X' });
        QVERIFY(SimDriver::log().transferSetups.isEmpty());
    }

    // A loop over a label counts a variable up, stamps it into the line's log each round and
    // leaves through Variable Select at 3 into a Date/Time Select of Sunday and Saturday,
    // 08:00 to 12:00. An earlier label of the same name, deleted from the tree, is never the
    // target.
    void timeVariablesAndLabelsInOneCall()
    {
        BoardCall board;
        board.writePrompt(QStringLiteral("uservox/open.wav"), samplesOf(200, 'T'));
        board.writePrompt(QStringLiteral("uservox/closed.wav"), samplesOf(200, 'F'));
        QDateTime now(QDate(2026, 12, 19), QTime(12, 0, 59));
        Conv::setClock([&now] { return now; });
        const int deleted = board.add(ActionLabel, 1);
        board.param(deleted)[1] = QStringLiteral("top");
        board.script().Tree.removeSubtree(board.keyOf(deleted));

        const int set = board.add(ActionSetVariableValue, 1);
        board.param(set)[1] = QStringLiteral("1");
        board.param(set)[2] = QStringLiteral("Code");
        const int top = board.add(ActionLabel, set);
        board.param(top)[1] = QStringLiteral("top");
        const int change = board.add(ActionChangeVariableValue, top);
        board.param(change)[1] = QStringLiteral("1");
        board.param(change)[2] = QStringLiteral("Code");
        const int stamp = board.add(ActionTimeStamp, change);
        board.script().Actions[stamp].Description = QStringLiteral("Round");
        board.param(stamp)[1] = QStringLiteral("Code");
        const int select = board.add(ActionVariableSelect, stamp);
        board.param(select)[1] = QStringLiteral("3");
        board.param(select)[2] = QStringLiteral("9");
        board.param(select)[3] = QStringLiteral("Code");
        const int jump = board.add(ActionGoToLabel, select);
        board.param(jump)[1] = QStringLiteral("top");
        const int hours = board.addUnderBranch(select, BranchValueCorrect, ActionDateTimeSelect);
        board.param(hours)[1] = QStringLiteral("17");
        board.param(hours)[2] = QStringLiteral("08:00");
        board.param(hours)[3] = QStringLiteral("12:00");
        board.addGreeting(board.addUnderBranch(hours, BranchTimeCorrect, ActionLabel), QStringLiteral("open.wav"));
        board.addGreeting(hours, QStringLiteral("closed.wav"));
        QVERIFY2(board.activate(), qPrintable(toldMessages().join(u'|')));

        QVERIFY(board.callAndWaitForTheEnd());
        QCOMPARE(board.heard(), QList<char> { 'T' });
        now = now.addSecs(1);
        SimDriver::clearLog();
        QVERIFY(board.callAndWaitForTheEnd());
        QCOMPARE(board.heard(), QList<char> { 'F' });
        QCOMPARE(board.folder.readFile(QStringLiteral("logs/Line  1 2026_12_19.zrl")),
            QByteArray("12/19/2026 12:00:59 PM,Round,Code,2\r\n12/19/2026 12:00:59 PM,Round,Code,3\r\n"
                       "12/19/2026 12:01:00 PM,Round,Code,2\r\n12/19/2026 12:01:00 PM,Round,Code,3\r\n"));
    }

    // The called party hears transfer1b, transfer2 and transfer3 twice (Param 4 is 2) and
    // presses the key of the table during the prompt of that number, which it cuts short:
    // "9" refuses,
    // any other key takes the call, and no key counts as not answered.
    void modemTransfer_data()
    {
        QTest::addColumn<int>("keyAtPrompt");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("heard");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("no key") << -1 << "" << QByteArray("123123N") << QStringList { "22", "88" };
        QTest::newRow("9 refuses") << 4 << "9" << QByteArray("1231R") << QStringList { "22", "88" };
        QTest::newRow("another key takes it") << 2 << "#" << QByteArray("12A") << QStringList { "22" };
    }
    void modemTransfer()
    {
        QFETCH(int, keyAtPrompt);
        QFETCH(QString, key);
        QFETCH(QByteArray, heard);
        QFETCH(QStringList, sent);
        BoardCall board;
        board.writePrompt(QStringLiteral("sysvox/transfer1b.wav"), samplesOf(300, '1'));
        board.writePrompt(QStringLiteral("sysvox/transfer2.wav"), samplesOf(300, '2'));
        board.writePrompt(QStringLiteral("sysvox/transfer3.wav"), samplesOf(300, '3'));
        board.writePrompt(QStringLiteral("uservox/answered.wav"), samplesOf(200, 'A'));
        board.writePrompt(QStringLiteral("uservox/noanswer.wav"), samplesOf(200, 'N'));
        board.writePrompt(QStringLiteral("uservox/rejected.wav"), samplesOf(200, 'R'));
        const int start = board.add(ActionLabel, 1);
        QVERIFY(board.activate());
        // Activation refuses this action on a board; the line itself runs it all the same.
        const int transfer = board.add(ActionModemTransfer, start);
        board.param(transfer)[1] = QStringLiteral("22");
        board.param(transfer)[2] = QStringLiteral("88");
        board.param(transfer)[4] = QStringLiteral("2");
        board.addGreeting(
            board.addUnderBranch(transfer, BranchModemAnswered, ActionLabel), QStringLiteral("answered.wav"));
        board.addGreeting(
            board.addUnderBranch(transfer, BranchModemNotAnswered, ActionLabel), QStringLiteral("noanswer.wav"));
        board.addGreeting(
            board.addUnderBranch(transfer, BranchModemRejected, ActionLabel), QStringLiteral("rejected.wav"));
        int plays = 0;
        board.watches.append(SimDriver::watch([&](const SimDriver::LineEvent &event) {
            if (event.kind == u"play" && ++plays == keyAtPrompt)
                SimDriver::pressKeys(board.call, key, 100);
        }));

        QVERIFY(board.callAndWaitForTheEnd());
        QCOMPARE(QByteArray(board.heard().data(), board.heard().size()), heard);
        QStringList generated;
        for (const SimDriver::GeneratedDigits &digits : SimDriver::log().digits)
            generated.append(digits.digits);
        QCOMPARE(generated, sent);
        QCOMPARE(SimDriver::log().disconnects.value(0).code, 0);
    }
};

QTEST_MAIN(TestEngineCalls)
#include "tst_engine_calls.moc"
