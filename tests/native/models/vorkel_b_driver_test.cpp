// The VorkelB models on their simulated boards: the first-generation boards with the old and the
// new FPGA, and the V4 board. Streaming in every mode and depth, the exposure, gain, speed and
// window arithmetic reaching the sensor, the readout-window rule at the frame's edges, the
// re-initialising trigger and the frame memory.

#include "board_rig.h"
#include "models/c_vorkel_b.h"
#include "models/c_vorkel_b_tables.h"
#include "models/c_vorkel_b_v4.h"
#include "sim/boards/vorkel_b_boards.h"

namespace halvec::test {
namespace {

using sim::VorkelBBoard;

BoardSetup setupOf(const char* key, VorkelBBoard board, bool mono, std::uint16_t fpga = sim::kVorkelBNewFpga)
{
    return BoardSetup{key,
                      [=](std::uint16_t pid, bool usb3) {
                          return sim::vorkelBBoardProfile(board, pid, usb3, mono, fpga);
                      },
                      &sim::vorkelBBoardAcceptance(board, fpga)};
}
const BoardSetup kBC = setupOf("VorkelBC", VorkelBBoard::BC, false, sim::kVorkelBOldFpga);
const BoardSetup kBCV2 = setupOf("VorkelBCV2", VorkelBBoard::BCV2, false);
const BoardSetup kBCV2Old = setupOf("VorkelBCV2", VorkelBBoard::BCV2, false, sim::kVorkelBOldFpga);
const BoardSetup kBM = setupOf("VorkelBM", VorkelBBoard::BM, true);
const BoardSetup kBMOld = setupOf("VorkelBM", VorkelBBoard::BM, true, sim::kVorkelBOldFpga);
const BoardSetup kBCV4 = setupOf("VorkelBCV4", VorkelBBoard::V4, false);
const BoardSetup kBMV4 = setupOf("VorkelBMV4", VorkelBBoard::V4, true);

template <class Model>
std::uint8_t sensor(const BoardRig<Model>& rig, std::uint16_t address)
{
    return static_cast<std::uint8_t>(rig.device->sensorReg(address));
}

TEST(VorkelBStream, FirstBoards)
{
    streamEveryResolutionAndDepth<CVorkelBC>(kBC, 12);
    streamEveryResolutionAndDepth<CVorkelBCV2>(kBCV2, 68);
    streamEveryResolutionAndDepth<CVorkelBCV2>(kBCV2Old, 12);
    streamEveryResolutionAndDepth<CVorkelBM>(kBMOld, 12);
}

TEST(VorkelBStream, BMNewFpga) { streamEveryResolutionAndDepth<CVorkelBM>(kBM, 68); }

TEST(VorkelBStream, V4Boards)
{
    streamEveryResolutionAndDepth<CVorkelBCV4>(kBCV4, 68);
    streamEveryResolutionAndDepth<CVorkelBMV4>(kBMV4, 68);
}

// The FPGA word read at open decides the window unit, the trailer and whether the frame memory
// is flushed.
TEST(VorkelBOpen, FpgaWordSelectsTheBoardForm)
{
    struct Case {
        const BoardSetup* setup;
        std::uint16_t widthRegister;  // 2048 columns in eight- or four-pixel units
        std::uint32_t trailer;
        bool flushes;
    };
    for (const Case& c : {Case{&kBCV2Old, 256, 12, false}, Case{&kBCV2, 512, 68, true}}) {
        BoardRig<CVorkelBCV2> rig(*c.setup);
        rig.curRes = 2;
        ASSERT_EQ(rig.open(), S_OK);
        std::uint16_t word = 0;
        ASSERT_EQ(rig.cam->GetFpgaWord(&word), S_OK);
        EXPECT_EQ(word, c.flushes ? sim::kVorkelBNewFpga : sim::kVorkelBOldFpga);
        rig.start();
        EXPECT_EQ(rig.device->reg(0xA200), c.widthRegister);
        EXPECT_EQ(rig.cam->trailerRule().length, c.trailer);
        rig.device->clearRequestLog();
        ASSERT_EQ(rig.cam->DdrFlush(), S_OK);
        EXPECT_EQ(rig.writesTo(0xB200).size(), c.flushes ? 2u : 0u);
        EXPECT_EQ(rig.firstRejection(), "");
    }
    // A failing FPGA read is the open result.
    BoardRig<CVorkelBM> rig(kBM);
    rig.device->failControl(sim::ControlFault{0x0A, 87, 2, 0});
    EXPECT_TRUE(FAILED(rig.open()));
}

// 10 ms at line time 3900 and frame height 2778: (600,000 + 1950) / 3900 = 154 lines,
// V = 1389 + 100 = 1489, S = 1335. 1e9 us at 1200: 5e7 lines, the long form V = 50,000, S = 8.
TEST(VorkelBExposure, ShortAndLongForms)
{
    BoardRig<CVorkelBC> rig(kBC);
    ASSERT_EQ(rig.open(), S_OK);
    rig.cam->lineTime = 3900;
    rig.cam->frameHeight = 2778;
    ASSERT_EQ(rig.cam->SetExpoTime(10000), S_OK);
    EXPECT_EQ(sensor(rig, 0x302C) | sensor(rig, 0x302D) << 8, 1335);
    EXPECT_EQ(sensor(rig, 0x30A9) | sensor(rig, 0x30AA) << 8, 1489);
    EXPECT_EQ(sensor(rig, 0x300E), 0);
    EXPECT_EQ(sensor(rig, 0x302B), 0);  // the hold is released
    rig.cam->lineTime = 1200;
    ASSERT_EQ(rig.cam->SetExpoTime(1000000000), S_OK);
    EXPECT_EQ(sensor(rig, 0x300E), 0xE7);
    EXPECT_EQ(sensor(rig, 0x300F), 0x03);
    EXPECT_EQ(sensor(rig, 0x30A9) | sensor(rig, 0x30AA) << 8 | sensor(rig, 0x30AB) << 16, 50000);
    EXPECT_EQ(sensor(rig, 0x302C), 8);
    EXPECT_EQ(rig.firstRejection(), "");
}

// VorkelBM at resolution 0 counts the whole frame height and keeps 12 lines: 5616 + 100 = 5716;
// 100 ms at 3900 is 1538 lines, S = 4178.
TEST(VorkelBExposure, BMFullResolutionMargin)
{
    BoardRig<CVorkelBM> rig(kBM);
    ASSERT_EQ(rig.open(), S_OK);
    rig.cam->lineTime = 3900;
    rig.cam->frameHeight = 5616;
    ASSERT_EQ(rig.cam->SetExpoTime(100000), S_OK);
    EXPECT_EQ(sensor(rig, 0x302C) | sensor(rig, 0x302D) << 8, 5716 - 1538);
    // 5710 lines reach into the margin: V = 5722, S = 12.
    ASSERT_EQ(rig.cam->SetExpoTime(371150), S_OK);
    EXPECT_EQ(sensor(rig, 0x302C), 12);
    EXPECT_EQ(sensor(rig, 0x30A9) | sensor(rig, 0x30AA) << 8, 5710 + 12);
}

TEST(VorkelBGain, AnalogCodeAndDigitalStep)
{
    struct Case {
        const char* model;
        std::uint16_t gain;
        std::uint8_t cg;
        std::uint16_t analog;
        int digital;  // -1: not written
    };
    // x = g / 100 (doubled by conversion gain on BC and BCV2), up to 160; D halves x at 20, 40
    // and 80; A = int(2048 - 2048 / x).
    const Case cases[] = {
        {"BC", 100, 0, 0, 0},     {"BC", 5000, 0, 1884, 2},    {"BC", 16000, 0, 1945, 3},  {"BC", 5000, 1, 1884, 3},
        {"BM", 5000, 1, 1884, 2}, {"BCV2", 5000, 0, 2007, -1}, {"BCV2", 200, 1, 1536, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.model << " " << c.gain << " cg " << int(c.cg));
        const auto check = [&](auto& rig) {
            rig.control.cg = c.cg;
            ASSERT_EQ(rig.open(), S_OK);
            ASSERT_EQ(rig.cam->SetExpoGain(c.gain), S_OK);
            EXPECT_EQ(sensor(rig, 0x300A) | sensor(rig, 0x300B) << 8, c.analog);
            if (c.digital < 0)
                EXPECT_TRUE(rig.writesTo(0x3012, true).empty());
            else
                EXPECT_EQ(rig.writesTo(0x3012, true), std::vector<std::uint16_t>{std::uint16_t(c.digital)});
        };
        if (std::string(c.model) == "BC") {
            BoardRig<CVorkelBC> rig(kBC);
            check(rig);
        } else if (std::string(c.model) == "BM") {
            BoardRig<CVorkelBM> rig(kBM);
            check(rig);
        } else {
            BoardRig<CVorkelBCV2> rig(kBCV2);
            check(rig);
        }
    }
}

TEST(VorkelBGain, ConversionGainSwitchResendsTheGain)
{
    BoardRig<CVorkelBM> rig(kBM);
    rig.control.gainPercent = 5000;
    ASSERT_EQ(rig.open(), S_OK);
    ASSERT_EQ(rig.cam->SetCG(1), S_OK);
    EXPECT_EQ(rig.writesTo(0x3092, true), std::vector<std::uint16_t>{1});
    // BM does not double: still D = 2, A = 1884.
    EXPECT_EQ(sensor(rig, 0x3012), 2);
    EXPECT_EQ(sensor(rig, 0x300A) | sensor(rig, 0x300B) << 8, 1884);
    rig.cam->control = nullptr;
    EXPECT_EQ(rig.cam->SetCG(0), E_UNEXPECTED);
}

TEST(VorkelBSpeed, LineTimeTable)
{
    struct Case {
        bool usb3;
        std::uint16_t level;
        std::uint32_t resolution;
        bool wide, bm;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {true, 0, 0, true, false, 7800},
        {true, 0, 0, false, false, 3900},
        {true, 1, 1, true, false, 3300},
        {true, 2, 1, false, false, 1320},
        {true, 0, 2, true, false, 2400},
        {true, 2, 3, false, false, 520},
        {false, 0, 0, true, false, 63000},
        {false, 1, 2, false, false, 6000},
        {false, 2, 3, true, false, 3000},
        {false, 2, 1, false, false, 12900},
        {true, 3, 0, true, false, 736},
        // VorkelBM exchanges the columns of resolutions 0 and 1.
        {true, 0, 0, true, true, 4960},
        {true, 0, 1, false, true, 3900},
        {false, 1, 0, false, true, 16800},
        {true, 2, 2, false, true, 720},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VorkelBTables::lineTime(c.usb3, c.level, c.resolution, c.wide, c.bm), c.expected)
            << c.usb3 << " " << c.level << " " << c.resolution << " " << c.wide << c.bm;
    BoardRig<CVorkelBC> rig(kBC, true);
    ASSERT_EQ(rig.open(), S_OK);
    ASSERT_EQ(rig.cam->SetSpeed(1), S_OK);
    EXPECT_EQ(rig.cam->lineTime.load(), 19800u);
    EXPECT_EQ(sensor(rig, 0x3084) | sensor(rig, 0x3085) << 8, 19800);
    EXPECT_EQ(sensor(rig, 0x30AC) | sensor(rig, 0x30AD) << 8, 19800);
}

TEST(VorkelBSpeed, Usb2SettlingPause)
{
    EXPECT_EQ(CVorkelBC::settleMs(true, 0, 0, true), 300u);
    EXPECT_EQ(CVorkelBC::settleMs(false, 0, 0, true), 1800u);
    EXPECT_EQ(CVorkelBC::settleMs(false, 1, 2, false), 300u);
    EXPECT_EQ(CVorkelBC::settleMs(false, 2, 0, true), 700u);
    EXPECT_EQ(CVorkelBM::settleMs(false, 1, 1, false), 600u);  // BM's index 1 is the 0 row
    EXPECT_EQ(CVorkelBCV2::settleMs(false, 1, 1, false), 600u);
    EXPECT_EQ(CVorkelBCV2::settleMs(false, 1, 2, true), 600u);
}

TEST(VorkelBWindow, RoiRulesAndFrameEdges)
{
    struct Case {
        const char* model;
        std::uint8_t resolution;
        CamRect in, out;
    };
    const Case cases[] = {
        {"BC", 0, {10, 10, 100, 100}, {0, 8, 120, 1400}},
        {"BC", 0, {0, 0, 0, 0}, {0, 0, 3704, 2778}},
        {"BC", 2, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"BC", 3, {3, 5, 17, 9}, {0, 4, 24, 12}},  // no minimum in the binned modes
        // Edges rounded past the frame end at the frame: 3704 and 8176 are no multiples of 24,
        // 2778 no multiple of 4. The windows would otherwise outgrow the sensor (and, on BM and
        // BCV2, the frame buffer).
        {"BC", 0, {0, 0, 3704, 2777}, {0, 0, 3704, 2778}},
        {"BC", 1, {0, 0, 4090, 2160}, {0, 0, 4096, 2160}},
        {"BM", 0, {0, 0, 8176, 5614}, {0, 0, 8176, 5616}},
        {"BCV2", 1, {0, 0, 4096, 2158}, {0, 0, 4096, 2160}},
        // A small window at the bottom right grows up and left, staying on the column step.
        {"BM", 1, {4100, 2790, 4128, 2808}, {4008, 2744, 4128, 2808}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.model << " res " << int(c.resolution));
        CamRect out;
        if (std::string(c.model) == "BC") {
            BoardRig<CVorkelBC> rig(kBC);
            rig.curRes = c.resolution;
            EXPECT_EQ(*rig.cam->AdjustRoi(&out, &c.in), c.out);
        } else if (std::string(c.model) == "BM") {
            BoardRig<CVorkelBM> rig(kBM);
            rig.curRes = c.resolution;
            EXPECT_EQ(*rig.cam->AdjustRoi(&out, &c.in), c.out);
        } else {
            BoardRig<CVorkelBCV2> rig(kBCV2);
            rig.curRes = c.resolution;
            EXPECT_EQ(*rig.cam->AdjustRoi(&out, &c.in), c.out);
        }
    }
    BoardRig<CVorkelBC> rig(kBC);
    rig.cam->triggerMode = 1;
    CamRect out;
    const CamRect in{10, 10, 500, 1500};
    EXPECT_EQ(*rig.cam->AdjustRoi(&out, &in), CamRect{});
}

// The crop of a window: VorkelBC resolution 0, 1200 x 1400 at (240, 800): A = 288, B = 1576,
// K = 200, D = (2778 - 1400) / 4 = 344, F = 1462, G = 1446. A window taller than the mode makes
// D negative: h = 2800 gives (2778 - 2800) / 4 = -5 (0x...FFFB).
TEST(VorkelBWindow, SensorCropAndBoardWindow)
{
    const auto crop = VorkelBTables::crop(VorkelBTables::Crop::S0, 1200, 1400, 240, 800);
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected = {
        {0x3034, 0x00},        {0x3035, 0x01},     {0x3036, 288 & 0xFF}, {0x3037, 288 >> 8},    {0x3038, 1576 & 0xFF},
        {0x3039, 1576 >> 8},   {0x30DD, 0x01},     {0x30E0, 200},        {0x30E1, 0},           {0x30DE, 344 & 0xFF},
        {0x30DF, 344 >> 8},    {0x30E2, 0x00},     {0x312F, 0x10},       {0x3130, 1462 & 0xFF}, {0x3131, 1462 >> 8},
        {0x3132, 1446 & 0xFF}, {0x3133, 1446 >> 8}};
    ASSERT_EQ(crop.size(), expected.size());
    for (std::size_t i = 0; i < crop.size(); ++i)
        EXPECT_EQ(std::make_pair(crop[i].address, crop[i].value), expected[i]) << i;
    const auto tall = VorkelBTables::crop(VorkelBTables::Crop::S0, 3704, 2800, 0, 0);
    EXPECT_EQ(tall[9].value, 0xFB);
    EXPECT_EQ(tall[10].value, 0x3F);
    // SM: rows in eights, K masked to five bits.
    const auto sm = VorkelBTables::crop(VorkelBTables::Crop::SM, 8176, 5616, 96, 2048 * 8 + 8);
    EXPECT_EQ(sm[2].value, 192);          // A = 96 + 96
    EXPECT_EQ(sm[7].value, 2049 & 0xFF);  // K = y / 8
    EXPECT_EQ(sm[8].value, (2049 >> 8) & 0x1F);

    BoardRig<CVorkelBC> rig(kBC);
    ASSERT_EQ(rig.open(), S_OK);
    rig.cam->WriteWindow(CamRect{240, 800, 1440, 2200});
    EXPECT_EQ(sensor(rig, 0x3036), 288 & 0xFF);
    EXPECT_EQ(rig.device->reg(0xA200), 150);
    EXPECT_EQ(rig.device->reg(0xA400), 1400);
    EXPECT_EQ(rig.device->reg(0xA600), 4);
    EXPECT_EQ(rig.device->reg(0xA800), 10);
    // Old FPGA, 8-bit, 1200 columns: 0x5C00 = (150 & 0x3F) << 8 | 2 = 0x1602, P = 2 + 1.
    EXPECT_EQ(rig.device->reg(0x5C00), 0x1602);
    EXPECT_EQ(rig.device->reg(0x5E00), 1400 * 3);
    EXPECT_EQ(rig.cam->frameHeight.load(), 1400);
    // Binned modes: board window only, and the old FPGA takes double-width half-count lines.
    rig.curRes = 2;
    rig.device->clearRequestLog();
    rig.cam->WriteWindow(CamRect{64, 20, 1088, 620});
    EXPECT_TRUE(rig.writesTo(0x3036, true).empty());
    EXPECT_EQ(rig.device->reg(0xA600), 64 / 8 + 4);
    EXPECT_EQ(rig.device->reg(0xA800), 30);
    // 2048 columns 8-bit: (256 & 0x3F) << 8 | 4 = 0x0004, P = 4; 300 lines.
    EXPECT_EQ(rig.device->reg(0x5C00), 0x0004);
    EXPECT_EQ(rig.device->reg(0x5E00), 300 * 4);
    EXPECT_EQ(rig.firstRejection(), "");
}

TEST(VorkelBStart, SoftwareTriggerModeWritesNothingUntilTriggered)
{
    BoardRig<CVorkelBCV2> rig(kBCV2);
    ASSERT_EQ(rig.open(), S_OK);
    rig.cam->triggerMode = 1;
    rig.device->clearRequestLog();
    ASSERT_EQ(rig.cam->StartSensor(), S_OK);
    EXPECT_TRUE(rig.device->requestLog().empty());
    ASSERT_EQ(rig.cam->Trigger(5), S_OK);
    EXPECT_EQ(rig.cam->forceInit.load(), 0);
    EXPECT_EQ(rig.writesTo(0x3033, true), (std::vector<std::uint16_t>{0x30, 0x20}));  // standby, then stream
    EXPECT_EQ(rig.writesTo(0xEE00), std::vector<std::uint16_t>{1});
    // The count is not sent: the board has no count register.
    EXPECT_EQ(rig.firstRejection(), "");
}

TEST(VorkelBStart, FailingStepEndsTriggerAndClearsForceInit)
{
    BoardRig<CVorkelBC> rig(kBC);
    ASSERT_EQ(rig.open(), S_OK);
    rig.cam->triggerMode = 1;
    rig.device->failControl(sim::ControlFault{0xDA, 87, 0, 1});  // the common table
    EXPECT_TRUE(FAILED(rig.cam->Trigger(1)));
    EXPECT_EQ(rig.cam->forceInit.load(), 0);
    EXPECT_TRUE(rig.writesTo(0x35E5, true).empty());  // the start list never ran
}

TEST(VorkelBStart, StopPutsTheSensorInStandbyAndTheStreamEnds)
{
    ManualDeviceClock deviceClock;
    BoardRig<CVorkelBC> rig(kBC);
    rig.curRes = 3;
    rig.control.expoUs = 1000;
    ASSERT_EQ(rig.open(), S_OK);
    rig.start();
    ASSERT_TRUE(deviceClock.nextFrame(*rig.device));
    EXPECT_TRUE(rig.device->streaming());
    rig.device->clearRequestLog();
    EXPECT_EQ(rig.cam->StopSensor(), S_OK);
    const auto w = rig.writes();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(std::make_tuple(w[0].address, w[0].value, w[0].sensor), std::make_tuple(0x0C00, 0, false));
    EXPECT_EQ(std::make_tuple(w[1].address, w[1].value, w[1].sensor), std::make_tuple(0x3033, 0x30, true));
    EXPECT_FALSE(rig.device->streaming());
}

// After a triggered frame the board is quiesced and the pipe flushed until the next trigger.
TEST(VorkelBTrigger, TriggeredFrameReArms)
{
    ManualDeviceClock deviceClock;
    BoardRig<CVorkelBC> rig(kBC);
    rig.curRes = 3;
    rig.control.expoUs = 1000;
    ASSERT_EQ(rig.open(), S_OK);
    rig.start();
    rig.cam->triggerMode = 1;
    ASSERT_EQ(rig.cam->Trigger(1), S_OK);
    ASSERT_TRUE(deviceClock.nextFrame(*rig.device));
    Slot slot(1360 * 720 * 2 + 4096, 0);
    os::Event stop(true);
    rig.device->clearRequestLog();
    ASSERT_EQ(rig.cam->GrabRaw(&slot.buffer, 1360, 720, nullptr, &stop, rig.cam->trailerRule()), 1);
    EXPECT_EQ(slot.buffer.info.flag & 3u, 0u);  // the 12-byte trailer carries no sequence or time
    EXPECT_EQ(rig.writesTo(0x0200), std::vector<std::uint16_t>{1});
    bool paused = false, flushed = false;
    for (const auto& q : rig.device->requestLog()) {
        paused |= q.request == 0x01 && q.value == 0;
        flushed |= q.request == 0x2A;
    }
    EXPECT_TRUE(paused);
    EXPECT_TRUE(flushed);
}

TEST(VorkelBCooling, HeaterCoolerAndTemperature)
{
    {
        BoardRig<CVorkelBCV2> rig(kBCV2);
        ASSERT_EQ(rig.open(), S_OK);
        rig.device->clearRequestLog();
        ASSERT_EQ(rig.cam->SetHeat(0), S_OK);
        const auto w = rig.writes();
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].address, 0x4500);
        EXPECT_EQ(w[0].value, 0);
        ASSERT_EQ(rig.cam->SetHeat(3), S_OK);
        EXPECT_EQ(rig.writesTo(0x4700), std::vector<std::uint16_t>{150});
        ASSERT_EQ(rig.cam->SetTec(1), S_OK);
        EXPECT_EQ(rig.writesTo(0x2700), (std::vector<std::uint16_t>{0, 1}));
        EXPECT_TRUE(rig.device->coolerOn());
        ASSERT_EQ(rig.cam->SetTecTarget(-100), S_OK);
        EXPECT_EQ(rig.device->reg(0x2600), 0xFF9C);
        std::int16_t t = 0;
        ASSERT_EQ(rig.cam->GetTemperature(&t), S_OK);
        EXPECT_GT(t, -300);
        EXPECT_LT(t, 400);
        EXPECT_EQ(rig.firstRejection(), "");
    }
    BoardRig<CVorkelBC> rig(kBC);
    ASSERT_EQ(rig.open(), S_OK);
    EXPECT_EQ(rig.cam->SetHeat(1), E_NOTIMPL);
    rig.device->failControl(sim::ControlFault{0x0B, 87, 0, 1});
    std::int16_t t = 0;
    EXPECT_EQ(rig.cam->GetTemperature(&t), E_FAIL);
}

// ---- V4 -------------------------------------------------------------------------------------

// 10 ms at 3900 with 2808 rows: (480,000 + 1950) / 3900 = 123 lines, V = 1404 + 75 = 1479,
// S = 1356. 1e9 us at 1200: 40,000,000 lines, V = 40,000,012 = 610 x 65536 + 23,052, S = 5.
TEST(VorkelBV4Exposure, FrameLengthIsThirtyTwoBits)
{
    BoardRig<CVorkelBCV4> rig(kBCV4);
    ASSERT_EQ(rig.open(), S_OK);
    rig.cam->lineTime = 3900;
    rig.cam->winHeight = 2808;
    rig.device->clearRequestLog();
    ASSERT_EQ(rig.cam->SetExpoTime(10000), S_OK);
    EXPECT_EQ(rig.device->requestLog().size(), 1u);
    EXPECT_EQ(sensor(rig, 0x302C) | sensor(rig, 0x302D) << 8, 1356);
    EXPECT_EQ(rig.device->reg(0x0500), 0);
    EXPECT_EQ(rig.device->reg(0x0600), 1479);
    rig.cam->lineTime = 1200;
    ASSERT_EQ(rig.cam->SetExpoTime(1000000000), S_OK);
    EXPECT_EQ(sensor(rig, 0x302C), 5);
    EXPECT_EQ(rig.device->reg(0x0500), 610);
    EXPECT_EQ(rig.device->reg(0x0600), 23052);
    EXPECT_EQ(rig.firstRejection(), "");
}

// (1000, 800) 8-bit: d = 804,096, 512,000,000 / d - 1 = 635 frames, 635 d = 0x1E6F_2700,
// u = 50,004 = 781 x 64 + 20.
TEST(VorkelBV4Memory, GeometryOfTheFrameMemory)
{
    BoardRig<CVorkelBCV4> rig(kBCV4);
    ASSERT_EQ(rig.open(), S_OK);
    rig.cam->WriteDdrGeometry(1000, 800);
    EXPECT_EQ(rig.cam->ddrFrames.load(), 635);
    const std::pair<std::uint16_t, std::uint16_t> expected[] = {{0xB600, 635},    {0xB800, 0x4500}, {0xBA00, 0x000C},
                                                                {0xBC00, 0x2700}, {0xBE00, 0x1E6F}, {0x5A00, 0x1400},
                                                                {0x5C00, 0x030D}, {0x5E00, 0}};
    for (const auto& [address, value] : expected)
        EXPECT_EQ(rig.device->reg(address), value) << std::hex << address;
    rig.cam->ddrRealtime = 1;
    rig.cam->WriteDdrGeometry(1000, 800);
    EXPECT_EQ(rig.device->reg(0xB600), 0);
    EXPECT_EQ(rig.cam->ddrFrames.load(), 635);
    ASSERT_EQ(rig.cam->DdrRealtime(0), S_OK);
    EXPECT_EQ(rig.device->reg(0xB600), 635);
    EXPECT_EQ(rig.firstRejection(), "");
}

TEST(VorkelBV4Speed, LineTimeAndSensorLineLength)
{
    struct Case {
        std::uint8_t resolution;
        bool wide;
        std::uint16_t level;
        std::uint16_t lineTime, lineLength;
    };
    const Case cases[] = {{2, false, 0, 2400, 2400},
                          {0, true, 0, 7800, 2500},
                          {1, false, 2, 1320, 1280},
                          {3, true, 1, 810, 960},
                          {3, false, 1, 810, 540}};
    for (const Case& c : cases) {
        BoardRig<CVorkelBMV4> rig(kBMV4);
        rig.curRes = c.resolution;
        rig.control.wide = c.wide;
        ASSERT_EQ(rig.open(), S_OK);
        ASSERT_EQ(rig.cam->SetSpeed(c.level), S_OK);
        EXPECT_EQ(rig.device->reg(0x0700), c.lineTime);
        EXPECT_EQ(sensor(rig, 0x3084) | sensor(rig, 0x3085) << 8, c.lineLength);
        EXPECT_EQ(sensor(rig, 0x30AC) | sensor(rig, 0x30AD) << 8, c.lineLength);
    }
}

TEST(VorkelBV4Window, RoiAndWindowRegisters)
{
    BoardRig<CVorkelBCV4> rig(kBCV4);
    CamRect out;
    const CamRect small{0, 0, 100, 10};
    EXPECT_EQ(*rig.cam->AdjustRoi(&out, &small), (CamRect{0, 0, 128, 64}));
    rig.curRes = 1;
    const CamRect edge{0, 0, 4093, 2158};
    EXPECT_EQ(*rig.cam->AdjustRoi(&out, &edge), (CamRect{0, 0, 4096, 2160}));
    rig.cam->triggerMode = 1;  // the rule holds in trigger mode too
    EXPECT_EQ(*rig.cam->AdjustRoi(&out, &small), (CamRect{0, 0, 128, 64}));
    ASSERT_EQ(rig.open(), S_OK);
    rig.curRes = 3;
    rig.cam->WriteWindow(CamRect{40, 20, 680, 500});
    EXPECT_EQ(rig.device->reg(0x0800), 160);
    EXPECT_EQ(rig.device->reg(0x0900), 480);
    EXPECT_EQ(rig.device->reg(0x0A00), 14);
    EXPECT_EQ(rig.device->reg(0x0B00), 30);
    EXPECT_EQ(rig.cam->winWidth.load(), 640u);
    rig.curRes = 0;
    rig.cam->WriteWindow(CamRect{48, 8, 1048, 808});
    EXPECT_EQ(sensor(rig, 0x30E0), 8 / 4 + 1);  // crop S0-new
    EXPECT_EQ(rig.device->reg(0x0A00), 6);
    EXPECT_EQ(rig.device->reg(0x0B00), 16);
    EXPECT_EQ(rig.firstRejection(), "");
}

TEST(VorkelBV4Start, ResetFirstAndTablesInBoundedRequests)
{
    BoardRig<CVorkelBCV4> rig(kBCV4);
    ASSERT_EQ(rig.open(), S_OK);
    rig.device->clearRequestLog();
    ASSERT_EQ(rig.cam->StartSensor(), S_OK);
    const auto log = rig.device->requestLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().request, 0x25);
    // Every main-table pair reached the sensor (the last of two writes to one address holds),
    // in requests the board takes.
    std::map<std::uint16_t, std::uint16_t> last;
    for (const RegPair& p : VorkelBTables::main(false))
        last[p.address] = p.value;
    for (const auto& [address, value] : last)
        EXPECT_EQ(rig.device->sensorReg(address), value) << std::hex << address;
    EXPECT_EQ(rig.writesTo(0x0100), std::vector<std::uint16_t>{0xFFFF});
    EXPECT_EQ(rig.writesTo(0xEE00), std::vector<std::uint16_t>{1});
    EXPECT_EQ(rig.firstRejection(), "");
    // A failing reset request ends the start before any write.
    BoardRig<CVorkelBCV4> failing(kBCV4);
    ASSERT_EQ(failing.open(), S_OK);
    failing.device->failControl(sim::ControlFault{0x25, 87, 0, 1});
    EXPECT_TRUE(FAILED(failing.cam->StartSensor()));
    EXPECT_TRUE(failing.writes().empty());
}

TEST(VorkelBV4Trigger, CountAndStop)
{
    BoardRig<CVorkelBMV4> rig(kBMV4);
    ASSERT_EQ(rig.open(), S_OK);
    rig.start();
    rig.device->clearRequestLog();
    rig.cam->triggerMode = 1;
    ASSERT_EQ(rig.cam->ApplyTrigger(), S_OK);
    EXPECT_EQ(rig.writesTo(0x0100), (std::vector<std::uint16_t>{0, 0}));
    ASSERT_EQ(rig.cam->Trigger(3), S_OK);
    EXPECT_EQ(rig.writesTo(0x0100), (std::vector<std::uint16_t>{0, 0, 0, 3}));
    rig.device->clearRequestLog();
    EXPECT_EQ(rig.cam->StopSensor(), S_OK);
    EXPECT_EQ(rig.writesTo(0x0100), std::vector<std::uint16_t>{0});
    EXPECT_EQ(rig.writesTo(0x3033, true), std::vector<std::uint16_t>{0x30});
    EXPECT_EQ(rig.cam->SetLowNoise(), E_NOTIMPL);
    EXPECT_FALSE(rig.cam->HasReload());
    EXPECT_EQ(rig.firstRejection(), "");
}

TEST(VorkelBTables, GivenTablesAndTheirForms)
{
    EXPECT_EQ(VorkelBTables::main(false).size(), VorkelBTables::kMainEntries);
    const auto bm = VorkelBTables::main(true);
    ASSERT_EQ(bm.size(), VorkelBTables::kMainEntriesBM);
    const auto plain = VorkelBTables::main(false);
    EXPECT_EQ(plain.front().address, 0x3047);
    EXPECT_EQ(plain[5].address, 0x3088);
    EXPECT_EQ(plain[92].address, 0x3697);
    EXPECT_EQ(plain[93].address, 0x382B);
    EXPECT_EQ(plain.back().address, 0x3143);
    EXPECT_EQ(plain[143].value, 0x5F);
    EXPECT_EQ(bm[145].address, 0x371C);
    EXPECT_EQ(bm[145].value, 0x02);
    EXPECT_EQ(bm.back().address, 0x3EFC);
    EXPECT_EQ(bm.back().value, 0x10);
    // Mode tables: sizes and the derived entries.
    struct Size {
        VorkelBKind kind;
        std::uint32_t resolution;
        bool wide;
        std::size_t entries;
    };
    for (const Size& s :
         {Size{VorkelBKind::BC, 0, true, 20}, Size{VorkelBKind::BCV2, 0, false, 24}, Size{VorkelBKind::BM, 0, true, 31},
          Size{VorkelBKind::BC, 1, true, 20}, Size{VorkelBKind::BM, 1, false, 24}, Size{VorkelBKind::BCV2, 2, true, 32},
          Size{VorkelBKind::BM, 3, false, 32}, Size{VorkelBKind::BC, 4, false, 0}})
        EXPECT_EQ(VorkelBTables::mode(s.kind, s.resolution, s.wide).size(), s.entries);
    const auto v2 = VorkelBTables::mode(VorkelBKind::BCV2, 0, true);
    EXPECT_EQ(v2[2].value, 0x00);  // 0x3006
    EXPECT_EQ(v2[5].value, 0x44);  // 0x3068 of the wide table
    EXPECT_EQ(v2[20].address, 0x3E7E);
    const auto res1 = VorkelBTables::mode(VorkelBKind::BC, 1, true);
    EXPECT_EQ(res1[0].value, 0x01);  // 0x3004
    EXPECT_EQ(res1[1].value, 0x06);  // 0x3005 of the 8-bit table, whatever the depth
    // V4 lists: 0x30DD after 0x30A8 (resolution 2) or 0x30E2 (resolution 3), then the tail.
    const auto v4r2 = VorkelBTables::modeV4(2, false);
    ASSERT_EQ(v4r2.size(), 37u);
    EXPECT_EQ(v4r2[22].address, 0x30DD);
    EXPECT_EQ(v4r2[21].address, 0x30A8);
    const auto v4r3 = VorkelBTables::modeV4(3, false);
    ASSERT_EQ(v4r3.size(), 37u);
    EXPECT_EQ(v4r3[12].address, 0x30DD);
    EXPECT_EQ(v4r3.back().address, 0x3ED1);
    EXPECT_EQ(VorkelBTables::modeV4(1, true).size(), 24u);
}

}  // namespace
}  // namespace halvec::test

namespace halvec::test {
namespace {

// The start pushes the stored 14-bit black level: 64 is 4 in the sensor's wide units
// (64 >> 4) and, in 8-bit readout, 64 >> 6 = 1, which the sensor takes times 4.
TEST(VorkelBStart, PushesTheBlackLevelOnTheReadoutsScale)
{
    for (bool wide : {true, false}) {
        BoardRig<CVorkelBC> rig(kBC);
        rig.control.wide = wide;
        rig.control.blackLevelStored = 64;
        rig.control.blackLevelApplied = true;
        ASSERT_EQ(rig.open(), S_OK);
        ASSERT_EQ(rig.cam->StartSensor(), S_OK);
        EXPECT_EQ(rig.writesTo(0x3042, true), std::vector<std::uint16_t>{4}) << wide;
    }
    BoardRig<CVorkelBC> rig(kBC);
    rig.control.blackLevelStored = 64;
    ASSERT_EQ(rig.open(), S_OK);
    ASSERT_EQ(rig.cam->StartSensor(), S_OK);
    EXPECT_TRUE(rig.writesTo(0x3042, true).empty());  // not applied: not pushed
}

// The "(USB2.0)" entries settle longer at the end of the start: 1800 ms at resolution 0, level
// 0, wide; the USB3 entries 300 ms.
TEST(VorkelBStart, SettlesByLinkResolutionAndSpeed)
{
    for (bool usb2 : {true, false}) {
        BoardRig<CVorkelBCV2> rig(kBCV2, usb2);
        rig.control.wide = true;
        ASSERT_EQ(rig.open(), S_OK);
        rig.sleeps.clear();
        ASSERT_EQ(rig.cam->StartSensor(), S_OK);
        const auto sleeps = rig.sleeps.taken();
        ASSERT_FALSE(sleeps.empty());
        EXPECT_EQ(sleeps.back(), usb2 ? 1800u : 300u);
        EXPECT_EQ(rig.writesTo(0x0C00), std::vector<std::uint16_t>{1});  // the fan level closes the start
    }
}

}  // namespace
}  // namespace halvec::test
