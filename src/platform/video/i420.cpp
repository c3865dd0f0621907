#include "platform/video/video.h"

namespace Video {

bool I420Frame::isNull() const
{
    return width <= 0 || height <= 0 || data.isEmpty();
}

I420Frame toI420(const QVideoFrame &, int, int)
{
    return {};
}
I420Frame toI420(const QImage &, int, int)
{
    return {};
}
QVideoFrame toVideoFrame(const I420Frame &)
{
    return {};
}
QImage toImage(const I420Frame &)
{
    return {};
}

} // namespace Video
