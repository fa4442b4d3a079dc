// BaseImpl: trigger, snap and still capture.

#include <cstring>

#include "camera/base_impl.h"
#include "camera/pl_base_face.h"
#include "os/aligned_memory.h"
#include "runtime/implcfg.h"
#include "runtime/log.h"
#include "transport/cusb.h"
#include "transport/icam.h"

namespace halvec {
namespace {

// triggersync's default time-out: percentage of the exposure time plus an addend.
constexpr int kDefaultTriggerPercent = 102;
constexpr int kDefaultTriggerAddend = 4000;
// Preview resolution selectors of snap.
constexpr std::uint32_t kSnapCurrentPreview = 0xFFFFFFFF;
constexpr std::uint32_t kSnapCurrentStill = 0xEEEEEEEE;
// A continuous trigger.
constexpr std::uint16_t kTriggerContinuous = 0xFFFF;
// Bytes per pixel of the widest raw still a still buffer must hold.
constexpr std::uint64_t kStillRawBytesPerPixel = 8;

constexpr std::uint32_t kBytesPerPixel[12] = {1, 2, 2, 2, 2, 2, 2, 3, 3, 1, 2, 2};
constexpr std::uint32_t kBitsPerSample[12] = {8, 10, 12, 14, 16, 12, 16, 24, 24, 8, 12, 12};

std::uint64_t dibRow(std::uint64_t width, std::uint64_t bits) { return (width * bits + 31) / 32 * 4; }

}  // namespace

HRESULT BaseImpl::trigger(std::uint16_t frames)
{
    if (logDebugOn()) {
        log_print("%s: %hu", "trigger", frames);
    }
    if (hasFlag(MF_TRIGGER_SINGLE) && frames >= 2) {
        return E_INVALIDARG;
    }
    if (!started) {
        return E_UNEXPECTED;
    }
    if (pCam->triggerMode == 0) {
        if (logErrorOn()) {
            log_print("%s: trigger must trigger mode", "trigger");
        }
        return E_UNEXPECTED;
    }
    if (hasFlag(MF_TRIGGER_SOFTWARE) || hasFlag(MF_TRIGGER_EXTERNAL)) {
        return pCam->Trigger(frames);
    }
    Flush(3);
    swTriggerCount = frames == kTriggerContinuous ? 0x7FFFFFFF : frames;
    triggerEvent->set();
    return S_OK;
}

HRESULT BaseImpl::triggersync(std::uint32_t timeoutMs, void* buffer, int bits, int rowPitch, FrameInfoV3* info)
{
    if (logDebugOn()) {
        log_print("%s: timeout = %u, bits = %d, rowpitch = %d", "triggersync", timeoutMs, bits, rowPitch);
    }
    if (buffer == nullptr) {
        return E_POINTER;
    }
    if (!started) {
        return E_UNEXPECTED;
    }
    if (!pullMode()) {
        if (logErrorOn()) {
            log_print("%s: triggersync must pull mode", "triggersync");
        }
        return E_UNEXPECTED;
    }
    // Take the signal count before arming, so a frame queued before the wait begins still ends it.
    std::uint64_t seen = 0;
    {
        std::lock_guard lock(syncLock);
        seen = syncSignals;
    }
    syncWaiting = true;
    const HRESULT hr = trigger(1);
    if (hr < 0) {
        syncWaiting = false;
        return hr;
    }
    if (timeoutMs == 0) {
        std::uint32_t e = 0;
        pPlBase->PlbGetExpoTime(&e);
        int percent = kDefaultTriggerPercent;
        int addend = kDefaultTriggerAddend;
        get_TriggerTiming(&percent, &addend, nullptr);
        timeoutMs = TriggerSyncTimeout(e, percent, addend);
    }
    {
        std::unique_lock lock(syncLock);
        auto signalled = [this, seen] { return syncSignals != seen; };
        if (timeoutMs == os::kInfinite) {
            syncCond.wait(lock, signalled);
        } else if (!syncCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalled)) {
            lock.unlock();
            syncWaiting = false;
            return kHrTimeout;
        }
    }
    syncWaiting = false;
    return pullimageV3(buffer, bits, rowPitch, info);
}

std::uint32_t BaseImpl::TriggerSyncTimeout(std::uint32_t expoTime, int percent, int addend)
{
    std::uint64_t t = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(percent)) * expoTime + 50) / 100;
    if (t > 0xFFFFFFFFull) {
        t = 0;
    }
    return static_cast<std::uint32_t>(t + static_cast<std::uint32_t>(addend));
}

HRESULT BaseImpl::snap(std::uint32_t resolution, std::uint32_t count, std::uint8_t camStill, std::uint64_t value)
{
    if (count == 0) {
        return E_INVALIDARG;
    }
    if (!started) {
        return E_UNEXPECTED;
    }
    if (pCam->triggerMode != 0) {
        if (logErrorOn()) {
            log_print("%s: cannot snap in trigger mode", "snap");
        }
        return E_UNEXPECTED;
    }
    if (resolution == kSnapCurrentPreview) {
        resolution = previewRes;
    } else if (resolution == kSnapCurrentStill) {
        resolution = stillRes;
    }
    if (resolution != previewRes) {
        if (pModelInfo->stillCount == 0) {
            return E_NOTIMPL;
        }
        if (resolution >= pModelInfo->stillCount) {
            return E_INVALIDARG;
        }
        if (!StillReadable(resolution, "snap")) {
            return E_NOTIMPL;
        }
    }
    std::lock_guard lock(snapLock);
    snapQueue.push_back(SnapRequest{resolution, count, value, camStill});
    snapPending = true;
    return S_OK;
}

bool BaseImpl::StillReadable(std::uint32_t resolution, const char* caller)
{
    // Without a readout switch the camera keeps streaming the preview's frames: a still of
    // another size would wait for frames that never come.
    if (resolution == previewRes || stillReadoutSwitch) {
        return true;
    }
    if (logErrorOn()) {
        log_print("%s: still %u needs the preview resolution %u", caller, resolution, previewRes.load());
    }
    return false;
}

bool BaseImpl::StillEligible(const SnapRequest& r)
{
    return r.camStill != 0 && hasFlag(MF_ISP) && pCam->HasCap73() && !pCfg->bRaw && pCfg->bAux;
}

void* BaseImpl::TakeStillBuffer()
{
    std::lock_guard lock(pullLock);
    if (!stillPool.empty()) {
        void* p = stillPool.front();
        stillPool.pop_front();
        return p;
    }
    const std::uint64_t w0 = pModelInfo->res[0].width;
    const std::uint64_t h0 = pModelInfo->res[0].height;
    const std::uint64_t b = outputBits();
    const std::uint64_t size = std::max({dibRow(w0, b) * h0, dibRow(h0, b) * w0, w0 * h0 * kStillRawBytesPerPixel});
    void* p = os::alignedAlloc(static_cast<std::size_t>(size));
    if (p != nullptr) {
        std::memset(p, 0, static_cast<std::size_t>(size));
        pullLive.insert(p);
    }
    return p;
}

void BaseImpl::ReturnStillBuffer(void* p)
{
    if (p == nullptr) {
        return;
    }
    std::lock_guard lock(pullLock);
    stillPool.push_front(p);
}

void BaseImpl::raiseGrabError(int r)
{
    if (logDebugOn()) {
        log_print("%s: %d", "GrabError", r);
    }
    errorState = r;
    stopThread();
}

void BaseImpl::end_to_still_grab(bool flushMemory)
{
    if (logDebugOn()) {
        log_print("%s", "end_to_still_grab");
        log_print("%s: StillCapture: %u, false", "end_to_still_grab", previewRes.load());
    }
    StillCapture(previewRes, false, false);
    if (pUsb != nullptr && hasFlag(MF_ROI)) {
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        resolutionSize(previewRes, w, h);
        pUsb->RefreshRoi(w, h);
    }
    grabLoop.restartFrameClock();
    interrupt_grab(false);
    if (flushMemory && hasFlag(MF_DDR)) {
        pCam->DdrFlush();
    }
}

void BaseImpl::DeliverStill(BitmapInfoHeader header, void* destination, void* rawCopy, void* wide, std::uint8_t format,
                            FrameInfoV3 info, bool camStill, std::uint64_t value, bool fromPool)
{
    if (pPlBase->PlbIsRotated90()) {
        std::swap(header.biWidth, header.biHeight);
    }
    info.width = static_cast<std::uint32_t>(header.biWidth);
    info.height = static_cast<std::uint32_t>(header.biHeight);
    if (cb.v4 != nullptr) {
        cb.v4(destination, &header, 1, rawCopy, wide, &info, format, DeliveredFourCC(0, 0), value, cb.ctx);
    } else if (cb.v3 != nullptr) {
        cb.v3(destination, &info, 1, cb.ctx);
    } else if (cb.v2 != nullptr) {
        FrameInfoV2 v2{};
        std::memcpy(&v2, &info, sizeof(v2));
        cb.v2(destination, &v2, 1, cb.ctx);
    } else if (cb.v1 != nullptr) {
        cb.v1(destination, &header, 1, cb.ctx);
    } else if (pullMode()) {
        PullRecord r{};
        r.data = destination;
        r.info = info;
        r.format = format;
        r.stillPool = fromPool ? 1 : 0;
        r.raw = camStill ? 1 : 0;
        {
            std::lock_guard lock(pullLock);
            stillQueue.push_back(r);
        }
        EvtCallback(EV_PULL_STILL);
        return;
    }
    if (fromPool) {
        ReturnStillBuffer(destination);
    }
}

void BaseImpl::still_grab(const SnapRequest& r)
{
    if (logDebugOn()) {
        log_print("%s: snapsize = %u, num = %u", "still_grab", r.resolution, r.count);
    }
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    resolutionSize(r.resolution, w, h);
    std::uint32_t sw = w;
    std::uint32_t sh = h;
    if (pModelInfo->sensorResTable != nullptr && r.resolution < pModelInfo->previewCount) {
        sw = pModelInfo->sensorResTable[r.resolution].width;
        sh = pModelInfo->sensorResTable[r.resolution].height;
    }
    const bool rawOut = pCfg->bRaw;
    const std::uint8_t pf = pPlBase->pixelFormat;
    const std::uint32_t bpp = pf < 12 ? kBytesPerPixel[pf] : 1;
    BitmapInfoHeader header{};
    header.biSize = sizeof(BitmapInfoHeader);
    header.biWidth = static_cast<std::int32_t>(w);
    header.biHeight = static_cast<std::int32_t>(h);
    header.biPlanes = 1;
    if (rawOut) {
        header.biBitCount = static_cast<std::uint16_t>(pf < 12 ? kBitsPerSample[pf] : 8);
        header.biCompression = DeliveredFourCC(0, 0);
        header.biSizeImage = w * h * bpp;
    } else {
        header.biBitCount = static_cast<std::uint16_t>(outputBits());
        header.biSizeImage = static_cast<std::uint32_t>(dibRow(w, outputBits()) * h);
    }
    if (!interrupt_grab(true)) {
        return;
    }
    if (logDebugOn()) {
        log_print("%s: StillCapture: %u, true", "still_grab", r.resolution);
    }
    StillCapture(r.resolution, true, r.camStill != 0);
    const bool flushAfter = StillEligible(r) && r.resolution == previewRes;
    bool resumed = false;
    for (std::uint32_t i = 0; i < r.count && grabState != kStateExit; ++i) {
        void* destination = nullptr;
        void* rawCopy = nullptr;
        void* wide = nullptr;
        bool fromPool = false;
        if (cb.provider != nullptr) {
            cb.provider(1, &destination, &rawCopy, &wide, cb.ctx);
        } else {
            destination = TakeStillBuffer();
            fromPool = destination != nullptr;
        }
        if (destination == nullptr) {
            continue;
        }
        StillResult result{};
        if (cb.provider != nullptr) {
            void* processed = r.camStill != 0 ? nullptr : (wide != nullptr ? wide : destination);
            GrabStillFrame(&result, processed, rawCopy, wide != nullptr ? 48 : 24, &stopEvent, w, h, sw, sh,
                           r.resolution);
        } else if (rawOut || r.camStill != 0) {
            GrabStillFrame(&result, nullptr, destination, 0, &stopEvent, w, h, sw, sh, r.resolution);
        } else {
            GrabStillFrame(&result, destination, nullptr, outputBits(), &stopEvent, w, h, sw, sh, r.resolution);
        }
        if (r.count == 1) {
            end_to_still_grab(flushAfter);
            resumed = true;
        }
        if (result.result > 0) {
            if (logDebugOn()) {
                log_print("%s: StillFrame: %d", "still_grab", result.result);
            }
            DeliverStill(header, destination, rawCopy, wide, result.format, result.info, r.camStill != 0, r.value,
                         fromPool);
            continue;
        }
        if (logErrorOn()) {
            log_print("%s: StillFrame: %d", "still_grab", result.result);
        }
        // A failed still gives its buffer back.
        if (fromPool) {
            ReturnStillBuffer(destination);
        }
        if (result.result < 0) {
            raiseGrabError(result.result);
        }
    }
    if (!resumed) {
        end_to_still_grab(flushAfter);
    }
}

void BaseImpl::DeliverIspStill(FrontBuffer* b, std::uint64_t value)
{
    const FrameLayout layout = frameLayout(b);
    const PreparedFrame p = framePreparer.prepare(b, layout, nullptr);
    const std::uint8_t format = layout.format;
    if (fillState != kStateRun) {
        return;
    }
    const std::uint32_t fcc = layout.fourCC;
    if (cb.v4 != nullptr) {
        cb.v4(nullptr, &p.header, 1, p.data, nullptr, &b->info, format, fcc, value, cb.ctx);
    } else if (cb.v3 != nullptr) {
        cb.v3(p.data, &b->info, 1, cb.ctx);
    } else if (cb.v2 != nullptr) {
        FrameInfoV2 v2{};
        std::memcpy(&v2, &b->info, sizeof(v2));
        cb.v2(p.data, &v2, 1, cb.ctx);
    } else if (cb.v1 != nullptr) {
        cb.v1(p.data, &p.header, 1, cb.ctx);
    } else if (pullMode()) {
        void* buffer = TakeStillBuffer();
        if (buffer == nullptr) {
            return;
        }
        std::memcpy(buffer, p.data, static_cast<std::size_t>(p.width) * p.height * layout.bytesPerPixel);
        // The buffer belongs to the still pool: returned, it goes back there, so repeated snaps
        // never grow the pull buffers.
        PullRecord r{};
        r.data = buffer;
        r.info = b->info;
        r.format = format;
        r.stillPool = 1;
        r.raw = 1;
        {
            std::lock_guard lock(pullLock);
            stillQueue.push_back(r);
        }
        EvtCallback(EV_PULL_STILL);
    }
}

HRESULT BaseImpl::pullaxstill(void* buffer, std::uint32_t length, void* abortHandle)
{
    const std::uint32_t sr = stillRes;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    resolutionSize(sr, w, h);
    std::uint32_t sw = w;
    std::uint32_t sh = h;
    if (pModelInfo->sensorResTable != nullptr && sr < pModelInfo->previewCount) {
        sw = pModelInfo->sensorResTable[sr].width;
        sh = pModelInfo->sensorResTable[sr].height;
    }
    const bool rawOut = pCfg->bRaw;
    const std::uint8_t pf = pPlBase->pixelFormat;
    // The caller's length against the still actually produced, before anything is switched.
    const std::uint64_t required = rawOut ? static_cast<std::uint64_t>(w) * h * kBytesPerPixel[pf < 12 ? pf : 0]
                                   : pPlBase->PlbIsRotated90() ? dibRow(h, 24) * w
                                                               : dibRow(w, 24) * h;
    if (buffer == nullptr || length < required) {
        return E_FAIL;
    }
    if (!StillReadable(sr, "pullaxstill")) {
        return E_NOTIMPL;
    }
    if (!interrupt_grab(true)) {
        return E_FAIL;
    }
    if (previewRes != sr) {
        if (logDebugOn()) {
            log_print("%s: StillCapture: %u, true", "pullaxstill", previewRes.load());
        }
        StillCapture(sr, true, false);
    }
    StillResult result{};
    GrabStillFrame(&result, buffer, nullptr, rawOut ? 0 : 24, static_cast<os::Event*>(abortHandle), w, h, sw, sh, sr);
    if (result.result < 0) {
        raiseGrabError(result.result);
        return E_FAIL;
    }
    if (logDebugOn()) {
        log_print("%s: StillCapture: %u, false", "pullaxstill", previewRes.load());
    }
    end_to_still_grab(false);
    return result.result > 0 ? S_OK : S_FALSE;
}

}  // namespace halvec
