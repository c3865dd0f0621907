#include "platform/video/video.h"

namespace Video {

bool cameraPresent()
{
    return false;
}
std::unique_ptr<FrameSource> openCamera(QObject *)
{
    return nullptr;
}

} // namespace Video
