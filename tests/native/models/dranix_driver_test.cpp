// The Dranix V3 models on their simulated board: streaming in every mode and depth, the start
// and stop with the fan, exposure and gain as single writes, the colour board's own wide window,
// the window rule, the temperature request, and a long exposure refused for more than one frame.

#include "board_rig.h"
#include "models/c_dranix_ec.h"
#include "models/c_dranix_v3.h"
#include "sim/boards/dranix_boards.h"

namespace halvec::test {
namespace {

using sim::DranixBoard;

BoardSpec specOf(bool mono)
{
    return BoardSpec{mono ? "DranixDMV3" : "DranixDCV3",
                     [mono](std::uint16_t pid, bool usb3) { return sim::dranixBoardProfile(DranixBoard::V3, pid, usb3, mono); },
                     &sim::dranixBoardAcceptance(DranixBoard::V3)};
}
const BoardSpec kDMV3 = specOf(true);
const BoardSpec kDCV3 = specOf(false);

BoardSpec ecSpec(std::uint16_t fpga)
{
    return BoardSpec{"DranixEC",
                     [fpga](std::uint16_t pid, bool usb3) {
                         return sim::dranixBoardProfile(DranixBoard::ECFirst, pid, usb3, false, fpga);
                     },
                     &sim::dranixBoardAcceptance(DranixBoard::ECFirst)};
}
const BoardSpec kEC = ecSpec(sim::kDranixECNewFpga);
const BoardSpec kECOld = ecSpec(sim::kDranixECOldFpga);

TEST(DranixV3Stream, EveryResolutionAndDepth)
{
    streamEveryResolutionAndDepth<CDranixDMV3>(kDMV3, 20);
    streamEveryResolutionAndDepth<CDranixDCV3>(kDCV3, 20);
    streamEveryResolutionAndDepth<CDranixEC>(kEC, 68);
}

TEST(DranixV3Start, FanLevelAtStartOffAtStopAndNoStartRegister)
{
    BoardRig<CDranixDMV3> rig(kDMV3);
    rig.control.fanLevelValue = 2;
    ASSERT_EQ(rig.open(), S_OK);
    EXPECT_TRUE(rig.writes().empty());  // nothing after the ready word
    ASSERT_EQ(rig.cam->StartSensor(), S_OK);
    EXPECT_EQ(rig.writes().back().address, 0x0C00);
    EXPECT_EQ(rig.writes().back().value, 2);
    EXPECT_EQ(rig.device->reg(0x0A00), 0xFFFF);
    EXPECT_TRUE(rig.writesTo(0xEE00).empty());
    ASSERT_EQ(rig.cam->StopSensor(), S_OK);
    EXPECT_EQ(rig.device->reg(0x0C00), 0);
    EXPECT_EQ(rig.device->reg(0x0A00), 0);
    EXPECT_EQ(rig.firstRejection(), "");
}

// The VorkelDM arithmetic (line time 2192, 10 ms: 219 lines, F 3728, S 3509) as single writes.
TEST(DranixV3Exposure, SingleWritesOfTheVorkelDValues)
{
    BoardRig<CDranixDCV3> rig(kDCV3);
    ASSERT_EQ(rig.open(), S_OK);
    rig.cam->WriteWindow(CamRect{});
    rig.device->clearRequestLog();
    ASSERT_EQ(rig.cam->SetExpoTime(10000), S_OK);
    ASSERT_EQ(rig.cam->SetExpoGain(1600), S_OK);
    for (const auto& r : rig.device->requestLog())
        EXPECT_NE(r.request, 0xDA);
    const auto& regs = rig.device->registers();
    EXPECT_EQ(regs.sensorPage(0, 0x0B) | regs.sensorPage(0, 0x0C) << 8, 3509);
    EXPECT_EQ(rig.device->reg(0x5000), 3728);
    EXPECT_EQ(regs.sensorPage(0, 0x09), 0x80);
    EXPECT_EQ(regs.sensorPage(0, 0x0A), 7);
    EXPECT_EQ(rig.firstRejection(), "");
}

// Full resolution in wide readout: the colour board's controller takes the window without the
// sensor's row crop; the monochrome board crops in the sensor.
TEST(DranixV3Window, ColourBoardTakesTheWideFullWindowItself)
{
    const CamRect window{64, 100, 1088, 700};
    BoardRig<CDranixDCV3> dc(kDCV3);
    dc.control.wide = true;
    ASSERT_EQ(dc.open(), S_OK);
    dc.cam->WriteWindow(window);
    for (const std::uint16_t v : dc.writesTo(0x1000))
        EXPECT_TRUE((v >> 8) < 0x6F || (v >> 8) > 0x72) << std::hex << v;
    EXPECT_EQ(dc.device->reg(0xA600), 16 + 30);
    EXPECT_EQ(dc.device->reg(0xA800), 100 + 41);
    EXPECT_EQ(dc.cam->frameHeight.load(), 600);
    EXPECT_EQ(dc.firstRejection(), "");
    BoardRig<CDranixDMV3> dm(kDMV3);
    dm.control.wide = true;
    ASSERT_EQ(dm.open(), S_OK);
    dm.cam->WriteWindow(window);
    EXPECT_EQ(dm.device->registers().sensorPage(0, 0x6F), 100);
    EXPECT_EQ(dm.device->registers().sensorPage(0, 0x71), 1524 & 0xFF);
    EXPECT_EQ(dm.device->reg(0xA800), 41);
    EXPECT_EQ(dm.firstRejection(), "");
}

TEST(DranixV3Window, RoiRuleWithA160RowMinimum)
{
    BoardRig<CDranixDMV3> rig(kDMV3);
    CamRect out;
    const CamRect small{10, 10, 100, 100};
    EXPECT_EQ(*rig.cam->AdjustRoi(&out, &small), (CamRect{8, 8, 248, 168}));
    rig.curRes = 1;
    EXPECT_EQ(*rig.cam->AdjustRoi(&out, &small), (CamRect{8, 8, 104, 100}));
}

TEST(DranixV3Controls, TemperatureRequestAndFan)
{
    BoardRig<CDranixDMV3> rig(kDMV3);
    ASSERT_EQ(rig.open(), S_OK);
    std::int16_t t = -1;
    ASSERT_EQ(rig.cam->GetTemperature(&t), S_OK);
    EXPECT_GT(t, -400);
    EXPECT_LT(t, 1000);
    rig.device->failControl(sim::ControlFault{0x28});
    EXPECT_EQ(rig.cam->GetTemperature(&t), E_FAIL);
    ASSERT_EQ(rig.cam->SetFan(1), S_OK);
    EXPECT_EQ(rig.device->reg(0x0C00), 1);
    EXPECT_EQ(rig.cam->SetTec(1), E_NOTIMPL);
}

// With a 6 s exposure only a single frame can be armed; a larger count is refused rather than
// reported armed while nothing would ever arrive.
TEST(DranixV3Trigger, LongExposureCountAboveOneIsRefused)
{
    BoardRig<CDranixDCV3> rig(kDCV3);
    ASSERT_EQ(rig.open(), S_OK);
    rig.control.expoUs = 6000000;
    rig.device->clearRequestLog();
    EXPECT_EQ(rig.cam->Trigger(2), E_INVALIDARG);
    EXPECT_TRUE(rig.device->requestLog().empty());
    ASSERT_EQ(rig.cam->Trigger(1), S_OK);
    EXPECT_EQ(rig.cam->longExposure.load(), 1);
    rig.control.expoUs = 10000;
    ASSERT_EQ(rig.cam->Trigger(2), S_OK);
    EXPECT_EQ(rig.device->reg(0x0A00), 2);
    EXPECT_EQ(rig.firstRejection(), "");
}


TEST(DranixECOpen, IspVersionThenControllerVersion)
{
    BoardRig<CDranixEC> rig(kEC);
    EXPECT_EQ(rig.cam->fpgaWord.load(), 0xFFFF);
    ASSERT_EQ(rig.open(), S_OK);
    EXPECT_EQ(rig.cam->fpgaWord.load(), sim::kDranixECNewFpga);
    EXPECT_EQ(rig.cam->DeviceIspVersion, 1);
    EXPECT_EQ(rig.firstRejection(), "");
}

// Controller 0x0104 (32 clocks a microsecond), line time 676: 10 ms is
// trunc(320,000 / 676 + 0.5) = 473 lines; F = 2160 + 90 = 2250, S = 1777. Controller 0x0100
// (34.783 clocks) at 716: trunc(347,830 / 716 + 0.5) = 486 lines, S = 1764.
TEST(DranixECExposure, LinesByControllerVersion)
{
    for (const auto& [spec, lineTime, shutter] : {std::tuple{&kEC, 676u, 1777}, std::tuple{&kECOld, 716u, 1764}}) {
        BoardRig<CDranixEC> rig(*spec);
        ASSERT_EQ(rig.open(), S_OK);
        rig.cam->lineTime = lineTime;
        ASSERT_EQ(rig.cam->SetExpoTime(10000), S_OK);
        const auto& regs = rig.device->registers();
        EXPECT_EQ(regs.sensor(0x3050) | regs.sensor(0x3051) << 8 | regs.sensor(0x3052) << 16, shutter);
        EXPECT_EQ(rig.device->reg(0x5000), 2250);
        EXPECT_EQ(regs.sensor(0x3001), 0);
        EXPECT_EQ(rig.firstRejection(), "");
    }
    // 676 is the newer controller's USB3 level 0 in 8-bit readout; the older one runs 716.
    EXPECT_EQ(CDranixEC::lineTimeOf(0, 0, false, true, true), 676u);
    EXPECT_EQ(CDranixEC::lineTimeOf(0, 0, false, true, false), 716u);
    EXPECT_EQ(CDranixEC::lineTimeOf(2, 1, true, true, true), 234u);
    EXPECT_EQ(CDranixEC::lineTimeOf(1, 0, true, false, true), 20240u);
    EXPECT_EQ(CDranixEC::lineTimeOf(4, 1, true, false, false), 1000u);
}

TEST(DranixECGain, StepsOfThreeTenthsOfADecibel)
{
    BoardRig<CDranixEC> rig(kEC);
    ASSERT_EQ(rig.open(), S_OK);
    for (const auto& [gain, code] : {std::pair{100, 0}, std::pair{200, 0x14}, std::pair{1000, 0x42}, std::pair{15000, 145}}) {
        ASSERT_EQ(rig.cam->SetExpoGain(static_cast<std::uint16_t>(gain)), S_OK);
        EXPECT_EQ(rig.device->registers().sensor(0x3084) | rig.device->registers().sensor(0x3085) << 8, code) << gain;
    }
    EXPECT_EQ(rig.firstRejection(), "");
}

TEST(DranixECWindow, ColumnsCountedFromTheRightAndTheRoiRule)
{
    BoardRig<CDranixEC> rig(kEC);
    ASSERT_EQ(rig.open(), S_OK);
    rig.cam->WriteWindow(CamRect{100, 100, 500, 500});
    const auto& regs = rig.device->registers();
    EXPECT_EQ(regs.sensor(0x303C) | regs.sensor(0x303D) << 8, 3340);  // 3840 - 500
    EXPECT_EQ(regs.sensor(0x303E) | regs.sensor(0x303F) << 8, 448);
    EXPECT_EQ(regs.sensor(0x3044), 100);
    EXPECT_EQ(rig.device->reg(0xA200), 100);
    EXPECT_EQ(rig.device->reg(0xA400), 400);
    EXPECT_EQ(rig.cam->winHeight.load(), 400u);
    rig.curRes = 1;
    rig.cam->WriteWindow(CamRect{100, 100, 500, 500});
    EXPECT_EQ(rig.device->reg(0xA600), 26);  // (100 + 4) >> 2
    EXPECT_EQ(rig.device->reg(0xA800), 106);
    EXPECT_EQ(rig.firstRejection(), "");
    CamRect out;
    rig.curRes = 0;
    const CamRect small{0, 0, 100, 100};
    EXPECT_EQ(*rig.cam->AdjustRoi(&out, &small), (CamRect{0, 0, 312, 372}));
    const CamRect none{};
    EXPECT_EQ(*rig.cam->AdjustRoi(&out, &none), (CamRect{0, 0, 3840, 2160}));
}

// The sensor wakes at the end of the start and the stream starts at the first push; the stop
// puts the sensor back to standby.
TEST(DranixECStart, StreamStartsAtTheFirstPush)
{
    BoardRig<CDranixEC> rig(kEC);
    ASSERT_EQ(rig.open(), S_OK);
    ASSERT_EQ(rig.cam->StartSensor(), S_OK);
    EXPECT_EQ(rig.device->registers().sensor(0x3000), 0);
    EXPECT_TRUE(rig.writesTo(0x0A00).empty());
    EXPECT_EQ(rig.cam->FirstPush(), 1);
    EXPECT_EQ(rig.device->reg(0x0A00), 0xFFFF);
    EXPECT_EQ(rig.device->reg(0xEE00), 1);
    ASSERT_EQ(rig.cam->StopSensor(), S_OK);
    EXPECT_EQ(rig.device->registers().sensor(0x3000), 1);
    EXPECT_EQ(rig.firstRejection(), "");
}

}  // namespace
}  // namespace halvec::test
