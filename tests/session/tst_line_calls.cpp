// Whole calls on an active line without its window: a simulated caller rings, the line's
// script answers, plays its greeting, takes keys and records a message; the tests check what
// the caller heard, the files and rows the call left and the line waiting for the next call.

#include "support/fixture.h"
#include "support/session_lines.h"
#include "support/sim_program.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/timer.h"
#include "fax/engine/fax_controls.h"
#include "line/call_state.h"
#include "line/line_calls.h"
#include "line/line_control.h"
#include "line/line_events.h"
#include "line/line_slots.h"
#include "line/line_state.h"
#include "platform/telephony/sim_driver.h"
#include "script/action_types.h"
#include "script/default_scripts.h"
#include "session/line_session.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <memory>

using SimLines::address;
using SimLines::toneSamples;
using SimLines::waveFile;
using Tel::SimDriver;

namespace {

const char *const kBoard = "d41mt.tsp";

QStringList offHookRows(const QSqlDatabase &db)
{
    QStringList found;
    QSqlQuery query = Db::select(db, QStringLiteral("SELECT formindex FROM off_hook"));
    while (query.next())
        found.append(query.value(0).toString());
    return found;
}

QStringList offHookRows()
{
    const QStringList found = offHookRows(Db::open(QStringLiteral("test rows"), Db::voicePath()));
    Db::close(QStringLiteral("test rows"));
    return found;
}

// A connection of the test's own to voice.mdb, as another program would hold one.
class OtherConnection {
public:
    OtherConnection()
        : m_db(Db::open(QStringLiteral("elsewhere"), Db::voicePath()))
    {
    }
    ~OtherConnection()
    {
        m_db = QSqlDatabase();
        Db::close(QStringLiteral("elsewhere"));
    }
    OtherConnection(const OtherConnection &) = delete;
    OtherConnection &operator=(const OtherConnection &) = delete;
    const QSqlDatabase &db() const { return m_db; }

private:
    QSqlDatabase m_db;
};

// Changes with every commit of another connection to the file.
qint64 dataVersion(const QSqlDatabase &db)
{
    return Db::scalar(db, QStringLiteral("PRAGMA data_version"), {}, -1).toLongLong();
}

// The call events a line reports, as short texts, in place of the engine.
class CallEvents : public LineEvents {
public:
    void VoiceEventRing() override { told.append(QStringLiteral("ring")); }
    void VoiceEventVoiceConnect() override { told.append(QStringLiteral("connect")); }
    void VoiceEventHangup() override { told.append(QStringLiteral("hangup")); }
    void VoiceEventDTMFDigit(qint16 Digit) override { told.append(QStringLiteral("digit %1").arg(Digit)); }
    void VoiceEventDTMFSent() override { told.append(QStringLiteral("sent")); }
    void VoiceEventVoicePlayFinished() override { told.append(QStringLiteral("played")); }
    void VoiceEventVoiceRecordFinished(const RecordResult &) override { told.append(QStringLiteral("recorded")); }
    void DelayTimer_Timer() override { told.append(QStringLiteral("delay")); }
    void EndCall() override { told.append(QStringLiteral("end call")); }
    QStringList told;
};

// How many times a named timer fired while the counter lives.
struct TickCounter {
    explicit TickCounter(const char *name)
    {
        Timer::setObserver([this, name](const Timer &timer, Timer::Happening happening) {
            if (happening == Timer::Happening::Fired && timer.objectName() == QLatin1String(name))
                ++ticks;
        });
    }
    ~TickCounter() { Timer::setObserver({}); }
    int ticks = 0;
};

// A session "Index 1" with the new answering script and no line, as File > New Script makes it.
std::unique_ptr<LineSession> newAnsweringSession()
{
    auto session = std::make_unique<LineSession>();
    session->setTag(QStringLiteral("Index 1"));
    DefaultScripts::fillAnsweringScript(session->script());
    return session;
}

} // namespace

class TestLineCalls : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_home;

private Q_SLOTS:
    void initTestCase()
    {
        // The speech engine must never reach for the account's sound server.
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("runtime")));
        qputenv("HOME", QFile::encodeName(m_home->path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home->filePath(QStringLiteral("runtime"))));
    }
    void cleanup() { gDebugOn = 0; }

    // The whole call on a board line: answered at the second ring, the greeting heard, the
    // keys collected, the message recorded after the beep and kept at the far-end hang-up.
    void callerLeavesAMessageOnABoardLine()
    {
        SessionLines lines(2, address("Board A", kBoard, 3) + address("Board B", kBoard, 4));
        LineSession &line = lines.messageSession(1, 1);
        QVERIFY2(lines.activate(), qPrintable(SessionLines::shownTexts().join(u'|')));
        QCOMPARE(lines.status(), QStringLiteral("Status: Waiting for Incoming Call"));
        lines.folder.writeFile(QStringLiteral("caller.wav"), waveFile(toneSamples(16000, 7)));

        // The caller acts when the line is ready for it, as a person listening would: keys
        // once the digit wait runs, speech once the recording runs after the beep.
        MessageCaller caller(lines.folder.path(QStringLiteral("caller.wav")));
        QStringList rowsAtAnswer;
        QList<QByteArray> heard;
        // Another program's view of the file: a commit on the way from the ring to the answer
        // (a disk write, synced when it is the first after the journal was emptied) would
        // show there before the answer.
        const OtherConnection elsewhere;
        qint64 versionAtRing = -1;
        qint64 versionAtAnswer = -2;
        QStringList committedAtAnswer;
        QStringList committedInCall;
        const int watch = SimDriver::watch([&](const SimDriver::LineEvent &event) {
            if (event.kind == u"ring") {
                versionAtRing = dataVersion(elsewhere.db());
            } else if (event.kind == u"answer") {
                rowsAtAnswer = offHookRows(Db::sharedVoice());
                committedAtAnswer = offHookRows(elsewhere.db());
                versionAtAnswer = dataVersion(elsewhere.db());
            } else if (event.kind == u"play") {
                heard.append(event.bytes);
                committedInCall = offHookRows(elsewhere.db());
            }
        });

        caller.call = SimDriver::ring(1, QStringLiteral("5551234"), QStringLiteral("Ann Lee"));
        const Tel::CallPtr &call = caller.call;
        QVERIFY(call);
        QTRY_VERIFY_WITH_TIMEOUT(caller.hasSpoken(), 20000);
        SimDriver::hangUp(call);
        QTRY_COMPARE_WITH_TIMEOUT(lines.status(), QStringLiteral("Status: Waiting for Incoming Call"), 10000);
        SimDriver::unwatch(watch);

        // The lines saw the off_hook row before the answer; nothing was committed on the way to
        // the answer, the row right after it; it is gone after the call.
        QCOMPARE(rowsAtAnswer, QStringList { QStringLiteral("Index 1") });
        QCOMPARE(versionAtAnswer, versionAtRing);
        QVERIFY(committedAtAnswer.isEmpty());
        QCOMPARE(committedInCall, QStringList { QStringLiteral("Index 1") });
        QVERIFY(offHookRows().isEmpty());
        QVERIFY(!line.state().CurrentCall);
        QVERIFY(line.lineControl().isActive());
        // The greeting was heard in full, after the lead-in of silence.
        QCOMPARE(heard.size(), 2);
        QVERIFY(heard.first().endsWith(SessionLines::greetingSamples()));
        QCOMPARE(line.script().GetVariableValue(QStringLiteral("Code")), QStringLiteral("40"));
        QCOMPARE(lines.folder.readFile(QStringLiteral("messages/box205/v11.txt")),
            QByteArray("Caller ID: 5551234\r\nCaller Name: Ann Lee\r\n"));
        QVERIFY(QFile::exists(lines.folder.path(QStringLiteral("messages/box205/v11.new"))));
        QTRY_VERIFY(QFile::exists(lines.folder.path(QStringLiteral("messages/box205/v11.wav"))));
        const QByteArray message = lines.folder.readFile(QStringLiteral("messages/box205/v11.wav"));
        QVERIFY(message.startsWith("RIFF"));
        QVERIFY2(message.size() > 44 + 8000, qPrintable(QString::number(message.size())));

        // The next caller's recordings are not cut for the hang-up of this one: the flag went
        // with the call that ended.
        const Tel::CallPtr next = SimDriver::ring(1, QStringLiteral("5550000"));
        QTRY_COMPARE_WITH_TIMEOUT(line.state().Call->CallerHungUp, kFalse, 10000);
        QVERIFY(lines.hangUp(next));
    }

    // The prompt goes out as its numbered copy with a quarter second of silence in front;
    // the end node drops the call with the normal code.
    void promptPlaysAsItsCopyAndTheEndNodeHangsUp()
    {
        SessionLines lines(2, address("Board A", kBoard, 3) + address("Board B", kBoard, 4));
        lines.newSession(2, 1);
        lines.addGreeting(1, QStringLiteral("menu.wav"));
        QVERIFY(lines.activate());
        const Tel::CallPtr call = SimDriver::ring(1, QStringLiteral("5551234"));
        QVERIFY(call);
        QTRY_COMPARE_WITH_TIMEOUT(disconnectCodes(), QList<int> { Tel::DC_NORMAL }, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(lines.status(), QStringLiteral("Status: Waiting for Incoming Call"), 10000);

        QCOMPARE(SimDriver::log().played.size(), 1);
        const SimDriver::PlayedFile &played = SimDriver::log().played.first();
        QCOMPARE(played.path, lines.folder.path(QStringLiteral("temp/templayIndex 20.wav")));
        QCOMPARE(played.bytes.mid(44), QByteArray(2000, '\x80') + SessionLines::greetingSamples());
    }

    // A second call while the first one's prompt plays: ISDN and IP lines offer it and the
    // line rejects it; a board line gives its caller busy. The prompt plays on.
    void secondCallDuringThePrompt_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QByteArray>("provider");
        QTest::addColumn<bool>("offered");
        QTest::newRow("ISDN") << 10 << QByteArray("avmtapi.tsp") << true;
        QTest::newRow("IP") << 3 << QByteArray("h323.tsp") << true;
        QTest::newRow("board") << 2 << QByteArray(kBoard) << false;
    }
    void secondCallDuringThePrompt()
    {
        QFETCH(int, edition);
        QFETCH(QByteArray, provider);
        QFETCH(bool, offered);
        SessionLines lines(edition, address("Line A", provider.constData(), 3));
        LineSession &line = lines.newSession(1, 1);
        const Tel::CallPtr first = lines.callInStalledGreeting();
        QVERIFY(first);

        SimDriver::RingResult result = SimDriver::RingResult::NoSuchLine;
        const Tel::CallPtr second = SimDriver::ring(1, QStringLiteral("5559999"), QString(), QString(), -1, &result);
        if (offered) {
            QVERIFY(second);
            QTRY_COMPARE_WITH_TIMEOUT(second->state(), int(Tel::CS_DISCONNECTED), 5000);
            QCOMPARE(disconnectCodes(), QList<int> { Tel::DC_REJECTED });
            QVERIFY(!line.lineCalls().callTaken());
        } else {
            QVERIFY(!second);
            QCOMPARE(result, SimDriver::RingResult::Busy);
        }
        QCOMPARE(line.state().CurrentCall, first);
        QCOMPARE(first->state(), int(Tel::CS_CONNECTED));
        QCOMPARE(line.GetStatus(), qint32(StatePlayingGreeting));
        QCOMPARE(SimDriver::log().played.size(), 1);
        QVERIFY(lines.hangUp(first));
    }

    // A prompt of four seconds whose end never comes is stopped at the fifth tick of its
    // count-down, and the script goes on.
    void stalledPromptIsStoppedByItsCountDown()
    {
        SessionLines lines(2, address("Board A", kBoard, 3));
        lines.folder.writeFile(QStringLiteral("uservox/long.wav"), waveFile(toneSamples(32000, 7)));
        LineSession &line = lines.newSession(1, 1);
        lines.addGreeting(1, QStringLiteral("long.wav"));
        QVERIFY(lines.activate());
        SimDriver::setPlaybackStalls(1, true);
        TickCounter countDown("TapiPlayTimer");
        SimDriver::ring(1, QStringLiteral("5551234"));
        QTRY_COMPARE_WITH_TIMEOUT(line.GetStatus(), qint32(StatePlayingGreeting), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(disconnectCodes(), QList<int> { Tel::DC_NORMAL }, 20000);
        QCOMPARE(countDown.ticks, 5);
    }

    // The caller hangs up just as the line answers: the answer runs to its end before the
    // hang-up is seen, which then ends the answered call for the line.
    void aCallerWhoHangsUpAsTheLineAnswersIsHungUpAfterTheAnswer()
    {
        SessionLines lines(2, address("Board A", kBoard, 3));
        LineSession &line = lines.newSession(1, 1);
        lines.add(ActionDelay, 1);
        QVERIFY(lines.activate());
        CallEvents events;
        line.setLineEvents(&events);
        const Tel::CallPtr call = SimDriver::ring(1, QStringLiteral("5551234"));
        QTRY_VERIFY_WITH_TIMEOUT(events.told.contains(QStringLiteral("ring")), 10000);
        bool hungUp = false;
        QTimer::singleShot(0, [call, &hungUp] {
            hungUp = true;
            SimDriver::hangUp(call);
        });
        line.lineCalls().TapiAnswer();
        QVERIFY(!hungUp);
        QCOMPARE(offHookRows(), QStringList { QStringLiteral("Index 1") });
        QTRY_VERIFY_WITH_TIMEOUT(events.told.contains(QStringLiteral("hangup")), 10000);
        QCOMPARE(call->state(), int(Tel::CS_DISCONNECTED));
        QVERIFY(!line.state().CurrentCall);
    }

    // The line refuses to answer: its row goes at once, so no other line is held off, and the
    // call ends for the line.
    void aRefusedAnswerLeavesNoRow()
    {
        SessionLines lines(2, address("Board A", kBoard, 3));
        LineSession &line = lines.newSession(1, 1);
        lines.add(ActionDelay, 1);
        QVERIFY(lines.activate());
        CallEvents events;
        line.setLineEvents(&events);
        SimDriver::setAnswerRefused(1, true);
        const Tel::CallPtr call = SimDriver::ring(1, QStringLiteral("5551234"));
        QTRY_VERIFY_WITH_TIMEOUT(events.told.contains(QStringLiteral("ring")), 10000);
        line.lineCalls().TapiAnswer();
        QCOMPARE(offHookRows(), QStringList());
        QVERIFY(events.told.contains(QStringLiteral("hangup")));
        QVERIFY(!events.told.contains(QStringLiteral("connect")));
        QVERIFY(!line.state().CurrentCall);
        QCOMPARE(call->state(), int(Tel::CS_OFFERING));
        SimDriver::hangUp(call);
    }

    // The supervised transfer: the held caller's consultation call is dialled with its
    // no-answer wait, and the caller's return sets the outcome.
    void transferDialsAndReportsItsOutcome_data()
    {
        QTest::addColumn<int>("fate");
        QTest::addColumn<qint32>("outcome");
        QTest::newRow("busy") << int(SimDriver::Fate::Busy) << qint32(StateTransferBusy);
        QTest::newRow("answered") << int(SimDriver::Fate::Answer) << qint32(StateTransferAnswered);
        QTest::newRow("not answered") << int(SimDriver::Fate::NoAnswer) << qint32(StateTransferNoAnswer);
    }
    void transferDialsAndReportsItsOutcome()
    {
        QFETCH(int, fate);
        QFETCH(qint32, outcome);
        SessionLines lines(2, address("Board A", kBoard, 3));
        LineSession &line = lines.newSession(1, 1);
        const int transfer = lines.add(ActionSupervisedTransfer, 1);
        line.script().Actions[transfer].Param[1] = QStringLiteral("201");
        line.script().Actions[transfer].Param[4] = QStringLiteral("20");
        QVERIFY(lines.activate());
        QVERIFY(line.state().LineSlotNr > 0);
        CallEvents events;
        line.setLineEvents(&events);
        const Tel::CallPtr call = SimDriver::ring(1, QStringLiteral("5551234"));
        QTRY_VERIFY_WITH_TIMEOUT(events.told.contains(QStringLiteral("ring")), 10000);
        line.lineCalls().TapiAnswer();
        QTRY_COMPARE_WITH_TIMEOUT(events.told.value(events.told.size() - 1), QStringLiteral("connect"), 10000);

        events.told.clear();
        SimDriver::setConsultationFate(1, SimDriver::Fate(fate));
        line.state().CurrentNodeKey = line.script().Actions[transfer].Key;
        line.SetStatus(StateSupervisedTransfer);
        line.lineCalls().SetupTransfer();
        QTRY_VERIFY_WITH_TIMEOUT(!SimDriver::log().dialled.isEmpty(), 10000);
        QCOMPARE(SimDriver::log().dialled.first().destination, QStringLiteral("!,201"));
        QVERIFY(SimDriver::log().dialled.first().consultation);
        QCOMPARE(line.timers().TransferNoAnswerTimer->Interval(), 35000);
        if (SimDriver::Fate(fate) == SimDriver::Fate::NoAnswer) {
            QVERIFY(line.timers().TransferNoAnswerTimer->Enabled());
            line.timers().TransferNoAnswerTimer->fire();
        }
        QTRY_COMPARE_WITH_TIMEOUT(events.told, QStringList { QStringLiteral("connect") }, 10000);
        QCOMPARE(line.GetStatus(), outcome);
        QVERIFY(!line.timers().TransferNoAnswerTimer->Enabled());
        line.setLineEvents(nullptr);
        line.SetStatus(StateWaitingForCall);
    }

    void transferWaitsForTheNoAnswerTimePlusFifteenSeconds_data()
    {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<int>("wait");
        QTest::newRow("20") << "20" << 35000;
        QTest::newRow("50") << "50" << 65000;
        QTest::newRow("51") << "51" << 15000;
        QTest::newRow("0") << "0" << 15000;
        QTest::newRow("abc") << "abc" << 15000;
        QTest::newRow("empty") << "" << 15000;
        QTest::newRow("-5") << "-5" << 15000;
        QTest::newRow("2.5") << "2.5" << 17500;
    }
    void transferWaitsForTheNoAnswerTimePlusFifteenSeconds()
    {
        QFETCH(QString, seconds);
        QFETCH(int, wait);
        QCOMPARE(LineCalls::transferWaitMs(seconds), wait);
    }

    // A call another application owns makes the line a monitor: it says so and ignores
    // rings until the hub finds no foreign call.
    void foreignCallMakesTheLineAMonitor()
    {
        SessionLines lines(3, address("IP Line", "h323.tsp", 0));
        LineSession &line = lines.newSession(1, 1);
        lines.addGreeting(1, QStringLiteral("menu.wav"));
        QVERIFY2(lines.activate(), qPrintable(SessionLines::shownTexts().join(u'|')));
        CallEvents events;
        line.setLineEvents(&events);
        Tel::Event ring;
        ring.code = Tel::TE_ADDRESS;
        ring.addressEvent = Tel::AE_RINGING;

        const Tel::CallPtr foreign = SimDriver::holdForeignCall(1);
        QTRY_COMPARE_WITH_TIMEOUT(lines.watch->callerPanel(), QStringLiteral("In Use by other Application"), 5000);
        QVERIFY(line.state().gJustMonitor);
        line.lineCalls().gobjTapiWithEvents_Event(Tel::TE_ADDRESS, ring);
        QVERIFY(events.told.isEmpty());

        SimDriver::releaseForeignCall(foreign);
        QTRY_VERIFY_WITH_TIMEOUT(!line.state().gJustMonitor, 5000);
        events.told.clear();
        line.lineCalls().gobjTapiWithEvents_Event(Tel::TE_ADDRESS, ring);
        QCOMPARE(events.told, QStringList { QStringLiteral("ring") });
        line.setLineEvents(nullptr);
    }

    // A fax tone during the prompt ends it, and the call turns to fax reception.
    void faxToneTurnsTheCallToFaxReception()
    {
        FaxControls::create();
        SessionLines lines(2, address("Board A", kBoard, 3));
        LineSession &line = lines.newSession(1, 1);
        const Tel::CallPtr call = lines.callInStalledGreeting();
        QVERIFY(call);
        line.lineCalls().FAXDetectedFax();
        QVERIFY(line.state().IncomingFax);
        QTRY_COMPARE(call->bearerMode(), int(Tel::LINEBEARERMODE_PASSTHROUGH));
        QVERIFY(disconnectCodes().isEmpty());
        QVERIFY(lines.hangUp(call));
        QVERIFY(!line.state().IncomingFax);
        FaxControls::destroy();
    }

    // The take-over ends the running wait at once; where nothing runs it only waits for the
    // next step.
    void takeOverEndsTheRunningWait_data()
    {
        QTest::addColumn<qint32>("state");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("delay") << qint32(StateDelay) << QStringList { QStringLiteral("delay") };
        QTest::newRow("waiting") << qint32(StateWaitingForCall) << QStringList();
        QTest::newRow("collecting digits") << qint32(StateGetDigits) << QStringList();
    }
    void takeOverEndsTheRunningWait()
    {
        QFETCH(qint32, state);
        QFETCH(QStringList, told);
        ProgramFolderFixture folder;
        const std::unique_ptr<LineSession> line = newAnsweringSession();
        CallEvents events;
        line->setLineEvents(&events);
        line->SetStatus(state);
        line->lineCalls().StopProcess();
        QCOMPARE(events.told, told);
        QVERIFY(line->state().DialerTalk);
        line->setLineEvents(nullptr);
    }

    // A fax tone ends a playing, waiting or recording step so that its end starts reception;
    // a step waiting for the caller's keys is left alone.
    void faxToneEndsOnlyTheStepsItStops_data()
    {
        QTest::addColumn<qint32>("state");
        QTest::addColumn<QString>("stopped");
        QTest::newRow("greeting") << qint32(StatePlayingGreeting) << "playback";
        QTest::newRow("delay") << qint32(StateDelay) << "delay";
        QTest::newRow("recording") << qint32(StateRecordingMessage) << "recording";
        QTest::newRow("one key") << qint32(StateGet1Digit) << "";
        QTest::newRow("digits") << qint32(StateGetDigits) << "";
    }
    void faxToneEndsOnlyTheStepsItStops()
    {
        QFETCH(qint32, state);
        QFETCH(QString, stopped);
        ProgramFolderFixture folder;
        gDebugOn = 1;
        const std::unique_ptr<LineSession> line = newAnsweringSession();
        CallEvents events;
        line->setLineEvents(&events);
        line->SetStatus(state);
        line->timers().TapiPlayTimer->setEnabled(true);
        line->lineCalls().FAXDetectedFax();
        QVERIFY(line->state().IncomingFax);
        QStringList seen;
        if (!line->timers().TapiPlayTimer->Enabled())
            seen.append(QStringLiteral("playback"));
        if (events.told.contains(QStringLiteral("delay")))
            seen.append(QStringLiteral("delay"));
        if (folder.readFile(QStringLiteral("debug") + line->Tag() + QStringLiteral(".txt"))
                .contains("TapiRecordWaveStop"))
            seen.append(QStringLiteral("recording"));
        QCOMPARE(seen.join(u' '), stopped);
        QCOMPARE(line->GetStatus(), state);
        line->setLineEvents(nullptr);
    }

    // A spoken greeting names the caller the call reports: rendered in the board's format and
    // played after the lead-in of silence.
    void spokenGreetingNamesTheCaller()
    {
        SessionLines lines(2, address("Board A", kBoard, 3));
        LineSession &line = lines.newSession(1, 1);
        const int greeting = lines.add(ActionPlayGreeting, 1);
        ScriptAction &action = line.script().Actions[greeting];
        action.Param[1] = QStringLiteral("text to speech");
        action.Param[5] = QStringLiteral("Hello ~CallerName~");
        action.Param[8] = QStringLiteral("100");
        QVERIFY(lines.activate());
        SimDriver::ring(1, QStringLiteral("5551234"), QStringLiteral("Ann"));
        QTRY_COMPARE_WITH_TIMEOUT(disconnectCodes(), QList<int> { Tel::DC_NORMAL }, 20000);

        QCOMPARE(line.script().GetVariableValue(QStringLiteral("CallerName")), QStringLiteral("Ann"));
        const QByteArray spoken = lines.folder.readFile(QStringLiteral("temp/tempTTSIndex 1.wav"));
        QVERIFY(spoken.size() > 44 + 11025 / 4);
        QCOMPARE(qFromLittleEndian<quint32>(spoken.constData() + 24), 11025u);
        QCOMPARE(qFromLittleEndian<quint16>(spoken.constData() + 34), quint16(8));
        QCOMPARE(SimDriver::log().played.size(), 1);
        const QByteArray heard = SimDriver::log().played.first().bytes;
        QCOMPARE(heard.mid(44, 2756), QByteArray(2756, '\x80'));
        QCOMPARE(heard.mid(44 + 2756), spoken.mid(44));
    }

    // The line's own message-waiting call: a board arms its end when dialling begins, a
    // voice modem once the call connects, other lines end it as soon as it connects. Its end
    // lets the next queued call be placed.
    void messageWaitingCallEndsByTheLineKind_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QByteArray>("addresses");
        QTest::addColumn<QString>("armedAt"); // the call state at which MessageWaitingTimer was armed
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("board") << 2 << address("Board A", kBoard, 3) << "in progress" << QList<int> { Tel::DC_NORMAL };
        QTest::newRow("voice modem") << 4 << QByteArray() << "connected" << QList<int>();
        QTest::newRow("ISDN") << 10 << address("ISDN A", "avmtapi.tsp", 3) << QString()
                              << QList<int> { Tel::DC_NORMAL };
    }
    void messageWaitingCallEndsByTheLineKind()
    {
        QFETCH(int, edition);
        QFETCH(QByteArray, addresses);
        QFETCH(QString, armedAt);
        QFETCH(QList<int>, codes);
        SessionLines lines(edition, addresses);
        LineSession &line = lines.newSession(1, 1);
        lines.addGreeting(1, QStringLiteral("menu.wav"));
        QVERIFY2(lines.activate(), qPrintable(SessionLines::shownTexts().join(u'|')));
        QString armed;
        Timer::setObserver([&](const Timer &timer, Timer::Happening happening) {
            if (happening == Timer::Happening::Armed && timer.objectName() == u"MessageWaitingTimer" && armed.isEmpty())
                armed = line.state().OutgoingCall->state() == Tel::CS_CONNECTED ? QStringLiteral("connected")
                                                                                : QStringLiteral("in progress");
        });
        line.timers().Dialouttimer->setEnabled(false);
        const Tel::CallPtr call = line.lineControl().tapiAddress()->createCall(
            QStringLiteral("7001"), Tel::LINEADDRESSTYPE_PHONENUMBER, Tel::TAPIMEDIATYPE_AUDIO);
        QVERIFY(call);
        line.state().OutgoingCall = call;
        QCOMPARE(call->connect(false), int(Tel::S_OK));
        if (codes.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(armed, armedAt, 5000);
            call->disconnect(Tel::DC_NORMAL);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!line.state().OutgoingCall, 5000);
        Timer::setObserver({});
        QCOMPARE(armed, armedAt);
        QCOMPARE(disconnectCodes(), codes.isEmpty() ? QList<int> { Tel::DC_NORMAL } : codes);
        QVERIFY(!line.timers().MessageWaitingTimer->Enabled());
        QVERIFY(line.timers().Dialouttimer->Enabled());
    }

    // The wave-out device is read at the first connected call of an activation: device 0
    // means none (-1). A read that fails leaves it undetermined with an error entry, and the
    // next connected call reads it.
    void waveOutDeviceIsReadAtTheFirstConnectedCall_data()
    {
        QTest::addColumn<int>("waveOut");
        QTest::addColumn<int>("stored");
        QTest::newRow("device 528") << 528 << 528;
        QTest::newRow("device 0") << 0 << -1;
    }
    void waveOutDeviceIsReadAtTheFirstConnectedCall()
    {
        QFETCH(int, waveOut);
        QFETCH(int, stored);
        SessionLines lines(2, address("Board A", kBoard, waveOut));
        LineSession &line = lines.newSession(1, 1);
        gDebugOn = 1;
        line.lineCalls().GetWaveOutDevice(); // no call to read it from
        QCOMPARE(line.state().WaveOutDevice, 0);
        QVERIFY(lines.folder.readFile(QStringLiteral("debugerrIndex 1.txt")).contains("ScriptForm:GetWaveOutDevice"));

        lines.addGreeting(1, QStringLiteral("menu.wav"));
        QVERIFY(lines.activate());
        SimDriver::setPlaybackStalls(1, true);
        Tel::CallPtr call = SimDriver::ring(1, QStringLiteral("5551234"));
        QTRY_COMPARE_WITH_TIMEOUT(line.state().WaveOutDevice, stored, 10000);
        if (stored < 0)
            return; // a line without a wave driver plays nothing: the call goes no further
        QTRY_COMPARE_WITH_TIMEOUT(line.GetStatus(), qint32(StatePlayingGreeting), 10000);
        QVERIFY(lines.hangUp(call));
        // Determined for this activation: the next call does not read it again.
        line.state().WaveOutDevice = 77;
        call = SimDriver::ring(1, QStringLiteral("5551234"));
        QTRY_COMPARE_WITH_TIMEOUT(line.GetStatus(), qint32(StatePlayingGreeting), 10000);
        QCOMPARE(line.state().WaveOutDevice, 77);
        QVERIFY(lines.hangUp(call));
    }

    // The data modem port of a call goes to the line slot's first fax port handle.
    void portHandleGoesToTheLineSlot_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QByteArray>("provider");
        QTest::addColumn<bool>("read");
        QTest::newRow("modem line") << 4 << QByteArray("unimdm.tsp") << true;
        QTest::newRow("board line") << 2 << QByteArray(kBoard) << false;
    }
    void portHandleGoesToTheLineSlot()
    {
        QFETCH(int, edition);
        QFETCH(QByteArray, provider);
        QFETCH(bool, read);
        SessionLines lines(edition, address("Line A", provider.constData(), 3));
        LineSession &line = lines.newSession(1, 1);
        gDebugOn = 1;
        const Tel::CallPtr call = lines.callInStalledGreeting();
        QVERIFY(call);
        const int slot = line.state().LineSlotNr;
        QVERIFY(slot >= 1);
        gLineSlots[slot].PortHandle1 = 0;
        QCOMPARE(line.lineCalls().ReadPortHandle(call), read);
        QCOMPARE(gLineSlots[slot].PortHandle1, read ? 0x201u : 0u);
        QCOMPARE(
            lines.folder.readFile(QStringLiteral("debugerrIndex 1.txt")).contains("ScriptForm:ReadPortHandle"), !read);
        QVERIFY(lines.hangUp(call));
    }

    // The end of a fax on the line: the manual receive request is cleared and the call
    // dropped, and the line waits again.
    void restartAfterAFaxDropsTheCall()
    {
        SessionLines lines(2, address("Board A", kBoard, 3));
        LineSession &line = lines.newSession(1, 1);
        const Tel::CallPtr call = lines.callInStalledGreeting();
        QVERIFY(call);
        line.state().IWantAFaxNow = true;
        line.timers().RestartTimer->setEnabled(true);
        line.timers().RestartTimer->fire();
        QVERIFY(!line.state().IWantAFaxNow);
        QVERIFY(!line.timers().RestartTimer->Enabled());
        QCOMPARE(disconnectCodes(), QList<int> { Tel::DC_NORMAL });
        QTRY_COMPARE_WITH_TIMEOUT(lines.status(), QStringLiteral("Status: Waiting for Incoming Call"), 10000);
    }
};

QTEST_MAIN(TestLineCalls)
#include "tst_line_calls.moc"
