#pragma once
// When a simulated camera's frames are due and what goes on its bulk pipe: a frame is latched
// when the stream starts or the last one is made and is due an exposure and readout later, then
// one period (the longer of the two) after another; each is rendered with the settings it was
// latched with and pushed with its trailer. A flush drops the frame in the making and all that
// the pipe holds.
//
// Not locked: the device calls it under its own lock, except render(), which runs outside it,
// one caller at a time.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/board_profile.h"
#include "sim/bulk_endpoint.h"
#include "sim/fault_plan.h"
#include "sim/scene_renderer.h"
#include "sim/sim_clock.h"

namespace halvec::sim {

// What the device latched for one frame.
struct FrameSettings {
    std::uint32_t mode = 0;
    SceneSettings scene;
    std::uint32_t pixelBytes = 0;  // pixel data on the wire (before the trailer)
    std::uint64_t exposureUs = 0;
    std::uint64_t readoutUs = 0;
};

// What the pacer asks of the device it paces, under the device's lock.
class FrameSource {
public:
    virtual bool streamEnabled() const = 0;
    virtual FrameSettings latch() const = 0;
    // Counts one frame off a finite run; false when the camera streams without end.
    virtual bool countFrame() = 0;
    virtual bool silent() const = 0;  // frames are counted but none is made
    virtual std::vector<FrameFault> takeFrameFaults() = 0;

protected:
    ~FrameSource() = default;
};

class StreamPacer {
public:
    struct PendingFrame {
        FrameSettings settings;
        std::uint32_t sequence = 0;
        std::uint64_t timeUs = 0;
        std::uint64_t generation = 0;
        std::vector<FrameFault> faults;
    };

    // A rendered frame as it goes on the wire.
    struct WireFrame {
        std::shared_ptr<std::vector<std::uint8_t>> buffer;
        std::uint32_t length = 0;
        bool terminated = true;  // the zero-length packet after a packet multiple
        bool extraZlp = false;
    };

    StreamPacer(const BoardProfile& profile, const SimClock& clock, std::shared_ptr<BulkEndpoint> bulk);

    // Starts a frame when the stream is on and none is in the making; stops when it is off.
    void reschedule(FrameSource& source);
    // Takes every frame due by nowUs, latching the next after each; only those the frame memory
    // would keep are returned.
    std::vector<PendingFrame> collectDue(FrameSource& source, std::uint64_t nowUs);
    WireFrame render(const PendingFrame& frame);
    // Pushes a rendered frame, unless a flush came while it was being made.
    void send(const PendingFrame& frame, const WireFrame& wire);

    // The frame in the making restarts, and whatever the pipe still held is gone.
    void flush();
    // The frame in the making is lost; the pipe is left as it is.
    void abandonFrame();

    bool frameInProgress() const { return frameInProgress_; }
    std::uint64_t frameDueUs() const { return frameDueUs_; }
    std::uint32_t sequence() const { return sequence_; }
    std::uint64_t framesSent() const { return framesSent_; }

private:
    std::shared_ptr<std::vector<std::uint8_t>> frameBuffer(std::size_t bytes);

    const BoardProfile& profile_;
    const SimClock& clock_;
    const std::shared_ptr<BulkEndpoint> bulk_;

    bool frameInProgress_ = false;
    std::uint64_t frameDueUs_ = 0;
    FrameSettings latched_;
    std::uint32_t sequence_ = 0;
    std::uint64_t generation_ = 0;  // bumped by every flush: frames rendered before it are dropped
    std::uint64_t framesSent_ = 0;

    // Frame buffers come back to this free list from whichever thread drops the last reference
    // (the host's reads), under the list's own lock, so reuse is ordered after every reader.
    struct FramePool {
        std::mutex lock;
        std::vector<std::unique_ptr<std::vector<std::uint8_t>>> free;
    };
    std::shared_ptr<FramePool> pool_ = std::make_shared<FramePool>();

    SceneRenderer renderer_;  // render()'s alone
};

}  // namespace halvec::sim
