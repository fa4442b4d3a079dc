// The preset record's byte layout and the preset list's name and record reads.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/implcfg.h"
#include "preset/preset.h"

namespace halvec {
namespace {

// Each field gets a value whose bytes can be told apart, and the record is then read back through
// a byte pointer, so a field that moves or changes width shows up at a definite offset.
TEST(PresetRecordLayout, FieldsLandOnTheirBytes)
{
    PresetRecord r;
    // Padding and fields not set below must be known zeros, or the checks of untouched bytes at
    // the end would read stack garbage.
    std::memset(&r, 0, sizeof r);
    r.name[0] = u'A';
    r.speedLevel = 0x11;
    r.lightFrequency = 0x22;
    r.binning = 0x83;
    r.blackLevel = 0x4455;
    r.tecTarget = -300;
    r.triggerModeTime = 5000000;
    r.videoModeTime = 10000;
    r.heaterLevel = 4;
    r.sharpeningStrength = 500;
    r.highFullwell = 1;
    const auto* b = reinterpret_cast<const std::uint8_t*>(&r);
    EXPECT_EQ(b[0], 'A');
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[416], 0x11);
    EXPECT_EQ(b[418], 0x22);
    EXPECT_EQ(b[421], 0x83);
    EXPECT_EQ(b[422], 0x55);
    EXPECT_EQ(b[423], 0x44);
    // -300 = 0xFFFFFED4, little-endian.
    EXPECT_EQ(b[424], 0xD4);
    EXPECT_EQ(b[427], 0xFF);
    // 5,000,000 = 0x004C4B40.
    EXPECT_EQ(b[428], 0x40);
    EXPECT_EQ(b[429], 0x4B);
    EXPECT_EQ(b[430], 0x4C);
    EXPECT_EQ(b[432], 0x10);  // 10,000 = 0x2710
    EXPECT_EQ(b[433], 0x27);
    EXPECT_EQ(b[450], 4);
    EXPECT_EQ(b[452], 0xF4);  // 500 = 0x01F4
    EXPECT_EQ(b[453], 0x01);
    EXPECT_EQ(b[458], 1);
    // The tail after highFullwell, up to the record size of 480, must still hold the zeros from
    // the memset.
    for (int i = 459; i < 480; ++i)
        EXPECT_EQ(b[i], 0) << i;
}

TEST(PresetRecordLayout, PixelFormatKeepsTheOtherFlagBits)
{
    PresetRecord r;
    std::memset(&r, 0, sizeof r);
    // Only bits 16-19 start clear here. Storing format 4 there turns 0xFFF0FFFF into 0xFFF4FFFF,
    // and a setter that touched a neighbouring bit would lose one of the ones around it.
    r.setFlagWord(0xFFF0FFFF);
    r.setPixelFormat(4);
    EXPECT_EQ(r.flagWord(), 0xFFF4FFFFu);
    EXPECT_EQ(r.pixelFormat(), 4);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&r);
    EXPECT_EQ(b[372 + 2], 0xF4);  // bits 16-23 of the word at record byte 372
    // Vignetting switch, amount and midpoint (record bytes 344, 352-367) clear together.
    std::memset(r.settings, 0xAB, sizeof r.settings);
    // The 0xAB fill lets the checks see both sides: the cleared bytes turn to 0, while the
    // neighbours at 345 and 368 keep 0xAB.
    r.clearVignetting();
    EXPECT_EQ(b[344], 0);
    for (int i = 352; i < 368; ++i)
        EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(b[345], 0xAB);
    EXPECT_EQ(b[368], 0xAB);
}

TEST(PresetList, NameKeyAndRecordReads)
{
    auto store = Implcfg::inMemory(u"ZK-710C(USB2.0)");
    {
        Preset list(store.get());
        EXPECT_EQ(std::u16string(list.listName()), u"ZK-710C(USB2.0)");
        EXPECT_STREQ(list.storeKey(), "pgt");
    }
    // The list is built anew after the flag changes, and both its name and its key gain the
    // suffix.
    store->bTempTint = false;
    Preset list(store.get());
    EXPECT_EQ(std::u16string(list.listName()), u"ZK-710C(USB2.0)@WBRGB");
    EXPECT_STREQ(list.storeKey(), "pgt@WBRGB");
    PresetRecord r;
    std::memset(&r, 0, sizeof r);
    r.name[0] = u'x';
    r.fanSpeed = 1;
    list.records().push_back(r);
    PresetRecord out;
    // The 0x5A pattern shows that GetRecord fills the whole output: any byte it skipped would
    // differ from the record.
    std::memset(&out, 0x5A, sizeof out);
    list.GetRecord(0, &out);
    EXPECT_EQ(std::memcmp(&out, &r, sizeof r), 0);
    std::memset(&out, 0x5A, sizeof out);
    // The list holds one record, so index 1 is just past the end, and the caller gets a fully
    // zeroed record instead of its old contents.
    list.GetRecord(1, &out);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&out);
    for (std::size_t i = 0; i < sizeof out; ++i)
        ASSERT_EQ(b[i], 0) << i;
    // A display name longer than the list name's 63 units is cut, terminator kept.
    const std::u16string longName(100, u'n');
    auto longStore = Implcfg::inMemory(longName.c_str());
    Preset cut(longStore.get());
    EXPECT_EQ(std::u16string(cut.listName()), std::u16string(63, u'n'));
}

}  // namespace
}  // namespace halvec
