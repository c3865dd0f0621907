// A line window's script on a SIP line of the IP edition, called from a second SIP line of the same program:
// the caller hears the greeting, presses keys, speaks after the beep and hangs up, and the
// message with its caller details lands in the mailbox, as on a simulated line; and a line whose
// account the registrar refuses says so.

#include "support/board_line.h"
#include "support/sip_caller.h"
#include "support/sip_line_section.h"
#include "support/sip_tones.h"

#include "board/program_board.h"
#include "core/schema.h"
#include "core/timer.h"
#include "line/line_control.h"
#include "line_window/line_window.h"
#include "platform/telephony/backend.h"
#include "platform/telephony/sim_media.h"
#include "session/line_session.h"
#include "telephony/port_table.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

using namespace SipTones;

namespace {

constexpr int kWaitMs = 15000;
constexpr int kGreetingHz = 440;
constexpr int kSpeechHz = 1000;
constexpr int kAmplitude = 12000;

// What the message script needs beside the lines: the beep, the greeting (a wave the script
// names, and the AVI recording an IP line plays beside it) and mailbox 205.
void layOutMessageScript(ProgramFolderFixture &folder, bool greetingReadable)
{
    QDir().mkpath(folder.path(QStringLiteral("temp")));
    folder.writeFile(QStringLiteral("sysvox/beep.wav"), BoardLine::waveFile(QByteArray(4000, '\0'), 8000, 16));
    folder.writeFile(QStringLiteral("uservox/menu.wav"), toneWave(kGreetingHz, kAmplitude, 1000, 0));
    // A greeting that is not a recording cannot be read.
    folder.writeFile(QStringLiteral("uservox/menu.avi"),
        greetingReadable
            ? Tel::Media::recordingAvi(Tel::Media::pcmFormat(1, 8000, 16), toneSamples(kGreetingHz, kAmplitude, 1000))
            : QByteArray("not a recording"));
    BoardLine::execVoice(QStringLiteral("INSERT INTO UserInfo (mailboxnr, pasword, leavemessage_enabled, "
                                        "retrievemessage_enabled, msgwaiting) VALUES ('205', '1234', 1, 1, '7001')"));
}

} // namespace

class TestSipLineCall : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        Timer::setObserver({});
        Tel::stopBackend();
    }

    void aCallerLeavesAMessage_data()
    {
        QTest::addColumn<bool>("greetingReadable");
        QTest::newRow("greeting heard") << true;
        QTest::newRow("greeting unreadable, the script goes on") << false;
    }

    void aCallerLeavesAMessage()
    {
        QFETCH(bool, greetingReadable);
        ProgramFolderFixture folder(8);
        createMissingDatabases();
        const quint16 linePort = SipLineSection::freePort();
        const quint16 callerPort = SipLineSection::freePort();
        QVERIFY(linePort && callerPort);
        folder.writeFile(QStringLiteral("telephony.ini"),
            SipLineSection::section(QStringLiteral("Office"), linePort)
                + SipLineSection::section(QStringLiteral("Visitor"), callerPort));
        QVERIFY(Tel::startBackend({ folder.programDir(), 8, false }));
        layOutMessageScript(folder, greetingReadable);
        folder.writeFile(QStringLiteral("caller.wav"), toneWave(kSpeechHz, kAmplitude, 2000, 200));
        BuildPortTable();
        auto window = std::make_unique<ScriptFrm>();
        BoardLine::buildMessageScript(*window);
        window->Connect_Disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(window->lineControl().isActive(), kWaitMs);

        SipCaller caller(2, folder.path(QStringLiteral("heard.avi")));
        bool keysPressed = false;
        bool speaking = false;
        // As a person listening would: keys once the digit wait runs, speech once the
        // recording runs.
        Timer::setObserver([&](const Timer &timer, Timer::Happening happening) {
            if (happening != Timer::Happening::Armed)
                return;
            if (timer.objectName() == u"DelayTimer" && !keysPressed)
                keysPressed = caller.pressKeys(QStringLiteral("40#"));
            else if (timer.objectName() == u"TapiRecordTimer" && !speaking)
                speaking = caller.speak(folder.path(QStringLiteral("caller.wav")));
        });
        QVERIFY(caller.ring(QStringLiteral("127.0.0.1:%1").arg(linePort)));
        QTRY_VERIFY_WITH_TIMEOUT(caller.hasSpoken(), kWaitMs);
        caller.hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(caller.recordingEnded(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.path(QStringLiteral("messages/box205/v11.txt"))), kWaitMs);

        QCOMPARE(window->script().GetVariableValue(QStringLiteral("Code")), QStringLiteral("40"));
        // A station calling directly is known by its address.
        const QString callerId = window->script().GetVariableValue(QStringLiteral("CallerID"));
        QVERIFY2(!QHostAddress(callerId).isNull(), qPrintable(callerId));
        QVERIFY(
            folder.readFile(QStringLiteral("messages/box205/v11.txt")).startsWith("Caller ID: " + callerId.toUtf8()));
        Tel::Media::Wave message;
        QVERIFY(Tel::Media::readPrompt(folder.path(QStringLiteral("messages/box205/v11.wav")), &message));
        const QByteArray spoken = Tel::Media::convertPcm(message, Tel::Media::pcmFormat(1, 8000, 16));
        // The message holds the caller's sound at the level it came, within 1 dB.
        const int messagePeak = toneIn(spoken, 1).peak;
        QVERIFY2(std::abs(20 * std::log10(double(messagePeak) / kAmplitude)) <= 1.0,
            qPrintable(QString::number(messagePeak)));
        const int spokenMs = soundingMs(spoken, messagePeak);
        QVERIFY2(std::abs(spokenMs - 2000) <= 40, qPrintable(QString::number(spokenMs)));
        const int spokenHz = frequencyOf(spoken, messagePeak);
        QVERIFY2(std::abs(spokenHz - kSpeechHz) <= 10, qPrintable(QString::number(spokenHz)));

        const QByteArray heard = caller.heard();
        QVERIFY(!heard.isEmpty());
        const int greetingMs = soundingMs(heard, kAmplitude);
        if (!greetingReadable) {
            QCOMPARE(greetingMs, 0);
            return;
        }
        QVERIFY2(std::abs(greetingMs - 1000) <= 10, qPrintable(QString::number(greetingMs)));
        QVERIFY2(std::abs(toneIn(heard, kAmplitude / 2).peak - kAmplitude) <= kAmplitude / 30,
            qPrintable(QString::number(toneIn(heard, kAmplitude / 2).peak)));
        QVERIFY2(std::abs(frequencyOf(heard, kAmplitude) - kGreetingHz) <= 10,
            qPrintable(QString::number(frequencyOf(heard, kAmplitude))));
    }

    // A registrar that refuses the line's account: the line window's status bar and the IP
    // phone's dialer say why.
    void aRefusedAccountShowsOnTheLineAndTheDialer()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty())
            QSKIP("sipp is not installed");
        ProgramFolderFixture folder(7);
        createMissingDatabases();
        const quint16 linePort = SipLineSection::freePort();
        const quint16 registrar = SipLineSection::freePort();
        QVERIFY(linePort && registrar);
        QProcess sipp;
        sipp.setProcessChannelMode(QProcess::MergedChannels);
        sipp.start(QStringLiteral("sipp"),
            { QStringLiteral("-sf"), QStringLiteral(PARLOMAX_SIP_SCENARIOS "/register-always-challenged.xml"),
                QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(registrar),
                QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-timeout"), QStringLiteral("20"),
                QStringLiteral("-timeout_error"), QStringLiteral("-nostdin"), QStringLiteral("-nd") });
        QVERIFY(sipp.waitForStarted());
        folder.writeFile(QStringLiteral("telephony.ini"),
            SipLineSection::section(QStringLiteral("Office"), linePort,
                QStringLiteral("registrar=127.0.0.1:%1\nuser=alice\npassword=wrong\n").arg(registrar)));
        QStringList dialStatuses;
        board().setDialerLoaded(true);
        connect(&board(), &ProgramBoard::lineRegistrationChanged, this,
            [&dialStatuses](const QString &failure, int) { dialStatuses.append(failure); });
        const auto restore = qScopeGuard([] { board().setDialerLoaded(false); });
        QVERIFY(Tel::startBackend({ folder.programDir(), 7, false }));
        layOutMessageScript(folder, true);
        BuildPortTable();
        auto window = std::make_unique<ScriptFrm>();
        BoardLine::buildMessageScript(*window);
        // Every text the session gives the third panel: a later report may write it again.
        QStringList thirdPanel;
        connect(
            &window->session(), &LineSession::panelTextChanged, this, [&thirdPanel](int panel, const QString &text) {
                if (panel == 3)
                    thirdPanel.append(text);
            });
        window->Connect_Disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(window->lineControl().isActive(), kWaitMs);
        const QString refused = QStringLiteral("Registration failed: 401 Unauthorized");
        QTRY_VERIFY2_WITH_TIMEOUT(thirdPanel.contains(refused), qPrintable(thirdPanel.join(u'|')), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(dialStatuses.contains(refused), kWaitMs);

        // sipp ends a second after the second challenge, often while the line is still being
        // waited on above: its end is waited for as a state, which it may have reached already.
        QTRY_VERIFY2_WITH_TIMEOUT(sipp.state() == QProcess::NotRunning, "sipp did not end its scenario", 30000);
        QVERIFY2(sipp.exitStatus() == QProcess::NormalExit && sipp.exitCode() == 0, sipp.readAll().constData());
        window->Connect_Disconnect();
    }
};

QTEST_MAIN(TestSipLineCall)
#include "tst_sip_line_call.moc"
