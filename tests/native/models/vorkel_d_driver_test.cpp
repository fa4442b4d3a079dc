// The VorkelD models on their simulated boards: streaming in every mode and depth, the
// exposure, gain, speed, window and frame-memory arithmetic reaching the board, the readout-window
// rule, the long-exposure trigger, and a window on the V4 board that keeps the stream running.

#include "board_rig.h"
#include "models/c_vorkel_d.h"
#include "models/c_vorkel_d_rules.h"
#include "models/c_vorkel_d_v4.h"
#include "sim/boards/vorkel_d_boards.h"

namespace halvec::test {
namespace {

using sim::VorkelDBoard;

BoardSetup setupOf(VorkelDBoard board, std::uint16_t fpga = sim::kVorkelDStampedFpga)
{
    return BoardSetup{board == VorkelDBoard::V4 ? "VorkelDMV4" : "VorkelDM",
                      [board, fpga](std::uint16_t pid, bool usb3) {
                          return sim::vorkelDBoardProfile(board, pid, usb3, fpga);
                      },
                      &sim::vorkelDBoardAcceptance(board)};
}
const BoardSetup kDM = setupOf(VorkelDBoard::First);
const BoardSetup kDMUnstamped = setupOf(VorkelDBoard::First, sim::kVorkelDUnstampedFpga);
const BoardSetup kDMV4 = setupOf(VorkelDBoard::V4);

template <class Model>
std::uint8_t page0(const BoardRig<Model>& rig, std::uint8_t reg)
{
    return rig.device->registers().sensorPage(0, reg);
}

template <class Model>
std::uint32_t frameLength(const BoardRig<Model>& rig, std::uint16_t high, std::uint16_t low)
{
    return std::uint32_t(rig.device->reg(high)) << 16 | rig.device->reg(low);
}

TEST(VorkelDStream, EveryResolutionAndDepth)
{
    streamEveryResolutionAndDepth<CVorkelDM>(kDM, 68);
    streamEveryResolutionAndDepth<CVorkelDMV4>(kDMV4, 68);
}

TEST(VorkelDStream, ControllerBelow0x300SendsTheShortUnstampedTrailer)
{
    ManualDeviceClock deviceClock;
    BoardRig<CVorkelDM> rig(kDMUnstamped);
    rig.curRes = 3;
    ASSERT_EQ(rig.open(), S_OK);
    std::uint16_t word = 0;
    ASSERT_EQ(rig.cam->GetFpgaWord(&word), S_OK);
    EXPECT_EQ(word, sim::kVorkelDUnstampedFpga);
    rig.start();
    Slot slot(2 * (5440 * 3649 + 512), 0);
    os::Event stop(true);
    ASSERT_TRUE(deviceClock.nextFrame(*rig.device));
    ASSERT_EQ(rig.cam->GrabRaw(&slot.buffer, 1824, 1216, nullptr, &stop, rig.cam->trailerRule()), 1);
    EXPECT_EQ(slot.buffer.trailerLen, 20u);
    EXPECT_EQ(slot.buffer.info.flag & 3u, 0u);
    EXPECT_EQ(rig.firstRejection(), "");
}

// USB3, 8-bit, level 0, full window: line time 32 + 2160 = 2192. 10 ms is
// (480,000 + 1096) / 2192 = 219 lines, F = 3648 + 80 = 3728, S = 3509 = 0x0DB5. The V4 board
// counts 49 clocks: (490,000 + 1096) / 2192 = 224 lines, S = 3504.
TEST(VorkelDExposure, LinesFrameLengthAndShutterOnBothBoards)
{
    {
        BoardRig<CVorkelDM> rig(kDM);
        ASSERT_EQ(rig.open(), S_OK);
        rig.cam->WriteWindow(CamRect{});
        ASSERT_EQ(rig.cam->lineTime.load(), 2192u);
        rig.device->clearRequestLog();
        ASSERT_EQ(rig.cam->SetExpoTime(10000), S_OK);
        ASSERT_EQ(rig.device->requestLog().size(), 1u);
        EXPECT_EQ(rig.device->requestLog()[0].request, 0xDA);
        EXPECT_EQ(page0(rig, 0x0B), 0xB5);
        EXPECT_EQ(page0(rig, 0x0C), 0x0D);
        EXPECT_EQ(frameLength(rig, 0x4000, 0x5000), 0x0E90u);
        // 10 s = 218,978 lines: the frame stretches to lines + 15 and the shutter stays at 15.
        ASSERT_EQ(rig.cam->SetExpoTime(10000000), S_OK);
        EXPECT_EQ(page0(rig, 0x0B), 15);
        EXPECT_EQ(frameLength(rig, 0x4000, 0x5000), 218978u + 15u);
        // Resolution 3 keeps 8 lines at least: F = 3744, S = 3736.
        rig.curRes = 3;
        ASSERT_EQ(rig.cam->SetExpoTime(1), S_OK);
        EXPECT_EQ(page0(rig, 0x0B) | page0(rig, 0x0C) << 8, 3736);
        EXPECT_EQ(rig.firstRejection(), "");
    }
    {
        BoardRig<CVorkelDMV4> rig(kDMV4);
        ASSERT_EQ(rig.open(), S_OK);
        rig.cam->lineTime = 2192;
        rig.device->clearRequestLog();
        ASSERT_EQ(rig.cam->SetExpoTime(10000), S_OK);
        ASSERT_EQ(rig.device->requestLog().size(), 1u);
        EXPECT_EQ(rig.device->requestLog()[0].request, 0x22);
        EXPECT_EQ(page0(rig, 0x0B) | page0(rig, 0x0C) << 8, 3504);
        EXPECT_EQ(frameLength(rig, 0x0500, 0x0600), 3728u);
        EXPECT_EQ(rig.firstRejection(), "");
    }
}

// Code (2048 - 204800 / g) mod 2048: 100 % is 0; 1600 % is 2048 - 128 = 0x780.
TEST(VorkelDGain, CodeReachesTheSensorOnBothBoards)
{
    BoardRig<CVorkelDM> dm(kDM);
    BoardRig<CVorkelDMV4> v4(kDMV4);
    ASSERT_EQ(dm.open(), S_OK);
    ASSERT_EQ(v4.open(), S_OK);
    for (const auto& [gain, low, high] :
         {std::tuple{100, 0x00, 0}, std::tuple{1600, 0x80, 7}, std::tuple{200, 0x00, 4}}) {
        ASSERT_EQ(dm.cam->SetExpoGain(static_cast<std::uint16_t>(gain)), S_OK);
        ASSERT_EQ(v4.cam->SetExpoGain(static_cast<std::uint16_t>(gain)), S_OK);
        EXPECT_EQ(page0(dm, 0x09), low) << gain;
        EXPECT_EQ(page0(dm, 0x0A), high) << gain;
        EXPECT_EQ(page0(v4, 0x09), low) << gain;
        EXPECT_EQ(page0(v4, 0x0A), high) << gain;
    }
    EXPECT_EQ(dm.cam->SetExpoGain(0), E_INVALIDARG);
    EXPECT_EQ(dm.firstRejection(), "");
    EXPECT_EQ(v4.firstRejection(), "");
}

TEST(VorkelDSpeed, LineTimeTableAndWidthScaling)
{
    struct Case {
        std::uint16_t level;
        std::uint32_t resolution;
        bool wide, usb3;
        std::uint32_t width, expected;
    };
    const Case cases[] = {
        {0, 0, false, true, 5440, 2192},   // 32 + 2160
        {0, 0, false, true, 1024, 720},    // 32 + 406 raised to the USB3 floor
        {0, 0, true, false, 5440, 43232},  // 32 + 43200
        {3, 0, false, false, 2720, 7200},  // 32 + 3600 raised to the USB2 floor
        {1, 1, true, true, 5440, 2100},   {2, 2, false, true, 2736, 380}, {3, 3, true, false, 1824, 1600},
        {0, 2, true, false, 2736, 12000}, {5, 1, true, true, 4096, 2160},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vorkel_d::lineTimeOf(c.level, c.resolution, c.wide, c.usb3, c.width), c.expected)
            << c.level << " " << c.resolution << " " << c.wide << c.usb3 << " " << c.width;
    BoardRig<CVorkelDMV4> rig(kDMV4, true);
    rig.control.wide = true;
    ASSERT_EQ(rig.open(), S_OK);
    rig.curRes = 2;
    ASSERT_EQ(rig.cam->SetSpeed(1), S_OK);
    EXPECT_EQ(rig.device->reg(0x0700), 8000);
    EXPECT_EQ(rig.firstRejection(), "");
}

// The first board's transfer geometry of the full frame: 8-bit 11 packets of 512 pixels a line,
// the last one 40 x 8 pixels (0x280A, 11 x 3648 = 0x9CC0); wide 22 of 256, the last 16 x 4
// (0x1015, 22 x 3648 = 0x1_3980).
TEST(VorkelDWindow, FirstBoardTransferGeometry)
{
    for (const auto& [wide, first, count] : {std::tuple{false, 0x280A, 0x9CC0u}, std::tuple{true, 0x1015, 0x13980u}}) {
        BoardRig<CVorkelDM> rig(kDM);
        rig.control.wide = wide;
        ASSERT_EQ(rig.open(), S_OK);
        rig.cam->WriteWindow(CamRect{});
        EXPECT_EQ(rig.device->reg(0x5A00), first) << wide;
        EXPECT_EQ(frameLength(rig, 0x5E00, 0x5C00), count) << wide;
        EXPECT_EQ(rig.device->reg(0xE800), 1);
        EXPECT_EQ(rig.firstRejection(), "");
    }
}

// 5440 x 3648 8-bit buffered: B = 19,845,120 + 4096 = 0x12E_E000, E = 512,000,000 / B - 1 = 24,
// U = P / 16 + 4 = 1,240,324 = 19,380 x 64 + 4.
TEST(VorkelDWindow, V4FrameMemoryGeometry)
{
    BoardRig<CVorkelDMV4> rig(kDMV4);
    ASSERT_EQ(rig.open(), S_OK);
    rig.cam->WriteDdrGeometry(5440, 3648);
    EXPECT_EQ(rig.device->reg(0xB600), 24);
    EXPECT_EQ(rig.device->reg(0xB800), 0xE000);
    EXPECT_EQ(rig.device->reg(0xBA00), 0x012E);
    EXPECT_EQ(rig.device->reg(0x5A00), 0x0400);
    EXPECT_EQ(rig.device->reg(0x5C00), 0x4BB4);
    EXPECT_EQ(rig.cam->ddrFrames.load(), 24);
    // In real-time mode the frame memory holds no frames.
    rig.cam->ddrRealtime = 1;
    rig.cam->WriteDdrGeometry(5440, 3648);
    EXPECT_EQ(rig.device->reg(0xB600), 0);
    ASSERT_EQ(rig.cam->DdrRealtime(0), S_OK);
    EXPECT_EQ(rig.device->reg(0xB600), 24);
    EXPECT_EQ(rig.firstRejection(), "");
}

TEST(VorkelDWindow, WindowRegistersPerResolution)
{
    BoardRig<CVorkelDM> rig(kDM);
    rig.control.expoUs = 1000;
    ASSERT_EQ(rig.open(), S_OK);
    // Resolution 0, 1024 x 600 at (64, 100): the sensor crops its rows, margin (3648 - 600) / 2 = 1524.
    rig.cam->WriteWindow(CamRect{64, 100, 1088, 700});
    EXPECT_EQ(page0(rig, 0x6F), 100);
    EXPECT_EQ(page0(rig, 0x71), 1524 & 0xFF);
    EXPECT_EQ(page0(rig, 0x72), 1524 >> 8);
    EXPECT_EQ(rig.device->reg(0xA200), 256);
    EXPECT_EQ(rig.device->reg(0xA400), 600);
    EXPECT_EQ(rig.device->reg(0xA600), 16 + 30);
    EXPECT_EQ(rig.device->reg(0xA800), 41);
    EXPECT_EQ(rig.cam->frameHeight.load(), 600);
    // The frame length follows the window: 600 + 80.
    EXPECT_EQ(frameLength(rig, 0x4000, 0x5000), 680u);
    // The stream runs again after the change.
    EXPECT_EQ(rig.device->reg(0x0A00), 0xFFFF);
    rig.curRes = 1;
    rig.cam->WriteWindow(CamRect{64, 100, 1088, 700});
    EXPECT_EQ(rig.device->reg(0xA600), 16 + 20);
    EXPECT_EQ(rig.device->reg(0xA800), 100 + 17);
    EXPECT_EQ(rig.firstRejection(), "");

    BoardRig<CVorkelDMV4> v4(kDMV4);
    ASSERT_EQ(v4.open(), S_OK);
    v4.cam->WriteWindow(CamRect{64, 100, 1088, 700});
    EXPECT_EQ(v4.device->reg(0x0800), 256);
    EXPECT_EQ(v4.device->reg(0x0900), 600);
    EXPECT_EQ(v4.device->reg(0x0A00), (64 + 92) >> 2);
    EXPECT_EQ(v4.device->reg(0x0B00), 100 + 41);
    EXPECT_EQ(v4.firstRejection(), "");
}

TEST(VorkelDWindow, RoiRuleOfBothBoards)
{
    struct Case {
        bool v4;
        std::uint8_t resolution;
        CamRect in, out;
    };
    const Case cases[] = {
        {false, 0, {10, 10, 100, 100}, {8, 8, 248, 248}},
        {false, 2, {10, 10, 100, 100}, {8, 8, 104, 100}},
        {false, 0, {0, 0, 0, 0}, {0, 0, 5440, 3648}},
        {false, 2, {0, 0, 0, 0}, {0, 0, 0, 0}},
        // A small window at the right edge grows to the left.
        {false, 0, {5400, 3600, 5440, 3648}, {5200, 3408, 5440, 3648}},
        {true, 0, {10, 10, 100, 20}, {0, 0, 256, 32}},
        {true, 2, {0, 0, 0, 0}, {0, 0, 2736, 1824}},
        {true, 3, {20, 20, 1000, 500}, {16, 16, 1008, 512}},
    };
    BoardRig<CVorkelDM> dm(kDM);
    BoardRig<CVorkelDMV4> v4(kDMV4);
    for (const Case& c : cases) {
        CamRect out;
        if (c.v4) {
            v4.curRes = c.resolution;
            EXPECT_EQ(*v4.cam->AdjustRoi(&out, &c.in), c.out) << "V4 " << c.in.left << "," << c.in.top;
        } else {
            dm.curRes = c.resolution;
            EXPECT_EQ(*dm.cam->AdjustRoi(&out, &c.in), c.out) << c.in.left << "," << c.in.top;
        }
    }
}

// A single frame longer than 5 s arms the long-exposure lists; any other count with such an
// exposure writes nothing; a short exposure afterwards first takes the long mode back.
template <class Model>
void longExposureTrigger(const BoardSetup& setup, std::uint16_t countReg, std::uint16_t longReg)
{
    SCOPED_TRACE(setup.key);
    BoardRig<Model> rig(setup);
    ASSERT_EQ(rig.open(), S_OK);
    rig.control.expoUs = 6000000;
    rig.device->clearRequestLog();
    ASSERT_EQ(rig.cam->Trigger(2), S_OK);
    EXPECT_TRUE(rig.device->requestLog().empty());
    ASSERT_EQ(rig.cam->Trigger(1), S_OK);
    EXPECT_EQ(rig.cam->longExposure.load(), 1);
    EXPECT_EQ(rig.writesTo(longReg).back(), 1);
    rig.control.expoUs = 10000;
    rig.device->clearRequestLog();
    ASSERT_EQ(rig.cam->Trigger(3), S_OK);
    EXPECT_EQ(rig.cam->longExposure.load(), 0);
    EXPECT_EQ(rig.writesTo(longReg), std::vector<std::uint16_t>{0});
    EXPECT_EQ(rig.writesTo(countReg), (std::vector<std::uint16_t>{0, 3}));
    EXPECT_EQ(rig.firstRejection(), "");
}

TEST(VorkelDTrigger, LongExposureOnlyForASingleFrame)
{
    longExposureTrigger<CVorkelDM>(kDM, 0x0A00, 0xB600);
    longExposureTrigger<CVorkelDMV4>(kDMV4, 0x0100, 0x1F03);
}

TEST(VorkelDTrigger, StopAndContinuousStart)
{
    BoardRig<CVorkelDM> rig(kDM);
    ASSERT_EQ(rig.open(), S_OK);
    ASSERT_EQ(rig.cam->Trigger(0xFFFF), S_OK);
    EXPECT_EQ(rig.device->reg(0x0A00), 0xFFFF);
    EXPECT_EQ(rig.device->reg(0xE800), 1);
    ASSERT_EQ(rig.cam->Trigger(0), S_OK);
    EXPECT_EQ(rig.device->reg(0x0A00), 0);
    EXPECT_EQ(rig.firstRejection(), "");
    // The first failing request ends the sequence with its result.
    rig.device->clearRequestLog();
    rig.device->failControl(sim::ControlFault{});
    EXPECT_TRUE(FAILED(rig.cam->Trigger(0)));
    EXPECT_EQ(rig.device->requestLog().size(), 1u);
}

// The V4 board stops its stream for a window change; in video mode it must run again afterwards
// (nothing else re-arms it), in trigger mode it stays stopped for the next trigger.
TEST(VorkelDStream, V4WindowKeepsTheVideoStreamRunning)
{
    ManualDeviceClock deviceClock;
    BoardRig<CVorkelDMV4> rig(kDMV4);
    rig.control.expoUs = 1000;
    ASSERT_EQ(rig.open(), S_OK);
    rig.start();
    rig.cam->WriteWindow(CamRect{0, 0, 1024, 512});
    EXPECT_EQ(rig.device->reg(0x0100), 0xFFFF);
    EXPECT_EQ(rig.device->currentFrameSettings().pixelBytes, 1024u * 512u);
    Slot slot(2 * (5440 * 3649 + 512), 0);
    os::Event stop(true);
    const CamRect window{0, 0, 1024, 512};
    for (int f = 0; f < 2; ++f) {
        ASSERT_TRUE(deviceClock.nextFrame(*rig.device));
        ASSERT_EQ(rig.cam->GrabRaw(&slot.buffer, 1024, 512, &window, &stop, rig.cam->trailerRule()), 1);
    }
    rig.cam->triggerMode = 1;
    rig.cam->WriteWindow(CamRect{0, 0, 2048, 512});
    EXPECT_EQ(rig.device->reg(0x0100), 0);
    EXPECT_EQ(rig.firstRejection(), "");
}

// A depth change on a running V4 board resizes the frame memory and the line time with it:
// a wide frame of the old 8-bit geometry would arrive cut in half.
TEST(VorkelDStream, V4DepthChangeResizesTheFrameMemory)
{
    BoardRig<CVorkelDMV4> rig(kDMV4);
    rig.control.expoUs = 1000;
    ASSERT_EQ(rig.open(), S_OK);
    rig.start();
    ASSERT_EQ(rig.device->currentFrameSettings().pixelBytes, 5440u * 3648u);
    rig.control.wide = true;
    ASSERT_EQ(rig.cam->SetBitDepth(), S_OK);
    EXPECT_EQ(rig.device->reg(0x0200), 1);
    EXPECT_EQ(rig.device->currentFrameSettings().pixelBytes, 2u * 5440u * 3648u);
    EXPECT_EQ(rig.device->reg(0x0700), 32 + 4320);  // level 0, wide, full width
    EXPECT_EQ(rig.device->reg(0xB200), 0);
    EXPECT_EQ(rig.firstRejection(), "");
}

TEST(VorkelDControls, BlackLevelRealtimeAndFlush)
{
    BoardRig<CVorkelDM> rig(kDM);
    ASSERT_EQ(rig.open(), S_OK);
    ASSERT_EQ(rig.cam->SetBlackLevel(16), S_OK);  // 8-bit: 16 << 2
    EXPECT_EQ(page0(rig, 0x45), 64);
    rig.control.wide = true;
    ASSERT_EQ(rig.cam->SetBlackLevel(1000), S_OK);  // wide: 1000 >> 2 = 250
    EXPECT_EQ(page0(rig, 0x45), 250);
    ASSERT_EQ(rig.cam->DdrRealtime(1), S_OK);
    EXPECT_EQ(rig.device->reg(0xEA00), 1);
    rig.device->clearRequestLog();
    ASSERT_EQ(rig.cam->DdrFlush(), S_OK);
    EXPECT_EQ(rig.writesTo(0xE800), (std::vector<std::uint16_t>{0, 1}));
    std::int16_t t = 0;
    EXPECT_EQ(rig.cam->GetTemperature(&t), S_OK);
    EXPECT_EQ(rig.firstRejection(), "");
}

}  // namespace
}  // namespace halvec::test
