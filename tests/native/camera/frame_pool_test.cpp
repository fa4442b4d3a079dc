// The front-buffer pool, the frame statistics and the frame-rate limiter.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../controller/scripted_controller.h"
#include "camera/front_buffer_impl.h"
#include "camera_face/model_table_face.h"
#include "os/tick.h"
#include "pipeline/pipeline.h"
#include "runtime/implcfg.h"

namespace halvec {
namespace {

// Ticks at which frames arriving every `period` ms from t = 1000 ms are let through.
std::vector<std::uint32_t> deliveries(std::uint32_t limit, std::uint32_t period, std::uint32_t frames)
{
    CFrameRate r;
    r.SetFrameRateLimit(limit);
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint32_t t = 1000 + i * period;
        std::lock_guard lock(r.rateLock);
        if (r.FrameRateLimit(false, t)) {
            out.push_back(t);
        }
    }
    return out;
}

TEST(FrameRateLimiter, SpacingOfDeliveredFrames)
{
    // FRAMERATE 10: a window of 10 ticks; the spacings follow from the history rules by hand:
    // every 10 ms -> 9 ticks apart, every 30 ms -> 3 frames, every 40 ms -> 3 frames.
    const struct {
        std::uint32_t period;
        std::uint32_t spacing;
    } cases[] = {{10, 90}, {30, 90}, {40, 120}};
    for (const auto& c : cases) {
        const auto d = deliveries(10, c.period, 200);
        ASSERT_GT(d.size(), 5u);
        // Past the first delivery the spacing is steady.
        for (std::size_t i = 2; i < d.size(); ++i) {
            EXPECT_EQ(d[i] - d[i - 1], c.spacing) << "period " << c.period << " at " << i;
        }
    }
}

TEST(FrameRateLimiter, NoLimitStillFramesAndLongSpacings)
{
    EXPECT_EQ(deliveries(0, 10, 50).size(), 50u);
    CFrameRate r;
    r.SetFrameRateLimit(10);
    r.SetNoFrameRateLimit(true);
    for (std::uint32_t t = 0; t < 500; t += 10) {
        std::lock_guard lock(r.rateLock);
        EXPECT_TRUE(r.FrameRateLimit(false, t));
    }
    r.SetNoFrameRateLimit(false);
    for (std::uint32_t t = 0; t < 500; t += 10) {
        std::lock_guard lock(r.rateLock);
        EXPECT_TRUE(r.FrameRateLimit(true, t));  // still and trigger frames bypass
    }
    // One frame per second: the spacing (100 ticks) is longer than the history word and must
    // never shift it by 64 or more; deliveries come one second apart.
    const auto d = deliveries(1, 10, 500);
    ASSERT_GE(d.size(), 4u);
    for (std::size_t i = 1; i < d.size(); ++i) {
        EXPECT_EQ(d[i] - d[i - 1], 1000u);
    }
    // Two per second: 50 ticks, inside the history; the wide window mask saturates safely.
    const auto d2 = deliveries(2, 10, 500);
    ASSERT_GE(d2.size(), 8u);
    for (std::size_t i = 2; i < d2.size(); ++i) {
        EXPECT_GE(d2[i] - d2[i - 1], 490u);
        EXPECT_LE(d2[i] - d2[i - 1], 500u);
    }
}

TEST(FrameStatistics, SamplesEvery200MsAndTheRingDropsTheOldest)
{
    CFrameCount s;
    {
        std::lock_guard lock(s.rateLock);
        s.CountFrameIn(1000);  // the first frame adds a sample at once
        s.CountFrameIn(1100);  // too soon
        s.CountFrameIn(1200);  // 200 ms after the newest sample
    }
    auto r = s.ReadFrameRate(1300);
    EXPECT_EQ(r.total, 3u);
    EXPECT_EQ(r.frames, 2u);  // frames since the oldest sample, which was taken with framesIn 1
    EXPECT_EQ(r.elapsedMs, 300u);
    {
        std::lock_guard lock(s.rateLock);
        for (std::uint32_t i = 0; i < 20; ++i) {
            s.CountFrameIn(1400 + i * 200);
            s.CountFrameOut(1400 + i * 200);
        }
    }
    // 22 samples were taken (1000, 1200, then 1400..5200); the ring keeps the newest 20, the
    // oldest at t = 1400.
    r = s.ReadFrameRate(5400);
    EXPECT_EQ(r.elapsedMs, 5400u - 1400u);
    EXPECT_EQ(r.total, 23u);
    EXPECT_EQ(s.Undelivered(), 3u);
    s.ResetFrameStats();
    EXPECT_EQ(s.ReadFrameRate(0).total, 0u);
}

class Pool : public FrontBufferImpl {
public:
    explicit Pool(const ModelEntryInfo* m) : FrontBufferImpl(1024, m) {}
};

ModelEntryInfo poolModel()
{
    ModelEntryInfo m;
    m.name = u"pool";
    m.previewCount = 1;
    m.res[0] = {16, 16};
    return m;
}

TEST(FrontBufferPool, FreeListOrderDependsOnTheCount)
{
    const ModelEntryInfo m = poolModel();
    // With four buffers returns go to the tail (oldest reused first); with five, to the head.
    for (std::int32_t n : {4, 5}) {
        Pool p(&m);
        p.count = n;
        ASSERT_EQ(p.init_frontbuffer(0, false), n);
        FrontBuffer* a = p.AcquireFrontBuffer(1);
        FrontBuffer* b = p.AcquireFrontBuffer(1);
        p.ReleaseFrontBuffer(a);
        FrontBuffer* next = p.AcquireFrontBuffer(1);
        if (n == 4) {
            EXPECT_NE(next, a);
        } else {
            EXPECT_EQ(next, a);
        }
        p.ReleaseFrontBuffer(b);
        p.ReleaseFrontBuffer(next);
        p.fini_frontbuffer();
    }
}

TEST(FrontBufferPool, RealTimeKeepsOnlyTheNewestFrame)
{
    const ModelEntryInfo m = poolModel();
    for (bool realTime : {true, false}) {
        Pool p(&m);
        p.count = 4;
        ASSERT_EQ(p.init_frontbuffer(0, false), 4);
        FrontBuffer* f[3];
        for (auto*& b : f) {
            b = p.AcquireFrontBuffer(0x82);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->binMode, 0x80);
            EXPECT_EQ(b->binFactor, 2);
        }
        for (auto* b : f) {
            p.PushReadyFrontBuffer(b, realTime);
        }
        EXPECT_EQ(p.ReadyCount(), realTime ? 1u : 3u);
        EXPECT_EQ(p.PopReadyFrontBuffer(), realTime ? f[2] : f[0]);
        p.fini_frontbuffer();
    }
}

TEST(FrontBufferPool, RealTimeConsumerDropsOneOldFrame)
{
    // Three waiting (trigger mode filled them): the oldest goes back, the second is taken, the
    // newest stays for the next look.
    const ModelEntryInfo m = poolModel();
    Pool p(&m);
    p.count = 4;
    ASSERT_EQ(p.init_frontbuffer(0, false), 4);
    FrontBuffer* f[3];
    for (auto*& b : f) {
        b = p.AcquireFrontBuffer(1);
        p.PushReadyFrontBuffer(b, false);
    }
    EXPECT_EQ(p.PopRealTimeReadyFrontBuffer(), f[1]);
    EXPECT_EQ(p.ReadyCount(), 1u);
    EXPECT_EQ(p.PopRealTimeReadyFrontBuffer(), f[2]);
    EXPECT_EQ(p.PopRealTimeReadyFrontBuffer(), nullptr);
    p.fini_frontbuffer();
}

TEST(FrontBufferPool, StillBitIsClearedWhenABufferIsReused)
{
    const ModelEntryInfo m = poolModel();
    Pool p(&m);
    p.count = 2;
    ASSERT_EQ(p.init_frontbuffer(0, false), 2);
    FrontBuffer* b = p.AcquireFrontBuffer(1);
    b->info.flag |= FRAMEINFO_FLAG_STILL | FRAMEINFO_FLAG_SEQ;
    p.ReturnFrontBufferQuiet(b);
    FrontBuffer* again = p.AcquireFrontBuffer(1);
    EXPECT_EQ(again, b);
    EXPECT_EQ(again->info.flag & FRAMEINFO_FLAG_STILL, 0u);
    p.ReleaseFrontBuffer(again);
}

TEST(FrontBufferPool, HeldBuffersAreWaitedForAndRefusedWhileClosing)
{
    const ModelEntryInfo m = poolModel();
    Pool p(&m);
    p.count = 2;
    ASSERT_EQ(p.init_frontbuffer(0, false), 2);
    p.PushReadyFrontBuffer(p.AcquireFrontBuffer(1), false);
    p.PushReadyFrontBuffer(p.AcquireFrontBuffer(1), false);
    FrontBuffer* held = p.TakeHeldReady();
    ASSERT_NE(held, nullptr);
    p.ReleaseHeld(held, true);
    p.CloseHeld();  // nothing held: returns at once
    EXPECT_EQ(p.TakeHeldReady(), nullptr);
    p.fini_frontbuffer();
}

// A camera with its own level range appends its histogram and range behind a frame's pixels, up to
// 2129 bytes past the last one, where the pipeline controller reads them. Every front buffer holds
// them, also on a narrow frame whose spare row and trailer room alone end sooner: at each
// resolution and depth of a 64 x 48 model (front buffers of the model table's size, a spare row
// and 512 bytes), and the controller takes the range the camera wrote there.
TEST(FrontBufferPool, LevelRangeBlockFitsBehindEveryFrame)
{
    constexpr std::size_t kLowAt = 2112;  // where the camera puts its range behind the pixels
    constexpr std::size_t kHighAt = 2120;
    constexpr std::size_t kValidAt = 2129;
    const struct {
        std::uint32_t res;
        bool wide;
        std::uint32_t w, h;
    } cases[] = {{0, false, 64, 48}, {1, false, 32, 24}, {0, true, 64, 48}, {1, true, 32, 24}};
    for (const auto& c : cases) {
        const std::uint64_t depth = c.wide ? MF_RAW12 : MF_RAW8;
        ModelEntryInfo m = test::scriptedModel(MF_SENSOR0 | MF_MONO | MF_LEVELRANGE | depth, 64, 48);
        m.previewCount = 2;
        m.res[1] = {32, 24};
        const std::int32_t modelSize = (c.wide ? 2 : 1) * (64 * 49 + 512);
        FrontBufferImpl pool(modelSize, &m);
        pool.count = 2;
        ASSERT_EQ(pool.init_frontbuffer(c.res, c.wide), 2);
        FrontBuffer* b = pool.AcquireFrontBuffer(0);
        ASSERT_NE(b, nullptr);
        const std::size_t pixels = std::size_t(c.w) * c.h * (c.wide ? 2 : 1);
        ASSERT_GT(b->size, pixels + kValidAt) << "resolution " << c.res << (c.wide ? " wide" : " 8-bit");
        if (!c.wide) {
            std::fill(b->data, b->data + pixels, 50);
            b->data[pixels + kLowAt] = 20;
            b->data[pixels + kHighAt] = 200;
            b->data[pixels + kValidAt] = 1;
            auto store = Implcfg::inMemory(u"ScriptedCam");
            test::ScriptedController pl(&m, store.get(), BAYER_NONE);
            pl.PlbLoadCfg(c.res);
            ASSERT_NE(pl.pipe8, nullptr);
            std::vector<std::uint8_t> out(pixels * 4);
            pl.PlbProcessFrame8(b->data, out.data(), nullptr, 1, false);
            EXPECT_EQ(pl.pipe8->settings.LevelRangeLow[0], 20) << "resolution " << c.res;
            EXPECT_EQ(pl.pipe8->settings.LevelRangeHigh[0], 200) << "resolution " << c.res;
        }
        pool.ReleaseFrontBuffer(b);
        pool.fini_frontbuffer();
    }
}

}  // namespace
}  // namespace halvec
