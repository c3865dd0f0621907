// A far end's session description, checked before a call takes it: never a crash on any
// bytes, and the check agrees with libre's decoding of the offer into a call's streams. It
// takes the offer exactly when libre decodes it and the sound goes to an IPv4 address and a
// port, its RTCP too, the pictures as well on a line that takes video (unless declined), and
// no media line names a port that libre's 16 bits would turn into another. On a line that
// takes fax, an image stream libre matches to the line's (T.38 over UDPTL) on a port needs an
// IPv4 address and T.38 among its formats, no RTCP, and it lets the sound be left out (a
// re-INVITE to fax). A stream whose connection line names 0.0.0.0 (a far end that holds, or
// knows no address yet) goes nowhere and is taken, its RTCP too unless another address is
// named for it. libre reads 0.0.0.0 as no address at all, so which streams name it is found by
// decoding the description again with those connection lines naming a documentation address
// instead.

#include "harness.h"

#include "platform/telephony/sip/sip_description.h"
#include "platform/telephony/sip/sip_t38_description.h"
#include "platform/telephony/sip/sip_video.h"

#include <QHostAddress>

#include <algorithm>

#include <re.h>

namespace {

// Stands for 0.0.0.0 in the second decoding.
const char *const kStandIn = "192.0.2.200";

QString hostText(const struct sa &address)
{
    char text[64] = {};
    return sa_ntop(&address, text, int(sizeof(text))) == 0 ? QString::fromLatin1(text) : QString();
}

bool reachable(const struct sa &address)
{
    const QHostAddress host(hostText(address));
    return host.protocol() == QAbstractSocket::IPv4Protocol && host != QHostAddress::AnyIPv4 && sa_port(&address) != 0;
}

bool nowhere(const struct sa &address)
{
    return sa_af(&address) == AF_INET && !sa_isset(&address, SA_ADDR);
}

// The description with every connection line's address 0.0.0.0 replaced by the stand-in.
QByteArray standingIn(const QByteArray &description)
{
    QByteArray replaced;
    qsizetype from = 0;
    for (const QByteArrayView line : Tel::descriptionLines(description)) {
        const qsizetype at = line.data() - description.constData();
        replaced += description.mid(from, at - from);
        QByteArray text = line.toByteArray();
        struct pl version, address;
        if (text.startsWith("c=")
            && re_regex(text.constData() + 2, size_t(text.size() - 2), "IN IP[46]1 [^ ]+", &version, &address) == 0
            && QByteArrayView(address.p, qsizetype(address.l)) == "0.0.0.0") {
            const qsizetype start = address.p - text.constData();
            text.replace(start, qsizetype(address.l), kStandIn);
        }
        replaced += text;
        from = at + line.size();
    }
    return replaced + description.mid(from);
}

// The stream as decoded, and as decoded with the stand-in: a stream whose address came from a
// connection line naming 0.0.0.0 goes nowhere, its RTCP too unless named elsewhere.
bool streamServable(const struct sdp_media *media, const struct sdp_media *standIn)
{
    struct sa rtcp;
    sdp_media_raddr_rtcp(media, &rtcp);
    const struct sa *address = sdp_media_raddr(media);
    const bool namesNowhere
        = nowhere(*address) && standIn && hostText(*sdp_media_raddr(standIn)) == QLatin1String(kStandIn);
    if (namesNowhere)
        return sdp_media_rport(media) != 0 && (reachable(rtcp) || nowhere(rtcp));
    return reachable(*address) && reachable(rtcp);
}

// Whether any of the stream's formats libre read is T.38, in whatever case.
bool namesT38(const struct sdp_media *image)
{
    for (const struct le *le = list_head(sdp_media_format_lst(image, false)); le; le = le->next) {
        const char *id = static_cast<const struct sdp_format *>(le->data)->id;
        if (id && QString::fromLatin1(id).toLower() == QLatin1String("t38"))
            return true;
    }
    return false;
}

// The fax stream: as a stream, without RTCP.
bool imageServable(const struct sdp_media *image, const struct sdp_media *standIn)
{
    const struct sa *address = sdp_media_raddr(image);
    const bool namesNowhere
        = nowhere(*address) && standIn && hostText(*sdp_media_raddr(standIn)) == QLatin1String(kStandIn);
    return (namesNowhere ? sdp_media_rport(image) != 0 : reachable(*address)) && namesT38(image);
}

// Every media line libre reads names a port of 16 bits, or one that is not a number.
bool portsFit(const QByteArray &description)
{
    for (const QByteArrayView line : Tel::descriptionLines(description)) {
        struct pl name, port, proto, formats;
        if (!line.startsWith("m=")
            || re_regex(
                   line.data() + 2, size_t(line.size() - 2), "[a-z]+ [^ ]+ [^ ]+[^]*", &name, &port, &proto, &formats)
                != 0)
            continue;
        const QByteArray text(port.p, qsizetype(port.l));
        const bool digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        qsizetype first = 0;
        while (first < text.size() && text[first] == '0')
            ++first;
        const QByteArray value = text.mid(first);
        if (digits && (value.size() > 5 || value.toUInt() > 65535))
            return false;
    }
    return true;
}

// A session with the line's streams that decoded the offer; its streams are null when libre
// could not decode it.
struct Decoded {
    struct sdp_session *session = nullptr;
    struct sdp_media *audio = nullptr;
    struct sdp_media *video = nullptr;
    struct sdp_media *image = nullptr;

    Decoded(const QByteArray &description, bool takesVideo, bool takesFax)
    {
        struct sa local;
        sa_set_str(&local, "192.0.2.7", 5060);
        FUZZ_CHECK(sdp_session_alloc(&session, &local) == 0);
        FUZZ_CHECK(sdp_media_add(&audio, session, "audio", 16384, "RTP/AVP") == 0);
        FUZZ_CHECK(
            sdp_format_add(nullptr, audio, false, "0", "PCMU", 8000, 1, nullptr, nullptr, nullptr, false, nullptr)
            == 0);
        FUZZ_CHECK(!takesVideo || Tel::addVideoMedia(session, nullptr, &video) == 0);
        FUZZ_CHECK(!takesFax || Tel::addImageMedia(session, 16388, Tel::offeredT38(), &image) == 0);
        struct mbuf *offer = mbuf_alloc(size_t(description.size()) + 1);
        FUZZ_CHECK(offer);
        mbuf_write_mem(offer, reinterpret_cast<const uint8_t *>(description.constData()), size_t(description.size()));
        offer->pos = 0;
        if (sdp_decode(session, offer, true) != 0)
            audio = video = image = nullptr;
        mem_deref(offer);
    }
    ~Decoded() { mem_deref(session); }
    Decoded(const Decoded &) = delete;
    Decoded &operator=(const Decoded &) = delete;
};

// libre's decoding of the offer into a call's streams: whether the call could be served.
bool servableAsDecoded(const QByteArray &description, bool takesVideo, bool takesFax)
{
    const Decoded decoded(description, takesVideo, takesFax);
    if (!decoded.audio)
        return false;
    const Decoded standIn(standingIn(description), takesVideo, takesFax);
    const bool fax = decoded.image && sdp_media_rport(decoded.image) != 0;
    const bool sound = (fax && sdp_media_rport(decoded.audio) == 0) || streamServable(decoded.audio, standIn.audio);
    return sound
        && (!decoded.video || sdp_media_rport(decoded.video) == 0 || streamServable(decoded.video, standIn.video))
        && (!fax || imageServable(decoded.image, standIn.image)) && portsFit(description);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray description = Fuzz::bytesOf(data, size);
    for (const bool takesVideo : { false, true }) {
        for (const bool takesFax : { false, true }) {
            const Tel::Unservable unservable = Tel::unservableOffer(description, takesVideo, takesFax);
            FUZZ_CHECK((unservable.kind == Tel::Unservable::Kind::None)
                == servableAsDecoded(description, takesVideo, takesFax));
            FUZZ_CHECK((unservable.kind == Tel::Unservable::Kind::None) == unservable.why.isEmpty());
        }
    }
    return 0;
}
