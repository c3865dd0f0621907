// Recording the dialer's own call on a simulated modem line: the operator names the file, the
// far end speaks, and the call's end leaves the conversation in "recorded calls" at a tenth of
// its level; what a cancelled chooser, a missing call and a line without terminals do.

#include "core/app_state.h"
#include "core/settings.h"
#include "dialer/dialer_form.h"
#include "platform/telephony/sim_driver.h"
#include "support/fixture.h"
#include "telephony/avi_wave.h"
#include "widgets/message_box.h"
#include "widgets/voice_file_form.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QtEndian>

using namespace Tel;

namespace {

const QString kDialerScratch = QStringLiteral("temp/dialer.avi");

// One line of a simulated voice modem, offering terminals or not.
QByteArray modemLine(bool terminals)
{
    return QByteArrayLiteral("[address]\r\nname=Simulated Voice Modem 1\r\nprovider=unimdm.tsp\r\naddresstypes=1\r\n")
        + (terminals ? "terminals=1\r\n" : "terminals=0\r\n");
}

// 16-bit samples, all multiples of ten so that a tenth of each is exact.
QByteArray speech(int samples)
{
    QByteArray bytes(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(((i % 200) - 100) * 150), bytes.data() + 2 * i);
    return bytes;
}

QByteArray tenthOf(const QByteArray &samples)
{
    QByteArray scaled(samples.size(), Qt::Uninitialized);
    for (int i = 0; i + 1 < samples.size(); i += 2)
        qToLittleEndian<qint16>(qint16(qFromLittleEndian<qint16>(samples.constData() + i) / 10), scaled.data() + i);
    return scaled;
}

} // namespace

class TestDialerRecording : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<DialerForm> m_dialer;
    CallPtr m_call;
    int m_choosers = 0;

    DialerForm *open(bool terminals = true)
    {
        m_folder = std::make_unique<ProgramFolderFixture>(11);
        m_folder->writeFile(QStringLiteral("telephony.ini"), modemLine(terminals));
        Settings::write(QStringLiteral("ipdialer"), QStringLiteral("showsetup"), QStringLiteral("1"));
        SimDriver::reset();
        SimDriver::setLogging(true);
        setSimulationSpeed(20);
        m_dialer = std::make_unique<DialerForm>();
        return m_dialer.get();
    }

    // The operator dials the dialer's own call; the far end answers and the record button
    // becomes ready.
    bool placeCall()
    {
        SimDriver::setOutgoingFate(1, SimDriver::Fate::Answer, 500);
        gDialerPort = 1;
        m_dialer->NumberToDial->setPlainText(QStringLiteral("5550188"));
        m_dialer->DialHangupButton->click();
        if (!QTest::qWaitFor([this] { return m_dialer->DialStatus->text() == u"Connected"; }, 10000))
            return false;
        m_call = m_dialer->ownCall().call();
        return m_call && m_dialer->RecordConversationButton->isEnabled() && m_dialer->NrOfCalls == 1;
    }

    // The chooser: a name typed and Ok, or Cancel when the name is empty.
    void nameTheRecording(const QString &name)
    {
        VoiceFileForm::setTestDriver([this, name](VoiceFileForm &chooser) {
            ++m_choosers;
            if (name.isEmpty()) {
                chooser.pressCancel();
                return;
            }
            chooser.typeName(name);
            chooser.pressOk();
        });
    }

    QString tag() const { return m_dialer->RecordConversationButton->property("tag").toString(); }

    // The far end speaks these samples (8 kHz, 16-bit), to their end.
    bool farEndSays(const QByteArray &spoken)
    {
        m_folder->writeFile(
            QStringLiteral("speech.wav"), waveHeader(pcmFormat(1, 8000, 16), quint32(spoken.size())) + spoken);
        qint64 speakingMs = 0;
        return SimDriver::sendFarEndAudio(m_call, m_folder->path(QStringLiteral("speech.wav")), &speakingMs)
            && waitPastTimers(SimDriver::toRealMs(speakingMs));
    }

    // The far end hangs up; the dialer's call handling ends the recording with the call.
    bool farEndHangsUp()
    {
        SimDriver::hangUp(m_call);
        if (!QTest::qWaitFor([this] { return m_call->state() == CS_DISCONNECTED; }, 10000))
            return false;
        m_dialer->endRecordingWithCall();
        return true;
    }

    QByteArray recordedSamples(const QString &name) const
    {
        WaveContents wave;
        if (!readWaveContents(m_folder->path(QStringLiteral("recorded calls/") + name), &wave))
            return {};
        return wave.samples;
    }

private Q_SLOTS:
    void init()
    {
        Msg::Hook::setEnabled(true);
        Msg::Hook::clear();
        m_choosers = 0;
    }

    void cleanup()
    {
        VoiceFileForm::setTestDriver(nullptr);
        m_dialer.reset();
        m_call.reset();
        Msg::Hook::setEnabled(false);
        SimDriver::setLogging(false);
        SimDriver::reset();
        setSimulationSpeed(1);
        m_folder.reset();
    }

    // A click without a call does nothing; during the call the named recording runs, and the
    // far end's hang-up stops it and converts it without a click.
    void theFarEndsHangUpLeavesTheConversation()
    {
        DialerForm *dialer = open();
        nameTheRecording(QStringLiteral("talk1"));
        dialer->RecordConversationButton->setEnabled(true);
        dialer->RecordConversationButton->click();
        QCOMPARE(m_choosers, 0);
        QCOMPARE(tag(), QStringLiteral("stopped"));

        QVERIFY(placeCall());
        dialer->RecordConversationButton->click();
        QCOMPARE(m_choosers, 1);
        QCOMPARE(tag(), QStringLiteral("recording"));
        QCOMPARE(dialer->RecordConversationButton->property("imageKey").toString(), QStringLiteral("stop"));
        QVERIFY(QFile::exists(m_folder->path(QStringLiteral("recorded calls"))));

        const QByteArray spoken = speech(16000); // two seconds
        QVERIFY(farEndSays(spoken));
        QVERIFY(farEndHangsUp());

        QCOMPARE(tag(), QStringLiteral("stopped"));
        QVERIFY(!dialer->RecordConversationButton->isEnabled());
        QVERIFY(!dialer->RecordTerminal);
        const QByteArray recorded = recordedSamples(QStringLiteral("talk1.wav"));
        QVERIFY(recorded.size() >= spoken.size());
        QVERIFY(recorded.indexOf(tenthOf(spoken)) >= 0);
        QCOMPARE(Msg::Hook::shownTexts(), QStringList());
    }

    // A cancelled chooser records nothing; a second recording overwrites the scratch file,
    // never the first recording's wave.
    void aSecondRecordingKeepsTheFirst()
    {
        DialerForm *dialer = open();
        QVERIFY(placeCall());
        nameTheRecording(QString());
        dialer->RecordConversationButton->click();
        QCOMPARE(m_choosers, 1);
        QCOMPARE(tag(), QStringLiteral("stopped"));
        QVERIFY(SimDriver::log().terminals.isEmpty());

        nameTheRecording(QStringLiteral("talk1"));
        dialer->RecordConversationButton->click();
        QVERIFY(waitPastTimers(SimDriver::toRealMs(1000)));
        dialer->RecordConversationButton->click();
        QCOMPARE(tag(), QStringLiteral("stopped"));
        const QByteArray first = m_folder->readFile(QStringLiteral("recorded calls/talk1.wav"));
        QVERIFY(!first.isEmpty());

        // The far end speaks only into the second recording: what it holds tells the two apart
        // however many ticks a busy machine let each one have.
        nameTheRecording(QStringLiteral("talk2"));
        dialer->RecordConversationButton->click();
        QCOMPARE(tag(), QStringLiteral("recording"));
        // The line writes the new recording as it goes: its file holds nothing of the first.
        QVERIFY(m_folder->readFile(kDialerScratch).size() < first.size());
        const QByteArray spoken = speech(8000); // one second
        QVERIFY(farEndSays(spoken));
        dialer->RecordConversationButton->click();
        QCOMPARE(m_folder->readFile(QStringLiteral("recorded calls/talk1.wav")), first);
        QVERIFY(recordedSamples(QStringLiteral("talk2.wav")).indexOf(tenthOf(spoken)) >= 0);
        QCOMPARE(recordedSamples(QStringLiteral("talk1.wav")).indexOf(tenthOf(spoken)), -1);
    }

    // A call that ends while the chooser is open is not recorded.
    void aCallEndedWhileNamingRecordsNothing()
    {
        DialerForm *dialer = open();
        QVERIFY(placeCall());
        bool ended = false;
        VoiceFileForm::setTestDriver([this, &ended](VoiceFileForm &chooser) {
            m_call->disconnect(DC_NORMAL);
            ended = QTest::qWaitFor([this] { return m_call->state() == CS_DISCONNECTED; }, 10000);
            chooser.typeName(QStringLiteral("talk1"));
            chooser.pressOk();
        });
        dialer->RecordConversationButton->click();
        QVERIFY(ended);
        QCOMPARE(tag(), QStringLiteral("stopped"));
        QVERIFY(!dialer->RecordTerminal);
        QVERIFY(SimDriver::log().terminals.isEmpty());
        QCOMPARE(Msg::Hook::shownTexts(), QStringList());
    }

    // A line whose call refuses the recording terminal says so, and the button stays ready.
    void aLineWithoutTerminalsSaysSo()
    {
        DialerForm *dialer = open(false);
        QVERIFY(placeCall());
        nameTheRecording(QStringLiteral("talk1"));
        dialer->RecordConversationButton->click();
        QCOMPARE(m_choosers, 1);
        QCOMPARE(Msg::Hook::shownTexts(), QStringList { "The conversation cannot be recorded on this line." });
        QCOMPARE(tag(), QStringLiteral("stopped"));
        QVERIFY(!dialer->RecordTerminal);
    }
};

QTEST_MAIN(TestDialerRecording)
#include "tst_dialer_recording.moc"
