#pragma once
// The frame-rate limiter: thins delivery to a requested number of frames per second, judged on a
// 64-tick history of 10-ms ticks.

#include <cstdint>

#include "camera/frame_count.h"

namespace halvec {

class CFrameRate : public CFrameCount {
public:
    // The highest limit FRAMERATE accepts.
    static constexpr std::uint32_t kMaxLimit = 63;
    // One limiter tick in milliseconds.
    static constexpr std::uint32_t kTickMs = 10;
    // The history word's length in ticks.
    static constexpr std::uint32_t kHistoryTicks = 64;

    // FRAMERATE: sets the limit (0 none) and its spacing, clears the history. Takes rateLock.
    void SetFrameRateLimit(std::uint32_t limit);
    std::uint32_t FrameRateLimitValue();
    void SetNoFrameRateLimit(bool on);

    // Caller holds rateLock. True: deliver this frame.
    bool FrameRateLimit(bool bypass, std::uint32_t tick);

protected:
    bool noLimit = false;
    std::uint32_t limit = 0;
    std::uint32_t spacing = 0;  // 100 / limit, in ticks
    std::uint32_t lastTick = 0;
    std::uint64_t history = 0;
    // Spacings beyond the history word (limit 1: 100 ticks) are held by the tick of the last
    // frame let through.
    std::uint32_t lastDelivered = 0;
    bool anyDelivered = false;
};

}  // namespace halvec
