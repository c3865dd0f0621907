#pragma once
// The terminals of an IP or video call: which are in use on its streams, and putting the
// chosen ones on the matching streams with a local preview. The line window's calls and the
// dialer each keep their own CallMediaState; the routines work on the state they are given.

#include "platform/telephony/telephony.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace CallMedia {

// Results of every routine: 1 done, 2 failed (a step failed or a routine it called did).
constexpr qint32 kDone = 1;
constexpr qint32 kFailed = 2;

struct CallMediaState {
    // The streams of those names the last selection selected a terminal on; kept after the
    // call ends, until a later selection replaces them.
    Tel::StreamPtr VideoCaptureStream;
    Tel::StreamPtr AudioCaptureStream;
    // The preview video window waiting to be placed.
    Tel::TerminalPtr PreviewWindow;
    // The speaker's volume when its box was cleared, given back when the box is ticked again.
    std::optional<int> SpeakerVolumeBeforeOff;
};

// Told the place text of every failing step ("Scriptform:FindStream", ...) and the error code,
// 0 where the step has none.
using ErrorSink = std::function<void(const QString &place, int error)>;

// Every terminal in use on the call, stream by stream in the call's order, each stream's own
// then those of its sub-streams (depth first), each terminal object once at its first place.
// A call without streams gives 1 and an empty list; on failure the list is emptied.
qint32 Call_GetTerminalsInUse(
    const Tel::CallPtr &objITBCC, QList<Tel::TerminalPtr> &rcollTerminals, const ErrorSink &sink = {});

// Selects each terminal on the first stream of its media type and direction, remembers the
// audio and video capture streams, then selects a new preview video window on the video
// capture stream. Stops with 2 at the first terminal without a stream or refused; what was
// selected before stays.
qint32 selectTerminalsOnStreams(const Tel::CallPtr &call, const QList<Tel::TerminalPtr> &terminals,
    CallMediaState &state, const ErrorSink &sink = {});

// The operator's level controls as SetSoundCard reads them.
struct SoundControls {
    bool speakerOn = true;
    int speakerLevel = 0;
    bool muted = false;
    int microphoneLevel = 0;
};

// Applies the speaker ("volume") or microphone (any other What) level of the controls to the
// call's default static audio terminals; a muted microphone is taken off the call with its
// volume left alone, a cleared speaker box sets the speaker to 0. Unmuting or ticking the box
// again gives back the volume in force before while the label still shows it. Then echo cancellation on the remembered audio capture stream, as
// ipdialer/enableechocancellation reads now: off where the stream's range starts at 0, on where
// it ends at 1. Every failing step is reported and the next one still runs. Without a call
// nothing happens.
void SetSoundCard(const QString &What, const Tel::AddressPtr &address, const Tel::CallPtr &call,
    CallMediaState &media, const SoundControls &controls, const ErrorSink &sink = {});

// The controls as a call's media start, before its first frame: both levels (the speaker at 0
// while its box is cleared) on the call's default static audio terminals, each left as it is
// where its label shows it so, and a muted microphone taken off the call. Without a call
// nothing happens.
void applyAtMediaStart(const Tel::AddressPtr &address, const Tel::CallPtr &call, CallMediaState &media,
    const SoundControls &controls, const ErrorSink &sink = {});

// A level 0 to 10 as a terminal volume: logarithmic, level 1 and below give 0, 10 gives the
// full scale.
int terminalVolume(int level);
// A terminal volume as the level the labels show, at most 9.
int levelOfTerminalVolume(int volume);
// A level 0 to 5 as a phone device's gain or volume.
quint32 phoneLevel(int level);
// The level a label's text holds: its leading number, 0 without one.
int levelOfText(const QString &text);

// The first stream with that media type and direction; none found is no failure (empty).
qint32 FindStream(const QList<Tel::StreamPtr> &streams, int mediaType, int direction, Tel::StreamPtr &stream);

} // namespace CallMedia
