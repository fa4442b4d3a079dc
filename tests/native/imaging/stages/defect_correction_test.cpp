#include "imaging/defect_correction.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/globals.h"
#include "stage_fixture.h"

namespace halvec {
namespace {

using test::makeStagePipeline;
using test::StageRig;
using test::StageSetup;

// Distinct values, so that "took the value of (x, y)" is unambiguous.
template <typename S>
std::vector<S> rampFrame(int w, int h)
{
    std::vector<S> f(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f[y * w + x] = static_cast<S>(x * 7 + y * 29 + 3);
    return f;
}

// Only the corrected position may change.
template <typename S>
void expectOnlyChanged(const std::vector<S>& before, const std::vector<S>& after, std::size_t index)
{
    for (std::size_t i = 0; i < before.size(); ++i)
        if (i != index) {
            ASSERT_EQ(before[i], after[i]) << "index " << i;
        }
}

struct BorderCase {
    const char* what;
    int d;       // neighbour distance: 2 Bayer, 1 mono
    int x, y;    // defect
    int sx, sy;  // the pixel whose value it takes
};

TEST(DefectCorrection, BorderPointsTakeTheOneNeighbourInside)
{
    constexpr int W = 16, H = 12;
    const BorderCase cases[] = {
        {"left edge, column 1", 2, 1, 10, 3, 10},
        {"right edge, width - 2", 2, W - 2, 10, W - 4, 10},
        {"top row", 2, 10, 0, 10, 2},
        {"bottom row", 2, 10, H - 1, 10, H - 3},
        {"top-left corner: the column test comes first", 2, 0, 0, 2, 0},
        {"bottom-right corner", 2, W - 1, H - 1, W - 3, H - 1},
        {"top-right corner", 2, W - 1, 0, W - 3, 0},
        {"bottom-left corner", 2, 0, H - 1, 2, H - 1},
        {"mono left edge", 1, 0, 5, 1, 5},
        {"mono right edge", 1, W - 1, 5, W - 2, 5},
        {"mono top row", 1, 5, 0, 5, 1},
        {"mono bottom row", 1, 5, H - 1, 5, H - 2},
    };
    for (const BorderCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool wide : {false, true}) {
            const DefectPoint p{static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), 0};
            if (!wide) {
                auto f = rampFrame<std::uint8_t>(W, H);
                const auto before = f;
                (c.d == 2 ? FixDefectsBayer8 : FixDefectsMono8)(1, &p, W, H, f.data(), nullptr);
                EXPECT_EQ(f[c.y * W + c.x], before[c.sy * W + c.sx]);
                expectOnlyChanged(before, f, c.y * W + c.x);
            } else {
                auto f = rampFrame<std::uint16_t>(W, H);
                const auto before = f;
                (c.d == 2 ? FixDefectsBayer16 : FixDefectsMono16)(1, &p, W, H, f.data(), nullptr);
                EXPECT_EQ(f[c.y * W + c.x], before[c.sy * W + c.sx]);
                expectOnlyChanged(before, f, c.y * W + c.x);
            }
        }
    }
}

TEST(DefectCorrection, InteriorPointTakesTheTruncatedMeanOfFourNeighbours)
{
    constexpr int W = 16, H = 12;
    std::vector<std::uint8_t> f(W * H, 0);
    // Same-colour neighbours at distance 2: 10 + 11 + 12 + 13 = 46, 46 >> 2 = 11.
    f[3 * W + 5] = 10;
    f[7 * W + 5] = 11;
    f[5 * W + 3] = 12;
    f[5 * W + 7] = 13;
    f[5 * W + 5] = 250;
    const DefectPoint p{5, 5, 1};
    FixDefectsBayer8(1, &p, W, H, f.data(), nullptr);
    EXPECT_EQ(f[5 * W + 5], 11);

    // Mono: distance 1.
    std::vector<std::uint16_t> m(W * H, 0);
    m[4 * W + 5] = 1000;
    m[6 * W + 5] = 1001;
    m[5 * W + 4] = 1002;
    m[5 * W + 6] = 1005;
    m[5 * W + 5] = 4095;
    FixDefectsMono16(1, &p, W, H, m.data(), nullptr);
    EXPECT_EQ(m[5 * W + 5], (1000 + 1001 + 1002 + 1005) >> 2);
}

TEST(DefectCorrection, AnInteriorFlagNeverReachesOutsideTheFrame)
{
    // A list prepared for a larger resolution: its "interior" points lie on this frame's edge or
    // outside it.
    constexpr int W = 8, H = 6;
    auto f = rampFrame<std::uint8_t>(W, H);
    const auto before = f;
    const DefectPoint pts[] = {{7, 3, 1}, {20, 3, 1}, {3, -1, 1}};
    FixDefectsBayer8(3, pts, W, H, f.data(), nullptr);
    EXPECT_EQ(f[3 * W + 7], before[3 * W + 5]);  // border rule instead of the mean
    expectOnlyChanged(before, f, 3 * W + 7);
}

TEST(DefectCorrection, WindowSkipsOutsidePointsAndUsesItsOwnEdges)
{
    // Full resolution 400 x 300; the frame holds the window (100, 50)-(300, 250).
    const FrameWindow win{100, 50, 300, 250};
    constexpr int W = 200, H = 200;
    const DefectPoint outside[] = {{300, 60, 1}, {150, 250, 1}, {99, 60, 1}, {150, 49, 1}};
    for (bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "mono" : "bayer");
        auto f = rampFrame<std::uint8_t>(W, H);
        const auto before = f;
        (mono ? FixDefectsMono8 : FixDefectsBayer8)(4, outside, 400, 300, f.data(), &win);
        EXPECT_EQ(f, before);

        // (100, 60) is the window's column 0, row 10; its interior flag describes the full frame.
        const DefectPoint edge{100, 60, 1};
        (mono ? FixDefectsMono8 : FixDefectsBayer8)(1, &edge, 400, 300, f.data(), &win);
        EXPECT_EQ(f[10 * W + 0], before[10 * W + (mono ? 1 : 2)]);
        expectOnlyChanged(before, f, 10 * W);
    }
}

TEST(DefectCorrection, PointsAreCorrectedInListOrder)
{
    constexpr int W = 16, H = 12;
    auto f = rampFrame<std::uint8_t>(W, H);
    const auto before = f;
    // The second point's right neighbour is the first point, already corrected.
    const DefectPoint pts[] = {{3, 0, 0}, {1, 0, 0}};
    FixDefectsBayer8(2, pts, W, H, f.data(), nullptr);
    EXPECT_EQ(f[3], before[3 + W * 2]);
    EXPECT_EQ(f[1], f[3]);
}

TEST(DefectCorrection, Packed422ReplacesOnlyInteriorPointBytes)
{
    constexpr int W = 8, H = 4;
    std::vector<std::uint8_t> f(W * 2 * H);
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>(i * 5 + 1);
    const auto before = f;
    const int stride = W * 2;
    const DefectPoint pts[] = {{3, 1, 1}, {2, 2, 1}, {5, 2, 0}};
    FixDefectsPacked422(3, pts, W, H, f.data());
    // Odd x: mean of the bytes above and below.
    EXPECT_EQ(f[1 * stride + 6], (before[0 * stride + 6] + before[2 * stride + 6]) >> 1);
    // Even x: the bytes two before and after, and above and below.
    EXPECT_EQ(f[2 * stride + 4],
              (before[2 * stride + 2] + before[2 * stride + 6] + before[1 * stride + 4] + before[3 * stride + 4]) >> 2);
    // Interior 0: untouched.
    EXPECT_EQ(f[2 * stride + 10], before[2 * stride + 10]);
}

TEST(DefectCorrection, DispatchFollowsFormatAndSwitches)
{
    constexpr int W = 16, H = 12;
    const DefectPoint p{5, 5, 1};
    struct Case {
        std::uint8_t format;
        bool corrected;
    };
    const Case cases[] = {{PF_RAW8, true},  {PF_RAW12, true}, {PF_FMT9, true},
                          {PF_Y411, false}, {PF_Y444, false}, {PF_RGB888, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        StageSetup setup;
        setup.width = W;
        setup.height = H;
        setup.pixelFormat = c.format;
        StageRig rig(setup);
        auto pl = makeStagePipeline<Pipeline8>(rig);
        ASSERT_TRUE(pl);
        auto f = rampFrame<std::uint8_t>(W, H);
        f[5 * W + 5] = 0;  // an outlier: the ramp's neighbours average to its own value
        const auto before = f;
        DefectCorrect8(*pl, 1, &p, W, H, f.data(), nullptr);
        EXPECT_EQ(f != before, c.corrected);
    }

    StageRig rig(StageSetup{.width = W, .height = H});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);
    pl->hotPixels = {6, 6};
    auto f = rampFrame<std::uint8_t>(W, H);
    f[5 * W + 5] = 0;
    f[6 * W + 6] = 255;
    const auto before = f;
    // Defect bit clear: neither the map nor the hot pixels change anything.
    pl->settings.flags &= ~pl_flags::kDefectCorrection;
    DefectCorrect8(*pl, 1, &p, W, H, f.data(), nullptr);
    FixHotPixels8(W, H, f.data(), *pl);
    EXPECT_EQ(f, before);
    // The process switch off ("DisableDefect"): likewise.
    pl->settings.flags |= pl_flags::kDefectCorrection;
    g_defectEnable = false;
    DefectCorrect8(*pl, 1, &p, W, H, f.data(), nullptr);
    FixHotPixels8(W, H, f.data(), *pl);
    g_defectEnable = true;
    EXPECT_EQ(f, before);
    // Both on: both apply.
    DefectCorrect8(*pl, 1, &p, W, H, f.data(), nullptr);
    FixHotPixels8(W, H, f.data(), *pl);
    EXPECT_NE(f[5 * W + 5], before[5 * W + 5]);
    EXPECT_NE(f[6 * W + 6], before[6 * W + 6]);
}

TEST(DefectCorrection, HotPixelsOutsideTheFrameAreSkipped)
{
    // A list from a larger frame: positions near or beyond this frame's edges are not applied.
    constexpr int W = 16, H = 12;
    StageRig rig(StageSetup{.width = 64, .height = 48});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);
    pl->hotPixels = {40, 5, 5, 30, 14, 5, 5, 10, 6, 6};
    auto f = rampFrame<std::uint8_t>(W, H);
    for (int i : {5 * W + 40, 5 * W + 14, 10 * W + 5, 6 * W + 6})  // where unchecked writes would land
        f[i] = 255;
    const auto before = f;
    FixHotPixels8(W, H, f.data(), *pl);
    // Only (6, 6) is at least two pixels inside.
    const std::uint32_t mean = (before[4 * W + 6] + before[8 * W + 6] + before[6 * W + 4] + before[6 * W + 8]) >> 2;
    EXPECT_EQ(f[6 * W + 6], mean);
    expectOnlyChanged(before, f, 6 * W + 6);
}

TEST(DefectCorrection, HotPixelsOnInterleavedRgb)
{
    // 5 pixels of 3 bytes: rows of 15 bytes padded to 16.
    constexpr int W = 5, H = 4, N = 3, Stride = 16;
    StageRig rig(StageSetup{.pixelFormat = PF_RGB888, .width = W, .height = H});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);
    pl->hotPixels = {2, 1, 0, 2};  // (0, 2) lies on the edge: skipped
    std::vector<std::uint8_t> f(Stride * H);
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>(i * 3 + 7);
    for (int c = 0; c < N; ++c)
        f[1 * Stride + 2 * N + c] = 255;
    const auto before = f;
    FixHotPixelsRgb(W, H, f.data(), *pl);
    for (int c = 0; c < N; ++c) {
        const int at = 1 * Stride + 2 * N + c;
        EXPECT_EQ(f[at], (before[at - Stride] + before[at + Stride] + before[at - N] + before[at + N]) >> 2);
        EXPECT_NE(f[at], 255);
    }
    EXPECT_EQ(f[2 * Stride], before[2 * Stride]);
    EXPECT_EQ(f[Stride - 1], before[Stride - 1]);  // padding
}

}  // namespace
}  // namespace halvec
