// The built-in catalogue in the model table: 42 entries in registration order, each USB3 entry
// followed by its "(USB2.0)" twin, with the capability words, resolutions and defaults of the
// catalogue. Expected values are typed from the catalogue, not taken from the rows.

#include <gtest/gtest.h>

#include <string>

#include "models/builtin_models.h"

namespace halvec {
namespace {

std::u16string text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

struct Expected {
    const char16_t* name;
    const char* key;
    std::uint16_t pid;
    std::uint64_t flags;
    std::uint32_t preview, still, maxSpeed, maxFan;
    std::uint32_t res0w, res0h, lastw, lasth;
    std::uint16_t gainMax;
    std::uint32_t heatMax;
};

// display name, key, USB3 pid, flags, preview/still, maxSpeed, maxFan, first and last resolution,
// gainMax, heatMax.
const Expected kExpected[] = {
    {u"ZK-710C", "VorkelAC", 0x12B7, 0x180876B8CC9, 3, 0, 2, 1, 6224, 4168, 2064, 1386, 10000, 4},
    {u"ZK-710C", "VorkelACV4", 0x13DA, 0x580876B8CC9, 3, 0, 2, 1, 6224, 4168, 2064, 1386, 10000, 4},
    {u"ZK-710M", "VorkelAM", 0x12BF, 0x180876B8CD9, 3, 0, 2, 1, 6224, 4168, 2064, 1386, 10000, 4},
    {u"ZK-710M", "VorkelAMV4", 0x1428, 0x580876B8CD9, 3, 0, 2, 1, 6224, 4168, 2064, 1386, 10000, 4},
    {u"ZK-720C", "VorkelBC", 0x11FD, 0x876B44C9, 4, 4, 2, 1, 3704, 2778, 1360, 720, 16000, 0},
    {u"ZK-720C", "VorkelBCV2", 0x121A, 0x80876B44C9, 4, 0, 2, 1, 4128, 2808, 1360, 720, 16000, 4},
    {u"ZK-720C", "VorkelBCV4", 0x1433, 0x80876B44C9, 4, 0, 2, 1, 4128, 2808, 1360, 720, 16000, 4},
    {u"ZK-730M", "VorkelBM", 0x12CF, 0x80876B44D9, 4, 0, 2, 1, 8176, 5616, 1360, 720, 16000, 4},
    {u"ZK-730M", "VorkelBMV4", 0x143F, 0x80876B44D9, 4, 0, 2, 1, 4128, 2808, 1360, 720, 16000, 4},
    {u"ZK-740C", "VorkelCC", 0x12BB, 0x180876B4CC9, 3, 0, 2, 1, 3008, 3008, 992, 998, 15000, 4},
    {u"ZK-740C", "VorkelCCV4", 0x1426, 0x580876B4CC9, 3, 0, 2, 1, 3008, 3008, 992, 998, 15000, 4},
    {u"ZK-750C", "PelmorFC", 0x12E4, 0x180876B44C9, 3, 0, 2, 1, 6064, 4040, 2016, 1342, 15000, 4},
    {u"ZK-760M", "VorkelDM", 0x11D2, 0x836B24D9, 4, 0, 3, 1, 5440, 3648, 1824, 1216, 5000, 0},
    {u"ZK-760M", "VorkelDMV4", 0x1445, 0x80836B24D9, 4, 0, 3, 1, 5440, 3648, 1824, 1216, 5000, 4},
    {u"ZK-761M", "DranixDMV2", 0x11A0, 0x81492659, 4, 4, 2, 2, 5440, 3648, 1824, 1216, 5000, 0},
    {u"ZK-761M", "DranixDMV3", 0x11EC, 0x83492659, 4, 4, 3, 2, 5440, 3648, 1824, 1216, 5000, 0},
    {u"ZK-761C", "DranixDC", 0x1112, 0x81492241, 3, 3, 2, 1, 5440, 3648, 1824, 1216, 5000, 0},
    {u"ZK-761C", "DranixDCV2", 0x11A2, 0x81492649, 4, 4, 2, 2, 5440, 3648, 1824, 1216, 5000, 0},
    {u"ZK-761C", "DranixDCV3", 0x11E6, 0x83492649, 4, 4, 3, 2, 5440, 3648, 1824, 1216, 5000, 0},
    {u"ZK-770C", "DranixEC", 0x1302, 0x87692649, 2, 0, 2, 1, 3840, 2160, 1920, 1080, 15000, 0},
    {u"ZK-770C", "DranixECV4", 0x146F, 0x40887698649, 2, 0, 2, 1, 3840, 2160, 1920, 1080, 15000, 0},
};

class ModelTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ModelTable::clear();
        BuiltinModels::ensureRegistered();
    }
};

TEST_F(ModelTableTest, AllEntriesInRegistrationOrderWithTheirTwins)
{
    ASSERT_EQ(ModelTable::count(), 42u);
    EXPECT_EQ(modelInfoPtr(42), nullptr);
    EXPECT_NE(modelInfoPtr(41), nullptr);
    for (std::size_t row = 0; row < std::size(kExpected); ++row) {
        const Expected& x = kExpected[row];
        for (int twin = 0; twin < 2; ++twin) {
            SCOPED_TRACE(std::string(x.key) + (twin ? " (USB2.0)" : ""));
            const ModelEntry* e = ModelTable::at(2 * row + twin);
            ASSERT_NE(e, nullptr);
            const ModelEntryInfo& m = e->info;
            EXPECT_EQ(modelInfoPtr(2 * row + twin), &m);
            EXPECT_EQ(text(m.name), text(x.name) + (twin ? u"(USB2.0)" : u""));
            EXPECT_STREQ(m.key, x.key);
            EXPECT_EQ(m.pids[0], x.pid + twin);
            EXPECT_EQ(m.pids[1], 0);
            EXPECT_EQ(m.pids[2], 0);
            const std::uint64_t usb3 = 1ull << 6, usb2 = 1ull << 8;
            EXPECT_EQ(m.flags, twin ? (x.flags & ~usb3) | usb2 : x.flags);
            EXPECT_EQ(m.flags >> 47, 0u);
            EXPECT_EQ(m.previewCount, x.preview);
            EXPECT_EQ(m.stillCount, x.still);
            EXPECT_EQ(m.maxSpeed, x.maxSpeed);
            EXPECT_EQ(m.defaultSpeed, x.maxSpeed);
            EXPECT_EQ(m.maxFanSpeed, x.maxFan);
            EXPECT_EQ(m.defaultFan, x.maxFan);
            EXPECT_EQ(m.ioCtrlCount, 0u);
            EXPECT_EQ(m.res[0].width, x.res0w);
            EXPECT_EQ(m.res[0].height, x.res0h);
            EXPECT_EQ(m.res[x.preview - 1].width, x.lastw);
            EXPECT_EQ(m.res[x.preview - 1].height, x.lasth);
            for (std::uint32_t i = 0; i < x.preview; ++i) {
                EXPECT_EQ(m.res[i].width, m.resTable[i].width);
                EXPECT_EQ(m.res[i].height, m.resTable[i].height);
                EXPECT_EQ(m.resTable[i].ratioDen, 1u);
                EXPECT_GE(m.resTable[i].ratioNum, 1u);
                EXPECT_LE(m.resTable[i].ratioNum, 3u);
            }
            for (std::uint32_t i = x.preview; i < kModelMaxResolutions; ++i)
                EXPECT_EQ(m.res[i].width | m.res[i].height, 0u);
            EXPECT_EQ(m.sensorResTable, nullptr);
            EXPECT_EQ(m.gainMin, 100);
            EXPECT_EQ(m.gainDefault, 100);
            EXPECT_EQ(m.gainMax, x.gainMax);
            EXPECT_EQ(m.heatMax, x.heatMax);
            EXPECT_EQ(m.aeInterval, 3u);
            EXPECT_EQ(m.defaultRes, 0u);
            EXPECT_EQ(m.defaultTecTarget, 0);
            EXPECT_EQ(m.lightSourceMax, 0);
            EXPECT_EQ(m.hasCurve, 0);
            // Colour models carry the identity matrix and unit gains, monochrome ones zeros.
            const bool mono = (x.flags & MF_MONO) != 0;
            EXPECT_EQ(m.factoryMatrix[0], mono ? 0.0 : 1.0);
            EXPECT_EQ(m.factoryMatrix[1], 0.0);
            EXPECT_EQ(m.factoryMatrix[8], mono ? 0.0 : 1.0);
            EXPECT_EQ(m.factoryWBGain[1], mono ? 0 : 256);
            // The export mirrors the public part, flags cut to 32 bits.
            EXPECT_EQ(e->exported.name, m.name);
            EXPECT_EQ(e->exported.flags, static_cast<std::uint32_t>(m.flags));
            EXPECT_EQ(e->exported.maxSpeed, m.maxSpeed);
            EXPECT_EQ(e->exported.stillCount, m.stillCount);
            EXPECT_EQ(e->exported.res[0].width, x.res0w);
        }
    }
}

TEST_F(ModelTableTest, LookupByProductId)
{
    const ModelEntry* e = ModelTable::findByPid(0x12B8);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->info.key, "VorkelAC");
    EXPECT_EQ(text(e->info.name), u"ZK-710C(USB2.0)");
    EXPECT_TRUE(e->info.flags & MF_USB20);
    EXPECT_FALSE(e->info.flags & MF_USB30);
    // Unused product-id slots hold 0; a device reporting 0 is no model.
    EXPECT_EQ(ModelTable::findByPid(0), nullptr);
    EXPECT_EQ(ModelTable::findByPid(0x1471), nullptr);
    // Every product id leads back to its own entry.
    for (std::size_t i = 0; i < ModelTable::count(); ++i)
        EXPECT_EQ(ModelTable::findByPid(ModelTable::at(i)->info.pids[0]), ModelTable::at(i));
}

TEST(ModelFlagsFixUp, ImpliedBits)
{
    struct Case {
        std::uint64_t in, out;
    } cases[] = {
        {MF_DDR, MF_DDR | MF_NO_CPU_USAGE},         {MF_CG3, MF_CG3 | MF_CG},
        {MF_SENSOR1, MF_SENSOR1 | MF_SENSOR12},     {MF_SENSOR2, MF_SENSOR2 | MF_SENSOR12},
        {MF_SENSOR0 | MF_ROI, MF_SENSOR0 | MF_ROI},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixUpModelFlags(c.in), c.out) << std::hex << c.in;
}

TEST(ModelFrameBuffer, WidestByTallestPlusSpareRow)
{
    // 2 x (6224 x 4169 + 512) for the VorkelA sensor.
    const ModelRow* a = BuiltinModels::findRow("VorkelAC");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(modelFrameBufferSize(a->resTable, a->previewCount), 51896736);
    // VorkelBC: the widest (4096) and the tallest (2778) come from different records.
    const ModelRow* b = BuiltinModels::findRow("VorkelBC");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(modelFrameBufferSize(b->resTable, b->previewCount), 2 * (4096 * 2779 + 512));
}

TEST_F(ModelTableTest, FullTableDropsFurtherRegistrations)
{
    ModelTable::clear();
    for (std::size_t i = 0; i < kModelTableSize / 2; ++i)
        BuiltinModels::registerAll();
    ASSERT_EQ(ModelTable::count(), kModelTableSize);
    const ModelEntry* last = ModelTable::at(kModelTableSize - 1);
    BuiltinModels::registerAll();
    EXPECT_EQ(ModelTable::count(), kModelTableSize);
    EXPECT_EQ(ModelTable::at(kModelTableSize - 1), last);
    ModelTable::clear();
}

}  // namespace
}  // namespace halvec
