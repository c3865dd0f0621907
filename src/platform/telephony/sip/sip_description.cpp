#include "platform/telephony/sip/sip_description.h"

#include "platform/telephony/sip/sip_t38_description.h"
#include "platform/telephony/sip/sip_video.h"

#include <QByteArray>

#include <optional>

#include <re.h>

namespace Tel {

namespace {

// libre's reading of a media line's value: "name port proto formats", found anywhere in it.
const char *const kMediaPattern = "[a-z]+ [^ ]+ [^ ]+[^]*";

// A port field of digits that libre would cut to 16 bits; what it reads as 0 is judged on
// the decoded stream.
bool overflowsPort(const struct pl &port)
{
    size_t significant = 0; // digits after the leading zeros
    for (size_t i = 0; i < port.l; ++i) {
        if (port.p[i] < '0' || port.p[i] > '9')
            return false;
        if (significant > 0 || port.p[i] != '0')
            ++significant;
    }
    return significant > 5 || pl_u32(&port) > 65535;
}

QString addressText(const struct sa &address)
{
    char text[64] = {};
    return sa_ntop(&address, text, int(sizeof(text))) == 0 ? QString::fromLatin1(text) : QStringLiteral("?");
}

// What a stream's (or its RTCP's) address lacks to be reached from the line's IPv4 sockets.
std::optional<QString> unreachable(const struct sa &address, const QString &what)
{
    if (sa_af(&address) != AF_INET)
        return QStringLiteral("the %1 address is %2, not IPv4").arg(what, addressText(address));
    if (!sa_isset(&address, SA_ADDR))
        return QStringLiteral("the %1 address is missing").arg(what);
    return std::nullopt;
}

// The address a connection line's value names, found as libre finds it; none where libre
// cannot read it as an address, as it then keeps what an earlier line named.
std::optional<QByteArrayView> connectionAddress(QByteArrayView value)
{
    struct pl version, address;
    struct sa readable;
    if (re_regex(value.data(), size_t(value.size()), "IN IP[46]1 [^ ]+", &version, &address) != 0
        || sa_set(&readable, &address, 0) != 0)
        return std::nullopt;
    return QByteArrayView(address.p, qsizetype(address.l));
}

// Whether the stream's address is 0.0.0.0, which a far end that holds names (or one that
// knows no address yet). libre reads it as an IPv4 address that is not set, and a stream
// without any connection line the same, so the text tells them apart: the last readable
// connection line of the first section of the stream's name, protocol and port (the one libre
// decoded), else the session's.
bool namesNoAddress(QByteArrayView description, const struct sdp_media *media)
{
    const struct sa *address = sdp_media_raddr(media);
    if (sa_af(address) != AF_INET || sa_isset(address, SA_ADDR))
        return false;
    const QByteArrayView name(sdp_media_name(media));
    std::optional<QByteArrayView> session;
    std::optional<QByteArrayView> stream;
    bool inSession = true;
    bool inStream = false;
    for (const QByteArrayView line : descriptionLines(description)) {
        if (line.startsWith("m=")) {
            if (inStream)
                break;
            inSession = false;
            const QByteArrayView value = line.sliced(2);
            struct pl kind, port, proto, formats;
            inStream = re_regex(value.data(), size_t(value.size()), kMediaPattern, &kind, &port, &proto, &formats) == 0
                && QByteArrayView(kind.p, qsizetype(kind.l)) == name
                && QByteArrayView(proto.p, qsizetype(proto.l)) == QByteArrayView(sdp_media_proto(media))
                && pl_u32(&port) == sdp_media_rport(media);
        } else if (line.startsWith("c=") && (inSession || inStream)) {
            if (const std::optional<QByteArrayView> address = connectionAddress(line.sliced(2)))
                (inSession ? session : stream) = address;
        }
    }
    const std::optional<QByteArrayView> named = stream ? stream : session;
    return named && *named == "0.0.0.0";
}

// The stream's address and its RTCP's, as the call's sound or pictures would be sent to them;
// none at 0.0.0.0, where nothing is sent.
Unservable unservableStream(QByteArrayView description, const struct sdp_media *media, const QString &name)
{
    if (sdp_media_rport(media) == 0)
        return { Unservable::Kind::Port, QStringLiteral("the %1 stream has no port").arg(name) };
    const bool noAddress = namesNoAddress(description, media);
    if (const auto why = unreachable(*sdp_media_raddr(media), name + QStringLiteral(" connection")); why && !noAddress)
        return { Unservable::Kind::Address, *why };
    struct sa rtcp;
    sdp_media_raddr_rtcp(media, &rtcp);
    const bool rtcpNowhere = noAddress && sa_af(&rtcp) == AF_INET && !sa_isset(&rtcp, SA_ADDR);
    if (const auto why = unreachable(rtcp, name + QStringLiteral(" RTCP")); why && !rtcpNowhere)
        return { Unservable::Kind::Address, *why };
    return {};
}

// The fax stream's address, where the IFPs would be sent; none at 0.0.0.0. UDPTL has no RTCP.
Unservable unservableImage(QByteArrayView description, const struct sdp_media *image)
{
    if (!carriesT38(image))
        return { Unservable::Kind::Codec, QStringLiteral("the fax stream does not carry T.38") };
    if (const auto why = unreachable(*sdp_media_raddr(image), QStringLiteral("fax connection"));
        why && !namesNoAddress(description, image))
        return { Unservable::Kind::Address, *why };
    return {};
}

// A media line's port that libre would read as another.
Unservable unservablePorts(QByteArrayView description)
{
    for (const QByteArrayView line : descriptionLines(description)) {
        if (!line.startsWith("m="))
            continue;
        const QByteArrayView value = line.sliced(2);
        struct pl name, port, proto, formats;
        if (re_regex(value.data(), size_t(value.size()), kMediaPattern, &name, &port, &proto, &formats) == 0
            && overflowsPort(port))
            return { Unservable::Kind::Port,
                QStringLiteral("media port %1 is not one of 1-65535")
                    .arg(QString::fromLatin1(port.p, qsizetype(port.l))) };
    }
    return {};
}

bool served(const Unservable &unservable)
{
    return unservable.kind == Unservable::Kind::None;
}

} // namespace

QList<QByteArrayView> descriptionLines(QByteArrayView description)
{
    QList<QByteArrayView> lines;
    qsizetype from = 0;
    while (from < description.size()) {
        qsizetype end = from;
        while (end < description.size() && description[end] != '\r' && description[end] != '\n')
            ++end;
        lines.append(description.sliced(from, end - from));
        const bool crlf = end + 1 < description.size() && description[end] == '\r' && description[end + 1] == '\n';
        from = end + (crlf ? 2 : 1);
    }
    return lines;
}

Unservable unservableIn(QByteArrayView description, const struct sdp_media *audio, const struct sdp_media *video)
{
    return unservableIn(description, audio, video, nullptr);
}

Unservable unservableIn(QByteArrayView description, const struct sdp_media *audio, const struct sdp_media *video,
    const struct sdp_media *image)
{
    if (Unservable unservable = unservablePorts(description); !served(unservable))
        return unservable;
    const bool fax = image && sdp_media_rport(image) != 0;
    if (!audio && !fax)
        return { Unservable::Kind::Port, QStringLiteral("there is no audio stream") };
    if (!fax || sdp_media_rport(audio) != 0) {
        if (Unservable unservable = unservableStream(description, audio, QStringLiteral("audio")); !served(unservable))
            return unservable;
    }
    if (video && sdp_media_rport(video) != 0) {
        if (Unservable unservable = unservableStream(description, video, QStringLiteral("video")); !served(unservable))
            return unservable;
    }
    return fax ? unservableImage(description, image) : Unservable {};
}

Unservable unservableOffer(QByteArrayView description, bool takesVideo)
{
    return unservableOffer(description, takesVideo, false);
}

Unservable unservableOffer(QByteArrayView description, bool takesVideo, bool takesFax)
{
    struct sa local;
    sa_set_in(&local, 0x7f000001, 5060);
    struct sdp_session *session = nullptr;
    struct sdp_media *audio = nullptr;
    struct sdp_media *video = nullptr;
    struct sdp_media *image = nullptr;
    struct mbuf *offer = mbuf_alloc(size_t(description.size()) + 1);
    int err = offer ? sdp_session_alloc(&session, &local) : ENOMEM;
    if (!err)
        err = sdp_media_add(&audio, session, "audio", 4000, "RTP/AVP");
    if (!err && takesVideo)
        err = addVideoMedia(session, nullptr, &video);
    if (!err && takesFax)
        err = addImageMedia(session, 4004, offeredT38(), &image);
    if (!err)
        err = mbuf_write_mem(offer, reinterpret_cast<const uint8_t *>(description.data()), size_t(description.size()));
    if (!err) {
        offer->pos = 0;
        err = sdp_decode(session, offer, true);
    }
    const Unservable unservable = err
        ? Unservable { Unservable::Kind::Codec, QStringLiteral("the description cannot be read") }
        : unservableIn(description, audio, video, image);
    mem_deref(offer);
    mem_deref(session);
    return unservable;
}

} // namespace Tel
