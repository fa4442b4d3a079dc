// BaseImpl: the worker threads' state words and the grab loop.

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
// The shortest wait the no-frame limit leaves a grab: the wait is per transfer, and a transfer of
// a frame in progress takes well under this even on a slow bus.
constexpr std::uint32_t kMinFrameWaitMs = 100;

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
    applyPriority(grabThread);
    applyPriority(fillThread);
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
        grabWakeEvent.set();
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
        grabWakeEvent.reset();
        // A stop that came in between set the wake event: it must stay set for the grab.
        if (grabState == kStateExit) {
            grabWakeEvent.set();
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
                std::lock_guard lock(pullLock);
                pullCond.notify_all();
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
        std::lock_guard lock(pullLock);
        pullCond.notify_all();
    }
    {
        std::lock_guard lock(syncLock);
        ++syncSignals;
        syncCond.notify_all();
    }
    if (callbackEvent != nullptr) {
        callbackEvent->set();
    }
    grabWakeEvent.set();
    stopEvent.set();
}

void BaseImpl::GrabLoop()
{
    if (logDebugOn()) {
        log_print("%s: <--", "thread_grab");
    }
    applyPriority(grabThread);
    const bool ownTrigger = !hasFlag(MF_TRIGGER_SOFTWARE) && !hasFlag(MF_TRIGGER_EXTERNAL);
    while (grabState != kStateExit) {
        std::int32_t expected = kStatePauseRequested;
        if (grabState.compare_exchange_strong(expected, kStatePaused)) {
            os::sleepMs(kHandshakeSleepMs);
            continue;
        }
        if (paused || grabState == kStatePaused) {
            os::sleepMs(kPausedSleepMs);
            continue;
        }
        bool consumed = false;
        if (ownTrigger && pCam->triggerMode != 0) {
            // The count is set, not added, by trigger: an empty look needs no give-back. A
            // pause request or a stop also ends the wait.
            if (swTriggerCount.fetch_sub(1) < 1) {
                os::Event* set[] = {triggerEvent.get(), &grabWakeEvent};
                os::Event::waitAny(set, 2, os::kInfinite);
                continue;
            }
            consumed = true;
        }
        FrontBuffer* b = AcquireFrontBuffer(pCam->binMode);
        if (b == nullptr) {
            if (consumed) {
                swTriggerCount.fetch_add(1);
            }
            // Waiting for a consumer must not keep a pause request (or a stop) waiting for ever.
            os::Event* set[] = {&freeEvent, &grabWakeEvent};
            os::Event::waitAny(set, 2, os::kInfinite);
            continue;
        }
        const int r = PriPreviewFrame(b, &grabWakeEvent);
        if (r < 0) {
            if (logDebugOn()) {
                log_print("%s: %d", "GrabError", r);
            }
            // The buffer stays out of the lists until the pool is freed at stop.
            errorState = r;
            stopThread();
            break;
        }
        if (r > 0) {
            PushReadyFrontBuffer(b, (realTime != 0 || pCfg->bQzv) && pCam->triggerMode == 0);
        } else {
            ReturnFrontBufferQuiet(b);
            if (consumed) {
                swTriggerCount.fetch_add(1);
            }
        }
    }
    if (logDebugOn()) {
        log_print("%s: -->", "thread_grab");
    }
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

std::uint32_t BaseImpl::FrameWaitBound(std::uint32_t now, std::uint64_t limit) const
{
    if (limit == 0 || paused || pCam->triggerMode != 0) {
        return 0;
    }
    const std::uint32_t last = lastFrameTick;
    const std::uint64_t since = last == 0 ? 0 : static_cast<std::uint32_t>(now - last);
    // Up to just past the limit; once past it, one limit per attempt, each raising the event.
    const std::uint64_t left = since <= limit ? limit - since + 1 : limit;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(left, kMinFrameWaitMs, os::kInfinite - 1));
}

int BaseImpl::PriPreviewFrame(FrontBuffer* buffer, os::Event* wake)
{
    if (logDebugOn()) {
        log_print("%s: <--", "PriPreviewFrame");
    }
    const std::uint32_t t = os::tickCount();
    const std::uint64_t limit = NoFrameLimitMs();
    // The grab waits no longer than the no-frame limit leaves, so the event comes when the limit
    // passes, not after the grab's own time-out (the model's longest exposure).
    pCam->frameWaitLimit = FrameWaitBound(t, limit);
    int r = pPlBase->PlbGrabFrameAE(buffer, wake);
    pCam->frameWaitLimit = 0;
    if (r > 0) {
        // The device answers: a lost mark left by a transient control failure is forgotten.
        instanceLost = false;
        lastTryTick = t;
        lastFrameTick = t;
        if ((buffer->info.flag & FRAMEINFO_FLAG_SEQ) != 0) {
            const std::uint32_t seq = buffer->info.seq;
            const std::uint32_t last = lastSeq;
            if (seq - 1 > last && last != 0xFFFFFFFF) {
                seqGap = seq - last - 1;
            }
            lastSeq = seq;
        }
        const std::uint32_t n = ++grabOk;
        if (logVerboseOn()) {
            log_print("%s: -->, %d, grab ok = %u", "PriPreviewFrame", r, n);
        }
        return r;
    }
    if (r == -3) {
        EvtCallback(EV_NOPACKET_TIMEOUT);
        r = 0;
    }
    if (r == 0) {
        // The attempt's end is what the limit is held against: it may have waited most of it.
        const std::uint32_t now = os::tickCount();
        lastTryTick = now;
        if (lastFrameTick == 0) {
            lastFrameTick = t;
        } else if (!paused && pCam->triggerMode == 0) {
            if (limit != 0 && static_cast<std::uint32_t>(now - lastFrameTick) > limit) {
                if (logErrorOn()) {
                    log_print("%s: no frame timeout, timeout = %u", "PriPreviewFrame",
                              static_cast<unsigned>(limit > 0xFFFFFFFFu ? 0xFFFFFFFFu : limit));
                }
                EvtCallback(EV_NOFRAME_TIMEOUT);
            }
        }
        const std::uint32_t n = ++grabRetries;
        if (logDebugOn()) {
            log_print("%s: -->, %d, grab retry = %u", "PriPreviewFrame", 0, n);
        }
        return 0;
    }
    const std::uint32_t n = ++grabErrors;
    if (logErrorOn()) {
        log_print("%s: -->, %d, grab err = %u", "PriPreviewFrame", r, n);
    }
    return r;
}

}  // namespace halvec
