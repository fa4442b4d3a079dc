#include "imaging/vignetting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stage_fixture.h"

namespace halvec {
namespace {

using test::makeStagePipeline;
using test::rowSamples;
using test::StageRig;
using test::StageSetup;

TEST(Vignetting, TablesOfAFullHdImage)
{
    StageRig rig(StageSetup{.width = 1920, .height = 1080});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);
    pl->settings.vignetAmount = 60 * 0.6 * M_PI / 180;  // the interface's largest amount
    pl->settings.vignetMidPoint = 0.125;
    InitVignetTables(*pl);
    // D = sqrt(960^2 + 540^2) = 1101.45..., N = 1101: 1102 gains; the corner is at radius 1101.
    ASSERT_EQ(pl->vignetGain.size(), 1102u);
    EXPECT_EQ(pl->vignetRadius[0], 1101);
    EXPECT_EQ(pl->vignetRadius[540 * 1920 + 960], 0);
    // t = 0 up to r = 1101 x 0.125 = 137.625: gain exactly 1; then rising.
    for (int r = 0; r <= 137; ++r)
        ASSERT_EQ(pl->vignetGain[r], 1.0) << r;
    EXPECT_GT(pl->vignetGain[138], 1.0);
    for (int r = 139; r <= 1101; ++r)
        ASSERT_GT(pl->vignetGain[r], pl->vignetGain[r - 1]) << r;
    // The last entry: 1 / cos^4 of the full angle at (1101 - 137.625) / 1101 of the way.
    const double t = (1101 - 1101 * 0.125) / 1101 * pl->settings.vignetAmount;
    EXPECT_DOUBLE_EQ(pl->vignetGain[1101], 1 / std::pow(std::cos(t), 4));
    // A negative amount darkens: cos^4 below 1.
    pl->settings.vignetAmount = -pl->settings.vignetAmount;
    InitVignetTables(*pl);
    EXPECT_DOUBLE_EQ(pl->vignetGain[1101], std::pow(std::cos(t), 4));
}

TEST(Vignetting, GainScalesLumaAndKeepsColorDifferences)
{
    // One pixel at radius 0 with gain 2: every channel gains (2 - 1) x (0.299 x 255 + 18.63) =
    // 94.875, red clips.
    const std::int32_t radius[1] = {0};
    const double gain[2] = {2.0, 2.0};
    const VignetTable table{radius, gain, 1, 1};
    for (bool bgr : {true, false}) {
        StageRig rig(StageSetup{.width = 1, .height = 1, .bgr = bgr});
        auto pl = makeStagePipeline<Pipeline8>(rig);
        ASSERT_TRUE(pl);
        std::uint8_t px[4] = {0, 0, 0, 0x5A};
        px[bgr ? 2 : 0] = 255;
        ApplyVignet8(*pl, px, 1, 1, 0, 1, table);
        EXPECT_EQ(px[bgr ? 2 : 0], 255);
        EXPECT_EQ(px[1], 94);
        EXPECT_EQ(px[bgr ? 0 : 2], 94);
        EXPECT_EQ(px[3], 0x5A);  // row padding
    }
}

TEST(Vignetting, GainOneLeavesEverySampleAsItWas)
{
    // Amount 0 makes every gain 1; so does the central disc. Neither may shift a sample.
    constexpr int W = 21, H = 13;
    for (bool wide : {false, true}) {
        StageRig rig(StageSetup{.wide = wide, .width = W, .height = H});
        auto run = [&](auto pl, auto sample) {
            using S = decltype(sample);
            ASSERT_TRUE(pl);
            pl->settings.vignetAmount = 0;
            InitVignetTables(*pl);
            const std::size_t stride = rowSamples<S>(W, 3);
            std::vector<S> f(stride * H);
            for (std::size_t i = 0; i < f.size(); ++i)
                f[i] = static_cast<S>((i * 2654435761u >> 7) % (wide ? 4096 : 256));
            const auto before = f;
            if constexpr (sizeof(S) == 1)
                ApplyVignet8(*pl, f.data(), W, H, 0, H, VignetTableOf(*pl));
            else
                ApplyVignet16(*pl, f.data(), W, H, 0, H, VignetTableOf(*pl));
            EXPECT_EQ(f, before);
        };
        if (wide)
            run(makeStagePipeline<Pipeline16>(rig), std::uint16_t{});
        else
            run(makeStagePipeline<Pipeline8>(rig), std::uint8_t{});
    }
}

TEST(Vignetting, GreyFramesScaleEachSampleAlone)
{
    // 1-sample rows of 5 bytes padded to 8: each sample v becomes v + (k - 1)(v + 18.63).
    constexpr int W = 5, H = 2;
    StageRig rig(StageSetup{.mono = true, .outputFormat = OF_GREY8, .width = W, .height = H});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);
    ASSERT_EQ(pl->OutChannels, 1);
    std::vector<std::int32_t> radius(W * H, 1);
    radius[0] = 0;
    const std::size_t gains = VignetGainCount(W, H);
    std::vector<double> gain(gains, 2.0);
    gain[0] = 1.0;
    std::vector<std::uint8_t> f = {0, 100, 200, 50, 1, 0xEE, 0xEE, 0xEE, 10, 20, 30, 40, 250, 0xEE, 0xEE, 0xEE};
    ApplyVignet8(*pl, f.data(), W, H, 0, H, VignetTable{radius.data(), gain.data(), W, H});
    const std::vector<std::uint8_t> expect = {0,  218, 255, 118, 20,  0xEE, 0xEE, 0xEE,
                                              38, 58,  78,  98,  255, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(f, expect);
}

// A uniform grey frame through the pipeline's tables.
template <typename S>
std::vector<S> vignettedGrey(PipelineT<S>& pl, int w, int h, int firstRow, int rows, S value)
{
    std::vector<S> f(rowSamples<S>(w, 3) * rows, value);
    if constexpr (sizeof(S) == 1)
        ApplyVignet8(pl, f.data(), w, h, firstRow, rows, VignetTableOf(pl));
    else
        ApplyVignet16(pl, f.data(), w, h, firstRow, rows, VignetTableOf(pl));
    return f;
}

TEST(Vignetting, BrighteningRisesTowardsTheCornersSymmetrically)
{
    constexpr int W = 64, H = 48;
    StageRig rig(StageSetup{.wide = true, .width = W, .height = H});
    auto pl = makeStagePipeline<Pipeline16>(rig);
    ASSERT_TRUE(pl);
    pl->settings.vignetAmount = 0.6;
    pl->settings.vignetMidPoint = 0.0;
    InitVignetTables(*pl);
    const std::size_t stride = rowSamples<std::uint16_t>(W, 3);
    const auto f = vignettedGrey<std::uint16_t>(*pl, W, H, 0, H, 1000);
    auto at = [&](int x, int y) { return static_cast<int>(f[y * stride + x * 3 + 1]); };
    EXPECT_EQ(at(W / 2, H / 2), 1000);
    // Along the diagonal from the centre to the corner, never falling.
    for (int i = 1; i <= 24; ++i)
        ASSERT_GE(at(W / 2 - i, H / 2 - i), at(W / 2 - i + 1, H / 2 - i + 1)) << i;
    EXPECT_GT(at(0, 0), 1100);
    // Pixels at equal distance from the centre (W / 2, H / 2) get equal gains.
    EXPECT_EQ(at(W / 2 - 10, H / 2), at(W / 2 + 10, H / 2));
    EXPECT_EQ(at(W / 2, H / 2 - 10), at(W / 2, H / 2 + 10));
    EXPECT_EQ(at(W / 2 - 6, H / 2 - 8), at(W / 2 + 8, H / 2 + 6));

    // Two stripes give the same image as one pass.
    auto top = vignettedGrey<std::uint16_t>(*pl, W, H, 0, 20, 1000);
    const auto bottom = vignettedGrey<std::uint16_t>(*pl, W, H, 20, H - 20, 1000);
    top.insert(top.end(), bottom.begin(), bottom.end());
    EXPECT_EQ(top, f);
}

TEST(Vignetting, BinnedFramesReadTheTableAtTheirFullImagePosition)
{
    // Tables for 64 x 48; a frame binned by 2 is 32 x 24. Its centre keeps its value and its
    // corner gets the full image's corner gain.
    constexpr int W = 64, H = 48;
    StageRig rig(StageSetup{.width = W, .height = H});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);
    pl->settings.vignetAmount = 0.8;
    pl->settings.vignetMidPoint = 0.125;
    InitVignetTables(*pl);
    const auto full = vignettedGrey<std::uint8_t>(*pl, W, H, 0, H, 100);
    const auto binned = vignettedGrey<std::uint8_t>(*pl, W / 2, H / 2, 0, H / 2, 100);
    const std::size_t fs = rowSamples<std::uint8_t>(W, 3), bs = rowSamples<std::uint8_t>(W / 2, 3);
    EXPECT_EQ(binned[12 * bs + 16 * 3], 100);
    EXPECT_EQ(binned[0], full[0]);
    EXPECT_EQ(binned[23 * bs + 31 * 3], full[46 * fs + 62 * 3]);
    EXPECT_GT(binned[0], 100);
}

}  // namespace
}  // namespace halvec
