// The sound of one SIP call, driven frame by frame as its RTP pacer drives it: the echo
// canceller in a made-up room whose microphone hears the speaker again, what a recording
// of the line or of the conversation keeps, how the far end's packets come out of the
// jitter buffer when this thread ticks late, the fax tones and keys heard in the sound, and a
// fax carried on the call's frames.

#include "platform/telephony/sip/sip_media.h"
#include "support/echo_room.h"

#include <QRegularExpression>
#include <QTest>

#include <spandsp.h>

#include <cmath>
#include <map>
#include <vector>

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

using Sound = std::vector<qint16>;

// The far end sends the sound, a frame a tick, mu-law on time; the playout hears it, and at the
// end the call ends.
void sendSound(const std::shared_ptr<SipAudio> &audio, const Sound &sound)
{
    SipPlayout playout(audio);
    uint16_t sequence = 1000;
    for (size_t at = 0; at + kSipFrameSamples <= sound.size(); at += kSipFrameSamples) {
        uint8_t payload[kSipFrameSamples];
        for (int i = 0; i < kSipFrameSamples; ++i)
            payload[i] = linear_to_ulaw(sound[at + size_t(i)]);
        playout.put({ 7, { sequence, uint32_t(sequence) * kSipFrameSamples, false } }, payload, sizeof(payload));
        ++sequence;
        Frame said;
        audio->nextFrame(said.data());
        playout.tick();
    }
    playout.drain();
}

Sound silence(int ms)
{
    return Sound(size_t(ms) * 8, 0);
}

Sound operator+(Sound first, const Sound &second)
{
    first.insert(first.end(), second.cbegin(), second.cend());
    return first;
}

// A calling fax's tone (its cadence, 1100 Hz) or a fax's answer tone (2100 Hz), from spandsp.
Sound connectTone(int tone, int ms)
{
    Sound sound(size_t(ms) * 8);
    modem_connect_tones_tx_state_t *sender = modem_connect_tones_tx_init(nullptr, tone);
    modem_connect_tones_tx(sender, sound.data(), int(sound.size()));
    modem_connect_tones_tx_free(sender);
    return sound;
}

// The flags before a fax's first V.21 message, as a fax that answers without CED sends them.
Sound v21Preamble(int ms)
{
    Sound sound(size_t(ms) * 8);
    int bit = 0;
    fsk_tx_state_t *sender = fsk_tx_init(
        nullptr, &preset_fsk_specs[FSK_V21CH2],
        [](void *user) {
            int &next = *static_cast<int *>(user);
            return (0x7e >> (next++ % 8)) & 1;
        },
        &bit);
    fsk_tx(sender, sound.data(), int(sound.size()));
    fsk_tx_free(sender);
    return sound;
}

// A voice, as near as the tone detectors care: a vowel of harmonics that glides and pauses.
Sound speech(int ms)
{
    Sound sound(size_t(ms) * 8);
    for (size_t i = 0; i < sound.size(); ++i) {
        const double t = double(i) / kSipSampleRate;
        const double pitch = 140 + 40 * std::sin(2 * M_PI * 0.7 * t);
        const double syllable = std::max(0.0, std::sin(2 * M_PI * 3 * t));
        double sample = 0;
        for (int harmonic = 1; harmonic <= 8; ++harmonic)
            sample += std::sin(2 * M_PI * pitch * harmonic * t) / harmonic;
        sound[i] = qint16(std::lround(5000 * syllable * sample));
    }
    return sound;
}

// Keys as a phone sends them in the sound, each pressed for the time given.
Sound keyTones(const char *keys, int pressMs)
{
    dtmf_tx_state_t *sender = dtmf_tx_init(nullptr);
    dtmf_tx_set_timing(sender, pressMs, 60);
    dtmf_tx_put(sender, keys, -1);
    Sound sound;
    int16_t chunk[kSipFrameSamples];
    while (const int made = dtmf_tx(sender, chunk, kSipFrameSamples))
        sound.insert(sound.end(), chunk, chunk + made);
    dtmf_tx_free(sender);
    return sound;
}

// What a call's audio told the program's thread.
struct Notes {
    std::shared_ptr<SipAudio> audio = std::make_shared<SipAudio>([this](SipAudio::Note note, char key) {
        if (note == SipAudio::Note::Key)
            keys += key;
        ++counts[note];
    });
    QString keys;
    std::map<SipAudio::Note, int> counts;
};

// The far end of a fax on the call: frame k (mu-law code k all through, so that what is heard
// tells which frame it was) is sent at tick k and comes as the script says: a digit for the
// ticks it comes late, 'x' for lost. Before each tick come the frames due, the later ones
// first. The fax is carried from one tick to another; the ticks go on a while after the last
// frame, then the call ends.
class FaxFarEnd {
public:
    explicit FaxFarEnd(std::shared_ptr<SipAudio> audio)
        : m_audio(audio)
        , m_playout(std::move(audio))
    {
    }

    void run(const QString &script, int carryFrom, int carryUntil)
    {
        std::multimap<int, int> arrivals; // tick, frame
        for (int frame = 0; frame < script.size(); ++frame) {
            if (script.at(frame) != u'x')
                arrivals.emplace(frame + script.at(frame).digitValue(), frame);
        }
        const int ticks = int(script.size()) + 10;
        for (int tick = 0; tick < ticks; ++tick) {
            if (tick == carryFrom)
                m_audio->carryFax(blocks());
            if (tick == carryUntil)
                m_audio->carryFax(SipAudio::FaxBlocks {});
            const auto [first, last] = arrivals.equal_range(tick);
            for (auto it = std::make_reverse_iterator(last); it != std::make_reverse_iterator(first); ++it)
                send(it->second);
            Frame said;
            m_audio->nextFrame(said.data());
            m_said.append(said[0]);
            m_playout.tick();
        }
        m_playout.drain();
    }

    // The frame a block holds by its first sample; -1 for silence.
    static int frameOf(qint16 sample)
    {
        for (int frame = 0; frame < 127; ++frame) {
            if (ulaw_to_linear(uint8_t(frame)) == sample)
                return frame;
        }
        return -1;
    }

    QList<int> faxHeard; // by tick while carried
    int faxSent = 0;
    const QList<qint16> &said() const { return m_said; }
    quint64 turnedAway() const { return m_playout.turnedAway(); }

private:
    SipAudio::FaxBlocks blocks()
    {
        return { [this](qint16 *block) { std::fill_n(block, kSipFrameSamples, qint16(++faxSent)); },
            [this](const qint16 *block) { faxHeard.append(frameOf(block[0])); } };
    }

    void send(int frame)
    {
        const QByteArray payload(kSipFrameSamples, char(frame));
        m_playout.put({ 0xfa, { uint16_t(500 + frame), uint32_t(9000 + frame * kSipFrameSamples), false } },
            reinterpret_cast<const uint8_t *>(payload.constData()), size_t(payload.size()));
    }

    std::shared_ptr<SipAudio> m_audio;
    SipPlayout m_playout;
    QList<qint16> m_said;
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
        // its pause brings it back in step. The far end's last frames before the pause are
        // heard in their place, not where the pause ends.
        QTest::newRow("a hold longer than a voice waits") << "20pt 250t 250q 20pt" << true << "^B{20}M{250}B{20}$";
        QTest::newRow("a pause, its talkspurt unmarked") << "20pt 100t 100u 20pt" << true << "^B{20}M{100}B{20}$";
        QTest::newRow("a hold longer than a voice waits, unmarked")
            << "20pt 250t 250u 20pt" << true << "^B{20}M{250}B{20}$";
        for (const int seconds : { 1, 4, 10 }) {
            const int frames = seconds * 50;
            for (const char *const talkspurt : { "q", "u" }) {
                QTest::addRow("a pause of %d s, its talkspurt %s", seconds, *talkspurt == 'q' ? "marked" : "unmarked")
                    << QStringLiteral("30pt %1t %1%2 30pt").arg(frames).arg(QLatin1String(talkspurt)) << true
                    << QStringLiteral("^B{30}M{%1}B{30}$").arg(frames);
            }
        }
        QTest::newRow("stopped during the call") << "20pt 6t 6p 20pt" << false << "^B{44}$";
        QTest::newRow("stopped while the far end holds") << "20pt 100t" << false << "^B{20}M{75}$";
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

    // A fax machine's tone in what the line hears is noted once while it is watched for: the
    // calling tone (two of its beeps here) for FaxTone, the answer tone or the V.21 preamble of
    // a fax that answers without it for AnswerTone. A voice or silence is neither.
    void faxTonesAreNotedWhileWatched_data()
    {
        enum Heard { CallingTone, AnswerTone, Preamble, Voice, Silence };
        QTest::addColumn<int>("heard");
        QTest::addColumn<bool>("faxToneWatched");
        QTest::addColumn<bool>("answerToneWatched");
        QTest::addColumn<int>("faxTones");
        QTest::addColumn<int>("answerTones");
        QTest::newRow("calling tone") << int(CallingTone) << true << true << 1 << 0;
        QTest::newRow("calling tone, not watched") << int(CallingTone) << false << true << 0 << 0;
        QTest::newRow("answer tone") << int(AnswerTone) << true << true << 0 << 1;
        QTest::newRow("answer tone, not watched") << int(AnswerTone) << true << false << 0 << 0;
        QTest::newRow("V.21 preamble") << int(Preamble) << false << true << 0 << 1;
        QTest::newRow("V.21 preamble, not watched") << int(Preamble) << true << false << 0 << 0;
        QTest::newRow("voice") << int(Voice) << true << true << 0 << 0;
        QTest::newRow("silence") << int(Silence) << true << true << 0 << 0;
    }
    void faxTonesAreNotedWhileWatched()
    {
        QFETCH(int, heard);
        QFETCH(bool, faxToneWatched);
        QFETCH(bool, answerToneWatched);
        QFETCH(int, faxTones);
        QFETCH(int, answerTones);
        const Sound sounds[] = { connectTone(MODEM_CONNECT_TONES_FAX_CNG, 7000),
            connectTone(MODEM_CONNECT_TONES_FAX_CED, 4000), v21Preamble(1500), speech(6000), silence(6000) };
        Notes notes;
        notes.audio->setFaxToneWatch(faxToneWatched);
        notes.audio->setAnswerToneWatch(answerToneWatched);
        sendSound(notes.audio, silence(500) + sounds[heard] + silence(1000));
        QCOMPARE(notes.counts[SipAudio::Note::FaxTone], faxTones);
        QCOMPARE(notes.counts[SipAudio::Note::AnswerTone], answerTones);
    }

    // Keys pressed in the sound are heard once each, in order, however long each is held, while
    // the call listens for keys; once the far end has sent a key as a telephone-event, it sends
    // them so and the sound is no longer listened to.
    void keysInTheSoundAreHeardOnceEach_data()
    {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<int>("pressMs");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("eventFirst");
        QTest::addColumn<QString>("heard");
        QTest::newRow("pressed briefly") << "159#*0D" << 60 << true << false << "159#*0D";
        QTest::newRow("held long") << "1234" << 700 << true << false << "1234";
        QTest::newRow("the same key twice") << "55" << 80 << true << false << "55";
        QTest::newRow("not listened for") << "123" << 60 << false << false << "";
        QTest::newRow("after a telephone-event") << "123" << 60 << true << true << "7";
    }
    void keysInTheSoundAreHeardOnceEach()
    {
        QFETCH(QString, pressed);
        QFETCH(int, pressMs);
        QFETCH(bool, listening);
        QFETCH(bool, eventFirst);
        QFETCH(QString, heard);
        Notes notes;
        notes.audio->setKeyWatch(listening);
        if (eventFirst)
            notes.audio->key('7');
        notes.audio->setKeyWatch(listening);
        sendSound(notes.audio, silence(200) + keyTones(pressed.toLatin1().constData(), pressMs) + silence(500));
        QCOMPARE(notes.keys, heard);
    }

    // While a fax is carried it hears every frame that came in its place on the far end's
    // timeline, at a delay fixed when it started, however the frames jittered (up to 60 ms late
    // and out of order): a lost frame, or one later than the delay, is silence in its place and
    // nothing moves. The frames before and after it go the voice's way, none twice. What the
    // call sends meanwhile is the fax's, not the file that plays.
    void aCarriedFaxHearsEachFrameInItsPlace_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("carryFrom");
        QTest::addColumn<int>("carryUntil");
        QTest::addColumn<QList<int>>("lost");
        QTest::addColumn<int>("turnedAway");
        const QString onTime(40, u'0');
        const QString jitter = QStringLiteral("0120210012002100102012000210201200120210");
        QTest::newRow("on time") << onTime << 0 << -1 << QList<int> {} << 0;
        QTest::newRow("40 ms of jitter, out of order") << jitter << 0 << -1 << QList<int> {} << 0;
        QTest::newRow("the first frames late") << QStringLiteral("2100") + jitter << 0 << -1 << QList<int> {} << 0;
        QTest::newRow("a lost frame, one 60 ms late")
            << QStringLiteral("0000000000x000003000000000") << 0 << -1 << QList<int> { 10 } << 0;
        QTest::newRow("a frame 80 ms late is too late")
            << QStringLiteral("0000000000400000000000000") << 0 << -1 << QList<int> { 10 } << 1;
        QTest::newRow("carried from the middle of the stream") << jitter << 15 << -1 << QList<int> {} << 0;
        QTest::newRow("carried for a while") << jitter << 10 << 30 << QList<int> {} << 0;
    }
    void aCarriedFaxHearsEachFrameInItsPlace()
    {
        QFETCH(QString, script);
        QFETCH(int, carryFrom);
        QFETCH(int, carryUntil);
        QFETCH(QList<int>, lost);
        QFETCH(int, turnedAway);
        auto speaker = std::make_shared<KeepingSpeaker>(1);
        const auto audio = newAudio();
        audio->setEndpoint(speaker, true, true);
        audio->setEchoCancellation(true);
        audio->setRecording(SipAudio::Recording::Heard);
        audio->play(QByteArray(kSipFrameSamples * 2 * 200, '\x40'));
        FaxFarEnd farEnd(audio);
        farEnd.run(script, carryFrom, carryUntil);

        // The fax heard the frames in their places, after the delay.
        QList<int> placed = farEnd.faxHeard;
        while (!placed.isEmpty() && placed.constFirst() < 0)
            placed.removeFirst();
        while (!placed.isEmpty() && placed.constLast() < 0)
            placed.removeLast();
        QVERIFY(!placed.isEmpty());
        const int first = placed.constFirst();
        for (int place = 0; place < placed.size(); ++place) {
            const int expected = lost.contains(first + place) ? -1 : first + place;
            QVERIFY2(
                placed.at(place) == expected, qPrintable(QStringLiteral("%1 at %2").arg(placed.at(place)).arg(place)));
        }
        if (carryFrom == 0)
            QCOMPARE(farEnd.faxHeard.indexOf(first), first + SipFixedPlayout::kDelayFrames);
        QCOMPARE(farEnd.turnedAway(), quint64(turnedAway));

        // Every frame that came was heard once, by the fax or the voice's way.
        const QByteArray recorded = audio->takeHeard();
        QCOMPARE(speaker->played.size(), recorded.size());
        QList<int> heard = placed;
        for (qsizetype at = 0; at < recorded.size(); at += kSipFrameSamples * 2)
            heard.append(FaxFarEnd::frameOf(*reinterpret_cast<const qint16 *>(recorded.constData() + at)));
        heard.removeAll(-1);
        std::sort(heard.begin(), heard.end());
        QList<int> came;
        for (int frame = 0; frame < script.size(); ++frame) {
            if (!lost.contains(frame))
                came.append(frame);
        }
        QCOMPARE(heard, came);

        // Each tick the fax was carried, the call sent the fax's block.
        const int carriedTicks = (carryUntil < 0 ? int(farEnd.said().size()) : carryUntil) - carryFrom;
        QCOMPARE(farEnd.faxSent, carriedTicks);
        for (int tick = 0; tick < carriedTicks; ++tick)
            QCOMPARE(farEnd.said().at(carryFrom + tick), qint16(tick + 1));
    }
};

QTEST_GUILESS_MAIN(TestSipAudio)
#include "tst_sip_audio.moc"
