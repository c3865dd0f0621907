// Whole voice-mail calls on active simulated lines: a caller rings, hears the mailbox
// greeting, speaks after the beep and ends the message; two callers leave messages in one
// mailbox at once. The tests check the panels, the message files, the counters, the caption
// and the rows the calls left.

#include "fax/engine/fax_controls.h"
#include "support/answering_script.h"
#include "support/fixture.h"
#include "support/main_window.h"
#include "support/sim_lines.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/port_record.h"
#include "core/schema.h"
#include "core/timer.h"
#include "engine/call_engine.h"
#include "line/call_state.h"
#include "line_window/line_window.h"
#include "line_window/status_display.h"
#include "messages/message_counts.h"
#include "platform/telephony/sim_driver.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "shell/main_form.h"
#include "telephony/avi_wave.h"
#include "telephony/port_table.h"
#include "widgets/message_box.h"

#include <QDir>
#include <QLabel>
#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <memory>

using SimLines::addMailbox;
using SimLines::address;
using SimLines::Lines;
using SimLines::msgwaitingRows;
using SimLines::toneSamples;
using SimLines::waveFile;
using Tel::SimDriver;

namespace {

// 8-bit samples as the line records them: 16-bit, little-endian.
QByteArray asLineSamples(const QByteArray &samples)
{
    // Each unsigned 8-bit sample, centred on 128, becomes (sample - 128) * 256: the low byte is
    // zero and the high byte carries the signed value. So 128 gives 00 00 (silence), 255 gives 00
    // 7F (32512) and 0 gives 00 80 (-32768). The result is twice as long as the input.
    QByteArray line;
    for (const char sample : samples) {
        line.append('\0');
        line.append(char(quint8(sample) - 128));
    }
    return line;
}

// The texts a panel showed, each as long as it stood through a turn of the event loop.
class PanelWatch {
public:
    explicit PanelWatch(QLabel *panel)
    {
        // A zero-interval timer fires once per turn of the event loop, so a text replaced within
        // the same handler is not seen. Equal texts in a row are kept once, which lets a test
        // compare neighbouring entries. The label is held by pointer and must outlive the watch.
        QObject::connect(&m_poll, &QTimer::timeout, [this, panel] {
            if (texts.isEmpty() || texts.last() != panel->text())
                texts.append(panel->text());
        });
        m_poll.start(0);
    }
    QStringList texts;

private:
    QTimer m_poll;
};

} // namespace

// The tests share one shape: write the sounds into the fixture's folder, activate the lines, ring
// through the simulator, let a timer or line event tell when the caller acts, then wait for the
// line to be idle and read what is left on disk. The idle text also stands before a call, so each
// test first waits for something that only happens during the call.
class TestVoiceMailCalls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        unloadMainWindows();
        gDebugOn = 0;
    }

    // The caller hears the mailbox greeting, speaks after the beep and ends the message with
    // a key; the message is kept with the caller's details and announced.
    void leaveMessageOnAnIsdnLine()
    {
        Lines lines(10, address("ISDN A", "avmtapi.tsp", 3));
        MainForm *main = loadMainWindow();
        gNewVoiceMessages = 0;
        // The spaces around the number are deliberate input: the message-waiting row checked at
        // the end must hold plain "555".
        addMailbox(QStringLiteral("200"), QStringLiteral(" 555 "));
        lines.folder.writeFile(QStringLiteral("uservox/grt200.wav"), waveFile(toneSamples(8000, 3)));
        lines.folder.writeFile(QStringLiteral("caller.wav"), waveFile(toneSamples(16000, 7)));
        ScriptFrm &line = lines.messageWindow(1, 1, QStringLiteral("200"), true);
        QVERIFY2(Lines::activate(line), qPrintable(Msg::Hook::shownTexts().join(u'|')));
        PanelWatch panel(line.statusDisplay().panel());

        Tel::CallPtr call;
        qint64 spokenUntil = -1;
        // The arming of TapiRecordTimer is the cue that the line has begun to record, so the
        // caller speaks then and not over the greeting. The call is captured by reference because
        // it is only assigned by the ring below.
        Timer::setObserver([&](const Timer &timer, Timer::Happening happening) {
            if (happening != Timer::Happening::Armed || timer.objectName() != u"TapiRecordTimer" || spokenUntil >= 0)
                return;
            qint64 speaking = 0;
            // The end time is set only when the audio was accepted. Until then it stays -1 and a
            // later arming tries again; afterwards the guard above keeps the caller from speaking
            // twice.
            if (SimDriver::sendFarEndAudio(call, lines.folder.path(QStringLiteral("caller.wav")), &speaking))
                spokenUntil = SimDriver::nowMs() + speaking;
        });
        call = SimDriver::ring(1, QStringLiteral("0123"), QStringLiteral("Ann Lee"), QStringLiteral("5550100"));
        QVERIFY(call);
        // Without the first condition the wait would pass at once, as any clock value exceeds the
        // initial -1. The key is pressed only after the speech has ended on the simulator's clock,
        // so it does not cut the message short.
        QTRY_VERIFY_WITH_TIMEOUT(spokenUntil > 0 && SimDriver::nowMs() > spokenUntil, 20000);
        SimDriver::pressKeys(call, QStringLiteral("#"));
        QTRY_COMPARE_WITH_TIMEOUT(
            line.statusDisplay().panel()->text(), QStringLiteral("Status: Waiting for Incoming Call"), 10000);

        const qsizetype greeting = panel.texts.indexOf(QStringLiteral("Status: playing mailbox greeting"));
        QVERIFY2(greeting >= 0, qPrintable(panel.texts.join(u'|')));
        // Recording must be the very next text after the greeting, with no other status between
        // them. If the greeting was the last text seen, value() yields an empty string and the
        // comparison fails cleanly.
        QCOMPARE(panel.texts.value(greeting + 1), QStringLiteral("Status: recording message"));
        const QString box = QStringLiteral("messages/box200/");
        QCOMPARE(lines.folder.readFile(box + QStringLiteral("v11.txt")),
            QByteArray("Called ID: 5550100\r\nCaller ID: 0123\r\nCaller Name: Ann Lee\r\n"));
        // The marker announces a new message by its presence alone, so it must exist and also be
        // empty.
        QVERIFY(QFile::exists(lines.folder.path(box + QStringLiteral("v11.new"))));
        QCOMPARE(lines.folder.readFile(box + QStringLiteral("v11.new")), QByteArray());
        const QByteArray recorded = lines.folder.readFile(box + QStringLiteral("v11.wav"));
        QVERIFY(recorded.startsWith("RIFF"));
        // 44 bytes is the usual wave header. The bound is loose, asking for a real stretch of
        // sound and not an exact length, since the recording also holds whatever came before and
        // after the speech.
        QVERIFY2(recorded.size() > 44 + 8000, qPrintable(QString::number(recorded.size())));
        QCOMPARE(gNewVoiceMessages, 1);
        QVERIFY2(main->windowTitle().contains(QStringLiteral("1 Voice")), qPrintable(main->windowTitle()));
        QCOMPARE(msgwaitingRows(), QStringList { QStringLiteral("555") });
        QCOMPARE(line.script().GetVariableValue(QStringLiteral("LastMessage")), QStringLiteral("\\box200\\v11.wav"));
    }

    // Windows 1 and 11 would both name their message v111 while recording: each keeps its
    // own stem and its own recording.
    void twoLinesLeaveMessagesInOneMailboxAtOnce()
    {
        Lines lines(2, address("Board A", "d41mt.tsp", 3) + address("Board B", "d41mt.tsp", 4));
        // Fills window 1's names v11 to v110, so its next message is number 11 and becomes v111.
        // Window 11 would reach the same name with its message number 1, because the name joins
        // the two numbers without a separator.
        for (int i = 1; i <= 10; ++i) {
            lines.folder.writeFile(QStringLiteral("messages/box100/v1%1.wav").arg(i), waveFile("old"));
            lines.folder.writeFile(QStringLiteral("messages/box100/v1%1.txt").arg(i), {});
            lines.folder.writeFile(QStringLiteral("messages/box100/v1%1.new").arg(i), {});
        }
        lines.folder.writeFile(QStringLiteral("one.wav"), waveFile(toneSamples(12000, 3)));
        lines.folder.writeFile(QStringLiteral("eleven.wav"), waveFile(toneSamples(12000, 11)));
        ScriptFrm &one = lines.messageWindow(1, 1, QStringLiteral("100"), false);
        ScriptFrm &eleven = lines.messageWindow(11, 2, QStringLiteral("100"), false);
        QVERIFY(Lines::activate(one));
        QVERIFY(Lines::activate(eleven));

        // Each caller speaks once its line records (after the beep).
        QSet<int> recordingLines;
        // Collects the addresses that have started recording. Window 11 sits on address 2, so the
        // set holds 1 and 2, not the window numbers.
        const int watch = SimDriver::watch([&recordingLines](const SimDriver::LineEvent &event) {
            if (event.kind == u"record")
                recordingLines.insert(event.address);
        });
        // The second caller rings only after the first line records. That fixes who takes v111,
        // and leaves window 11 to find the name in use and move on to v112.
        const Tel::CallPtr first = SimDriver::ring(1, QStringLiteral("111"));
        QTRY_VERIFY_WITH_TIMEOUT(recordingLines.contains(1), 10000);
        const Tel::CallPtr second = SimDriver::ring(2, QStringLiteral("222"));
        QTRY_VERIFY_WITH_TIMEOUT(recordingLines.contains(2), 10000);
        SimDriver::unwatch(watch);
        // The first line must still be recording now that the second has started; otherwise the
        // two messages would not overlap and the clash would not be tested.
        QCOMPARE(one.engine().GetStatus(), qint32(StateRecordingMessage));
        QCOMPARE(QFileInfo(one.state().Call->MessageFile).fileName(), QStringLiteral("v111.txt"));
        QCOMPARE(QFileInfo(eleven.state().Call->MessageFile).fileName(), QStringLiteral("v112.txt"));

        qint64 speakingOne = 0;
        qint64 speakingEleven = 0;
        QVERIFY(SimDriver::sendFarEndAudio(first, lines.folder.path(QStringLiteral("one.wav")), &speakingOne));
        QVERIFY(SimDriver::sendFarEndAudio(second, lines.folder.path(QStringLiteral("eleven.wav")), &speakingEleven));
        // Both callers speak at the same time, so the longer of the two speeches decides when they
        // may hang up.
        const qint64 spokenUntil = SimDriver::nowMs() + qMax(speakingOne, speakingEleven);
        QTRY_VERIFY_WITH_TIMEOUT(SimDriver::nowMs() > spokenUntil, 20000);
        SimDriver::hangUp(first);
        SimDriver::hangUp(second);
        QTRY_VERIFY_WITH_TIMEOUT(
            one.engine().GetStatus() == StateWaitingForCall && eleven.engine().GetStatus() == StateWaitingForCall,
            10000);

        const QString box = QStringLiteral("messages/box100/");
        QCOMPARE(lines.folder.readFile(box + QStringLiteral("v111.txt")), QByteArray("Caller ID: 111\r\n"));
        QCOMPARE(lines.folder.readFile(box + QStringLiteral("v112.txt")), QByteArray("Caller ID: 222\r\n"));
        // These checks retry, so a wave that reaches its final name shortly after the lines are
        // idle still counts.
        QTRY_VERIFY(QFile::exists(lines.folder.path(box + QStringLiteral("v111.wav"))));
        QTRY_VERIFY(QFile::exists(lines.folder.path(box + QStringLiteral("v112.wav"))));
        // Each wave holds its own caller's speech.
        const QByteArray waveOne = lines.folder.readFile(box + QStringLiteral("v111.wav"));
        const QByteArray waveEleven = lines.folder.readFile(box + QStringLiteral("v112.wav"));
        // Where the speech begins in the recording is not fixed, so a slice from the middle is
        // searched for: 400 samples from position 2000, which are 800 bytes as line samples. The
        // two callers use different tones, so a swapped or mixed recording would not match.
        QVERIFY(waveOne.contains(asLineSamples(toneSamples(12000, 3).mid(2000, 400))));
        QVERIFY(waveEleven.contains(asLineSamples(toneSamples(12000, 11).mid(2000, 400))));
        QVERIFY(QFile::exists(lines.folder.path(box + QStringLiteral("v111.new"))));
        QVERIFY(QFile::exists(lines.folder.path(box + QStringLiteral("v112.new"))));
    }

    // The owner hears the announcement, listens to the first new message and deletes it,
    // hears the second to its end, goes back to the announcement and leaves the mailbox.
    void workAMailboxByTelephone()
    {
        Lines lines(2, address("Board A", "d41mt.tsp", 3));
        // Each sound gets its own tone, because the samples are the only thing heardAs uses to
        // tell them apart. Two prompts with equal samples would be reported under whichever path
        // sorts first.
        const QMap<QString, QByteArray> prompts { { QStringLiteral("sysvox/pm_youhave.wav"), toneSamples(800, 2) },
            { QStringLiteral("sysvox/pm_msgsmenu.wav"), toneSamples(800, 4) },
            { QStringLiteral("messages/box100/v11.wav"), toneSamples(1600, 6) },
            { QStringLiteral("messages/box100/v12.wav"), toneSamples(1600, 8) } };
        for (auto it = prompts.begin(); it != prompts.end(); ++it)
            lines.folder.writeFile(it.key(), waveFile(it.value()));
        for (const char *marker : { "messages/box100/v11.new", "messages/box100/v12.new" })
            lines.folder.writeFile(QString::fromLatin1(marker), {});
        lines.windows.push_back(newAnsweringScript(1));
        ScriptFrm &line = *lines.windows.back();
        ScriptModel &script = line.script();
        script.LineDevice = BoundDevice::fromPortRecord(gPortTable[2]);
        script.Actions[1].Param[1] = QStringLiteral("2");
        // buildAction returns the index of the new action, through which its parameters are filled
        // in. Here "fixed" goes with the mailbox number in the next parameter.
        const int mailbox = ActionBuilders::buildAction(script, ActionProcessMailbox, 1, QString());
        script.Actions[mailbox].Param[1] = QStringLiteral("fixed");
        script.Actions[mailbox].Param[2] = QStringLiteral("100");
        QVERIFY(Lines::activate(line));

        // What the caller hears, by the samples of each prompt (the announcement by its
        // first prompt), and the key the caller answers some of them with.
        const auto heardAs = [&prompts](const QByteArray &bytes) {
            for (auto it = prompts.begin(); it != prompts.end(); ++it) {
                if (bytes.contains(it.value()))
                    return QFileInfo(it.key()).completeBaseName();
            }
            return QStringLiteral("?");
        };
        // A queue in which only the first entry can match. Key 1 at the announcement plays v11; 3
        // at the menu deletes it and leads on to v12; 8 at the menu returns to the announcement,
        // and 8 there leaves the mailbox. The messages themselves have no entry, so they play to
        // their end.
        QList<QPair<QString, QString>> answers { { QStringLiteral("pm_youhave"), QStringLiteral("1") },
            { QStringLiteral("pm_msgsmenu"), QStringLiteral("3") },
            { QStringLiteral("pm_msgsmenu"), QStringLiteral("8") },
            { QStringLiteral("pm_youhave"), QStringLiteral("8") } };
        QStringList heard;
        Tel::CallPtr call;
        const int watch = SimDriver::watch([&](const SimDriver::LineEvent &event) {
            if (event.kind != u"play")
                return;
            heard.append(heardAs(event.bytes));
            // The entry is taken off the queue before pressKeys runs, so a prompt that starts as a
            // result of the key is already matched against the next answer.
            if (!answers.isEmpty() && answers.first().first == heard.last())
                SimDriver::pressKeys(call, answers.takeFirst().second);
        });
        call = SimDriver::ring(1, QStringLiteral("0123"));
        QVERIFY(call);
        // An empty queue proves that all four keys were pressed. Waiting for the idle text alone
        // could succeed on the text from before the call.
        QTRY_VERIFY_WITH_TIMEOUT(answers.isEmpty(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(
            line.statusDisplay().panel()->text(), QStringLiteral("Status: Waiting for Incoming Call"), 20000);
        SimDriver::unwatch(watch);

        QCOMPARE(heard, (QStringList { "pm_youhave", "v11", "pm_msgsmenu", "v12", "pm_msgsmenu", "pm_youhave" }));
        // Working the mailbox changes the markers and leaves the sound: the deleted message goes
        // from .new to .del and the one heard from .new to .old, while both waves stay.
        QCOMPARE(QDir(lines.folder.path(QStringLiteral("messages/box100"))).entryList(QDir::Files, QDir::Name),
            (QStringList { "v11.del", "v11.wav", "v12.old", "v12.wav" }));
    }

    // The fax is received on the call into the mailbox; a mailbox that takes no messages
    // runs the action's invalid-mailbox branch.
    void receiveFaxIntoAMailbox_data()
    {
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<bool>("valid");
        QTest::newRow("mailbox 100") << QStringLiteral("100") << true;
        QTest::newRow("no such mailbox") << QStringLiteral("999") << false;
    }

    void receiveFaxIntoAMailbox()
    {
        QFETCH(QString, mailbox);
        QFETCH(bool, valid);
        // A voice and fax modem in the modem edition.
        Lines lines(4, address("Fax Voice 1", "unimdm.tsp", 3),
            "[0000]\nFriendlyName=Fax Voice 1\nManufacturer=Acme\nAttachedto=COM3\n");
        lines.folder.writeFile(QStringLiteral("uservox/invalid.wav"), waveFile(toneSamples(800, 5)));
        FaxControls::create(); // as the main window's load makes them
        // The guard runs on every way out, including the early return of a failed check. Being
        // declared after the lines, it destroys the controls while the lines still exist.
        const auto dropControls = qScopeGuard([] { FaxControls::destroy(); });
        lines.windows.push_back(newAnsweringScript(1));
        ScriptFrm &line = *lines.windows.back();
        ScriptModel &script = line.script();
        script.LineDevice = BoundDevice::fromPortRecord(gPortTable[2]);
        script.Actions[1].Param[1] = QStringLiteral("2");
        const int fax = ActionBuilders::buildAction(script, ActionReceiveFax, 1, QString());
        script.Actions[fax].Param[1] = QStringLiteral("fixed");
        script.Actions[fax].Param[2] = mailbox;
        // The action's branches are its children in the script tree, and tagOf turns a tree key
        // into an index into Actions. The type is checked next, so that the greeting is not built
        // under the wrong branch.
        const QString invalidBranch = script.Tree.childrenOf(script.Actions[fax].Key).value(0);
        QCOMPARE(script.Actions[script.Tree.tagOf(invalidBranch)].Type, qint16(BranchFaxMailboxInvalid));
        const int invalid
            = ActionBuilders::buildAction(script, ActionPlayGreeting, script.Tree.tagOf(invalidBranch), QString());
        // The greeting gives the branch an audible effect: hearing its samples is the proof that
        // the branch ran.
        script.Actions[invalid].Param[1] = QStringLiteral("file");
        script.Actions[invalid].Param[2] = QStringLiteral("invalid.wav");
        QVERIFY2(Lines::activate(line), qPrintable(Msg::Hook::shownTexts().join(u'|')));
        QStringList played;
        // Prompts play from copies: they are told apart by their samples.
        const QByteArray invalidSamples = toneSamples(800, 5);
        const int watch = SimDriver::watch([&played, &invalidSamples](const SimDriver::LineEvent &event) {
            // The samples are compared at the end of the bytes, so anything in front of them, such
            // as a header, does not matter. Other prompts are noted by their detail, so the valid
            // case can demand that nothing at all was played.
            if (event.kind == u"play")
                played.append(event.bytes.endsWith(invalidSamples) ? QStringLiteral("invalid") : event.detail);
        });

        const Tel::CallPtr call = SimDriver::ring(1, QStringLiteral("0123"));
        QVERIFY(call);
        if (valid) {
            // The step shows "Handshaking"; the receiving control's first report, "handshaking".
            QTRY_VERIFY_WITH_TIMEOUT(line.GetStatus() == StateFaxReceiving
                    && line.statusDisplay().panel()->text().compare(
                           QStringLiteral("Status: Receiving Fax, Handshaking"), Qt::CaseInsensitive)
                        == 0,
                10000);
            QCOMPARE(line.state().CurrentCall->bearerMode(), 64);
            QVERIFY(QDir(lines.folder.path(QStringLiteral("messages/box100"))).exists());
            QVERIFY(played.isEmpty());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(played.contains(QStringLiteral("invalid")), 10000);
            // The folder may be missing or empty; what counts is that nothing was stored for a
            // mailbox that takes no messages.
            QVERIFY(!QDir(lines.folder.path(QStringLiteral("messages/box999"))).exists()
                || QDir(lines.folder.path(QStringLiteral("messages/box999"))).isEmpty());
        }
        SimDriver::unwatch(watch);
        // Both rows end with the caller hanging up. In the valid one this happens in the middle of
        // the fax handshake, and the line must still find its way back to waiting.
        SimDriver::hangUp(call);
        QTRY_COMPARE_WITH_TIMEOUT(
            line.statusDisplay().panel()->text(), QStringLiteral("Status: Waiting for Incoming Call"), 10000);
    }
};

// The class is declared in this source file, so its generated meta-object code has to be included
// below it.
QTEST_MAIN(TestVoiceMailCalls)
#include "tst_voice_mail_calls.moc"
