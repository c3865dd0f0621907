/*
 * Plays the calling side of a test call. Ringing, speaking and hanging up only start something on
 * the call; the outcome arrives later as telephony events, which onEvent turns into the state the
 * accessors report. The connected state also starts the recording, and speech and keys are refused
 * outside that state.
 */
#include "support/sip_caller.h"

#include "platform/telephony/backend.h"
#include "platform/telephony/sim_media.h"

SipCaller::SipCaller(int address, QString heardPath)
    : m_address(address)
    , m_heardPath(std::move(heardPath))
    , m_tapi(Tel::createTapiObject())
{
    m_tapi->initialize();
    m_tapi->setEventFilter(Tel::TE_CALLSTATE | Tel::TE_FILETERMINAL);
    connect(m_tapi.get(), &Tel::TapiObject::event, this, &SipCaller::onEvent);
}

SipCaller::~SipCaller()
{
    if (m_call && !hasEnded())
        m_call->disconnect(Tel::DC_NORMAL);
    m_tapi->shutdown();
}

bool SipCaller::ring(const QString &destination)
{
    const Tel::AddressPtr address = m_tapi->address(m_address);
    if (!address)
        return false;
    int error = Tel::S_OK;
    // The call is stored before it is connected, so that onEvent can recognise its first state
    // changes; connect(false) does not wait for an answer, so true means only that the call was
    // started.
    m_call = address->createCall(destination, Tel::LINEADDRESSTYPE_IPADDRESS, Tel::TAPIMEDIATYPE_AUDIO, &error);
    return m_call && error == Tel::S_OK && m_call->connect(false) == Tel::S_OK;
}

void SipCaller::onEvent(quint32 code, const Tel::Event &event)
{
    if (!m_call || event.call != m_call)
        return;
    if (code == Tel::TE_CALLSTATE) {
        m_state = event.callState;
        if (m_state == Tel::CS_CONNECTED && !m_recorder)
            startRecording();
    } else if (code == Tel::TE_FILETERMINAL && event.terminalState == Tel::TMS_IDLE) {
        // Only reaching the end of the file counts as spoken; playback that goes idle for another
        // cause leaves the flag false, while the recording counts as ended whatever the cause.
        if (event.terminal == m_player && event.cause == Tel::FTEC_END_OF_FILE)
            m_spoken = true;
        if (event.terminal == m_recorder)
            m_recordingEnded = true;
    }
}

void SipCaller::startRecording()
{
    m_recorder = m_call->requestTerminal(
        QString::fromLatin1(Tel::kFileRecordingTerminalClass), Tel::TAPIMEDIATYPE_AUDIO, Tel::TD_RENDER);
    if (!m_recorder)
        return;
    m_call->streams().at(1)->selectTerminal(m_recorder);
    m_recorder->setFileName(m_heardPath);
    m_recorder->start();
}

bool SipCaller::speak(const QString &wavePath)
{
    if (!isConnected())
        return false;
    if (!m_player) {
        m_player = m_call->requestTerminal(
            QString::fromLatin1(Tel::kFilePlaybackTerminalClass), Tel::TAPIMEDIATYPE_AUDIO, Tel::TD_CAPTURE);
        if (!m_player || m_call->streams().at(0)->selectTerminal(m_player) != Tel::S_OK)
            return false;
    }
    // Cleared before the start so that hasSpoken() cannot report an earlier wave, as one player
    // serves all waves of the call.
    m_spoken = false;
    return m_player->setPlayList({ wavePath }) == Tel::S_OK && m_player->start() == Tel::S_OK;
}

bool SipCaller::pressKeys(const QString &keys)
{
    return isConnected() && m_call->generateDigits(keys, Tel::LINEDIGITMODE_DTMF) == Tel::S_OK;
}

void SipCaller::hangUp()
{
    if (m_call && !hasEnded())
        m_call->disconnect(Tel::DC_NORMAL);
}

QByteArray SipCaller::heard() const
{
    Tel::Media::Wave wave;
    return Tel::Media::readPrompt(m_heardPath, &wave) ? wave.samples : QByteArray();
}
