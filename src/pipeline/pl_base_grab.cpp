// The grab-thread side of the controller's frame path: it fills the camera's front buffers and so
// sees the camera instance's types; the pipeline work it needs is in pl_base.cpp.

#include "pipeline/pl_base.h"

#include <mutex>

#include "camera/front_buffer.h"

namespace halvec {

void PlBase::PlbFillFrameInfo(FrontBuffer* b)
{
    const std::uint32_t res = resIndex < kModelMaxResolutions ? resIndex : 0;
    const auto w = static_cast<std::int32_t>(model->res[res].width);
    const auto h = static_cast<std::int32_t>(model->res[res].height);
    if (cam) {
        std::lock_guard lock(cam->roiLock);
        b->roi = cam->roi;
        b->window = cam->window;
        if (cam->roiPending.exchange(0) != 0)
            cam->bWriteRoi(cam->window);
    }
    const bool small = !b->roi.isEmpty() && (b->roi.right - b->roi.left < w || b->roi.bottom - b->roi.top < h);
    b->hasRoi = small;
    b->windowed = small && !b->window.isEmpty() &&
                  (b->window.right - b->window.left < w || b->window.bottom - b->window.top < h);
    b->format = pixelFormat.load();
}

int PlBase::PlbGrabFrameAE(FrontBuffer* b, os::Event* wake)
{
    PlbFillFrameInfo(b);
    const std::uint32_t res = resIndex < kModelMaxResolutions ? resIndex : 0;
    const std::uint32_t w = model->res[res].width;
    const std::uint32_t h = model->res[res].height;
    const int r = PlbGrabRaw(b, w, h, b->windowed ? &b->window : nullptr, wake);
    if (r != 1)
        return r;
    if (!aeInTrigger && cam && cam->triggerMode.load() != 0)
        return r;
    CamRect measure{};
    if (b->windowed) {
        // Auto exposure counts rows from the buffer's last row when the image is stored top-down.
        measure = b->window;
        if (topDown.load()) {
            measure.top = static_cast<std::int32_t>(h) - b->window.bottom;
            measure.bottom = static_cast<std::int32_t>(h) - b->window.top;
        }
    }
    aeOnFrame(b->data, PlIsWideFormat(b->format), b->windowed ? &measure : nullptr);
    return r;
}

}  // namespace halvec
