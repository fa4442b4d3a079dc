/*
 * Runs small frames through the software colour stage and checks the resulting samples against
 * values worked out by hand. Most tests build a StageRig, make a pipeline from it, change settings
 * through the setters, and then process a frame in place while holding a read guard on the
 * pipeline's tables. Level ranges, tone-map selection and the plain lookup helpers are tested
 * separately, the last without any pipeline. The process-wide switch g_pipelineMatrix is shared by
 * all tests, so a test that changes it must put it back.
 */
#include "imaging/color_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "imaging/tone_map_curves.h"
#include "runtime/globals.h"
#include "stage_fixture.h"

namespace halvec {
namespace {

using test::makeStagePipeline;
using test::rowSamples;
using test::StageRig;
using test::StageSetup;

// Fills whole rows of rowSamples length, so any samples beyond w * n are random too and a stray
// write there shows in a comparison. The modulus is max + 1, so max must stay below the largest
// 32-bit value.
template <typename S>
std::vector<S> randomFrame(int w, int h, int n, std::uint32_t max, std::uint32_t seed)
{
    // A fixed seed gives the same frame on every run, which makes a failure repeatable.
    std::mt19937 rng(seed);
    std::vector<S> f(rowSamples<S>(w, n) * h);
    for (S& s : f)
        s = static_cast<S>(rng() % (max + 1));
    return f;
}

// The guard lives until ColorAdjust has returned, so the tables stay held for the whole frame. It
// is released before the caller changes a setting, and the next call takes a new one.
template <typename S>
void colorAdjust(PipelineT<S>& pl, bool chrome, std::vector<S>& f, int w, int h)
{
    auto guard = pl.readTables();
    ColorAdjust(pl, guard.tables(), chrome, f.data(), w, h);
}

// The defaults must act as an exact identity for both sample widths, both channel orders and both
// output formats. The odd width of 7 gives RGB24 rows whose length is no multiple of four.
TEST(ColorStage, DefaultSettingsLeaveTheFrameUnchanged)
{
    constexpr int W = 7, H = 5;
    for (bool wide : {false, true})
        for (bool bgr : {true, false})
            for (std::uint32_t format : {OF_RGB24, OF_RGB32}) {
                SCOPED_TRACE(::testing::Message() << wide << bgr << format);
                StageRig rig(StageSetup{.wide = wide, .outputFormat = format, .width = W, .height = H, .bgr = bgr});
                // The sample argument only carries the type S. A failed ASSERT inside the lambda
                // leaves the lambda, not the test, so the remaining combinations still run.
                auto run = [&](auto pl, auto sample) {
                    using S = decltype(sample);
                    ASSERT_TRUE(pl);
                    auto f = randomFrame<S>(W, H, pl->OutChannels, pl->tmax(), 7);
                    const auto before = f;
                    colorAdjust(*pl, false, f, W, H);
                    auto guard = pl->readTables();
                    // The level range runs on the output of ColorAdjust, so the one comparison
                    // below covers both steps.
                    ApplyLevelRange(*pl, guard.tables(), false, f.data(), W, H);
                    EXPECT_EQ(f, before);
                };
                if (wide)
                    run(makeStagePipeline<Pipeline16>(rig), std::uint16_t{});
                else
                    run(makeStagePipeline<Pipeline8>(rig), std::uint8_t{});
            }
}

TEST(ColorStage, SwitchedOffProcessWideNothingChanges)
{
    StageRig rig(StageSetup{.width = 6, .height = 4});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);
    ASSERT_EQ(PL_SetContrastGamma(pl.get(), 50, 150), S_OK);
    auto f = randomFrame<std::uint8_t>(6, 4, 3, 255, 3);
    const auto before = f;
    // With the switch off, even the chrome conversion requested here must be skipped.
    g_pipelineMatrix = false;
    colorAdjust(*pl, true, f, 6, 4);
    // The switch goes back on before the first EXPECT and outside any ASSERT, so a failure cannot
    // leave it off for later tests.
    g_pipelineMatrix = true;
    EXPECT_EQ(f, before);
    colorAdjust(*pl, false, f, 6, 4);
    // The same settings do change the frame once the switch is on, which shows that the unchanged
    // frame above was not due to neutral settings.
    EXPECT_NE(f, before);
}

TEST(ColorStage, ChromeWritesTheTruncatedLumaToAllThreeSamples)
{
    // (0.299 x 100 + 0.587 x 150) + 0.114 x 200 = 140.75 -> 140; 128 grey -> 127.99... -> 127.
    for (bool bgr : {true, false}) {
        StageRig rig(StageSetup{.outputFormat = OF_RGB32, .width = 2, .height = 1, .bgr = bgr});
        auto pl = makeStagePipeline<Pipeline8>(rig);
        ASSERT_TRUE(pl);
        // Red and blue trade places between the two channel orders while green stays at 1. The
        // weights must follow the colour: with red and blue swapped the luma would be 0.299 x 200
        // + 88.05 + 0.114 x 100 = 159.25.
        const int r = bgr ? 2 : 0, b = 2 - r;
        std::vector<std::uint8_t> f(8);
        // The fourth sample holds a different value in each pixel (9 and 11) and must come through
        // untouched.
        f[r] = 100, f[1] = 150, f[b] = 200, f[3] = 9;
        f[4] = f[5] = f[6] = 128, f[7] = 11;
        colorAdjust(*pl, true, f, 2, 1);
        EXPECT_EQ(f, (std::vector<std::uint8_t>{140, 140, 140, 9, 127, 127, 127, 11}));
    }
}

TEST(ColorStage, MixingMatchesTheMatrixAndClampsInsteadOfWrapping)
{
    // A strong colour matrix at 16 bits: 65535 x 3.2 in Q14 is beyond 32 bits.
    const double m[9] = {3.2, -1.1, -1.1, -0.6, 2.2, -0.6, -0.4, -0.4, 1.8};
    StageRig rig(StageSetup{.wide = true, .wideFormat = PF_RAW16, .width = 4, .height = 1, .bgr = false});
    auto pl = makeStagePipeline<Pipeline16>(rig);
    ASSERT_TRUE(pl);
    // The depth is confirmed first because the loop below indexes the tables up to 65535.
    ASSERT_EQ(pl->bitdepth, 16);
    ASSERT_EQ(PlSetColorMatrix(pl.get(), m), S_OK);
    {
        // The stage forms the products from the coefficients: the tables must hold exactly those.
        auto guard = pl->readTables();
        const auto& t = guard.tables();
        // The expected product is formed in 64 bits, so the check itself cannot overflow.
        for (int k = 0; k < 9; ++k)
            for (int v : {0, 1, 4095, 65535})
                ASSERT_EQ(t.color[k][v], static_cast<std::int64_t>(v) * t.colorCoef[k]) << k << " " << v;
    }
    // Saturated red, saturated white, a dark red under strong green, and a mid colour.
    std::vector<std::uint16_t> f = {65535, 0, 0, 65535, 65535, 65535, 1000, 30000, 0, 20000, 10000, 5000};
    const auto before = f;
    colorAdjust(*pl, false, f, 4, 1);
    EXPECT_EQ(f[0], 65535);  // 3.2 x 65535 clamps to the maximum
    EXPECT_EQ(f[1], 0);      // -0.6 x 65535 clamps to 0
    EXPECT_EQ(f[2], 0);
    EXPECT_EQ(f[3], 65535);  // rows summing to 1 keep white
    EXPECT_EQ(f[6], 0);      // 3200 - 33000 < 0
    // The mid colour against the matrix product in double precision.
    for (int k = 0; k < 3; ++k) {
        // The rows give 47500, 7000 and -3000 for this pixel, so the last one also tests the clamp
        // at 0. The 35000 below is the sum of the three input samples.
        const double v = m[3 * k] * before[9] + m[3 * k + 1] * before[10] + m[3 * k + 2] * before[11];
        EXPECT_NEAR(f[9 + k], std::clamp(v, 0.0, 65535.0), 4.0) << k;  // Q14 steps of 35000 / 16384
    }
}

// On kIsp models the software stage leaves out the matrix and the HSB change, although both
// setters succeed. The tone table is the exception, and ispGammaFixed decides whether it runs
// here.
TEST(ColorStage, IspModelsGetNoSoftwareMatrix)
{
    const double m[9] = {1.5, -0.25, -0.25, -0.25, 1.5, -0.25, -0.25, -0.25, 1.5};
    for (bool gammaFixed : {false, true}) {
        SCOPED_TRACE(gammaFixed);
        StageRig rig(StageSetup{.width = 5, .height = 3, .extraFlags = pl_model::kIsp});
        // The flag is set on the rig before the pipeline is made from it.
        rig.params.ispGammaFixed = gammaFixed;
        auto pl = makeStagePipeline<Pipeline8>(rig);
        ASSERT_TRUE(pl);
        ASSERT_EQ(PlSetColorMatrix(pl.get(), m), S_OK);
        ASSERT_EQ(PL_SetHSB(pl.get(), 40, 200, 0), S_OK);
        auto f = randomFrame<std::uint8_t>(5, 3, 3, 255, 11);
        const auto before = f;
        colorAdjust(*pl, false, f, 5, 3);
        // Neutral tone: nothing the camera does not do itself.
        EXPECT_EQ(f, before);
        // f still equals before at this point, so any difference after the next call comes from
        // the contrast alone.
        ASSERT_EQ(PL_SetContrastGamma(pl.get(), 60, 100), S_OK);
        colorAdjust(*pl, false, f, 5, 3);
        // The tone table runs in software only when the camera cannot take it.
        EXPECT_EQ(f != before, gammaFixed);
    }
}

// The same numbers are expected for both channel orders, because the range belongs to the position
// in the pixel and not to its colour.
TEST(ColorStage, LevelRangeMapsEachPositionWithItsOwnChannel)
{
    // Channel c of the level range maps output position c; channel 3 maps grey images.
    const std::uint8_t low[4] = {10, 20, 0, 50};
    const std::uint8_t high[4] = {110, 220, 255, 150};
    for (bool bgr : {true, false}) {
        SCOPED_TRACE(bgr);
        StageRig rig(StageSetup{.width = 1, .height = 1, .bgr = bgr});
        auto pl = makeStagePipeline<Pipeline8>(rig);
        ASSERT_TRUE(pl);
        ASSERT_EQ(PlSetLevelRange(pl.get(), low, high), S_OK);
        // The guard is taken after PlSetLevelRange, so the tables read through it include the new
        // range.
        auto guard = pl->readTables();
        // (60 - 10) x 255 / 100 = 127.5 -> 127; (120 - 20) x 255 / 200 = 127.5 -> 127; 5 stays 5.
        std::uint8_t px[4] = {60, 120, 5, 0};
        ApplyLevelRange(*pl, guard.tables(), false, px, 1, 1);
        EXPECT_EQ(px[0], 127);
        EXPECT_EQ(px[1], 127);
        EXPECT_EQ(px[2], 5);
        // Grey: sample 0 through channel 3, (100 - 50) x 255 / 100 = 127.
        std::uint8_t grey[4] = {100, 1, 2, 0};
        // In grey mode only sample 0 is read. The 1 and 2 beside it are overwritten with its
        // mapped value.
        ApplyLevelRange(*pl, guard.tables(), true, grey, 1, 1);
        EXPECT_EQ((std::vector<int>{grey[0], grey[1], grey[2]}), (std::vector<int>{127, 127, 127}));
        // Below the low end: 0; above the high end: 255.
        std::uint8_t ends[4] = {5, 250, 0, 0};
        ApplyLevelRange(*pl, guard.tables(), false, ends, 1, 1);
        EXPECT_EQ(ends[0], 0);
        EXPECT_EQ(ends[1], 255);
    }
}

// Walks through the priorities from lowest to highest by adding one source at a time. The second
// argument is the bit depth and picks between the native-depth and the 8-bit table.
TEST(ColorStage, ToneMapSelectionPrefersUserThenBuiltInThenAces)
{
    StageRig rig(StageSetup{.wide = true, .width = 4, .height = 2, .hasCurve = 1});
    auto pl = makeStagePipeline<Pipeline16>(rig);
    ASSERT_TRUE(pl);
    auto& flags = pl->settings.flags;
    flags &= ~pl_flags::kToneMask;
    EXPECT_EQ(SelectToneMapLut(*pl, 12), nullptr);
    flags |= pl_flags::kToneAces;
    EXPECT_EQ(SelectToneMapLut(*pl, 12), pl->acesNative.data());
    EXPECT_EQ(SelectToneMapLut(*pl, 8), pl->aces8);
    // kToneAces stays set here, so both bits compete.
    flags |= pl_flags::kToneCurve;  // the built-in curve wins over ACES
    EXPECT_EQ(SelectToneMapLut(*pl, 12), BuiltinToneCurve16(12));
    EXPECT_EQ(SelectToneMapLut(*pl, 8), BuiltinToneCurve8());
    std::vector<std::uint16_t> user(4096, 7);
    std::vector<std::uint8_t> user8(256, 7);
    // A user table replaces the built-in curve while kToneCurve is still set, so no further flag
    // changes.
    pl->curveLut16 = user.data();
    pl->curveLut8 = user8.data();
    EXPECT_EQ(SelectToneMapLut(*pl, 12), user.data());
    EXPECT_EQ(SelectToneMapLut(*pl, 8), user8.data());
    // The vectors are declared after the pipeline and destroyed before it, so the pointers are
    // cleared to keep the pipeline from holding dangling ones.
    pl->curveLut16 = nullptr;
    pl->curveLut8 = nullptr;

    // A model without tone mapping has no ACES table: no table rather than an empty one.
    StageRig plain(StageSetup{.width = 4, .height = 2});
    auto p8 = makeStagePipeline<Pipeline8>(plain);
    ASSERT_TRUE(p8);
    p8->settings.flags = (p8->settings.flags & ~pl_flags::kToneMask) | pl_flags::kToneAces;
    EXPECT_EQ(SelectToneMapLut(*p8, 8), nullptr);
}

// The curves are pinned at quarter points for two depths, then all depths are checked for shape.
// 460 / 1023 and 29483 / 65535 are both about 0.45, so the depths share one curve.
TEST(ColorStage, BuiltInCurvesPassTheirDefiningPoints)
{
    const std::uint8_t* c8 = BuiltinToneCurve8();
    const int points8[][2] = {{0, 0}, {8, 10}, {16, 27}, {32, 60}, {64, 115}, {128, 194}, {192, 239}, {255, 255}};
    for (auto [x, y] : points8)
        EXPECT_EQ(c8[x], y) << x;
    const std::uint16_t* c10 = BuiltinToneCurve16(10);
    EXPECT_EQ(c10[256], 460);
    EXPECT_EQ(c10[512], 777);
    EXPECT_EQ(c10[768], 956);
    EXPECT_EQ(c10[1023], 1023);
    const std::uint16_t* c16 = BuiltinToneCurve16(16);
    EXPECT_EQ(c16[16384], 29483);
    EXPECT_EQ(c16[32768], 49730);
    EXPECT_EQ(c16[49152], 61207);
    EXPECT_EQ(c16[65535], 65535);
    // Depth 11 has no table of its own and gets the 16-bit one, the very same pointer.
    EXPECT_EQ(BuiltinToneCurve16(11), c16);
    for (int depth : {10, 12, 14, 16}) {
        SCOPED_TRACE(depth);
        const std::uint16_t* c = BuiltinToneCurve16(depth);
        const int top = (1 << depth) - 1;
        EXPECT_EQ(c[0], 0);
        EXPECT_EQ(c[top], top);
        // Midpoint of the curve: 777 / 1023 = 0.7595 at 10 bits and 49730 / 65535 = 0.7588 at 16
        // bits.
        EXPECT_NEAR(c[(top + 1) / 2] / double(top), 0.759, 0.002);
        // A tone curve must not fall anywhere, or brighter input would come out darker than its
        // neighbour.
        for (int i = 1; i <= top; ++i)
            ASSERT_GE(c[i], c[i - 1]) << i;
    }
    for (int i = 1; i < 256; ++i)
        ASSERT_GE(c8[i], c8[i - 1]) << i;
}

TEST(ColorStage, ToneMapAndMonoLutTouchOnlyTheirSamples)
{
    std::vector<std::uint8_t> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>(255 - i);
    // 1-sample rows of odd width 5, padded to 8.
    std::vector<std::uint8_t> grey = {0, 10, 20, 30, 40, 0xEE, 0xEE, 0xEE, 50, 60, 70, 80, 90, 0xEE, 0xEE, 0xEE};
    // The table inverts, so a padding byte that was mapped by mistake would turn from 0xEE (238)
    // into 17. The second row is right only if the helper steps over the three padding bytes.
    MonoLut(table.data(), 5, 2, grey.data(), 1);
    EXPECT_EQ(grey, (std::vector<std::uint8_t>{255, 245, 235, 225, 215, 0xEE, 0xEE, 0xEE, 205, 195, 185, 175, 165, 0xEE,
                                               0xEE, 0xEE}));
    // 3 samples: sample 0's entry to all three.
    std::vector<std::uint8_t> rgb = {10, 99, 99, 20, 99, 99, 0xEE, 0xEE};
    MonoLut(table.data(), 2, 1, rgb.data(), 3);
    EXPECT_EQ(rgb, (std::vector<std::uint8_t>{245, 245, 245, 235, 235, 235, 0xEE, 0xEE}));
    // Tone map: each of the three colour samples, never the fourth.
    std::vector<std::uint16_t> t16(4096);
    for (int i = 0; i < 4096; ++i)
        t16[i] = static_cast<std::uint16_t>(i / 2);
    std::vector<std::uint16_t> px = {4000, 2000, 10, 77};
    // The table has 4096 entries, so each colour sample must be below 4096. Had the fourth sample
    // been mapped too, 77 would have become 38.
    ApplyToneMap(t16.data(), 1, 1, px.data(), 4);
    EXPECT_EQ(px, (std::vector<std::uint16_t>{2000, 1000, 5, 77}));
}

}  // namespace
}  // namespace halvec
