#pragma once
// The video terminals of a SIP call with video: the camera it sends while connected, the
// preview window that shows the camera's frames, and the window that shows the far end's
// pictures. The quality control of the video capture stream paces the camera and sets the
// encoder's bit rate.

#include "platform/telephony/sip/sip_video.h"
#include "platform/telephony/telephony.h"

#include <QObject>

#include <memory>

namespace Tel {

constexpr int kSipMinFrameIntervalMs = 66;
constexpr int kSipMaxFrameIntervalMs = 1000;
constexpr int kSipMinBitRate = 64000;
constexpr int kSipMaxBitRate = 1024000;
constexpr int kSipBitRateStep = 8000;

class SipCallVideo final : public QObject {
public:
    explicit SipCallVideo(std::shared_ptr<SipVideo> video);
    ~SipCallVideo() override;

    // The controls of the video capture stream; they reach this object for as long as it lives.
    static StreamControls captureControls(const std::weak_ptr<SipCallVideo> &self);

    // A terminal selected on the stream of that direction: the static camera, or a video window
    // (the preview on the capture stream, the far end's picture on the render stream). Other
    // terminals are not this object's.
    void select(const TerminalPtr &terminal, int streamDirection);
    void unselect(const TerminalPtr &terminal);
    // The camera runs while the call is connected and the camera terminal is selected.
    void setConnected(bool connected);
    // The far end's picture that waits goes to the render window.
    void showPicture();

private:
    void setQuality(int property, long value);
    void updateCamera();
    void frameCaptured(const Video::I420Frame &frame);

    std::shared_ptr<SipVideo> m_video;
    std::unique_ptr<Video::FrameSource> m_camera;
    TerminalPtr m_cameraTerminal;
    TerminalPtr m_preview;
    TerminalPtr m_render;
    bool m_connected = false;
    int m_frameIntervalMs = kSipMinFrameIntervalMs;
};

} // namespace Tel
