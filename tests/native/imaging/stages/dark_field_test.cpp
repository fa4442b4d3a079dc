#include "imaging/dark_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "imaging/defect_correction.h"
#include "stage_fixture.h"

namespace halvec {
namespace {

using test::makeStagePipeline;
using test::StageRig;
using test::StageSetup;

using Positions = std::set<std::pair<int, int>>;

Positions listed(const PipelineHead& pl)
{
    Positions p;
    for (std::size_t i = 0; i + 1 < pl.hotPixels.size(); i += 2)
        p.insert({pl.hotPixels[i], pl.hotPixels[i + 1]});
    return p;
}

template <typename S>
void capture(PipelineT<S>& pl, const std::vector<S>& f, int w, int h)
{
    if constexpr (sizeof(S) == 1)
        CaptureDfc8(pl, f.data(), w, h);
    else
        CaptureDfc16(pl, f.data(), w, h);
}

TEST(DarkField, DarkFrameWithHotPixelsSubtractsToTheSceneAndHotPixelsAreRepaired)
{
    constexpr int W = 32, H = 24;
    // Hot pixels of each colour of the RGGB mosaic (red, green, green, blue, blue), well inside
    // and apart, so that no repair reads another hot pixel.
    const Positions hot = {{6, 6}, {11, 6}, {10, 9}, {21, 15}, {25, 17}};
    struct Case {
        const char* what;
        bool wide;
        bool mono;
        int pedestal, hotLevel, max;
    };
    // The 12-bit pedestal of 64 is 37.6 in weighted green units: a hot-pixel test on the 8-bit
    // scale would list nearly every pixel.
    const Case cases[] = {{"8-bit colour", false, false, 4, 250, 255},
                          {"12-bit colour", true, false, 64, 3000, 4095},
                          {"8-bit mono", false, true, 4, 250, 255},
                          {"12-bit mono", true, true, 200, 3000, 4095}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StageRig rig(StageSetup{.mono = c.mono, .wide = c.wide, .width = W, .height = H});
        auto run = [&](auto pl, auto sample) {
            using S = decltype(sample);
            ASSERT_TRUE(pl);
            std::vector<S> dark(W * H, static_cast<S>(c.pedestal));
            for (auto [x, y] : hot)
                dark[y * W + x] = static_cast<S>(c.hotLevel);
            ASSERT_EQ(PL_SetDfcStatus(pl.get(), 0xFF000002u), S_OK);
            ASSERT_EQ(DfcCaptureStart(pl.get()), S_OK);
            capture(*pl, dark, W, H);
            capture(*pl, dark, W, H);
            EXPECT_EQ(rig.events.dfc, 2);
            ASSERT_TRUE(pl->dfcValid);
            EXPECT_EQ(listed(*pl), hot);
            EXPECT_EQ(pl->hotPixels.size(), 2 * hot.size());

            // A scene linear in x and y: the mean of a pixel's four neighbours is its own value.
            const int scale = c.max / 255;
            std::vector<S> scene(W * H), light(W * H);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    scene[y * W + x] = static_cast<S>(scale * (60 + 2 * x + 2 * y));
                    light[y * W + x] = static_cast<S>(std::min(scene[y * W + x] + dark[y * W + x], c.max));
                }
            for (bool simd : {false, true}) {
                auto g = light;
                if constexpr (sizeof(S) == 1) {
                    SubtractDark8(W, H, g.data(), pl->dfcDark.get(), simd);
                    FixHotPixels8(W, H, g.data(), *pl);
                } else {
                    SubtractDark16(W, H, g.data(), pl->dfcDark.get(), simd);
                    FixHotPixels16(W, H, g.data(), *pl);
                }
                EXPECT_EQ(g, scene);
            }
        };
        if (c.wide)
            run(makeStagePipeline<Pipeline16>(rig), std::uint16_t{});
        else
            run(makeStagePipeline<Pipeline8>(rig), std::uint8_t{});
    }
}

TEST(DarkField, AveragesTruncateAndSubtractionStopsAtZero)
{
    StageRig rig(StageSetup{.width = 8, .height = 6});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);
    ASSERT_EQ(PL_SetDfcStatus(pl.get(), 0xFF000003u), S_OK);
    ASSERT_EQ(DfcCaptureStart(pl.get()), S_OK);
    for (std::uint8_t v : {10, 11, 13})
        capture(*pl, std::vector<std::uint8_t>(48, v), 8, 6);
    ASSERT_TRUE(pl->dfcValid);
    EXPECT_EQ(pl->dfcDark[0], 11);  // 34 / 3
    EXPECT_EQ(pl->dfcDark[47], 11);

    // Saturating subtraction; the frame 4 bytes past a vector boundary makes the vector form
    // decline, and both give the rule's result.
    std::vector<std::uint8_t> buf(4 + 48);
    std::uint8_t* frame = buf.data() + 4;
    std::vector<std::uint8_t> dark(48, 9);
    for (int i = 0; i < 48; ++i)
        frame[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 5 : i % 3 == 1 ? 9 : 200);
    SubtractDark8(48, 1, frame, dark.data(), true);
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ(frame[i], i % 3 == 2 ? 191 : 0) << i;
}

TEST(DarkField, BrightFramesAndBordersListNothing)
{
    {
        // Weighted mean above 64 (250 x 0.3967 x 60 x 44 / (64 x 48) = 85.2): valid dark frame,
        // no hot pixels.
        StageRig rig(StageSetup{.width = 64, .height = 48});
        auto pl = makeStagePipeline<Pipeline8>(rig);
        ASSERT_TRUE(pl);
        std::vector<std::uint8_t> bright(64 * 48, 250);
        ASSERT_EQ(DfcCaptureStart(pl.get()), S_OK);
        capture(*pl, bright, 64, 48);
        EXPECT_TRUE(pl->dfcValid);
        EXPECT_TRUE(pl->hotPixels.empty());
    }
    constexpr int W = 16, H = 12;
    StageRig rig(StageSetup{.width = W, .height = H});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);

    // Hot pixels in the two outermost rows and columns are never listed.
    std::vector<std::uint8_t> dark(W * H, 2);
    for (auto [x, y] : {std::pair{1, 5}, {0, 0}, {W - 2, 6}, {7, H - 1}, {8, 1}})
        dark[y * W + x] = 250;
    dark[6 * W + 6] = 250;
    ASSERT_EQ(DfcCaptureStart(pl.get()), S_OK);
    capture(*pl, dark, W, H);
    EXPECT_EQ(listed(*pl), (Positions{{6, 6}}));

    // A second capture of the same scene lists it again.
    ASSERT_EQ(DfcCaptureStart(pl.get()), S_OK);
    capture(*pl, dark, W, H);
    EXPECT_EQ(pl->hotPixels, (std::vector<std::uint16_t>{6, 6, 6, 6}));
}

TEST(DarkField, HotPixelListBelongsToTheGeometryItWasFoundIn)
{
    StageRig rig(StageSetup{.width = 32, .height = 24});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);
    std::vector<std::uint8_t> full(32 * 24, 2);
    full[20 * 32 + 28] = 250;
    full[6 * 32 + 6] = 250;
    ASSERT_EQ(DfcCaptureStart(pl.get()), S_OK);
    capture(*pl, full, 32, 24);
    ASSERT_EQ(listed(*pl), (Positions{{28, 20}, {6, 6}}));

    // The full-frame list is not applied to a frame of an ROI, not even where a position fits.
    std::vector<std::uint8_t> roi(16 * 12);
    for (int i = 0; i < 16 * 12; ++i)
        roi[i] = static_cast<std::uint8_t>(i);
    const auto before = roi;
    FixHotPixels8(16, 12, roi.data(), *pl);
    EXPECT_EQ(roi, before);

    // A capture at the ROI's size replaces the list instead of adding to it.
    std::vector<std::uint8_t> roiDark(16 * 12, 2);
    roiDark[5 * 16 + 4] = 250;
    ASSERT_EQ(PL_SetDfcStatus(pl.get(), 0xFFFFFFFFu), S_OK);
    ASSERT_EQ(DfcCaptureStart(pl.get()), S_OK);
    capture(*pl, roiDark, 16, 12);
    EXPECT_EQ(listed(*pl), (Positions{{4, 5}}));
}

TEST(DarkField, ClearingOrRecountingDuringACaptureKeepsTheAverageSound)
{
    constexpr int W = 8, H = 6;
    StageRig rig(StageSetup{.width = W, .height = H});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);
    const std::vector<std::uint8_t> f(W * H, 200);

    // Cleared mid-capture (as every ROI change does): the capture stops; later frames add nothing.
    ASSERT_EQ(PL_SetDfcStatus(pl.get(), 0xFF000003u), S_OK);
    ASSERT_EQ(DfcCaptureStart(pl.get()), S_OK);
    capture(*pl, f, W, H);
    ASSERT_EQ(PL_SetDfcStatus(pl.get(), 0xFFFFFFFFu), S_OK);
    capture(*pl, f, W, H);
    EXPECT_FALSE(pl->dfcCapturing);
    EXPECT_FALSE(pl->dfcValid);

    // A frame count of 0 while capturing ends the capture with the frames taken.
    ASSERT_EQ(DfcCaptureStart(pl.get()), S_OK);
    pl->dfcFrames = 0;
    capture(*pl, f, W, H);
    EXPECT_FALSE(pl->dfcCapturing);
    ASSERT_TRUE(pl->dfcValid);
    EXPECT_EQ(pl->dfcDark[0], 200);

    // Lowered below the frames already taken: 4 frames of 200 average to 200 (4 x 200 / 2 would
    // wrap the 8-bit sample).
    ASSERT_EQ(PL_SetDfcStatus(pl.get(), 0xFF000005u), S_OK);
    ASSERT_EQ(DfcCaptureStart(pl.get()), S_OK);
    for (int i = 0; i < 3; ++i)
        capture(*pl, f, W, H);
    ASSERT_EQ(PL_SetDfcStatus(pl.get(), 0xFF000002u), S_OK);
    capture(*pl, f, W, H);
    EXPECT_FALSE(pl->dfcCapturing);
    EXPECT_EQ(pl->dfcDark[0], 200);
    EXPECT_EQ(pl->dfcDark[W * H - 1], 200);
}

TEST(DarkField, RgbInputCaptureAveragesPlanesWithoutHotPixels)
{
    constexpr int W = 5, H = 3, N = 4, Stride = 20;
    for (bool bgr : {true, false}) {
        SCOPED_TRACE(bgr ? "BGR" : "RGB");
        StageRig rig(
            StageSetup{.pixelFormat = PF_RGB888, .outputFormat = OF_RGB32, .width = W, .height = H, .bgr = bgr});
        auto pl = makeStagePipeline<Pipeline8>(rig);
        ASSERT_TRUE(pl);
        const int redByte = bgr ? 2 : 0;
        std::vector<std::uint8_t> f(Stride * H, 0);
        for (int p = 0; p < W * H; ++p) {
            std::uint8_t* px = &f[(p / W) * Stride + (p % W) * N];
            px[redByte] = 30;
            px[1] = 20;
            px[2 - redByte] = 10;
            px[3] = 99;
        }
        f[1 * Stride + 2 * N + redByte] = 250;  // a hot red pixel
        ASSERT_EQ(DfcCaptureStart(pl.get()), S_OK);
        CaptureDfcBmp(*pl, f.data(), W, H);
        ASSERT_TRUE(pl->dfcValid);
        EXPECT_TRUE(pl->hotPixels.empty());
        EXPECT_EQ(pl->dfcDarkR[0], 30);
        EXPECT_EQ(pl->dfcDarkR[1 * W + 2], 250);
        EXPECT_EQ(pl->dfcDarkG[0], 20);
        EXPECT_EQ(pl->dfcDarkB[0], 10);
        SubtractDarkBmp(*pl, f.data(), W, H);
        for (int p = 0; p < W * H; ++p) {
            const std::uint8_t* px = &f[(p / W) * Stride + (p % W) * N];
            ASSERT_EQ(px[0] | px[1] | px[2], 0) << p;
            ASSERT_EQ(px[3], 99) << p;  // the fourth sample is no colour
        }
    }
}

}  // namespace
}  // namespace halvec
