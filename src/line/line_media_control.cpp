#include "line/line_media_control.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/debug_log.h"
#include "core/path_watch.h"
#include "core/provider_file.h"
#include "core/routines.h"
#include "core/timer.h"
#include "line/line_state.h"
#include "line/prompt_files.h"
#include "messages/left_recordings.h"
#include "messages/message_store.h"
#include "platform/speech/speech.h"
#include "platform/telephony/sim_media.h"
#include "script/script_model.h"
#include "telephony/avi_wave.h"

#include <QFile>

#include <cmath>

namespace {

constexpr qint16 kPlayGreeting = 2;
constexpr int kSilenceToneId = 1;
// Prompts of one call whose copies are remembered for linking; a call that plays more
// distinct prompts starts the memory afresh.
constexpr qsizetype kCopiesRemembered = 64;

// The path with its last three characters replaced (the file kind).
QString withKind(const QString &path, const QString &kind)
{
    return path.left(qMax(0, path.size() - 3)) + kind;
}

// The prompt file a line plays for the one a script names: a wave file, or on an IP line its
// ".avi" recording. An IP line whose prompt has no recording plays the wave file itself, so the
// shipped prompts and the greetings recorded as waves are heard on IP lines too.
QString promptOfLine(const QString &named, bool ip)
{
    const QString wave = withKind(named, QStringLiteral("wav"));
    if (!ip)
        return wave;
    const QString avi = withKind(named, QStringLiteral("avi"));
    return !FileExists(avi) && FileExists(wave) ? wave : avi;
}

qint32 wholeNumber(const QString &text)
{
    return qint32(Conv::roundHalfEven(Conv::val(text)));
}

} // namespace

LineMediaControl::LineMediaControl(ScriptModel &script, LineState &state, LineEvents &events, const Owner &owner)
    : m_script(script)
    , m_state(state)
    , m_events(events)
    , m_owner(owner)
{
    const LineTimers &timers = m_owner.timers;
    if (timers.PlayWaitTimer)
        connect(timers.PlayWaitTimer, &Timer::tick, this, &LineMediaControl::PlayWaitTimer_Timer);
    if (timers.TapiPlayTimer)
        connect(timers.TapiPlayTimer, &Timer::tick, this, &LineMediaControl::TapiPlayTimer_Timer);
    if (timers.TapiRecordTimer)
        connect(timers.TapiRecordTimer, &Timer::tick, this, &LineMediaControl::TapiRecordTimer_Timer);
}

// --- small helpers -----------------------------------------------------------------------

bool LineMediaControl::isIpLine() const
{
    return isIpProviderFile(m_script.LineDevice.ProviderFile);
}

bool LineMediaControl::isBoardLine() const
{
    return m_script.LineDevice.ProviderFile == QLatin1String("d41mt.tsp");
}

// The timers run for the current call: its end stops them, and a tick of a call that has
// ended does nothing.
void LineMediaControl::setEnabled(Timer *timer, bool enabled)
{
    if (enabled)
        m_state.Call->arm(timer);
    else
        m_state.Call->disarm(timer);
}

QString LineMediaControl::trimmedTag() const
{
    return Conv::trimBlanks(m_owner.tag ? m_owner.tag() : QString());
}

void LineMediaControl::trace(const QString &text) const
{
    if (gDebugOn == 1)
        DebugLog(m_owner.tag ? m_owner.tag() : QString(), text);
}

void LineMediaControl::logError(const QString &place, const QString &description) const
{
    if (gDebugOn == 1)
        LogError(m_owner.tag ? m_owner.tag() : QString(), 0, description, place);
}

QString LineMediaControl::playbackCopyPath(qint32 number) const
{
    return LeftRecordings::playbackCopyPath(trimmedTag(), number);
}

QString LineMediaControl::speechFilePath() const
{
    return gProgramDir + QStringLiteral("temp/tempTTS") + trimmedTag() + QStringLiteral(".wav");
}

QString LineMediaControl::recordingPath() const
{
    return LeftRecordings::recordingPath(trimmedTag());
}

// The line's copies since the last clean-up are numbered without a gap up to
// PlaybackCopiesUpTo, so the first free name from the counter on is known without a look.
QString LineMediaControl::nextPlaybackCopy()
{
    if (m_state.TempFileCounter <= m_state.PlaybackCopiesUpTo)
        m_state.TempFileCounter = m_state.PlaybackCopiesUpTo + 1;
    return playbackCopyPath(m_state.TempFileCounter);
}

bool LineMediaControl::writePlaybackCopy(
    const PromptFilePtr &prompt, const QString &source, const QString &copyPath, QString *why)
{
    // The copies were emptied since the last one: what was made before is gone.
    if (m_state.PlaybackCopiesUpTo < 0 || m_copiesMade.size() >= kCopiesRemembered)
        m_copiesMade.clear();
    const auto made = m_copiesMade.constFind(source);
    const bool sameRead = made != m_copiesMade.cend() && made->prompt.lock() == prompt;
    WrittenCopy written;
    if (!PromptFiles::writeCopy(copyPath, *prompt, sameRead ? &made->copy : nullptr, &written, why))
        return false;
    m_copiesMade.insert(source, { prompt, written, PathWatch::mark(copyPath) });
    Tel::Media::notePromptCopy(copyPath, source);
    m_state.PlaybackCopiesUpTo = m_state.TempFileCounter;
    return true;
}

// A prompt played again while neither it nor its copy changed plays the copy made before:
// the copy is made once per prompt and change, not per play.
QString LineMediaControl::playbackCopy(const PromptFilePtr &prompt, const QString &source, QString *why)
{
    const auto made = m_copiesMade.constFind(source);
    if (m_state.PlaybackCopiesUpTo >= 0 && made != m_copiesMade.cend() && made->prompt.lock() == prompt
        && PathWatch::unchanged(made->copy.path, made->watchMark))
        return made->copy.path;
    const QString copyPath = nextPlaybackCopy();
    return writePlaybackCopy(prompt, source, copyPath, why) ? copyPath : QString();
}

// --- prompts -------------------------------------------------------------------------------

qint16 LineMediaControl::Tapiplaywavestart(const QString &FileName, qint16 DetectDigits, qint32 WaitSeconds)
{
    static const QString place = QStringLiteral("Scriptform:Tapiplaywavestart");
    if (!m_state.CurrentCall)
        return kFalse;
    const bool ip = isIpLine();
    if (!ip && m_state.WaveOutDevice == -1)
        return kFalse;
    m_state.Call->RecordWaveFile.clear();

    const int index = m_script.Tree.tagOf(m_state.CurrentNodeKey);
    if (!m_script.Actions.contains(index))
        return kFalse;
    const ScriptAction &action = m_script.Actions[index];
    QString file = FileName;
    const bool spoken = action.Type == kPlayGreeting && action.Param[1] == QLatin1String("text to speech");
    if (spoken) {
        if (!renderSpeech(action, &file))
            return kFalse;
    }
    if (file.isEmpty())
        return kFalse;
    // A spoken prompt is always a wave file; only prompt files take the line's own kind.
    if (!spoken)
        file = promptOfLine(file, ip);
    // The prompt, its copy and the line's reading of it are checked for changes in one look,
    // taken after the speech file above was written.
    const PathWatch::Pass watchPass;
    // The speech file is written anew for every spoken prompt: it is read, not kept. Callers'
    // messages are read too: there are many, each heard a few times, and long ones would
    // push the script's prompts out of the table and hold their memory.
    const bool kept = !spoken && !isInsideFolder(file, gMessagesDir);
    const PromptFilePtr prompt = kept ? PromptFiles::find(file) : PromptFiles::read(file);
    if (!prompt->usable || !m_state.CurrentCall)
        return kFalse;

    QString toPlay = file;
    m_playSecondsLeft = prompt->seconds;
    if (!ip) {
        QString why;
        toPlay = playbackCopy(prompt, file, &why);
        // Without its copy the prompt still plays, only without the lead-in.
        if (!toPlay.isEmpty()) {
            m_playSecondsLeft = prompt->copySeconds;
        } else {
            logError(place, why);
            toPlay = file;
        }
    }
    selectPlayback(toPlay);
    const Tel::CallPtr call = m_state.CurrentCall;
    if (ip && call) {
        int error = Tel::S_OK;
        m_state.Call->PlaybackTerminal = call->requestTerminal(
            QLatin1String(Tel::kFilePlaybackTerminalClass), Tel::TAPIMEDIATYPE_VIDEO, Tel::TD_CAPTURE, &error);
        if (!m_state.Call->PlaybackTerminal)
            logError(place, QStringLiteral("no video playback terminal (%1)").arg(error));
        else if (call->selectTerminal(m_state.Call->PlaybackTerminal) != Tel::S_OK)
            logError(place, QStringLiteral("cannot select the video playback terminal"));
    }
    if (DetectDigits > 0)
        TapiEnableDetectDigits();
    if (WaitSeconds > 0)
        m_state.Call->setInterval(m_owner.timers.PlayWaitTimer, WaitSeconds * 1000);
    startPlaybackTerminal(place);
    return kTrue;
}

bool LineMediaControl::renderSpeech(const ScriptAction &action, QString *FileName)
{
    static const QString place = QStringLiteral("Scriptform:Tapiplaywavestart");
    const QString text = action.Param[5];
    if (Conv::trimBlanks(text).isEmpty())
        return false;

    VoiceSetting &stored = m_state.Voice;
    Speech::VoiceSettings voice;
    voice.voicePosition = stored.VoicePosition;
    voice.rate = stored.Rate;
    voice.volume = stored.Volume;
    if (!voice.setVoicePosition(wholeNumber(action.Param[6])))
        logError(place, QStringLiteral("no voice at position ") + action.Param[6]);
    if (!voice.setRate(wholeNumber(action.Param[7])))
        logError(place, QStringLiteral("rate refused: ") + action.Param[7]);
    if (!voice.setVolume(wholeNumber(action.Param[8])))
        logError(place, QStringLiteral("volume refused: ") + action.Param[8]);
    const bool board = isBoardLine();
    voice.format = board ? Speech::WaveFormat::Pcm11kHz8BitMono : Speech::WaveFormat::Pcm8kHz16BitMono;
    stored.VoicePosition = voice.voicePosition;
    stored.Rate = voice.rate;
    stored.Volume = voice.volume;
    stored.SampleRate = board ? 11025 : 8000;
    stored.BitsPerSample = board ? 8 : 16;
    stored.Channels = 1;

    const QString spoken = text.contains(u'~') ? m_script.ExpandVariablesForSpeech(text) : text;
    QString why;
    if (!Speech::speakToFile(spoken, voice, speechFilePath(), &why))
        logError(place, why);
    else if (!why.isEmpty())
        logError(place, why);
    *FileName = speechFilePath();
    return true;
}

void LineMediaControl::selectPlayback(const QString &file)
{
    static const QString place = QStringLiteral("Scriptform:Tapiplaywavestart");
    const Tel::CallPtr call = m_state.CurrentCall;
    m_state.Call->playbackAudio.reset();
    if (!call) {
        logError(place, QStringLiteral("the call has gone"));
        return;
    }
    int error = Tel::S_OK;
    m_state.Call->PlaybackTerminal = call->requestTerminal(
        QLatin1String(Tel::kFilePlaybackTerminalClass), Tel::TAPIMEDIATYPE_AUDIO, Tel::TD_CAPTURE, &error);
    m_state.Call->playbackAudio = m_state.Call->PlaybackTerminal;
    if (!m_state.Call->playbackAudio) {
        logError(place, QStringLiteral("no playback terminal (%1)").arg(error));
        return;
    }
    if (m_state.Call->playbackAudio->setPlayList({ file }) != Tel::S_OK)
        logError(place, QStringLiteral("play list refused: ") + file);
    if (call->selectTerminal(m_state.Call->playbackAudio) != Tel::S_OK)
        logError(place, QStringLiteral("cannot select the playback terminal"));
}

void LineMediaControl::startPlaybackTerminal(const QString &place)
{
    if (m_state.Call->playbackAudio && m_state.Call->playbackAudio->start() != Tel::S_OK)
        logError(place, QStringLiteral("the playback did not start"));
}

void LineMediaControl::TapiPlayWavestop()
{
    setEnabled(m_owner.timers.TapiPlayTimer, false);
    if (m_state.CurrentNodeKey.isEmpty())
        return;
    if (!m_state.CurrentCall) {
        m_state.Call->PlaybackTerminal.reset();
        return;
    }
    if (!m_state.Call->PlaybackTerminal)
        return;
    // The audio terminal is the one that was started; on IP lines the video terminal beside
    // it has nothing to stop.
    const Tel::TerminalPtr terminal
        = m_state.Call->playbackAudio ? m_state.Call->playbackAudio : m_state.Call->PlaybackTerminal;
    if (terminal->stop() != Tel::S_OK)
        logError(QStringLiteral("Scriptform:TapiPlayWavestop"), QStringLiteral("the playback did not stop"));
}

// --- recordings ------------------------------------------------------------------------------

qint16 LineMediaControl::TapiRecordWaveStart(const QString &FileName, qint32 MaxSeconds)
{
    static const QString place = QStringLiteral("Scriptform:TapiRecordWaveStart");
    const QString beep = gProgramDir + QStringLiteral("sysvox/beep.wav");
    if (m_state.WaveOutDevice == -1)
        return kFalse;
    m_state.Call->RecordWaveFile = withKind(FileName, QStringLiteral("wav"));
    m_state.Call->recorded = {};
    m_recordSecondsLeft = MaxSeconds;
    const PromptFilePtr prompt = PromptFiles::find(beep);
    if (!prompt->usable || !m_state.CurrentCall)
        return kFalse;

    QString toPlay = beep;
    if (isBoardLine()) {
        m_state.TempFileCounter = 1;
        toPlay = nextPlaybackCopy();
        QString why;
        const bool copied = writePlaybackCopy(prompt, beep, toPlay, &why);
        if (!copied)
            logError(place, why);
        m_playSecondsLeft = copied ? prompt->copySeconds : 0;
    }
    selectPlayback(toPlay);
    TapiDisableDetectDigits();
    startPlaybackTerminal(place);
    return kTrue;
}

void LineMediaControl::TapiRecordWaveStop()
{
    trace(m_state.Call->RecordTerminal ? QStringLiteral("TapiRecordWaveStop, normal")
                                       : QStringLiteral("TapiRecordWaveStop, record terminal is nothing"));
    if (!m_state.Call->RecordTerminal)
        return;
    if (m_state.Call->RecordTerminal && m_state.Call->RecordTerminal->stop() != Tel::S_OK)
        logError(QStringLiteral("Scriptform:TapiRecordWaveStop"), QStringLiteral("the recording did not stop"));
    TapiDisableDetectDigits();
}

void LineMediaControl::endCallMedia()
{
    ActiveCall &ending = *m_state.Call;
    const Tel::CallPtr call = m_state.CurrentCall;
    const auto release = [&call](Tel::TerminalPtr &terminal) {
        if (!terminal)
            return false;
        if (terminal->state() == Tel::TMS_ACTIVE)
            terminal->stop();
        if (call)
            call->unselectTerminal(terminal);
        terminal.reset();
        return true;
    };
    release(ending.playbackAudio);
    release(ending.PlaybackTerminal);
    // The terminal's idle report comes after the call has gone: the recording is converted
    // now or never.
    if (release(ending.RecordTerminal)) {
        trace(QStringLiteral("finished recording at the end of the call"));
        convertRecording();
    }
}

void LineMediaControl::startRecordingAfterBeep()
{
    static const QString place = QStringLiteral("ScriptForm:gobjTapiWithEvents:Event,%1").arg(Tel::TE_FILETERMINAL);
    if (m_state.Call->SilenceSeconds >= 5)
        TapiEnableSilenceDetection(m_state.Call->SilenceSeconds);
    const Tel::CallPtr call = m_state.CurrentCall;
    if (!call)
        return;
    int error = Tel::S_OK;
    m_state.Call->RecordTerminal = call->requestTerminal(
        QLatin1String(Tel::kFileRecordingTerminalClass), Tel::TAPIMEDIATYPE_MULTITRACK, Tel::TD_RENDER, &error);
    TapiEnableDetectDigits();
    const QString path = recordingPath();
    QFile::remove(path);
    if (gDebugOn == 1 && QFile::exists(path))
        trace(QStringLiteral("GobjTapiWithEvents, Cannot delete recordingfile:") + path);
    const Tel::TerminalPtr terminal = m_state.Call->RecordTerminal;
    if (!terminal) {
        logError(place, QStringLiteral("no recording terminal (%1)").arg(error));
        return;
    }
    terminal->setFileName(path);
    if (call->selectTerminal(terminal) != Tel::S_OK)
        logError(place, QStringLiteral("cannot select the recording terminal"));
    if (terminal->start() != Tel::S_OK)
        logError(place, QStringLiteral("the recording did not start"));
}

void LineMediaControl::convertRecording()
{
    static const QString place = QStringLiteral("ScriptForm:gobjTapiWithEvents:Event,%1").arg(Tel::TE_FILETERMINAL);
    const bool hungUp = m_state.Call->CallerHungUp != 0;
    const qint16 trim = hungUp ? qint16(Conv::val(gDisconnectRemove)) : qint16(0);
    RecordResult result;
    result.rawPath = recordingPath();
    result.written = AviToWave(result.rawPath, m_state.Call->RecordWaveFile, trim,
        LeftRecordings::recordingGain(m_script.LineDevice.ProviderFile), &result.reason);
    // The caller's voice stays in temp/ only while it is not in its message; a recording
    // that was not written is left for the engine to keep aside.
    if (result.written)
        QFile::remove(result.rawPath);
    if (result.written && hungUp && !m_state.Call->CallMessageFile.isEmpty()) {
        // A failed join keeps the first message as it was; the new recording stays a
        // message of its own.
        QString why;
        if (MessageStore::joinRecording(m_state.Call->CallMessageFile, m_state.Call->MessageFile, trimmedTag(), &why))
            m_state.Call->MessageFile = m_state.Call->CallMessageFile;
        else
            logError(place, why);
    }
    m_events.VoiceEventVoiceRecordFinished(result);
}

// --- touch-tones and silence -----------------------------------------------------------------

void LineMediaControl::TapiEnableDetectDigits()
{
    const Tel::CallPtr call = m_state.CurrentCall;
    Tel::TapiObject *object = m_owner.tapiObject ? m_owner.tapiObject() : nullptr;
    if (!call || !object)
        return;
    trace(QStringLiteral("Set digit event filter"));
    object->setEventFilter(object->eventFilter() | Tel::TE_DIGITEVENT);
    trace(QStringLiteral("Enable digit detection, set call info"));
    trace(QStringLiteral("Enable digit detection, set legacy"));
    trace(QStringLiteral("Enable digit detection, detect digits"));
    call->detectDigits(Tel::LINEDIGITMODE_DTMFEND);
    trace(QStringLiteral("Enabled digit detection, detection enabled"));
}

void LineMediaControl::TapiDisableDetectDigits() { }

void LineMediaControl::TapiGenerateDigits(const QString &DigitsToSend)
{
    // A copy: callers may hand in PendingDigits itself, which is emptied below.
    const QString Digits = DigitsToSend;
    const Tel::CallPtr call = m_state.CurrentCall;
    if (!call)
        return;
    m_state.Call->PendingDigits.clear();
    const qsizetype comma = Digits.indexOf(u',');
    QString now = Digits;
    if (comma == 0) {
        m_state.Call->PendingDigits = Digits;
        setEnabled(m_owner.timers.DigitPauze, true);
        now.clear();
    } else if (comma > 0) {
        m_state.Call->PendingDigits = Digits.mid(comma);
        now = Digits.left(comma);
    }
    if (!now.isEmpty() && call->generateDigits(now, Tel::LINEDIGITMODE_DTMF) != Tel::S_OK)
        logError(QStringLiteral("Scriptform:TapiGenerateDigits,") + now, QStringLiteral("the digits were refused"));
}

void LineMediaControl::TapiEnableSilenceDetection(qint32 Seconds)
{
    const Tel::CallPtr call = m_state.CurrentCall;
    if (!call)
        return;
    Tel::DetectTone silence;
    silence.appSpecific = kSilenceToneId;
    silence.durationMs = Seconds * 1000;
    if (call->detectTones({ silence }) != Tel::S_OK)
        logError(QStringLiteral("ScriptForm:TapiEnableSilenceDetection,") + QString::number(Seconds),
            QStringLiteral("the silence request was refused"));
}

void LineMediaControl::TapiDisableSilenceDetection()
{
    const Tel::CallPtr call = m_state.CurrentCall;
    if (!call)
        return;
    if (call->detectTones({}) != Tel::S_OK)
        logError(QStringLiteral("ScriptForm: TapiDisableSilenceDetection"), QStringLiteral("the cancel was refused"));
}

// --- media events ---------------------------------------------------------------------------

bool LineMediaControl::handleMediaEvent(quint32 code, const Tel::Event &event)
{
    // The keys, tones and sent digits of a call that has ended do nothing in the next one.
    const bool endedCall = event.call && event.call != m_state.CurrentCall && event.call != m_state.OutgoingCall;
    if (endedCall && code != Tel::TE_FILETERMINAL)
        return code == Tel::TE_DIGITEVENT || code == Tel::TE_GENERATEEVENT || code == Tel::TE_TONEEVENT;
    switch (code) {
    case Tel::TE_DIGITEVENT:
        digitReceived(qint16(event.digit));
        return true;
    case Tel::TE_GENERATEEVENT:
        digitsGenerated();
        return true;
    case Tel::TE_FILETERMINAL:
        fileTerminalChanged(event.terminal, event.terminalState);
        return true;
    case Tel::TE_TONEEVENT:
        toneDetected();
        return true;
    default:
        return false;
    }
}

// A call being switched to fax, or taken by the operator, goes there instead of on with
// the script.
bool LineMediaControl::handOver()
{
    if (m_state.IncomingFax) {
        if (m_owner.StartFaxReceiveOnCall)
            m_owner.StartFaxReceiveOnCall();
        return true;
    }
    if (m_state.DialerTalk) {
        m_state.DialerTalk = false;
        if (m_owner.StartTalking)
            m_owner.StartTalking();
        return true;
    }
    return false;
}

void LineMediaControl::digitReceived(qint16 digit)
{
    if (handOver())
        return;
    Timer *wait = m_owner.timers.PlayWaitTimer;
    const std::shared_ptr<ActiveCall> call = m_state.Call;
    // A key in the wait after a prompt ends the wait, as a key during the prompt ends the
    // prompt; the prompt has no end left to come, so its end is reported here once the key
    // has been taken (unless taking it started something else).
    const bool waiting = wait && wait->Enabled() && call->owns(wait);
    if (waiting)
        setEnabled(wait, false);
    call->setInterval(wait, 0);
    const QString node = m_state.CurrentNodeKey;
    if (gDebugOn == 1)
        trace(QStringLiteral("TE_DIGITEVENT: Digit ")
            + (m_state.Call->secretDigits ? QStringLiteral("*") : QString::number(digit)));
    m_events.VoiceEventDTMFDigit(digit);
    if (waiting && call == m_state.Call && node == m_state.CurrentNodeKey && !call->PlaybackTerminal
        && !call->RecordTerminal)
        m_events.VoiceEventVoicePlayFinished();
}

void LineMediaControl::digitsGenerated()
{
    if (handOver())
        return;
    trace(QStringLiteral("TE_GENERATEEVENT"));
    if (m_state.Call->PendingDigits.isEmpty())
        m_events.VoiceEventDTMFSent();
    else
        setEnabled(m_owner.timers.DigitPauze, true);
}

void LineMediaControl::fileTerminalChanged(const Tel::TerminalPtr &terminal, int terminalState)
{
    if (!terminal)
        return;
    // Only the current call's own terminals count: the late report of an earlier prompt or
    // recording neither arms a wait nor ends what plays now.
    const ActiveCall &current = *m_state.Call;
    const bool playback = terminal == current.PlaybackTerminal || terminal == current.playbackAudio;
    const bool recording = !playback && terminal == current.RecordTerminal;
    if (!playback && !recording)
        return;

    if (terminalState == Tel::TMS_ACTIVE) {
        trace(QStringLiteral("TE_FILETERMINAL, TMS_ACTIVE"));
        setEnabled(playback ? m_owner.timers.TapiPlayTimer : m_owner.timers.TapiRecordTimer, true);
        return;
    }
    if (terminalState != Tel::TMS_IDLE)
        return;

    const Tel::CallPtr call = m_state.CurrentCall;
    if (playback) {
        trace(QStringLiteral("finished playing"));
        setEnabled(m_owner.timers.TapiPlayTimer, false);
        if (call) {
            call->unselectTerminal(m_state.Call->PlaybackTerminal);
            if (m_state.Call->playbackAudio && m_state.Call->playbackAudio != m_state.Call->PlaybackTerminal)
                call->unselectTerminal(m_state.Call->playbackAudio);
        }
        m_state.Call->PlaybackTerminal.reset();
        m_state.Call->playbackAudio.reset();
        if (handOver())
            return;
        if (!m_state.Call->RecordWaveFile.isEmpty()) {
            startRecordingAfterBeep();
            return;
        }
        Timer *wait = m_owner.timers.PlayWaitTimer;
        if (wait && wait->Interval() > 0)
            setEnabled(wait, true);
        else
            m_events.VoiceEventVoicePlayFinished();
        return;
    }

    trace(QStringLiteral("finished recording"));
    setEnabled(m_owner.timers.TapiRecordTimer, false);
    if (call)
        call->unselectTerminal(m_state.Call->RecordTerminal);
    m_state.Call->RecordTerminal.reset();
    TapiDisableDetectDigits();
    if (handOver())
        return;
    convertRecording();
}

void LineMediaControl::toneDetected()
{
    trace(QStringLiteral("TE_TONEEVENT"));
    TapiDisableSilenceDetection();
    TapiRecordWaveStop();
}

// --- timers ----------------------------------------------------------------------------------

void LineMediaControl::PlayWaitTimer_Timer()
{
    Timer *wait = m_owner.timers.PlayWaitTimer;
    if (!m_state.Call->owns(wait)) {
        wait->setEnabled(false);
        return;
    }
    setEnabled(wait, false);
    m_state.Call->setInterval(wait, 0);
    m_events.VoiceEventVoicePlayFinished();
}

void LineMediaControl::TapiPlayTimer_Timer()
{
    Timer *timer = m_owner.timers.TapiPlayTimer;
    if (!m_state.Call->owns(timer)) {
        timer->setEnabled(false);
        return;
    }
    const std::shared_ptr<ActiveCall> call = m_state.Call;
    setEnabled(timer, false);
    if (call != m_state.Call)
        return;
    trace(QStringLiteral("Tapiplaytime: ") + QString::number(m_playSecondsLeft));
    if (m_playSecondsLeft <= 0) {
        TapiPlayWavestop();
        return;
    }
    --m_playSecondsLeft;
    setEnabled(timer, true);
}

void LineMediaControl::TapiRecordTimer_Timer()
{
    Timer *timer = m_owner.timers.TapiRecordTimer;
    if (!m_state.Call->owns(timer)) {
        timer->setEnabled(false);
        return;
    }
    setEnabled(timer, false);
    trace(QStringLiteral("TapiRecordTime: ") + QString::number(m_recordSecondsLeft));
    if (m_recordSecondsLeft <= 0) {
        TapiRecordWaveStop();
        return;
    }
    --m_recordSecondsLeft;
    setEnabled(timer, true);
}
