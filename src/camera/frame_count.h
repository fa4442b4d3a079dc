#pragma once
// Frame statistics: frames in, frames delivered and a ring of time samples for the rate getters.

#include <cstdint>
#include <mutex>

#include <boost/circular_buffer.hpp>

namespace halvec {

class CFrameCount {
public:
    struct Sample {
        std::uint32_t tick;
        std::uint32_t framesIn;
        std::uint32_t framesOut;
    };
    // Frame counts over the window of the ring (with an empty ring, since the first frame).
    struct Rate {
        std::uint32_t frames;
        std::uint32_t elapsedMs;
        std::uint32_t total;
        std::uint32_t delivered;
        std::uint32_t totalDelivered;
    };

    // Samples kept: 20 samples 200 ms apart cover the last four seconds.
    static constexpr std::size_t kSampleCount = 20;
    // A later frame adds a sample only this many milliseconds after the newest one.
    static constexpr std::uint32_t kSampleSpacingMs = 200;

    CFrameCount();

    // Caller holds rateLock.
    void CountFrameIn(std::uint32_t tick);
    void CountFrameOut(std::uint32_t tick);
    void ResetFrameStats();
    Rate ReadFrameRate(std::uint32_t now);
    // framesIn - framesOut, 0 when not positive.
    std::uint32_t Undelivered();

    std::mutex rateLock;

protected:
    void AddSample(std::uint32_t tick);

    std::uint32_t firstTick = 0;
    std::uint32_t framesIn = 0;
    std::uint32_t framesOut = 0;
    boost::circular_buffer<Sample> samples;
};

}  // namespace halvec
