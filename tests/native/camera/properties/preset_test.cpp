// The camera instance's preset list: its name, records, replacement and persistence through the
// configuration store.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "property_camera.h"
#include "pipeline/pl_codes.h"
#include "preset/preset_record.h"

namespace halvec::test {
namespace {

PresetRecord namedRecord(const std::u16string& name, std::uint8_t marker)
{
    PresetRecord r{};
    std::copy(name.begin(), name.end(), r.name);
    r.settings[PresetRecord::kVignetteOnInSettings] = 1;
    const double amount = 0.5;
    std::memcpy(r.settings + PresetRecord::kVignetteAmountInSettings, &amount, sizeof amount);
    r.settings[4] = marker;  // any other byte of the settings block is carried as given
    r.speedLevel = marker;
    return r;
}

std::u16string nameOf(const PresetRecord& r) { return std::u16string(r.name); }

TEST(PresetList, HeaderNameFollowsTheWhiteBalanceMode)
{
    ModelCamera tempTint;
    ASSERT_NE(tempTint.cam, nullptr);
    char16_t name[64];
    EXPECT_EQ(tempTint->get_PresetHeaderName(name), S_OK);
    EXPECT_EQ(std::u16string(name), std::u16string(tempTint.entry->info.name));
    EXPECT_EQ(tempTint->get_PresetHeaderName(nullptr), E_POINTER);

    ModelCamera rgb("VorkelAC", [](Implcfg& store) { store.bTempTint = false; });
    ASSERT_NE(rgb.cam, nullptr);
    EXPECT_EQ(rgb->get_PresetHeaderName(name), S_OK);
    EXPECT_EQ(std::u16string(name), std::u16string(rgb.entry->info.name) + u"@WBRGB");
}

TEST(PresetList, ReplacedWithVignettingOffAndKeptThroughTheStore)
{
    std::vector<std::uint8_t> image;
    {
        ModelCamera c;
        ASSERT_NE(c.cam, nullptr);
        EXPECT_EQ(c->get_PresetCount(), 0);
        const PresetRecord recs[2] = {namedRecord(u"day", 7), namedRecord(u"night", 9)};
        EXPECT_EQ(c->put_Presets(recs, 2), S_OK);
        EXPECT_EQ(c->get_PresetCount(), 2);
        PresetRecord r{};
        EXPECT_EQ(c->get_Preset(1, &r), S_OK);
        EXPECT_EQ(nameOf(r), u"night");
        EXPECT_EQ(r.settings[PresetRecord::kVignetteOnInSettings], 0);
        double amount = 1;
        std::memcpy(&amount, r.settings + PresetRecord::kVignetteAmountInSettings, sizeof amount);
        EXPECT_EQ(amount, 0.0);
        EXPECT_EQ(r.settings[4], 9);
        EXPECT_EQ(r.speedLevel, 9);
        // Past the end: a zero-filled record.
        std::memset(&r, 0x5A, sizeof r);
        EXPECT_EQ(c->get_Preset(2, &r), S_OK);
        const PresetRecord zero{};
        EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
        EXPECT_EQ(c->get_Preset(0, nullptr), E_POINTER);
        // A count without records changes nothing.
        EXPECT_EQ(c->put_Presets(nullptr, 3), E_POINTER);
        EXPECT_EQ(c->get_PresetCount(), 2);
        image = c.store->get_binary("pgt");
        ASSERT_FALSE(image.empty());
    }
    // A camera opened on a store holding that value lists the same records.
    ModelCamera reopened("VorkelAC", [&](Implcfg& store) { store.put_binary("pgt", image.data(), image.size()); });
    ASSERT_NE(reopened.cam, nullptr);
    ASSERT_EQ(reopened->get_PresetCount(), 2);
    PresetRecord r{};
    EXPECT_EQ(reopened->get_Preset(0, &r), S_OK);
    EXPECT_EQ(nameOf(r), u"day");
    EXPECT_EQ(r.speedLevel, 7);

    // An empty list is stored as an empty value.
    EXPECT_EQ(reopened->put_Presets(nullptr, 0), S_OK);
    EXPECT_EQ(reopened->get_PresetCount(), 0);
    EXPECT_TRUE(reopened.store->get_binary("pgt").empty());
}

// A camera with its exposure, gain and hue set for a preset, then changed.
struct PresetScene {
    void prepare(ModelCamera& c)
    {
        ASSERT_EQ(c->put_AutoExpoEnable(0), S_OK);
        ASSERT_EQ(c->put_HZ(2), S_OK);
        ASSERT_EQ(c->SetRes(kSmallRes), S_OK);
        ASSERT_EQ(c->put_ExpoTime(20000), S_OK);
        ASSERT_EQ(c->put_ExpoAGain(200), S_OK);
        ASSERT_EQ(c->put_Hue(30), S_OK);
    }
    void change(ModelCamera& c)
    {
        ASSERT_EQ(c->put_ExpoTime(45000), S_OK);
        ASSERT_EQ(c->put_ExpoAGain(300), S_OK);
        ASSERT_EQ(c->put_Hue(-60), S_OK);
    }
    void expectPrepared(ModelCamera& c)
    {
        std::uint32_t t = 0;
        std::uint16_t g = 0;
        int hue = 0;
        EXPECT_EQ(c->get_ExpoTime(&t), S_OK);
        EXPECT_EQ(c->get_ExpoAGain(&g), S_OK);
        EXPECT_EQ(c->get_Hue(&hue), S_OK);
        EXPECT_EQ(t, 20000u);
        EXPECT_EQ(g, 200);
        EXPECT_EQ(hue, 30);
    }
};

TEST(PresetSlots, AddChangeLoadReachesTheSensor)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    PresetScene scene;
    scene.prepare(c);
    ASSERT_EQ(c->AddPreset(u"bright"), 0);
    ASSERT_EQ(c->get_PresetCount(), 1);
    PresetRecord r{};
    ASSERT_EQ(c->get_Preset(0, &r), S_OK);
    EXPECT_EQ(nameOf(r), u"bright");

    scene.change(c);
    ASSERT_EQ(c.start(), S_OK);
    ASSERT_EQ(c.pull(), S_OK);
    EXPECT_NEAR(static_cast<double>(c.device->currentFrameSettings().scene.exposureUs), 45000.0, 450.0);
    EXPECT_EQ(c->LoadPreset(0), S_OK);
    scene.expectPrepared(c);
    ASSERT_EQ(c.pull(), S_OK);
    ASSERT_EQ(c.pull(), S_OK);
    // The sensor counts exposure in whole lines: within one percent.
    EXPECT_NEAR(static_cast<double>(c.device->currentFrameSettings().scene.exposureUs), 20000.0, 200.0);
    EXPECT_NEAR(c.device->currentFrameSettings().scene.gain, 2.0, 0.1);
    c->stop();

    // SavePreset takes the settings in force and keeps the record's name.
    scene.change(c);
    ASSERT_EQ(c->SavePreset(0), 0);
    ASSERT_EQ(c->get_Preset(0, &r), S_OK);
    EXPECT_EQ(nameOf(r), u"bright");
    std::uint32_t expo = 0;
    std::memcpy(&expo, r.settings + 8, sizeof expo);
    EXPECT_EQ(expo, 45000u);
}

TEST(PresetSlots, RefusedNamesIndexesAndPointers)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c->AddPreset(u"one"), 0);
    const struct {
        const char16_t* name;
        HRESULT expected;
    } adds[] = {{u"", -2}, {u"one", -3}, {nullptr, E_POINTER}};
    for (const auto& a : adds) {
        EXPECT_EQ(c->AddPreset(a.name), a.expected);
    }
    EXPECT_EQ(c->get_PresetCount(), 1);
    EXPECT_EQ(c->SavePreset(1), -1);
    EXPECT_EQ(c->LoadPreset(1), -1);
    EXPECT_EQ(c->LoadPreset(-2), -1);

    // A name longer than the field is cut to 127 units with its terminator; it then equals a
    // record that already holds those units.
    const std::u16string longName(200, u'x');
    EXPECT_EQ(c->AddPreset(longName.c_str()), 0);
    PresetRecord r{};
    ASSERT_EQ(c->get_Preset(1, &r), S_OK);
    EXPECT_EQ(nameOf(r), std::u16string(127, u'x'));
    EXPECT_EQ(c->AddPreset(std::u16string(127, u'x').c_str()), -3);

    // A stored record without a terminator still compares within its field.
    PresetRecord unterminated{};
    std::fill(std::begin(unterminated.name), std::end(unterminated.name), u'y');
    ASSERT_EQ(c->put_Presets(&unterminated, 1), S_OK);
    EXPECT_EQ(c->AddPreset(u"y"), 0);
}

TEST(PresetSlots, FactoryRecordResetsSettingsAndCorrection)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c->put_Hue(60), S_OK);
    ASSERT_EQ(c->put_ExpoAGain(400), S_OK);
    c->ddrDepthOpt = 3;
    EXPECT_EQ(c->LoadPreset(-1), S_OK);
    int hue = 1;
    std::uint16_t gain = 0;
    EXPECT_EQ(c->get_Hue(&hue), S_OK);
    EXPECT_EQ(hue, 0);
    EXPECT_EQ(c->get_ExpoAGain(&gain), S_OK);
    EXPECT_EQ(gain, c.entry->info.gainDefault);
    EXPECT_EQ(c->ddrDepthOpt.load(), 0u);

    // Streaming: the stream comes back after the reset.
    ASSERT_EQ(c->SetRes(kSmallRes), S_OK);
    ASSERT_EQ(c.start(), S_OK);
    ASSERT_EQ(c.pull(), S_OK);
    c->ddrDepthOpt = 3;
    EXPECT_EQ(c->LoadPreset(-1), S_OK);
    EXPECT_EQ(c->ddrDepthOpt.load(), 0u);
    EXPECT_EQ(c.pull(), S_OK);
    c->stop();
}

// The model reads out 8 or 16 bits: a record of the other depth switches the readout, across a
// restart when streaming; a record of the same depth leaves the stream alone.
TEST(PresetSlots, LoadOfAnotherPixelFormatRestartsTheStream)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c->SetRes(kSmallRes), S_OK);
    ASSERT_EQ(c->AddPreset(u"narrow"), 0);
    ASSERT_EQ(c->put_PixelFormat(PF_RAW16), S_OK);
    ASSERT_EQ(c->AddPreset(u"wide"), 0);
    // Back to 8 bits while stopped: the format really changes.
    EXPECT_EQ(c->put_PixelFormat(PF_RAW8), S_OK);
    int format = -1;
    ASSERT_EQ(c->get_PixelFormat(&format), S_OK);
    EXPECT_EQ(format, PF_RAW8);

    ASSERT_EQ(c.start(), S_OK);
    ASSERT_EQ(c.pull(), S_OK);
    const void* narrowPipe = c.pl().pipe8;
    ASSERT_NE(narrowPipe, nullptr);
    EXPECT_EQ(c->LoadPreset(0), S_OK);
    EXPECT_EQ(c.pl().pipe8, narrowPipe);  // same format: no restart, the pipeline stays

    EXPECT_EQ(c->LoadPreset(1), S_OK);
    ASSERT_EQ(c->get_PixelFormat(&format), S_OK);
    EXPECT_EQ(format, PF_RAW16);
    EXPECT_NE(c.pl().pipe16, nullptr);
    EXPECT_EQ(c.pull(), S_OK);
    c->stop();
    EXPECT_EQ(c.store->get_uchar("PixelFormat", 0, 0, 255), PF_RAW16);
}

TEST(PresetSlots, AddedRecordAppliesOnTheNextOpen)
{
    std::vector<std::uint8_t> image;
    {
        ModelCamera c;
        ASSERT_NE(c.cam, nullptr);
        PresetScene scene;
        scene.prepare(c);
        ASSERT_EQ(c->AddPreset(u"kept"), 0);
        image = c.store->get_binary("pgt");
    }
    ModelCamera reopened("VorkelAC", [&](Implcfg& store) { store.put_binary("pgt", image.data(), image.size()); });
    ASSERT_NE(reopened.cam, nullptr);
    ASSERT_EQ(reopened->get_PresetCount(), 1);
    PresetScene scene;
    scene.change(reopened);
    EXPECT_EQ(reopened->LoadPreset(0), S_OK);
    scene.expectPrepared(reopened);
}

}  // namespace
}  // namespace halvec::test
