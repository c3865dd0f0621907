#pragma once
// The text of a far end's session description as libre reads it, for what the line checks
// before libre decodes it.

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace Tel {

// The description's lines, each ended by CRLF, LF or a lone CR, without their ends.
QList<QByteArrayView> descriptionLines(QByteArrayView description);

// What in a far end's description this side cannot serve; kind None when nothing.
struct Unservable {
    enum class Kind { None, Codec, Address, Port };
    Kind kind = Kind::None;
    QString why;
};

// libre keeps a port in 16 bits (99999 would become another port) and takes an IPv6
// connection address that the line's IPv4 sockets cannot reach. Every stream's port must be
// 0-65535 (0 declines it); the streams the line uses (the first audio stream and, when the
// line takes video, the first video stream) must have a port and an IPv4 connection address,
// their own or else the session's. The audio stream's port may not be 0.
Unservable unservableIn(QByteArrayView description, bool takesVideo);

} // namespace Tel
