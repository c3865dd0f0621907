// A message whose sound cannot be written: the caller leaves a message on a simulated line
// while its wave file's name is taken by a folder. Nothing is kept, counted or announced,
// the raw recording is moved to unsaved/ with the caller's details beside it, where the error
// entry names it, and a caller still on the line goes on in the Leave Message action's
// invalid-mailbox branch. A message with no sound left once the hang-up's seconds are cut is
// no message either.

#include "support/fixture.h"
#include "support/main_window.h"
#include "support/sim_lines.h"

#include "core/app_state.h"
#include "core/settings.h"
#include "core/timer.h"
#include "line/call_state.h"
#include "line_window/line_window.h"
#include "line_window/status_display.h"
#include "messages/message_counts.h"
#include "platform/telephony/sim_driver.h"
#include "script/action_builders.h"
#include "script/action_types.h"

#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

using SimLines::addMailbox;
using SimLines::address;
using SimLines::Lines;
using SimLines::msgwaitingRows;
using SimLines::toneSamples;
using SimLines::waveFile;
using Tel::SimDriver;

namespace {

enum class Ending { HangUp, Silence, Key };

const QString kBox = QStringLiteral("messages/box200/");
const QString kWaiting = QStringLiteral("Status: Waiting for Incoming Call");

// One line taking messages for mailbox 200, ending a message after 5 s of silence, with a
// prompt in the action's invalid-mailbox branch.
struct MessageLine {
    MessageLine()
        : lines(10, address("ISDN A", "avmtapi.tsp", 3))
    {
        addMailbox(QStringLiteral("200"), QStringLiteral("555"));
        lines.folder.writeFile(QStringLiteral("caller.wav"), waveFile(toneSamples(16000, 7)));
        lines.folder.writeFile(QStringLiteral("uservox/invalid.wav"), waveFile(invalidSamples()));
        ScriptFrm &window = lines.messageWindow(1, 1, QStringLiteral("200"), false);
        ScriptModel &script = window.script();
        int message = 0;
        for (int index = 1; index <= script.Actions.count(); ++index) {
            if (script.Actions.contains(index) && script.Actions[index].Type == ActionLeaveMessage)
                message = index;
        }
        script.Actions[message].Param[6] = QStringLiteral("5");
        const QString branch = script.Tree.childrenOf(script.Actions[message].Key).value(0);
        Q_ASSERT(script.Actions[script.Tree.tagOf(branch)].Type == BranchLeaveMailboxInvalid);
        const int invalid
            = ActionBuilders::buildAction(script, ActionPlayGreeting, script.Tree.tagOf(branch), QString());
        script.Actions[invalid].Param[1] = QStringLiteral("file");
        script.Actions[invalid].Param[2] = QStringLiteral("invalid.wav");
        line = &window;
        watch = SimDriver::watch([this](const SimDriver::LineEvent &event) {
            if (event.kind == u"play" && event.bytes.endsWith(invalidSamples()))
                ++invalidPlayed;
        });
    }
    ~MessageLine() { SimDriver::unwatch(watch); }

    static QByteArray invalidSamples() { return toneSamples(800, 5); }

    // Rings, speaks once the recording runs and ends the message as asked; returns once the
    // line waits for the next call.
    bool leaveMessage(Ending ending)
    {
        Tel::CallPtr call;
        qint64 spokenUntil = -1;
        Timer::setObserver([&](const Timer &timer, Timer::Happening happening) {
            if (happening != Timer::Happening::Armed || timer.objectName() != u"TapiRecordTimer" || spokenUntil >= 0)
                return;
            qint64 speaking = 0;
            if (SimDriver::sendFarEndAudio(call, lines.folder.path(QStringLiteral("caller.wav")), &speaking))
                spokenUntil = SimDriver::nowMs() + speaking;
        });
        call = SimDriver::ring(1, QStringLiteral("0123"));
        const bool spoke
            = call && QTest::qWaitFor([&] { return spokenUntil > 0 && SimDriver::nowMs() > spokenUntil; }, 20000);
        Timer::setObserver({});
        if (!spoke)
            return false;
        if (ending == Ending::HangUp)
            SimDriver::hangUp(call);
        else if (ending == Ending::Key)
            SimDriver::pressKeys(call, QStringLiteral("#"));
        // The silence ends the message by itself; the caller then hears the branch or the
        // end of the call.
        const bool ended = QTest::qWaitFor([&] { return line->statusDisplay().panel()->text() == kWaiting; }, 20000);
        if (ending != Ending::HangUp)
            SimDriver::hangUp(call);
        return ended;
    }

    // The recordings kept aside, each with its comment file beside it.
    QStringList unsaved() const
    {
        return QDir(lines.folder.path(QStringLiteral("unsaved"))).entryList({ QStringLiteral("*.avi") }, QDir::Files);
    }

    Lines lines;
    ScriptFrm *line = nullptr;
    int watch = 0;
    int invalidPlayed = 0;
};

// When the caller of a board line hangs up; the line notices a moment later.
enum class HangUp { AsTheGreetingStarts, AsTheRecordingStarts, OnceTheRecordingRan };

} // namespace

class TestMessageOutcome : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        unloadMainWindows();
        gDebugOn = 0;
    }

    void unwrittenMessageIsNotKept_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("hang-up") << Ending::HangUp;
        QTest::newRow("silence") << Ending::Silence;
        QTest::newRow("#") << Ending::Key;
    }

    void unwrittenMessageIsNotKept()
    {
        QFETCH(Ending, ending);
        MessageLine fixture;
        loadMainWindow();
        gNewVoiceMessages = 0;
        // A folder holds the name of the message's wave file.
        fixture.lines.folder.writeFile(kBox + QStringLiteral("v11.wav/held"), "x");
        ScriptFrm &line = *fixture.line;
        QVERIFY(Lines::activate(line));

        QVERIFY(fixture.leaveMessage(ending));

        QCOMPARE(gNewVoiceMessages, 0);
        QVERIFY(!QFile::exists(fixture.lines.folder.path(kBox + QStringLiteral("v11.txt"))));
        QVERIFY(!QFile::exists(fixture.lines.folder.path(kBox + QStringLiteral("v11.new"))));
        QVERIFY(msgwaitingRows().isEmpty());
        QCOMPARE(line.script().GetVariableValue(QStringLiteral("LastMessage")), QString());
        const QStringList unsaved = fixture.unsaved();
        QCOMPARE(unsaved.size(), 1);
        QVERIFY2(
            QRegularExpression(QStringLiteral("^box200-\\d{8}-\\d{6}-Index 1\\.avi$")).match(unsaved[0]).hasMatch(),
            qPrintable(unsaved[0]));
        QVERIFY(fixture.lines.folder.readFile(QStringLiteral("unsaved/") + unsaved[0]).size() > 8000);
        const QByteArray comment
            = fixture.lines.folder.readFile(QStringLiteral("unsaved/") + unsaved[0].chopped(3) + QStringLiteral("txt"));
        QCOMPARE(comment, QByteArray("Caller ID: 0123\r\n"));
        // Written with debugging off: it is the only trace of the message.
        const QByteArray errors = fixture.lines.folder.readFile(QStringLiteral("debugerrIndex 1.txt"));
        QVERIFY2(errors.contains(("unsaved/" + unsaved[0]).toUtf8()), errors.constData());
        QVERIFY(QDir(fixture.lines.folder.path(QStringLiteral("temp"))).entryList(QDir::Files).isEmpty());
        // A caller still on the line hears where the script takes messages it cannot take.
        QCOMPARE(fixture.invalidPlayed, ending == Ending::HangUp ? 0 : 1);
    }

    // Once the name is free again the next caller's message is kept and counted, and the
    // recording kept aside stays.
    void nextMessageIsKeptOnceTheNameIsFree()
    {
        MessageLine fixture;
        loadMainWindow();
        gNewVoiceMessages = 0;
        fixture.lines.folder.writeFile(kBox + QStringLiteral("v11.wav/held"), "x");
        QVERIFY(Lines::activate(*fixture.line));
        QVERIFY(fixture.leaveMessage(Ending::Key));
        QCOMPARE(fixture.unsaved().size(), 1);

        QVERIFY(QDir(fixture.lines.folder.path(kBox + QStringLiteral("v11.wav"))).removeRecursively());
        QVERIFY(fixture.leaveMessage(Ending::Key));

        QCOMPARE(gNewVoiceMessages, 1);
        QVERIFY(fixture.lines.folder.readFile(kBox + QStringLiteral("v11.wav")).startsWith("RIFF"));
        QVERIFY(QFile::exists(fixture.lines.folder.path(kBox + QStringLiteral("v11.new"))));
        QCOMPARE(msgwaitingRows(), QStringList { QStringLiteral("555") });
        QCOMPARE(fixture.unsaved().size(), 1);
    }

    // Two recordings joined into one message: the caller's first part ends by silence, the
    // second by the hang-up, when the join cannot run (its working copy's name is taken by
    // a folder). The first message stays as it was and is announced; the second part is a
    // message of its own; both are counted.
    void aJoinThatFailsAtTheHangUpKeepsBothParts()
    {
        MessageLine fixture;
        loadMainWindow();
        gNewVoiceMessages = 0;
        ScriptModel &script = fixture.line->script();
        const int first = script.Tree.tagOf(script.Tree.childrenOf(script.Actions[1].Key).value(0));
        QCOMPARE(script.Actions[first].Type, qint16(ActionLeaveMessage));
        script.Actions[first].Param[7] = QStringLiteral("yes");
        const int second = ActionBuilders::buildAction(script, ActionLeaveMessage, first, QString());
        for (int param : { 1, 2, 3, 4, 6, 7 })
            script.Actions[second].Param[param] = script.Actions[first].Param[param];
        fixture.lines.folder.writeFile(QStringLiteral("temp/tr1Index 1.wav/held"), "x");
        QVERIFY(Lines::activate(*fixture.line));
        gDebugOn = 1; // the line's error log names the failed join

        // The caller speaks into each recording; the first one's message as it stood when
        // the second began.
        Tel::CallPtr call;
        int recordings = 0;
        qint64 secondSpokenUntil = -1;
        QByteArray firstWave;
        const int watch = SimDriver::watch([&](const SimDriver::LineEvent &event) {
            if (event.kind != u"record")
                return;
            if (++recordings == 2)
                firstWave = fixture.lines.folder.readFile(kBox + QStringLiteral("v11.wav"));
            qint64 speaking = 0;
            if (SimDriver::sendFarEndAudio(call, fixture.lines.folder.path(QStringLiteral("caller.wav")), &speaking)
                && recordings == 2)
                secondSpokenUntil = SimDriver::nowMs() + speaking;
        });
        call = SimDriver::ring(1, QStringLiteral("0123"));
        if (!call)
            SimDriver::unwatch(watch);
        QVERIFY(call);
        const bool spoken
            = QTest::qWaitFor([&] { return secondSpokenUntil > 0 && SimDriver::nowMs() > secondSpokenUntil; }, 30000);
        SimDriver::unwatch(watch);
        QVERIFY(spoken);
        SimDriver::hangUp(call);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.line->statusDisplay().panel()->text(), kWaiting, 20000);

        QCOMPARE(recordings, 2);
        QVERIFY(firstWave.startsWith("RIFF"));
        QCOMPARE(fixture.lines.folder.readFile(kBox + QStringLiteral("v11.wav")), firstWave);
        QVERIFY(fixture.lines.folder.readFile(kBox + QStringLiteral("v12.wav")).startsWith("RIFF"));
        for (const char *file : { "v11.txt", "v11.new", "v12.txt", "v12.new" })
            QVERIFY2(QFile::exists(fixture.lines.folder.path(kBox + QLatin1String(file))), file);
        QCOMPARE(gNewVoiceMessages, 2);
        QCOMPARE(msgwaitingRows(), QStringList({ QStringLiteral("555"), QStringLiteral("555") }));
        QVERIFY(fixture.unsaved().isEmpty());
        const QByteArray errors = fixture.lines.folder.readFile(QStringLiteral("debugerrIndex 1.txt"));
        QVERIFY2(errors.contains("cannot copy"), errors.constData());
    }

    // A caller who hangs up during the mailbox greeting's last moments is noticed during the
    // beep, and one who hangs up as the recording starts leaves less than the seconds cut at
    // a hang-up: nothing is kept, counted or announced. One that ran longer keeps the sound
    // left.
    void aMessageWithNoSoundLeftIsNotKept_data()
    {
        QTest::addColumn<HangUp>("hangUp");
        QTest::addColumn<bool>("kept");
        QTest::newRow("greeting's last moments") << HangUp::AsTheGreetingStarts << false;
        QTest::newRow("less than the cut recorded") << HangUp::AsTheRecordingStarts << false;
        QTest::newRow("a little sound left") << HangUp::OnceTheRecordingRan << true;
    }
    void aMessageWithNoSoundLeftIsNotKept()
    {
        QFETCH(HangUp, hangUp);
        QFETCH(bool, kept);
        Lines lines(2, address("Board A", "d41mt.tsp", 3));
        addMailbox(QStringLiteral("200"), QStringLiteral("555"));
        // A greeting of 250 ms and the beep of 500 ms: the line notices a hang-up made as the
        // greeting starts while the beep plays.
        const QByteArray greeting = toneSamples(2000, 3);
        lines.folder.writeFile(QStringLiteral("uservox/grt200.wav"), waveFile(greeting));
        // Two seconds cut from a recording the caller's hang-up ended, read as the program starts.
        Settings::write(QStringLiteral("system"), QStringLiteral("disconnectremove"), QStringLiteral("2"));
        ScriptFrm &line = lines.messageWindow(1, 1, QStringLiteral("200"), true);
        setSimulationSpeed(4); // room for the line's own steps between the greeting and the recording
        loadMainWindow();
        gNewVoiceMessages = 0;
        QCOMPARE(gDisconnectRemove, QStringLiteral("2"));
        QVERIFY(Lines::activate(line));

        qint64 greetingAt = -1;
        qint64 recordingAt = -1;
        qint64 disconnectAt = -1;
        const int watch = SimDriver::watch([&](const SimDriver::LineEvent &event) {
            if (event.kind == u"play" && event.bytes.endsWith(greeting) && greetingAt < 0)
                greetingAt = SimDriver::nowMs();
            else if (event.kind == u"record" && recordingAt < 0)
                recordingAt = SimDriver::nowMs();
            else if (event.kind == u"disconnect" && disconnectAt < 0)
                disconnectAt = SimDriver::nowMs();
        });
        const Tel::CallPtr call = SimDriver::ring(1, QStringLiteral("0123"));
        bool ready = false;
        if (hangUp == HangUp::AsTheGreetingStarts)
            ready = call && QTest::qWaitFor([&] { return greetingAt >= 0; }, 20000);
        else if (hangUp == HangUp::AsTheRecordingStarts)
            ready = call && QTest::qWaitFor([&] { return recordingAt >= 0; }, 20000);
        else
            ready = call
                && QTest::qWaitFor([&] { return recordingAt >= 0 && SimDriver::nowMs() > recordingAt + 2500; }, 20000);
        if (ready)
            SimDriver::hangUp(call);
        const bool ended
            = ready && QTest::qWaitFor([&] { return line.statusDisplay().panel()->text() == kWaiting; }, 20000);
        SimDriver::unwatch(watch);
        QVERIFY(ended);
        // The line noticed the hang-up while it recorded, or before the recording began.
        if (hangUp != HangUp::AsTheGreetingStarts) {
            QVERIFY(recordingAt >= 0);
            QVERIFY2(
                disconnectAt > recordingAt, qPrintable(QStringLiteral("%1 %2").arg(recordingAt).arg(disconnectAt)));
        }

        const QString folder = lines.folder.path(kBox);
        if (!kept) {
            QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
            QCOMPARE(gNewVoiceMessages, 0);
            QCOMPARE(msgwaitingRows(), QStringList());
            QCOMPARE(line.script().GetVariableValue(QStringLiteral("LastMessage")), QString());
            return;
        }
        QCOMPARE(QDir(folder).entryList(QDir::Files), (QStringList { "v11.new", "v11.txt", "v11.wav" }));
        QVERIFY(QFileInfo(folder + QStringLiteral("v11.wav")).size() > 44);
        QCOMPARE(gNewVoiceMessages, 1);
        QCOMPARE(msgwaitingRows(), QStringList { QStringLiteral("555") });
    }
};

QTEST_MAIN(TestMessageOutcome)
#include "tst_message_outcome.moc"
