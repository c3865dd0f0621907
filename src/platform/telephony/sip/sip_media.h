#pragma once
// The sound of a SIP call: G.711 frames over RTP, paced by the agent's timer, the far end's
// packets through a jitter buffer. The call's terminals reach it through SipAudio, which the
// program's thread and the agent's share; SipRtp lives in the agent's thread only.

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <mutex>

struct sa;

namespace Audio {
class CallEndpoint;
}

namespace Tel {

constexpr int kSipSampleRate = 8000;
constexpr int kSipFrameMs = 20;
constexpr int kSipFrameSamples = kSipSampleRate * kSipFrameMs / 1000;
// The longest way round the room the echo canceller follows.
constexpr int kSipEchoTailMs = 200;

class EchoCanceller;

class SipAudio {
public:
    enum class Note { PlayedOut, Heard, Key, KeysSent };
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
    // While on, the far end's voice that the room carries from the speaker back into the
    // microphone is taken out of the microphone's frames before they are sent.
    void setEchoCancellation(bool on);
    // The sound card's endpoint the call is joined to: its microphone is sent while no file
    // plays, its speaker plays what is heard. A null endpoint leaves it.
    void setEndpoint(std::shared_ptr<Audio::CallEndpoint> endpoint, bool microphone, bool speaker);

    // The agent's thread.
    void nextFrame(qint16 *frame);
    void hear(const qint16 *frame);
    void key(char key) { m_notify(Note::Key, key); }
    void keysSent() { m_notify(Note::KeysSent, 0); }

private:
    using Frame = std::array<qint16, kSipFrameSamples>;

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
    Frame m_said {}; // this frame's time: what the microphone sent, mixed with what is heard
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
    // The descriptions agreed: frames of the codec go to the address the far end named until
    // its first packet from there or from the dialog's address (signalling) shows where it
    // really is; from then on they go there and only packets from there are heard.
    void start(
        const struct sa &peer, const struct sa &rtcpPeer, const struct sa &signalling, int payload, int keysPayload);
    // Where the learned address and the like are told, in the agent's thread.
    void traceWith(std::function<void(const QString &)> trace);
    // Packets dropped for coming from elsewhere than the far end.
    quint64 droppedPackets() const;
    // Sends the keys as telephone-events, a "," as a pause; the audio hears KeysSent after.
    void sendKeys(const QByteArray &keys);
    // After start(), one 20 ms frame each way: the next frame goes out, and the audio hears
    // the next one from the jitter buffer. The pacer runs it every 20 ms.
    void exchangeFrame();

private:
    struct Private;
    explicit SipRtp(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace Tel
