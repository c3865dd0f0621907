#include "platform/video/video.h"

#include "core/timer.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoSink>

namespace Video {

namespace {

// The test camera's own rate when nothing slows it: 30 pictures a second.
constexpr int kTestPatternFrameMs = 33;

bool testCameraAsked()
{
    return qEnvironmentVariable("PARLOMAX_TEST_CAMERA") == QLatin1String("1");
}

// The test pattern on a program timer, so a test speeds it up with the time scale or takes a
// picture at once with Timer::fire().
class TestPatternSource final : public FrameSource {
public:
    TestPatternSource()
        : FrameSource(nullptr)
        , m_timer(QStringLiteral("TestCamera"), this)
    {
        m_timer.setPrecise(true);
        connect(&m_timer, &Timer::tick, this, &TestPatternSource::nextPicture);
    }
    void start() override
    {
        m_timer.setInterval(std::max(m_minFrameIntervalMs, kTestPatternFrameMs));
        m_timer.setEnabled(true);
    }
    void stop() override { m_timer.setEnabled(false); }
    void setMinFrameIntervalMs(int ms) override
    {
        m_minFrameIntervalMs = ms;
        m_timer.setInterval(std::max(ms, kTestPatternFrameMs));
    }

private:
    void nextPicture()
    {
        // The picture's time is read before the timer is re-armed: a tick kept waiting, or a
        // picture slow to draw, then cannot bring the next picture closer than the interval.
        const qint64 now = Timer::programMs();
        if (m_timer.Enabled())
            m_timer.setEnabled(true);
        I420Frame frame = testPatternFrame(m_frameNumber++);
        frame.timeMs = now;
        Q_EMIT frameReady(frame);
    }

    Timer m_timer;
    int m_minFrameIntervalMs = 0;
    quint32 m_frameNumber = 0;
};

// The default camera; its pictures come as fast as it gives them, and those closer than the
// minimum interval to the last one passed on are left out.
class CameraSource final : public FrameSource {
public:
    explicit CameraSource(const QCameraDevice &device)
        : FrameSource(nullptr)
        , m_camera(device)
    {
        m_session.setCamera(&m_camera);
        m_session.setVideoSink(&m_sink);
        // The sink may report from the capture's thread; the context object brings it here.
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, &CameraSource::picture);
    }
    void start() override { m_camera.start(); }
    void stop() override { m_camera.stop(); }
    void setMinFrameIntervalMs(int ms) override { m_minFrameIntervalMs = ms; }

private:
    void picture(const QVideoFrame &videoFrame)
    {
        const qint64 now = Timer::programMs();
        if (m_lastMs >= 0 && now - m_lastMs < m_minFrameIntervalMs)
            return;
        I420Frame frame = toI420(videoFrame);
        if (frame.isNull())
            return;
        m_lastMs = now;
        frame.timeMs = now;
        Q_EMIT frameReady(frame);
    }

    QCamera m_camera;
    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    int m_minFrameIntervalMs = 0;
    qint64 m_lastMs = -1;
};

} // namespace

bool cameraPresent()
{
    return testCameraAsked() || !QMediaDevices::videoInputs().isEmpty();
}

std::unique_ptr<FrameSource> openCamera()
{
    if (testCameraAsked())
        return std::make_unique<TestPatternSource>();
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        return nullptr;
    return std::make_unique<CameraSource>(device);
}

} // namespace Video
