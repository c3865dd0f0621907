#include "platform/telephony/sip/sip_dialog_media.h"

#include "platform/telephony/sip/sip_account.h"
#include "platform/telephony/sip/sip_endpoint.h"
#include "platform/telephony/sip/sip_media.h"
#include "platform/telephony/sip/sip_video.h"

#include <re.h>

#include <cstdlib>
#include <utility>

namespace Tel {

namespace {

constexpr uint32_t kAudioSampleRate = 8000;
constexpr int kAudioFrameMs = 20;

struct AudioFormat {
    const char *id;
    const char *name;
    const char *parameters;
    bool codec;
};

// In the order this side offers them.
const AudioFormat kAudioFormats[] = {
    { "0", "PCMU", nullptr, true },
    { "8", "PCMA", nullptr, true },
    { "101", "telephone-event", "0-15", false },
};

bool isCodec(const struct sdp_format *format)
{
    for (const AudioFormat &known : kAudioFormats) {
        const bool sameType = format->pt == std::atoi(known.id) && format->pt < 96;
        const bool sameName = format->name && str_casecmp(format->name, known.name) == 0;
        if (known.codec && (sameType || sameName))
            return true;
    }
    return false;
}

// The payload type the far end gives telephone-events; -1 when it sends none.
int keysPayload(const struct sdp_media *audio)
{
    const struct sdp_format *format = sdp_media_rformat(audio, "telephone-event");
    return format ? format->pt : -1;
}

} // namespace

int addAudioMedia(struct sdp_session *sdp, uint16_t port, struct sdp_media **media)
{
    int err = sdp_media_add(media, sdp, "audio", port, "RTP/AVP");
    for (const AudioFormat &format : kAudioFormats) {
        if (!err)
            err = sdp_format_add(nullptr, *media, false, format.id, format.name, kAudioSampleRate, 1, nullptr, nullptr,
                nullptr, false, format.parameters);
    }
    if (!err)
        err = sdp_media_set_lattr(*media, true, "ptime", "%d", kAudioFrameMs);
    return err;
}

int agreedPayload(const struct sdp_media *audio, bool weOffered)
{
    const struct list *formats = sdp_media_format_lst(audio, weOffered);
    for (const struct le *le = list_head(formats); le; le = le->next) {
        const auto *format = static_cast<const struct sdp_format *>(le->data);
        if (format->sup && isCodec(format))
            return format->pt;
    }
    return -1;
}

SipDialogAudio::SipDialogAudio(std::shared_ptr<SipAudio> sound)
    : m_sound(std::move(sound))
{
}

SipDialogAudio::~SipDialogAudio() = default;

int SipDialogAudio::openSocket(SipAccount &account, const SipTrace &trace)
{
    m_rtp = std::move(account.spareRtp);
    if (m_rtp)
        m_rtp->carry(m_sound);
    else
        m_rtp = SipRtp::open(account.config.rtpFirst, account.config.rtpLast, m_sound, account.mediaAddress);
    if (!m_rtp)
        return EADDRINUSE;
    m_rtp->traceWith(trace);
    return 0;
}

int SipDialogAudio::describe(struct sdp_session *sdp)
{
    return addAudioMedia(sdp, m_rtp->port(), &m_media);
}

bool SipDialogAudio::agree(bool weOffered)
{
    m_payload = agreedPayload(m_media, weOffered);
    return m_payload >= 0;
}

void SipDialogAudio::start(const std::vector<struct sa> &callHosts)
{
    struct sa rtcp;
    sdp_media_raddr_rtcp(m_media, &rtcp);
    m_rtp->setCallHosts(callHosts);
    m_rtp->start(
        *sdp_media_raddr(m_media), rtcp, m_payload, keysPayload(m_media), sdp_media_dir(m_media) & SDP_SENDONLY);
}

void SipDialogAudio::sendKeys(const QByteArray &keys)
{
    if (m_rtp)
        m_rtp->sendKeys(keys);
    else if (m_sound)
        m_sound->keysSent();
}

void SipDialogAudio::finish()
{
    if (m_rtp)
        m_rtp->finish();
}

quint64 SipDialogAudio::turnedAwayPackets() const
{
    return m_rtp ? m_rtp->turnedAwayPackets() : 0;
}

quint64 SipDialogAudio::droppedPackets() const
{
    return m_rtp ? m_rtp->droppedPackets() : 0;
}

void SipDialogAudio::close()
{
    m_rtp.reset();
    m_media = nullptr;
    m_payload = -1;
}

SipDialogVideo::SipDialogVideo(std::shared_ptr<SipVideo> picture)
    : m_picture(std::move(picture))
{
}

SipDialogVideo::~SipDialogVideo() = default;

int SipDialogVideo::open(struct sdp_session *sdp, const SipAccount &account, const SipTrace &trace)
{
    m_rtp = SipVideoRtp::open(account.config.rtpFirst, account.config.rtpLast, m_picture, account.mediaAddress);
    if (m_rtp)
        m_rtp->traceWith(trace);
    return addVideoMedia(sdp, m_rtp.get(), &m_media);
}

void SipDialogVideo::start(const std::vector<struct sa> &callHosts)
{
    const int payload = agreedVideoPayload(m_media);
    if (payload < 0 || !m_rtp || sa_af(sdp_media_raddr(m_media)) != AF_INET)
        return;
    struct sa rtcp;
    sdp_media_raddr_rtcp(m_media, &rtcp);
    m_rtp->setCallHosts(callHosts);
    m_rtp->start(*sdp_media_raddr(m_media), rtcp, payload, sdp_media_dir(m_media) & SDP_SENDONLY);
}

quint64 SipDialogVideo::droppedPackets() const
{
    return m_rtp ? m_rtp->droppedPackets() : 0;
}

void SipDialogVideo::close()
{
    m_rtp.reset();
    m_media = nullptr;
}

SipDialogMedia::SipDialogMedia(
    int call, std::shared_ptr<SipAudio> sound, std::shared_ptr<SipVideo> picture, SipTrace trace)
    : m_call(call)
    , m_trace(std::move(trace))
    , m_audio(std::move(sound))
    , m_video(std::move(picture))
{
}

SipDialogMedia::~SipDialogMedia() = default;

int SipDialogMedia::open(SipAccount &account, const struct sa &local)
{
    int err = m_audio.openSocket(account, streamTrace(QStringLiteral("audio")));
    if (!err)
        err = sdp_session_alloc(&m_sdp, &local);
    if (!err)
        err = m_audio.describe(m_sdp);
    if (!err && m_video.isWanted())
        err = m_video.open(m_sdp, account, streamTrace(QStringLiteral("video")));
    if (err)
        close();
    return err;
}

Unservable SipDialogMedia::agree(const struct sip_msg *msg, bool isOffer)
{
    m_audio.forgetPayload();
    if (!m_sdp || !msg->mb || mbuf_get_left(msg->mb) == 0)
        return { Unservable::Kind::Codec, QStringLiteral("no description") };
    const size_t position = msg->mb->pos;
    const int err = sdp_decode(m_sdp, msg->mb, isOffer);
    msg->mb->pos = position;
    if (err)
        return { Unservable::Kind::Codec, QStringLiteral("the description cannot be read") };
    // What libre decoded is what the sound would be sent to.
    if (Unservable unservable = unservableIn(bodyOf(msg), m_audio.media(), m_video.media());
        unservable.kind != Unservable::Kind::None)
        return unservable;
    if (!m_audio.agree(!isOffer))
        return { Unservable::Kind::Codec, QStringLiteral("no common codec") };
    return {};
}

void SipDialogMedia::start(const std::vector<struct sa> &callHosts)
{
    if (!m_audio.isAgreed())
        return;
    m_audio.start(callHosts);
    m_video.start(callHosts);
}

void SipDialogMedia::close()
{
    m_audio.finish();
    if (const quint64 turnedAway = m_audio.turnedAwayPackets(); turnedAway > 0)
        m_trace(
            QStringLiteral("call %1: %2 audio packets turned away by the jitter buffer").arg(m_call).arg(turnedAway));
    const quint64 dropped = m_audio.droppedPackets();
    const quint64 droppedVideo = m_video.droppedPackets();
    if (dropped + droppedVideo > 0)
        m_trace(QStringLiteral("call %1: %2 audio and %3 video packets from other sources dropped")
                    .arg(m_call)
                    .arg(dropped)
                    .arg(droppedVideo));
    m_audio.close();
    m_video.close();
    m_sdp = static_cast<struct sdp_session *>(mem_deref(m_sdp));
    m_ringingDescription = static_cast<struct mbuf *>(mem_deref(m_ringingDescription));
}

int SipDialogMedia::encode(struct mbuf **description, bool offer) const
{
    return sdp_encode(description, m_sdp, offer);
}

void SipDialogMedia::keepRingingDescription(struct mbuf *description)
{
    mem_deref(m_ringingDescription);
    m_ringingDescription = description;
}

struct mbuf *SipDialogMedia::answerDescription(bool offered)
{
    struct mbuf *description = std::exchange(m_ringingDescription, nullptr);
    if (description)
        mbuf_set_pos(description, 0);
    else
        sdp_encode(&description, m_sdp, !offered);
    return description;
}

void SipDialogMedia::sendKeys(const QByteArray &keys)
{
    m_audio.sendKeys(keys);
}

void SipDialogMedia::carryFax(Fax::Endpoint *endpoint)
{
    if (const std::shared_ptr<SipAudio> &audio = m_audio.sound())
        audio->carryFax(endpoint);
}

SipTrace SipDialogMedia::streamTrace(const QString &stream) const
{
    return [trace = m_trace, call = m_call, stream](
               const QString &text) { trace(QStringLiteral("call %1 %2: %3").arg(call).arg(stream, text)); };
}

} // namespace Tel
