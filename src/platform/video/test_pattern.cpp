#include "platform/video/video.h"

namespace Video {

I420Frame testPatternFrame(quint32, int, int)
{
    return {};
}
int testPatternFrameNumber(const QImage &)
{
    return -1;
}

} // namespace Video
