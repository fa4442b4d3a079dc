// Pipeline settings through the configuration store: what the loader makes of stored values,
// and round trips through the store.

#include "pipeline/pl_persistence.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pl_fixture.h"

namespace halvec {
namespace {

using test::makePipeline;
using test::PlRig;
using test::PlSetup;

// Out-of-range values are handled in two ways. Numeric settings are clamped: a USM of 700 becomes
// 500 and a Hue of -500 becomes -180. Choices fall back to 0: Rotate 45 gives no rotation and
// VideoDemosaic 7 gives method 0.
TEST(PipelinePersistence, StoredValuesAsTheLoaderTakesThem)
{
    PlSetup setup;
    PlRig rig(setup);
    rig.params.hasAePercent = 1;
    rig.params.hasAntiShutter = 1;
    Implcfg& cfg = *rig.cfg;
    // The keys have to be in the store before makePipeline, because the settings are read while
    // the pipeline is created.
    cfg.put_uint("AePercent", 40);
    cfg.put_uint("AntiShutterEffect", 0);
    cfg.put_uint("Rotate", 45);
    cfg.put_uint("ToneMapping", 0);
    cfg.put_uint("USM", 700);
    cfg.put_uchar("VideoDemosaic", 7);
    cfg.put_uchar("StillDemosaic", 3);
    cfg.put_int("Hue", -500);
    auto pl = makePipeline<Pipeline8>(rig.params);
    const PlSettings& s = pl->settings;
    EXPECT_EQ(s.AePercent, 40);
    EXPECT_EQ(s.AntiShutterEffect, 0);
    EXPECT_EQ(s.flags & pl_flags::kRotateMask, 0u);
    EXPECT_EQ(s.flags & pl_flags::kToneMask, 0u);
    EXPECT_EQ((s.flags & pl_flags::kUsmMask) >> pl_flags::kUsmShift, 500u);
    EXPECT_EQ(s.VideoDemosaic, 0);
    EXPECT_EQ(s.StillDemosaic, 3);
    EXPECT_EQ(s.Hue, -180);

    // A second rig with its own store, so the ToneMapping value of 0 written above does not reach
    // it and the missing key can be checked.
    PlRig rig2;
    rig2.cfg->put_uint("Rotate", 180);
    rig2.cfg->put_uint("ExposureTime", 5000);
    rig2.cfg->put_uint("ExposureTime2", 7000);
    rig2.params.perResExposure = 1;
    rig2.params.resIndex = 2;
    auto p2 = makePipeline<Pipeline8>(rig2.params);
    EXPECT_EQ(p2->settings.flags & pl_flags::kRotateMask, pl_flags::kRotate180);
    EXPECT_EQ(p2->settings.flags & pl_flags::kToneMask, pl_flags::kToneAces);  // missing key: ACES
    EXPECT_EQ(p2->settings.ExposureTime, 7000u);                               // the time of resolution 2
}

// A mono camera keeps one black offset, which the loader copies to all three channels. The key
// depends on the format: RAW12 reads BBG2 and RAW8 reads BBG0. 2000 fits into 12 bits and stays,
// while 300 is cut to 255, the largest 8-bit sample.
TEST(PipelinePersistence, MonoBlackOffsetPerFormatAndDepth)
{
    PlSetup setup;
    setup.mono = true;
    setup.wideFormat = PF_RAW12;
    setup.pixelFormat = PF_RAW12;
    PlRig rig(setup);
    rig.cfg->put_ushort("BBG2", 2000);
    rig.cfg->put_ushort("BBG0", 300);
    auto wide = makePipeline<Pipeline16>(rig.params);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(wide->settings.blackOffset[c], 2000);
    rig.params.pixelFormat = PF_RAW8;
    auto narrow = makePipeline<Pipeline8>(rig.params);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(narrow->settings.blackOffset[c], 255);
}

TEST(PipelinePersistence, StoreWithoutTreeAndAeOffDefault)
{
    PlRig rig;
    // Declared before the pipeline that is given its address, so it outlives that pipeline.
    Implcfg absent(u"TestCam", nullptr);
    ASSERT_FALSE(absent.hasTree());
    rig.params.cfg = &absent;
    auto pl = makePipeline<Pipeline8>(rig.params);
    EXPECT_EQ(pl->settings.AutoExposureEnable, 1);
    EXPECT_EQ(pl->settings.Gamma, 100);
    EXPECT_EQ(pl->settings.ExposureTime, test::kExpoRange[2]);
    PlSaveSettings(pl.get());  // harmless without a tree

    PlRig off;
    // No key for auto exposure has been written here, so the loader falls back to bAe, which
    // switches the default from 1 to 0.
    off.cfg->bAe = false;
    auto p2 = makePipeline<Pipeline8>(off.params);
    EXPECT_EQ(p2->settings.AutoExposureEnable, 0);
}

// Moves settings away from their defaults, for example Gamma from 100 to 160 and auto exposure
// from on to off, so that a value lost on the way through the store shows up. The rectangles are
// set in pixels; right 63 and bottom 47 are the largest positions that fractions of a 64 x 48
// frame map back to.
void change(Pipeline8* pl)
{
    PL_SetHSB(pl, 33, 150, -20);
    PL_SetContrastGamma(pl, 40, 160);
    PL_SetRotate(pl, 270);
    PL_SetNegative(pl, true);
    PL_SetUSM(pl, 250);
    PL_SetAePolicy(pl, 3);
    PL_SetAeThreshold(pl, 9);
    PL_SetLightFrquency(pl, 1);
    PL_SetAutoExpoTarget(pl, 90);
    PL_SetAutoExpoEnable(pl, 0);
    PL_SetExpoTime(pl, 123456);
    PL_SetExpoGain(pl, 321);
    pl->settings.MirrorDirection = 2;
    pl->settings.VideoDemosaic = 3;
    pl->aeRectPx = {5, 7, 30, 40};
    pl->awbRectPx = {1, 2, 63, 47};
    pl->abbRectPx = {10, 10, 20, 20};
}

TEST(PipelinePersistence, SettingsRoundTripThroughTheStore)
{
    for (bool tempTint : {true, false}) {
        SCOPED_TRACE(tempTint ? "temperature/tint" : "RGB gains");
        PlRig rig;
        rig.cfg->bTempTint = tempTint;
        auto a = makePipeline<Pipeline8>(rig.params);
        change(a.get());
        if (tempTint) {
            ASSERT_EQ(PL_SetWhiteBalanceTempTint(a.get(), 4500, 1200), S_OK);
        } else {
            const int g[3] = {-20, 0, 35};
            ASSERT_EQ(PL_SetWhiteBalanceGain(a.get(), g), S_OK);
        }
        // Both pipelines are made from the same parameters, without a saved block, so the store is
        // what carries the changes from the first to the second.
        PlSaveSettings(a.get());
        auto b = makePipeline<Pipeline8>(rig.params);
        const PlSettings& x = a->settings;
        const PlSettings& y = b->settings;
        EXPECT_EQ(y.Hue, 33);
        EXPECT_EQ(y.Saturation, 150);
        EXPECT_EQ(y.Brightness, -20);
        EXPECT_EQ(y.Contrast, 40);
        EXPECT_EQ(y.Gamma, 160);
        EXPECT_EQ(y.flags, x.flags);
        EXPECT_EQ(y.AePolicy, 3);
        EXPECT_EQ(y.AeThreshold, 9);
        EXPECT_EQ(y.HZ50, 1);
        EXPECT_EQ(y.AutoExposureTarget, 90);
        EXPECT_EQ(y.AutoExposureEnable, 0);
        EXPECT_EQ(y.ExposureTime, 123456u);
        EXPECT_EQ(b->curTime, 123456u);
        EXPECT_EQ(y.ExposureAGain, 321);
        EXPECT_EQ(y.MirrorDirection, 2);
        EXPECT_EQ(y.VideoDemosaic, 3);
        EXPECT_EQ(b->aeRectPx.left, 5);
        EXPECT_EQ(b->aeRectPx.bottom, 40);
        EXPECT_EQ(b->awbRectPx.right, 63);
        EXPECT_EQ(b->abbRectPx.top, 10);
        if (tempTint) {
            EXPECT_EQ(y.WhiteBalanceTemp, 4500);
            EXPECT_EQ(y.WhiteBalanceTint, 1200);
        } else {
            // The working gain is 128 plus the user gain: -20 gives 108, 0 gives 128 and 35 gives
            // 163.
            EXPECT_EQ(b->wbGain[0], 108);
            EXPECT_EQ(b->wbGain[1], 128);
            EXPECT_EQ(b->wbGain[2], 163);
        }
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(b->wbGain[c], a->wbGain[c]);
        // Saving again right away writes the same fractions back.
        const std::int32_t before = rig.cfg->read_long("AERectLeft", -1);
        // The rectangle has gone from pixels to fractions and back. If a second save gave another
        // fraction, the rectangle could creep with each save and load. Left edge 5 of 64 columns
        // is 781250 ten-millionths, which maps back to 5.
        PlSaveSettings(b.get());
        EXPECT_EQ(rig.cfg->read_long("AERectLeft", -1), before);
    }
}

TEST(PipelinePersistence, MonoWritesNoColorKeys)
{
    PlSetup setup;
    setup.mono = true;
    PlRig rig(setup);
    auto pl = makePipeline<Pipeline8>(rig.params);
    PlSaveSettings(pl.get());
    // Returned by get_int when a key is missing. It lies inside the limits passed in the loop, so
    // clamping could not change it. The Gamma check at the end proves that the save wrote
    // something at all.
    constexpr int kAbsent = 9999;
    for (const char* key : {"Hue", "Saturation", "Brightness", "MonochromeEnable", "WhiteBalanceTemp",
                            "WhiteBalanceTint", "WBGainR", "VideoDemosaic", "StillDemosaic"})
        EXPECT_EQ(rig.cfg->get_int(key, kAbsent, -100000, 100000), kAbsent) << key;
    EXPECT_EQ(rig.cfg->get_int("Gamma", kAbsent, 0, 1000), 100);
}

}  // namespace
}  // namespace halvec
