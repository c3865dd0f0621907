/*
 * Builds a program folder with two simulated boards, puts a message-taking script into a line
 * window and plays the person who calls it. Line writes the databases, files and device table
 * before it opens the window, because the script binds to a row of that table. Caller keeps no
 * schedule: it acts when the line's timers are armed and takes its times from the simulator's
 * clock. The simulator, the timer observer and the device table are global state that Line and
 * Caller share.
 */
#include "support/board_line.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/schema.h"
#include "core/timer.h"
#include "editor/script_editor.h"
#include "line/line_control.h"
#include "line_window/line_window.h"
#include "line_window/status_display.h"
#include "platform/telephony/sim_driver.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "support/session_watch.h"
#include "telephony/avi_wave.h"
#include "telephony/port_table.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QSqlQuery>
#include <QTest>

namespace BoardLine {

namespace {

const QString kRows = QStringLiteral("board line rows");

} // namespace

// Chains the actions by index: buildAction returns the new action's index, which anchors the next
// one. InitScript has to run first, because the greeting hangs on its action 1, and the device
// table needs at least three rows.
void buildMessageScript(ScriptFrm &window, const QString &rings)
{
    window.setTag(QStringLiteral("Index 1"));
    window.setCaption(QStringLiteral("Script 1"));
    window.InitScript();
    ScriptModel &script = window.script();
    // Row 1 of the device table is "no device"; the first line follows.
    script.LineDevice = BoundDevice::fromPortRecord(gPortTable[2]);
    QList<ScriptVariable> variables = script.Variables.rows();
    variables.append({ QStringLiteral("Code"), QString(), 1 });
    script.replaceVariables(variables);
    // An empty `rings` keeps the value InitScript gave action 1.
    if (!rings.isEmpty())
        script.Actions[1].Param[1] = rings;
    const int greeting = ActionBuilders::buildAction(script, ActionPlayGreeting, 1, QString());
    script.Actions[greeting].Param[1] = QStringLiteral("file");
    script.Actions[greeting].Param[2] = QStringLiteral("menu.wav");
    const int digits = ActionBuilders::buildAction(script, ActionGetDigits, greeting, QString());
    script.Actions[digits].Param[1] = QStringLiteral("5");
    script.Actions[digits].Param[2] = QStringLiteral("Code");
    const int message = ActionBuilders::buildAction(script, ActionLeaveMessage, digits, QString());
    script.Actions[message].Param[2] = QStringLiteral("30");
    script.Actions[message].Param[3] = QStringLiteral("fixed");
    script.Actions[message].Param[4] = QStringLiteral("205");
    // No silence detection: the caller's hang-up ends the message.
    script.Actions[message].Param[6] = QStringLiteral("0");
}

QByteArray boardAddress(const QByteArray &name, int waveOut)
{
    return QByteArray("[address]\nname=") + name + "\nprovider=d41mt.tsp\nwaveout=" + QByteArray::number(waveOut)
        + "\naddresstypes=1\nterminals=1\nAC_MONITORDIGITSUPPORT=6\nAC_ADDRESSCAPFLAGS=0\n"
          "AC_CALLFEATURES1=-2147483647\n";
}

QByteArray waveFile(const QByteArray &samples, quint32 rate, quint16 bits)
{
    return waveHeader(pcmFormat(1, rate, bits), quint32(samples.size())) + samples;
}

// Byte i is 60 + (7 * i) % 120, so values stay within 60 to 179: byte 17 is 179 and byte 18 drops
// back to 66. The pattern repeats every 120 bytes.
QByteArray toneSamples(int bytes)
{
    QByteArray samples(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        samples[i] = char(60 + (i * 7) % 120);
    return samples;
}

// Table and column go into the SQL as plain text, because names cannot be bound like values.
QStringList columnOf(const QString &table, const QString &column)
{
    QStringList values;
    {
        // The inner block ends the query and the database handle before the connection is closed
        // by its name.
        QSqlDatabase db = Db::open(kRows, Db::voicePath());
        QSqlQuery query = Db::select(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(column, table));
        while (query.next())
            values.append(query.value(0).toString());
    }
    Db::close(kRows);
    return values;
}

void execVoice(const QString &sql, const QVariantList &values)
{
    {
        QSqlDatabase db = Db::open(kRows, Db::voicePath());
        Db::exec(db, sql, values);
    }
    Db::close(kRows);
}

Line::Line(double speed)
    : m_folder(2)
{
    createMissingDatabases();
    m_folder.writeFile(QStringLiteral("telephony.ini"), boardAddress("Board A", 3) + boardAddress("Board B", 4));
    QDir().mkpath(m_folder.path(QStringLiteral("temp")));
    // 4000 bytes of 16-bit samples at 8000 Hz make a quarter of a second of silence.
    m_folder.writeFile(QStringLiteral("sysvox/beep.wav"), waveFile(QByteArray(4000, '\0'), 8000, 16));
    m_folder.writeFile(QStringLiteral("uservox/menu.wav"), waveFile(toneSamples(8000), 8000, 8));
    // What the caller says: kSpeechMs of 8000 Hz 8-bit samples.
    m_folder.writeFile(QStringLiteral("caller.wav"), waveFile(toneSamples(int(kSpeechMs * 8)), 8000, 8));
    // Mailbox 205 is the one the script's message action names.
    execVoice(QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword, leavemessage_enabled, "
                             "retrievemessage_enabled, msgwaiting) VALUES ('205', '1234', 1, 1, '7001')"));
    // The reset comes before the table is built and the speed is set, and telephony.ini is already
    // in place by then.
    Tel::SimDriver::reset();
    BuildPortTable();
    setSimulationSpeed(speed);
    Tel::SimDriver::setRingIntervalMs(3000);
    m_window = std::make_unique<ScriptFrm>();
    m_told = std::make_unique<SessionWatch>(m_window->session());
    buildMessageScript(*m_window, QStringLiteral("2"));
}

Line::~Line()
{
    // The watch was made on the window's session, so it goes before the window; normal speed
    // returns only once both are gone.
    m_told.reset();
    m_window.reset();
    setSimulationSpeed(1);
}

bool Line::activate()
{
    // The ten seconds are real time and do not shrink with the simulation speed.
    m_window->Connect_Disconnect();
    return QTest::qWaitFor([this] { return m_window->lineControl().isActive(); }, 10000);
}

// The window paints after the step: the session tells what it shows. Until it told a panel
// anything, the window's own first text stands.
QString Line::status() const
{
    return m_told->panels.value(PanelStatus, m_window->statusDisplay().panel()->text());
}

QString Line::callerPanel() const
{
    return m_told->panels.value(PanelCaller, m_window->statusDisplay().panel(QStringLiteral("callerid"))->text());
}

bool Line::buttonEnabled(const QString &key) const
{
    // An unknown key gives no button and counts as disabled.
    const QAction *button = m_window->editor().button(key);
    return button && button->isEnabled();
}

Caller::Caller(QString keys)
    : m_keys(std::move(keys))
    , m_speech(gProgramDir + QStringLiteral("caller.wav"))
{
    // Timers armed before ring() has returned are ignored, since m_call is still empty. The flags
    // are not reset by ring(), so one Caller object presses its keys and speaks in one call only.
    Timer::setObserver([this](const Timer &timer, Timer::Happening happening) {
        if (happening != Timer::Happening::Armed || !m_call)
            return;
        if (timer.objectName() == u"DelayTimer" && !m_keysPressed) {
            m_keysPressed = true;
            Tel::SimDriver::pressKeys(m_call, m_keys);
        } else if (timer.objectName() == u"TapiRecordTimer" && m_recordingStartedMs < 0) {
            // The start is noted even if the audio cannot be sent; m_spokenUntilMs then stays -1
            // and hasSpoken() stays false.
            m_recordingStartedMs = Tel::SimDriver::nowMs();
            qint64 speaking = 0;
            if (Tel::SimDriver::sendFarEndAudio(m_call, m_speech, &speaking))
                m_spokenUntilMs = m_recordingStartedMs + speaking;
        }
    });
}

Caller::~Caller()
{
    // The observer captured this object, so it must not outlive it.
    Timer::setObserver({});
}

bool Caller::ring(const QString &callerId, const QString &callerName)
{
    m_call = Tel::SimDriver::ring(1, callerId, callerName);
    return bool(m_call);
}

bool Caller::hasSpoken() const
{
    return m_spokenUntilMs > 0 && Tel::SimDriver::nowMs() > m_spokenUntilMs;
}

void Caller::hangUp()
{
    if (!m_call)
        return;
    // Taken before the hang-up, so whatever the hang-up sets off is not earlier than this time.
    m_hungUpAtMs = Tel::SimDriver::nowMs();
    Tel::SimDriver::hangUp(m_call);
}

} // namespace BoardLine
