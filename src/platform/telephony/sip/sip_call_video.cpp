/*
 * Moves video between a call's terminals and its SipVideo. Camera frames go to the preview window
 * and on to SipVideo for sending, while arrived pictures go to the render window. Selection and
 * connection changes both end in updateCamera(), which alone opens and stops the camera.
 */
#include "platform/telephony/sip/sip_call_video.h"

#include <QVideoSink>

namespace Tel {

namespace {

bool isCamera(const Terminal &terminal)
{
    return terminal.mediaType() == TAPIMEDIATYPE_VIDEO && terminal.direction() == TD_CAPTURE
        && terminal.terminalClass().compare(QLatin1String(kStaticVideoTerminalClass), Qt::CaseInsensitive) == 0;
}

void showIn(const TerminalPtr &window, const Video::I420Frame &frame)
{
    if (!window || frame.isNull())
        return;
    // select() keeps only terminals that have a video window, so videoWindow() is used unchecked;
    // its sink may still be null.
    if (QVideoSink *sink = window->videoWindow()->videoSink())
        sink->setVideoFrame(Video::toVideoFrame(frame));
}

} // namespace

SipCallVideo::SipCallVideo(std::shared_ptr<SipVideo> video)
    : m_video(std::move(video))
{
}

SipCallVideo::~SipCallVideo() = default;

StreamControls SipCallVideo::captureControls(const std::weak_ptr<SipCallVideo> &self)
{
    StreamControls controls;
    controls.quality.insert(SQP_MINFRAMEINTERVAL,
        { kSipMinFrameIntervalMs, kSipMaxFrameIntervalMs, 1, kSipMinFrameIntervalMs, kPropertyFlagManual });
    controls.quality.insert(SQP_MAXBITRATE,
        { kSipMinBitRate, kSipMaxBitRate, kSipBitRateStep, kSipVideoDefaultBitRate, kPropertyFlagManual });
    // The weak pointer lets the stream's controls outlive this object without keeping it alive.
    controls.qualityListener = [self](int property, long value) {
        if (const auto video = self.lock())
            video->setQuality(property, value);
    };
    return controls;
}

void SipCallVideo::setQuality(int property, long value)
{
    if (property == SQP_MAXBITRATE) {
        m_video->setBitRate(int(value));
    } else if (property == SQP_MINFRAMEINTERVAL) {
        // Kept even while no camera runs, because updateCamera() applies it to the next one it
        // opens.
        m_frameIntervalMs = int(value);
        if (m_camera)
            m_camera->setMinFrameIntervalMs(m_frameIntervalMs);
    }
}

void SipCallVideo::select(const TerminalPtr &terminal, int streamDirection)
{
    if (isCamera(*terminal)) {
        m_cameraTerminal = terminal;
        updateCamera();
    } else if (terminal->videoWindow()) {
        (streamDirection == TD_CAPTURE ? m_preview : m_render) = terminal;
    }
}

void SipCallVideo::unselect(const TerminalPtr &terminal)
{
    // One terminal may fill several roles, so each is checked.
    for (TerminalPtr *held : { &m_cameraTerminal, &m_preview, &m_render }) {
        if (*held == terminal)
            held->reset();
    }
    updateCamera();
}

void SipCallVideo::setConnected(bool connected)
{
    m_connected = connected;
    updateCamera();
}

void SipCallVideo::updateCamera()
{
    const bool wanted = m_connected && m_cameraTerminal;
    if (!wanted) {
        // m_camera is emptied before stop() runs, so a call that comes back here meanwhile finds
        // no camera to stop twice.
        if (m_camera)
            std::exchange(m_camera, nullptr)->stop();
        return;
    }
    if (m_camera)
        return;
    m_camera = Video::openCamera();
    // Without a camera the call goes on, and the next selection or connection change tries again.
    if (!m_camera)
        return;
    // Connected and paced before start(), so the first frame already has its receiver and
    // interval.
    connect(m_camera.get(), &Video::FrameSource::frameReady, this, &SipCallVideo::frameCaptured);
    m_camera->setMinFrameIntervalMs(m_frameIntervalMs);
    m_camera->start();
}

void SipCallVideo::frameCaptured(const Video::I420Frame &frame)
{
    showIn(m_preview, frame);
    m_video->send(frame);
}

void SipCallVideo::showPicture()
{
    showIn(m_render, m_video->takePicture());
}

} // namespace Tel
