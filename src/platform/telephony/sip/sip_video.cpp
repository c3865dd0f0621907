/*
 * Carries a call's pictures both ways as VP8 over RTP. SipVideo is the meeting point between
 * threads: a slot for one outgoing frame and one for an incoming picture, both under its mutex. A
 * frame put in by send wakes SipVideoRtp through an mqueue, whose handler encodes it and sends the
 * packets; arriving packets pass the far source's check, go to the decoder and end in show. Either
 * direction rests until start sets a payload type. The functions at the end write and read the
 * video stream of the call's description.
 */
#include "platform/telephony/sip/sip_video.h"

#include "platform/telephony/sip/sip_description.h"
#include "platform/telephony/sip/sip_far_source.h"

#include <re.h>

namespace Tel {

namespace {

std::mutex gFilterMutex;
SentVideoFilter gSentVideoFilter;

// Whether the payload goes out, as a test's filter decides.
bool passesFilter(QByteArray &payload)
{
    // The filter runs with the lock held, so it must not call setSentVideoFilter itself. Without a
    // filter every payload passes.
    const std::lock_guard lock(gFilterMutex);
    return !gSentVideoFilter || gSentVideoFilter(payload);
}

const char *const kVp8Name = "VP8";

} // namespace

void setSentVideoFilter(SentVideoFilter filter)
{
    const std::lock_guard lock(gFilterMutex);
    gSentVideoFilter = std::move(filter);
}

// A frame not yet taken is overwritten, so the encoder gets the newest. The wake is pushed only
// when the slot was empty: three frames sent before the handler runs cause one push, and the third
// is encoded.
void SipVideo::send(const Video::I420Frame &frame)
{
    const std::lock_guard lock(m_mutex);
    const bool waiting = !m_frame.isNull();
    m_frame = frame;
    if (!waiting && m_wake)
        mqueue_push(m_wake, 0, nullptr);
}

Video::I420Frame SipVideo::takePicture()
{
    const std::lock_guard lock(m_mutex);
    // Lets the next show announce its picture again.
    m_pictureNoted = false;
    return std::exchange(m_picture, {});
}

// Taking the mutex means that once a null queue is set here, no send is still pushing to the old
// one.
void SipVideo::wakeThrough(struct mqueue *queue)
{
    const std::lock_guard lock(m_mutex);
    m_wake = queue;
}

Video::I420Frame SipVideo::takeFrame()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_frame, {});
}

void SipVideo::show(const Video::I420Frame &picture)
{
    bool note = false;
    {
        const std::lock_guard lock(m_mutex);
        m_picture = picture;
        // Further pictures replace the one waiting without another notice until takePicture is
        // called.
        note = !std::exchange(m_pictureNoted, true);
    }
    // Called after the lock is released, since a callback that calls takePicture would otherwise
    // block on the same mutex.
    if (note && m_pictureReady)
        m_pictureReady();
}

struct SipVideoRtp::Private {
    std::shared_ptr<SipVideo> video;
    struct rtp_sock *rtp = nullptr;
    struct mqueue *wake = nullptr;
    Video::Vp8Encoder encoder;
    Video::Vp8Decoder decoder;
    // The rate the encoder is taken to run at; send passes a new one on only when it differs.
    int encoderBitRate = kSipVideoDefaultBitRate;
    SipFarSource far;
    bool rtcpRateSet = false;
    // Stays -1 until start, and while it is negative the packet handlers return early and no frame
    // is sent.
    int payload = -1;
    bool sends = true; // the far end takes pictures: it neither holds nor only sends
    uint32_t farSource = 0; // the SSRC a picture loss is reported for

    ~Private()
    {
        // The queue is detached from the video before it is freed, because SipVideo is shared and
        // may outlive this object. The video is null when open failed early.
        if (video)
            video->wakeThrough(nullptr);
        wake = static_cast<struct mqueue *>(mem_deref(wake));
        rtp = static_cast<struct rtp_sock *>(mem_deref(rtp));
    }

    static void onFrameWaiting(int, void *, void *arg)
    {
        auto *self = static_cast<Private *>(arg);
        // The frame is taken even when it cannot be sent. Left in its slot, it would keep
        // SipVideo::send from pushing another wake.
        const Video::I420Frame frame = self->video->takeFrame();
        const struct sa *to = self->sends ? self->far.destination() : nullptr;
        if (self->payload >= 0 && !frame.isNull() && to)
            self->send(frame, *to);
        else if (!to)
            self->encoder.requestKeyFrame(); // the far end's first picture after a hold
    }

    void send(const Video::I420Frame &frame, const struct sa &to)
    {
        if (const int bitRate = video->bitRate(); bitRate != encoderBitRate) {
            encoder.setBitRate(bitRate);
            encoderBitRate = bitRate;
        }
        // Milliseconds times ticks per millisecond: at VP8's 90 kHz clock, frames 40 ms apart
        // differ by 3600. The cast wraps at 32 bits as RTP timestamps do, and all packets of one
        // frame share the value.
        const auto timestamp = uint32_t(tmr_jiffies() * (Video::kRtpClockRate / 1000));
        for (Video::RtpVideoPacket &packet : encoder.encode(frame)) {
            // The filter runs before the buffer is allocated because it may change the payload,
            // and with it the size.
            const bool passes = passesFilter(packet.payload);
            struct mbuf *buffer = mbuf_alloc(RTP_HEADER_SIZE + size_t(packet.payload.size()));
            if (!buffer)
                return;
            // Room is left for the header, which rtp_send writes in front of the position. Writing
            // the payload moves the position on, so it is set back afterwards.
            buffer->pos = RTP_HEADER_SIZE;
            mbuf_write_mem(
                buffer, reinterpret_cast<const uint8_t *>(packet.payload.constData()), size_t(packet.payload.size()));
            buffer->pos = RTP_HEADER_SIZE;
            if (passes) {
                rtp_send(rtp, &to, false, packet.marker, uint8_t(payload), timestamp, buffer);
            } else {
                // A packet lost on the way: its sequence number is used all the same.
                buffer->pos = 0;
                // The header is written at the current position, hence 0, and this takes the next
                // sequence number: the far end sees a gap, such as 6 and then 8.
                rtp_encode(rtp, false, packet.marker, uint8_t(payload), timestamp, buffer);
            }
            mem_deref(buffer);
        }
    }

    static void onRtp(const struct sa *source, const struct rtp_header *header, struct mbuf *packet, void *arg)
    {
        auto *self = static_cast<Private *>(arg);
        // The far end may use the number agreed for sending or the one this side's description
        // names, as the two can differ.
        const bool ours = header->pt == self->payload || header->pt == Video::kVp8PayloadType;
        if (self->payload < 0)
            return;
        SipFarSource::Change change = SipFarSource::Change::None;
        if (!self->far.admit(*source, { header->ssrc, header->seq, ours }, &change))
            return;
        // When the far source reports a change, the RTCP reports must follow it to the new
        // address.
        if (change != SipFarSource::Change::None)
            self->sendRtcpToTheFarEnd();
        // Set before decoding, so that a picture loss report names the source of this very packet.
        self->farSource = header->ssrc;
        const QByteArray payload(reinterpret_cast<const char *>(mbuf_buf(packet)), qsizetype(mbuf_get_left(packet)));
        Video::I420Frame picture;
        switch (self->decoder.receive(header->seq, header->ts, header->m, payload, &picture)) {
        case Video::Vp8Decoder::Outcome::Picture:
            self->video->show(picture);
            break;
        case Video::Vp8Decoder::Outcome::NeedKeyFrame:
            // The decoder cannot go on without a key frame, so the far end is asked for one.
            rtcp_send_pli(self->rtp, self->farSource);
            break;
        case Video::Vp8Decoder::Outcome::Pending:
            break;
        }
    }

    // The clock rate is set once per socket, while the destination is renewed on every call.
    void sendRtcpToTheFarEnd()
    {
        if (!std::exchange(rtcpRateSet, true))
            rtcp_set_srate(rtp, Video::kRtpClockRate, Video::kRtpClockRate);
        rtcp_start(rtp, "parlomax", far.rtcpDestination());
    }

    // A picture loss (or a full intra request) from the far end: the next frame is a key frame.
    static void onRtcp(const struct sa *source, struct rtcp_msg *message, void *arg)
    {
        auto *self = static_cast<Private *>(arg);
        bool moved = false;
        if (self->payload < 0 || !self->far.admitRtcp(*source, reporterOf(*message), &moved))
            return;
        if (moved)
            self->sendRtcpToTheFarEnd();
        // In payload-specific feedback the header's count field holds the feedback type instead of
        // a count.
        const bool pictureLost = message->hdr.pt == RTCP_PSFB && message->hdr.count == RTCP_PSFB_PLI;
        if (pictureLost || message->hdr.pt == RTCP_FIR)
            self->encoder.requestKeyFrame();
    }
};

std::unique_ptr<SipVideoRtp> SipVideoRtp::open(
    quint16 firstPort, quint16 lastPort, std::shared_ptr<SipVideo> video, quint32 localIpv4)
{
    // On each early return the destructor of Private frees what was allocated so far.
    auto d = std::make_unique<Private>();
    struct sa local;
    sa_set_in(&local, localIpv4, 0);
    if (rtp_listen(&d->rtp, IPPROTO_UDP, &local, firstPort, lastPort, true, Private::onRtp, Private::onRtcp, d.get())
        != 0)
        return nullptr;
    if (mqueue_alloc(&d->wake, Private::onFrameWaiting, d.get()) != 0 || !d->encoder.isValid())
        return nullptr;
    // The video is attached last, when the queue exists. Packets arriving earlier cannot reach the
    // null pointer, since payload is still -1.
    d->video = std::move(video);
    d->video->wakeThrough(d->wake);
    return std::unique_ptr<SipVideoRtp>(new SipVideoRtp(std::move(d)));
}

SipVideoRtp::SipVideoRtp(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

SipVideoRtp::~SipVideoRtp() = default;

quint16 SipVideoRtp::port() const
{
    return sa_port(rtp_local(d->rtp));
}

// May be called again when the call's description changes. The new addresses are set first, so
// that a running stream's RTCP restarts towards them; on a first start RTCP waits until the far
// source reports a change or a move. A negative payload puts both directions back to rest.
void SipVideoRtp::start(const struct sa &peer, const struct sa &rtcpPeer, int payload, bool sends)
{
    const bool running = d->payload >= 0;
    d->far.expect(peer, rtcpPeer);
    d->sends = sends;
    if (running)
        d->sendRtcpToTheFarEnd();
    d->payload = payload;
}

void SipVideoRtp::setCallHosts(const std::vector<struct sa> &hosts)
{
    d->far.setCallHosts(hosts);
}

void SipVideoRtp::traceWith(std::function<void(const QString &)> trace)
{
    d->far.setTrace(std::move(trace));
}

quint64 SipVideoRtp::droppedPackets() const
{
    return d->far.dropped();
}

// Without an rtp the stream is written with port 0, which declines it, and still lists VP8 but no
// feedback.
int addVideoMedia(struct sdp_session *sdp, const SipVideoRtp *rtp, struct sdp_media **media)
{
    const QByteArray payload = QByteArray::number(Video::kVp8PayloadType);
    int err = sdp_media_add(media, sdp, "video", rtp ? rtp->port() : 0, "RTP/AVP");
    if (!err)
        err = sdp_format_add(nullptr, *media, false, payload.constData(), kVp8Name, Video::kRtpClockRate, 1, nullptr,
            nullptr, nullptr, false, nullptr);
    if (!err && rtp)
        err = sdp_media_set_lattr(*media, false, "rtcp-fb", "%s nack pli", payload.constData());
    return err;
}

// Gives the far end's own number for VP8. A missing stream, port 0 or no VP8 gives -1, the value
// that keeps SipVideoRtp at rest.
int agreedVideoPayload(const struct sdp_media *media)
{
    if (!media || sdp_media_rport(media) == 0)
        return -1;
    const struct sdp_format *format = sdp_media_rformat(media, kVp8Name);
    return format ? format->pt : -1;
}

// Works on the raw text: "m=video 5004 RTP/AVP 96" is an offer, "m=video 0 RTP/AVP 96" is not.
// Unreadable port text converts to 0 and counts as none.
bool offersVideo(const QByteArray &description)
{
    for (const QByteArrayView line : descriptionLines(description)) {
        const QList<QByteArray> fields = line.trimmed().toByteArray().split(' ');
        if (fields.size() >= 2 && fields[0] == "m=video" && fields[1].toUInt() != 0)
            return true;
    }
    return false;
}

} // namespace Tel
