/*
 * Negotiates a call's session description and starts, mutes or stops its sound, picture and fax to
 * match. open() creates the sockets and describes them in one libre session; agree() then decodes
 * the far end's description, settles the fax answer and the codec, and start() acts on that
 * result, so it has to follow agree(). The parts keep plain pointers to media lines the session
 * owns, which is why replacing the session means describing each of them again. The fax endpoint
 * is borrowed and is moved between the sound and the fax stream.
 */
#include "platform/telephony/sip/sip_dialog_media.h"

#include "platform/telephony/sip/sip_account.h"
#include "platform/telephony/sip/sip_endpoint.h"
#include "platform/telephony/sip/sip_media.h"
#include "platform/telephony/sip/sip_video.h"

#include <re.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace Tel {

namespace {

constexpr uint32_t kAudioSampleRate = 8000;
// At 8000 Hz a frame is 160 samples, which is 160 bytes in either G.711 law.
constexpr int kAudioFrameMs = 20;

// The codec flag keeps telephone-event, which both sides may well share, from being chosen as the
// payload of the sound.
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

// Payload types below 96 are fixed by number and may come without a name, so 0 alone is PCMU. From
// 96 up the number means nothing by itself and the name decides: 97 named "pcma" is a codec, 101
// named "telephone-event" is not.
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

// Walks this side's list when it made the offer, else the far end's, and takes the first codec
// libre marked as supported by both. A far offer of 8, 0, 101 gives 8; an own offer of 0, 8, 101
// answered with 8, 101 also gives 8.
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
    // Moving the spare out leaves the account without one, so two calls cannot share its port.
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

// Needs the socket from openSocket(), whose port goes into the line. Called again for a new
// session, it names the same port.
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
    sdp_media_set_disabled(m_media, false);
    Destination destination { *sdp_media_raddr(m_media), {}, m_payload, keysPayload(m_media) };
    sdp_media_raddr_rtcp(m_media, &destination.rtcpPeer);
    m_rtp->setCallHosts(callHosts);
    // The direction is a set of bits: sendrecv contains the send bit as sendonly does, so both
    // send, while recvonly and inactive (a call on hold) do not.
    m_rtp->start(destination.peer, destination.rtcpPeer, destination.payload, destination.keysPayload,
        sdp_media_dir(m_media) & SDP_SENDONLY);
    // Kept so that mute() can repeat the same destination with sending turned off.
    m_sentTo = destination;
}

void SipDialogAudio::mute()
{
    // The sound's pacer runs on (its frames' time passes), sending nothing.
    if (m_rtp && m_sentTo)
        m_rtp->start(m_sentTo->peer, m_sentTo->rtcpPeer, m_sentTo->payload, m_sentTo->keysPayload, false);
    // Descriptions encoded from now on decline the sound, until the line is enabled again.
    sdp_media_set_disabled(m_media, true);
}

// Without a socket no keys can go out, and the sound is told at once that they are done.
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

// Reads 0 once close() has dropped the socket, so the count has to be taken before that.
quint64 SipDialogAudio::turnedAwayPackets() const
{
    return m_rtp ? m_rtp->turnedAwayPackets() : 0;
}

quint64 SipDialogAudio::droppedPackets() const
{
    return m_rtp ? m_rtp->droppedPackets() : 0;
}

// Only the pointer to the media line is cleared, since the session owns the line.
void SipDialogAudio::close()
{
    m_rtp.reset();
    m_media = nullptr;
    m_payload = -1;
    m_sentTo.reset();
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
    return describe(sdp);
}

int SipDialogVideo::describe(struct sdp_session *sdp)
{
    return addVideoMedia(sdp, m_rtp.get(), &m_media);
}

void SipDialogVideo::start(const std::vector<struct sa> &callHosts)
{
    // A picture that cannot run never fails the call: without a common payload, a socket or an
    // IPv4 address for the far end, the stream is left as it was.
    const int payload = agreedVideoPayload(m_media);
    if (payload < 0 || !m_rtp || sa_af(sdp_media_raddr(m_media)) != AF_INET)
        return;
    struct sa rtcp;
    sdp_media_raddr_rtcp(m_media, &rtcp);
    m_rtp->setCallHosts(callHosts);
    m_rtp->start(*sdp_media_raddr(m_media), rtcp, payload, sdp_media_dir(m_media) & SDP_SENDONLY);
    m_sentTo = Destination { *sdp_media_raddr(m_media), rtcp, payload };
}

void SipDialogVideo::mute()
{
    if (m_rtp && m_sentTo)
        m_rtp->start(m_sentTo->peer, m_sentTo->rtcpPeer, m_sentTo->payload, false);
}

quint64 SipDialogVideo::droppedPackets() const
{
    return m_rtp ? m_rtp->droppedPackets() : 0;
}

void SipDialogVideo::close()
{
    m_rtp.reset();
    m_media = nullptr;
    m_sentTo.reset();
}

SipDialogMedia::SipDialogMedia(
    int call, std::shared_ptr<SipAudio> sound, std::shared_ptr<SipVideo> picture, bool t38, SipTrace trace)
    : m_call(call)
    , m_trace(std::move(trace))
    , m_audio(std::move(sound))
    , m_video(std::move(picture))
    , m_fax(t38)
{
}

SipDialogMedia::~SipDialogMedia() = default;

int SipDialogMedia::open(SipAccount &account, const struct sa &local)
{
    // Kept for takeIntoNewSession(), whose session names the same local address.
    m_local = local;
    // The socket comes first because the description names its port. Each later step runs only
    // while the ones before it succeeded.
    int err = m_audio.openSocket(account, streamTrace(QStringLiteral("audio")));
    if (!err)
        err = sdp_session_alloc(&m_sdp, &local);
    if (!err)
        err = m_audio.describe(m_sdp);
    if (!err && m_video.isWanted())
        err = m_video.open(m_sdp, account, streamTrace(QStringLiteral("video")));
    // Without a free port for it the fax stays on the sound.
    if (!err && m_fax.open(account, streamTrace(QStringLiteral("fax"))) == 0)
        err = m_fax.describe(m_sdp);
    // Whatever was opened before the failure is released, so no socket or session stays behind.
    if (err)
        close();
    return err;
}

// Compares the names of the offer's media lines with those negotiated so far, position by
// position. After audio and video, an offer of audio, video, image fits, as lines may be added at
// the end; image alone, or video before audio, does not. Before the first negotiation the list is
// empty and any offer fits.
bool SipDialogMedia::fitsSession(QByteArrayView offer) const
{
    const struct list *agreed = sdp_session_medial(m_sdp, false);
    QList<QByteArrayView> names;
    for (const QByteArrayView line : descriptionLines(offer)) {
        if (line.startsWith("m=")) {
            const QByteArrayView value = line.sliced(2);
            // The name ends at the first space: "audio 4000 RTP/AVP 0" gives "audio". A value
            // without a space gives an empty name.
            names.append(value.first(std::max<qsizetype>(value.indexOf(' '), 0)));
        }
    }
    // Also keeps the index in the loop below within the names.
    if (names.size() < qsizetype(list_count(agreed)))
        return false;
    qsizetype index = 0;
    for (const struct le *le = list_head(agreed); le; le = le->next, ++index) {
        if (names[index] != QByteArrayView(sdp_media_name(static_cast<const struct sdp_media *>(le->data))))
            return false;
    }
    return true;
}

int SipDialogMedia::takeIntoNewSession()
{
    struct sdp_session *session = nullptr;
    int err = sdp_session_alloc(&session, &m_local);
    // The streams describe themselves again from the sockets they already have, so their ports do
    // not change.
    if (!err)
        err = m_audio.describe(session);
    if (!err && m_video.isWanted())
        err = m_video.describe(session);
    if (!err)
        err = m_fax.describe(session);
    if (err) {
        mem_deref(session);
        return err;
    }
    // By now the parts point at lines of the new session, so nothing here uses the old one any
    // more.
    mem_deref(m_sdp);
    m_sdp = session;
    m_trace(QStringLiteral("call %1: the offer's streams are taken into a session of their own").arg(m_call));
    return 0;
}

Unservable SipDialogMedia::agree(const struct sip_msg *msg, bool isOffer)
{
    // Cleared first, so that a description refused below leaves the sound without agreement rather
    // than with the payload of an earlier one.
    m_audio.forgetPayload();
    if (!m_sdp || !msg->mb || mbuf_get_left(msg->mb) == 0)
        return { Unservable::Kind::Codec, QStringLiteral("no description") };
    const QByteArray description = bodyOf(msg);
    if (isOffer && !fitsSession(description)) {
        // Judged before the call's session is given up for it.
        if (Unservable unservable = unservableOffer(description, m_video.isWanted(), m_fax.media() != nullptr);
            unservable.kind != Unservable::Kind::None)
            return unservable;
        if (takeIntoNewSession() != 0)
            return { Unservable::Kind::Codec, QStringLiteral("no session for the description") };
    }
    // Decoding moves the read position of the message's body; it is put back so that the body can
    // be read again.
    const size_t position = msg->mb->pos;
    const int err = sdp_decode(m_sdp, msg->mb, isOffer);
    msg->mb->pos = position;
    if (err)
        return { Unservable::Kind::Codec, QStringLiteral("the description cannot be read") };
    // Has to follow the decoding, whose result it reads, and precede isAgreed(), which tests the
    // disabled flag set here.
    if (isOffer && m_fax.answer() != 0)
        return { Unservable::Kind::Codec, QStringLiteral("the fax stream cannot be answered") };
    const bool fax = m_fax.isAgreed();
    // The answer declines the sound and picture while the fax runs on T.38, and offers them
    // again once an offer moves the call back to them.
    if (isOffer)
        declineSoundAndPicture(fax);
    // What libre decoded is what the sound (or the fax) would be sent to.
    if (Unservable unservable
        = unservableIn(description, m_audio.media(), m_video.media(), fax ? m_fax.media() : nullptr);
        unservable.kind != Unservable::Kind::None)
        return unservable;
    // The codec is looked for even when the fax has agreed, as the call to agree() stands first.
    // Finding none is a failure only for a call that is not on T.38.
    if (!m_audio.agree(!isOffer) && !fax)
        return { Unservable::Kind::Codec, QStringLiteral("no common codec") };
    return {};
}

// Follows whatever agree() settled and may run again after each new description. T.38 takes
// precedence; otherwise a running fax stream is stopped before the sound and picture start.
void SipDialogMedia::start(const std::vector<struct sa> &callHosts)
{
    if (m_fax.isAgreed()) {
        startFax(callHosts);
        return;
    }
    if (m_fax.isRunning()) {
        m_fax.stop();
        m_fax.withdraw();
        m_trace(QStringLiteral("call %1: the fax stream ends, the sound resumes").arg(m_call));
        // The member is cleared before terminate(), so anything that runs inside it finds no fax
        // carried here.
        if (Fax::Endpoint *dropped = std::exchange(m_faxEndpoint, nullptr))
            dropped->terminate();
    }
    if (!m_audio.isAgreed())
        return;
    m_audio.start(callHosts);
    m_video.start(callHosts);
}

void SipDialogMedia::startFax(const std::vector<struct sa> &callHosts)
{
    // Read before m_fax.start(), which sets the running flag. A further description during T.38
    // therefore only updates the destination and does not mute or switch a second time.
    const bool switching = !m_fax.isRunning();
    m_fax.start(callHosts);
    if (!switching)
        return;
    m_audio.mute();
    m_video.mute();
    m_trace(QStringLiteral("call %1: the fax moves to T.38").arg(m_call));
    // Comes after m_fax.start(), because carryFax() picks the fax stream only when that is
    // running.
    if (m_faxEndpoint)
        carryFax(m_faxEndpoint);
}

// Changes the description only: the sound keeps flowing until the answer has been through agree()
// and start(). If T.38 is refused, withdrawT38() undoes both changes to the media lines.
bool SipDialogMedia::offerT38(struct mbuf **description)
{
    if (!m_sdp || !m_fax.media() || m_fax.offer() != 0)
        return false;
    declineSoundAndPicture(true);
    return sdp_encode(description, m_sdp, true) == 0;
}

void SipDialogMedia::withdrawT38()
{
    m_fax.withdraw();
    declineSoundAndPicture(false);
}

void SipDialogMedia::declineSoundAndPicture(bool declined)
{
    // libre's streams are this session's own; the parts hand them out read-only.
    for (const struct sdp_media *media : { m_audio.media(), m_video.media() })
        sdp_media_set_disabled(const_cast<struct sdp_media *>(media), declined);
}

int SipDialogMedia::offerSound(struct mbuf **description)
{
    withdrawT38();
    return sdp_encode(description, m_sdp, true);
}

// The order matters: the recording is finished and the packet counts are read while the sockets
// still exist, then the parts drop their pointers, and the session that owns the media lines goes
// after them. A fax endpoint is let go without being terminated, and must still exist, as the fax
// stream detaches its callback from it. A second call finds nothing left to release.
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
    if (const quint64 droppedFax = m_fax.droppedPackets(); droppedFax > 0)
        m_trace(QStringLiteral("call %1: %2 fax datagrams from other sources dropped").arg(m_call).arg(droppedFax));
    m_faxEndpoint = nullptr;
    m_audio.close();
    m_video.close();
    m_fax.close();
    m_sdp = static_cast<struct sdp_session *>(mem_deref(m_sdp));
    m_ringingDescription = static_cast<struct mbuf *>(mem_deref(m_ringingDescription));
}

int SipDialogMedia::encode(struct mbuf **description, bool offer) const
{
    return sdp_encode(description, m_sdp, offer);
}

// Takes over the caller's reference and releases the description kept before, if any.
void SipDialogMedia::keepRingingDescription(struct mbuf *description)
{
    mem_deref(m_ringingDescription);
    m_ringingDescription = description;
}

// The caller gets the reference, and a kept description is handed out once; a later call encodes a
// new one. The position returns to 0 so that the whole text is sent again. When the INVITE had no
// offer, this side's description is itself the offer, hence the negation. The result is null if
// encoding fails.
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

// Hands the endpoint to the one stream that should drive it, chosen by whether T.38 runs.
// startFax() calls it again with the same endpoint to move a fax from the sound to the fax stream.
void SipDialogMedia::carryFax(Fax::Endpoint *endpoint)
{
    m_faxEndpoint = endpoint;
    const std::shared_ptr<SipAudio> &audio = m_audio.sound();
    if (!m_fax.isRunning()) {
        if (audio)
            audio->carryFax(endpoint);
        return;
    }
    // The sound lets go first, so that the endpoint is not driven from two streams at once.
    if (audio)
        audio->carryFax(nullptr);
    // The switch precedes m_fax.carry(), which expects an endpoint already on T.38.
    if (endpoint)
        endpoint->switchToT38(m_fax.options());
    m_fax.carry(endpoint);
}

SipTrace SipDialogMedia::streamTrace(const QString &stream) const
{
    // Captures copies and not this object, so the streams' handlers do not depend on its lifetime.
    // The last two values are filled in together, so a "%1" inside the text stays as it is; a line
    // reads "call 7 audio: ..." for call 7.
    return [trace = m_trace, call = m_call, stream](
               const QString &text) { trace(QStringLiteral("call %1 %2: %3").arg(call).arg(stream, text)); };
}

} // namespace Tel
