// Whole calls on an active line: a simulated caller rings, the line's script answers, plays
// its greeting, takes keys and records a message; the tests check what the caller heard,
// the files and rows the call left and the line waiting for the next call.

#include "support/answering_script.h"
#include "support/fixture.h"

#include "core/app_state.h"
#include "core/database.h"
#include "core/port_record.h"
#include "core/schema.h"
#include "core/timer.h"
#include "editor/script_editor.h"
#include "engine/call_state.h"
#include "line/line_window.h"
#include "platform/telephony/sim_driver.h"
#include "script/action_builders.h"
#include "script/action_types.h"
#include "telephony/avi_wave.h"
#include "telephony/port_table.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QSqlQuery>
#include <QTest>
#include <QtEndian>

#include <memory>

using Tel::SimDriver;

namespace {

const char *const kBoard = "d41mt.tsp";

QByteArray address(const char *name, const char *provider, int waveOut)
{
    return QByteArray("[address]\nname=") + name + "\nprovider=" + provider + "\nwaveout=" + QByteArray::number(waveOut)
        + "\naddresstypes=1\nterminals=1\nAC_MONITORDIGITSUPPORT=6\nAC_ADDRESSCAPFLAGS=0\n"
          "AC_CALLFEATURES1=-2147483647\n";
}

QByteArray waveFile(const QByteArray &samples, quint32 rate, quint16 bits)
{
    return waveHeader(pcmFormat(1, rate, bits), quint32(samples.size())) + samples;
}

QByteArray toneSamples(int bytes)
{
    QByteArray samples(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        samples[i] = char(60 + (i * 7) % 120);
    return samples;
}

void addMailbox(const QString &number)
{
    {
        QSqlDatabase db = Db::open(QStringLiteral("test rows"), Db::voicePath());
        Db::exec(db,
            QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword, leavemessage_enabled, retrievemessage_enabled) "
                           "VALUES (?, '1234', 1, 1)"),
            { number });
    }
    Db::close(QStringLiteral("test rows"));
}

QStringList offHookRows()
{
    QStringList found;
    {
        QSqlDatabase db = Db::open(QStringLiteral("test rows"), Db::voicePath());
        QSqlQuery query = Db::select(db, QStringLiteral("SELECT formindex FROM off_hook"));
        while (query.next())
            found.append(query.value(0).toString());
    }
    Db::close(QStringLiteral("test rows"));
    return found;
}

// A program folder in an edition with the given lines, the device table built, the beep and
// a greeting prompt in place, the simulated lines and the timers sped up.
struct Lines {
    Lines(int edition, const QByteArray &addresses)
        : folder(edition)
    {
        createMissingDatabases();
        folder.writeFile(QStringLiteral("telephony.ini"), addresses);
        QDir().mkpath(folder.path(QStringLiteral("temp")));
        folder.writeFile(QStringLiteral("sysvox/beep.wav"), waveFile(QByteArray(4000, '\0'), 8000, 16));
        folder.writeFile(QStringLiteral("uservox/menu.wav"), waveFile(toneSamples(8000), 8000, 8));
        SimDriver::reset();
        BuildPortTable();
        setSimulationSpeed(10);
        SimDriver::setRingIntervalMs(3000);
    }
    ~Lines()
    {
        window.reset();
        setSimulationSpeed(1);
    }

    // Window "Index <number>" with the answering script on the device of address `line`:
    // answer at the second ring, play menu.wav, collect up to five keys into Code, record a
    // message into mailbox 205.
    ScriptFrm &answeringWindow(int number, int line)
    {
        addMailbox(QStringLiteral("205"));
        window = newAnsweringScript(number);
        ScriptModel &script = window->script();
        script.LineDevice = BoundDevice::fromPortRecord(gPortTable[line + 1]);
        QList<ScriptVariable> variables = script.Variables.rows();
        variables.append({ QStringLiteral("Code"), QString(), 1 });
        script.replaceVariables(variables);
        script.Actions[1].Param[1] = QStringLiteral("2");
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
        // No silence detection: the caller's own hang-up ends the message.
        script.Actions[message].Param[6] = QStringLiteral("0");
        return *window;
    }

    static bool activate(ScriptFrm &line)
    {
        line.Connect_Disconnect();
        return QTest::qWaitFor([&line] { return line.isLineActive(); }, 10000);
    }

    QString status() const { return window->statusPanel()->text(); }

    ProgramFolderFixture folder;
    std::unique_ptr<ScriptFrm> window;
};

} // namespace

class TestLineCalls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { gDebugOn = 0; }

    // The whole call on a board line: answered at the second ring, the greeting heard, the
    // keys collected, the message recorded after the beep and kept at the far-end hang-up.
    void callerLeavesAMessageOnABoardLine()
    {
        Lines lines(2, address("Board A", kBoard, 3) + address("Board B", kBoard, 4));
        ScriptFrm &line = lines.answeringWindow(1, 1);
        QVERIFY2(Lines::activate(line), qPrintable(Msg::Hook::shownTexts().join(u'|')));
        QCOMPARE(lines.status(), QStringLiteral("Status: Waiting for Incoming Call"));
        lines.folder.writeFile(QStringLiteral("caller.wav"), waveFile(toneSamples(16000), 8000, 8));

        // The caller acts when the line is ready for it, as a person listening would: keys
        // once the digit wait runs, speech once the recording runs after the beep.
        Tel::CallPtr call;
        QStringList rowsAtAnswer;
        QList<QByteArray> heard;
        bool keysPressed = false;
        qint64 spokenUntil = -1;
        Timer::setObserver([&](const Timer &timer, Timer::Happening happening) {
            if (happening != Timer::Happening::Armed)
                return;
            if (timer.objectName() == u"DelayTimer" && !keysPressed) {
                keysPressed = true;
                SimDriver::pressKeys(call, QStringLiteral("40#"));
            } else if (timer.objectName() == u"TapiRecordTimer" && spokenUntil < 0) {
                qint64 speaking = 0;
                if (SimDriver::sendFarEndAudio(call, lines.folder.path(QStringLiteral("caller.wav")), &speaking))
                    spokenUntil = SimDriver::nowMs() + speaking;
            }
        });
        const int watch = SimDriver::watch([&](const SimDriver::LineEvent &event) {
            if (event.kind == u"answer")
                rowsAtAnswer = offHookRows();
            else if (event.kind == u"play")
                heard.append(event.bytes);
        });

        call = SimDriver::ring(1, QStringLiteral("5551234"), QStringLiteral("Ann Lee"));
        QVERIFY(call);
        QTRY_VERIFY_WITH_TIMEOUT(spokenUntil > 0 && SimDriver::nowMs() > spokenUntil, 20000);
        SimDriver::hangUp(call);
        QTRY_COMPARE_WITH_TIMEOUT(lines.status(), QStringLiteral("Status: Waiting for Incoming Call"), 10000);
        Timer::setObserver({});
        SimDriver::unwatch(watch);

        // The off_hook row stood before the answer and is gone after the call.
        QCOMPARE(rowsAtAnswer, QStringList { QStringLiteral("Index 1") });
        QVERIFY(offHookRows().isEmpty());
        QVERIFY(!line.state().CurrentCall);
        QVERIFY(line.isLineActive());
        // The greeting was heard in full, after the lead-in of silence.
        QCOMPARE(heard.size(), 2);
        QVERIFY(heard.first().endsWith(toneSamples(8000)));
        QCOMPARE(line.script().GetVariableValue(QStringLiteral("Code")), QStringLiteral("40"));
        QCOMPARE(lines.folder.readFile(QStringLiteral("messages/box205/v11.txt")),
            QByteArray("Caller ID: 5551234\r\nCaller Name: Ann Lee\r\n"));
        QVERIFY(QFile::exists(lines.folder.path(QStringLiteral("messages/box205/v11.new"))));
        QTRY_VERIFY(QFile::exists(lines.folder.path(QStringLiteral("messages/box205/v11.wav"))));
        const QByteArray message = lines.folder.readFile(QStringLiteral("messages/box205/v11.wav"));
        QVERIFY(message.startsWith("RIFF"));
        QVERIFY2(message.size() > 44 + 8000, qPrintable(QString::number(message.size())));
    }
};

QTEST_MAIN(TestLineCalls)
#include "tst_line_calls.moc"
