// The sound of one SIP call, driven frame by frame as its RTP pacer drives it: the echo
// canceller in a made-up room whose microphone hears the speaker again, and what a recording
// of the line or of the conversation keeps.

#include "platform/telephony/sip/sip_media.h"
#include "support/echo_room.h"

#include <QTest>

#include <cmath>

using namespace Tel;
using EchoRoom::Frame;

namespace {

std::shared_ptr<SipAudio> newAudio()
{
    return std::make_shared<SipAudio>([](SipAudio::Note, char) {});
}

QByteArray bytesOf(const Frame &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.data()), kSipFrameSamples * 2);
}

} // namespace

class TestSipAudio : public QObject {
    Q_OBJECT

private slots:
    // After ten seconds of the far end talking into the room, the canceller has taken the echo
    // at least 20 dB down over the last two; bypassed, the echo goes out as the room made it.
    void theCancellerTakesTheRoomsEchoOut_data()
    {
        QTest::addColumn<bool>("cancelling");
        QTest::addColumn<double>("leastReductionDb");
        QTest::addColumn<double>("mostReductionDb");
        QTest::newRow("on") << true << 20.0 << 1000.0;
        QTest::newRow("bypassed") << false << 0.0 << 0.0;
    }
    void theCancellerTakesTheRoomsEchoOut()
    {
        QFETCH(bool, cancelling);
        QFETCH(double, leastReductionDb);
        QFETCH(double, mostReductionDb);
        auto room = std::make_shared<EchoRoom::Room>();
        const auto audio = newAudio();
        audio->setEndpoint(room, true, true);
        audio->setEchoCancellation(cancelling);
        const double reductionDb = EchoRoom::echoReductionDb(*audio, *room, 10);
        QVERIFY2(reductionDb >= leastReductionDb && reductionDb <= mostReductionDb,
            qPrintable(QString::number(reductionDb)));
    }

    // With the far end silent the canceller leaves the near talker's voice as it is.
    void theNearVoicePassesTheCanceller()
    {
        const auto voice
            = [](int i) { return qint16(std::lround(6000 * std::sin(2 * M_PI * 440 * i / kSipSampleRate))); };
        auto room = std::make_shared<EchoRoom::Room>(voice);
        const auto audio = newAudio();
        audio->setEndpoint(room, true, true);
        audio->setEchoCancellation(true);
        const Frame silence {};
        double spoken = 0;
        double sent = 0;
        for (int frame = 0; frame < 100; ++frame) {
            Frame out;
            audio->nextFrame(out.data());
            audio->hear(silence.data());
            sent += EchoRoom::energyOf(out);
            for (int i = 0; i < kSipFrameSamples; ++i)
                spoken += double(voice(frame * kSipFrameSamples + i)) * voice(frame * kSipFrameSamples + i);
        }
        const double lossDb = 10 * std::log10(spoken / sent);
        QVERIFY2(std::abs(lossDb) < 1, qPrintable(QString::number(lossDb)));
    }

    // A recording of the line keeps what it hears; one of the conversation adds what the
    // microphone says in the same 20 ms, so the two voices keep time in the file. What the line
    // plays itself (a greeting, the beep before a message) stays out of both.
    void aConversationRecordingMixesTheMicrophoneFrameByFrame()
    {
        Frame said;
        Frame heard;
        Frame both;
        for (int i = 0; i < kSipFrameSamples; ++i) {
            said[size_t(i)] = qint16(200 * i);
            heard[size_t(i)] = qint16(i % 2 ? 30000 : -7);
            both[size_t(i)] = qint16(std::clamp(said[size_t(i)] + heard[size_t(i)], -32768, 32767));
        }
        enum class Sender { Microphone, Playback };
        const struct {
            SipAudio::Recording what;
            Sender sender;
            QByteArray kept;
        } cases[] = {
            { SipAudio::Recording::Heard, Sender::Microphone, bytesOf(heard) + bytesOf(heard) },
            { SipAudio::Recording::Conversation, Sender::Microphone, bytesOf(both) + bytesOf(both) },
            { SipAudio::Recording::Conversation, Sender::Playback, bytesOf(heard) + bytesOf(heard) },
            { SipAudio::Recording::Off, Sender::Microphone, QByteArray() },
        };
        for (const auto &each : cases) {
            const auto audio = newAudio();
            // The room's echo comes back 50 ms late, after the two frames.
            auto room = std::make_shared<EchoRoom::Room>([&said](int i) { return said[size_t(i % kSipFrameSamples)]; });
            if (each.sender == Sender::Microphone)
                audio->setEndpoint(room, true, true);
            else
                audio->play(bytesOf(said) + bytesOf(said));
            audio->setRecording(each.what);
            for (int frame = 0; frame < 2; ++frame) {
                Frame out;
                audio->nextFrame(out.data());
                QCOMPARE(out, said);
                audio->hear(heard.data());
            }
            QCOMPARE(audio->takeHeard(), each.kept);
        }
    }
};

QTEST_GUILESS_MAIN(TestSipAudio)
#include "tst_sip_audio.moc"
