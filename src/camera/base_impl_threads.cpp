// BaseImpl: the worker threads' state words and the grab loop.

#include "camera/base_impl.h"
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
// The automatic no-frame limit: twice the longest exposure plus this margin.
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

int BaseImpl::PriPreviewFrame(FrontBuffer* buffer, os::Event* wake)
{
    if (logDebugOn()) {
        log_print("%s: <--", "PriPreviewFrame");
    }
    const std::uint32_t t = os::tickCount();
    int r = pPlBase->PlbGrabFrameAE(buffer, wake);
    if (r > 0) {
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
        lastTryTick = t;
        if (lastFrameTick == 0) {
            lastFrameTick = t;
        } else if (!paused && pCam->triggerMode == 0) {
            std::uint64_t limit = noFrameTimeout;
            if (limit == 1) {
                limit = static_cast<std::uint64_t>(pPlBase->PlbMaxExpoTime()) * 2 / 1000 + kAutoNoFrameMarginMs;
            }
            if (limit != 0 && static_cast<std::uint64_t>(lastTryTick - lastFrameTick) > limit) {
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
