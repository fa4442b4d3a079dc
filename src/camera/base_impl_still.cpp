// BaseImpl: trigger, snap and still capture.

#include <cstring>

#include "camera/base_impl.h"
#include "camera/dib_row.h"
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
// A continuous trigger.
constexpr std::uint16_t kTriggerContinuous = 0xFFFF;
// Bytes per pixel of the widest raw still a still buffer must hold.
constexpr std::uint64_t kStillRawBytesPerPixel = 8;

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
        std::lock_guard lock(syncLock_);
        seen = syncSignals_;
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
        std::unique_lock lock(syncLock_);
        auto signalled = [this, seen] { return syncSignals_ != seen; };
        if (timeoutMs == os::kInfinite) {
            syncCond_.wait(lock, signalled);
        } else if (!syncCond_.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalled)) {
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
    return stills_.snap(resolution, count, camStill, value);
}

HRESULT BaseImpl::pullaxstill(void* buffer, std::uint32_t length, void* abortHandle)
{
    return stills_.pull(buffer, length, abortHandle);
}

void* BaseImpl::TakeStillBuffer()
{
    std::lock_guard lock(pullLock_);
    if (!stillPool_.empty()) {
        void* p = stillPool_.front();
        stillPool_.pop_front();
        return p;
    }
    const std::uint64_t w0 = pModelInfo->res[0].width;
    const std::uint64_t h0 = pModelInfo->res[0].height;
    const std::uint64_t b = outputBits();
    const std::uint64_t size = std::max({dibRow(w0, b) * h0, dibRow(h0, b) * w0, w0 * h0 * kStillRawBytesPerPixel});
    void* p = os::alignedAlloc(static_cast<std::size_t>(size));
    if (p != nullptr) {
        std::memset(p, 0, static_cast<std::size_t>(size));
        pullLive_.insert(p);
    }
    return p;
}

void BaseImpl::ReturnStillBuffer(void* p)
{
    if (p == nullptr) {
        return;
    }
    std::lock_guard lock(pullLock_);
    stillPool_.push_front(p);
}

void BaseImpl::raiseGrabError(int r)
{
    if (logDebugOn()) {
        log_print("%s: %d", "GrabError", r);
    }
    errorState = r;
    stopThread();
}

bool BaseImpl::StillFace::TriggerMode() { return owner_->pCam->triggerMode != 0; }

bool BaseImpl::StillFace::CameraStillPossible()
{
    return owner_->hasFlag(MF_ISP) && owner_->pCam->HasCap73() && !owner_->pCfg->bRaw && owner_->pCfg->bAux;
}

bool BaseImpl::StillFace::RawOutput() { return owner_->pCfg->bRaw; }

std::uint8_t BaseImpl::StillFace::PixelFormat() { return owner_->pPlBase->pixelFormat; }

bool BaseImpl::StillFace::Rotated90() { return owner_->pPlBase->PlbIsRotated90(); }

void BaseImpl::StillFace::ResumeGrab()
{
    owner_->grabLoop_.restartFrameClock();
    owner_->interrupt_grab(false);
}

void BaseImpl::StillFace::RefreshPreviewRoi()
{
    if (owner_->pUsb != nullptr && owner_->hasFlag(MF_ROI)) {
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        owner_->resolutionSize(owner_->previewRes, w, h);
        owner_->pUsb->RefreshRoi(w, h);
    }
}

void BaseImpl::StillFace::FlushFrameMemory()
{
    if (owner_->hasFlag(MF_DDR)) {
        owner_->pCam->DdrFlush();
    }
}

PreparedFrame BaseImpl::StillFace::PrepareFrame(FrontBuffer* b, FrameLayout& layout)
{
    layout = owner_->frameLayout(b);
    return owner_->framePreparer_.prepare(b, layout, nullptr);
}

void BaseImpl::StillFace::QueueStill(const PullRecord& r)
{
    {
        std::lock_guard lock(owner_->pullLock_);
        owner_->stillQueue_.push_back(r);
    }
    owner_->EvtCallback(EV_PULL_STILL);
}

}  // namespace halvec
