#pragma once
// The sound of a SIP call as 20 ms frames of 16-bit samples, and the mix of its two voices
// that a conversation recording keeps.

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <deque>

namespace Tel {

constexpr int kSipSampleRate = 8000;
constexpr int kSipFrameMs = 20;
constexpr int kSipFrameSamples = kSipSampleRate * kSipFrameMs / 1000;

// A conversation recorded in each voice's own time: what the microphone said, a frame a tick,
// and what was heard, a frame for each the far end sent and the silence its timeline keeps. The
// two meet frame by frame whenever each comes, so neither a late tick nor a burst of packets
// moves one voice against the other or puts silence into either. The voice ahead waits for the
// other up to three seconds, as long as the jitter buffer keeps a late voice's frames; beyond
// that the other said nothing there.
class SipConversationMix {
public:
    using Frame = std::array<qint16, kSipFrameSamples>;
    enum class Voice { Said, Heard };

    // Mixed frames are appended to out.
    void add(Voice voice, const qint16 *frame, QByteArray *out);
    void addHeardSilence(int frames, QByteArray *out);
    // The call ended and both voices are complete: the frames still waiting go out alone.
    void flush(QByteArray *out);
    // The recording stops during the call: what the far end said goes out whole; the
    // microphone's last frames stay out while the far end's of the same time may still be on
    // their way.
    void stop(QByteArray *out);
    void clear();

private:
    static constexpr size_t kMostWaiting = 150;
    // Half a second: the jitter buffer's depth and a busy machine's delays.
    static constexpr size_t kMostInFlight = 25;
    void write(const Frame &frame, QByteArray *out);

    std::deque<Frame> m_waiting; // of one voice, the other's frames not yet come
    Voice m_waitingVoice = Voice::Said;
    // Places the heard voice lags behind what went out, having waited too long: its silence
    // skips them, so the far end's next pause brings it back in step.
    int m_heardSilencePassed = 0;
};

} // namespace Tel
