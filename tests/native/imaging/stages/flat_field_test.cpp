/*
 * Runs flat-field correction end to end on synthetic frames: flats are captured into per-pixel
 * gains, and the gains are multiplied into frames that should then come out uniform. The order of
 * calls matters: PL_SetFfcStatus sets a frame count or clears, FfcCaptureStart begins a capture,
 * and a capture function is called once per frame until the count is reached. The tests read the
 * capture state and the gains directly from the pipeline and hand the gains to the apply
 * functions. Gains are fixed point, with 4096 standing for 1.0.
 */
#include "imaging/flat_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "stage_fixture.h"

namespace halvec {
namespace {

using test::makeStagePipeline;
using test::StageRig;
using test::StageSetup;

// Natural fall-off towards the corners: 1 at the centre, 0.6 at the corners.
double falloff(int x, int y, int w, int h)
{
    const double dx = x - (w - 1) / 2.0, dy = y - (h - 1) / 2.0;
    // Squared distance from the centre, relative to the frame's outer corner. Pixel centres lie
    // half a pixel inside that, so at 32 x 24 the corner sample has r2 = 1490 / 1600 = 0.931 and a
    // factor of 0.628.
    const double r2 = (dx * dx + dy * dy) / ((w * w + h * h) / 4.0);
    return 1.0 - 0.4 * r2;
}

// Colour of (x, y) in the RGGB mosaic: 0 red, 1 green, 2 blue.
int rggb(int x, int y) { return (y & 1) ? ((x & 1) ? 2 : 1) : ((x & 1) ? 1 : 0); }

template <typename S>
std::vector<S> vignettedFlat(int w, int h, const double level[3])
{
    // The cast below truncates, so even an ideal gain cannot restore a colour exactly: red 120
    // next to the centre is 119.9 and is stored as 119.
    std::vector<S> f(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f[y * w + x] = static_cast<S>(level[rggb(x, y)] * falloff(x, y, w, h));
    return f;
}

// Spread (max - min) of each colour's samples.
template <typename S>
std::array<int, 3> spreadPerColor(const std::vector<S>& f, int w, int h, bool mono)
{
    // The start values lie outside the range of any 8- or 16-bit sample, so the first sample of a
    // colour replaces both.
    int lo[3] = {1 << 30, 1 << 30, 1 << 30}, hi[3] = {-1, -1, -1};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = mono ? 0 : rggb(x, y);
            lo[c] = std::min<int>(lo[c], f[y * w + x]);
            hi[c] = std::max<int>(hi[c], f[y * w + x]);
        }
    // In mono, classes 1 and 2 never receive a sample; returning 0 for them keeps the start values
    // out of the result and lets callers check all three entries alike.
    return {hi[0] - lo[0], mono ? 0 : hi[1] - lo[1], mono ? 0 : hi[2] - lo[2]};
}

TEST(FlatField, VignettedFlatBecomesUniformPerColor)
{
    constexpr int W = 32, H = 24;
    struct Case {
        const char* what;
        bool wide;
        bool mono;
        double level[3];
    };
    const Case cases[] = {
        {"8-bit colour", false, false, {120, 200, 90}},
        {"12-bit colour", true, false, {1500, 3000, 1200}},
        {"8-bit mono", false, true, {180, 180, 180}},
        {"12-bit mono", true, true, {3500, 3500, 3500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StageRig rig(StageSetup{.mono = c.mono, .wide = c.wide, .width = W, .height = H});
        // The second argument only carries the sample type. A failed ASSERT inside the lambda
        // leaves the lambda alone, so the remaining cases still run.
        auto run = [&](auto pl, auto sample) {
            using S = decltype(sample);
            ASSERT_TRUE(pl);
            // The low bits carry the frame count, here 3; the third frame must therefore end the
            // capture and produce the gains.
            ASSERT_EQ(PL_SetFfcStatus(pl.get(), 0xFF000003u), S_OK);
            ASSERT_EQ(FfcCaptureStart(pl.get()), S_OK);
            // Three exposures of the same flat.
            for (int frame = 0; frame < 3; ++frame) {
                auto f = vignettedFlat<S>(W, H, c.level);
                if constexpr (sizeof(S) == 1)
                    CaptureFfc8(*pl, f.data(), W, H);
                else
                    CaptureFfc16(*pl, f.data(), W, H);
            }
            EXPECT_EQ(rig.events.ffc, 3);  // every captured frame reports
            EXPECT_FALSE(pl->ffcCapturing);
            ASSERT_TRUE(pl->ffcValid);
            auto f = vignettedFlat<S>(W, H, c.level);
            const auto spreadBefore = spreadPerColor(f, W, H, c.mono);
            // Guards against a vacuous pass: red runs from 119 down to 75 in the 8-bit colour
            // case, so there is a real fall-off to remove.
            EXPECT_GT(spreadBefore[0], 10);
            for (bool simd : {false, true}) {
                // Each form starts from the uncorrected frame; applying the second to the first
                // one's output would correct twice.
                auto g = f;
                if constexpr (sizeof(S) == 1)
                    ApplyFfc8(W, H, g.data(), pl->bitdepth, pl->ffcGain.data(), simd);
                else
                    ApplyFfc16(W, H, g.data(), pl->bitdepth, pl->ffcGain.data(), simd);
                const auto spread = spreadPerColor(g, W, H, c.mono);
                EXPECT_LE(spread[0], 1);
                EXPECT_LE(spread[1], 1);
                EXPECT_LE(spread[2], 1);
            }
        };
        if (c.wide)
            run(makeStagePipeline<Pipeline16>(rig), std::uint16_t{});
        else
            run(makeStagePipeline<Pipeline8>(rig), std::uint8_t{});
    }
}

TEST(FlatField, UniformColorsGiveUnityGains)
{
    constexpr int W = 8, H = 6;
    StageRig rig(StageSetup{.width = W, .height = H});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);
    // The three levels differ widely on purpose. A mean taken across colours, (60 + 2 x 140 + 33)
    // / 4 = 93, would lift red and blue and dim green; unity everywhere requires a mean for each
    // colour.
    const double level[3] = {60, 140, 33};
    std::vector<std::uint8_t> f(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            f[y * W + x] = static_cast<std::uint8_t>(level[rggb(x, y)]);
    // No frame count set: one frame.
    ASSERT_EQ(FfcCaptureStart(pl.get()), S_OK);
    CaptureFfc8(*pl, f.data(), W, H);
    ASSERT_TRUE(pl->ffcValid);
    for (int i = 0; i < W * H; ++i)
        ASSERT_EQ(pl->ffcGain[i], kFfcUnity) << i;
    const auto before = f;
    ApplyFfc8(W, H, f.data(), 8, pl->ffcGain.data(), true);
    EXPECT_EQ(f, before);
}

TEST(FlatField, CorrectionClampsAtTheDepthMaximum)
{
    struct Case {
        std::uint32_t sample, gain, bitdepth, expect;
    };
    // 200 x 1.5 = 300 clips at 255; 200 x 0.5 = 100; 255 x bound stays 255; 12-bit clips at 4095.
    const Case cases8[] = {{200, 6144, 8, 255}, {200, 2048, 8, 100}, {255, 0x00FFFFFF, 8, 255}, {3, 4096, 8, 3}};
    for (const Case& c : cases8)
        for (bool simd : {false, true}) {
            // 37 is no multiple of a vector width, so samples are left over after the last whole
            // vector and must follow the same rule.
            std::vector<std::uint8_t> f(37, static_cast<std::uint8_t>(c.sample));
            std::vector<std::uint32_t> g(37, c.gain);
            ApplyFfc8(37, 1, f.data(), c.bitdepth, g.data(), simd);
            EXPECT_EQ(f, std::vector<std::uint8_t>(37, static_cast<std::uint8_t>(c.expect)));
        }
    // The largest gains here still keep the product within 32 unsigned bits: 4095 x 0x000FFFFF =
    // 4293914625, and 255 x 0x00FFFFFF = 4278189825.
    const Case cases16[] = {{3000, 6144, 12, 4095}, {3000, 2048, 12, 1500}, {4095, 0x000FFFFF, 12, 4095}};
    for (const Case& c : cases16)
        for (bool simd : {false, true}) {
            std::vector<std::uint16_t> f(37, static_cast<std::uint16_t>(c.sample));
            std::vector<std::uint32_t> g(37, c.gain);
            ApplyFfc16(37, 1, f.data(), c.bitdepth, g.data(), simd);
            EXPECT_EQ(f, std::vector<std::uint16_t>(37, static_cast<std::uint16_t>(c.expect)));
        }
}

TEST(FlatField, ZeroSumsGiveTheBoundAndBlackCapturesNoGains)
{
    constexpr int W = 8, H = 6;
    StageRig rig(StageSetup{.mono = true, .width = W, .height = H});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);
    // All black: no gains, yet every frame reports.
    std::vector<std::uint8_t> black(W * H, 0);
    ASSERT_EQ(PL_SetFfcStatus(pl.get(), 0xFF000002u), S_OK);
    ASSERT_EQ(FfcCaptureStart(pl.get()), S_OK);
    CaptureFfc8(*pl, black.data(), W, H);
    CaptureFfc8(*pl, black.data(), W, H);
    EXPECT_EQ(rig.events.ffc, 2);
    EXPECT_FALSE(pl->ffcValid);
    EXPECT_FALSE(pl->ffcCapturing);

    // One dark pixel in a bright flat: its sum counts as 1. With 25 frames the mean sum (4750 and
    // more) x 4096 exceeds the 8-bit bound, which its gain then takes.
    std::vector<std::uint8_t> f(W * H, 200);
    f[9] = 0;
    // 0x19 is 25 frames. One frame would not reach the bound: its gain could be at most 200 x 4096
    // = 819200, against 19456000 for a mean sum of 4750.
    ASSERT_EQ(PL_SetFfcStatus(pl.get(), 0xFF000019u), S_OK);
    ASSERT_EQ(FfcCaptureStart(pl.get()), S_OK);
    for (int i = 0; i < 25; ++i)
        CaptureFfc8(*pl, f.data(), W, H);
    ASSERT_TRUE(pl->ffcValid);
    EXPECT_EQ(pl->ffcGain[9], FfcGainBound(8));
    // Even the smallest non-zero sample saturates under the bound: 1 x 0x00FFFFFF / 4096 is 4095,
    // which clips to 255.
    std::vector<std::uint8_t> g(W * H, 1);
    ApplyFfc8(W, H, g.data(), 8, pl->ffcGain.data(), false);
    EXPECT_EQ(g[9], 255);
}

TEST(FlatField, ACaptureRestartsWhenTheGeometryChanges)
{
    StageRig rig(StageSetup{.width = 16, .height = 12});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);
    ASSERT_EQ(PL_SetFfcStatus(pl.get(), 0xFF000002u), S_OK);
    ASSERT_EQ(FfcCaptureStart(pl.get()), S_OK);
    // First frame full size with a gradient, then frames of a smaller ROI, uniform per colour.
    std::vector<std::uint8_t> full(16 * 12);
    for (int i = 0; i < 16 * 12; ++i)
        full[i] = static_cast<std::uint8_t>(20 + i);
    // This frame counts as the first of two. If it were kept, the next one would complete the
    // capture, and its gradient would show up as gains other than unity.
    CaptureFfc8(*pl, full.data(), 16, 12);
    std::vector<std::uint8_t> roi(8 * 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            roi[y * 8 + x] = static_cast<std::uint8_t>(50 + 40 * rggb(x, y));
    CaptureFfc8(*pl, roi.data(), 8, 6);
    EXPECT_TRUE(pl->ffcCapturing);  // the ROI frame started the capture again
    EXPECT_EQ(pl->ffcTaken, 1);
    CaptureFfc8(*pl, roi.data(), 8, 6);
    EXPECT_FALSE(pl->ffcCapturing);
    ASSERT_TRUE(pl->ffcValid);
    // Gains from the ROI frames alone: exactly unity.
    for (int i = 0; i < 8 * 6; ++i)
        ASSERT_EQ(pl->ffcGain[i], kFfcUnity) << i;

    // A frame larger than the pipeline's buffers is never added.
    ASSERT_EQ(FfcCaptureStart(pl.get()), S_OK);
    // 768 samples against the 192 the pipeline was made for; adding them would write past its
    // buffers. The count of 0 shows that the frame was refused.
    std::vector<std::uint8_t> big(32 * 24, 9);
    CaptureFfc8(*pl, big.data(), 32, 24);
    EXPECT_EQ(pl->ffcTaken, 0);
}

TEST(FlatField, ClearingStopsARunningCapture)
{
    StageRig rig(StageSetup{.width = 8, .height = 6});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);
    ASSERT_EQ(PL_SetFfcStatus(pl.get(), 0xFF000004u), S_OK);
    ASSERT_EQ(FfcCaptureStart(pl.get()), S_OK);
    std::vector<std::uint8_t> f(8 * 6, 100);
    CaptureFfc8(*pl, f.data(), 8, 6);
    // All bits set means clear, not a frame count. One of the four frames has been taken by now.
    ASSERT_EQ(PL_SetFfcStatus(pl.get(), 0xFFFFFFFFu), S_OK);
    // Read after the clear, so that the comparison below covers only the late frame, which must
    // not report.
    const int events = rig.events.ffc;
    CaptureFfc8(*pl, f.data(), 8, 6);
    EXPECT_FALSE(pl->ffcValid);
    EXPECT_FALSE(pl->ffcCapturing);
    EXPECT_EQ(rig.events.ffc, events);
}

TEST(FlatField, RgbInputPlanesFollowTheByteOrder)
{
    constexpr int W = 6, H = 4, N = 3, Stride = 20;  // 18 bytes per row padded to 20
    for (bool bgr : {true, false}) {
        SCOPED_TRACE(bgr ? "BGR" : "RGB");
        StageRig rig(StageSetup{.pixelFormat = PF_RGB888, .width = W, .height = H, .bgr = bgr});
        auto pl = makeStagePipeline<Pipeline8>(rig);
        ASSERT_TRUE(pl);
        const int redByte = bgr ? 2 : 0, blueByte = 2 - redByte;
        // Red falls off across the row, green and blue are flat.
        std::vector<std::uint8_t> f(Stride * H, 0xEE);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                std::uint8_t* px = &f[y * Stride + x * N];
                px[redByte] = static_cast<std::uint8_t>(200 - 20 * x);
                px[1] = 120;
                px[blueByte] = 60;
            }
        ASSERT_EQ(FfcCaptureStart(pl.get()), S_OK);
        CaptureFfcBmp(*pl, f.data(), W, H);
        ASSERT_TRUE(pl->ffcValid);
        // The gain planes are indexed by pixel, without row padding. Checking green and blue for
        // unity in both byte orders catches a swap of red and blue, since only red varies.
        for (int i = 0; i < W * H; ++i) {
            ASSERT_EQ(pl->ffcGainG[i], kFfcUnity);
            ASSERT_EQ(pl->ffcGainB[i], kFfcUnity);
        }
        // Red runs from 200 down to 100 with a mean of 150, so the first column needs about 0.75
        // and the last about 1.5.
        EXPECT_LT(pl->ffcGainR[0], kFfcUnity);      // the brightest red column is dimmed
        EXPECT_GT(pl->ffcGainR[W - 1], kFfcUnity);  // the darkest brightened
        ApplyFfcBmp(*pl, f.data(), W, H);
        int lo = 255, hi = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                lo = std::min<int>(lo, f[y * Stride + x * N + redByte]);
                hi = std::max<int>(hi, f[y * Stride + x * N + redByte]);
            }
        // Integer gains can leave a difference of one: 140 needs 150 / 140 x 4096 = 4388.6, and
        // with 4388 the product falls just short of 150.
        EXPECT_LE(hi - lo, 1);
        EXPECT_EQ(f[Stride - 1], 0xEE);  // padding untouched
    }
}

}  // namespace
}  // namespace halvec
