#pragma once
// Video for calls: pictures in I420 at the call size, VP8 through libvpx packed into RTP
// payloads, and the pictures a station sends (the camera or a test pattern).

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QVideoFrame>

#include <memory>

namespace Video {
constexpr int kFrameWidth = 352;
constexpr int kFrameHeight = 288;
constexpr quint32 kRtpClockRate = 90000;
constexpr int kVp8PayloadType = 96;
constexpr int kMaxRtpPayload = 1200;

// A picture in I420: the Y plane, then U, then V, tightly packed.
struct I420Frame {
    int width = 0;
    int height = 0;
    QByteArray data;
    qint64 timeMs = 0; // on the program's clock
    bool isNull() const;
};
// A frame in another format or size goes through QVideoFrame::toImage, which needs the GUI application.
I420Frame toI420(const QVideoFrame &frame, int width = kFrameWidth, int height = kFrameHeight); // scaled
I420Frame toI420(const QImage &image, int width = kFrameWidth, int height = kFrameHeight);
QVideoFrame toVideoFrame(const I420Frame &frame);
QImage toImage(const I420Frame &frame);

struct RtpVideoPacket {
    QByteArray payload; // RFC 7741 payload descriptor + VP8 data
    bool marker = false; // last packet of the picture
};

// libvpx VP8, real time: cpu-used 8, error resilient, constant bit rate.
class Vp8Encoder {
public:
    explicit Vp8Encoder(int bitRate = 256000);
    ~Vp8Encoder();
    Vp8Encoder(const Vp8Encoder &) = delete;
    Vp8Encoder &operator=(const Vp8Encoder &) = delete;
    bool isValid() const;
    void setBitRate(int bitsPerSecond);
    void requestKeyFrame(); // a PLI came
    // Encodes one picture (a key frame when asked, or 10 s of frame time after the last one) and
    // packs it into payloads of at most kMaxRtpPayload bytes, the marker on the last.
    QList<RtpVideoPacket> encode(const I420Frame &frame);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

class Vp8Decoder {
public:
    enum class Outcome { Pending, Picture, NeedKeyFrame };
    Vp8Decoder();
    ~Vp8Decoder();
    Vp8Decoder(const Vp8Decoder &) = delete;
    Vp8Decoder &operator=(const Vp8Decoder &) = delete;
    // One received RTP packet. A picture completes at its marker and is decoded into *picture.
    // A gap in sequence numbers or a missing fragment drops the picture and gives NeedKeyFrame
    // (the caller sends a PLI); until a key frame arrives nothing new is shown (Pending), and
    // NeedKeyFrame is given again at most once a second.
    // A packet may come up to three places or 150 ms of RTP time late and is put back in order;
    // when it completes several pictures at once, *picture is the newest. A picture's size is at
    // most 2048 x 2048.
    Outcome receive(quint16 sequence, quint32 timestamp, bool marker, const QByteArray &payload, I420Frame *picture);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Pictures from the default camera, or from the test pattern; emitted on the program's thread,
// no faster than the minimum frame interval.
class FrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void setMinFrameIntervalMs(int ms) = 0;
Q_SIGNALS:
    void frameReady(const Video::I420Frame &frame);
};
// Whether there is a camera: PARLOMAX_TEST_CAMERA=1, or a video input.
bool cameraPresent();
// The test pattern when PARLOMAX_TEST_CAMERA=1, else QCamera on QMediaDevices::defaultVideoInput()
// through a QMediaCaptureSession into a QVideoSink, frames scaled to 352x288 I420; nullptr when
// there is no camera.
std::unique_ptr<FrameSource> openCamera();
// Picture n of the test pattern: moving colour bars, n drawn as a row of black and white blocks
// (its low 20 bits).
I420Frame testPatternFrame(quint32 frameNumber, int width = kFrameWidth, int height = kFrameHeight);
// The frame number a (scaled, coded) test-pattern picture shows; -1 when it cannot be read.
int testPatternFrameNumber(const QImage &image);
} // namespace Video
