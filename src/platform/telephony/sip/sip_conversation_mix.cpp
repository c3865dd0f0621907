/*
 * Pairs two voices by order of arrival, not by clock. The queue holds frames of one voice at a
 * time: a frame of the other is summed with the oldest and goes out, while one of the same voice
 * joins the end.
 */
#include "platform/telephony/sip/sip_conversation_mix.h"

#include <algorithm>
#include <cstring>

namespace Tel {

namespace {

constexpr int kFrameBytes = kSipFrameSamples * int(sizeof(qint16));

// Two voices in one frame: their sum, held to the sample range.
void mixFrameInto(qint16 *frame, const qint16 *other)
{
    // Summed as int and clamped: 30000 + 10000 gives 32767 instead of wrapping to a negative
    // sample.
    for (int i = 0; i < kSipFrameSamples; ++i)
        frame[i] = qint16(std::clamp(int(frame[i]) + int(other[i]), -32768, 32767));
}

} // namespace

void SipConversationMix::add(Voice voice, const qint16 *frame, QByteArray *out)
{
    if (!m_waiting.empty() && m_waitingVoice != voice) {
        Frame both = m_waiting.front();
        m_waiting.pop_front();
        mixFrameInto(both.data(), frame);
        write(both, out);
        return;
    }
    m_waitingVoice = voice;
    std::memcpy(m_waiting.emplace_back().data(), frame, kFrameBytes);
    if (m_waiting.size() <= kMostWaiting)
        return;
    // The 151st waiting frame pushes the oldest out alone.
    write(m_waiting.front(), out);
    m_waiting.pop_front();
    if (voice == Voice::Said)
        ++m_heardSilencePassed;
}

void SipConversationMix::addHeardSilence(int frames, QByteArray *out)
{
    // With 2 places passed, 5 silent frames add only 3 and leave the count at 0.
    const int passed = std::min(frames, m_heardSilencePassed);
    m_heardSilencePassed -= passed;
    const Frame silence {};
    for (int i = passed; i < frames; ++i)
        add(Voice::Heard, silence.data(), out);
}

void SipConversationMix::flush(QByteArray *out)
{
    for (const Frame &frame : m_waiting)
        write(frame, out);
    clear();
}

void SipConversationMix::stop(QByteArray *out)
{
    // Of 30 waiting microphone frames the oldest 5 go out; of 10, none does.
    if (m_waitingVoice == Voice::Said)
        m_waiting.resize(m_waiting.size() - std::min(m_waiting.size(), kMostInFlight));
    flush(out);
}

void SipConversationMix::clear()
{
    m_waiting.clear();
    m_heardSilencePassed = 0;
}

void SipConversationMix::write(const Frame &frame, QByteArray *out)
{
    out->append(reinterpret_cast<const char *>(frame.data()), kFrameBytes);
}

} // namespace Tel
