#include "camera/grab_loop.h"

#include <algorithm>

#include "camera/worker_state.h"
#include "camera_face/ferrux_types.h"
#include "os/thread.h"
#include "os/tick.h"
#include "runtime/log.h"

namespace halvec {
namespace {

// The shortest wait the no-frame limit leaves a grab: the wait is per transfer, and a transfer of
// a frame in progress takes well under this even on a slow bus.
constexpr std::uint32_t kMinFrameWaitMs = 100;
// What the camera's grab answers when no packet came in time.
constexpr int kGrabNoPacket = -3;

}  // namespace

GrabLoop::GrabLoop(GrabLoopHost& host, Words words, bool ownTrigger)
    : host_(host), words_(words), ownTrigger_(ownTrigger)
{
}

void GrabLoop::restartFrameClock() { lastFrameTick_ = 0; }

void GrabLoop::restartSequence()
{
    seqGap_ = 0;
    lastSeq_ = 0xFFFFFFFF;
}

void GrabLoop::run()
{
    if (logDebugOn()) {
        log_print("%s: <--", "thread_grab");
    }
    std::atomic<std::int32_t>& state = words_.state;
    while (state != kStateExit) {
        std::int32_t expected = kStatePauseRequested;
        if (state.compare_exchange_strong(expected, kStatePaused)) {
            os::sleepMs(kHandshakeSleepMs);
            continue;
        }
        if (host_.StreamPaused() || state == kStatePaused) {
            os::sleepMs(kPausedSleepMs);
            continue;
        }
        bool consumed = false;
        if (ownTrigger_ && host_.Triggered()) {
            // The count is set, not added, by trigger: an empty look needs no give-back. A
            // pause request or a stop also ends the wait.
            if (words_.softwareTriggers.fetch_sub(1) < 1) {
                os::Event* set[] = {host_.SoftwareTriggerEvent(), &wake_};
                os::Event::waitAny(set, 2, os::kInfinite);
                continue;
            }
            consumed = true;
        }
        FrontBuffer* b = host_.AcquireGrabBuffer();
        if (b == nullptr) {
            if (consumed) {
                words_.softwareTriggers.fetch_add(1);
            }
            // Waiting for a consumer must not keep a pause request (or a stop) waiting for ever.
            os::Event* set[] = {&host_.BufferFreedEvent(), &wake_};
            os::Event::waitAny(set, 2, os::kInfinite);
            continue;
        }
        const int r = grabOne(b);
        if (r < 0) {
            if (logDebugOn()) {
                log_print("%s: %d", "GrabError", r);
            }
            // The buffer stays out of the lists until the pool is freed at stop.
            host_.GrabFailed(r);
            break;
        }
        if (r > 0) {
            host_.QueueGrabbed(b);
        } else {
            host_.ReturnUnfilled(b);
            if (consumed) {
                words_.softwareTriggers.fetch_add(1);
            }
        }
    }
    if (logDebugOn()) {
        log_print("%s: -->", "thread_grab");
    }
}

std::uint32_t GrabLoop::frameWaitBound(std::uint32_t now, std::uint64_t limit)
{
    if (limit == 0 || host_.StreamPaused() || host_.Triggered()) {
        return 0;
    }
    const std::uint32_t last = lastFrameTick_;
    const std::uint64_t since = last == 0 ? 0 : static_cast<std::uint32_t>(now - last);
    // Up to just past the limit; once past it, one limit per attempt, each raising the event.
    const std::uint64_t left = since <= limit ? limit - since + 1 : limit;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(left, kMinFrameWaitMs, os::kInfinite - 1));
}

int GrabLoop::grabOne(FrontBuffer* b)
{
    if (logDebugOn()) {
        log_print("%s: <--", "PriPreviewFrame");
    }
    const std::uint32_t t = os::tickCount();
    const std::uint64_t limit = host_.NoFrameLimitMs();
    // The grab waits no longer than the no-frame limit leaves, so the event comes when the limit
    // passes, not after the grab's own time-out (the model's longest exposure).
    int r = host_.GrabInto(b, &wake_, frameWaitBound(t, limit));
    if (r > 0) {
        host_.DeviceAnswered();
        lastFrameTick_ = t;
        if ((b->info.flag & FRAMEINFO_FLAG_SEQ) != 0) {
            const std::uint32_t seq = b->info.seq;
            const std::uint32_t last = lastSeq_;
            if (seq - 1 > last && last != 0xFFFFFFFF) {
                seqGap_ = seq - last - 1;
            }
            lastSeq_ = seq;
        }
        const std::uint32_t n = ++words_.ok;
        if (logVerboseOn()) {
            log_print("%s: -->, %d, grab ok = %u", "PriPreviewFrame", r, n);
        }
        return r;
    }
    if (r == kGrabNoPacket) {
        host_.RaiseEvent(EV_NOPACKET_TIMEOUT);
        r = 0;
    }
    if (r == 0) {
        // The attempt's end is what the limit is held against: it may have waited most of it.
        const std::uint32_t now = os::tickCount();
        if (lastFrameTick_ == 0) {
            lastFrameTick_ = t;
        } else if (!host_.StreamPaused() && !host_.Triggered()) {
            if (limit != 0 && static_cast<std::uint32_t>(now - lastFrameTick_) > limit) {
                if (logErrorOn()) {
                    log_print("%s: no frame timeout, timeout = %u", "PriPreviewFrame",
                              static_cast<unsigned>(limit > 0xFFFFFFFFu ? 0xFFFFFFFFu : limit));
                }
                host_.RaiseEvent(EV_NOFRAME_TIMEOUT);
            }
        }
        const std::uint32_t n = ++words_.retries;
        if (logDebugOn()) {
            log_print("%s: -->, %d, grab retry = %u", "PriPreviewFrame", 0, n);
        }
        return 0;
    }
    const std::uint32_t n = ++words_.errors;
    if (logErrorOn()) {
        log_print("%s: -->, %d, grab err = %u", "PriPreviewFrame", r, n);
    }
    return r;
}

}  // namespace halvec
