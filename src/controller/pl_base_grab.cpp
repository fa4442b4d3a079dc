// The grab-thread side of the controller's frame path: it fills the camera's front buffers and so
// sees the camera instance's types; the pipeline work it needs is in pl_base.cpp.

#include "controller/pl_base.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "camera_face/ferrux_types.h"
#include "camera_face/front_buffer.h"
#include "os/aligned_memory.h"
#include "os/tick.h"
#include "pipeline/pl_codes.h"
#include "pipeline/pl_log.h"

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

int PlBase::PlbGrabFrame(FrontBuffer* b, std::uint32_t w, std::uint32_t h, const CamRect* window, os::Event* stop)
{
    // Once per frame: trace lines only.
    if (pl_log::trace())
        log_print("%s: <--", "PlbGrabFrame");
    const int r = PlbGrabRaw(b, w, h, window, stop);
    if (pl_log::trace())
        log_print("%s: -->, %d", "PlbGrabFrame", r);
    return r;
}

int PlBase::PlbGrabFrameAE(FrontBuffer* b, os::Event* wake)
{
    PlbFillFrameInfo(b);
    const std::uint32_t res = resIndex < kModelMaxResolutions ? resIndex : 0;
    const std::uint32_t w = model->res[res].width;
    const std::uint32_t h = model->res[res].height;
    const int r = PlbGrabFrame(b, w, h, b->windowed ? &b->window : nullptr, wake);
    if (r != 1)
        return r;
    std::int32_t rw = 0, rh = 0;
    rawSize(res, rw, rh);
    correctDefects(b->data, PlIsWideFormat(b->format), b->windowed ? &b->window : nullptr, rw, rh, nullptr);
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
    if (frameBeforeExposureChange())
        return r;
    aeOnFrame(b->data, PlIsWideFormat(b->format), b->windowed ? &measure : nullptr);
    return r;
}

bool PlBase::frameBeforeExposureChange()
{
    ExposureChange& c = exposureChange_;
    const std::uint32_t t = lastExpoTime.load();
    const std::uint16_t g = lastGain.load();
    const std::uint32_t now = os::tickCount();
    if (t != c.time || g != c.gain) {
        // Nothing sent before: the camera started with these values.
        const bool first = c.time == 0 && c.gain == 0;
        c.settleMs = first ? 0 : static_cast<std::uint32_t>((static_cast<std::uint64_t>(c.time) + t) / 1000 + 1);
        c.settleFrames = first ? 0 : model->aeInterval;
        c.sinceMs = now;
        c.time = t;
        c.gain = g;
    }
    // Frames the camera had already exposed come at once when the host reads late; frames that
    // come at the camera's pace show the change once both exposures have passed.
    const bool counted = c.settleFrames > 0;
    if (counted)
        --c.settleFrames;
    return counted || now - c.sinceMs < c.settleMs;  // wraps with the tick count
}

namespace {

// Room the still buffer keeps beyond the pixels: a trailer row and the trailer itself.
constexpr std::uint32_t kStillSlackBytes = 512;

}  // namespace

void PlBase::PlbGrabStillFrame(StillResult* out, void* processed, void* rawCopy, std::uint32_t bits, os::Event* stop,
                               std::uint32_t w, std::uint32_t h, std::uint32_t sensorW, std::uint32_t sensorH,
                               std::uint32_t res)
{
    *out = StillResult{};
    out->result = -1;
    out->format = kPlFormatCount;
    // Wide samples, one spare row and the trailer: the largest raw still of this size.
    const std::uint32_t need = std::max(bufSize,
                                        2 * (std::max(sensorW, w) * (std::max(sensorH, h) + 1) + kStillSlackBytes));
    if (!frameBuf_ || frameBufSize_ < need) {
        os::alignedFree(frameBuf_);
        frameBuf_ = static_cast<std::uint8_t*>(os::alignedAlloc(need));
        frameBufSize_ = frameBuf_ ? need : 0;
        if (!frameBuf_)
            return;
    }
    FrontBuffer local{};
    local.info.flag |= 0x8000;  // a still frame
    local.data = frameBuf_;
    local.alloc = frameBuf_;
    local.size = frameBufSize_;
    local.format = pixelFormat.load();
    local.hasRoi = false;
    out->format = local.format;
    for (;;) {
        const int r = PlbGrabFrame(&local, sensorW, sensorH, nullptr, stop);
        out->result = r;
        if (r < 0)
            return;
        if (r > 0)
            break;
        if (stop && stop->wait(0)) {
            out->result = 0;
            return;
        }
    }
    const std::uint32_t row = PlbDefectRow(res);
    correctDefects(local.data, PlIsWideFormat(local.format), nullptr, static_cast<std::int32_t>(sensorW),
                   static_cast<std::int32_t>(sensorH), &row);
    const std::uint32_t bpp = PixelBytes(local.format);
    const std::size_t rawBytes = std::size_t(sensorW) * sensorH * bpp;
    if (rawCopy)
        std::memcpy(rawCopy, local.data, rawBytes);
    if (processed) {
        if (bits == 0) {
            std::memcpy(processed, local.data, rawBytes);
        } else if (!processStill(local.data, local.format, processed, bits, w, h, sensorW, sensorH)) {
            // The frame was read but not processed: the caller must not deliver its buffer.
            out->result = E_FAIL;
            return;
        }
    }
    out->info = local.info;
    out->result = 1;
}

}  // namespace halvec
