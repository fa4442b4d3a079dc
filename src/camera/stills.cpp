/*
 * Stills are requested on one side and served on the other: snap checks a request and queues it,
 * and the fill thread takes it and either reads it separately or serves it from preview frames. A
 * separate read pauses the grab thread, switches the readout, reads and delivers each still, then
 * restores the preview. A pulled still follows the same path but bypasses the queue and writes
 * straight into the caller's buffer. The queue is guarded by requestLock_, with an atomic flag
 * beside it that tells whether anything waits.
 */
#include "camera/stills.h"

#include <cstring>
#include <utility>

#include "camera/dib_row.h"
#include "pipeline/pl_codes.h"
#include "runtime/log.h"

namespace halvec {
namespace {

// Preview resolution selectors of snap.
constexpr std::uint32_t kSnapCurrentPreview = 0xFFFFFFFF;
constexpr std::uint32_t kSnapCurrentStill = 0xEEEEEEEE;

}  // namespace

// Neither argument is copied, so host and model must outlive this object; model is dereferenced
// without a test and must not be null.
Stills::Stills(StillsHost& host, const ModelEntryInfo* model) : host_(host), model_(model) {}

HRESULT Stills::snap(std::uint32_t resolution, std::uint32_t count, std::uint8_t camStill, std::uint64_t value)
{
    if (count == 0) {
        return E_INVALIDARG;
    }
    if (!host_.Started()) {
        return E_UNEXPECTED;
    }
    if (host_.TriggerMode()) {
        if (logErrorOn()) {
            log_print("%s: cannot snap in trigger mode", "snap");
        }
        return E_UNEXPECTED;
    }
    // The selectors are resolved before any comparison, so the queued request holds a real
    // resolution and later changes of the preview or still resolution do not alter it.
    if (resolution == kSnapCurrentPreview) {
        resolution = host_.PreviewResolution();
    } else if (resolution == kSnapCurrentStill) {
        resolution = host_.StillResolution();
    }
    // A snap at the preview's size needs no still slot of the model and skips these tests. For
    // another size the index must lie below stillCount: with 3 still resolutions, 2 passes and 3
    // is E_INVALIDARG.
    if (resolution != host_.PreviewResolution()) {
        if (model_->stillCount == 0) {
            return E_NOTIMPL;
        }
        if (resolution >= model_->stillCount) {
            return E_INVALIDARG;
        }
        if (!readable(resolution, "snap")) {
            return E_NOTIMPL;
        }
    }
    std::lock_guard lock(requestLock_);
    requests_.push_back(SnapRequest{resolution, count, value, camStill});
    requestsPending_ = true;
    return S_OK;
}

bool Stills::takeRequest(SnapRequest& out)
{
    // The flag lets the fill thread ask without taking the lock when nothing is queued. It is
    // written only under the lock, together with the queue, so the two agree whenever the lock is
    // free.
    if (!requestsPending_) {
        return false;
    }
    std::lock_guard lock(requestLock_);
    const bool taken = !requests_.empty();
    if (taken) {
        out = requests_.front();
        requests_.pop_front();
    }
    // Stays set while further requests wait, so the next call goes on to take them.
    requestsPending_ = !requests_.empty();
    return taken;
}

void Stills::requeue(const SnapRequest& r)
{
    std::lock_guard lock(requestLock_);
    // Put at the front, so the request keeps its turn ahead of those queued after it.
    requests_.push_front(r);
    requestsPending_ = true;
}

void Stills::clearRequests()
{
    std::lock_guard lock(requestLock_);
    requests_.clear();
    requestsPending_ = false;
}

bool Stills::needsStillRead(const SnapRequest& r)
{
    // A request at the preview's resolution that the camera does not make itself can be served by
    // preview frames.
    return cameraStill(r) || r.resolution != host_.PreviewResolution();
}

bool Stills::cameraStill(const SnapRequest& r) { return r.camStill != 0 && host_.CameraStillPossible(); }

bool Stills::readable(std::uint32_t resolution, const char* caller)
{
    // Without a readout switch the camera keeps streaming the preview's frames: a still of
    // another size would wait for frames that never come.
    if (resolution == host_.PreviewResolution() || host_.ReadoutSwitches()) {
        return true;
    }
    if (logErrorOn()) {
        log_print("%s: still %u needs the preview resolution %u", caller, resolution, host_.PreviewResolution());
    }
    return false;
}

void Stills::sensorSize(std::uint32_t resolution, std::uint32_t w, std::uint32_t h, std::uint32_t& sw,
                        std::uint32_t& sh) const
{
    sw = w;
    sh = h;
    // The table is indexed by preview resolution, hence the bound on previewCount. Without a table
    // or beyond that bound the sensor size stays equal to w and h.
    if (model_->sensorResTable != nullptr && resolution < model_->previewCount) {
        sw = model_->sensorResTable[resolution].width;
        sh = model_->sensorResTable[resolution].height;
    }
}

void Stills::endRead(bool flushMemory)
{
    const std::uint32_t previewRes = host_.PreviewResolution();
    if (logDebugOn()) {
        log_print("%s", "end_to_still_grab");
        log_print("%s: StillCapture: %u, false", "end_to_still_grab", previewRes);
    }
    // The readout and the preview's ROI are restored while the grab thread is still paused;
    // resuming it earlier would let it grab with the still's settings.
    host_.SwitchReadout(previewRes, false, false);
    host_.RefreshPreviewRoi();
    host_.ResumeGrab();
    if (flushMemory) {
        host_.FlushFrameMemory();
    }
}

void Stills::deliver(BitmapInfoHeader header, void* destination, void* rawCopy, void* wide, std::uint8_t format,
                     FrameInfoV3 info, bool camStill, std::uint64_t value, bool fromPool)
{
    // header and info are copies, so the swap touches this delivery alone and the next still of a
    // series starts unswapped. A 4000x3000 still is announced as 3000x4000.
    if (host_.Rotated90()) {
        std::swap(header.biWidth, header.biHeight);
    }
    info.width = static_cast<std::uint32_t>(header.biWidth);
    info.height = static_cast<std::uint32_t>(header.biHeight);
    const DataCallbacks& cb = host_.Callbacks();
    // The newest callback set wins and is the only one called; pull mode counts only when there is
    // none.
    if (cb.v4 != nullptr) {
        cb.v4(destination, &header, 1, rawCopy, wide, &info, format, host_.RawFourCC(), value, cb.ctx);
    } else if (cb.v3 != nullptr) {
        cb.v3(destination, &info, 1, cb.ctx);
    } else if (cb.v2 != nullptr) {
        FrameInfoV2 v2{};
        // Copies the start of the V3 record, which requires FrameInfoV2 to have the same layout as
        // that leading part.
        std::memcpy(&v2, &info, sizeof(v2));
        cb.v2(destination, &v2, 1, cb.ctx);
    } else if (cb.v1 != nullptr) {
        cb.v1(destination, &header, 1, cb.ctx);
    } else if (host_.PullMode()) {
        PullRecord r{};
        r.data = destination;
        r.info = info;
        r.format = format;
        r.stillPool = fromPool ? 1 : 0;
        r.raw = camStill ? 1 : 0;
        // Ownership of the buffer passes to the queued record, hence the return before the buffer
        // would be given back below.
        host_.QueueStill(r);
        return;
    }
    // After a callback the pool buffer is returned at once, so the client may use the pointer only
    // during the call. This also covers the case where nobody takes the still.
    if (fromPool) {
        host_.ReturnStillBuffer(destination);
    }
}

void Stills::read(const SnapRequest& r)
{
    if (logDebugOn()) {
        log_print("%s: snapsize = %u, num = %u", "still_grab", r.resolution, r.count);
    }
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    host_.ResolutionSize(r.resolution, w, h);
    std::uint32_t sw = 0;
    std::uint32_t sh = 0;
    sensorSize(r.resolution, w, h, sw, sh);
    const bool rawOut = host_.RawOutput();
    const std::uint8_t pf = host_.PixelFormat();
    const std::uint32_t bpp = PixelBytes(pf);
    const std::uint32_t outputBits = host_.OutputBits();
    BitmapInfoHeader header{};
    header.biSize = sizeof(BitmapInfoHeader);
    header.biWidth = static_cast<std::int32_t>(w);
    header.biHeight = static_cast<std::int32_t>(h);
    header.biPlanes = 1;
    if (rawOut) {
        header.biBitCount = static_cast<std::uint16_t>(PixelBits(pf));
        header.biCompression = host_.RawFourCC();
        header.biSizeImage = w * h * bpp;
    } else {
        header.biBitCount = static_cast<std::uint16_t>(outputBits);
        header.biSizeImage = static_cast<std::uint32_t>(dibRow(w, outputBits) * h);
    }
    // Nothing has been switched or taken yet, so leaving here needs no cleanup, but the request
    // yields no still.
    if (!host_.PauseGrab()) {
        return;
    }
    if (logDebugOn()) {
        log_print("%s: StillCapture: %u, true", "still_grab", r.resolution);
    }
    host_.SwitchReadout(r.resolution, true, r.camStill != 0);
    // Decided before the loop and passed to endRead: the frame memory is flushed only after a
    // camera-made still at the preview's own resolution.
    const bool flushAfter = cameraStill(r) && r.resolution == host_.PreviewResolution();
    const DataCallbacks& cb = host_.Callbacks();
    bool resumed = false;
    // Stopping is asked before each still, so a long series ends early when the stream stops.
    for (std::uint32_t i = 0; i < r.count && !host_.Stopping(); ++i) {
        void* destination = nullptr;
        void* rawCopy = nullptr;
        void* wide = nullptr;
        bool fromPool = false;
        if (cb.provider != nullptr) {
            cb.provider(1, &destination, &rawCopy, &wide, cb.ctx);
        } else {
            destination = host_.TakeStillBuffer();
            fromPool = destination != nullptr;
        }
        // Without a buffer this still is skipped but uses up its turn in the count; the loop does
        // not wait for a buffer to come free.
        if (destination == nullptr) {
            continue;
        }
        StillResult result{};
        os::Event* abort = &host_.StopEvent();
        if (cb.provider != nullptr) {
            // A camera-made still has no processed image, so only the raw copy is requested.
            // Otherwise the wide buffer is preferred and filled at 48 bits, and destination is
            // filled at 24 bits only when there is no wide one.
            void* processed = r.camStill != 0 ? nullptr : (wide != nullptr ? wide : destination);
            host_.ReadStill(&result, processed, rawCopy, wide != nullptr ? 48 : 24, abort, w, h, sw, sh, r.resolution);
        } else if (rawOut || r.camStill != 0) {
            host_.ReadStill(&result, nullptr, destination, 0, abort, w, h, sw, sh, r.resolution);
        } else {
            host_.ReadStill(&result, destination, nullptr, host_.OutputBits(), abort, w, h, sw, sh, r.resolution);
        }
        // A single still lets the preview run again before the client's callback, which may take
        // long. A series keeps the readout on the still until its last read, and resumed prevents
        // a second endRead.
        if (r.count == 1) {
            endRead(flushAfter);
            resumed = true;
        }
        if (result.result > 0) {
            if (logDebugOn()) {
                log_print("%s: StillFrame: %d", "still_grab", result.result);
            }
            deliver(header, destination, rawCopy, wide, result.format, result.info, r.camStill != 0, r.value, fromPool);
            continue;
        }
        if (logErrorOn()) {
            log_print("%s: StillFrame: %d", "still_grab", result.result);
        }
        // A failed still gives its buffer back.
        if (fromPool) {
            host_.ReturnStillBuffer(destination);
        }
        // Only a negative result ends the stream; zero means that no still came, and the loop goes
        // on with the next one.
        if (result.result < 0) {
            host_.GrabFailed(result.result);
        }
    }
    if (!resumed) {
        endRead(flushAfter);
    }
}

void Stills::deliverCameraStill(FrontBuffer* b, std::uint64_t value)
{
    FrameLayout layout;
    const PreparedFrame p = host_.PrepareFrame(b, layout);
    const std::uint8_t format = layout.format;
    // Asked after the frame has been prepared, so a stop during the preparation delivers nothing.
    if (!host_.FillRunning()) {
        return;
    }
    const std::uint32_t fcc = layout.fourCC;
    const DataCallbacks& cb = host_.Callbacks();
    if (cb.v4 != nullptr) {
        // The frame goes out as the raw copy, with no processed image and no wide one.
        cb.v4(nullptr, &p.header, 1, p.data, nullptr, &b->info, format, fcc, value, cb.ctx);
    } else if (cb.v3 != nullptr) {
        cb.v3(p.data, &b->info, 1, cb.ctx);
    } else if (cb.v2 != nullptr) {
        FrameInfoV2 v2{};
        std::memcpy(&v2, &b->info, sizeof(v2));
        cb.v2(p.data, &v2, 1, cb.ctx);
    } else if (cb.v1 != nullptr) {
        cb.v1(p.data, &p.header, 1, cb.ctx);
    } else if (host_.PullMode()) {
        // The client pulls later, when the prepared frame may no longer be there, so the pixels
        // are copied into a pool buffer. With no buffer to be had the still is dropped.
        void* buffer = host_.TakeStillBuffer();
        if (buffer == nullptr) {
            return;
        }
        // The width is widened first so that the product is computed in size_t.
        std::memcpy(buffer, p.data, static_cast<std::size_t>(p.width) * p.height * layout.bytesPerPixel);
        // The buffer belongs to the still pool: returned, it goes back there, so repeated snaps
        // never grow the pull buffers.
        PullRecord r{};
        r.data = buffer;
        r.info = b->info;
        r.format = format;
        r.stillPool = 1;
        r.raw = 1;
        host_.QueueStill(r);
    }
}

HRESULT Stills::pull(void* buffer, std::uint32_t length, void* abortHandle)
{
    const std::uint32_t sr = host_.StillResolution();
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    host_.ResolutionSize(sr, w, h);
    std::uint32_t sw = 0;
    std::uint32_t sh = 0;
    sensorSize(sr, w, h, sw, sh);
    const bool rawOut = host_.RawOutput();
    const std::uint8_t pf = host_.PixelFormat();
    // The caller's length against the still actually produced, before anything is switched.
    const std::uint64_t required = rawOut              ? static_cast<std::uint64_t>(w) * h * PixelBytes(pf)
                                   : host_.Rotated90() ? dibRow(h, 24) * w
                                                       : dibRow(w, 24) * h;
    // RAW needs width x height x bytes per pixel: 4000x3000 at 2 bytes is 24,000,000. Processed
    // output is 24-bit rows, and an image turned by 90 degrees has h pixels in a row and w rows,
    // so row padding can make its size differ.
    if (buffer == nullptr || length < required) {
        return E_FAIL;
    }
    if (!readable(sr, "pullaxstill")) {
        return E_NOTIMPL;
    }
    if (!host_.PauseGrab()) {
        return E_FAIL;
    }
    // At the preview's own resolution the readout already fits and is not switched.
    if (host_.PreviewResolution() != sr) {
        if (logDebugOn()) {
            log_print("%s: StillCapture: %u, true", "pullaxstill", host_.PreviewResolution());
        }
        host_.SwitchReadout(sr, true, false);
    }
    StillResult result{};
    // abortHandle must point to an os::Event. Unlike a queued still, this read waits on the
    // caller's event and not on the host's stop event.
    host_.ReadStill(&result, buffer, nullptr, rawOut ? 0 : 24, static_cast<os::Event*>(abortHandle), w, h, sw, sh, sr);
    if (result.result < 0) {
        host_.GrabFailed(result.result);
        return E_FAIL;
    }
    if (logDebugOn()) {
        log_print("%s: StillCapture: %u, false", "pullaxstill", host_.PreviewResolution());
    }
    endRead(false);
    // Zero is no failure: the preview is restored as after a success, and S_FALSE tells the caller
    // that no still arrived.
    return result.result > 0 ? S_OK : S_FALSE;
}

}  // namespace halvec
