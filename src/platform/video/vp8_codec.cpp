#include "platform/video/video.h"

namespace Video {

struct Vp8Encoder::State { };
Vp8Encoder::Vp8Encoder(int)
    : m_state(std::make_unique<State>())
{
}
Vp8Encoder::~Vp8Encoder() = default;
bool Vp8Encoder::isValid() const
{
    return false;
}
void Vp8Encoder::setBitRate(int) { }
void Vp8Encoder::requestKeyFrame() { }
QList<RtpVideoPacket> Vp8Encoder::encode(const I420Frame &)
{
    return {};
}

struct Vp8Decoder::State { };
Vp8Decoder::Vp8Decoder()
    : m_state(std::make_unique<State>())
{
}
Vp8Decoder::~Vp8Decoder() = default;
Vp8Decoder::Outcome Vp8Decoder::receive(quint16, quint32, bool, const QByteArray &, I420Frame *)
{
    return Outcome::Pending;
}

} // namespace Video
