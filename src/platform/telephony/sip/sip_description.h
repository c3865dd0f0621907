#pragma once
// A far end's session description as libre reads it, for what the line checks before it
// takes the description's streams.

#include <QByteArrayView>
#include <QList>
#include <QString>

struct sdp_media;

namespace Tel {

// The description's lines, each ended by CRLF, LF or a lone CR, without their ends.
QList<QByteArrayView> descriptionLines(QByteArrayView description);

// What in a far end's description this side cannot serve; kind None when nothing.
struct Unservable {
    enum class Kind { None, Codec, Address, Port };
    Kind kind = Kind::None;
    QString why;
};

// Judged on what libre decoded from `description` into the call's streams, the ones the sound
// and pictures go to: `audio`, and `video` when the line takes video (nullptr otherwise).
// The audio stream needs an IPv4 address (0.0.0.0 too: nothing is sent there) and a port, and
// so does its RTCP; the video stream too unless it is declined (port 0). The text is read,
// with libre's own pattern, only for what the decoding loses: libre keeps a port in 16 bits,
// so a media line's port above 65535 would name another port; every stream's port must be
// 0-65535; and libre reads 0.0.0.0 as it reads a stream without any connection line.
Unservable unservableIn(QByteArrayView description, const struct sdp_media *audio, const struct sdp_media *video);

// The same check of an offer decoded into streams of its own, as a call's: audio over RTP/AVP,
// and the line's video stream when it takes video.
Unservable unservableOffer(QByteArrayView description, bool takesVideo);

} // namespace Tel
