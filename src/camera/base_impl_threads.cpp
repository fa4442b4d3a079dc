// BaseImpl: the worker threads' state words and the grab loop's view of the instance.

#include "camera/base_impl.h"

#include <algorithm>

#include "camera/pl_base_face.h"
#include "os/thread.h"
#include "os/tick.h"
#include "runtime/implcfg.h"
#include "runtime/log.h"
#include "transport/icam.h"

namespace halvec {
namespace {

// Platform priorities for THREAD_PRIORITY 0..3: normal, above normal, highest, time critical.
constexpr int kPriorityTable[] = {0, 1, 2, 15};
// The automatic no-frame limit: twice the exposure in force plus this margin.
constexpr std::uint64_t kAutoNoFrameMarginMs = 2000;

}  // namespace

void BaseImpl::applyPriority(WorkerThread& t)
{
    const std::int32_t p = threadPriority;
    if (p >= 0 && p <= 3) {
        t.setPriority(kPriorityTable[p]);
    }
}

void BaseImpl::ApplyThreadPriority()
{
    applyPriority(grabThread_);
    applyPriority(fillThread_);
}

bool BaseImpl::interrupt_grab(bool pause)
{
    if (logDebugOn()) {
        log_print("%s: <--, %d", "interrupt_grab", pause ? 1 : 0);
    }
    if (pause) {
        std::int32_t expected = kStateRun;
        if (!grabState.compare_exchange_strong(expected, kStatePauseRequested)) {
            return false;
        }
        grabLoop_.wakeEvent().set();
        while (grabState == kStatePauseRequested) {
            os::sleepMs(kHandshakeSleepMs);
        }
        if (grabState != kStatePaused) {
            if (logDebugOn()) {
                log_print("%s: <--, false", "interrupt_grab");
            }
            return false;
        }
        if (logDebugOn()) {
            log_print("%s: <--, true", "interrupt_grab");
        }
        return true;
    }
    std::int32_t expected = kStatePaused;
    if (grabState.compare_exchange_strong(expected, kStateRun)) {
        grabLoop_.wakeEvent().reset();
        // A stop that came in between set the wake event: it must stay set for the grab.
        if (grabState == kStateExit) {
            grabLoop_.wakeEvent().set();
        }
    }
    if (logDebugOn()) {
        log_print("%s: <--, true", "interrupt_grab");
    }
    return true;
}

void BaseImpl::interrupt_fill(bool pause)
{
    if (logDebugOn()) {
        log_print("%s: <--, %d", "interrupt_fill", pause ? 1 : 0);
    }
    if (pause) {
        std::int32_t expected = kStateRun;
        if (fillState.compare_exchange_strong(expected, kStatePauseRequested)) {
            readyEvent.set();
            {
                std::lock_guard lock(pullLock_);
                pullCond_.notify_all();
            }
            while (fillState == kStatePauseRequested) {
                os::sleepMs(kHandshakeSleepMs);
            }
        }
    } else {
        std::int32_t expected = kStatePaused;
        fillState.compare_exchange_strong(expected, kStateRun);
    }
    if (logDebugOn()) {
        log_print("%s: -->", "interrupt_fill");
    }
}

void BaseImpl::stopThread()
{
    if (logDebugOn()) {
        log_print("%s", "stopThread");
    }
    eventRun = false;
    callbackRun = false;
    fillState = kStateExit;
    grabState = kStateExit;
    swTriggerCount = 0;
    freeEvent.set();
    readyEvent.set();
    if (triggerEvent != nullptr) {
        triggerEvent->set();
    }
    {
        std::lock_guard lock(pullLock_);
        pullCond_.notify_all();
    }
    {
        std::lock_guard lock(syncLock_);
        ++syncSignals_;
        syncCond_.notify_all();
    }
    if (callbackEvent_ != nullptr) {
        callbackEvent_->set();
    }
    grabLoop_.wakeEvent().set();
    stopEvent.set();
}

FrontBuffer* BaseImpl::GrabFace::AcquireGrabBuffer() { return owner_->AcquireFrontBuffer(owner_->pCam->binMode); }

void BaseImpl::GrabFace::QueueGrabbed(FrontBuffer* b)
{
    owner_->PushReadyFrontBuffer(b, (owner_->realTime != 0 || owner_->pCfg->bQzv) && owner_->pCam->triggerMode == 0);
}

void BaseImpl::GrabFace::ReturnUnfilled(FrontBuffer* b) { owner_->ReturnFrontBufferQuiet(b); }

int BaseImpl::GrabFace::GrabInto(FrontBuffer* b, os::Event* wake, std::uint32_t waitBoundMs)
{
    owner_->pCam->frameWaitLimit = waitBoundMs;
    const int r = owner_->pPlBase->PlbGrabFrameAE(b, wake);
    owner_->pCam->frameWaitLimit = 0;
    return r;
}

bool BaseImpl::GrabFace::Triggered() { return owner_->pCam->triggerMode != 0; }

void BaseImpl::GrabFace::GrabFailed(int r)
{
    owner_->errorState = r;
    owner_->stopThread();
}

std::uint64_t BaseImpl::NoFrameLimitMs()
{
    const std::uint32_t setting = noFrameTimeout;
    if (setting != 1) {
        return setting;
    }
    // Automatic: the exposure in force, not the model's longest (an hour on some models), so a
    // silent camera is noticed in seconds while a long exposure still gets its frame.
    std::uint32_t us = 0;
    if (FAILED(pPlBase->PlbGetExpoTime(&us))) {
        us = pPlBase->PlbMaxExpoTime();
    }
    return static_cast<std::uint64_t>(us) * 2 / 1000 + kAutoNoFrameMarginMs;
}

}  // namespace halvec
