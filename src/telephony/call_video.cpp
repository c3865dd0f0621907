/*
 * Places the windows of a video call and sets the camera's two quality properties.
 * ShowVideoWindowTerminals goes through the terminals in use, shows the first video window at once
 * and leaves the second pending in the call state with the preview timer running; the timer's
 * tick, placePreviewWindow, takes it from there, captions it and shows it. SetCamera is
 * independent of both and works on the state's capture stream. Calls on windows and streams go
 * through a Steps object, which hands failures to the caller's sink and lets the sequence go on.
 */
#include "telephony/call_video.h"

#include "core/settings.h"
#include "core/timer.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace CallMedia {

namespace {

const QString kMyCamera = QStringLiteral("My Camera");

// The steps run on, whatever one of them answers; the line window hears of each failure.
class Steps {
public:
    Steps(const char *place, const ErrorSink &sink)
        : m_place(QStringLiteral("Scriptform:") + QLatin1String(place))
        , m_sink(sink)
    {
    }
    void operator()(int result) const
    {
        // An empty sink is allowed and drops the failure.
        if (result != Tel::S_OK && m_sink)
            m_sink(m_place, result);
    }

private:
    QString m_place;
    // Held by reference, so the sink must outlive the Steps object; a temporary passed to the
    // constructor would dangle.
    const ErrorSink &m_sink;
};

// Null for a terminal of another class, which callers take as "not a video window" and skip.
Tel::VideoWindow *videoWindowOf(const Tel::TerminalPtr &terminal)
{
    if (terminal->terminalClass().compare(QLatin1String(Tel::kVideoWindowTerminalClass), Qt::CaseInsensitive) != 0)
        return nullptr;
    return terminal->videoWindow();
}

// Docked: a thin border inside the box at its top left corner, as large as the box.
void dock(Tel::VideoWindow &window, const VideoBox &box, const Steps &step)
{
    step(window.setWindowStyle(Tel::VideoWindow::kStyleThinBorder));
    // Without a box there is nothing to own the window: E_FAIL is reported in place of the call,
    // and the size and position steps still run.
    step(box.box ? window.setOwner(box.box) : Tel::E_FAIL);
    step(window.setLeft(0));
    step(window.setTop(0));
    step(window.setWidth(box.size.width()));
    step(window.setHeight(box.size.height()));
}

void showFarEnd(Tel::VideoWindow &window, const VideoPlacement &placement, const Steps &step)
{
    if (placement.floating) {
        step(window.setCaption(placement.remoteCaption));
    } else {
        if (placement.emptyDockedCaption)
            step(window.setCaption(QString()));
        dock(window, placement.otherParty, step);
    }
    step(window.setAutoShow(true));
    step(window.setVisible(true));
}

// Prepares the preview but does not show it; placePreviewWindow does that on the timer's tick. A
// floating preview is left untouched until then.
void holdPreview(const Tel::TerminalPtr &terminal, Tel::VideoWindow &window, CallMediaState &state,
    const VideoPlacement &placement, Timer *previewTimer, const Steps &step)
{
    if (!placement.floating) {
        step(window.setCaption(QString()));
        dock(window, placement.preview, step);
    }
    // Stored before the timer starts, because the tick finds the window only through this field.
    state.PreviewWindow = terminal;
    if (previewTimer)
        previewTimer->setEnabled(true);
}

int cameraLevel(const char *key)
{
    return levelOfText(Settings::read(QStringLiteral("ipdialer"), QLatin1String(key), QStringLiteral("3")));
}

// A fast refresh asks for a short minimum frame interval.
int reversedLevel(int level)
{
    // Mirrors 1 to 5 around 3: 1 becomes 5, 2 becomes 4, and 3 stays. A level outside the sliders,
    // such as 0 or 7, passes through unchanged.
    return level >= 1 && level <= 5 && level != 3 ? 6 - level : level;
}

// The value for slider level 1 (the range's minimum) to 5 (its maximum) in whole steps above
// the minimum; a level beyond the sliders is held within the range, and a range without a step
// has no value between its ends.
std::optional<long> cameraSetting(const Tel::PropertyRange &range, int level)
{
    // The two ends are returned directly, so they need no step and integer division cannot round
    // level 5 below the maximum.
    if (level == 5)
        return range.max;
    if (level == 1)
        return range.min;
    // A zero step would divide by zero below, and std::clamp is undefined when its lower bound
    // exceeds the upper.
    if (range.step == 0 || range.min > range.max)
        return std::nullopt;
    // For a range of 0 to 100 in steps of 10, level 3 gives 100 / 5 * 3 / 10 = 6 steps, so 60;
    // level 7 gives 140, held to 100. The division by 5 comes first and drops its remainder.
    const long steps = (range.max - range.min) / 5 * level / range.step;
    return std::clamp(range.min + range.step * steps, range.min, range.max);
}

void setCameraProperty(const Tel::StreamPtr &stream, int property, int level, const Steps &step)
{
    Tel::PropertyRange range;
    const int read = stream->qualityRange(property, &range);
    step(read);
    if (read != Tel::S_OK)
        return;
    // Without a value the property keeps its present setting, and no failure is reported.
    if (const std::optional<long> value = cameraSetting(range, level))
        step(stream->setQuality(property, *value, Tel::kPropertyFlagManual));
}

} // namespace

bool floatingVideoWindows()
{
    return Settings::read(QStringLiteral("ipdialer"), QStringLiteral("floatingwindows"), QStringLiteral("0")) != u"0";
}

void ShowVideoWindowTerminals(const Tel::CallPtr &call, CallMediaState &state, const VideoPlacement &placement,
    Timer *previewTimer, const ErrorSink &sink)
{
    QList<Tel::TerminalPtr> terminals;
    if (Call_GetTerminalsInUse(call, terminals, sink) != kDone)
        return;
    const Steps step("ShowVideoWindowTerminals", sink);
    // Counts video windows only, so terminals of other classes between them do not shift which one
    // is the far end and which the preview.
    int windows = 0;
    for (const Tel::TerminalPtr &terminal : std::as_const(terminals)) {
        Tel::VideoWindow *window = videoWindowOf(terminal);
        if (!window)
            continue;
        if (windows == 0)
            showFarEnd(*window, placement, step);
        else if (windows == 1)
            holdPreview(terminal, *window, state, placement, previewTimer, step);
        ++windows;
    }
}

void placePreviewWindow(Timer *previewTimer, CallMediaState &state, const VideoPlacement &placement)
{
    if (previewTimer)
        previewTimer->setEnabled(false);
    // Taking the window and clearing the field in one step means a further tick finds nothing to
    // place.
    const Tel::TerminalPtr preview = std::exchange(state.PreviewWindow, nullptr);
    Tel::VideoWindow *window = preview ? preview->videoWindow() : nullptr;
    if (!window)
        return;
    // The tick reports nothing.
    const ErrorSink silent;
    const Steps step("SetCameraWindowTimer", silent);
    step(window->setCaption(kMyCamera));
    if (!placement.floating)
        dock(*window, placement.preview, step);
    step(window->setAutoShow(true));
    step(window->setVisible(true));
}

void SetCamera(const CallMediaState &state, const ErrorSink &sink)
{
    const Tel::StreamPtr stream = state.VideoCaptureStream;
    if (!stream)
        return;
    const Steps step("SetCamera", sink);
    // Only the refresh level is reversed: slider 5 becomes level 1, the range's minimum and so the
    // shortest frame interval.
    setCameraProperty(stream, Tel::SQP_MINFRAMEINTERVAL, reversedLevel(cameraLevel("camerarefresh")), step);
    setCameraProperty(stream, Tel::SQP_MAXBITRATE, cameraLevel("picturequality"), step);
}

} // namespace CallMedia
