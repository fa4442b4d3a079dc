// Preset records on the controller: a snapshot of the settings in force, and applying a record
// (checked into the model's ranges first) back onto the pipeline and the camera-side values.

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "pipeline/pipeline.h"
#include "controller/pl_base.h"
#include "pipeline/pl_codes.h"
#include "runtime/implcfg.h"
#include "scripted_controller.h"

namespace halvec {
namespace {

constexpr std::uint64_t kFlags = MF_SENSOR0 | MF_RAW8 | MF_RAW12 | MF_FAN | MF_TEC | MF_TEC_ONOFF | MF_BLACKLEVEL;

struct PresetController {
    PresetController() : model(test::scriptedModel(kFlags, 64, 48)), store(Implcfg::inMemory(u"ScriptedCam"))
    {
        model.maxFanSpeed = 3;
        pl = std::make_unique<test::ScriptedController>(&model, store.get(), BAYER_RGGB);
        pl->PlbLoadCfg(0);
    }
    PlSettings settings()
    {
        std::lock_guard ae(*pl->pipe8->mtxAe);
        return pl->pipe8->settings;
    }
    void setHue(int hue)
    {
        const PlSettings s = settings();
        PL_SetHSB(pl->pipe8, hue, s.Saturation, s.Brightness);
    }
    PresetRecord snapshot(const char16_t* name)
    {
        PresetRecord r;
        pl->PlbSnapshotPreset(&r);
        std::u16string n(name);
        std::copy(n.begin(), n.end(), r.name);
        return r;
    }
    ModelEntryInfo model;
    std::unique_ptr<Implcfg> store;
    std::unique_ptr<test::ScriptedController> pl;
};

PlSettings blockOf(const PresetRecord& r)
{
    PlSettings s;
    std::memcpy(&s, r.settings, sizeof s);
    return s;
}

TEST(ControllerPreset, SnapshotThenApplyBringsTheSettingsBack)
{
    PresetController c;
    ASSERT_NE(c.pl->pipe8, nullptr);
    ASSERT_EQ(c.pl->PlbPutExpoTime(20000), S_OK);
    c.setHue(45);
    ASSERT_EQ(c.pl->PlbPutFan(2), S_FALSE);  // no camera: kept only
    ASSERT_EQ(c.pl->PlbPutTecTarget(-150), S_FALSE);
    const PresetRecord r = c.snapshot(u"cold");
    EXPECT_EQ(blockOf(r).ExposureTime, 20000u);
    EXPECT_EQ(blockOf(r).Hue, 45);
    EXPECT_EQ(r.fanSpeed, 2);
    EXPECT_EQ(r.tecTarget, -150);
    EXPECT_EQ(r.pixelFormat(), PF_RAW8);
    EXPECT_EQ(r.lightFrequency, blockOf(r).HZ50);

    ASSERT_EQ(c.pl->PlbPutExpoTime(40000), S_OK);
    c.setHue(0);
    ASSERT_EQ(c.pl->PlbPutFan(0), S_FALSE);
    c.pl->records().push_back(r);
    EXPECT_EQ(c.pl->PlbApplyPreset(0), S_OK);
    EXPECT_EQ(c.settings().ExposureTime, 20000u);
    EXPECT_EQ(c.settings().Hue, 45);
    EXPECT_EQ(c.pl->fan.load(), 2);
    EXPECT_EQ(c.pl->tecTarget.load(), -150);
    EXPECT_EQ(c.store->get_uchar("PixelFormat", 9, 0, 255), PF_RAW8);
}

TEST(ControllerPreset, AppliedRecordIsBroughtIntoTheModelsRanges)
{
    PresetController c;
    PresetRecord r = c.snapshot(u"odd");
    r.tecOn = 1;
    r.fanSpeed = 0;  // a cooler without fan gets the full fan speed
    r.tecTarget = 999;
    r.blackLevel = 4000;   // a 12-bit model's black level reaches 496
    r.lightFrequency = 1;  // the applied frequency, whatever the block holds
    PlSettings s = blockOf(r);
    s.HZ50 = 0;
    s.Gamma = 500;
    std::memcpy(r.settings, &s, sizeof s);
    c.pl->records().push_back(r);
    EXPECT_EQ(c.pl->PlbApplyPreset(0), S_OK);
    EXPECT_EQ(c.pl->fan.load(), 3);
    EXPECT_EQ(c.pl->tec.load(), 1u);
    EXPECT_EQ(c.pl->tecTarget.load(), 400);
    EXPECT_EQ(c.pl->blackLevel.load(), 496);
    EXPECT_EQ(c.settings().HZ50, 1);
    EXPECT_EQ(c.settings().Gamma, 180);
}

TEST(ControllerPreset, MissingRecordOrPipelineIsRefused)
{
    PresetController c;
    EXPECT_EQ(c.pl->PlbApplyPreset(0), -1);  // past the end
    c.pl->records().push_back(PresetRecord{});
    EXPECT_EQ(c.pl->PlbApplyPreset(0), -1);  // empty name
    EXPECT_EQ(c.pl->PlbApplyPreset(-2), -1);

    ModelEntryInfo model = test::scriptedModel(kFlags, 64, 48);
    auto store = Implcfg::inMemory(u"ScriptedCam");
    test::ScriptedController bare(&model, store.get(), BAYER_RGGB);
    EXPECT_EQ(bare.PlbApplyPreset(-1), -1);
    PresetRecord r;
    std::memset(&r, 0x5A, sizeof r);
    bare.PlbSnapshotPreset(&r);
    EXPECT_EQ(r.name[0], u'\0');
    for (std::uint8_t b : r.settings)
        ASSERT_EQ(b, 0);
}

// A step that fails does not stop the rest, and the failure is the answer.
TEST(ControllerPreset, FailedStepIsReportedAfterTheOthersRan)
{
    PresetController c;
    ASSERT_EQ(c.pl->PlbPutExpoTime(20000), S_OK);
    PresetRecord r = c.snapshot(u"long");
    r.aeMaxTime = 6000000;  // above what auto exposure may be given
    ASSERT_EQ(c.pl->PlbPutExpoTime(40000), S_OK);
    c.pl->records().push_back(r);
    EXPECT_EQ(c.pl->PlbApplyPreset(0), E_INVALIDARG);
    EXPECT_EQ(c.settings().ExposureTime, 20000u);
}

TEST(ControllerPreset, FactoryRecordAndFormatChangeWhileStopped)
{
    PresetController c;
    c.setHue(90);
    ASSERT_EQ(c.pl->PlbPutFan(1), S_FALSE);
    EXPECT_EQ(c.pl->PlbApplyPreset(-1), S_OK);
    EXPECT_EQ(c.settings().Hue, 0);
    EXPECT_EQ(c.settings().Gamma, 100);
    EXPECT_EQ(c.settings().AeThreshold, 5);
    EXPECT_EQ(c.pl->fan.load(), 3);  // the cooler is on: the fan runs at full speed
    EXPECT_EQ(c.pl->tec.load(), 1u);

    PresetRecord r = c.snapshot(u"deep");
    r.setPixelFormat(PF_RAW12);
    c.pl->records().push_back(r);
    EXPECT_EQ(c.pl->PlbApplyPreset(0), S_OK);
    EXPECT_EQ(c.pl->pixelFormat.load(), PF_RAW12);
    EXPECT_NE(c.pl->pipe16, nullptr);
    // A format the model lacks becomes its lowest one.
    c.pl->records()[0].setPixelFormat(PF_RAW14);
    EXPECT_EQ(c.pl->PlbApplyPreset(0), S_OK);
    EXPECT_EQ(c.pl->pixelFormat.load(), PF_RAW8);
}

}  // namespace
}  // namespace halvec
