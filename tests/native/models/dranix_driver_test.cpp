// The Dranix models on their simulated boards: streaming in every mode and depth, the start
// and stop with the fan, exposure and gain, the windows and window rules, the temperature
// request, a long exposure refused for more than one frame; the DranixDC readout switch and its
// exposure against the sensor's integration; the DranixEC V4 triples, conversion gain and tuning.

#include <cmath>

#include "board_rig.h"
#include "models/c_dranix_dc.h"
#include "models/c_dranix_ec.h"
#include "models/c_dranix_ec_v4.h"
#include "models/c_dranix_v2.h"
#include "models/c_dranix_v3.h"
#include "sim/boards/dranix_boards.h"

namespace halvec::test {
namespace {

using sim::DranixBoard;

BoardSetup setupOf(bool mono)
{
    return BoardSetup{mono ? "DranixDMV3" : "DranixDCV3",
                      [mono](std::uint16_t pid, bool usb3) {
                          return sim::dranixBoardProfile(DranixBoard::V3, pid, usb3, mono);
                      },
                      &sim::dranixBoardAcceptance(DranixBoard::V3)};
}
const BoardSetup kDMV3 = setupOf(true);
const BoardSetup kDCV3 = setupOf(false);

BoardSetup ecSetup(std::uint16_t fpga)
{
    return BoardSetup{"DranixEC",
                      [fpga](std::uint16_t pid, bool usb3) {
                          return sim::dranixBoardProfile(DranixBoard::ECFirst, pid, usb3, false, fpga);
                      },
                      &sim::dranixBoardAcceptance(DranixBoard::ECFirst)};
}
const BoardSetup kEC = ecSetup(sim::kDranixECNewFpga);
const BoardSetup kECOld = ecSetup(sim::kDranixECOldFpga);

BoardSetup boardSetup(const char* key, DranixBoard board, bool mono)
{
    return BoardSetup{key,
                      [board, mono](std::uint16_t pid, bool usb3) {
                          return sim::dranixBoardProfile(board, pid, usb3, mono);
                      },
                      &sim::dranixBoardAcceptance(board)};
}
const BoardSetup kDMV2 = boardSetup("DranixDMV2", DranixBoard::V2, true);
const BoardSetup kDCV2 = boardSetup("DranixDCV2", DranixBoard::V2, false);
const BoardSetup kDC = boardSetup("DranixDC", DranixBoard::DCFirst, false);
const BoardSetup kECV4 = boardSetup("DranixECV4", DranixBoard::ECV4, false);

TEST(DranixV3Stream, EveryResolutionAndDepth)
{
    streamEveryResolutionAndDepth<CDranixDMV3>(kDMV3, 20);
    streamEveryResolutionAndDepth<CDranixDCV3>(kDCV3, 20);
    streamEveryResolutionAndDepth<CDranixEC>(kEC, 68);
}

// The V2 and DC boards count their window width in 10, 10, 6, 4 (DC: 10, 6, 4) pixels: every
// mode's frame arrives at its own size with the 4-byte trailer. The V4 board takes its
// 1302-byte tuning list whole.
TEST(DranixLaterBoardsStream, EveryResolutionAndDepth)
{
    streamEveryResolutionAndDepth<CDranixDMV2>(kDMV2, 4);
    streamEveryResolutionAndDepth<CDranixDCV2>(kDCV2, 4);
    streamEveryResolutionAndDepth<CDranixDC>(kDC, 4);
    streamEveryResolutionAndDepth<CDranixECV4>(kECV4, 68);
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
TEST(DranixV3Window, ColorBoardTakesTheWideFullWindowItself)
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
    for (const auto& [setup, lineTime, shutter] : {std::tuple{&kEC, 676u, 1777}, std::tuple{&kECOld, 716u, 1764}}) {
        BoardRig<CDranixEC> rig(*setup);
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
    for (const auto& [gain, code] :
         {std::pair{100, 0}, std::pair{200, 0x14}, std::pair{1000, 0x42}, std::pair{15000, 145}}) {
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

// ---- V2 board ----

// Full resolution: a wide frame is 3728 lines whatever the window, an 8-bit one the window's
// rows plus 80 (2000 + 80). Line times: USB2, wide, level 2 at full resolution 2 x 7200, and
// any level above 2 gives 2 x 736.
TEST(DranixV2Exposure, FrameLengthByDepthAndLineTimes)
{
    for (const bool wide : {true, false}) {
        BoardRig<CDranixDMV2> rig(kDMV2);
        rig.control.wide = wide;
        ASSERT_EQ(rig.open(), S_OK);
        rig.cam->WriteWindow(CamRect{0, 0, 5440, 2000});
        ASSERT_EQ(rig.cam->SetExpoTime(10000), S_OK);
        EXPECT_EQ(rig.device->reg(0x5000), wide ? 3728 : 2080);
        EXPECT_TRUE(rig.writesTo(0xDA).empty());
        EXPECT_EQ(rig.firstRejection(), "");
    }
    BoardRig<CDranixDCV2> usb2(kDCV2, true);
    usb2.control.wide = true;
    ASSERT_EQ(usb2.open(), S_OK);
    ASSERT_EQ(usb2.cam->SetSpeed(2), S_OK);
    EXPECT_EQ(usb2.device->reg(0x8000), 14400);
    EXPECT_EQ(usb2.cam->lineTime.load(), 14400u);
    ASSERT_EQ(usb2.cam->SetSpeed(5), S_OK);
    EXPECT_EQ(usb2.device->reg(0x8000), 1472);
}

TEST(DranixV2Window, RoiRuleAndWidthUnits)
{
    BoardRig<CDranixDMV2> rig(kDMV2);
    CamRect out;
    const CamRect in{100, 10, 300, 20};
    EXPECT_EQ(*rig.cam->AdjustRoi(&out, &in), (CamRect{80, 8, 320, 1808}));
    rig.curRes = 2;
    EXPECT_EQ(*rig.cam->AdjustRoi(&out, &in), (CamRect{96, 8, 336, 20}));
    // A window at resolution 2: width in units of 6, the column offset 66 with it.
    ASSERT_EQ(rig.open(), S_OK);
    rig.cam->WriteWindow(CamRect{96, 8, 336, 20});
    EXPECT_EQ(rig.device->reg(0xA200), 240 / 6);
    EXPECT_EQ(rig.device->reg(0xA600), (96 + 66) / 6);
    EXPECT_EQ(rig.device->reg(0xA800), 8 + 14);
    EXPECT_EQ(rig.firstRejection(), "");
}

// A depth change runs the whole start again inside a protocol pause: the stream comes back in
// the new depth, the exposure and gain in force sent again after the start's own.
TEST(DranixV2BitDepth, RestartInTheNewDepth)
{
    ManualDeviceClock deviceClock;
    BoardRig<CDranixDCV2> rig(kDCV2);
    rig.curRes = 3;
    rig.control.expoUs = 1000;
    ASSERT_EQ(rig.open(), S_OK);
    rig.start();
    Slot slot(2 * (5440 * 3649 + 512), 4);
    os::Event stop(true);
    rig.control.wide = true;
    rig.device->clearRequestLog();
    ASSERT_EQ(rig.cam->SetBitDepth(), S_OK);
    EXPECT_EQ(rig.device->reg(0x0200), 1);
    EXPECT_EQ(rig.device->reg(0x0A00), 0xFFFF);
    const auto log = rig.device->requestLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().request, 0x01);  // paused first
    EXPECT_EQ(log.back().request, 0x01);   // and resumed last
    ASSERT_TRUE(deviceClock.nextFrame(*rig.device));
    EXPECT_EQ(rig.cam->GrabRaw(&slot.buffer, 1824, 1216, nullptr, &stop, rig.cam->trailerRule()), 1);
    EXPECT_EQ(rig.device->currentFrameSettings().pixelBytes, 1824u * 1216 * 2);
    EXPECT_EQ(rig.firstRejection(), "");
}

// ---- DranixDC ----

// Line time 2320 at full resolution: 10 ms is (480,000 - 209) / 2320 = 206 lines, S = 3522. An
// exposure shorter than the sensor's fixed integration gives the minimum, not a wrapped count.
TEST(DranixDCExposure, LinesAfterTheFixedIntegration)
{
    BoardRig<CDranixDC> rig(kDC);
    ASSERT_EQ(rig.open(), S_OK);
    ASSERT_EQ(rig.cam->SetExpoTime(10000), S_OK);
    const auto& regs = rig.device->registers();
    EXPECT_EQ(regs.sensorPage(0, 0x0B) | regs.sensorPage(0, 0x0C) << 8, 3522);
    EXPECT_EQ(rig.device->reg(0x5000), 3728);
    EXPECT_EQ(CDranixDC::exposureLines(10000, 2320, 0), 206u);
    for (const std::uint32_t t : {0u, 1u, 4u})
        EXPECT_EQ(CDranixDC::exposureLines(t, 2320, 0), 4u) << t;
    EXPECT_EQ(CDranixDC::exposureLines(1, 214, 2), 8u);
    EXPECT_EQ(rig.firstRejection(), "");
}

// At every speed level, depth and resolution the sensor integrates the exposure asked for to
// within one line: the exposure counts in the line time the speed wrote.
TEST(DranixDCExposure, SensorIntegrationWithinOneLineAtEverySpeed)
{
    for (const bool usb2 : {false, true}) {
        for (std::uint8_t mode = 0; mode < 3; ++mode) {
            for (const bool wide : {false, true}) {
                for (std::uint16_t level = 0; level <= 3; ++level) {
                    SCOPED_TRACE(::testing::Message()
                                 << "usb2 " << usb2 << " mode " << int(mode) << " wide " << wide << " level " << level);
                    BoardRig<CDranixDC> rig(kDC, usb2);
                    rig.curRes = mode;
                    rig.control.wide = wide;
                    ASSERT_EQ(rig.open(), S_OK);
                    ASSERT_EQ(rig.cam->StartSensor(), S_OK);
                    ASSERT_EQ(rig.cam->SetSpeed(level), S_OK);
                    // Exposures of more than the sensor's minimum of 8 lines (at 2 x 14716 / 48 us).
                    for (const std::uint32_t t : {5000u, 10000u, 250000u}) {
                        const double line = rig.cam->lineTime.load() / 48.0;
                        if (t < 8 * line)
                            continue;
                        ASSERT_EQ(rig.cam->SetExpoTime(t), S_OK);
                        EXPECT_EQ(rig.device->reg(0x8000) / 48.0, line);
                        const double sensed = rig.device->profile().exposureUs(rig.device->registers());
                        EXPECT_LE(std::abs(sensed - t), line + 1) << t;
                    }
                    EXPECT_EQ(rig.firstRejection(), "");
                }
            }
        }
    }
}

// A switch to each still resolution: the stream stops, the mode's table goes out, and the next
// frames are the new mode's; switching back brings the preview's frames again.
TEST(DranixDCStill, ReadoutSwitchToEachResolutionAndBack)
{
    const std::uint32_t width[3] = {5440, 2736, 1824}, height[3] = {3648, 1824, 1216};
    for (std::uint32_t still = 0; still < 3; ++still) {
        SCOPED_TRACE(still);
        ManualDeviceClock deviceClock;
        BoardRig<CDranixDC> rig(kDC);
        rig.curRes = 2;
        rig.control.expoUs = 1000;
        ASSERT_EQ(rig.open(), S_OK);
        rig.start();
        Slot slot(2 * (5440 * 3649 + 512), 0);
        os::Event stop(true);
        const auto grab = [&](std::uint32_t mode) {
            EXPECT_TRUE(deviceClock.nextFrame(*rig.device));
            return rig.cam->GrabRaw(&slot.buffer, width[mode], height[mode], nullptr, &stop, rig.cam->trailerRule());
        };
        ASSERT_EQ(grab(2), 1);
        // A frame of the preview mode is left waiting in the frame memory when the switch comes.
        ASSERT_TRUE(deviceClock.nextFrame(*rig.device));
        ASSERT_EQ(rig.cam->SwitchReadout(still), S_OK);
        EXPECT_EQ(rig.curRes, still);
        EXPECT_EQ(rig.device->reg(0x2000), still);
        EXPECT_EQ(rig.device->reg(0xA400), height[still]);
        EXPECT_EQ(rig.device->reg(0x0A00), 0xFFFF);
        EXPECT_EQ(grab(still), 1);
        EXPECT_EQ(rig.device->currentFrameSettings().pixelBytes, width[still] * height[still]);
        ASSERT_EQ(rig.cam->SwitchReadout(2), S_OK);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(grab(2), 1);
        EXPECT_EQ(rig.cam->badPacketCount.load(), 0u);
        EXPECT_EQ(rig.firstRejection(), "");
    }
}

// The fan is on or off; no window is written and the ROI stays the transport's.
TEST(DranixDCControls, FanOnOffAndNoWindow)
{
    BoardRig<CDranixDC> rig(kDC);
    ASSERT_EQ(rig.open(), S_OK);
    ASSERT_EQ(rig.cam->SetFan(1), S_OK);
    EXPECT_EQ(rig.device->reg(0x0C00), 1);
    rig.device->clearRequestLog();
    rig.cam->WriteWindow(CamRect{0, 0, 800, 600});
    EXPECT_TRUE(rig.device->requestLog().empty());
    std::int16_t t = 0;
    EXPECT_EQ(rig.cam->GetTemperature(&t), S_OK);
    EXPECT_EQ(rig.firstRejection(), "");
}

// ---- DranixEC V4 ----

// The start sends its 217-triple tuning as one request of 1302 bytes (beyond the 750 of the
// lists that share requests), and the board takes it.
TEST(DranixECV4Start, TuningAsOneRequest)
{
    BoardRig<CDranixECV4> rig(kECV4);
    ASSERT_EQ(rig.open(), S_OK);
    ASSERT_EQ(rig.cam->StartSensor(), S_OK);
    std::size_t longest = 0;
    for (const auto& r : rig.device->requestLog())
        if (r.request == 0x22)
            longest = std::max(longest, r.payload.size());
    EXPECT_EQ(longest, 1302u);
    EXPECT_EQ(rig.device->registers().sensor(0x5226), 0x82);
    EXPECT_EQ(rig.device->registers().sensor(0x3000), 0);
    EXPECT_EQ(rig.device->reg(0x0100), 0xFFFF);
    EXPECT_EQ(rig.firstRejection(), "");
}

// Conversion gain: levels 0 and 1 through the low list with the level switch; level 2 through
// the high list, the board's mode 2 and gain code 13 whatever the gain; its long frame keeps
// 16 lines of shutter (4494 lines need F = 4500: F = lines + 6).
TEST(DranixECV4ConversionGain, ThreeLevels)
{
    BoardRig<CDranixECV4> rig(kECV4);
    ASSERT_EQ(rig.open(), S_OK);
    const auto& sensor = [&](std::uint16_t a) { return rig.device->registers().sensor(a); };
    for (const std::uint8_t level : {0, 1, 2}) {
        SCOPED_TRACE(int(level));
        rig.control.cg = level;
        ASSERT_EQ(rig.cam->SetCG(level), S_OK);
        EXPECT_EQ(rig.device->reg(0x0C00), level == 2 ? 2 : 0);
        EXPECT_EQ(sensor(0x3081), level == 0 ? 2 : level == 1 ? 0 : 3);
        if (level < 2) {
            EXPECT_EQ(sensor(0x3030), level);
        }
    }
    EXPECT_EQ(CDranixECV4::gainCodeOf(4000, 2), 13u);
    // 200 % at level 1 is 334 %: 20 log10(3.34) / 0.3 = 34.9 steps.
    EXPECT_EQ(CDranixECV4::gainCodeOf(200, 1), 34u);
    EXPECT_EQ(CDranixECV4::gainCodeOf(150, 0), 11u);  // 3.52 dB
    ASSERT_EQ(rig.cam->SetExpoGain(200), S_OK);
    EXPECT_EQ(sensor(0x306C), 13);
    const std::uint32_t lt = 1000;
    const auto lines = [&](std::uint32_t n) { return static_cast<std::uint32_t>(std::ceil((n - 0.5) * lt / 74.25)); };
    EXPECT_EQ(CDranixECV4::frameOf(lines(4494), lt, 2).frameLength, 4500u);
    EXPECT_EQ(CDranixECV4::frameOf(lines(4494), lt, 2).shutter, 16u);
    EXPECT_EQ(CDranixECV4::frameOf(lines(4493), lt, 2).frameLength, 4500u);
    EXPECT_EQ(CDranixECV4::frameOf(lines(4493), lt, 2).shutter, 7u);
    EXPECT_EQ(CDranixECV4::frameOf(lines(100), lt, 0).frameLength, 2280u);
    EXPECT_EQ(rig.firstRejection(), "");
}

TEST(DranixECV4Controls, WindowFromTheRightTemperatureAndFan)
{
    BoardRig<CDranixECV4> rig(kECV4);
    ASSERT_EQ(rig.open(), S_OK);
    rig.cam->WriteWindow(CamRect{100, 100, 500, 500});
    const auto& regs = rig.device->registers();
    EXPECT_EQ(regs.sensor(0x303C) | regs.sensor(0x303D) << 8, 3340);
    EXPECT_EQ(rig.device->reg(0x0800), 100);
    EXPECT_EQ(rig.device->reg(0x0900), 400);
    CamRect out;
    const CamRect none{};
    EXPECT_EQ(*rig.cam->AdjustRoi(&out, &none), (CamRect{0, 0, 3840, 2160}));
    std::int16_t t = 0;
    EXPECT_EQ(rig.cam->GetTemperature(&t), S_OK);
    EXPECT_GT(t, -400);
    ASSERT_EQ(rig.cam->SetFan(0), S_OK);
    EXPECT_EQ(rig.device->reg(0x4A00), 0);
    EXPECT_EQ(rig.cam->SetTec(1), E_NOTIMPL);
    EXPECT_EQ(rig.firstRejection(), "");
}

}  // namespace
}  // namespace halvec::test
