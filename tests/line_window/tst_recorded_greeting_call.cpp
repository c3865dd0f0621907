// The greeting recorded at the desk is what the next caller hears: mailbox 205's greeting is
// recorded in the greeting editor and saved, then a caller rings Board A and leaves a message
// in 205 after the greeting.

#include "support/board_line.h"

#include "core/wave_header.h"
#include "line_window/line_window.h"
#include "messages/windows/greeting_recording.h"
#include "messages/windows/recorder_interface_form.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/null_device.h"
#include "platform/audio/wave_device.h"
#include "platform/telephony/sim_driver.h"
#include "script/action_types.h"
#include "widgets/message_box.h"

#include <QApplication>
#include <QTest>

using Tel::SimDriver;

class TestRecordedGreetingCall : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Audio::NullDevice::setRecordingInput({}); }

    void theCallerHearsTheGreetingRecordedAtTheDesk()
    {
        BoardLine::Line line;
        ProgramFolderFixture &folder = line.folder();
        const std::string format = Wave::pcmFormat(1, 8000, 16);
        folder.writeFile(QStringLiteral("sysvox/base.wav"), QByteArray::fromStdString(Wave::header(format, 0)));
        // Two seconds of a tone at 8000 Hz 16-bit mono.
        const QByteArray tone = BoardLine::toneSamples(32000);
        folder.writeFile(QStringLiteral("tone.wav"), QByteArray::fromStdString(Wave::header(format, 32000)) + tone);
        Audio::setNullDevice(true);
        Audio::NullDevice::setRecordingInput(folder.path(QStringLiteral("tone.wav")));

        // At the desk: the mailbox window's Record Greeting, Record, Stop, Exit and Yes.
        recorderinterfaceform::setTestDriver([](recorderinterfaceform &editor) {
            editor.menuditrecord->trigger();
            QTRY_VERIFY(editor.MMControl1->positionMs() >= 2000);
            editor.menueditstop->trigger();
            editor.menufileexit->trigger();
        });
        Msg::Hook::setNextAnswer(Msg::Yes);
        recordMailboxGreeting(QStringLiteral("205"), nullptr);
        recorderinterfaceform::setTestDriver(nullptr);
        const QByteArray greeting = folder.readFile(QStringLiteral("uservox/grt205.wav"));
        QVERIFY(greeting.mid(Wave::kHeaderBytes).startsWith(tone));

        // The message action plays the mailbox greeting first.
        ScriptModel &script = line.window().script();
        for (int i = 1; i < script.Actions.count(); ++i) {
            if (script.Actions[i].Type == ActionLeaveMessage)
                script.Actions[i].Param[1] = QStringLiteral("yes");
        }
        QVERIFY(line.activate());
        SimDriver::clearLog();
        BoardLine::Caller caller;
        QVERIFY(caller.ring(QStringLiteral("5550123")));
        QTRY_VERIFY_WITH_TIMEOUT(caller.hasSpoken(), 20000);
        caller.hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(line.status(), QStringLiteral("Status: Waiting for Incoming Call"), 10000);

        QStringList played;
        bool heard = false;
        for (const SimDriver::PlayedFile &prompt : SimDriver::log().played) {
            played << prompt.path;
            // The line plays its own copy of the prompt, with a little lead-in silence.
            heard = heard || prompt.bytes.mid(Wave::kHeaderBytes).endsWith(greeting.mid(Wave::kHeaderBytes));
        }
        QVERIFY2(heard, qPrintable(played.join(u'|')));
    }
};

QTEST_MAIN(TestRecordedGreetingCall)
#include "tst_recorded_greeting_call.moc"
