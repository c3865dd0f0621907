// The sound of one SIP call, driven frame by frame as its RTP pacer drives it: the echo
// canceller in a made-up room whose microphone hears the speaker again, what a recording
// of the line or of the conversation keeps, and how the far end's packets come out of the
// jitter buffer when this thread ticks late.

#include "platform/telephony/sip/sip_media.h"
#include "support/echo_room.h"

#include <QRegularExpression>
#include <QTest>

#include <cmath>

using namespace Tel;
using EchoRoom::Frame;

namespace {

// A loud mu-law sample, the same all through each frame the far end sends, and what it decodes to.
constexpr uint8_t kLoudUlaw = 0xa0;
constexpr qint16 loud = 7932;

std::shared_ptr<SipAudio> newAudio()
{
    return std::make_shared<SipAudio>([](SipAudio::Note, char) {});
}

QByteArray bytesOf(const Frame &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.data()), kSipFrameSamples * 2);
}

// The far end's packets and this thread's ticks, in the order the thread sees them: 'p' a
// packet is read, 'l' a packet was lost on the way, 'd' the packet before comes again, 't' the
// pacer ticks, 'q' the far end leaves a frame unsent in a pause (the next packet marks the
// talkspurt), 'u' the same without marking the talkspurt (the bit is only a SHOULD), 'j' the
// far end's clock moves a frame on while its packets keep their numbers (a sender that stamped
// a packet late), 'n' a new stream starts, with another SSRC and lower
// numbers; "20pt" is twenty times "pt", and groups are apart by spaces. Each tick sends a frame
// and hears one, as the pacer does. At the end the call ends: the buffer is drained.
class FarEnd {
public:
    explicit FarEnd(std::shared_ptr<SipAudio> audio)
        : m_audio(audio)
        , m_playout(std::move(audio))
    {
    }

    void run(const QString &script)
    {
        runWithoutEnd(script);
        m_playout.drain();
        m_audio->streamEnded();
    }
    void runWithoutEnd(const QString &script)
    {
        for (const QString &group : script.split(u' ')) {
            qsizetype digits = 0;
            while (digits < group.size() && group.at(digits).isDigit())
                ++digits;
            const int times = digits > 0 ? group.left(digits).toInt() : 1;
            for (int i = 0; i < times; ++i) {
                for (const QChar step : group.mid(digits))
                    take(step.toLatin1());
            }
        }
    }
    int sent() const { return m_sent; }
    quint64 turnedAway() const { return m_playout.turnedAway(); }

private:
    void take(char step)
    {
        switch (step) {
        case 't': {
            Frame said;
            m_audio->nextFrame(said.data());
            m_playout.tick();
            return;
        }
        case 'p':
            send(m_sequence, m_timestamp);
            ++m_sent;
            break;
        case 'd':
            send(uint16_t(m_sequence - 1), m_timestamp - kSipFrameSamples);
            return;
        case 'q':
            m_marker = true;
            m_timestamp += kSipFrameSamples;
            return;
        case 'u':
        case 'j':
            m_timestamp += kSipFrameSamples;
            return;
        case 'n':
            ++m_ssrc;
            m_sequence -= 30000;
            m_timestamp -= 7777777;
            return;
        case 'r': // the same stream, its numbers started again
            m_sequence -= 30000;
            m_timestamp -= 7777777;
            return;
        case 'o': // a packet that comes 200 frames late, once
            send(uint16_t(m_sequence - 200), m_timestamp - 200 * kSipFrameSamples);
            return;
        default:
            break;
        }
        ++m_sequence;
        m_timestamp += kSipFrameSamples;
    }

    void send(uint16_t sequence, uint32_t timestamp)
    {
        const QByteArray payload(kSipFrameSamples, char(kLoudUlaw));
        m_playout.put({ m_ssrc, { sequence, timestamp, std::exchange(m_marker, false) } },
            reinterpret_cast<const uint8_t *>(payload.constData()), size_t(payload.size()));
    }

    std::shared_ptr<SipAudio> m_audio;
    SipPlayout m_playout;
    uint32_t m_ssrc = 0x5eed;
    uint16_t m_sequence = 40000;
    uint32_t m_timestamp = 160000;
    bool m_marker = false;
    int m_sent = 0;
};

// A speaker that keeps what it played, and a microphone that says the same sample all through.
class KeepingSpeaker final : public Audio::CallEndpoint {
public:
    explicit KeepingSpeaker(qint16 said = 0)
        : m_said(said)
    {
    }
    void close() override { }
    QByteArray played;

protected:
    void readMicrophone(qint16 *frame) override { std::fill_n(frame, kSipFrameSamples, m_said); }
    void playSpeaker(const qint16 *frame) override
    {
        played.append(reinterpret_cast<const char *>(frame), kSipFrameSamples * qsizetype(sizeof(qint16)));
    }

private:
    qint16 m_said;
};

// A recording as a line of frames, each told by its first sample: 'T' the far end's loud frame,
// 's' silence, 'M' the microphone's sample alone, 'B' both mixed.
QString allFramesOf(const QByteArray &recording, qint16 microphone = 1)
{
    QString frames;
    const auto *samples = reinterpret_cast<const qint16 *>(recording.constData());
    const qsizetype count = recording.size() / qsizetype(sizeof(qint16)) / kSipFrameSamples;
    for (qsizetype frame = 0; frame < count; ++frame) {
        const qint16 *first = samples + frame * kSipFrameSamples;
        const bool even
            = std::all_of(first, first + kSipFrameSamples, [first](qint16 sample) { return sample == *first; });
        if (!even)
            frames += u'?';
        else if (*first == 0)
            frames += u's';
        else if (*first == loud)
            frames += u'T';
        else if (*first == microphone)
            frames += u'M';
        else
            frames += *first == loud + microphone ? u'B' : u'?';
    }
    return frames;
}

// The far end's frames in a recording of the line, from its first to its last: the silence
// before and after is left out.
QString framesOf(const QByteArray &recording)
{
    const QString frames = allFramesOf(recording);
    const qsizetype start = frames.indexOf(u'T');
    return start < 0 ? QString() : frames.mid(start, frames.lastIndexOf(u'T') - start + 1);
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

    // Every frame that came is recorded and played, in its order, whatever the moment this
    // thread ticks: ticks that ran before the waiting packets were read (a busy machine woke the
    // thread late) leave no hole, nor does a far end that sent or stamped a packet late. Silence
    // goes into the recording only where the far end's timeline has it, a lost packet or a
    // pause; the speaker plays silence by itself. A new stream is heard from its first packet
    // whatever its numbers, and what the buffer holds when the call ends follows what came
    // before it. The same for a recording of the line and one of the conversation (a message).
    void framesThatCameAreHeardWhateverTheTick_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("silentFrames");
        QTest::addColumn<int>("turnedAway");
        QTest::newRow("on time") << "20pt" << 0 << 0;
        QTest::newRow("woke 120 ms late, then again") << "20pt 6t 6p 20pt 9t 9p 20pt" << 0 << 0;
        QTest::newRow("woke 400 ms late") << "20pt 20t 20p 40pt" << 0 << 0;
        QTest::newRow("woke 2 s late") << "20pt 10t 100p 100pt" << 0 << 0;
        QTest::newRow("late, and the far end stamped a packet late") << "20pt 3t j 3p 20pt" << 0 << 0;
        QTest::newRow("one packet lost") << "20pt lt 20pt" << 1 << 0;
        QTest::newRow("late and a packet lost meanwhile") << "20pt 5t 2p l 2p 20pt" << 1 << 0;
        // The far end pauses for 1.2 s: kept as long as it was.
        QTest::newRow("a pause") << "20pt 60t 60l 20pt" << 60 << 0;
        QTest::newRow("the far end sent nothing for 1.2 s, then all at once") << "20pt 60t 60p 40pt" << 0 << 0;
        QTest::newRow("a pause the far end sent nothing in") << "20pt 60t 60q 20pt" << 60 << 0;
        QTest::newRow("a pause the far end sent nothing in, its talkspurt unmarked") << "20pt 60t 60u 20pt" << 60 << 0;
        QTest::newRow("late, and the far end's stamps slipped 200 ms") << "20pt 10t 10j 10p 20pt" << 0 << 0;
        QTest::newRow("a new stream with lower numbers") << "50pt n 50pt" << 0 << 0;
        QTest::newRow("late, then a new stream with lower numbers") << "50pt 3t n 3p 50pt" << 0 << 0;
        QTest::newRow("a packet twice") << "20pt d 20pt" << 0 << 1;
        QTest::newRow("the same stream starts its numbers again") << "50pt r 50pt" << 0 << 0;
        QTest::newRow("late, then the same stream starts again") << "50pt 3t r 3p 50pt" << 0 << 0;
        QTest::newRow("a packet far behind, once") << "20pt o 20pt" << 0 << 1;
        QTest::newRow("a packet far behind just before the end") << "20pt o p" << 0 << 1;
        QTest::newRow("the last frames wait in the buffer until the call ends") << "20pt 15t" << 0 << 0;
        QTest::newRow("woke late just before the call ends") << "20pt 5t 5p" << 0 << 0;
        QTest::newRow("ticks bunched after a late wake, then the end") << "20pt 8t 8p 16t 3p" << 0 << 0;
    }
    void framesThatCameAreHeardWhateverTheTick()
    {
        QFETCH(QString, script);
        QFETCH(int, silentFrames);
        QFETCH(int, turnedAway);
        for (const auto what : { SipAudio::Recording::Heard, SipAudio::Recording::Conversation }) {
            auto speaker = std::make_shared<KeepingSpeaker>();
            const auto audio = newAudio();
            audio->setEndpoint(speaker, false, true);
            audio->setRecording(what);
            FarEnd farEnd(audio);
            farEnd.run(script);
            const QString recorded = framesOf(audio->takeHeard());
            const QByteArray told = (QString::number(int(what)) + u' ' + recorded).toUtf8();
            QVERIFY2(recorded.count(u'T') == farEnd.sent(), told.constData());
            QVERIFY2(recorded.count(u's') == silentFrames, told.constData());
            QCOMPARE(farEnd.turnedAway(), quint64(turnedAway));
            // The speaker played the same frames.
            QCOMPARE(framesOf(speaker->played), QString(recorded).remove(u's'));
        }
    }

    // A conversation recording keeps the microphone and the far end in step: once the far end's
    // first frame came, every frame holds both voices however the ticks fell, up to the call's
    // end, where the voice that ran ahead ends the recording alone. A recording stopped during
    // the call keeps all the far end said; the microphone's last half second only where the far
    // end's for that time can no longer be on its way.
    void aConversationKeepsBothVoicesInStepWhateverTheTick_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("callEnds");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("on time") << "50pt" << true << "^B{50}$";
        QTest::newRow("woke late twice") << "20pt 6t 6p 20pt 9t 9p 20pt" << true << "^B{75}$";
        QTest::newRow("woke late before the end") << "40pt 5t 5p" << true << "^B{45}$";
        QTest::newRow("the far end sent late") << "20pt 10t 10p 20pt" << true << "^B{50}$";
        QTest::newRow("the far end stopped before the end") << "40pt 10t" << true << "^B{40}M{10}$";
        QTest::newRow("ticks dropped, the far end's frames went on") << "20pt 20p 20pt" << true << "^B{40}T{20}$";
        QTest::newRow("a lost packet") << "20pt lt 20pt" << true << "^B{20}MB{20}$";
        QTest::newRow("a pause") << "20pt 100t 100q 20pt" << true << "^B{20}M{100}B{20}$";
        // The microphone goes on alone while the far end holds the call; when it speaks again,
        // its pause brings it back in step.
        QTest::newRow("a hold longer than a voice waits") << "20pt 250t 250q 20pt" << true << "^B{18}[BM]{252}B{20}$";
        QTest::newRow("a pause, its talkspurt unmarked") << "20pt 100t 100u 20pt" << true << "^B{20}M{100}B{20}$";
        QTest::newRow("a hold longer than a voice waits, unmarked")
            << "20pt 250t 250u 20pt" << true << "^B{18}[BM]{252}B{20}$";
        QTest::newRow("stopped during the call") << "20pt 6t 6p 20pt" << false << "^B{44}$";
        QTest::newRow("stopped while the far end holds") << "20pt 100t" << false << "^B{18}M{77}$";
        QTest::newRow("stopped once ticks fell behind") << "20pt 20p 20pt" << false << "^B{40}T{18}$";
    }
    void aConversationKeepsBothVoicesInStepWhateverTheTick()
    {
        QFETCH(QString, script);
        QFETCH(bool, callEnds);
        QFETCH(QString, pattern);
        constexpr qint16 microphone = 1000;
        const auto audio = newAudio();
        audio->setEndpoint(std::make_shared<KeepingSpeaker>(microphone), true, false);
        audio->setRecording(SipAudio::Recording::Conversation);
        FarEnd farEnd(audio);
        if (callEnds)
            farEnd.run(script);
        else
            farEnd.runWithoutEnd(script);
        const QString recorded = allFramesOf(audio->stopRecording(), microphone);
        QVERIFY2(QRegularExpression(pattern).match(recorded).hasMatch(), qPrintable(recorded));
    }
};

QTEST_GUILESS_MAIN(TestSipAudio)
#include "tst_sip_audio.moc"
