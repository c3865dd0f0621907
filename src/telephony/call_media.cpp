/*
 * Puts terminals on the streams of a call and applies the operator's speaker, microphone and echo
 * settings to them. Selecting terminals also records the capture streams in the caller's
 * CallMediaState, and SetSoundCard later reads the audio one from there for echo cancellation, so
 * a selection has to come first for that step to act. Failures go to the error sink as they occur:
 * the selection stops at the first one, while the sound routines carry on with what is left.
 * Volumes are changed only where the terminal does not already stand at what its label shows.
 */
#include "telephony/call_media.h"

#include "core/settings.h"

#include <cmath>

namespace CallMedia {

namespace {

void report(const ErrorSink &sink, const char *routine, int error)
{
    if (sink)
        sink(QStringLiteral("Scriptform:") + QLatin1String(routine), error);
}

// Compares the pointers, so two terminals with equal properties are still both listed.
bool holdsSameObject(const QList<Tel::TerminalPtr> &collected, const Tel::TerminalPtr &terminal)
{
    for (const Tel::TerminalPtr &each : collected)
        if (each == terminal)
            return true;
    return false;
}

void addTerminalsOf(const Tel::StreamPtr &stream, QList<Tel::TerminalPtr> &collected)
{
    for (const Tel::TerminalPtr &terminal : stream->terminals())
        if (terminal && !holdsSameObject(collected, terminal))
            collected.append(terminal);
}

void addSubStreamTerminals(const QList<Tel::StreamPtr> &subStreams, QList<Tel::TerminalPtr> &collected)
{
    // Each sub-stream's own terminals go in before those nested below it, which gives the
    // depth-first order.
    for (const Tel::StreamPtr &subStream : subStreams) {
        addTerminalsOf(subStream, collected);
        addSubStreamTerminals(subStream->subStreams(), collected);
    }
}

// The first stream whose media type and direction equal the terminal's; none is no failure.
Tel::StreamPtr FindMatchingStream(const QList<Tel::StreamPtr> &streams, const Tel::TerminalPtr &terminal)
{
    Tel::StreamPtr stream;
    // The result needs no check, as FindStream returns kDone even without a match; an empty stream
    // is the sign that none was found.
    FindStream(streams, terminal->mediaType(), terminal->direction(), stream);
    return stream;
}

void rememberCaptureStream(const Tel::StreamPtr &stream, CallMediaState &state)
{
    // Lower-cased first, so the names compared with must be written in lower case. A stream of
    // another name leaves the state alone, including streams remembered from an earlier selection.
    const QString name = stream->name().toLower();
    if (name == u"video capture stream")
        state.VideoCaptureStream = stream;
    else if (name == u"audio capture stream")
        state.AudioCaptureStream = stream;
}

qint32 createVideoWindowTerminal(const Tel::CallPtr &call, Tel::TerminalPtr &terminal, const ErrorSink &sink)
{
    // Emptied first, so a failure on any path leaves no old terminal behind. The call itself must
    // not be null; selectTerminalsOnStreams has checked that before it gets here.
    terminal.reset();
    const Tel::AddressPtr address = call->address();
    int error = 0;
    if (!address || !address->hasTerminalSupport(&error)) {
        report(sink, "createVideoWindowTerminal", error);
        return kFailed;
    }
    terminal = address->createTerminal(
        QLatin1String(Tel::kVideoWindowTerminalClass), Tel::TAPIMEDIATYPE_VIDEO, Tel::TD_RENDER, &error);
    if (!terminal) {
        report(sink, "createVideoWindowTerminal", error);
        return kFailed;
    }
    return kDone;
}

qint32 SelectPreviewWindow(const Tel::CallPtr &call, const QList<Tel::StreamPtr> &streams, const ErrorSink &sink)
{
    Tel::TerminalPtr preview;
    if (createVideoWindowTerminal(call, preview, sink) == kFailed)
        return kFailed;
    // The preview is a render terminal that goes on the capture stream, so FindMatchingStream,
    // which compares directions, would not pick this stream. The direction is therefore given
    // outright.
    Tel::StreamPtr captureStream;
    FindStream(streams, Tel::TAPIMEDIATYPE_VIDEO, Tel::TD_CAPTURE, captureStream);
    const int error = captureStream ? captureStream->selectTerminal(preview) : Tel::E_FAIL;
    if (error != Tel::S_OK) {
        report(sink, "SelectPreviewWindow", error);
        return kFailed;
    }
    return kDone;
}

Tel::TerminalPtr defaultAudioTerminal(const Tel::AddressPtr &address, int direction, const ErrorSink &sink)
{
    int error = 0;
    Tel::TerminalPtr terminal = address && address->hasTerminalSupport(&error)
        ? address->defaultStaticTerminal(Tel::TAPIMEDIATYPE_AUDIO, direction, &error)
        : nullptr;
    // A missing address or an empty result may come without a code; E_FAIL then stands in, so the
    // sink is not told 0 for a failure.
    if (!terminal)
        report(sink, "SetSoundcard", error ? error : Tel::E_FAIL);
    return terminal;
}

void setTerminalVolume(const Tel::TerminalPtr &terminal, int volume, const ErrorSink &sink)
{
    const int error = terminal->setVolume(volume);
    if (error != Tel::S_OK)
        report(sink, "SetSoundcard", error);
}

// The highest level a label holds in the IP editions: the full volume.
constexpr int kTopLevel = 10;

// Whether the label's level is the one a terminal's volume stands at: the level whose volume
// it is, or for a volume no level gives (the half the terminals start at) the level the
// reverse scale shows for it. Every level up to the top counts: the full volume is level 10's,
// though the reverse scale shows it as 9.
bool showsLevel(int volume, int level)
{
    // The search goes on after a match with another level because two levels can share a volume: 0
    // and 1 both give 0, and a label at 1 must still match. Once some level gives the volume, the
    // reverse scale is not asked. Otherwise the full volume, which it shows as 9, would pass for
    // level 9.
    bool setByLevel = false;
    for (int each = 0; each <= kTopLevel; ++each) {
        if (terminalVolume(each) != volume)
            continue;
        if (each == level)
            return true;
        setByLevel = true;
    }
    return !setByLevel && levelOfTerminalVolume(volume) == level;
}

// A terminal goes back to the volume it had while the label still shows that volume (the half
// volume the terminals start at shows as 5); after another label's level, that level is set.
void restoreShownLevel(const Tel::TerminalPtr &terminal, int volumeBefore, int level, const ErrorSink &sink)
{
    // At half volume with the label at 5 the terminal stays at half, although setting level 5
    // would give about 0.7 of the full scale. With the label at 7 it is set to about 0.85.
    // volumeBefore can differ from the present volume, as for a speaker that was silenced, so the
    // present one is compared again before setting.
    const int volume = showsLevel(volumeBefore, level) ? volumeBefore : terminalVolume(level);
    if (terminal->volume() != volume)
        setTerminalVolume(terminal, volume, sink);
}

void keepShownLevel(const Tel::TerminalPtr &terminal, int level, const ErrorSink &sink)
{
    // Takes the present volume as the one before, so nothing is set while the label already shows
    // it.
    restoreShownLevel(terminal, terminal->volume(), level, sink);
}

// A cleared speaker box silences the speaker; the volume it had is kept for the box's ticking.
void silenceSpeaker(const Tel::TerminalPtr &speaker, CallMediaState &media, const ErrorSink &sink)
{
    // Saved only the first time. A second call with the box still cleared would read the 0 set
    // below and lose the volume to go back to. A saved 0 also counts as saved, since the test is
    // for an empty optional.
    if (!media.SpeakerVolumeBeforeOff)
        media.SpeakerVolumeBeforeOff = speaker->volume();
    setTerminalVolume(speaker, 0, sink);
}

void applySpeakerTo(
    const Tel::TerminalPtr &speaker, const SoundControls &controls, CallMediaState &media, const ErrorSink &sink)
{
    if (!controls.speakerOn) {
        silenceSpeaker(speaker, media, sink);
        return;
    }
    // Without a saved volume the box was not cleared before, and the present volume counts. The
    // saved one is then dropped, so that the next clearing stores a new one.
    const int volumeBefore = media.SpeakerVolumeBeforeOff.value_or(speaker->volume());
    media.SpeakerVolumeBeforeOff.reset();
    restoreShownLevel(speaker, volumeBefore, controls.speakerLevel, sink);
}

void applySpeaker(
    const Tel::AddressPtr &address, const SoundControls &controls, CallMediaState &media, const ErrorSink &sink)
{
    if (const Tel::TerminalPtr speaker = defaultAudioTerminal(address, Tel::TD_RENDER, sink))
        applySpeakerTo(speaker, controls, media, sink);
}

// Muting takes the microphone off the call; the far end then hears the silence the call sends
// while no microphone is selected.
void applyMicrophone(
    const Tel::AddressPtr &address, const Tel::CallPtr &call, const SoundControls &controls, const ErrorSink &sink)
{
    const Tel::TerminalPtr microphone = defaultAudioTerminal(address, Tel::TD_CAPTURE, sink);
    if (!microphone)
        return;
    if (controls.muted) {
        // The volume is not touched on this path, so unmuting finds it as it was.
        const int error = call->unselectTerminal(microphone);
        if (error != Tel::S_OK)
            report(sink, "SetSoundcard", error);
        return;
    }
    // Runs on each call without mute, not only when a mute ends. A refusal is reported and the
    // volume below is still applied.
    const int error = call->selectTerminal(microphone);
    if (error != Tel::S_OK)
        report(sink, "SetSoundcard", error);
    // Unmuting gives back the volume in force before the mute, the one the label shows.
    keepShownLevel(microphone, controls.microphoneLevel, sink);
}

// Whatever the setting, a range that cannot take the wanted value sets nothing.
void applyEchoCancellation(const Tel::StreamPtr &stream, const ErrorSink &sink)
{
    // No audio capture stream has been remembered yet; that is not reported as an error.
    if (!stream)
        return;
    Tel::PropertyRange range;
    int error = stream->audioDeviceRange(Tel::ADP_ECHOCANCELLATION, &range);
    if (error != Tel::S_OK) {
        report(sink, "SetSoundcard", error);
        return;
    }
    // Only the exact text "0", also the default, means off; any other text means on.
    const bool off
        = Settings::read(QStringLiteral("ipdialer"), QStringLiteral("enableechocancellation"), QStringLiteral("0"))
        == u"0";
    // A range of 0 to 1 takes both values. One of 1 to 1 cannot be switched off and one of 0 to 0
    // cannot be switched on, and each is then left alone.
    if (off ? range.min != 0 : range.max != 1)
        return;
    error = stream->setAudioDeviceProperty(Tel::ADP_ECHOCANCELLATION, off ? 0 : 1, Tel::kPropertyFlagManual);
    if (error != Tel::S_OK)
        report(sink, "SetSoundcard", error);
}

} // namespace

void SetSoundCard(const QString &What, const Tel::AddressPtr &address, const Tel::CallPtr &call, CallMediaState &media,
    const SoundControls &controls, const ErrorSink &sink)
{
    if (!call)
        return;
    // The comparison is exact and case-sensitive; any other text, even an empty one, means the
    // microphone.
    if (What == u"volume")
        applySpeaker(address, controls, media, sink);
    else
        applyMicrophone(address, call, controls, sink);
    // Follows either branch, so a change of the setting takes effect at the next speaker or
    // microphone change.
    applyEchoCancellation(media.AudioCaptureStream, sink);
}

void applyAtMediaStart(const Tel::AddressPtr &address, const Tel::CallPtr &call, CallMediaState &media,
    const SoundControls &controls, const ErrorSink &sink)
{
    if (!call)
        return;
    applySpeaker(address, controls, media, sink);
    const Tel::TerminalPtr microphone = defaultAudioTerminal(address, Tel::TD_CAPTURE, sink);
    if (!microphone)
        return;
    // Set even when the microphone is muted, unlike in SetSoundCard, and before it is taken off
    // the call. An unmuted microphone is not selected here, and echo cancellation is left alone.
    keepShownLevel(microphone, controls.microphoneLevel, sink);
    if (!controls.muted)
        return;
    const int error = call->unselectTerminal(microphone);
    if (error != Tel::S_OK)
        report(sink, "SetSoundcard", error);
}

int terminalVolume(int level)
{
    // The logarithm of 0 is minus infinity, which has no integer, so levels below 1 end here.
    // Level 1 gives 0 by the formula, 5 about 0.7 of the full scale and 10 all of it; a level
    // above 10 would go past the full scale.
    if (level < 1)
        return 0;
    return int(std::nearbyint(std::log(double(level)) / std::log(10.0) * Tel::Terminal::kMaxVolume));
}

int levelOfTerminalVolume(int volume)
{
    // This scale is linear and so not the inverse of terminalVolume: the volume set for level 5,
    // about 0.7 of the full scale, reads back as 7. The full volume gives 10 and is held to 9.
    const int level = int(std::nearbyint(double(volume) / Tel::Terminal::kMaxVolume * 10.0));
    return qMin(level, 9);
}

quint32 phoneLevel(int level)
{
    // Level 5 gives 5 * 13107 = 65535, the largest 16-bit value, and level 3 gives 39321. Negative
    // levels count as 0, since the cast to unsigned would make them huge.
    return quint32(qMax(0, level) * 13107);
}

int levelOfText(const QString &text)
{
    // "7 dB" gives 7 and "-2x" gives -2. A sign alone or a text that starts with a letter leaves
    // nothing to convert, and toInt then returns 0.
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed.at(end) == u'-' || trimmed.at(end) == u'+'))
        ++end;
    while (end < trimmed.size() && trimmed.at(end).isDigit())
        ++end;
    return trimmed.left(end).toInt();
}

qint32 Call_GetTerminalsInUse(
    const Tel::CallPtr &objITBCC, QList<Tel::TerminalPtr> &rcollTerminals, const ErrorSink &sink)
{
    // Emptied before the check, so the caller's earlier list does not survive a failure.
    rcollTerminals.clear();
    if (!objITBCC) {
        report(sink, "Call_GetTerminalsinuse", Tel::E_FAIL);
        return kFailed;
    }
    for (const Tel::StreamPtr &stream : objITBCC->streams()) {
        addTerminalsOf(stream, rcollTerminals);
        addSubStreamTerminals(stream->subStreams(), rcollTerminals);
    }
    return kDone;
}

qint32 selectTerminalsOnStreams(
    const Tel::CallPtr &call, const QList<Tel::TerminalPtr> &terminals, CallMediaState &state, const ErrorSink &sink)
{
    // A missing call and a call without streams fail alike. The same list serves the preview at
    // the end.
    const QList<Tel::StreamPtr> streams = call ? call->streams() : QList<Tel::StreamPtr>();
    if (streams.isEmpty()) {
        report(sink, "selectTerminalsOnStreams", Tel::E_FAIL);
        return kFailed;
    }
    for (const Tel::TerminalPtr &terminal : terminals) {
        // The search starts from the first stream for each terminal, so two terminals of the same
        // media type and direction go to the same stream.
        const Tel::StreamPtr stream = FindMatchingStream(streams, terminal);
        const int error = stream ? stream->selectTerminal(terminal) : Tel::E_FAIL;
        if (error != Tel::S_OK) {
            report(sink, "selectTerminalsOnStreams", error);
            return kFailed;
        }
        // Reached only after the stream has taken the terminal, so a refused selection is not
        // remembered.
        rememberCaptureStream(stream, state);
    }
    return SelectPreviewWindow(call, streams, sink);
}

qint32 FindStream(const QList<Tel::StreamPtr> &streams, int mediaType, int direction, Tel::StreamPtr &stream)
{
    // Cleared first, because an empty stream is the only sign of no match; the result is kDone
    // either way.
    stream.reset();
    for (const Tel::StreamPtr &each : streams) {
        if (each->mediaType() == mediaType && each->direction() == direction) {
            stream = each;
            break;
        }
    }
    return kDone;
}

} // namespace CallMedia
