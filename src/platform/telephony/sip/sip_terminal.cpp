/*
 * Plays files into a call's audio or records that audio to a file, one terminal object doing one
 * of the two for its lifetime. The start method checks the call and hands over to startPlayback or
 * startRecording, which make the terminal active. From then on the audio reports through playedOut
 * or heard, and finish brings the terminal back to idle. The call is held weakly, so each use
 * locks it first and copes with its being gone.
 */
#include "platform/telephony/sip/sip_terminal.h"

#include "core/routines.h"
#include "platform/telephony/sip/sip_call.h"

namespace Tel {

namespace {

QByteArray sipAudioFormat()
{
    return Media::pcmFormat(1, kSipSampleRate, 16);
}

} // namespace

SipFileTerminal::SipFileTerminal(bool playback, int mediaType, int direction)
    : m_playback(playback)
    , m_mediaType(mediaType)
    , m_direction(direction)
{
}

QString SipFileTerminal::terminalClass() const
{
    return QString::fromLatin1(m_playback ? kFilePlaybackTerminalClass : kFileRecordingTerminalClass);
}

QString SipFileTerminal::name() const
{
    return m_playback ? QStringLiteral("File Playback") : QStringLiteral("File Recording");
}

int SipFileTerminal::setPlayList(const QStringList &files)
{
    if (!m_playback)
        return E_NOTSUPPORTED;
    m_playList = files;
    return S_OK;
}

int SipFileTerminal::setFileName(const QString &path)
{
    if (m_playback)
        return E_NOTSUPPORTED;
    m_fileName = path;
    return S_OK;
}

// Once the call is gone the state change is dropped. The terminal must be owned by a shared_ptr
// for shared_from_this to work.
void SipFileTerminal::postState(int state, int cause)
{
    if (auto call = m_call.lock())
        call->postTerminalState(shared_from_this(), state, cause);
}

int SipFileTerminal::start()
{
    auto call = m_call.lock();
    if (!call || !call->m_selected.contains(shared_from_this()))
        return E_INVALIDSTATE;
    // Tested before the call's state, so starting an active terminal again succeeds and changes
    // nothing.
    if (m_state == TMS_ACTIVE)
        return S_OK;
    if (call->m_state != CS_CONNECTED || !call->m_audio)
        return E_INVALIDSTATE;
    if (m_mediaType == TAPIMEDIATYPE_VIDEO)
        return E_NOTSUPPORTED;
    return m_playback ? startPlayback(*call) : startRecording(*call);
}

int SipFileTerminal::startPlayback(SipCall &call)
{
    if (m_playList.isEmpty())
        return E_INVALIDARG;
    QByteArray samples;
    for (const QString &path : std::as_const(m_playList)) {
        Media::Wave wave;
        // An unreadable file ends the whole list before any sound is played. The failure is
        // reported as an event, with S_OK returned and the terminal still idle.
        if (!Media::readPrompt(path, &wave)) {
            postState(TMS_IDLE, FTEC_READ_ERROR);
            return S_OK;
        }
        QFile file(path);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        Provider::instance().tell(call.m_address, QStringLiteral("play"), FileNameOf(path), bytes);
        // The files are converted to one format so that they can be joined into a single buffer
        // and played without gaps.
        samples += Media::convertPcm(wave, sipAudioFormat());
    }
    call.playing(std::static_pointer_cast<SipFileTerminal>(shared_from_this()));
    // An empty result is replaced by two zero bytes, one 16-bit sample of silence, so play never
    // gets an empty buffer.
    call.m_audio->play(samples.isEmpty() ? QByteArray(2, '\0') : samples);
    m_state = TMS_ACTIVE;
    postState(TMS_ACTIVE, FTEC_NORMAL);
    return S_OK;
}

int SipFileTerminal::startRecording(SipCall &call)
{
    if (m_fileName.isEmpty())
        return E_INVALIDARG;
    m_file = std::make_unique<QFile>(m_fileName);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_file.reset();
        return E_FAIL;
    }
    // The recorder writes through a raw pointer to m_file, so the file must outlive it: finish
    // resets the recorder first, and the member order does the same on destruction.
    m_recorder = std::make_unique<Media::AviRecorder>(m_file.get(), sipAudioFormat());
    // A failure here does not fail the start: the terminal becomes active, drops what it hears and
    // ends with FTEC_WRITE_ERROR.
    m_writeFailed = !m_recorder->open();
    call.recording(std::static_pointer_cast<SipFileTerminal>(shared_from_this()));
    // A multitrack recording is the conversation; an audio one what the line hears (a message).
    call.m_audio->setRecording(
        m_mediaType == TAPIMEDIATYPE_MULTITRACK ? SipAudio::Recording::Conversation : SipAudio::Recording::Heard);
    m_state = TMS_ACTIVE;
    postState(TMS_ACTIVE, FTEC_NORMAL);
    Provider::instance().tell(call.m_address, QStringLiteral("record"), FileNameOf(m_fileName));
    return S_OK;
}

int SipFileTerminal::stop()
{
    if (m_state != TMS_ACTIVE)
        return S_OK;
    finish(FTEC_NORMAL);
    return S_OK;
}

void SipFileTerminal::playedOut()
{
    if (m_playback && m_state == TMS_ACTIVE)
        finish(FTEC_END_OF_FILE);
}

// The first failed write latches m_writeFailed, and later samples are ignored until the next
// start.
void SipFileTerminal::heard(const QByteArray &samples)
{
    if (!m_playback && m_state == TMS_ACTIVE && m_recorder && !m_writeFailed)
        m_writeFailed = !m_recorder->write(samples);
}

void SipFileTerminal::finish(int cause)
{
    auto call = m_call.lock();
    if (!m_playback && call && call->m_audio) {
        // The samples still held by the audio go through heard, which takes them only while the
        // state is active, so this must come before the change to idle.
        heard(call->m_audio->stopRecording());
    }
    // Idle is set before stopPlaying, so a playedOut arriving from there would not finish a second
    // time.
    m_state = TMS_IDLE;
    if (m_playback && call && call->m_audio)
        call->m_audio->stopPlaying();
    if (!m_playback) {
        // Closing can fail as well, and a write error of either kind replaces the cause passed in.
        if (m_recorder && !m_writeFailed)
            m_writeFailed = !m_recorder->close();
        m_recorder.reset();
        m_file.reset();
        if (m_writeFailed)
            cause = FTEC_WRITE_ERROR;
    }
    postState(TMS_IDLE, cause);
}

} // namespace Tel
