#include "camera/frame_count.h"

namespace halvec {

CFrameCount::CFrameCount() : samples(kSampleCount) {}

void CFrameCount::AddSample(std::uint32_t tick)
{
    if (!samples.empty() && tick - samples.back().tick < kSampleSpacingMs) {
        return;
    }
    samples.push_back(Sample{tick, framesIn, framesOut});
}

void CFrameCount::CountFrameIn(std::uint32_t tick)
{
    if (firstTick == 0) {
        firstTick = tick;
    }
    ++framesIn;
    AddSample(tick);
}

void CFrameCount::CountFrameOut(std::uint32_t tick)
{
    ++framesOut;
    AddSample(tick);
}

void CFrameCount::ResetFrameStats()
{
    std::lock_guard lock(rateLock);
    firstTick = 0;
    framesIn = 0;
    framesOut = 0;
    samples.clear();
}

CFrameCount::Rate CFrameCount::ReadFrameRate(std::uint32_t now)
{
    std::lock_guard lock(rateLock);
    Rate r{};
    r.total = framesIn;
    r.totalDelivered = framesOut;
    if (samples.empty()) {
        r.frames = framesIn;
        r.delivered = framesOut;
        r.elapsedMs = firstTick == 0 ? 0 : now - firstTick;
    } else {
        const Sample& oldest = samples.front();
        r.frames = framesIn - oldest.framesIn;
        r.delivered = framesOut - oldest.framesOut;
        r.elapsedMs = now - oldest.tick;
    }
    return r;
}

std::uint32_t CFrameCount::Undelivered()
{
    std::lock_guard lock(rateLock);
    const auto d = static_cast<std::int32_t>(framesIn - framesOut);
    return d > 0 ? static_cast<std::uint32_t>(d) : 0;
}

}  // namespace halvec
