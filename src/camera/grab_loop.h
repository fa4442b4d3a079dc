#pragma once
// The grab thread's loop: takes a free front buffer, has the camera fill it and queues the frame
// for the fill thread; it keeps the pause hand-shake of its state word, the software triggers the
// instance counts itself, and the no-frame limit with the grab's bookkeeping.

#include <atomic>
#include <cstdint>

#include "camera/grab_loop_host.h"
#include "os/event.h"

namespace halvec {

class GrabLoop {
public:
    // The instance's words the loop shares with the rest of the instance.
    struct Words {
        std::atomic<std::int32_t>& state;             // kStateRun, kStatePauseRequested, ...
        std::atomic<std::int32_t>& softwareTriggers;  // triggers left to grab
        std::atomic<std::uint32_t>& ok;               // frames grabbed
        std::atomic<std::uint32_t>& retries;          // grabs without a frame
        std::atomic<std::uint32_t>& errors;           // failed grabs
    };

    GrabLoop(GrabLoopHost& host, Words words, bool ownTrigger);

    // The grab thread's body, until the state word says exit or a grab fails.
    void run();
    // Set to end a wait of the loop (a pause request, a stop).
    os::Event& wakeEvent() { return wake_; }
    // The frame clock starts again: the next empty grab starts the no-frame limit.
    void restartFrameClock();
    // A new stream: no sequence number seen, no gap.
    void restartSequence();
    // Frames missing before the last sequence number seen.
    std::uint32_t sequenceGap() const { return seqGap_; }

    // The longest wait the no-frame limit leaves a grab that begins at tick now, 0 no bound.
    std::uint32_t frameWaitBound(std::uint32_t now, std::uint64_t limit);

private:
    int grabOne(FrontBuffer* b);

    GrabLoopHost& host_;
    Words words_;
    const bool ownTrigger_;  // the model has no trigger of its own: the loop counts them
    os::Event wake_{true, false};
    std::atomic<std::uint32_t> seqGap_{0};
    std::atomic<std::uint32_t> lastSeq_{0xFFFFFFFF};
    std::atomic<std::uint32_t> lastTryTick_{0};
    std::atomic<std::uint32_t> lastFrameTick_{0};
};

}  // namespace halvec
