/*
 * Saves preset lists into an in-memory configuration store and builds new lists over the same
 * store to see what comes back. Loading happens when a Preset is constructed, and that path turns
 * vignetting off, while a direct PgtParse leaves the records as they were in the image. The white
 * balance flag selects the store key and the list name, so it has to be set before the list is
 * constructed. Values that do not parse for the current model leave the list empty.
 */
#include "preset/preset.h"

#include <cstring>

#include <gtest/gtest.h>

#include "pgt_fixture.h"
#include "runtime/implcfg.h"
#include "preset/pgt_file.h"

namespace halvec {
namespace {

constexpr const char16_t* kModel = u"Vorkel 585C(USB3.0)";

// A record with vignetting on and a distinct value in every camera-side field.
PresetRecord vignettedRecord(const std::u16string& name)
{
    PresetRecord r = test::namedRecord(name);
    // Offsets are written as the record byte minus 256, because settings begins at record byte
    // 256; the switch at byte 344 is therefore settings[88].
    r.settings[344 - 256] = 1;
    const double amount = 40.5, mid = 0.125;
    std::memcpy(r.settings + 352 - 256, &amount, 8);
    std::memcpy(r.settings + 360 - 256, &mid, 8);
    r.settings[257 - 256] = 120;  // auto-exposure target
    r.fanSpeed = 2;
    r.tecTarget = -150;
    return r;
}

// The two doubles are compared as raw bytes, so only an all-zero pattern counts as off; a negative
// zero would not.
bool vignettingOff(const PresetRecord& r)
{
    const std::uint8_t zeros[8] = {};
    return r.settings[344 - 256] == 0 && std::memcmp(r.settings + 352 - 256, zeros, 8) == 0 &&
           std::memcmp(r.settings + 360 - 256, zeros, 8) == 0;
}

TEST(Preset, ListNameAndKeyFollowTheWhiteBalanceMode)
{
    auto cfg = Implcfg::inMemory(kModel);
    Preset tempTint(cfg.get());
    EXPECT_EQ(std::u16string(tempTint.listName()), kModel);
    EXPECT_STREQ(tempTint.storeKey(), "pgt");

    cfg->bTempTint = false;
    Preset rgb(cfg.get());
    EXPECT_EQ(std::u16string(rgb.listName()), std::u16string(kModel) + u"@WBRGB");
    EXPECT_STREQ(rgb.storeKey(), "pgt@WBRGB");
}

TEST(Preset, SavedListLoadsBackWithVignettingOff)
{
    auto cfg = Implcfg::inMemory(kModel);
    {
        Preset list(cfg.get());
        EXPECT_EQ(list.count(), 0u);
        list.records() = {vignettedRecord(u"one"), vignettedRecord(u"two")};
        ASSERT_EQ(list.Save(), kPresetOk);
    }
    const auto stored = cfg->get_binary("pgt");
    // Two records give 148 + 960 = 1108 bytes: a fixed part of 148 and 480 for each record.
    EXPECT_EQ(stored.size(), 148u + 2 * 480u);

    Preset again(cfg.get());
    ASSERT_EQ(again.count(), 2u);
    PresetRecord r;
    // The second record is read, so a wrong stride between records would show in its name and
    // fields.
    again.GetRecord(1, &r);
    EXPECT_EQ(std::u16string(r.name), u"two");
    EXPECT_TRUE(vignettingOff(r));
    EXPECT_EQ(r.settings[257 - 256], 120);
    EXPECT_EQ(r.fanSpeed, 2);
    EXPECT_EQ(r.tecTarget, -150);

    // Past the end: a record with an empty name.
    again.GetRecord(2, &r);
    const PresetRecord zero = test::namedRecord(u"");
    EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
}

// The parser must return the record byte for byte. Clearing vignetting belongs to loading a list
// from the store, and moving it into PgtParse would change imported files as well.
TEST(Preset, ImportedRecordsKeepTheirVignetting)
{
    const PresetRecord original = vignettedRecord(u"file");
    const auto image = PgtBuild({original}, kModel);
    std::vector<PresetRecord> records;
    ASSERT_EQ(PgtParse(image.data(), image.size(), kModel, records), kPresetOk);
    EXPECT_EQ(std::memcmp(&records[0], &original, sizeof original), 0);
}

TEST(Preset, EmptyListIsStoredAsAnEmptyValue)
{
    auto cfg = Implcfg::inMemory(kModel);
    Preset list(cfg.get());
    list.records() = {vignettedRecord(u"one")};
    ASSERT_EQ(list.Save(), kPresetOk);
    list.records().clear();
    // Saving a cleared list has to replace the value stored before it; if Save skipped empty
    // lists, record "one" would return at the next load.
    ASSERT_EQ(list.Save(), kPresetOk);
    EXPECT_TRUE(cfg->get_binary("pgt").empty());
    EXPECT_EQ(Preset(cfg.get()).count(), 0u);
}

TEST(Preset, EachWhiteBalanceModeHasItsOwnList)
{
    auto cfg = Implcfg::inMemory(kModel);
    Preset tempTint(cfg.get());
    tempTint.records() = {vignettedRecord(u"tt")};
    ASSERT_EQ(tempTint.Save(), kPresetOk);

    cfg->bTempTint = false;
    Preset rgb(cfg.get());
    EXPECT_EQ(rgb.count(), 0u);
    // A file of the temperature/tint list cannot be imported into the RGB-gain list.
    const auto image = PgtBuild(tempTint.records(), tempTint.listName());
    // The names differ only by the @WBRGB suffix, which is enough for a mode mismatch, and the
    // target vector stays empty after the refusal.
    EXPECT_EQ(PgtParse(image.data(), image.size(), rgb.listName(), rgb.records()), kPresetModeMismatch);
    EXPECT_EQ(rgb.count(), 0u);
}

TEST(Preset, ForeignOrDamagedStoreValuesLeaveTheListEmpty)
{
    const auto good = PgtBuild({vignettedRecord(u"a")}, kModel);
    auto damaged = good;
    damaged[300] ^= 1;
    // In order: an image cut to 83 bytes, one with a single bit flipped, and an intact one built
    // for a name that differs only in its USB part.
    const std::vector<std::uint8_t> values[] = {
        std::vector<std::uint8_t>(good.begin(), good.begin() + 83),
        damaged,
        PgtBuild({vignettedRecord(u"a")}, u"Vorkel 585C(USB2.0)"),
    };
    for (const auto& value : values) {
        auto cfg = Implcfg::inMemory(kModel);
        cfg->put_binary("pgt", value.data(), value.size());
        EXPECT_EQ(Preset(cfg.get()).count(), 0u) << value.size();
    }
}

TEST(Preset, OlderImageInTheStoreLoadsThroughItsConverter)
{
    auto cfg = Implcfg::inMemory(kModel);
    // The older record has 464 bytes, 16 fewer than the current one, so it can load only by being
    // converted. The name is UTF-16, and the zero after 'o' completes its first unit.
    std::vector<std::uint8_t> record(464, 0);
    record[0] = 'o';
    record[344] = 1;  // vignetting on
    const auto image = test::pgtImage(0x4b4e1de1c64206b8ull, 0x4bc035f7d528249aull, kModel, 32, record);
    cfg->put_binary("pgt", image.data(), image.size());
    Preset list(cfg.get());
    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(std::u16string(list.records()[0].name), u"o");
    EXPECT_TRUE(vignettingOff(list.records()[0]));
}

TEST(Preset, SaveWithoutAStoreFails)
{
    // A list may be constructed without a store; the missing store is reported by Save as a result
    // code.
    Preset list(nullptr);
    EXPECT_EQ(list.Save(), kPresetGeneric);
}

}  // namespace
}  // namespace halvec
