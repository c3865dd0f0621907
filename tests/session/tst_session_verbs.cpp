// What the operator does with a line's call through its session, without a window: hang it
// up, refuse it while it rings, take it over, chat on it, set its sound levels and the sound
// each call starts with; and the end of the program through the sessions, which keeps a
// message being left and leaves no journal beside the databases.

#include "support/fixture.h"
#include "support/session_lines.h"
#include "support/sim_program.h"

#include "core/database.h"
#include "line/call_state.h"
#include "line/line_calls.h"
#include "line/line_control.h"
#include "line/line_state.h"
#include "platform/telephony/sim_driver.h"
#include "session/line_session.h"
#include "telephony/call_media.h"
#include "telephony/user_user_info.h"

#include <QFile>
#include <QTest>

#include <optional>

using SimLines::address;
using SimLines::toneSamples;
using SimLines::waveFile;
using Tel::SimDriver;

namespace {

const char *const kBoard = "d41mt.tsp";
constexpr int kCallWaitMs = 10000;

enum class LineKind { Board, Ip };

// The line of the kind, active, with a call connected to it: on the board line the script
// answers and its greeting never ends; the IP phone's line is answered as its dialer would.
Tel::CallPtr connectedCall(SessionLines &lines, LineKind kind)
{
    if (kind == LineKind::Board)
        return lines.callInStalledGreeting();
    lines.addGreeting(1, QStringLiteral("menu.wav"));
    if (!lines.activate())
        return nullptr;
    const Tel::CallPtr call = SimDriver::ring(1, QStringLiteral("10.0.0.7"));
    LineSession &line = *lines.session;
    if (!QTest::qWaitFor(
            [&] { return line.state().CurrentCall == call && call->state() == Tel::CS_OFFERING; }, kCallWaitMs))
        return nullptr;
    line.lineCalls().TapiAnswer();
    return QTest::qWaitFor([&] { return call->state() == Tel::CS_CONNECTED; }, kCallWaitMs) ? call : nullptr;
}

int editionOf(LineKind kind)
{
    return kind == LineKind::Board ? 2 : 7;
}

QByteArray addressOf(LineKind kind)
{
    return kind == LineKind::Board ? address("Board A", kBoard, 3) : address("IP Line", "h323.tsp", 0);
}

Tel::TerminalPtr soundTerminal(LineSession &line, int direction)
{
    return line.lineControl().tapiAddress()->defaultStaticTerminal(Tel::TAPIMEDIATYPE_AUDIO, direction);
}

bool microphoneOnTheCall(LineSession &line, const Tel::CallPtr &call)
{
    QList<Tel::TerminalPtr> terminals;
    line.lineCalls().terminalsInUse(call, terminals);
    return terminals.contains(soundTerminal(line, Tel::TD_CAPTURE));
}

int speakerVolume(LineSession &line)
{
    const Tel::TerminalPtr speaker = soundTerminal(line, Tel::TD_RENDER);
    return speaker ? speaker->volume() : -1;
}

} // namespace

Q_DECLARE_METATYPE(LineKind)

class TestSessionVerbs : public QObject {
    Q_OBJECT

    static void lineKinds()
    {
        QTest::addColumn<LineKind>("kind");
        QTest::newRow("board line") << LineKind::Board;
        QTest::newRow("IP line") << LineKind::Ip;
    }

private Q_SLOTS:
    // The operator's hang-up ends a connected call as a normal end, on either kind of line.
    void hangingUpEndsTheCall_data() { lineKinds(); }
    void hangingUpEndsTheCall()
    {
        QFETCH(LineKind, kind);
        SessionLines lines(editionOf(kind), addressOf(kind));
        LineSession &line = lines.newSession(1, 1);
        const Tel::CallPtr call = connectedCall(lines, kind);
        QVERIFY(call);
        line.hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(call->state(), int(Tel::CS_DISCONNECTED), kCallWaitMs);
        QCOMPARE(disconnectCodes(), QList<int> { Tel::DC_NORMAL });
        QVERIFY(line.isActive());
    }

    // A ringing call the operator refuses is dropped as rejected; the line stays active.
    void refusingTheRingingCallRejectsIt_data() { lineKinds(); }
    void refusingTheRingingCallRejectsIt()
    {
        QFETCH(LineKind, kind);
        SessionLines lines(editionOf(kind), addressOf(kind));
        LineSession &line = lines.newSession(1, 1);
        // The script would answer at the 99th ring.
        line.script().Actions[1].Param[1] = QStringLiteral("99");
        lines.addGreeting(1, QStringLiteral("menu.wav"));
        QVERIFY(lines.activate());
        const Tel::CallPtr call = SimDriver::ring(1, QStringLiteral("5551234"));
        QTRY_VERIFY_WITH_TIMEOUT(line.state().CurrentCall == call && call->state() == Tel::CS_OFFERING, kCallWaitMs);
        line.rejectOfferedCall();
        QTRY_COMPARE_WITH_TIMEOUT(call->state(), int(Tel::CS_DISCONNECTED), kCallWaitMs);
        QCOMPARE(disconnectCodes(), QList<int> { Tel::DC_REJECTED });
        QVERIFY(line.isActive());
    }

    // Taking over during the greeting leaves the caller connected, for the operator.
    void takingOverKeepsTheCallForTheOperator()
    {
        SessionLines lines(2, address("Board A", kBoard, 3));
        LineSession &line = lines.newSession(1, 1);
        const Tel::CallPtr call = lines.callInStalledGreeting();
        QVERIFY(call);
        line.takeOverCall();
        QVERIFY(line.state().DialerTalk);
        QCOMPARE(call->state(), int(Tel::CS_CONNECTED));
        QVERIFY(disconnectCodes().isEmpty());
        QVERIFY(lines.hangUp(call));
    }

    void chatGoesOutOnTheCall()
    {
        SessionLines lines(7, addressOf(LineKind::Ip));
        LineSession &line = lines.newSession(1, 1);
        QVERIFY(connectedCall(lines, LineKind::Ip));
        line.sendChat(QStringLiteral("hi"));
        QCOMPARE(SimDriver::log().userUserInfoSent.size(), 1);
        QCOMPARE(UserUserInfo::decode(SimDriver::log().userUserInfoSent.first()), QStringLiteral("<CHAT>hi</CHAT>"));
    }

    // Each IP call starts with the operator's sound the session holds (the speaker off, the
    // microphone muted); without one the call keeps what its terminals have. A level set
    // during the call reaches it.
    void eachCallStartsWithTheOperatorsSound_data()
    {
        QTest::addColumn<bool>("operatorAtTheDialer");
        QTest::newRow("operator's sound") << true;
        QTest::newRow("no dialer") << false;
    }
    void eachCallStartsWithTheOperatorsSound()
    {
        QFETCH(bool, operatorAtTheDialer);
        SessionLines lines(7, addressOf(LineKind::Ip));
        LineSession &line = lines.newSession(1, 1);
        CallMedia::SoundControls silent;
        silent.speakerOn = false;
        silent.speakerLevel = 5;
        silent.muted = true;
        silent.microphoneLevel = 5;
        line.setOperatorSound(operatorAtTheDialer ? std::optional(silent) : std::nullopt);
        const Tel::CallPtr call = connectedCall(lines, LineKind::Ip);
        QVERIFY(call);
        QCOMPARE(microphoneOnTheCall(line, call), !operatorAtTheDialer);
        QCOMPARE(speakerVolume(line) == 0, operatorAtTheDialer);

        CallMedia::SoundControls loud = silent;
        loud.speakerOn = true;
        loud.speakerLevel = 9;
        line.applySoundLevel(QStringLiteral("volume"), loud);
        QCOMPARE(speakerVolume(line), CallMedia::terminalVolume(9));
    }

    // The end of the program during a message: the message is kept as at the caller's
    // hang-up, the caller is hung up, the line deactivated and no journal is left.
    void theEndKeepsTheMessageAndLeavesNoJournal()
    {
        SessionLines lines(2, address("Board A", kBoard, 3));
        LineSession &line = lines.messageSession(1, 1);
        QVERIFY(lines.activate());
        lines.folder.writeFile(QStringLiteral("caller.wav"), waveFile(toneSamples(16000, 7)));
        MessageCaller caller(lines.folder.path(QStringLiteral("caller.wav")));
        caller.call = SimDriver::ring(1, QStringLiteral("5551234"), QStringLiteral("Ann Lee"));
        QVERIFY(caller.call);
        QTRY_VERIFY_WITH_TIMEOUT(caller.hasSpoken(), 20000);

        LineSession::endEverySession();
        QVERIFY(!line.isActive());
        QCOMPARE(lines.folder.readFile(QStringLiteral("messages/box205/v11.txt")),
            QByteArray("Caller ID: 5551234\r\nCaller Name: Ann Lee\r\n"));
        QVERIFY(QFile::exists(lines.folder.path(QStringLiteral("messages/box205/v11.new"))));
        QTRY_COMPARE_WITH_TIMEOUT(caller.call->state(), int(Tel::CS_DISCONNECTED), kCallWaitMs);
        for (const QString &database : { Db::voicePath(), Db::faxPath() }) {
            for (const char *journal : { "-wal", "-shm" })
                QVERIFY2(!QFile::exists(database + QLatin1String(journal)), qPrintable(database + journal));
        }
    }
};

QTEST_MAIN(TestSessionVerbs)
#include "tst_session_verbs.moc"
