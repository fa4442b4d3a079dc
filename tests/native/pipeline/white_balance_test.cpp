// Colour temperature, gains, and the one-shot white and black balance measurements.

#include "pipeline/white_balance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pl_fixture.h"

namespace halvec {
namespace {

using test::makePipeline;
using test::PlRig;
using test::PlSetup;

// CIE daylight illuminants (CIE 15): correlated temperature, x, y.
TEST(ColorTemperature, DaylightLocusMatchesCieIlluminants)
{
    struct Illuminant {
        double t, x, y;
    } d[] = {
        {5003, 0.3457, 0.3585},  // D50
        {5503, 0.3324, 0.3474},  // D55
        {6504, 0.3127, 0.3290},  // D65
        {7504, 0.2990, 0.3149},  // D75
    };
    // DaylightY is fed the x just computed, not the one in the table, so the second check covers
    // the whole path from temperature to chromaticity.
    for (const Illuminant& i : d) {
        const double x = DaylightX(i.t);
        EXPECT_NEAR(x, i.x, 5e-4) << i.t;
        EXPECT_NEAR(DaylightY(x), i.y, 5e-4) << i.t;
    }
    // D65 is the sRGB white: all three channels equal.
    const PlRgb w = TempToRgb(6504);
    EXPECT_NEAR(w.r, 1, 2e-3);
    EXPECT_NEAR(w.g, 1, 2e-3);
    EXPECT_NEAR(w.b, 1, 2e-3);
    // Hotter daylight is bluer: red over blue falls steadily from 4000 K to 15000 K.
    double last = 1e9;
    // `last` starts far above any real ratio, so the 4000 K step passes and each later one must be
    // strictly lower than the one 250 K before it. The strongest channel is also held at exactly 1
    // at every step: TempToRgb gives ratios between channels, not brightness.
    for (double t = 4000; t <= 15000; t += 250) {
        const PlRgb c = TempToRgb(t);
        EXPECT_LT(c.r / c.b, last) << t;
        last = c.r / c.b;
        EXPECT_DOUBLE_EQ(std::max({c.r, c.g, c.b}), 1.0);
    }
}

TEST(ColorTemperature, GainsFromTemperatureAndTint)
{
    // Gains are in units of 1/256, and the smallest of the three is 256 in each row, so no channel
    // is attenuated. At 3200 K red stays at 256 and blue rises to 1396 / 256 = 5.45; at 10000 K
    // blue stays and red rises to 435 / 256 = 1.70. Tint 1000 is neutral: with it, 6503 K gives
    // three equal gains.
    struct Case {
        int t, tint;
        std::int32_t r, g, b;
    } cases[] = {
        {6503, 1000, 256, 256, 256},  {6504, 1000, 256, 256, 256},    {3200, 1000, 256, 490, 1396},
        {10000, 1000, 435, 355, 256}, {2000, 1000, 256, 1014, 11267},
    };
    for (const Case& c : cases) {
        std::int32_t g[3];
        TempTintToGain(c.t, c.tint, g);
        EXPECT_EQ(g[0], c.r) << c.t;
        EXPECT_EQ(g[1], c.g) << c.t;
        EXPECT_EQ(g[2], c.b) << c.t;
    }
    // The inverse is pinned to exact results, which need not be the round numbers the gains came
    // from: 3200 K with tint 1000 gives {256, 490, 1396}, and those whole-number gains lead back
    // to 3202 and 998. Equal gains of 300 give the neutral 6503 and 1000, so ratios decide, not
    // size.
    struct Back {
        std::int32_t g[3];
        int t, tint;
    } back[] = {
        {{256, 490, 1396}, 3202, 998},
        {{435, 355, 256}, 9982, 1000},
        {{300, 300, 300}, 6503, 1000},
    };
    for (const Back& b : back) {
        // Zero is no expected result, so an output left unwritten fails below.
        int t = 0, tint = 0;
        EXPECT_TRUE(GainToTempTint(b.g, t, tint));
        EXPECT_EQ(t, b.t);
        EXPECT_EQ(tint, b.tint);
    }
}

TEST(ColorTemperature, GainsAndTemperatureInvertEachOther)
{
    // Gains are integers, so an exact return cannot be demanded. The margin grows with the value:
    // 25 K at 2500 K and 140 K at 14000 K, and for tint 10 at 500 and 23 at 1800.
    for (int t = 2500; t <= 14000; t += 1150)
        for (int tint : {500, 1000, 1800}) {
            std::int32_t g[3];
            TempTintToGain(t, tint, g);
            int t2 = 0, tint2 = 0;
            EXPECT_TRUE(GainToTempTint(g, t2, tint2));
            EXPECT_NEAR(t2, t, std::max(15.0, 0.01 * t)) << t << " " << tint;
            EXPECT_NEAR(tint2, tint, 0.01 * tint + 5) << t << " " << tint;
        }
}

// A Bayer frame whose colours sit at the cells of the order's geometry (first row / second
// row), rows counted in the buffer. Rows of the buffer's first half hold `other`.
std::vector<std::uint8_t> bayerFrame(int order, int w, int h, int r, int g, int b, int other)
{
    // Indexed by the Bayer order, then by the parity of row and column, so the constants passed as
    // `order` must have the values of these rows. Parity counts from the top of the buffer,
    // although image row 0 is the buffer's last row.
    const char* rows[4][2] = {{"GR", "BG"}, {"RG", "GB"}, {"BG", "GR"}, {"GB", "RG"}};
    std::vector<std::uint8_t> f(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const char c = rows[order][y & 1][x & 1];
            // The split at h / 2 exposes a wrong row direction: a measurement taken from the upper
            // half sees the flat value `other` instead of the colours.
            f[y * w + x] = static_cast<std::uint8_t>(y < h / 2 ? other : (c == 'R' ? r : c == 'G' ? g : b));
        }
    return f;
}

TEST(OneShotWhiteBalance, GreyWorldGainsForEveryBayerOrder)
{
    for (int order = 0; order < 4; ++order)
        for (bool bgr : {true, false}) {
            PlSetup setup;
            setup.bayer = static_cast<std::uint8_t>(order);
            setup.bgr = bgr;
            setup.width = 16;
            setup.height = 16;
            PlRig rig(setup);
            // With bTempTint off the result is kept as three channel gains under the WBGain keys,
            // in place of a temperature and tint.
            rig.cfg->bTempTint = false;
            auto pl = makePipeline<Pipeline8>(rig.params);
            // Image rows 0..7 are the buffer's last rows: only they carry the test colours.
            pl->awbRectPx = {0, 0, 16, 8};
            // The upper half is 255 in every colour, so reading the rectangle without the vertical
            // flip would find equal means and give 128 for all three gains.
            const auto f = bayerFrame(order, 16, 16, 100, 200, 50, 255);
            // The means 100, 200 and 50 are each brought to green: 256 * 200 / 100 = 512 for red,
            // 256 for green, 256 * 200 / 50 = 1024 for blue. The largest then becomes 128, a
            // factor of 1/8.
            WhiteBalanceInit(pl.get(), f.data(), nullptr, 1);
            // Gains 512, 256, 1024 scaled to the largest: 64, 32, 128.
            EXPECT_EQ(pl->wbGain[0], 64) << order << bgr;
            EXPECT_EQ(pl->wbGain[1], 32) << order << bgr;
            EXPECT_EQ(pl->wbGain[2], 128) << order << bgr;
            // The stored user value is the gain minus 128, so 64 becomes -64 and the largest gain
            // becomes 0. The default of 99 lies within the range asked for and equals no expected
            // value, so a key that was never written shows.
            EXPECT_EQ(rig.cfg->get_int("WBGainR", 99, -127, 127), -64);
            EXPECT_EQ(rig.cfg->get_int("WBGainG", 99, -127, 127), -96);
            EXPECT_EQ(rig.cfg->get_int("WBGainB", 99, -127, 127), 0);
        }
}

TEST(OneShotWhiteBalance, TemperatureModeStoresTemperatureAndTint)
{
    PlSetup setup;
    setup.width = setup.height = 16;
    PlRig rig(setup);
    auto pl = makePipeline<Pipeline8>(rig.params);
    pl->awbRectPx = {0, 0, 16, 16};
    // Reddish grey card: gains ask for more blue, so the temperature found lies below D65.
    const auto f = bayerFrame(BAYER_RGGB, 16, 16, 180, 150, 110, 0);
    std::vector<std::uint8_t> all(f);
    // bayerFrame colours just the lower half, but this rectangle spans all 16 rows. The copy
    // shifts by 8 rows, an even number, which keeps each colour on its own cell; an odd shift
    // would swap the two Bayer rows.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            all[y * 16 + x] = all[(y + 8) * 16 + x];
    WhiteBalanceInit(pl.get(), all.data(), nullptr, 1);
    const int t = pl->settings.WhiteBalanceTemp, tint = pl->settings.WhiteBalanceTint;
    EXPECT_GE(t, 2000);
    EXPECT_LT(t, 6503);
    EXPECT_GE(tint, 200);
    EXPECT_LE(tint, 2500);
    // The defaults of 0 lie below both lower bounds checked above, so equality proves that the
    // measured values were written to the config.
    EXPECT_EQ(rig.cfg->get_int("WhiteBalanceTemp", 0, 0, 20000), t);
    EXPECT_EQ(rig.cfg->get_int("WhiteBalanceTint", 0, 0, 5000), tint);
    EXPECT_LT(pl->wbGain[0], pl->wbGain[2]);  // red is cut against blue
}

TEST(OneShotWhiteBalance, DegenerateMeasurementsGiveNeutralGains)
{
    PlSetup setup;
    setup.width = setup.height = 16;
    PlRig rig(setup);
    rig.cfg->bTempTint = false;
    auto pl = makePipeline<Pipeline8>(rig.params);
    // Right and bottom of a rectangle are exclusive, so the third case is one row high: image row
    // 3 is buffer row 15 - 3 = 12, and a single Bayer row holds green with either red or blue, not
    // both. A colour without signal has no finite gain, so the whole measurement falls back to
    // neutral.
    struct Case {
        const char* what;
        int r, g, b;
        PlRect rc;
    } cases[] = {
        {"no blue signal", 100, 200, 0, {0, 0, 16, 8}},
        {"no red signal", 0, 200, 50, {0, 0, 16, 8}},
        {"one row holds only two colours", 100, 200, 50, {0, 3, 16, 4}},
        {"no green signal", 100, 0, 50, {0, 0, 16, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from a value other than 128 proves that the neutral gain is written and not
        // just left over.
        pl->wbGain[0] = 10;
        pl->awbRectPx = c.rc;
        const auto f = bayerFrame(BAYER_RGGB, 16, 16, c.r, c.g, c.b, 0);
        WhiteBalanceInit(pl.get(), f.data(), nullptr, 1);
        EXPECT_EQ(pl->wbGain[0], 128);
        EXPECT_EQ(pl->wbGain[1], 128);
        EXPECT_EQ(pl->wbGain[2], 128);
    }
    // A ratio that would scale a gain to 0 (user -128) stops at the legal 1 (user -127).
    const std::int32_t extreme[3] = {1, 256, 1024};
    // Scaling the largest gain to 128 turns red into 1 * 128 / 1024 = 0.125, which is 0 as an
    // integer.
    WbApply(pl.get(), extreme);
    EXPECT_EQ(pl->wbGain[0], 1);
    // The lower limit is -128 here, one below the legal minimum, so the read itself would admit a
    // stored -128.
    EXPECT_EQ(rig.cfg->get_int("WBGainR", 0, -128, 127), -127);
    EXPECT_EQ(pl->readTables().tables().wbActive, 1);
}

TEST(OneShotWhiteBalance, RectangleOutsideTheRoiLeavesTheBalance)
{
    PlSetup setup;
    setup.width = setup.height = 16;
    PlRig rig(setup);
    rig.cfg->bTempTint = false;
    auto pl = makePipeline<Pipeline8>(rig.params);
    pl->awbRectPx = {2, 2, 12, 12};
    pl->wbGain[0] = 77;
    const PlRect roi{4, 4, 12, 12};
    const auto f = bayerFrame(BAYER_RGGB, 8, 8, 100, 200, 50, 100);
    // The rectangle starts at 2, 2 but the ROI at 4, 4, so it is only partly covered. That is
    // enough to skip the measurement: the gain stays 77 and does not become the neutral 128 of a
    // degenerate one.
    WhiteBalanceInit(pl.get(), f.data(), &roi, 1);
    EXPECT_EQ(pl->wbGain[0], 77);
    // Inside the ROI the rectangle moves into ROI coordinates.
    pl->awbRectPx = {4, 8, 12, 12};  // ROI rows 4..7 = buffer rows 0..3
    // Less the ROI origin the rectangle is {0, 4, 8, 8}, and the vertical flip puts ROI rows 4 to
    // 7 at buffer rows 3 to 0. The lower half is white, so a missed flip would give 128 for red,
    // not 64. The copy below shifts by 4 rows, which keeps the Bayer parity.
    auto g = bayerFrame(BAYER_RGGB, 8, 8, 255, 255, 255, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            g[y * 8 + x] = bayerFrame(BAYER_RGGB, 8, 8, 100, 200, 50, 100)[(y + 4) * 8 + x];
    WhiteBalanceInit(pl.get(), g.data(), &roi, 1);
    EXPECT_EQ(pl->wbGain[0], 64);
    EXPECT_EQ(pl->wbGain[2], 128);
}

TEST(OneShotBlackBalance, ChannelMeansBecomeOffsets)
{
    PlSetup setup;
    setup.width = setup.height = 16;
    setup.bayer = BAYER_GRBG;
    PlRig rig(setup);
    auto pl = makePipeline<Pipeline8>(rig.params);
    pl->abbRectPx = {0, 0, 16, 8};
    const auto f = bayerFrame(BAYER_GRBG, 16, 16, 10, 20, 30, 99);
    BlackBalanceInit(pl.get(), f.data(), nullptr, 1);
    // Offsets are the plain channel means, in the order red, green, blue whatever the Bayer order.
    // A value of 99 would come from the wrong half of the buffer.
    EXPECT_EQ(pl->settings.blackOffset[0], 10);
    EXPECT_EQ(pl->settings.blackOffset[1], 20);
    EXPECT_EQ(pl->settings.blackOffset[2], 30);

    PlSetup mono;
    mono.mono = true;
    mono.wideFormat = PF_RAW14;
    mono.width = mono.height = 10;
    PlRig rigMono(mono);
    auto p8 = makePipeline<Pipeline8>(rigMono.params);
    auto p16 = makePipeline<Pipeline16>(rigMono.params);
    p8->abbRectPx = p16->abbRectPx = {0, 0, 10, 10};
    std::vector<std::uint8_t> dark8(100);
    std::vector<std::uint16_t> dark16(100);
    // No sample equals the mean, so picking a single pixel cannot pass: (11 + 13) / 2 = 12 and
    // (190 + 210) / 2 = 200.
    for (int i = 0; i < 100; ++i) {
        dark8[i] = static_cast<std::uint8_t>(i % 2 ? 11 : 13);  // mean 12
        dark16[i] = static_cast<std::uint16_t>(i % 2 ? 190 : 210);
    }
    BlackBalanceInitMono(p8.get(), dark8.data(), nullptr, 1);
    BlackBalanceInitMono(p16.get(), dark16.data(), nullptr, 1);
    // A mono frame has one mean, which goes into all three offsets. The 16-bit result stays in the
    // units of its samples: 200 is not reduced to an 8-bit range.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(p8->settings.blackOffset[c], 12);
        EXPECT_EQ(p16->settings.blackOffset[c], 200);
    }
}

}  // namespace
}  // namespace halvec
