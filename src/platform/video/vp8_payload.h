#pragma once
// The VP8 RTP payload: a payload descriptor before each fragment of a coded picture.

#include "platform/video/video.h"

#include <optional>

namespace Video {

// Cuts a coded picture into payloads of at most kMaxRtpPayload bytes, each with a one-byte
// descriptor (partition 0, the start bit on the first); the marker is on the last.
QList<RtpVideoPacket> packVp8(const QByteArray &codedPicture);

struct Vp8PayloadDescriptor {
    bool startOfPartition = false;
    int partitionId = 0;
    int size = 0; // bytes before the VP8 data
};
// Reads a received payload's descriptor with its optional extension; nothing when the payload
// is too short for the descriptor it announces or carries no VP8 data after it.
std::optional<Vp8PayloadDescriptor> readVp8PayloadDescriptor(const QByteArray &payload);

} // namespace Video
