#include "camera/frame_rate.h"

#include <bit>

namespace halvec {
namespace {

// The k lowest bits; all 64 for k of 64 or more (a shift by the word's width is undefined).
std::uint64_t lowMask(std::uint32_t k) { return k >= 64 ? ~0ull : (1ull << k) - 1; }

}  // namespace

void CFrameRate::SetFrameRateLimit(std::uint32_t value)
{
    std::lock_guard lock(rateLock);
    limit = value;
    spacing = value == 0 ? 0 : 100 / value;
    lastTick = 0;
    history = 0;
    lastDelivered = 0;
    anyDelivered = false;
}

std::uint32_t CFrameRate::FrameRateLimitValue()
{
    std::lock_guard lock(rateLock);
    return limit;
}

void CFrameRate::SetNoFrameRateLimit(bool on)
{
    std::lock_guard lock(rateLock);
    noLimit = on;
}

bool CFrameRate::FrameRateLimit(bool bypass, std::uint32_t tick)
{
    if (bypass || noLimit || limit == 0) {
        return true;
    }
    const std::uint32_t t = tick / kTickMs;
    if (spacing >= kHistoryTicks) {
        // The history cannot see that far back: keep the spacing from the last delivery.
        lastTick = t;
        if (!anyDelivered || t - lastDelivered >= spacing) {
            anyDelivered = true;
            lastDelivered = t;
            return true;
        }
        return false;
    }
    const std::uint32_t d = t - lastTick;
    lastTick = t;
    if (d >= kHistoryTicks) {
        history = 1;
        return true;
    }
    history <<= d;
    const std::uint32_t n = spacing;
    if ((history & lowMask(n)) == 0) {
        history |= 1;
        return true;
    }
    if ((history & lowMask(n - 1)) != 0) {
        return false;
    }
    // The last delivery lies exactly n - 1 ticks back: let this frame through when that one was
    // alone in the wider window, so the average spacing stays at n.
    const std::uint32_t window = 200 / limit >= 3 ? 200 / limit - 3 : 0;
    if (std::popcount(history & lowMask(window)) == 1) {
        history |= 1;
        return true;
    }
    return false;
}

}  // namespace halvec
