#pragma once
// The video windows and the camera of a connected video call: the far end's picture and the
// camera's preview docked in the dialer window's boxes or floating in windows of their own,
// and the camera's speed and picture quality from the operator's two sliders. The line window
// and the dialer each run these on their own CallMediaState and their own preview timer.
//
// Placement runs its steps in one go: nothing here yields to the event loop, so a call's state
// events come after a window is wholly placed.

#include "board/program_board.h"
#include "telephony/call_media.h"

#include <QString>

class Timer;

namespace CallMedia {

// How the video windows of a call are placed.
struct VideoPlacement {
    // Windows of their own instead of the dialer window's boxes.
    bool floating = false;
    // The far end's window's caption while floating.
    QString remoteCaption;
    // Docked, the far end's window is first given an empty caption (the line window does so).
    bool emptyDockedCaption = false;
    VideoBox otherParty;
    VideoBox preview;
};

// Whether ipdialer/floatingwindows asks for windows of their own (anything but "0").
bool floatingVideoWindows();

// Of the video windows in use on the call, the first shows the far end at once; the second,
// the camera's preview, is placed, kept as the state's PreviewWindow and the preview timer
// started; any further one is passed over. A failing step is reported and the next still runs;
// when the terminals in use cannot be collected nothing is placed.
void ShowVideoWindowTerminals(const Tel::CallPtr &call, CallMediaState &state, const VideoPlacement &placement,
    Timer *previewTimer, const ErrorSink &sink = {});

// The preview timer's tick: the timer stopped, the pending preview captioned "My Camera",
// docked in the preview box unless floating, shown, and no longer pending.
void placePreviewWindow(Timer *previewTimer, CallMediaState &state, const VideoPlacement &placement);

// The camera's minimum frame interval from ipdialer/camerarefresh (a fast refresh a short
// interval) and its maximum bit rate from ipdialer/picturequality, each set on the state's
// video capture stream as a manual setting. Without a video capture stream nothing happens.
void SetCamera(const CallMediaState &state, const ErrorSink &sink = {});

} // namespace CallMedia
