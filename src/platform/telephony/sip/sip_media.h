#pragma once
// The sound of a SIP call: G.711 frames over RTP, paced by the agent's timer, the far end's
// packets through a jitter buffer. The call's terminals reach it through SipAudio, which the
// program's thread and the agent's share; SipRtp lives in the agent's thread only.

#include "platform/telephony/sip/sip_conversation_mix.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct jbuf;
struct mbuf;
struct rtcp_msg;
struct rtp_header;
struct rtp_sock;
struct sa;
struct g711_state_s;

namespace Audio {
class CallEndpoint;
}

namespace Fax {
class Endpoint;
}

namespace Tel {

// The longest way round the room the echo canceller follows.
constexpr int kSipEchoTailMs = 200;

// A call's media socket on an even port of the line's range, with RTCP on the next one when
// asked (the next port is held either way), on the IPv4 address given or on every one (0).
// Every stream of a call opens its socket here.
int listenInPortRange(struct rtp_sock **socket, quint16 firstPort, quint16 lastPort, quint32 localIpv4, bool rtcp,
    void (*onPacket)(const struct sa *, const struct rtp_header *, struct mbuf *, void *),
    void (*onRtcp)(const struct sa *, struct rtcp_msg *, void *), void *arg);

class EchoCanceller;
class FaxToneWatch;
class SipSoundKeys;

class SipAudio {
public:
    // FaxTone: a calling fax's tone was heard; AnswerTone: a fax answered (its CED or preamble).
    enum class Note { PlayedOut, Heard, Key, KeysSent, FaxTone, AnswerTone };
    // Called in the agent's thread, never under the audio's lock; Key carries the key.
    using Notifier = std::function<void(Note, char)>;
    // What a recording keeps: what the line hears, or the conversation: what the microphone
    // says and what the line hears, mixed frame by frame. What the line plays (a greeting, the
    // beep before a message) is the system's own and stays out of either.
    enum class Recording { Off, Heard, Conversation };
    explicit SipAudio(Notifier notify);
    ~SipAudio();

    // The program's thread. Samples are 16-bit mono at 8000 Hz; they are sent in place of
    // silence until they run out.
    void play(const QByteArray &samples);
    void stopPlaying();
    void setRecording(Recording what);
    // What was recorded since the last call.
    QByteArray takeHeard();
    // The recording stops: what it still holds, after which it is off.
    QByteArray stopRecording();
    // While on, the far end's voice that the room carries from the speaker back into the
    // microphone is taken out of the microphone's frames before they are sent.
    void setEchoCancellation(bool on);
    // The sound card's endpoint the call is joined to: its microphone is sent while no file
    // plays, its speaker plays what is heard. A null endpoint leaves it.
    void setEndpoint(std::shared_ptr<Audio::CallEndpoint> endpoint, bool microphone, bool speaker);
    // What the line hears is listened to while asked, each for its note, once a watch: for the
    // tone of a fax machine that calls, for a fax answering, and for keys pressed in the sound
    // (as a phone or provider sends them that offers no telephone-events): those only until the
    // far end's first telephone-event, so no key is heard twice.
    void setFaxToneWatch(bool on);
    void setAnswerToneWatch(bool on);
    void setKeyWatch(bool on);
    // What carries a fax on the call's G.711: the block it sends each tick, and the one it hears
    // (silence where a frame went missing).
    struct FaxBlocks {
        std::function<void(qint16 *)> transmit;
        std::function<void(const qint16 *)> receive;
    };
    // While a fax is carried it alone is sent and heard: no file, microphone, speaker, recording,
    // echo canceller or key listener, and the far end's frames come at a fixed delay
    // (SipFixedPlayout). Null lets go; it returns once the agent's thread has done with the fax
    // before.
    void carryFax(Fax::Endpoint *endpoint);
    void carryFax(FaxBlocks blocks);

    // The agent's thread. A frame the far end sent, after the silent frames its timeline skipped
    // there (recorded; the speaker plays silence by itself while nothing comes); or a tick that
    // found none.
    void nextFrame(qint16 *frame);
    void hear(const qint16 *frame, int silenceBefore = 0);
    void hearNothing();
    bool carriesFax();
    // The call's stream ended and every frame it brought was heard: a conversation recording
    // writes what it still held of either voice. Until then a recording stopped ends where
    // both voices are known.
    void streamEnded();
    // A key the far end sent as a telephone-event; keys are no longer listened for in the sound.
    void key(char key);
    void keysSent() { m_notify(Note::KeysSent, 0); }

private:
    using Frame = std::array<qint16, kSipFrameSamples>;
    // What the listeners heard in a frame, told once the lock is let go.
    struct Overheard {
        bool faxTone = false;
        bool answerTone = false;
        QByteArray keys;
    };

    // Under the lock: the frame and the silence before it go to the listeners switched on.
    void listen(const qint16 *frame, int silenceBefore, Overheard *overheard);
    void listenTo(const qint16 *frame, Overheard *overheard);
    void tell(const Overheard &overheard);
    // Under the lock: what the voice path does with a heard frame; whether a Heard note is due.
    bool keepHeard(const qint16 *frame, int silenceBefore);
    // Under the lock: the speaker and a recording of the line get the frame.
    void keep(const qint16 *frame);
    void recordSilence(int frames);
    // Under the lock: whether a Heard note is due, the recording having grown from its size before.
    bool noteRecorded(qsizetype before);

    std::mutex m_mutex;
    Notifier m_notify;
    QByteArray m_playing;
    qsizetype m_playedBytes = 0;
    Recording m_recording = Recording::Off;
    QByteArray m_heard;
    bool m_heardNoted = false; // a Heard note is on its way and not yet taken
    std::shared_ptr<Audio::CallEndpoint> m_endpoint;
    bool m_microphone = false;
    bool m_speaker = false;
    std::unique_ptr<EchoCanceller> m_canceller; // made when first switched on
    bool m_cancelling = false;
    Frame m_played {}; // the speaker's last frame: the echo canceller's reference
    SipConversationMix m_conversation;
    std::unique_ptr<FaxToneWatch> m_faxToneWatch; // while watched for, until heard
    std::unique_ptr<FaxToneWatch> m_answerToneWatch;
    std::unique_ptr<SipSoundKeys> m_soundKeys; // while keys are listened for in the sound
    bool m_keysAsEvents = false; // a telephone-event came
    FaxBlocks m_fax; // while a fax is carried
};

// The far end's frames while the call carries a fax: a modem's signal survives a lost frame
// as silence in its place, but not a frame played late, early or twice. Each frame has its
// place on the stream's timeline by its timestamp; the first tick with frames sets the delay,
// at least kDelayFrames behind the newest that came, and each tick plays the next place, the
// frame or silence. A frame that comes after its place was played is turned away; nothing is
// dropped or added to catch up. A timestamp far off either way starts the timeline again.
class SipFixedPlayout {
public:
    using Samples = std::array<qint16, kSipFrameSamples>;
    // Deep enough for 40 ms of jitter: a frame that comes up to 60 ms late is played in place.
    static constexpr int kDelayFrames = 3;

    // False for a frame whose place has been played or that came twice.
    bool put(uint32_t timestamp, const Samples &samples);
    // A tick: the next place's frame, silence where none came.
    void take(qint16 *samples);
    // Frames that came and wait for their place.
    bool holdsFrames() const;

private:
    // Three seconds: a timestamp further off is a new timeline, not a late or early frame.
    static constexpr int kMostOff = 150;
    std::optional<uint32_t> m_next; // the timestamp of the place the next tick plays
    bool m_started = false; // a tick has played a place
    std::deque<std::optional<Samples>> m_ahead; // from m_next on
};

// Which ticks of the pacer that found no frame were silence. A tick finds the jitter buffer
// empty when a packet was lost or the far end paused, but also when this thread woke late and
// the far end's packets still wait to be read, or the far end sent late: what a message
// records is no real time, so it waits for the frames to tell, and keeps silence only where
// the far end's timeline skipped (sequence numbers missing, or timestamps that jump over a
// pause, whether or not the marker bit starts the talkspurt after it), as long as it skipped
// and no longer than the ticks that went without. Where every packet came, neither a late tick
// nor a timestamp stamped a little late is a hole.
class SipHeardTimeline {
public:
    struct Frame {
        uint16_t sequence = 0;
        uint32_t timestamp = 0;
        bool marker = false;
    };
    // A tick found no frame.
    void missed();
    // A frame comes, one beyond the tick's own if extra (the buffer makes up for a late tick):
    // the silent frames to keep before it.
    int arrived(const Frame &frame, bool extra);

private:
    // An hour of ticks: more is not told apart.
    static constexpr int kMostOwed = 180000;
    // Frames a sender's timestamps may jump, in order and unmarked, without a pause: one that
    // stamps from its clock and woke late. A longer jump is a pause, marker bit or not.
    static constexpr int kLongestStampSlip = 10;
    bool m_started = false;
    uint16_t m_nextSequence = 0;
    uint32_t m_next = 0; // the timestamp of the frame after the last one
    int m_owed = 0; // ticks without a frame, not yet made up by a frame or kept as silence
};

// The far end's frames on their way from the socket to the call's audio: a jitter buffer in
// front, one frame out each tick of the pacer. The agent's thread only.
class SipPlayout {
public:
    using Trace = std::function<void(const QString &)>;
    struct Packet {
        uint32_t ssrc = 0;
        SipHeardTimeline::Frame frame;
    };

    explicit SipPlayout(std::shared_ptr<SipAudio> audio);
    ~SipPlayout();
    SipPlayout(const SipPlayout &) = delete;
    SipPlayout &operator=(const SipPlayout &) = delete;

    bool isValid() const { return m_jitter != nullptr; }
    void carry(std::shared_ptr<SipAudio> audio) { m_audio = std::move(audio); }
    void setTrace(Trace trace) { m_trace = std::move(trace); }
    // The codec's law: A-law for true, mu-law otherwise.
    void setLaw(bool aLaw);
    // A packet of the codec; one of another SSRC starts a new stream, and so do two in a row
    // far behind what the stream had reached (a sender that started its numbers again).
    void put(const Packet &packet, const uint8_t *payload, size_t length);
    // A tick: the audio hears the next frame, after the silence the timeline keeps.
    void tick();
    // The stream ends here and whatever comes next is a new one, heard from its first packet
    // whatever its numbers: the far source or the description changed. The frames held of the
    // stream before are heard now.
    void restart();
    // The call ends: every frame the buffer holds is heard now.
    void drain();
    // Packets the buffer turned away: behind what it played, twice, or pushed out when full.
    quint64 turnedAway() const { return m_turnedAway; }

private:
    // While the audio carries a fax the frames go through a fixed playout: those the jitter
    // buffer held go on in their places when it starts, and what it holds when the fax ends is
    // heard before the voice goes on.
    void tickFax();
    void startFax();
    void endFax();
    void putFixed(const Packet &packet, const uint8_t *payload, size_t length);
    void dropFarBehind();
    // jbuf_put's outcome: 0, EALREADY for a packet it holds or played, another error for
    // one behind what it played; kNoMemory when no frame could be made.
    int putInBuffer(const Packet &packet, const uint8_t *payload, size_t length);
    // A packet the buffer had moved past: held when it lies far behind, since the next one
    // tells whether the stream started its numbers again.
    bool holdFarBehind(const Packet &packet, const uint8_t *payload, size_t length);
    bool restartsBehind(const Packet &packet) const;
    bool takeFrame(qint16 *samples, SipHeardTimeline::Frame *frame);
    bool frameIsDue() const;
    void turnAway(uint16_t sequence, const char *why);

    std::shared_ptr<SipAudio> m_audio;
    struct jbuf *m_jitter = nullptr;
    uint32_t m_held = 0; // frames in the jitter buffer
    uint32_t m_quietTicks = 0; // ticks since the last packet came, counted up to the depth
    struct g711_state_s *m_decoder = nullptr;
    SipHeardTimeline m_timeline;
    bool m_streaming = false; // a packet of the stream's SSRC came
    uint32_t m_ssrc = 0;
    uint16_t m_lastSequence = 0; // of the last packet the buffer took
    struct FarBehind {
        Packet packet;
        QByteArray payload;
    };
    std::optional<FarBehind> m_farBehind;
    quint64 m_turnedAway = 0;
    bool m_turningAway = false; // the last packet was turned away: told already
    Trace m_trace;
    std::unique_ptr<SipFixedPlayout> m_fixed; // while a fax is carried
};

class SipRtp {
public:
    // Listens on an even port of the range, on the IPv4 address given or on every one (0);
    // nullptr when none is free. A port opened ahead of its call (without audio) hears
    // nothing until carry() and start().
    static std::unique_ptr<SipRtp> open(
        quint16 firstPort, quint16 lastPort, std::shared_ptr<SipAudio> audio = nullptr, quint32 localIpv4 = 0);
    // The call's audio, for a port opened ahead; before start().
    void carry(std::shared_ptr<SipAudio> audio);
    ~SipRtp();
    SipRtp(const SipRtp &) = delete;
    SipRtp &operator=(const SipRtp &) = delete;

    quint16 port() const;
    // The descriptions agreed (at the call's start and at each re-INVITE): frames of the codec
    // go to the address the far end named, or to the source learned as SipFarSource tells,
    // and only packets from that source are heard. Nothing is sent while the far end does not
    // take sound (it holds the call, or only sends: !sends).
    void start(const struct sa &peer, const struct sa &rtcpPeer, int payload, int keysPayload, bool sends = true);
    // The hosts the call's signalling comes from, whose sources are preferred (SipFarSource).
    void setCallHosts(const std::vector<struct sa> &hosts);
    // Where the learned address and the like are told, in the agent's thread.
    void traceWith(std::function<void(const QString &)> trace);
    // Packets dropped for coming from elsewhere than the far end.
    quint64 droppedPackets() const;
    // The far end's packets the jitter buffer turned away.
    quint64 turnedAwayPackets() const;
    // Sends the keys as telephone-events, a "," as a pause; the audio hears KeysSent after.
    void sendKeys(const QByteArray &keys);
    // After start(), one 20 ms frame each way: the next frame goes out, and the audio hears
    // the next one from the jitter buffer. The pacer runs it every 20 ms.
    void exchangeFrame();
    // The call ends: what the far end sent before is heard, the packets still waiting at the
    // socket and every frame the jitter buffer holds; nothing more is sent or heard.
    void finish();

private:
    struct Private;
    explicit SipRtp(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace Tel
