/*
 * Splits a coded VP8 picture into RTP payloads and reads the descriptor back from received ones.
 * packVp8 walks the picture in fixed steps and writes just the one-byte form, while
 * readVp8PayloadDescriptor also steps over the optional extension to find where the VP8 data
 * begins. Both work on their arguments alone and share no state.
 */
#include "platform/video/vp8_payload.h"

namespace Video {

namespace {

// First byte: X R N S R PID(3); the extension byte: I L T K and four reserved bits.
constexpr uchar kExtended = 0x80;
constexpr uchar kStart = 0x10;
constexpr uchar kPartitionMask = 0x07;
constexpr uchar kHasPictureId = 0x80;
constexpr uchar kHasTl0PicIdx = 0x40;
constexpr uchar kHasTid = 0x20;
constexpr uchar kHasKeyIdx = 0x10;
constexpr uchar kLongPictureId = 0x80;

} // namespace

QList<RtpVideoPacket> packVp8(const QByteArray &codedPicture)
{
    constexpr qsizetype kDataPerPacket = kMaxRtpPayload - 1;
    QList<RtpVideoPacket> packets;
    packets.reserve(codedPicture.size() / kDataPerPacket + 1);
    for (qsizetype at = 0; at < codedPicture.size(); at += kDataPerPacket) {
        RtpVideoPacket packet;
        const qsizetype length = std::min(kDataPerPacket, codedPicture.size() - at);
        packet.payload.reserve(length + 1);
        packet.payload.append(char(at == 0 ? kStart : 0));
        packet.payload.append(codedPicture.constData() + at, length);
        packets.append(std::move(packet));
    }
    // An empty picture gives no packets, and last() must not be called on an empty list.
    if (!packets.isEmpty())
        packets.last().marker = true;
    return packets;
}

std::optional<Vp8PayloadDescriptor> readVp8PayloadDescriptor(const QByteArray &payload)
{
    if (payload.isEmpty())
        return std::nullopt;
    const auto first = uchar(payload[0]);
    Vp8PayloadDescriptor descriptor { (first & kStart) != 0, first & kPartitionMask, 1 };
    if (first & kExtended) {
        if (payload.size() < 2)
            return std::nullopt;
        const auto extension = uchar(payload[1]);
        descriptor.size = 2;
        if (extension & kHasPictureId) {
            if (payload.size() <= descriptor.size)
                return std::nullopt;
            descriptor.size += (uchar(payload[descriptor.size]) & kLongPictureId) ? 2 : 1;
        }
        if (extension & kHasTl0PicIdx)
            descriptor.size += 1;
        // T and K share one byte, so either or both add one; with all four flags and a long
        // picture ID the descriptor reaches 2 + 2 + 1 + 1 = 6 bytes.
        if (extension & (kHasTid | kHasKeyIdx))
            descriptor.size += 1;
    }
    // Also covers the bytes added above without a check of their own.
    if (payload.size() <= descriptor.size)
        return std::nullopt;
    return descriptor;
}

} // namespace Video
