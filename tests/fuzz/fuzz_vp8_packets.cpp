// RTP packets of the far end's video, as the VP8 decoder takes them: never a crash or a read
// past a payload on any bytes, and a picture decoded is a whole I420 picture of a call's size.
//
// The input is a run of packets, each a header of three bytes (flags, then the payload's
// length, high byte first) and the payload. Flags: bit 0 the marker, bits 1-3 the step of the
// sequence number less 2 (so packets come late, repeated and lost), bit 4 a new picture's time.

#include "harness.h"

#include "platform/video/video.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Video::Vp8Decoder decoder;
    quint16 sequence = 0;
    quint32 timestamp = 0;
    std::size_t at = 0;
    while (at + 3 <= size) {
        const std::uint8_t flags = data[at];
        const std::size_t length = std::min<std::size_t>(std::size_t(data[at + 1]) << 8 | data[at + 2], size - at - 3);
        const QByteArray payload = Fuzz::bytesOf(data + at + 3, length);
        at += 3 + length;
        sequence = quint16(sequence + ((flags >> 1) & 0x07) - 2);
        if (flags & 0x10)
            timestamp += 3000;
        Video::I420Frame picture;
        if (decoder.receive(sequence, timestamp, (flags & 0x01) != 0, payload, &picture)
            == Video::Vp8Decoder::Outcome::Picture) {
            FUZZ_CHECK(picture.width > 0 && picture.width <= 2048 && picture.height > 0 && picture.height <= 2048);
            const qsizetype chroma = qsizetype((picture.width + 1) / 2) * ((picture.height + 1) / 2);
            FUZZ_CHECK(picture.data.size() == qsizetype(picture.width) * picture.height + 2 * chroma);
        }
    }
    return 0;
}
