#pragma once
// A made-up room for the echo canceller of a SIP call, for its tests and its benchmark: what
// the call's speaker plays comes back into its microphone 50 ms later at half its level, over
// the near talker's own voice; and a far end whose voice is as broad as speech.

#include "platform/audio/call_audio.h"
#include "platform/telephony/sip/sip_media.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <functional>

namespace EchoRoom {

using Frame = std::array<qint16, Tel::kSipFrameSamples>;

class Room final : public Audio::CallEndpoint {
public:
    static constexpr int kEchoDelayMs = 50;

    explicit Room(std::function<qint16(int)> nearVoice = [](int) { return qint16(0); })
        : m_nearVoice(std::move(nearVoice))
        , m_echo(size_t(Tel::kSipSampleRate * kEchoDelayMs / 1000), 0)
    {
    }
    void close() override { }
    // The echo alone in the microphone's last frame.
    Frame lastEcho {};

protected:
    void readMicrophone(qint16 *frame) override
    {
        for (int i = 0; i < Tel::kSipFrameSamples; ++i) {
            lastEcho[size_t(i)] = qint16(m_echo.front() / 2);
            m_echo.pop_front();
            frame[i] = qint16(std::clamp(lastEcho[size_t(i)] + int(m_nearVoice(m_said++)), -32768, 32767));
        }
    }
    void playSpeaker(const qint16 *frame) override
    {
        m_echo.insert(m_echo.end(), frame, frame + Tel::kSipFrameSamples);
    }

private:
    std::function<qint16(int)> m_nearVoice;
    std::deque<qint16> m_echo;
    int m_said = 0;
};

// Noise with its highs taken down a little, the same on every run.
class FarVoice {
public:
    Frame next()
    {
        Frame frame;
        for (qint16 &sample : frame) {
            m_seed = m_seed * 1664525u + 1013904223u;
            m_last = (m_last + int(m_seed >> 16) - 32768) / 2;
            sample = qint16(m_last / 4);
        }
        return frame;
    }

private:
    quint32 m_seed = 12345;
    int m_last = 0;
};

inline double energyOf(const Frame &frame)
{
    double sum = 0;
    for (const qint16 sample : frame)
        sum += double(sample) * sample;
    return sum;
}

// The far end talks into the room through the call's sound for the seconds given, one frame
// each way at a time as the call's pacer runs them; how far below the room's echo what the
// call sent was over the last two seconds, in dB (1000 when it sent nothing at all).
inline double echoReductionDb(Tel::SipAudio &audio, Room &room, int seconds)
{
    FarVoice far;
    double echo = 0;
    double sent = 0;
    const int frames = seconds * 1000 / Tel::kSipFrameMs;
    for (int frame = 0; frame < frames; ++frame) {
        Frame out;
        audio.nextFrame(out.data());
        const Frame heard = far.next();
        audio.hear(heard.data());
        if (frame >= frames - 2 * 1000 / Tel::kSipFrameMs) {
            echo += energyOf(room.lastEcho);
            sent += energyOf(out);
        }
    }
    return sent > 0 ? 10 * std::log10(echo / sent) : 1000.0;
}

} // namespace EchoRoom
