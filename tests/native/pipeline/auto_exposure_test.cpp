// Auto exposure: light-period rounding, brightness measures, the state machine's rules, and a
// closed loop over a simulated scene.

#include "pipeline/auto_exposure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pl_fixture.h"

namespace halvec {
namespace {

using test::makePipeline;
using test::PlRig;
using test::PlSetup;

TEST(RoundExpoTime, LightPeriodExamples)
{
    PlRig rig;
    auto pl = makePipeline<Pipeline8>(rig.params);
    pl->exposureRange[1] = 0xFFFFFFFFu;
    struct Case {
        std::uint8_t hz;
        std::uint32_t max, in, out;
    } cases[] = {
        {1, 0xFFFFFFFFu, 14999, 10000},
        {1, 0xFFFFFFFFu, 15000, 20000},
        {1, 0xFFFFFFFFu, 4000, 10000},
        {1, 0xFFFFFFFFu, 0, 10000},
        {1, 25000, 26000, 20000},
        {0, 0xFFFFFFFFu, 12500, 16666},
        {0, 0xFFFFFFFFu, 1, 8333},
        {0, 0xFFFFFFFFu, 8333, 8333},
        {0, 0xFFFFFFFFu, 20833, 16666},
        {0, 0xFFFFFFFFu, 20834, 25000},
        {2, 0xFFFFFFFFu, 12345, 12345},
        // 64-bit intermediates: 429497 periods would pass 32 bits and the maximum.
        {1, 0xFFFFFFFFu, 0xFFFFFFFFu, 4294960000u},
        {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 4294966666u},
    };
    for (const Case& c : cases) {
        pl->settings.HZ50 = c.hz;
        pl->exposureRange[1] = c.max;
        EXPECT_EQ(RoundExpoTime(pl.get(), c.in), c.out) << int(c.hz) << " " << c.in;
    }
    // Flicker-free exposures at 60 Hz: n x 25000 / 3.
    pl->settings.HZ50 = 0;
    const std::uint32_t seq[] = {8333, 16666, 25000, 33333, 41666, 50000};
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(RoundExpoTime(pl.get(), n * 8334), seq[n - 1]);
    EXPECT_EQ(RoundExpoTime(nullptr, 12345), 12345u);
}

TEST(Brightness, RectangleRowsCountFromTheBufferEnd)
{
    PlRig rig;
    auto pl = makePipeline<Pipeline8>(rig.params);
    // 8 x 4 frame: buffer rows 0-1 dark (10), rows 2-3 bright (200).
    std::vector<std::uint8_t> f(32, 10);
    std::fill(f.begin() + 16, f.end(), 200);
    EXPECT_EQ(GetAverageIntensityByte(pl.get(), f.data(), 8, 4, {0, 0, 8, 2}, nullptr), 200);  // image top
    EXPECT_EQ(GetAverageIntensityByte(pl.get(), f.data(), 8, 4, {0, 2, 8, 4}, nullptr), 10);
    EXPECT_EQ(GetAverageIntensityByte(pl.get(), f.data(), 8, 4, {0, 1, 8, 3}, nullptr), 105);
    EXPECT_EQ(GetAverageIntensityByte(pl.get(), f.data(), 8, 4, {-5, -5, 99, 99}, nullptr), 105);  // clamped
    EXPECT_EQ(GetAverageIntensityByte(pl.get(), f.data(), 8, 4, {3, 1, 3, 4}, nullptr), -1);
    EXPECT_EQ(GetAverageIntensityByte(pl.get(), f.data(), 8, 4, {9, 0, 12, 4}, nullptr), -1);
}

TEST(Brightness, WideSamplesScaleToEightBitsWithSixtyFourBitSums)
{
    PlSetup setup;
    setup.wideFormat = PF_RAW16;
    PlRig rig(setup);
    auto pl = makePipeline<Pipeline16>(rig.params);
    const int n = 2048;  // 4M samples of 65535 sum to 2.7e11, far past 32 bits
    std::vector<std::uint16_t> f(static_cast<std::size_t>(n) * n, 65535);
    EXPECT_EQ(GetAverageIntensityUshort(pl.get(), f.data(), n, n, {0, 0, n, n}, nullptr), 255);
    std::fill(f.begin(), f.end(), 1000);  // 1000 / 256 = 3.9
    EXPECT_EQ(GetAverageIntensityUshort(pl.get(), f.data(), n, n, {0, 0, n, n}, nullptr), 3);
    // Camera sums are combined as luma.
    const std::int64_t sums[3] = {100LL * 400, 200LL * 400, 50LL * 400};
    EXPECT_EQ(GetAverageIntensityUshort(pl.get(), f.data(), 20, 20, {0, 0, 20, 20}, sums), 0);  // (154 / 256)
    pl->bitdepth = 8;
    EXPECT_EQ(GetAverageIntensityUshort(pl.get(), f.data(), 20, 20, {0, 0, 20, 20}, sums), 153);
}

// A pipeline whose AE runs on uniform frames of a given brightness.
struct AeRig {
    PlRig rig;
    test::PlPtr<Pipeline8> pl;
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(100);
    std::vector<std::uint32_t> events;
    int pushes = 0;

    explicit AeRig(std::uint32_t settle = 3) : rig(setup(settle))
    {
        rig.params.callbacks.ctx = this;
        rig.params.callbacks.onEvent = [](std::uint32_t ev, void* ctx) {
            static_cast<AeRig*>(ctx)->events.push_back(ev);
        };
        rig.params.callbacks.onExpoChanged = [](std::uint16_t, void* ctx) { ++static_cast<AeRig*>(ctx)->pushes; };
        pl = makePipeline<Pipeline8>(rig.params);
        pl->aeRectPx = {0, 0, 10, 10};
        PL_SetAeTimeRange(pl.get(), 100, 350000);
        PL_SetAeGainRange(pl.get(), 100, 500);
    }
    static PlSetup setup(std::uint32_t settle)
    {
        PlSetup s;
        s.width = s.height = 10;
        s.settleFrames = settle;
        return s;
    }
    std::uint32_t run(int brightness, std::uint32_t t, std::uint16_t g)
    {
        std::fill(frame.begin(), frame.end(), static_cast<std::uint8_t>(brightness));
        PlAeFrame f;
        f.expoTime = t;
        f.gain = g;
        return PL_AutoExposure(pl.get(), frame.data(), nullptr, f);
    }
    // A frame taken with exactly the exposure AE asked for.
    std::uint32_t runSettled(int brightness) { return run(brightness, pl->curTime, pl->curGain); }
};

TEST(AutoExposure, OverExposedFrameDropsToTheMinimaAtOnce)
{
    AeRig r;
    PL_SetExpoTime(r.pl.get(), 200000);
    PL_SetExpoGain(r.pl.get(), 300);
    EXPECT_EQ(r.runSettled(231), 0u);
    EXPECT_EQ(r.pl->settings.ExposureTime, 100u);
    EXPECT_EQ(r.pl->settings.ExposureAGain, 100);
    EXPECT_EQ(r.pl->aeStatus, 0);
    EXPECT_EQ(r.pushes, 1);
}

TEST(AutoExposure, StableFramesReportEveryFrameOrEndTheOneShot)
{
    AeRig r;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r.runSettled(118), EV_AE_STABLE);  // |118 - 120| < 5
    EXPECT_EQ(r.events.size(), 3u);
    EXPECT_EQ(r.pl->aeState, 1);

    AeRig once;
    PL_SetAutoExpoEnable(once.pl.get(), 2);
    EXPECT_EQ(once.runSettled(118), EV_AE_STABLE);
    EXPECT_EQ(once.pl->settings.AutoExposureEnable, 0);
    EXPECT_EQ(once.runSettled(118), 0u);
    EXPECT_EQ(once.events, std::vector<std::uint32_t>{EV_AE_STABLE});
}

TEST(AutoExposure, OneShotAtTheLimitReportsTooDark)
{
    AeRig r;
    PL_SetAePolicy(r.pl.get(), 0);
    PL_SetExpoTime(r.pl.get(), 350000);
    PL_SetAutoExpoEnable(r.pl.get(), 2);
    EXPECT_EQ(r.runSettled(50), EV_AE_ONCE_UNSTABLE);
    EXPECT_EQ(r.pl->settings.AutoExposureEnable, 0);
    EXPECT_EQ(r.pl->settings.ExposureTime, 350000u);
}

TEST(AutoExposure, FramesWithOtherExposuresWaitForTheSettleCount)
{
    AeRig r(3);
    PL_SetExpoTime(r.pl.get(), 20000);
    PL_SetAutoExpoEnable(r.pl.get(), 1);  // the next frame counts as settled
    r.pl->aeSettle = 0;
    // Frames still taken with the old exposure: only every third one is used.
    EXPECT_EQ(r.run(60, 5000, 100), 0u);
    EXPECT_EQ(r.pl->settings.ExposureTime, 20000u);
    EXPECT_EQ(r.run(60, 5000, 100), 0u);
    EXPECT_EQ(r.pl->settings.ExposureTime, 20000u);
    EXPECT_EQ(r.run(60, 5000, 100), 0u);
    EXPECT_NE(r.pl->settings.ExposureTime, 20000u);  // the third acts: twice the exposure
    EXPECT_EQ(r.pl->settings.ExposureTime, 40000u);
}

TEST(AutoExposure, ExposureMovedIntoTheGainStaysInsideTheGainRange)
{
    // Gain preferred at 350 ms and gain 4: 350000 / 100 x 400 would be 1.4 million percent.
    AeRig r;
    PL_SetAePolicy(r.pl.get(), 3);
    PL_SetExpoTime(r.pl.get(), 350000);
    PL_SetExpoGain(r.pl.get(), 400);
    EXPECT_EQ(r.runSettled(60), 0u);
    EXPECT_EQ(r.pl->settings.ExposureTime, 100u);
    EXPECT_EQ(r.pl->settings.ExposureAGain, 500);
    // Without a minimum exposure there is no ratio to move by: AE measures instead.
    AeRig z;
    PL_SetAePolicy(z.pl.get(), 3);
    z.pl->exposureRange[0] = 0;
    PL_SetAeTimeRange(z.pl.get(), 0, 350000);
    PL_SetExpoTime(z.pl.get(), 200000);
    EXPECT_EQ(z.runSettled(60), 0u);
    EXPECT_EQ(z.pl->aeStatus, 1);
    EXPECT_LE(z.pl->settings.ExposureAGain, 500);
}

// Every way out of a search leaves the state machine at status 0, so no stale reference
// points survive into the next search.
TEST(AutoExposure, RestartsAndSaturationResetTheSearch)
{
    AeRig r;
    PlSettings& s = r.pl->settings;
    // A bracket whose brighter end the scene has left: the restart moves the gain into the
    // exposure (300 % at 50 ms becomes 150 ms at 100 %).
    s.ExposureTime = 50000;
    s.ExposureAGain = 300;
    r.pl->aeStatus = 2;
    r.pl->aeRefBri[0] = 100;
    r.pl->aeRefBri[1] = 140;
    r.pl->aeRefExpoTime[0] = 40000;
    r.pl->aeRefExpoTime[1] = 60000;
    r.pl->aeRefGain[0] = r.pl->aeRefGain[1] = 300;
    r.pl->aeLastBri = 140;
    PlAeFrame f;
    f.expoTime = 50000;
    f.gain = 300;
    EXPECT_EQ(AeUpdate(r.pl.get(), 200, f), 0);
    EXPECT_EQ(s.ExposureTime, 150000u);
    EXPECT_EQ(s.ExposureAGain, 100);
    EXPECT_EQ(r.pl->aeStatus, 0);
    // A saturated frame after a saturated first point.
    r.pl->aeStatus = 1;
    r.pl->aeRefBri[0] = 240;
    f.expoTime = s.ExposureTime;
    f.gain = s.ExposureAGain;
    EXPECT_EQ(AeUpdate(r.pl.get(), 250, f), 0);
    EXPECT_EQ(r.pl->aeStatus, 0);
    EXPECT_EQ(s.ExposureTime, 100u);
}

TEST(AutoExposure, RectangleOutsideTheRoiSkipsTheFrame)
{
    AeRig r;
    PL_SetExpoTime(r.pl.get(), 20000);
    r.pl->aeRectPx = {2, 2, 8, 8};
    const PlRect roi{4, 0, 10, 10};
    PlAeFrame f;
    f.expoTime = r.pl->curTime;
    f.gain = r.pl->curGain;
    std::fill(r.frame.begin(), r.frame.end(), 30);
    EXPECT_EQ(PL_AutoExposure(r.pl.get(), r.frame.data(), &roi, f), 0u);
    EXPECT_EQ(r.pl->settings.ExposureTime, 20000u);
    EXPECT_EQ(r.pushes, 0);
}

// Closed loop: brightness proportional to exposure x gain; values pushed after a frame reach
// the camera one frame later.
struct Scene {
    double perMs;  // brightness per millisecond of exposure at gain 100
    int brightness(std::uint32_t t, std::uint16_t g) const
    {
        return static_cast<int>(std::min(255.0, perMs * t / 1000.0 * g / 100.0));
    }
};

struct LoopResult {
    int stableRun = 0;  // longest run of stable frames
    int endEvents = 0;
    bool aeOff = false;
    bool timesOnGrid = true;
    bool withinLimits = true;
    std::uint32_t lastEvent = 0;
};

LoopResult runLoop(int policy, int hz, const Scene& scene, bool oneShot, int frames)
{
    struct Ctx {
        std::uint32_t pendingT = 0;
        std::uint16_t pendingG = 0;
        bool pending = false;
        std::vector<std::uint32_t> events;
        Pipeline8* pl = nullptr;
    } ctx;
    PlSetup setup;
    setup.width = setup.height = 10;
    PlRig rig(setup);
    rig.params.callbacks.ctx = &ctx;
    rig.params.callbacks.onEvent = [](std::uint32_t ev, void* c) { static_cast<Ctx*>(c)->events.push_back(ev); };
    rig.params.callbacks.onExpoChanged = [](std::uint16_t, void* c) {
        auto* x = static_cast<Ctx*>(c);
        x->pendingT = x->pl->curTime;
        x->pendingG = x->pl->curGain;
        x->pending = true;
    };
    auto pl = makePipeline<Pipeline8>(rig.params);
    ctx.pl = pl.get();
    pl->aeRectPx = {0, 0, 10, 10};
    PL_SetAeTimeRange(pl.get(), 100, 350000);
    PL_SetAeGainRange(pl.get(), 100, 500);
    PL_SetAePolicy(pl.get(), static_cast<std::uint32_t>(policy));
    PL_SetLightFrquency(pl.get(), static_cast<std::uint32_t>(hz));
    PL_SetAutoExpoEnable(pl.get(), oneShot ? 2 : 1);

    LoopResult res;
    std::uint32_t camT = pl->curTime;
    std::uint16_t camG = pl->curGain;
    bool nextPending = false;
    std::uint32_t nextT = 0;
    std::uint16_t nextG = 0;
    std::vector<std::uint8_t> img(100);
    int run = 0;
    for (int i = 0; i < frames; ++i) {
        std::fill(img.begin(), img.end(), static_cast<std::uint8_t>(scene.brightness(camT, camG)));
        PlAeFrame f;
        f.expoTime = camT;
        f.gain = camG;
        const std::uint32_t ev = PL_AutoExposure(pl.get(), img.data(), nullptr, f);
        run = ev == EV_AE_STABLE ? run + 1 : 0;
        res.stableRun = std::max(res.stableRun, run);
        // One frame of latency: what was pushed before this frame applies from the next one.
        if (nextPending) {
            camT = nextT;
            camG = nextG;
        }
        nextPending = ctx.pending;
        nextT = ctx.pendingT;
        nextG = ctx.pendingG;
        ctx.pending = false;
        if (ctx.pendingT && nextPending) {
            if (hz < 2 && policy != 2 && RoundExpoTime(pl.get(), nextT) != nextT)
                res.timesOnGrid = false;
            const std::uint32_t tlo = RoundExpoTime(pl.get(), 100), thi = RoundExpoTime(pl.get(), 350000);
            if ((policy != 2 && (nextT < tlo || nextT > thi)) || nextG < 100 || nextG > 500)
                res.withinLimits = false;
        }
    }
    for (std::uint32_t ev : ctx.events)
        if (oneShot && (ev == EV_AE_STABLE || ev == EV_AE_ONCE_UNSTABLE)) {
            ++res.endEvents;
            res.lastEvent = ev;
        }
    res.aeOff = pl->settings.AutoExposureEnable == 0;
    return res;
}

// Is the target reachable within what the policy may move? Under AC light exposures are whole
// light periods. Exposure preferred raises the gain only at the longest exposure, or, under AC
// light, to fill the step between two flicker-free exposures; gain preferred lengthens the
// exposure only at the highest gain; gain only keeps the starting exposure (10 ms).
bool reachable(int policy, int hz, const Scene& s, int target, int thr)
{
    const std::uint32_t tlo = 100, thi = 350000, t0 = 10000;
    const int glo = 100, ghi = 500;
    const double period = hz == 1 ? 10000 : hz == 0 ? 25000.0 / 3 : 0;
    std::vector<std::uint32_t> times;
    if (period == 0) {
        for (std::uint32_t t = tlo; t <= thi; t += 10)
            times.push_back(t);
    } else {
        for (int n = 1; n * period <= thi; ++n)
            times.push_back(static_cast<std::uint32_t>(n * period));
    }
    const std::uint32_t tmin = times.front(), tmax = times.back();
    auto ok = [&](std::uint32_t t, int g) {
        return std::abs(s.brightness(t, static_cast<std::uint16_t>(g)) - target) < thr;
    };
    auto anyGain = [&](std::uint32_t t) {
        for (int g = glo; g <= ghi; ++g)
            if (ok(t, g))
                return true;
        return false;
    };
    switch (policy) {
    case 0:
        return std::any_of(times.begin(), times.end(), [&](std::uint32_t t) { return ok(t, glo); });
    case 1:
        if (period != 0)
            return std::any_of(times.begin(), times.end(), anyGain);
        return std::any_of(times.begin(), times.end(), [&](std::uint32_t t) { return ok(t, glo); }) || anyGain(tmax);
    case 2:
        return anyGain(t0);
    default:
        return anyGain(tmin) || std::any_of(times.begin(), times.end(), [&](std::uint32_t t) { return ok(t, ghi); });
    }
}

TEST(AutoExposureLoop, PolicyByLightByScene)
{
    const Scene scenes[] = {
        {60.0},   // bright: 2 ms at DC; too bright for any flicker-free exposure at gain 1
        {6.0},    // 20 ms: 50 Hz hits it; at 60 Hz it lies between 16666 and 25000 us (8334 apart)
        {9.6},    // 12.5 ms: between 8333 and 16666 us at 60 Hz, between 10 and 20 ms at 50 Hz
        {0.55},   // dim: about 218 ms
        {0.004},  // too dark even at 350 ms and gain 5
    };
    const int target = 120, thr = 5;
    for (int policy = 0; policy < 4; ++policy)
        for (int hz = 0; hz < 3; ++hz)
            for (const Scene& scene : scenes)
                for (bool oneShot : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << "policy " << policy << " hz " << hz << " scene " << scene.perMs
                                                      << " oneShot " << oneShot);
                    const LoopResult r = runLoop(policy, hz, scene, oneShot, 150);
                    const bool reach = reachable(policy, hz, scene, target, thr);
                    EXPECT_TRUE(r.timesOnGrid);
                    EXPECT_TRUE(r.withinLimits);
                    if (oneShot) {
                        EXPECT_EQ(r.endEvents, 1);
                        EXPECT_TRUE(r.aeOff);
                        if (reach)
                            EXPECT_EQ(r.lastEvent, EV_AE_STABLE);
                        else
                            EXPECT_EQ(r.lastEvent, EV_AE_ONCE_UNSTABLE);
                    } else if (reach) {
                        EXPECT_GE(r.stableRun, 20);
                    } else {
                        EXPECT_EQ(r.stableRun, 0);
                    }
                }
}

}  // namespace
}  // namespace halvec

namespace halvec {
namespace {

// Packed 4:2:2 frames (no shipped model delivers them): luma bytes scaled from studio range.
TEST(Brightness, PackedYuvLumaFromStudioRange)
{
    PlRig rig;
    auto pl = makePipeline<Pipeline8>(rig.params);
    std::vector<std::uint8_t> f(4 * 2 * 2);  // 4 x 2 pixels, 2 bytes each
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = 128;  // chroma
    for (auto fmt : {PF_VUYY, PF_UYVY}) {
        pl->pixelFormat = fmt;
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 4; ++x) {
                const std::size_t at = fmt == PF_VUYY ? row * 8 + (x / 2) * 4 + 2 + (x & 1) : row * 8 + x * 2 + 1;
                f[at] = 116;  // (116 - 16) x 1.164 = 116.4
            }
        EXPECT_EQ(GetAverageIntensityYuv(pl.get(), f.data(), 4, 2, {0, 0, 4, 2}, nullptr), 116) << int(fmt);
        std::fill(f.begin(), f.end(), 128);
    }
}

}  // namespace
}  // namespace halvec
