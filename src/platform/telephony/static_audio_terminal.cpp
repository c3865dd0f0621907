/*
 * Holds the volume level of one direction and passes it to the endpoint of the joined call; while
 * none is joined the level is only stored, and join() applies it.
 */
#include "platform/telephony/static_audio_terminal.h"

#include "platform/audio/call_audio.h"

namespace Tel {

// Levels reach the endpoint unscaled, so both ranges must end at the same maximum.
static_assert(Terminal::kMaxVolume == Audio::kMaxCallVolume);

StaticAudioTerminal::StaticAudioTerminal(int direction)
    : m_direction(direction)
{
}

QString StaticAudioTerminal::terminalClass() const
{
    return QString::fromLatin1(kStaticAudioTerminalClass);
}

QString StaticAudioTerminal::name() const
{
    return m_direction == TD_RENDER ? QStringLiteral("Speaker") : QStringLiteral("Microphone");
}

int StaticAudioTerminal::setVolume(int volume)
{
    // 65535 is accepted; 65536 is refused and the old level stays.
    if (volume < 0 || volume > kMaxVolume)
        return E_INVALIDARG;
    m_volume = volume;
    applyVolume();
    return S_OK;
}

void StaticAudioTerminal::join(const std::shared_ptr<Audio::CallEndpoint> &endpoint)
{
    m_endpoint = endpoint;
    applyVolume();
}

void StaticAudioTerminal::applyVolume()
{
    if (!m_endpoint)
        return;
    if (m_direction == TD_RENDER)
        m_endpoint->setSpeakerVolume(m_volume);
    else
        m_endpoint->setMicrophoneVolume(m_volume);
}

} // namespace Tel
