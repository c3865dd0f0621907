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
// The same with the fax stream (T.38 over UDPTL, sip_t38_description.h) when the line takes fax
// (`image`, nullptr otherwise): unless declined it needs T.38, an IPv4 address (0.0.0.0 too)
// and a port, and no RTCP. A description whose fax stream has a port switches the call to fax
// and may leave the sound out (port 0, or no audio line at all: `audio` may then be nullptr).
Unservable unservableIn(QByteArrayView description, const struct sdp_media *audio, const struct sdp_media *video,
    const struct sdp_media *image);

// The same check of an offer decoded into streams of its own, as a call's: audio over RTP/AVP,
// and the line's video stream when it takes video.
Unservable unservableOffer(QByteArrayView description, bool takesVideo);
// The same with the line's fax stream among the call's when it takes fax.
//
// libre (1.1.0) matches an offer's media lines to the session's streams so: a session that has
// agreed on none yet takes each line by its name and protocol (case sensitive: `m=image ...
// UDPTL` becomes a stream of its own, which libre answers with port 0), in the offer's order,
// whatever the order of the streams added; its streams the offer leaves out keep port 0. Once
// a description was agreed, each later offer's line is matched by position to the streams
// agreed, and one of another name fails the whole decoding (ENOTSUP) after it has already
// changed the session (the audio stream's port is then 0). So a re-INVITE that replaces the
// sound by `m=image` alone, as many fax peers send, cannot be decoded into the call's session;
// it is judged here, and must be taken, with a session of its own. `m=audio 0` then `m=image`
// decodes in either. An answer is matched by position to the offer sent: a line of another
// name fails it (EPROTO), and streams it leaves out at the end keep port 0.
Unservable unservableOffer(QByteArrayView description, bool takesVideo, bool takesFax);

} // namespace Tel
