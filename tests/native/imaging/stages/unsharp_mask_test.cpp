/*
 * Checks sharpening on whole frames and the Gaussian blur beneath it. The frame tests build a
 * pipeline from a StageRig, set amount, radius and threshold through PL_SetUSM, choose the scalar
 * or vector path with UseSimd, and run UnsharpMask in place on a padded buffer. They compare the
 * result with the input, with hand-computed samples or with the other path. The last two tests
 * call GaussianKernel and GaussianBlurGrey directly, without a pipeline.
 */
#include "imaging/unsharp_mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "stage_fixture.h"

namespace halvec {
namespace {

using test::makeStagePipeline;
using test::rowSamples;
using test::StageRig;
using test::StageSetup;

// amount in percent, radius, threshold, as the USM setting packs them.
std::uint32_t usm(std::uint32_t amount, std::uint32_t radius, std::uint32_t threshold)
{
    // The fields are not masked, so amount must stay below 65536 and radius and threshold below
    // 256, or one spills into the next. For example, usm(100, 1, 0) is 0x00010064.
    return amount | radius << 16 | threshold << 24;
}

// A grey image with a vertical step edge between columns edge - 1 and edge.
template <typename S>
std::vector<S> stepEdge(int w, int h, int n, int edge, S low, S high)
{
    // Row padding keeps this initial 0, since the loops below write only the w * n image samples
    // of a row.
    std::vector<S> f(rowSamples<S>(w, n) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c)
                f[y * rowSamples<S>(w, n) + x * n + c] = x < edge ? low : high;
    return f;
}

TEST(UnsharpMask, StrengthZeroFlatFramesAndHighThresholdsChangeNothing)
{
    // Nine pixels of three samples make 27 bytes, padded to 28. The random frame fills the padding
    // byte too, so the whole-buffer comparison also shows that padding is preserved.
    constexpr int W = 9, H = 7;
    StageRig rig(StageSetup{.width = W, .height = H});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);
    std::mt19937 rng(5);
    std::vector<std::uint8_t> random(rowSamples<std::uint8_t>(W, 3) * H);
    for (auto& s : random)
        s = static_cast<std::uint8_t>(rng());
    struct Case {
        const char* what;
        std::uint32_t setting;
        std::vector<std::uint8_t> frame;
    };
    const Case cases[] = {
        {"strength 0", usm(0, 2, 0), random},
        {"a flat frame", usm(500, 3, 0), std::vector<std::uint8_t>(random.size(), 77)},
        {"threshold 255: no difference exceeds it", usm(500, 2, 255), random},
    };
    for (const Case& c : cases)
        for (std::uint8_t simd : {0, 1}) {
            SCOPED_TRACE(c.what);
            ASSERT_EQ(PL_SetUSM(pl.get(), c.setting), S_OK);
            pl->UseSimd = simd;
            auto f = c.frame;
            UnsharpMask(*pl, f.data(), W, H);
            EXPECT_EQ(f, c.frame);
        }
}

TEST(UnsharpMask, SharpensAStepEdgeByHandComputedAmounts)
{
    // Radius 1 (taps 1/4, 1/2, 1/4), amount 100 (k = 128, the full difference). Beside the edge
    // 50 | 200 the blur is 87.5 + 0.5 -> 88 and 162.5 + 0.5 -> 163, so the samples become
    // 50 - 38 = 12 and 200 + 37 = 237; everything else is flat and stays.
    constexpr int W = 8, H = 3;
    for (bool grey : {true, false})
        for (std::uint8_t simd : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << (grey ? "grey" : "colour") << " simd " << int(simd));
            StageRig rig(StageSetup{.mono = grey,
                                    .outputFormat = grey ? std::uint32_t{OF_GREY8} : std::uint32_t{OF_RGB24},
                                    .width = W,
                                    .height = H});
            auto pl = makeStagePipeline<Pipeline8>(rig);
            ASSERT_TRUE(pl);
            ASSERT_EQ(PL_SetUSM(pl.get(), usm(100, 1, 0)), S_OK);
            pl->UseSimd = simd;
            // Taken from the pipeline so that the same loops serve one-sample grey and
            // three-sample colour frames.
            const int n = pl->OutChannels;
            auto f = stepEdge<std::uint8_t>(W, H, n, 4, 50, 200);
            UnsharpMask(*pl, f.data(), W, H);
            const std::size_t stride = rowSamples<std::uint8_t>(W, n);
            const int expect[W] = {50, 50, 50, 12, 237, 200, 200, 200};
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    for (int c = 0; c < n; ++c)
                        ASSERT_EQ(f[y * stride + x * n + c], expect[x]) << x << "," << y << "," << c;
        }
}

TEST(UnsharpMask, ResultsClampAtTheDepthInsteadOfWrapping)
{
    // 12 bits, amount 500: the overshoot beside 0 | 4095 far exceeds both ends.
    constexpr int W = 10, H = 2;
    StageRig rig(StageSetup{.wide = true, .width = W, .height = H});
    auto pl = makeStagePipeline<Pipeline16>(rig);
    ASSERT_TRUE(pl);
    // The expected upper end, 4095, holds only at 12 bits, so the test stops here if the pipeline
    // runs at another depth.
    ASSERT_EQ(pl->bitdepth, 12);
    ASSERT_EQ(PL_SetUSM(pl.get(), usm(500, 2, 0)), S_OK);
    for (std::uint8_t simd : {0, 1}) {
        pl->UseSimd = simd;
        // Both sides already sit at the ends of the range and sharpening pushes the samples near
        // the edge beyond them. Clamping therefore gives back the input step, while wrapping would
        // leave other values beside the edge.
        auto f = stepEdge<std::uint16_t>(W, H, 3, 5, 0, 4095);
        UnsharpMask(*pl, f.data(), W, H);
        for (int x = 0; x < W; ++x) {
            EXPECT_EQ(f[x * 3], x < 5 ? 0 : 4095) << x;
        }
    }
}

TEST(UnsharpMask, FourSampleFramesKeepTheirFourthSampleInEveryForm)
{
    // Four-sample rows need no padding. At 37 pixels a row has 148 bytes, which is a multiple of
    // neither 16 nor 32, so the vector path also meets an incomplete last block.
    constexpr int W = 37, H = 9;
    StageRig rig(StageSetup{.outputFormat = OF_RGB32, .width = W, .height = H});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);
    ASSERT_EQ(PL_SetUSM(pl.get(), usm(250, 2, 3)), S_OK);
    std::mt19937 rng(9);
    std::vector<std::uint8_t> frame(W * 4 * H);
    for (auto& s : frame)
        s = static_cast<std::uint8_t>(rng());
    // Both paths start from their own copy because UnsharpMask overwrites its input.
    auto scalar = frame, vector = frame;
    pl->UseSimd = 0;
    UnsharpMask(*pl, scalar.data(), W, H);
    pl->UseSimd = 1;
    UnsharpMask(*pl, vector.data(), W, H);
    EXPECT_EQ(vector, scalar);
    for (int p = 0; p < W * H; ++p)
        ASSERT_EQ(scalar[p * 4 + 3], frame[p * 4 + 3]) << p;
    // Without this check a mask that did nothing would pass the two comparisons above.
    EXPECT_NE(scalar, frame);
}

TEST(UnsharpMask, KernelsAreTheFixedOnesOrTheSampledGaussian)
{
    double w[21];
    GaussianKernel(w, 3);
    EXPECT_EQ((std::vector<double>(w, w + 3)), (std::vector<double>{0.25, 0.5, 0.25}));
    // Seven taps are the widest fixed kernel checked here: 9/32 in the centre and 1/32 at the
    // ends, both exact in binary, so no rounding enters the comparison.
    GaussianKernel(w, 7);
    EXPECT_DOUBLE_EQ(w[3], 0.28125);
    EXPECT_DOUBLE_EQ(w[0], 0.03125);
    // K = 9: sigma = (4 - 1) x 0.3 + 0.8 = 1.7.
    GaussianKernel(w, 9);
    double e[9], sum = 0;
    // Stores the weight and adds it to the sum in one expression. The unary minus applies to the
    // first factor only, so the exponent is the negative square of the distance from the centre
    // tap, 4.
    for (int i = 0; i < 9; ++i)
        sum += e[i] = std::exp(-(i - 4) * (i - 4) / (2 * 1.7 * 1.7));
    // Dividing by the sum makes the taps add up to 1. The tolerance allows for rounding that
    // differs with the order of operations.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(w[i], e[i] / sum, 1e-15) << i;
}

TEST(UnsharpMask, NarrowFramesBlurWithRenormalisedTaps)
{
    // Two pixels, five taps: x = 0 sees 0 x 3/8 + 100 x 1/4 over 5/8 = 40; x = 1 sees
    // 0 x 1/4 + 100 x 3/8 over 5/8 = 60.
    std::vector<std::uint8_t> src = {0, 100, 0xAA, 0xBB}, dst(4), work(4);
    // The last three arguments are width, height and tap count. Taps that fall outside the image
    // are dropped and the rest divided by their sum, so x = 0 gives 25 / 0.625 = 40.
    GaussianBlurGrey(src.data(), dst.data(), work.data(), 1, 2, 1, 5);
    EXPECT_EQ(dst, (std::vector<std::uint8_t>{40, 60, 0xAA, 0xBB}));  // padding as the source
    // The same down a column of two rows (rows of one sample padded to four).
    std::vector<std::uint8_t> col = {0, 1, 2, 3, 100, 5, 6, 7}, cdst(8), cwork(8);
    // The padding bytes differ from the image samples, so a vertical pass that took them for
    // pixels would miss 40 and 60.
    GaussianBlurGrey(col.data(), cdst.data(), cwork.data(), 1, 1, 2, 5);
    EXPECT_EQ(cdst[0], 40);
    EXPECT_EQ(cdst[4], 60);
}

}  // namespace
}  // namespace halvec
