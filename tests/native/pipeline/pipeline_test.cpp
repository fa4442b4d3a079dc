// The pipeline object: its fixed settings layout, creation, the sanitising of stored blocks and
// the PL_ setters' argument rules.

#include "pipeline/pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "pl_fixture.h"

namespace halvec {
namespace {

using test::makePipeline;
using test::PlRig;
using test::PlSetup;

// The explicit template argument at each call sets how many bytes are written, so it has to match
// the width of the field at that offset. Copying bytes avoids writing through a pointer of another
// type.
template <typename T>
void poke(std::uint8_t* block, std::size_t offset, T v)
{
    std::memcpy(block + offset, &v, sizeof v);
}

// A block written byte by byte at the documented offsets comes back field by field.
TEST(PipelineLayout, BlockWrittenByOffsetsReadsBackByField)
{
    // Starts as zeros, so bytes that no poke touches have a known value. The block has to be at
    // least as large as PlSettings, because sizeof saved bytes are copied out of it below.
    alignas(8) std::uint8_t block[160] = {};
    poke<std::uint8_t>(block, 0, 0x04);
    // The values lie inside the ranges that pipeline creation accepts, for example a target of 150
    // below the limit of 220. A mismatch further down therefore points to the layout and not to
    // clamping.
    poke<std::uint8_t>(block, 1, 150);
    poke<std::uint16_t>(block, 2, 321);
    poke<std::int32_t>(block, 4, 1);
    poke<std::uint32_t>(block, 8, 123456);
    poke<std::int32_t>(block, 12, -45);
    poke<std::int32_t>(block, 16, 200);
    poke<std::int32_t>(block, 20, -12);
    poke<std::int32_t>(block, 24, 33);
    poke<std::int32_t>(block, 28, 150);
    poke<std::uint8_t>(block, 34, 3);
    poke<std::uint8_t>(block, 35, 2);
    poke<std::uint8_t>(block, 36, 2);
    poke<std::int32_t>(block, 40, 4500);
    poke<std::int32_t>(block, 44, 1100);
    // Each of the four entries gets its own value. Checking the last ones, 10 + 3 = 13 and 240 - 3
    // = 237, also shows that the entries lie one byte apart.
    for (int c = 0; c < 4; ++c) {
        poke<std::uint8_t>(block, 48 + c, static_cast<std::uint8_t>(10 + c));
        poke<std::uint8_t>(block, 52 + c, static_cast<std::uint8_t>(240 - c));
    }
    // Left, top, right and bottom in ten-millionths of the frame, so 1000000 is a tenth of the
    // width.
    const std::int32_t rect[4] = {1000000, 2000000, 8000000, 9000000};
    for (int k = 0; k < 4; ++k) {
        poke<std::int32_t>(block, 56 + 4 * k, rect[k]);
        poke<std::int32_t>(block, 72 + 4 * k, rect[k]);
        poke<std::int32_t>(block, 120 + 4 * k, rect[k]);
    }
    poke<double>(block, 96, -12.5);
    poke<double>(block, 104, 0.2);
    poke<std::uint8_t>(block, 112, 1);
    // 0x1100 is the flag value a new pipeline has by default. The sharpening strength, here 100,
    // sits above it from bit 20 on.
    poke<std::uint32_t>(block, 116, 0x1100u | (100u << 20));
    poke<std::uint16_t>(block, 136, 7);
    poke<std::uint16_t>(block, 138, 8);
    poke<std::uint16_t>(block, 140, 9);
    poke<std::uint8_t>(block, 144, 3);
    poke<std::int32_t>(block, 152, 9);

    PlSettings saved;
    std::memcpy(&saved, block, sizeof saved);
    PlRig rig;
    rig.params.saved = &saved;
    auto pl = makePipeline<Pipeline8>(rig.params);
    ASSERT_TRUE(pl);
    const PlSettings& s = pl->settings;
    EXPECT_EQ(s.pipelineMode, 0x04);
    EXPECT_EQ(s.AutoExposureTarget, 150);
    EXPECT_EQ(s.ExposureAGain, 321);
    EXPECT_EQ(s.ExposureTime, 123456u);
    EXPECT_EQ(pl->curTime, 123456u);
    EXPECT_EQ(s.Hue, -45);
    EXPECT_EQ(s.Saturation, 200);
    EXPECT_EQ(s.Brightness, -12);
    EXPECT_EQ(s.Contrast, 33);
    EXPECT_EQ(s.Gamma, 150);
    EXPECT_EQ(s.VideoDemosaic, 3);
    EXPECT_EQ(s.StillDemosaic, 2);
    EXPECT_EQ(s.MirrorDirection, 2);
    EXPECT_EQ(s.WhiteBalanceTemp, 4500);
    EXPECT_EQ(s.WhiteBalanceTint, 1100);
    EXPECT_EQ(s.LevelRangeLow[3], 13);
    EXPECT_EQ(s.LevelRangeHigh[3], 237);
    EXPECT_EQ(s.ABBRect[2], 8000000);
    EXPECT_EQ(s.vignetAmount, -12.5);
    EXPECT_EQ(s.vignetMidPoint, 0.2);
    EXPECT_EQ(s.HZ50, 1);
    EXPECT_EQ(s.flags, 0x1100u | (100u << 20));
    EXPECT_EQ(s.blackOffset[2], 9);
    EXPECT_EQ(s.AePolicy, 3);
    EXPECT_EQ(s.AeThreshold, 9);
    // The pixel rectangle of 1e6..8e6 of 64 columns is 6..51 (rounded to nearest).
    EXPECT_EQ(pl->aeRectPx.left, 6);
    EXPECT_EQ(pl->aeRectPx.right, 51);
}

// The CFA table follows from the cell geometry of each Bayer order; the FourCC names the cells
// (0,0), (0,1), (1,0), (1,1) with the column first.
TEST(PipelineLayout, CfaChannelFollowsBayerGeometry)
{
    // Indexed by order, then row, then column within the 2 x 2 cell. Reading order 0 down the
    // columns gives G, B, then R, G, which is GBRG.
    const char* rows[4][2] = {{"GR", "BG"}, {"RG", "GB"}, {"BG", "GR"}, {"GB", "RG"}};
    const char* fourcc[4] = {"GBRG", "RGGB", "BGGR", "GRBG"};
    for (bool bgr : {true, false}) {
        std::uint8_t t[4][4];
        PlBuildCfaChannel(t, bgr);
        for (int o = 0; o < 4; ++o) {
            std::string name;
            for (int x = 0; x < 2; ++x)
                for (int y = 0; y < 2; ++y) {
                    const char color = rows[o][y][x];
                    name += color;
                    // Green is channel 1 in both layouts. With bgr set, red is 2 and blue is 0;
                    // without it they change places.
                    const int expected = color == 'G' ? 1 : ((color == 'R') == bgr ? 2 : 0);
                    // The table is stored column first: the cell at x = 1, y = 0 has index 2, not
                    // 1.
                    EXPECT_EQ(t[o][x * 2 + y], expected) << "order " << o << " bgr " << bgr << " x " << x << " y " << y;
                }
            EXPECT_EQ(name, fourcc[o]);
        }
    }
}

// One empty side is enough to be refused, and negative sizes are treated the same way. The result
// is a null pointer for both sample widths, so callers have to test for it.
TEST(PipelineNew, EmptySizeGivesNoPipeline)
{
    for (auto [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-1, -1}}) {
        PlRig rig;
        rig.params.width = w;
        rig.params.height = h;
        EXPECT_EQ(PL_New<Pipeline8>(rig.params), nullptr);
        EXPECT_EQ(PL_New<Pipeline16>(rig.params), nullptr);
    }
}

// Both sample widths are built from the same parameters: the narrow one stays at 8 bits while the
// wide one takes its depth from the format, with PF_FMT10 giving 12. A model default sets a flag
// if the model has the feature and the default is not 0: defaultCG 1 sets bit 6, 2 sets bit 9, and
// defaultLowNoise 1 sets bit 14.
TEST(PipelineNew, DepthsChannelsAndModelDefaults)
{
    struct Case {
        int wide;
        std::uint32_t out;
        std::uint64_t flags;
        std::uint8_t defaultCG, defaultLowNoise;
        int depth16, channels;
        std::uint32_t flagsWanted;
    } cases[] = {
        {PF_RAW16, OF_RGB24, 0, 0, 0, 16, 3, 0x1100},
        {PF_RAW12, OF_RGB32, pl_model::kCg, 2, 0, 12, 4, 0x1100 | (1u << 9)},
        {PF_RAW14, OF_GREY8, pl_model::kCg | pl_model::kLowNoise, 1, 1, 14, 1, 0x1100 | (1u << 6) | (1u << 14)},
        {PF_FMT10, OF_RGB64, pl_model::kLowNoise, 0, 0, 12, 4, 0x1100},
    };
    for (const Case& c : cases) {
        PlSetup setup;
        setup.wideFormat = c.wide;
        setup.extraFlags = c.flags;
        PlRig rig(setup);
        rig.params.outputFormat = c.out;
        rig.params.modelFacts.defaultCG = c.defaultCG;
        rig.params.modelFacts.defaultLowNoise = c.defaultLowNoise;
        auto p8 = makePipeline<Pipeline8>(rig.params);
        auto p16 = makePipeline<Pipeline16>(rig.params);
        ASSERT_TRUE(p8 && p16);
        EXPECT_EQ(p8->bitdepth, 8);
        EXPECT_EQ(p16->bitdepth, c.depth16);
        EXPECT_EQ(p16->modelDepth, c.depth16);
        EXPECT_EQ(p8->OutChannels, c.channels);
        EXPECT_EQ(p8->settings.flags, c.flagsWanted);
        EXPECT_EQ(p8->UseIpp, 0);  // no imaging kit in this build
    }
}

TEST(PipelineNew, MiddleFifthRectangles)
{
    PlSetup setup;
    setup.width = 103;
    setup.height = 51;
    PlRig rig(setup);
    auto pl = makePipeline<Pipeline8>(rig.params);
    // 2 x 103 / 5 = 41, + 103 / 5 = 61; rows 20 .. 30. The stored fractions 0.4 / 0.6 map to the same.
    EXPECT_EQ(pl->aeRectPx.left, 41);
    EXPECT_EQ(pl->aeRectPx.right, 62);  // the default fractions round 61.8 up
    EXPECT_EQ(pl->abbRectPx.top, 20);
    // 0.6 x 51 = 30.6 rounds up to 31, whereas the top edge, 0.4 x 51 = 20.4, rounds down to 20.
    EXPECT_EQ(pl->abbRectPx.bottom, 31);
}

// One damaged block and the state expected after creation. The function pointers accept lambdas
// without captures, so a case has to work from its argument alone.
struct SanitiseCase {
    const char* what;
    bool mono;
    void (*edit)(PlSettings&);
    void (*check)(const PipelineHead&);
};

// Gives a legal block to start from, so that each case differs from it just by its own edits. It
// is returned by value, because the pipeline and its rig end with this function.
PlSettings defaultsOf(bool mono)
{
    PlSetup setup;
    setup.mono = mono;
    PlRig rig(setup);
    auto pl = makePipeline<Pipeline8>(rig.params);
    return pl->settings;
}

TEST(PipelineNew, StoredBlockIsSanitised)
{
    const SanitiseCase cases[] = {
        {"mono pins the colour fields", true,
         [](PlSettings& s) {
             // Hue 90 and Saturation 10 would be legal on a colour camera. The mono model
             // overrides them with the neutral values 0 and 128 and turns MonochromeEnable back
             // on.
             s.Hue = 90;
             s.Saturation = 10;
             s.MonochromeEnable = 0;
         },
         [](const PipelineHead& p) {
             EXPECT_EQ(p.settings.Hue, 0);
             EXPECT_EQ(p.settings.Saturation, 128);
             EXPECT_EQ(p.settings.MonochromeEnable, 1);
         }},
        {"empty ABB rectangle becomes the middle, AE and AWB stay", false,
         [](PlSettings& s) {
             // Equal left and right edges make a rectangle of zero width. For ABB it is replaced
             // by the middle fifth, 0.4 to 0.6 of the width; the same values in AERect are kept as
             // they are.
             s.ABBRect[0] = s.ABBRect[2] = 5000000;
             s.AERect[0] = s.AERect[2] = 5000000;
         },
         [](const PipelineHead& p) {
             EXPECT_EQ(p.settings.ABBRect[0], 4000000);
             EXPECT_EQ(p.settings.ABBRect[2], 6000000);
             EXPECT_EQ(p.settings.AERect[0], 5000000);
             EXPECT_EQ(p.settings.AERect[2], 5000000);
         }},
        {"ranges are clamped", false,
         [](PlSettings& s) {
             // Each value lies outside its range and lands on the nearer limit, such as Gamma 5 on
             // 20 and WhiteBalanceTint 9000 on 2500. A stored block is corrected here, where the
             // setters refuse some of the same values with E_INVALIDARG.
             s.Hue = 400;
             s.Saturation = -3;
             s.Brightness = 99;
             s.Contrast = -300;
             s.Gamma = 5;
             s.AutoExposureTarget = 250;
             s.WhiteBalanceTemp = 100;
             s.WhiteBalanceTint = 9000;
         },
         [](const PipelineHead& p) {
             EXPECT_EQ(p.settings.Hue, 180);
             EXPECT_EQ(p.settings.Saturation, 0);
             EXPECT_EQ(p.settings.Brightness, 64);
             EXPECT_EQ(p.settings.Contrast, -100);
             EXPECT_EQ(p.settings.Gamma, 20);
             EXPECT_EQ(p.settings.AutoExposureTarget, 220);
             EXPECT_EQ(p.settings.WhiteBalanceTemp, 2000);
             EXPECT_EQ(p.settings.WhiteBalanceTint, 2500);
         }},
        {"an inverted or empty level range is refused", false,
         [](PlSettings& s) {
             // Low and high are judged as a pair for each channel. 200 to 100 is not swapped but
             // reset to the full 0 to 255, and so is the empty 77 to 77. The legal pair of channel
             // 2 survives next to them.
             s.LevelRangeLow[0] = 200;
             s.LevelRangeHigh[0] = 100;
             s.LevelRangeLow[1] = 77;
             s.LevelRangeHigh[1] = 77;
             s.LevelRangeLow[2] = 16;
             s.LevelRangeHigh[2] = 235;
         },
         [](const PipelineHead& p) {
             EXPECT_EQ(p.settings.LevelRangeLow[0], 0);
             EXPECT_EQ(p.settings.LevelRangeHigh[0], 255);
             EXPECT_EQ(p.settings.LevelRangeLow[1], 0);
             EXPECT_EQ(p.settings.LevelRangeHigh[1], 255);
             EXPECT_EQ(p.settings.LevelRangeLow[2], 16);
             EXPECT_EQ(p.settings.LevelRangeHigh[2], 235);
         }},
        {"black offsets above the depth and NaN vignetting", false,
         [](PlSettings& s) {
             // The pipeline under test has 8-bit samples, so 4000 is cut to 255 while 12 stays.
             s.blackOffset[0] = 4000;
             s.blackOffset[1] = 12;
             // NaN compares false with any limit, so range comparisons alone can miss it. Values
             // that are not finite are replaced by the defaults, 0.0 and 0.125, rather than
             // clamped.
             s.vignetAmount = std::numeric_limits<double>::quiet_NaN();
             s.vignetMidPoint = std::numeric_limits<double>::infinity();
         },
         [](const PipelineHead& p) {
             EXPECT_EQ(p.settings.blackOffset[0], 255);
             EXPECT_EQ(p.settings.blackOffset[1], 12);
             EXPECT_EQ(p.settings.vignetAmount, 0.0);
             EXPECT_EQ(p.settings.vignetMidPoint, 0.125);
         }},
    };
    for (const SanitiseCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The starting block comes from a camera of the same kind as the one that loads it, so
        // that differences between mono and colour defaults do not mix with the edits.
        PlSettings saved = defaultsOf(c.mono);
        c.edit(saved);
        PlSetup setup;
        setup.mono = c.mono;
        PlRig rig(setup);
        rig.params.saved = &saved;
        auto pl = makePipeline<Pipeline8>(rig.params);
        ASSERT_TRUE(pl);
        c.check(*pl);
    }
}

TEST(PipelineSetters, FlatAndDarkFieldStatusValues)
{
    PlRig rig;
    int ffcCalls = 0;
    rig.params.callbacks.ctx = &ffcCalls;
    rig.params.callbacks.onFfcState = [](void* ctx) { ++*static_cast<int*>(ctx); };
    auto pl = makePipeline<Pipeline8>(rig.params);
    // Both setters share one encoding. 1 switches the correction on and needs captured data, and 0
    // switches it off. 0xFF in the top byte carries a frame count, which must not be 0, so
    // 0xFF000007 stores 7. 0xFFFFFFFF clears the data. Other values are refused.
    for (auto set : {&PL_SetFfcStatus, &PL_SetDfcStatus}) {
        EXPECT_EQ(set(pl.get(), 1), E_UNEXPECTED);  // nothing captured yet
        EXPECT_EQ(set(pl.get(), 0xFF000000u), E_INVALIDARG);
        EXPECT_EQ(set(pl.get(), 0xFFFFFFFFu), S_FALSE);  // no data to clear
        EXPECT_EQ(set(pl.get(), 0xFF000007u), S_OK);
        EXPECT_EQ(set(pl.get(), 2), E_INVALIDARG);
        EXPECT_EQ(set(pl.get(), 0xFE000001u), E_INVALIDARG);
        EXPECT_EQ(set(pl.get(), 0), S_OK);
    }
    // Clearing without data returned S_FALSE, and neither that nor the refused calls ran the
    // callback.
    EXPECT_EQ(ffcCalls, 0);
    EXPECT_EQ(pl->ffcFrames, 7);
    EXPECT_EQ(pl->dfcFrames, 7);
    // Stands in for a finished capture, which is the condition for switching the correction on.
    pl->ffcValid = 1;
    EXPECT_EQ(PL_SetFfcStatus(pl.get(), 1), S_OK);
    EXPECT_EQ(pl->ffcOn, 1);
    // With data present, clearing also switches the correction off and resets the frame count from
    // 7 to 0. Switching on and clearing together leave the callback count at one.
    EXPECT_EQ(PL_SetFfcStatus(pl.get(), 0xFFFFFFFFu), S_OK);
    EXPECT_EQ(ffcCalls, 1);
    EXPECT_EQ(pl->ffcOn, 0);
    EXPECT_EQ(pl->ffcValid, 0);
    EXPECT_EQ(pl->ffcFrames, 0);
}

TEST(PipelineSetters, FlagSettersAndTheirResults)
{
    PlSetup setup;
    setup.extraFlags = pl_model::kCg;
    PlRig rig(setup);
    auto pl = makePipeline<Pipeline8>(rig.params);
    auto rot = [&] { return pl->settings.flags & pl_flags::kRotateMask; };
    // S_FALSE means that the value was already in effect and S_OK that it changed. 90 degrees is
    // bit 3 and 270 degrees is bit 5 of the flags. An angle such as 45 is not refused: it clears
    // the rotation.
    EXPECT_EQ(PL_SetRotate(pl.get(), 0), S_FALSE);
    EXPECT_EQ(PL_SetRotate(pl.get(), 90), S_OK);
    EXPECT_EQ(rot(), 1u << 3);
    EXPECT_EQ(PL_SetRotate(pl.get(), 90), S_FALSE);
    EXPECT_EQ(PL_SetRotate(pl.get(), 270), S_OK);
    EXPECT_EQ(rot(), 1u << 5);
    EXPECT_EQ(PL_SetRotate(pl.get(), 45), S_OK);
    EXPECT_EQ(rot(), 0u);

    // The argument packs the strength into the low bits, the radius from bit 16 and the threshold
    // from bit 24. The rows build on each other: 501 exceeds the largest strength of 500 and 11
    // the largest radius of 10, so both calls are refused and the values of the second row remain.
    struct Usm {
        std::uint32_t value;
        HRESULT hr;
        std::uint32_t strength;
        int radius, threshold;
    } usm[] = {
        {500 | (10u << 16) | (7u << 24), S_OK, 500, 10, 7},
        {120, S_OK, 120, 2, 0},  // radius 0 means 2
        {501 | (3u << 16), E_INVALIDARG, 120, 2, 0},
        {100 | (11u << 16), E_INVALIDARG, 120, 2, 0},
    };
    for (const Usm& u : usm) {
        EXPECT_EQ(PL_SetUSM(pl.get(), u.value), u.hr);
        // The strength lives in nine bits of the flags, enough for 500, while radius and threshold
        // have fields of their own.
        EXPECT_EQ((pl->settings.flags >> 20) & 0x1FF, u.strength);
        EXPECT_EQ(pl->usmRadius, u.radius);
        EXPECT_EQ(pl->usmThreshold, u.threshold);
    }

    // The two modes exclude each other: choosing 2 leaves bit 9 set and bit 6 clear, and choosing
    // 1 reverses that. The mask covers both bits, so a leftover one would fail the check.
    EXPECT_EQ(PL_SetCG(pl.get(), 2), S_OK);
    EXPECT_EQ(pl->settings.flags & ((1u << 6) | (1u << 9)), 1u << 9);
    EXPECT_EQ(PL_SetCG(pl.get(), 1), S_OK);
    EXPECT_EQ(pl->settings.flags & ((1u << 6) | (1u << 9)), 1u << 6);
    EXPECT_EQ(PL_SetLowNoise(pl.get(), true), E_NOTIMPL);  // the model has no low-noise mode

    // No shipped model offers tone curves.
    EXPECT_EQ(PL_SetCurve(pl.get(), 3), E_INVALIDARG);
    // The argument is checked before the model's abilities: 3 is no curve at all and gives
    // E_INVALIDARG, while the legal 1 gives E_NOTIMPL on a model without curves.
    EXPECT_EQ(PL_SetCurve(pl.get(), 1), E_NOTIMPL);
    PlSetup curved;
    curved.hasCurve = 1;
    PlRig rig2(curved);
    auto pc = makePipeline<Pipeline8>(rig2.params);
    EXPECT_EQ(PL_SetCurve(pc.get(), 2), S_FALSE);  // ACES is the default
    EXPECT_EQ(PL_SetCurve(pc.get(), 1), S_OK);
    EXPECT_EQ(pc->settings.flags & pl_flags::kToneMask, pl_flags::kToneCurve);
    EXPECT_EQ(PL_SetCurve(pc.get(), 0), S_OK);
    EXPECT_EQ(pc->settings.flags & pl_flags::kToneMask, 0u);
}

TEST(PipelineSetters, AeLimitsRefuseInvertedRangesAndSurviveRecreation)
{
    PlRig rig;
    auto pl = makePipeline<Pipeline8>(rig.params);
    EXPECT_EQ(PL_SetAeTimeRange(pl.get(), 1000000, 350000), E_INVALIDARG);
    EXPECT_EQ(PL_SetAeGainRange(pl.get(), 600, 500), E_INVALIDARG);
    // A refused range leaves the earlier limits untouched.
    EXPECT_EQ(pl->aeTimeMin, test::kExpoRange[0]);
    EXPECT_EQ(PL_SetAeTimeRange(pl.get(), 20000, 350000), S_OK);
    EXPECT_EQ(PL_SetAeGainRange(pl.get(), 120, 500), S_OK);

    // The limits are handed over by address, here from a narrow pipeline to a wide one. The
    // structure therefore has to exist until the new pipeline has been created.
    const PlAeLimits limits{pl->aeTimeMin, pl->aeTimeMax, pl->aeGainMin, pl->aeGainMax};
    rig.params.aeLimits = &limits;
    auto again = makePipeline<Pipeline16>(rig.params);
    EXPECT_EQ(again->aeTimeMin, 20000u);
    EXPECT_EQ(again->aeTimeMax, 350000u);
    EXPECT_EQ(again->aeGainMin, 120);
    EXPECT_EQ(again->aeGainMax, 500);
}

// Policy, threshold, light frequency and target refuse values outside their ranges, such as
// thresholds 1 and 16 around the legal 2 to 15. Exposure time and gain are clamped instead and
// still return S_OK, so a caller has to read the setting back to learn the value used.
TEST(PipelineSetters, AeArgumentRules)
{
    PlRig rig;
    auto pl = makePipeline<Pipeline8>(rig.params);
    EXPECT_EQ(PL_SetAePolicy(pl.get(), 4), E_INVALIDARG);
    // Policy 1 is the default, so setting it changes nothing.
    EXPECT_EQ(PL_SetAePolicy(pl.get(), 1), S_FALSE);
    EXPECT_EQ(PL_SetAePolicy(pl.get(), 3), S_OK);
    EXPECT_EQ(PL_SetAeThreshold(pl.get(), 1), E_INVALIDARG);
    EXPECT_EQ(PL_SetAeThreshold(pl.get(), 16), E_INVALIDARG);
    EXPECT_EQ(PL_SetAeThreshold(pl.get(), 15), S_OK);
    EXPECT_EQ(PL_SetLightFrquency(pl.get(), 3), E_INVALIDARG);
    EXPECT_EQ(PL_SetAutoExpoTarget(pl.get(), 15), E_INVALIDARG);
    EXPECT_EQ(PL_SetAutoExpoTarget(pl.get(), 221), E_INVALIDARG);
    EXPECT_EQ(PL_SetExpoTime(pl.get(), 5), S_OK);  // clamped to the model's minimum
    EXPECT_EQ(pl->settings.ExposureTime, 100u);
    EXPECT_EQ(PL_SetExpoGain(pl.get(), 9000), S_OK);
    EXPECT_EQ(pl->settings.ExposureAGain, 5000);
    // The current gain takes the clamped value too, not the 9000 that was asked for.
    EXPECT_EQ(pl->curGain, 5000);
}

TEST(PipelineSetters, ColorMatrixAndLevelRangeAreCheckedWhereTheyEnter)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A matrix is refused if a row sums to 0 or an element is not finite. The sum test alone would
    // miss NaN, because a sum containing NaN does not compare equal to 0.
    struct Case {
        double m[9];
        HRESULT hr;
    } cases[] = {
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, S_OK},
        {{1.5, -0.3, -0.2, -0.1, 1.2, -0.1, 0, -0.4, 1.4}, S_OK},
        {{1, -1, 0, 0, 1, 0, 0, 0, 1}, E_INVALIDARG},  // first row sums to 0
        {{1, 0, 0, 0, 1, 0, 0.5, 0.5, -1}, E_INVALIDARG},
        {{1, 0, 0, nan, 1, 0, 0, 0, 1}, E_INVALIDARG},
        {{1, 0, 0, 0, 1, 0, 0, 0, inf}, E_INVALIDARG},
    };
    PlRig rig;
    auto pl = makePipeline<Pipeline16>(rig.params);
    for (const Case& c : cases)
        EXPECT_EQ(PlSetColorMatrix(pl.get(), c.m), c.hr);
    // The order of the cases matters: the four refused matrices come after the accepted one and
    // must leave it in force.
    EXPECT_EQ(pl->colorMatrix[0], 1.5);  // the last accepted one
    EXPECT_EQ(pl->matrixActive.load(), 1);

    // High 1 over low 0 in the last channel is the narrowest range that passes. In the bad set one
    // channel, 200 to 200, is empty, and that refuses the whole call: channel 2 keeps its low
    // value of 16.
    const std::uint8_t lowOk[4] = {0, 16, 16, 0}, highOk[4] = {255, 235, 235, 1};
    const std::uint8_t lowBad[4] = {0, 16, 200, 0}, highBad[4] = {255, 235, 200, 255};
    EXPECT_EQ(PlSetLevelRange(pl.get(), lowOk, highOk), S_OK);
    EXPECT_EQ(PlSetLevelRange(pl.get(), lowBad, highBad), E_INVALIDARG);
    EXPECT_EQ(pl->settings.LevelRangeLow[2], 16);
}

TEST(PipelineRects, FractionsAndPixelsRoundTripWithinHalfAPixel)
{
    for (std::int32_t size : {1, 2, 3, 64, 1000, 6224, 8176}) {
        // The odd step makes the fractions fall between pixel positions, so that rounding is
        // exercised both up and down.
        for (std::int32_t f = 0; f <= kFractionScale; f += 123457) {
            const std::int32_t px = PlFractionToPixel(f, size);
            EXPECT_GE(px, 0);
            EXPECT_LE(px, size - 1);
            const double exact = static_cast<double>(f) * size / kFractionScale;
            // Pixel positions stop at size - 1, so the half-pixel bound does not hold beyond it.
            // With size 1, for example, each fraction gives pixel 0.
            if (exact <= size - 1) {
                EXPECT_LE(std::fabs(px - exact), 0.5) << size << " " << f;
            }
            const std::int32_t back = PlPixelToFraction(px, size);
            // The product is formed in double because 8175 x 10000000 is far beyond 32 bits.
            EXPECT_LE(std::fabs(static_cast<double>(back) - static_cast<double>(px) * kFractionScale / size), 0.5);
        }
    }
    // An empty frame gives 0 instead of a division by zero, and a negative fraction is limited to
    // pixel 0.
    EXPECT_EQ(PlPixelToFraction(5, 0), 0);
    EXPECT_EQ(PlFractionToPixel(-5000000, 100), 0);
    PlRect px;
    // The corners arrive in reverse order and come out sorted: 0.4 and 0.6 of 100 columns are 40
    // and 60, and of 50 rows 20 and 30.
    const std::int32_t swapped[4] = {6000000, 6000000, 4000000, 4000000};
    PlRectToPixels(swapped, 100, 50, px);
    EXPECT_EQ(px.left, 40);
    EXPECT_EQ(px.right, 60);
    EXPECT_EQ(px.top, 20);
    EXPECT_EQ(px.bottom, 30);
}

}  // namespace
}  // namespace halvec

namespace halvec {
namespace {

// The store's bTempTint decides which half of the white balance calls a pipeline accepts; the
// other half returns E_NOTIMPL. It has to be set before the pipeline is created. A mono camera
// refuses the temperature call in either case.
TEST(PipelineSetters, WhiteBalanceRulesByMode)
{
    PlRig temp;  // temperature/tint mode
    auto pt = makePipeline<Pipeline8>(temp.params);
    const int gains[3] = {-200, 10, 127};
    EXPECT_EQ(PL_SetWhiteBalanceGain(pt.get(), gains), E_NOTIMPL);
    EXPECT_EQ(PL_AwbInit(pt.get()), E_NOTIMPL);
    // This call just leaves a request behind in awbRequest; the gains are not checked here because
    // no frame has been processed.
    EXPECT_EQ(PL_AwbOnce(pt.get()), S_OK);
    EXPECT_EQ(pt->awbRequest.load(), 1);
    EXPECT_EQ(PL_SetWhiteBalanceTempTint(pt.get(), 1999, 1000), E_INVALIDARG);
    EXPECT_EQ(PL_SetWhiteBalanceTempTint(pt.get(), 15000, 2501), E_INVALIDARG);
    EXPECT_EQ(PL_SetWhiteBalanceTempTint(pt.get(), 3200, 1000), S_OK);
    EXPECT_EQ(pt->wbGain[1], 490);
    EXPECT_EQ(pt->wbGain[2], 1396);

    PlRig rgb;
    rgb.cfg->bTempTint = false;
    auto pr = makePipeline<Pipeline8>(rgb.params);
    EXPECT_EQ(PL_SetWhiteBalanceTempTint(pr.get(), 5000, 1000), E_NOTIMPL);
    EXPECT_EQ(PL_AwbOnce(pr.get()), E_NOTIMPL);
    EXPECT_EQ(PL_AwbInit(pr.get()), S_OK);
    EXPECT_EQ(PL_SetWhiteBalanceGain(pr.get(), gains), S_OK);
    EXPECT_EQ(pr->wbGain[0], 1);  // -200 clamps to -127
    // 128 + 10 = 138, and the highest user gain gives 128 + 127 = 255.
    EXPECT_EQ(pr->wbGain[1], 138);
    EXPECT_EQ(pr->wbGain[2], 255);
    // The setter itself writes the user gains to the store, after clamping, with no call to
    // PlSaveSettings.
    EXPECT_EQ(rgb.cfg->get_int("WBGainR", 0, -1000, 1000), -127);
    EXPECT_EQ(rgb.cfg->get_int("WBGainB", 0, -1000, 1000), 127);

    PlSetup mono;
    mono.mono = true;
    PlRig rm(mono);
    auto pm = makePipeline<Pipeline8>(rm.params);
    EXPECT_EQ(PL_SetWhiteBalanceTempTint(pm.get(), 5000, 1000), E_NOTIMPL);
    EXPECT_EQ(PL_AbbOnce(pm.get()), E_NOTIMPL);
    EXPECT_EQ(PL_SetChrome(pm.get(), false), E_NOTIMPL);
    // Unlike the calls above, this one reports success on a mono camera, yet the hue stays at 0.
    EXPECT_EQ(PL_SetHSB(pm.get(), 40, 20, 10), S_OK);
    EXPECT_EQ(pm->settings.Hue, 0);
}

// The block holds gains with the offset of 128 already added, so the legal range is 1 to 255. 200
// is kept, 0 is raised to 1 and 300 is cut to 255. The gains also reach the lookup tables during
// creation, without a setter call.
TEST(PipelineNew, RgbGainsOfAStoredBlockAreTakenAndKeptLegal)
{
    PlRig rig;
    rig.cfg->bTempTint = false;
    auto first = makePipeline<Pipeline8>(rig.params);
    PlSettings saved = first->settings;
    saved.setRgbGain(0, 200);
    saved.setRgbGain(1, 0);  // user -128 is not a gain
    saved.setRgbGain(2, 300);
    rig.params.saved = &saved;
    auto pl = makePipeline<Pipeline8>(rig.params);
    EXPECT_EQ(pl->wbGain[0], 200);
    EXPECT_EQ(pl->wbGain[1], 1);
    EXPECT_EQ(pl->wbGain[2], 255);
    EXPECT_EQ(pl->readTables().tables().wbActive, 1);
}

TEST(PipelineSetters, AutoExposureSwitchMakesTheNextFrameCount)
{
    PlRig rig;
    auto pl = makePipeline<Pipeline8>(rig.params);
    // Puts the state machine in the middle of a search, so that the reset to 0 can be seen.
    pl->aeStatus = 3;
    EXPECT_EQ(PL_SetAutoExpoEnable(pl.get(), 2), S_OK);
    EXPECT_EQ(pl->aeStatus, 0);
    EXPECT_EQ(pl->aeSettle, 2);  // three settle frames: the next unsettled frame is the third
    EXPECT_EQ(PL_SetAutoExpoTarget(pl.get(), 100), S_OK);
    EXPECT_EQ(pl->settings.AutoExposureTarget, 100);
    pl->aeStatus = 2;
    // Setting the time by hand ends the search as well, but starts the settle count at 0. Frames
    // still taken with the old exposure then have to wait for the full count, unlike after the
    // switch above.
    EXPECT_EQ(PL_SetExpoTime(pl.get(), 30000), S_OK);
    EXPECT_EQ(pl->aeStatus, 0);
    EXPECT_EQ(pl->aeSettle, 0);
    EXPECT_EQ(pl->curTime, 30000u);
}

}  // namespace
}  // namespace halvec

namespace halvec::test {

// The wide pipeline's working image holds 16-bit samples: an output format of 8-bit samples needs
// the pipeline's own buffer even without a resize; a 16-bit output format is worked in place.
TEST(PipelineNew, WideWorkingImageBufferFollowsTheOutputSampleWidth)
{
    // The expected size is width x channels x 2 bytes x height for the default 64 x 48 frame: 64 x
    // 3 x 2 x 48 = 18432 bytes for OF_RGB24. The factor 2 is the 16-bit working sample, not the
    // 8-bit output sample.
    struct Case {
        std::uint32_t outputFormat;
        bool mono;
        std::size_t bytes;  // 0: no buffer
    } cases[] = {
        {OF_RGB24, false, 64 * 3 * 2 * 48},
        {OF_RGB32, false, 64 * 4 * 2 * 48},
        {OF_RGB48, false, 0},
        {OF_RGB64, false, 0},
        {OF_GREY8, true, 64 * 1 * 2 * 48},
        {OF_GREY16, true, 0},
    };
    for (const Case& c : cases) {
        PlSetup setup;
        setup.mono = c.mono;
        PlRig rig(setup);
        rig.params.outputFormat = c.outputFormat;
        auto pl = makePipeline<Pipeline16>(rig.params);
        ASSERT_NE(pl, nullptr);
        EXPECT_EQ(pl->resizeBufferSize, c.bytes) << "output format " << c.outputFormat;
        // Pointer and size have to agree: a size of 0 goes with a null pointer.
        EXPECT_EQ(pl->resizeBuffer != nullptr, c.bytes != 0) << "output format " << c.outputFormat;
    }
}

}  // namespace halvec::test
