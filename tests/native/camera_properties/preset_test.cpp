// The camera instance's preset list: its name, records, replacement and persistence through the
// configuration store.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "property_camera.h"
#include "ui/preset_record.h"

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

std::u16string nameOf(const PresetRecord& r)
{
    return std::u16string(r.name);
}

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

}  // namespace
}  // namespace halvec::test
