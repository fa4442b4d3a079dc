// Tone, ACES, colour, level-range and white-balance tables.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "pipeline/color_tables.h"
#include "pipeline/tone_curve.h"
#include "pl_fixture.h"

namespace halvec {
namespace {

using test::makePipeline;
using test::PlRig;
using test::PlSetup;

// Allocates 2^depth entries, one per code value, so `t.back()` is the output for full-scale input.
// Depth 8 also comes through here, giving 256 values held in 16-bit entries.
std::vector<std::uint16_t> tone16(int depth, int con, int bri, int gmm)
{
    std::vector<std::uint16_t> t(std::size_t{1} << depth);
    CalcToneCurveLut(t.data(), static_cast<std::uint8_t>(depth), con, bri, gmm, nullptr);
    return t;
}

TEST(ToneTable, NeutralSettingsGiveTheIdentityAtEveryDepth)
{
    std::uint8_t t8[256];
    CalcToneCurveLut(t8, 0, 0, 100, nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(t8[i], i);
    for (int depth : {10, 12, 14, 16}) {
        const auto t = tone16(depth, 0, 0, 100);
        for (std::size_t i = 0; i < t.size(); ++i)
            ASSERT_EQ(t[i], i) << depth;
    }
}

TEST(ToneTable, WorkedEightBitPoints)
{
    std::uint8_t t[256];
    // Brightness 64 doubles (255 / 127 - 1 + 1 = 2.008 per step) until it saturates at 127.
    CalcToneCurveLut(t, 0, 64, 100, nullptr);
    // Results are truncated, not rounded: 1 x 2.008 gives 2, and 64 x 2.008 = 128.5 gives 128.
    EXPECT_EQ(t[1], 2);
    EXPECT_EQ(t[64], 128);
    for (int i = 127; i < 256; ++i)
        EXPECT_EQ(t[i], 255) << i;
    // Brightness -64 halves (roughly): 255 - 128 = 127.
    CalcToneCurveLut(t, 0, -64, 100, nullptr);
    EXPECT_EQ(t[255], 127);
    EXPECT_EQ(t[1], 1);  // 1 - 128 / 255 rounds toward zero
    // Contrast 100 shifts by (i - 12800) / 255: black up to 50, 255 lands on 205.
    CalcToneCurveLut(t, 100, 0, 100, nullptr);
    for (int i = 0; i <= 50; ++i)
        EXPECT_EQ(t[i], 0) << i;
    // The first input above the black range: 51 + (51 - 12800) / 255 = 1.004, which truncates to
    // 1. At the top, 255 - 49.2 = 205.8 becomes 205.
    EXPECT_EQ(t[51], 1);
    EXPECT_EQ(t[255], 205);
    // Gamma 50 is a square root: sqrt(64 / 255) x 255 = 127.75.
    CalcToneCurveLut(t, 0, 0, 50, nullptr);
    EXPECT_EQ(t[64], 127);
    EXPECT_EQ(t[255], 255);
}

TEST(ToneTable, EveryLegalSettingIsMonotonicAndInRange)
{
    for (int depth : {8, 12, 16})
        for (int con : {-100, -30, 0, 60, 100})
            for (int bri : {-64, -10, 0, 25, 64})
                for (int gmm : {20, 100, 180}) {
                    const auto t = tone16(depth, con, bri, gmm);
                    // Equal neighbours are allowed, because strong brightness or contrast settings
                    // flatten whole stretches at black or at full scale.
                    for (std::size_t i = 1; i < t.size(); ++i)
                        ASSERT_LE(t[i - 1], t[i]) << depth << " " << con << " " << bri << " " << gmm << " " << i;
                    // The loop has shown that no entry exceeds the last one, so this single check
                    // bounds the whole table. The entries are unsigned, so there is no lower bound
                    // to check.
                    ASSERT_LE(t.back(), (1u << depth) - 1);
                }
    // Gamma 180 at 12 bits is the power law itself.
    const auto t = tone16(12, 0, 0, 180);
    // The cast drops the fraction just as the table does: input 100 gives (100 / 4095)^1.8 x 4095
    // = 5.13, stored as 5.
    for (int i : {1, 100, 2048, 4000})
        EXPECT_EQ(t[i], static_cast<std::uint16_t>(std::pow(i / 4095.0, 1.8) * 4095)) << i;
}

TEST(ToneTable, PipelineRebuildsItOnContrastAndGamma)
{
    PlRig rig;
    auto pl = makePipeline<Pipeline8>(rig.params);
    EXPECT_EQ(PL_SetContrastGamma(pl.get(), 0, 50), S_OK);
    EXPECT_EQ(pl->readTables().tables().tone[64], 127);
    EXPECT_EQ(PL_SetHSB(pl.get(), 0, 128, 64), S_OK);  // brightness also rebuilds the tone table
    std::uint8_t expected[256];
    // Gamma stays at 50 from the earlier call, so this comparison also fails if a brightness
    // change rebuilds the table with gamma reset to neutral.
    CalcToneCurveLut(expected, 0, 64, 50, nullptr);
    EXPECT_EQ(std::memcmp(pl->readTables().tables().tone, expected, 256), 0);
}

TEST(AcesCurve, WorkedPointsAndShape)
{
    std::uint8_t t[256];
    GenerateACESCurve(0.5, 1, 1, t);
    const std::uint8_t head[8] = {1, 2, 4, 6, 9, 12, 15, 18};
    const std::uint8_t mid[8] = {193, 194, 194, 195, 196, 197, 197, 198};
    // Two windows of the curve are pinned, entries 0 to 7 and 120 to 127. Entry 0 is 1 rather than
    // 0, which is the floor that the 12-bit part below refers to.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(t[i], head[i]) << i;
        EXPECT_EQ(t[120 + i], mid[i]) << 120 + i;
    }
    EXPECT_EQ(t[255], 255);
    for (int i = 1; i < 256; ++i)
        EXPECT_LE(t[i - 1], t[i]) << i;
    // At 12 bits the floor is the same display step: 4095 / 255 = 16.06.
    std::vector<std::uint16_t> w(4096);
    GenerateACESCurve(0.5, 1, 1, 12, w.data());
    EXPECT_EQ(w[0], 16);
    EXPECT_EQ(w[4095], 4095);
    for (int i = 1; i < 4096; ++i)
        ASSERT_LE(w[i - 1], w[i]) << i;
}

// Textbook BT.601: rotate the (U, V) chroma plane by the hue and scale it by the saturation.
void bt601HueRotation(double hueDeg, double sat, double out[9])
{
    // The rows are Y, U = 0.492 (B - Y) and V = 0.877 (R - Y). The factors 0.886 and 0.701 are 1 -
    // 0.114 and 1 - 0.299, so U and V each sum to zero for a grey input.
    const double yuv[9] = {0.299,         0.587,         0.114,          -0.492 * 0.299, -0.492 * 0.587,
                           0.492 * 0.886, 0.877 * 0.701, -0.877 * 0.587, -0.877 * 0.114};
    // Inverse: R = Y + V / 0.877, B = Y + U / 0.492, G = (Y - 0.299 R - 0.114 B) / 0.587.
    const double inv[9] = {1, 0, 1 / 0.877, 1, -0.114 / (0.587 * 0.492), -0.299 / (0.587 * 0.877), 1, 1 / 0.492, 0};
    const double h = hueDeg * std::numbers::pi / 180;
    // The Y row and column are left alone, so hue and saturation never change the luma. With `sat`
    // 0 both chroma rows vanish and every output row becomes the luma weights.
    const double rot[9] = {1, 0, 0, 0, sat * std::cos(h), sat * std::sin(h), 0, -sat * std::sin(h), sat * std::cos(h)};
    double tmp[9] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                tmp[r * 3 + c] += rot[r * 3 + k] * yuv[k * 3 + c];
    // The full product is inv x rot x yuv, applied to an RGB column from right to left: convert,
    // rotate, convert back. `out` is cleared per element because the caller passes it
    // uninitialised.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            out[r * 3 + c] = 0;
            for (int k = 0; k < 3; ++k)
                out[r * 3 + c] += inv[r * 3 + k] * tmp[k * 3 + c];
        }
}

TEST(ColorTables, HueSaturationMatrixIsTheBt601HueRotation)
{
    // Covers both ends of the half-turn range as well as zero. Saturation 128 is the neutral
    // value, so 255 scales the chroma by about 1.99.
    for (int hue : {-180, -77, -30, 0, 45, 90, 180})
        for (int sat : {0, 64, 128, 200, 255}) {
            double h[9], ref[9];
            HueSaturationMatrix(hue, sat, h);
            bt601HueRotation(hue, sat / 128.0, ref);
            for (int k = 0; k < 9; ++k)
                EXPECT_NEAR(h[k], ref[k], 2e-5) << hue << " " << sat << " " << k;
        }
}

TEST(ColorTables, NeutralSettingsGiveTheIdentityProducts)
{
    PlRig rig;
    auto pl = makePipeline<Pipeline8>(rig.params);
    const auto& t = pl->readTables().tables();
    // There is one table per matrix element, indexed row x 3 + column, then by the input value. `k
    // % 4 == 0` picks the diagonal 0, 4 and 8. A coefficient of 1.0 is stored as 16384, so input
    // 255 gives 4177920.
    for (int k = 0; k < 9; ++k)
        for (int j : {0, 1, 100, 255})
            EXPECT_EQ(t.color[k][j], k % 4 == 0 ? 16384 * j : 0) << k << " " << j;
}

TEST(ColorTables, WideTablesHoldFullSixteenBitProducts)
{
    // Saturation 255 at hue -77 with a strong colour matrix: single products and their sums pass
    // 32 bits at 16-bit depth.
    PlRig rig;
    auto pl = makePipeline<Pipeline16>(rig.params);
    // The lookups at index 65535 below are only valid when the tables cover 16 bits.
    ASSERT_EQ(pl->bitdepth, 16);
    // Each row sums to 1, so this matrix alone leaves greys unchanged while its large diagonal
    // drives up the products.
    const double m[9] = {1.8, -0.5, -0.3, -0.2, 1.5, -0.3, -0.1, -0.6, 1.7};
    ASSERT_EQ(PlSetColorMatrix(pl.get(), m), S_OK);
    ASSERT_EQ(PL_SetHSB(pl.get(), -77, 255, 0), S_OK);
    const auto& t = pl->readTables().tables();
    double h[9];
    HueSaturationMatrix(-77, 255, h);
    bool beyond32 = false;
    for (int r = 0; r < 3; ++r) {
        std::int64_t sum = 0;
        for (int c = 0; c < 3; ++c) {
            // Element (r, c) of h x m: the colour matrix acts on the pixel first, then the hue and
            // saturation matrix. Swapping the order would give different coefficients.
            const double p = h[r * 3] * m[c] + h[r * 3 + 1] * m[3 + c] + h[r * 3 + 2] * m[6 + c];
            const std::int64_t q = static_cast<std::int64_t>(p * 16384);
            // Truncation can land one step apart when the same product is computed with slightly
            // different floating-point rounding, hence the tolerance of 1.
            EXPECT_NEAR(t.colorCoef[r * 3 + c], q, 1);
            // The `LL` suffix matters: with 32-bit arithmetic the product would overflow once a
            // coefficient passes 32768, that is a gain of 2.0.
            EXPECT_EQ(t.color[r * 3 + c][65535], 65535LL * t.colorCoef[r * 3 + c]);
            sum += std::llabs(t.color[r * 3 + c][65535]);
        }
        beyond32 = beyond32 || sum > std::numeric_limits<std::int32_t>::max();
    }
    // Guards the choice of settings: if no row exceeded the 32-bit limit, the checks above would
    // pass without exercising wide sums.
    EXPECT_TRUE(beyond32);
}

TEST(LevelRangeTables, WorkedPointsAndChannelOrder)
{
    for (bool bgr : {true, false}) {
        PlSetup setup;
        setup.bgr = bgr;
        PlRig rig(setup);
        auto pl = makePipeline<Pipeline8>(rig.params);
        // Entries 0 to 2 follow the output byte order and entry 3 is grey. The tables are instead
        // stored grey, red, green, blue, so flipping `bgr` swaps which stored table receives the
        // 16..235 range.
        const std::uint8_t low[4] = {16, 0, 0, 10}, high[4] = {235, 255, 128, 20};
        ASSERT_EQ(PlSetLevelRange(pl.get(), low, high), S_OK);
        const auto& t = pl->readTables().tables();
        const auto* redTable = t.level[1];
        const auto* blueTable = t.level[3];
        // Channel 0 is output byte 0: blue in BGR order, red in RGB order.
        const auto* ch0 = bgr ? blueTable : redTable;
        const auto* ch2 = bgr ? redTable : blueTable;
        EXPECT_EQ(ch0[16], 0);
        EXPECT_EQ(ch0[235], 255);
        EXPECT_EQ(ch0[100], 97);  // 84 x 255 / 219
        EXPECT_EQ(ch2[64], 127);  // 64 x 255 / 128
        // Inputs above the high level clamp: 200 is past 128, so the output stays at 255.
        EXPECT_EQ(ch2[200], 255);
        EXPECT_EQ(t.level[2][77], 77);   // 0..255 is the identity
        EXPECT_EQ(t.level[0][15], 127);  // grey from channel 3: 5 x 255 / 10
    }
    // At 12 bits the levels scale by 16.
    PlSetup setup;
    setup.wideFormat = PF_RAW12;
    PlRig rig(setup);
    auto pl = makePipeline<Pipeline16>(rig.params);
    const std::uint8_t low[4] = {16, 16, 16, 16}, high[4] = {235, 235, 235, 235};
    ASSERT_EQ(PlSetLevelRange(pl.get(), low, high), S_OK);
    const auto& t = pl->readTables().tables();
    EXPECT_EQ(t.level[1][256], 0);
    // 235 x 16 = 3760 maps to 4080, not 4095, because the output limit of 255 is scaled by 16 too.
    // Full-scale input still reaches 4095, as the next check shows.
    EXPECT_EQ(t.level[1][235 * 16], 255 * 16);
    EXPECT_EQ(t.level[1][4095], 4095);
}

TEST(WhiteBalanceTables, SmallestGainIsTheIdentity)
{
    PlRig rig;
    auto pl = makePipeline<Pipeline8>(rig.params);
    // With equal gains on all channels the tables would change nothing, and the pipeline reports
    // this as `wbActive` 0.
    EXPECT_EQ(pl->readTables().tables().wbActive, 0);
    // Writing the fields directly changes no table; `UpdateWbLut` has to follow. Gains are
    // relative to the smallest, so 256, 256, 512 become 1, 1 and 2.
    pl->wbGain[0] = pl->wbGain[1] = 256;
    pl->wbGain[2] = 512;
    UpdateWbLut(pl.get());
    {
        // The reference is confined to this block and fetched again after the next update. The
        // tables are double-buffered, so one taken earlier need not show the new contents.
        const auto& t = pl->readTables().tables();
        EXPECT_EQ(t.wbActive, 1);
        for (int i : {0, 1, 100, 127, 128, 255}) {
            EXPECT_EQ(t.wb[0][i], i);
            EXPECT_EQ(t.wb[1][i], i);
            // Input 127 gives 254, while 128 would give 256 and is clamped to 255.
            EXPECT_EQ(t.wb[2][i], std::min(255, 2 * i));
        }
    }
    // Base gains combine with the user gains: a blue base gain of one half cancels blue's 2.
    const std::int32_t base[3] = {256, 256, 128};
    // Blue becomes 512 x 128 / 256 = 256, equal to red and green, so balancing switches itself off
    // again.
    ASSERT_EQ(PlSetBaseGain(pl.get(), base), S_OK);
    EXPECT_EQ(pl->readTables().tables().wbActive, 0);

    PlSetup setup;
    setup.wideFormat = PF_RAW12;
    PlRig rig16(setup);
    auto p16 = makePipeline<Pipeline16>(rig16.params);
    p16->wbGain[0] = 384;  // 1.5 against green and blue at 1.0
    UpdateWbLut(p16.get());
    const auto& t = p16->readTables().tables();
    EXPECT_EQ(t.wb[0][1000], 1500);
    // 3000 x 1.5 = 4500 is clamped to the 12-bit maximum.
    EXPECT_EQ(t.wb[0][3000], 4095);
    EXPECT_EQ(t.wb[1][3000], 3000);
}

}  // namespace
}  // namespace halvec

namespace halvec {
namespace {

// Models with an on-camera processor get the tables handed over (no shipped model has one).
TEST(IspHandOver, ToneWhiteBalanceAndMatrixReachTheCamera)
{
    // Filled in by the callbacks through `ctx`. It is declared before the rig and the pipeline, so
    // it is destroyed after them and the pointer stays valid for as long as they live.
    struct Seen {
        std::uint32_t gammaBits = 0;
        std::uint16_t gammaTop = 0;
        std::uint32_t wb[3] = {};
        double matrix[9] = {};
        int matrices = 0;
    } seen;
    PlSetup setup;
    setup.wideFormat = PF_RAW12;
    setup.extraFlags = pl_model::kIsp;
    setup.hasCurve = 1;
    PlRig rig(setup);
    rig.params.callbacks.ctx = &seen;
    rig.params.callbacks.onIspGamma = [](const void* t, std::uint32_t bits, void* c) {
        auto* s = static_cast<Seen*>(c);
        s->gammaBits = bits;
        // The element type depends on `bits`: above 8 the entries are 16-bit and the last one sits
        // at 2^bits - 1. An 8-bit table is not read and records 0.
        s->gammaTop = bits > 8 ? static_cast<const std::uint16_t*>(t)[(1u << bits) - 1] : 0;
    };
    rig.params.callbacks.onIspWb = [](std::uint32_t r, std::uint32_t g, std::uint32_t b, void* c) {
        auto* s = static_cast<Seen*>(c);
        s->wb[0] = r;
        s->wb[1] = g;
        s->wb[2] = b;
    };
    rig.params.callbacks.onIspMatrix = [](const double* m, void* c) {
        auto* s = static_cast<Seen*>(c);
        // Copies the nine values out, so the checks do not rely on the callback's pointer staying
        // valid after it returns.
        std::copy(m, m + 9, s->matrix);
        ++s->matrices;
    };
    // The callbacks must be in `params` by now, because creation itself hands over the first gamma
    // table, gains and matrix. The checks that follow make no other call first.
    auto pl = makePipeline<Pipeline8>(rig.params);
    // The 8-bit pipeline of a 12-bit camera hands over a 12-bit table with the ACES curve folded in.
    EXPECT_EQ(seen.gammaBits, 12u);
    EXPECT_EQ(seen.gammaTop, 4095);
    EXPECT_EQ(seen.wb[0], 256u);
    EXPECT_EQ(seen.matrices, 1);
    EXPECT_NEAR(seen.matrix[0], 1.0, 1e-4);
    pl->wbGain[0] = 512;
    UpdateWbLut(pl.get());
    EXPECT_EQ(seen.wb[0], 512u);  // red doubled against the smallest gain
    EXPECT_EQ(seen.wb[1], 256u);
    ASSERT_EQ(PL_SetHSB(pl.get(), 0, 0, 0), S_OK);  // saturation 0: every row the luma weights
    // With all three rows equal, the diagonal entries sample one column each and so read the red,
    // green and blue weights in turn.
    EXPECT_NEAR(seen.matrix[0], 0.299, 1e-4);
    EXPECT_NEAR(seen.matrix[4], 0.587, 1e-4);
    EXPECT_NEAR(seen.matrix[8], 0.114, 1e-4);
}

}  // namespace
}  // namespace halvec
