#pragma once
// The picture of a SIP call: VP8 over RTP on a socket pair of its own beside the sound. The
// camera's frames reach the agent's thread through SipVideo, which holds the latest one only;
// the far end's pictures come back through it to the program's thread the same way. SipVideoRtp
// lives in the agent's thread only.

#include "platform/video/video.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct mqueue;
struct sa;
struct sdp_media;
struct sdp_session;

namespace Tel {

constexpr int kSipVideoDefaultBitRate = 256000;

class SipVideo {
public:
    // Called in the agent's thread once a picture waits, not again until it is taken.
    using Notifier = std::function<void()>;
    explicit SipVideo(Notifier pictureReady)
        : m_pictureReady(std::move(pictureReady))
    {
    }

    // The program's thread. A frame not yet taken by the agent is replaced: a slow sender
    // skips frames instead of queueing them.
    void send(const Video::I420Frame &frame);
    void setBitRate(int bitsPerSecond) { m_bitRate = bitsPerSecond; }
    Video::I420Frame takePicture();

    // The agent's thread. The queue hears of each frame that waits; null stops that.
    void wakeThrough(struct mqueue *queue);
    Video::I420Frame takeFrame();
    int bitRate() const { return m_bitRate; }
    void show(const Video::I420Frame &picture);

private:
    std::mutex m_mutex;
    Notifier m_pictureReady;
    struct mqueue *m_wake = nullptr;
    Video::I420Frame m_frame;
    Video::I420Frame m_picture;
    bool m_pictureNoted = false;
    std::atomic<int> m_bitRate { kSipVideoDefaultBitRate };
};

class SipVideoRtp {
public:
    // Listens on an even port of the range, on the IPv4 address given or on every one (0);
    // nullptr when none is free.
    static std::unique_ptr<SipVideoRtp> open(
        quint16 firstPort, quint16 lastPort, std::shared_ptr<SipVideo> video, quint32 localIpv4 = 0);
    ~SipVideoRtp();
    SipVideoRtp(const SipVideoRtp &) = delete;
    SipVideoRtp &operator=(const SipVideoRtp &) = delete;

    quint16 port() const;
    // The descriptions agreed (at the call's start and at each re-INVITE): pictures go in the
    // far end's payload type to the source SipFarSource takes, as SipRtp::start; only packets
    // from there are shown; none are sent while the far end does not take them.
    void start(const struct sa &peer, const struct sa &rtcpPeer, int payload, bool sends = true);
    // The hosts the call's signalling comes from, as SipRtp::setCallHosts.
    void setCallHosts(const std::vector<struct sa> &hosts);
    void traceWith(std::function<void(const QString &)> trace);
    quint64 droppedPackets() const;

private:
    struct Private;
    explicit SipVideoRtp(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

// The video stream of a call's description: VP8 with picture loss feedback on the socket's
// port, or declined (port 0) without a socket.
int addVideoMedia(struct sdp_session *sdp, const SipVideoRtp *rtp, struct sdp_media **media);
// The payload type of VP8 in the far end's description; -1 when it declined video.
int agreedVideoPayload(const struct sdp_media *media);
// Whether a session description offers a video stream on a port.
bool offersVideo(const QByteArray &description);

// Tests see each video payload about to be sent, in the agent's thread: they may change it, or
// drop it by answering false.
using SentVideoFilter = std::function<bool(QByteArray &payload)>;
void setSentVideoFilter(SentVideoFilter filter);

} // namespace Tel
