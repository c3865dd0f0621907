/*
 * Sets up simulated lines in a program folder and runs one script session on them at a time. A
 * test constructs SessionLines, makes a session with newSession or messageSession, adds actions,
 * activates it and then places calls through the simulator. MessageCaller plays the remote party
 * by reacting to the session's timers as they are armed. Message boxes are answered automatically
 * and their texts collected in a list that each new SessionLines empties.
 */
#include "support/session_lines.h"

#include "support/sim_program.h"

#include "core/schema.h"
#include "core/timer.h"
#include "core/user_message.h"
#include "line/call_state.h"
#include "platform/telephony/sim_driver.h"
#include "platform/telephony/sim_media.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "script/script_model.h"
#include "session/line_session.h"
#include "telephony/avi_wave.h"
#include "telephony/port_table.h"

#include <QDir>
#include <QTest>

using Tel::SimDriver;

namespace {

QStringList &shownBoxes()
{
    static QStringList texts;
    return texts;
}

// Nobody is asked: the first button answers, as for any line without a window.
Msg::Answer recordBox(const QString &text, Msg::Buttons buttons, Msg::Icon, const QString &)
{
    shownBoxes().append(text);
    return Msg::firstButton(buttons);
}

} // namespace

// The box recorder is installed first, so a message raised while the databases are created is
// recorded too. The folder's files and the simulator's reset come before the port table is built.
// At speed 10 the ring interval of 3000 ms passes in about 300 ms of real time.
SessionLines::SessionLines(int edition, const QByteArray &addresses)
    : folder(edition)
{
    shownBoxes().clear();
    Msg::setMessageFunction(recordBox);
    createMissingDatabases();
    if (!addresses.isEmpty())
        folder.writeFile(QStringLiteral("telephony.ini"), addresses);
    QDir().mkpath(folder.path(QStringLiteral("temp")));
    // A quarter of a second of silence: 4000 bytes are 2000 samples of 16 bits, at 8000 a second.
    folder.writeFile(
        QStringLiteral("sysvox/beep.wav"), waveHeader(pcmFormat(1, 8000, 16), 4000) + QByteArray(4000, '\0'));
    folder.writeFile(QStringLiteral("uservox/menu.wav"), SimLines::waveFile(greetingSamples()));
    folder.writeFile(QStringLiteral("uservox/menu.avi"),
        Tel::Media::recordingAvi(pcmFormat(1, 8000, 16), QByteArray(16000, '\x10')));
    SimDriver::reset();
    SimDriver::setLogging(true);
    SimDriver::clearLog();
    BuildPortTable();
    setSimulationSpeed(10);
    SimDriver::setRingIntervalMs(3000);
}

SessionLines::~SessionLines()
{
    // The watch was built on the session, so it must go before it.
    watch.reset();
    session.reset();
    setSimulationSpeed(1);
    SimDriver::setLogging(false);
}

// Replaces any earlier session, so references returned before become invalid. The caption is set
// last because it reads the script's LineDevice.
LineSession &SessionLines::newSession(int number, int line)
{
    watch.reset();
    session = std::make_unique<LineSession>();
    watch = std::make_unique<SessionWatch>(*session);
    session->setTag(QStringLiteral("Index %1").arg(number));
    SimLines::answeringScript(session->script(), line);
    session->setCaption(QStringLiteral("Script %1 on %2").arg(number).arg(session->script().LineDevice.AddressName));
    return *session;
}

// Chains greeting, digits and message by using the index each add returns as the next anchor. The
// digits action refers to the variable Code, and the message action to the mailbox 205 added here.
LineSession &SessionLines::messageSession(int number, int line)
{
    SimLines::addMailbox(QStringLiteral("205"), QString());
    ScriptModel &script = newSession(number, line).script();
    QList<ScriptVariable> variables = script.Variables.rows();
    variables.append({ QStringLiteral("Code"), QString(), 1 });
    script.replaceVariables(variables);
    const int digits = add(ActionGetDigits, addGreeting(1, QStringLiteral("menu.wav")));
    script.Actions[digits].Param[1] = QStringLiteral("5");
    script.Actions[digits].Param[2] = QStringLiteral("Code");
    const int message = add(ActionLeaveMessage, digits);
    script.Actions[message].Param[2] = QStringLiteral("30");
    script.Actions[message].Param[3] = QStringLiteral("fixed");
    script.Actions[message].Param[4] = QStringLiteral("205");
    // No silence detection: the caller's own hang-up ends the message.
    script.Actions[message].Param[6] = QStringLiteral("0");
    return *session;
}

int SessionLines::add(qint16 type, int anchor)
{
    return ActionBuilders::buildAction(session->script(), type, anchor, QString());
}

int SessionLines::addGreeting(int anchor, const QString &file)
{
    const int greeting = add(ActionPlayGreeting, anchor);
    session->script().Actions[greeting].Param[1] = QStringLiteral("file");
    session->script().Actions[greeting].Param[2] = file;
    return greeting;
}

// Needs a session made beforehand. The wait is 10 seconds of real time, up to 100 simulated
// seconds at speed 10; false when it runs out.
bool SessionLines::activate()
{
    session->activate();
    return QTest::qWaitFor([this] { return session->isActive(); }, 10000);
}

Tel::CallPtr SessionLines::callInStalledGreeting()
{
    addGreeting(1, QStringLiteral("menu.wav"));
    if (!activate())
        return nullptr;
    // Set before the ring, so the greeting cannot finish before the test gets to look at it.
    SimDriver::setPlaybackStalls(1, true);
    const Tel::CallPtr call = SimDriver::ring(1, QStringLiteral("5551234"));
    const bool playing = QTest::qWaitFor([this] { return session->GetStatus() == StatePlayingGreeting; }, 10000);
    return playing ? call : nullptr;
}

bool SessionLines::hangUp(const Tel::CallPtr &call)
{
    SimDriver::hangUp(call);
    return QTest::qWaitFor([this] { return status() == u"Status: Waiting for Incoming Call"; }, 10000);
}

QByteArray SessionLines::greetingSamples()
{
    return SimLines::toneSamples(8000, 7);
}

QStringList SessionLines::shownTexts()
{
    return shownBoxes();
}

// The observer captures this object and reads its call when a timer is armed, so the test must
// have set the call by then.
MessageCaller::MessageCaller(const QString &speech)
{
    Timer::setObserver([this, speech](const Timer &timer, Timer::Happening happening) {
        if (happening != Timer::Happening::Armed)
            return;
        if (timer.objectName() == u"DelayTimer" && !m_keysPressed) {
            // Marked before the keys are sent, so later armings of the timer do not send them
            // again.
            m_keysPressed = true;
            SimDriver::pressKeys(call, QStringLiteral("40#"));
        } else if (timer.objectName() == u"TapiRecordTimer" && spokenUntil < 0) {
            // If the audio cannot be sent, spokenUntil stays negative and the next arming tries
            // again.
            qint64 speaking = 0;
            if (SimDriver::sendFarEndAudio(call, speech, &speaking))
                spokenUntil = SimDriver::nowMs() + speaking;
        }
    });
}

MessageCaller::~MessageCaller()
{
    Timer::setObserver({});
}

// Speech of 2000 ms begun at 5000 sets spokenUntil to 7000, so this turns true from 7001; before
// any speech it is false.
bool MessageCaller::hasSpoken() const
{
    return spokenUntil > 0 && SimDriver::nowMs() > spokenUntil;
}

QList<int> disconnectCodes()
{
    QList<int> codes;
    for (const SimDriver::Disconnect &disconnect : SimDriver::log().disconnects)
        codes.append(disconnect.code);
    return codes;
}
