// A far end's session description, checked before a call takes it: never a crash on any
// bytes, and the check agrees with libre's decoding of the offer into a call's streams. It
// takes the offer exactly when libre decodes it and the sound goes to an IPv4 address and a
// port, its RTCP too, the pictures as well on a line that takes video (unless declined), and
// no media line names a port that libre's 16 bits would turn into another.

#include "harness.h"

#include "platform/telephony/sip/sip_description.h"
#include "platform/telephony/sip/sip_video.h"

#include <QHostAddress>

#include <algorithm>

#include <re.h>

namespace {

bool reachable(const struct sa &address)
{
    char text[64] = {};
    if (sa_ntop(&address, text, int(sizeof(text))) != 0)
        return false;
    const QHostAddress host(QString::fromLatin1(text));
    return host.protocol() == QAbstractSocket::IPv4Protocol && host != QHostAddress::AnyIPv4 && sa_port(&address) != 0;
}

bool streamServable(const struct sdp_media *media)
{
    struct sa rtcp;
    sdp_media_raddr_rtcp(media, &rtcp);
    return reachable(*sdp_media_raddr(media)) && reachable(rtcp);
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

// libre's decoding of the offer into a call's streams: whether the call could be served.
bool servableAsDecoded(const QByteArray &description, bool takesVideo)
{
    struct sa local;
    sa_set_str(&local, "192.0.2.7", 5060);
    struct sdp_session *session = nullptr;
    struct sdp_media *audio = nullptr;
    struct sdp_media *video = nullptr;
    FUZZ_CHECK(sdp_session_alloc(&session, &local) == 0);
    FUZZ_CHECK(sdp_media_add(&audio, session, "audio", 16384, "RTP/AVP") == 0);
    FUZZ_CHECK(
        sdp_format_add(nullptr, audio, false, "0", "PCMU", 8000, 1, nullptr, nullptr, nullptr, false, nullptr) == 0);
    FUZZ_CHECK(!takesVideo || Tel::addVideoMedia(session, nullptr, &video) == 0);
    struct mbuf *offer = mbuf_alloc(size_t(description.size()) + 1);
    FUZZ_CHECK(offer);
    mbuf_write_mem(offer, reinterpret_cast<const uint8_t *>(description.constData()), size_t(description.size()));
    offer->pos = 0;
    const bool decoded = sdp_decode(session, offer, true) == 0;
    const bool servable = decoded && streamServable(audio)
        && (!video || sdp_media_rport(video) == 0 || streamServable(video)) && portsFit(description);
    mem_deref(offer);
    mem_deref(session);
    return servable;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray description = Fuzz::bytesOf(data, size);
    for (const bool takesVideo : { false, true }) {
        const Tel::Unservable unservable = Tel::unservableOffer(description, takesVideo);
        FUZZ_CHECK((unservable.kind == Tel::Unservable::Kind::None) == servableAsDecoded(description, takesVideo));
        FUZZ_CHECK((unservable.kind == Tel::Unservable::Kind::None) == unservable.why.isEmpty());
    }
    return 0;
}
