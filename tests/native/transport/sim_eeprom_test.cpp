// EEPROM, defect block, camera name and the smaller device requests against the simulated
// camera.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim_fixture.h"

namespace halvec::test {
namespace {

class SimDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(cam.open(), S_OK); }
    FastClock clock;
    SimCamera cam;
};

TEST_F(SimDeviceTest, EepromRoundTripAndBounds)
{
    const std::vector<std::uint8_t> data = {'C', 'F', 'B', 'Z', 0, 1, 2, 3, 250};
    EXPECT_EQ(cam.usb->WriteEEPROM(192, data.data(), data.size()), static_cast<std::int32_t>(data.size()));
    EXPECT_EQ(cam.device->eeprom(192, data.size()), data);
    std::vector<std::uint8_t> back(data.size());
    EXPECT_EQ(cam.usb->ReadEEPROM(192, back.data(), back.size()), static_cast<std::int32_t>(data.size()));
    EXPECT_EQ(back, data);

    // Requests that would wrap past the 16-bit space (onto the name block) or cut their length
    // are refused and send nothing.
    cam.device->clearRequestLog();
    std::vector<std::uint8_t> big(0x10000);
    struct Case {
        std::uint32_t address;
        std::uint32_t length;
    } refused[] = {{0xFFF0, 0x20}, {0x10000, 1}, {0x10000 + 192, 8}, {0, 0x10000}, {192, 0xFFFF}};
    for (const Case& c : refused) {
        EXPECT_EQ(cam.usb->WriteEEPROM(c.address, big.data(), c.length), E_INVALIDARG) << c.address;
        EXPECT_EQ(cam.usb->ReadEEPROM(c.address, big.data(), c.length), E_INVALIDARG) << c.address;
    }
    EXPECT_TRUE(cam.device->requestLog().empty());
    // The last byte of the space is reachable.
    const std::uint8_t last = 0x5A;
    EXPECT_EQ(cam.usb->WriteEEPROM(0xFFFF, &last, 1), 1);
    EXPECT_EQ(cam.device->eeprom(0xFFFF, 1), std::vector<std::uint8_t>{0x5A});
}

TEST_F(SimDeviceTest, NameRoundTrips)
{
    char out[kNameOutSize];
    struct Case {
        std::string name;
        HRESULT set;
        HRESULT get;
        std::string read;
    } cases[] = {
        {"Orion", 192, S_OK, "Orion"},
        {"", 192, S_FALSE, ""},                                    // marker, empty name
        {std::string(100, 'n'), 192, S_OK, std::string(63, 'n')},  // output always terminated
        {std::string(183, 'm'), 192, S_OK, std::string(63, 'm')},  // the longest that fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        EXPECT_EQ(cam.usb->SetName(c.name.c_str()), c.set);
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(cam.usb->GetName(out), c.get);
        if (c.get == S_OK)
            EXPECT_EQ(std::string(out), c.read);
        else
            EXPECT_EQ(out[0], 'x');  // untouched
    }
    const std::vector<std::uint8_t> before = cam.device->eeprom(0, kNameBlockSize);
    EXPECT_EQ(cam.usb->SetName(std::string(184, 'z').c_str()), E_INVALIDARG);
    EXPECT_EQ(cam.device->eeprom(0, kNameBlockSize), before);

    cam.device->writeEeprom(0, {'n', 'o', 'm', 'a', 'r', 'k', 'e', 'r'});
    EXPECT_EQ(cam.usb->GetName(out), E_UNEXPECTED);
}

TEST_F(SimDeviceTest, DefectBlockIsReadWhole)
{
    const std::vector<std::uint8_t>& block = cam.device->factoryBlock();
    ASSERT_GE(block.size(), 4u);
    std::uint32_t length = 0;
    std::memcpy(&length, block.data(), 4);
    std::vector<std::uint8_t> buffer(kDefectBlockMax, 0);
    const std::uint32_t expected = std::min(length + 32, kDefectBlockMax);
    ASSERT_EQ(cam.usb->ReadDefect(buffer.data()), length == 0 ? 0 : expected);
    const std::size_t compare = std::min<std::size_t>(expected, block.size());
    EXPECT_EQ(std::memcmp(buffer.data(), block.data(), compare), 0);

    // Chunks of at most 4096 bytes, the first a probe of the length word.
    const auto reads = cam.requests(0x20);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads[0].length, 4u);
    for (std::size_t i = 1; i < reads.size(); ++i)
        EXPECT_LE(reads[i].length, 4096u);

    // A block that claims more than the factory area has no map.
    std::vector<std::uint8_t> bogus(16, 0);
    const std::uint32_t tooLong = kDefectBlockMax + 1;
    std::memcpy(bogus.data(), &tooLong, 4);
    cam.device->setFactoryBlock(bogus);
    EXPECT_EQ(cam.usb->ReadDefect(buffer.data()), 0u);
}

TEST_F(SimDeviceTest, VersionTextsAreTerminated)
{
    char text[kVersionTextSize];
    ASSERT_EQ(cam.usb->GetFwVersion(text), S_OK);
    EXPECT_EQ(std::string(text), cam.device->profile().firmwareVersion);
    EXPECT_EQ(cam.usb->GetFwVersion(nullptr), E_POINTER);
}

TEST(SimDeviceVersions, SixteenByteReplyKeepsFifteenCharacters)
{
    FastClock clock;
    sim::BoardProfile p = sim::genericTestProfile();
    p.hardwareVersion = "ABCDEFGHIJKLMNOP";
    SimCamera cam(p);
    ASSERT_EQ(cam.open(), S_OK);
    char text[kVersionTextSize + 4];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(cam.usb->GetHwVersion(text), S_OK);
    EXPECT_EQ(std::string(text), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(text[kVersionTextSize], 'x');  // nothing written past the 16 bytes
}

TEST_F(SimDeviceTest, GuidePortChecksItsDirection)
{
    struct Case {
        std::uint32_t direction;
        std::uint32_t ms;
        HRESULT expected;
    } cases[] = {{1, 95, S_OK},
                 {3, 30, S_OK},
                 {4, 0, S_OK},
                 {5, 100, E_INVALIDARG},
                 {0xAE, 30, E_INVALIDARG},
                 {0, 30u * 0x10000, E_INVALIDARG}};
    for (const Case& c : cases)
        EXPECT_EQ(cam.usb->ST4PlusGuide(c.direction, c.ms), c.expected) << c.direction;
    const auto pulses = cam.device->guidePulses();
    ASSERT_EQ(pulses.size(), 3u);  // the refused ones sent nothing
    EXPECT_EQ(pulses[0].direction, 1);
    EXPECT_EQ(pulses[0].milliseconds, 95u);  // 3 steps of 30 ms and 5 ms
    EXPECT_EQ(pulses[2].direction, 4);
    const auto sent = cam.requests(0x83);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value, 3);
    EXPECT_EQ(sent[0].index, 5);
}

TEST_F(SimDeviceTest, TemperatureHeartbeatAndPause)
{
    const float t = cam.usb->ReadTemperature();
    EXPECT_NEAR(t, cam.device->temperatureC(), 0.25);
    ASSERT_EQ(cam.usb->SetHeartbeat(1500), S_OK);
    EXPECT_EQ(cam.device->heartbeatPeriod(), 1500u);
    std::uint32_t period = 0;
    ASSERT_EQ(cam.usb->GetHeartbeat(&period), S_OK);
    EXPECT_EQ(period, 1500u);
    EXPECT_EQ(cam.usb->Pause(1), S_OK);
    EXPECT_EQ(cam.usb->DdrFlush(), S_OK);
    EXPECT_EQ(cam.device->reg(0xB200), 0);  // the flush pulse ends low
}

// The level range a monochrome camera is sent: mode, levels on pairs 1-8, the window of the
// current resolution, in one bulk request of 17 pairs.
TEST(SimLevelRange, MonoLevelsAndFullFrameWindow)
{
    FastClock clock;
    SimCamera cam(MF_ROI | MF_MONO | MF_LEVELRANGE);
    ASSERT_EQ(cam.open(), S_OK);
    const std::uint16_t low[4] = {1, 2, 3, 10};
    const std::uint16_t high[4] = {4, 5, 6, 200};
    cam.device->clearRequestLog();
    ASSERT_EQ(cam.usb->bWriteLevelRange(1, nullptr, low, high), S_OK);
    const auto bulk = cam.requests(0xDA);
    ASSERT_EQ(bulk.size(), 1u);
    ASSERT_EQ(bulk[0].payload.size(), 68u);
    const auto value = [&](int pair) { return bulk[0].payload[pair * 4 + 2] | (bulk[0].payload[pair * 4 + 3] << 8); };
    const auto reg = [&](int pair) { return bulk[0].payload[pair * 4] | (bulk[0].payload[pair * 4 + 1] << 8); };
    EXPECT_EQ(reg(0), 0x4E00);
    EXPECT_EQ(value(0), 1);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(value(i), 10);
        EXPECT_EQ(value(i + 4), 200);
    }
    EXPECT_EQ(value(9), 0);
    EXPECT_EQ(value(10), 0);
    EXPECT_EQ(value(11), 640);
    EXPECT_EQ(value(12), 480);

    // A window narrower than the alignment (4) gives width 0, not a wrapped negative one.
    const CamRect narrow{5, 0, 7, 10};
    cam.device->clearRequestLog();
    ASSERT_EQ(cam.usb->bWriteLevelRange(1, &narrow, nullptr, nullptr), S_OK);
    const auto again = cam.requests(0xDA);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].payload[11 * 4 + 2] | (again[0].payload[11 * 4 + 3] << 8), 0);
}

// Writing a window raises the ROI event after it, even when the model writes no registers.
TEST_F(SimDeviceTest, RoiWriteRaisesItsEventAndAdjustAligns)
{
    int raised = 0;
    cam.usb->SetEventHook([&](std::int32_t code) {
        raised += code == kEvRoiApplied;
        return 0;
    });
    cam.usb->bWriteRoi(CamRect{0, 0, 64, 64});
    EXPECT_EQ(raised, 1);
    CamRect out;
    const CamRect in{1, 3, 101, 201};
    cam.usb->AdjustRoi(&out, &in);
    EXPECT_EQ(out, (CamRect{0, 2, 102, 202}));
}

}  // namespace
}  // namespace halvec::test
