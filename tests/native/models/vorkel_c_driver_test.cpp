// The VorkelC models and PelmorFC on their simulated VorkelA boards: streaming in every mode and
// depth, the exposure, gain, speed and window arithmetic reaching the board, the trigger paths,
// the readout-window rule at the frame's edges, and the structure of the mode tables.

#include "board_rig.h"
#include "models/c_pelmor_fc.h"
#include "models/c_pelmor_fc_tables.h"
#include "models/c_vorkel_c.h"
#include "models/c_vorkel_c_tables.h"
#include "sim/boards/vorkel_c_boards.h"

namespace halvec::test {
namespace {

using sim::VorkelCBoard;

// Bundles what a rig needs for one board: a key, a way to build its profile, and its acceptance
// rules. The enumerator's integer value indexes the key array, so the strings must stay in
// enumerator order. The lambda captures the board by value and so can be called after this
// function returns. The acceptance rules are held by address only, so the object they refer to has
// to outlive the setups below.
BoardSetup setupOf(VorkelCBoard board)
{
    static const char* const kKeys[] = {"VorkelCC", "VorkelCCV4", "PelmorFC"};
    return BoardSetup{kKeys[static_cast<int>(board)],
                      [board](std::uint16_t pid, bool usb3) { return sim::vorkelCBoardProfile(board, pid, usb3); },
                      &sim::vorkelCBoardAcceptance(board)};
}
const BoardSetup kCC = setupOf(VorkelCBoard::CFirst);
const BoardSetup kCCV4 = setupOf(VorkelCBoard::CV4);
const BoardSetup kPelmor = setupOf(VorkelCBoard::Pelmor);

// A page-0 sensor register as the board last received it.
std::uint8_t page0(const BoardRig<CVorkelCC>& rig, std::uint8_t reg)
{
    // Sensor registers are one byte wide. Tests of wider values read a low and a high register and
    // join them with a shift by 8.
    return rig.device->registers().sensorPage(0, reg);
}

TEST(VorkelCStream, EveryResolutionAndDepth)
{
    streamEveryResolutionAndDepth<CVorkelCC>(kCC, 68);
    streamEveryResolutionAndDepth<CVorkelCCV4>(kCCV4, 68);
    streamEveryResolutionAndDepth<CPelmorFC>(kPelmor, 68);
}

TEST(VorkelCOpen, ReadyThenModeWordPerBoard)
{
    {
        // Each board gets its own rig and scope, so no write logged for one can count for another.
        // Comparing the whole vector also proves that the address was written once and no more.
        BoardRig<CVorkelCC> rig(kCC);
        ASSERT_EQ(rig.open(), S_OK);
        EXPECT_EQ(rig.writesTo(0x0400), std::vector<std::uint16_t>{2});
    }
    {
        BoardRig<CPelmorFC> rig(kPelmor);
        ASSERT_EQ(rig.open(), S_OK);
        EXPECT_EQ(rig.writesTo(0x0400), std::vector<std::uint16_t>{1});
    }
    {
        BoardRig<CVorkelCCV4> rig(kCCV4);
        ASSERT_EQ(rig.open(), S_OK);
        // Opening the V4 model must leave the write log empty, unlike the two boards above, which
        // each get a mode word at 0x0400.
        EXPECT_TRUE(rig.writes().empty());
    }
    {
        BoardRig<CVorkelCC> rig(kCC);
        // The delay has to be set before open, because open is the call that waits for the board.
        // A board that never becomes ready must end in an error code, not in an endless wait.
        rig.device->setReadyDelayMs(sim::SimDevice::kNever);
        EXPECT_EQ(rig.open(), kHrDeviceGone);
    }
}

// Exposure at resolution 0, line time 2360, 3008 rows, low noise off: 305 lines, V = 3056,
// S = (3056 - 305) / 2 = 1375, T = 2360 x 3056 - 21,600,000 = -14,387,840 = 0xFFFF_FF24_7580.
// Resolution 1 counts single rows: S = 3056 - 305 = 2751.
TEST(VorkelCExposure, ShutterFrameLengthAndTimer)
{
    BoardRig<CVorkelCC> rig(kCC);
    ASSERT_EQ(rig.open(), S_OK);
    // Both inputs are overwritten after open, so the expected numbers rest on 2360 and 3008 and
    // not on anything open stored. The line count comes from 10,000 us x 72 / 2360 = 305.08, and
    // the timer's 21,600,000 is 72 x 300,000.
    rig.cam->lineTime = 2360;
    rig.cam->winHeight = 3008;
    ASSERT_EQ(rig.cam->SetExpoTime(10000), S_OK);
    EXPECT_EQ(page0(rig, 0x16) | (page0(rig, 0x17) << 8), 1375);
    // The frame length is split over two registers, the upper 16 bits at 0x4000 and the lower at
    // 0x5000. 3056 fits in the lower one, so the upper must be 0. The timer follows as three
    // words, highest first.
    EXPECT_EQ(rig.device->reg(0x4000), 0);
    EXPECT_EQ(rig.device->reg(0x5000), 3056);
    EXPECT_EQ(rig.device->reg(0x4400), 0xFFFF);
    EXPECT_EQ(rig.device->reg(0x4500), 0xFF24);
    EXPECT_EQ(rig.device->reg(0x4600), 0x7580);
    // Only the resolution changes, without a new open, so SetExpoTime has to read it afresh on
    // each call. V and the line count stay the same and the halving of S drops out.
    rig.curRes = 1;
    ASSERT_EQ(rig.cam->SetExpoTime(10000), S_OK);
    EXPECT_EQ(page0(rig, 0x16) | (page0(rig, 0x17) << 8), 2751);
    // A long exposure stretches the frame: 10 s = 305,085 lines, V = lines + 3, S = 3.
    rig.curRes = 0;
    // 10,000,000 x 72 / 2360 is 305,084.7, so the expected 305,085 holds only if the line count is
    // rounded to nearest. V = 305,088 = 0x4A7C0 now needs both registers, 4 and 0xA7C0. S is
    // expected as 3, not the 1 that halving V - lines would give.
    ASSERT_EQ(rig.cam->SetExpoTime(10000000), S_OK);
    EXPECT_EQ(page0(rig, 0x16), 3);
    EXPECT_EQ(std::uint32_t(rig.device->reg(0x4000)) << 16 | rig.device->reg(0x5000), 305085u + 3u);
    EXPECT_EQ(rig.firstRejection(), "");
}

TEST(VorkelCExposure, V4SendsTheSameValuesToItsOwnRegistersInOneRequest)
{
    BoardRig<CVorkelCCV4> rig(kCCV4);
    ASSERT_EQ(rig.open(), S_OK);
    rig.cam->lineTime = 2360;
    rig.cam->winHeight = 3008;
    // Cleared after open, so that the count of one below covers SetExpoTime alone. All the
    // exposure registers must travel in that single request.
    rig.device->clearRequestLog();
    ASSERT_EQ(rig.cam->SetExpoTime(10000), S_OK);
    ASSERT_EQ(rig.device->requestLog().size(), 1u);
    // The numbers are those of the previous test. Only the addresses differ: 0x0600 takes the
    // frame length, and 0x1F05 to 0x1F07 take the timer, highest word first.
    EXPECT_EQ(rig.device->reg(0x0600), 3056);
    EXPECT_EQ(rig.device->reg(0x1F05), 0xFFFF);
    EXPECT_EQ(rig.device->reg(0x1F06), 0xFF24);
    EXPECT_EQ(rig.device->reg(0x1F07), 0x7580);
    EXPECT_EQ(rig.firstRejection(), "");
}

// Gain code 4095 - 409500 / g: 100 % is 0, 15000 % is 4095 - 27 = 4068 (0xFE4).
TEST(VorkelCGain, CodeReachesTheSensor)
{
    BoardRig<CVorkelCC> rig(kCC);
    ASSERT_EQ(rig.open(), S_OK);
    ASSERT_EQ(rig.cam->SetExpoGain(100), S_OK);
    EXPECT_EQ(page0(rig, 0x30), 0);
    EXPECT_EQ(page0(rig, 0x31), 0);
    // 409500 / 15000 is 27.3, cut to 27 before the subtraction. The code 0xFE4 is then split into
    // 0xE4 in register 0x30 and 0x0F in register 0x31.
    ASSERT_EQ(rig.cam->SetExpoGain(15000), S_OK);
    EXPECT_EQ(page0(rig, 0x30), 0xE4);
    EXPECT_EQ(page0(rig, 0x31), 0x0F);
    // The gain is the divisor in the code formula, so zero has to be refused before the division.
    EXPECT_EQ(rig.cam->SetExpoGain(0), E_INVALIDARG);
}

TEST(VorkelCSpeed, LineTimeTable)
{
    struct Case {
        std::uint16_t level;
        std::uint32_t resolution;
        bool wide, lowNoise, usb3;
        std::uint32_t expected;
    };
    // The columns are level, resolution, wide, low noise, USB 3 and the expected line time. The
    // same settings can differ greatly by link: wide with low noise at level 0 and resolution 0
    // takes 3560 on USB 3 and 28320 without it. Level 7 is not refused but gets 370, the same
    // value as the level 2 case at that resolution.
    const Case cases[] = {
        {0, 0, true, true, true, 3560},   {0, 0, false, true, true, 1720},  {0, 0, true, false, true, 2360},
        {2, 0, false, false, true, 590},  {1, 1, true, false, true, 1004},  {2, 2, false, true, true, 370},
        {7, 2, true, false, true, 370},   {0, 0, true, true, false, 28320}, {1, 1, false, false, false, 4740},
        {2, 2, true, false, false, 4440}, {1, 0, false, true, false, 9480},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVorkelCC::lineTimeOf(c.level, c.resolution, c.wide, c.lowNoise, c.usb3), c.expected)
            << c.level << " " << c.resolution << " " << c.wide << c.lowNoise << c.usb3;
    BoardRig<CVorkelCC> rig(kCC, true);
    rig.control.wide = true;
    ASSERT_EQ(rig.open(), S_OK);
    ASSERT_EQ(rig.cam->SetSpeed(2), S_OK);
    // The board register and the model's lineTime must agree, because SetExpoTime computes from
    // lineTime. If only one of them changed, the exposure would be worked out for a line length
    // the board does not use.
    EXPECT_EQ(rig.device->reg(0x8000), 14160);
    EXPECT_EQ(rig.cam->lineTime.load(), 14160u);
}

TEST(VorkelCWindow, RoiRoundsToTwelveRowsAndStaysInsideTheFrame)
{
    BoardRig<CVorkelCC> rig(kCC);
    struct Case {
        std::uint8_t resolution;
        CamRect in, out;
    };
    // An all-zero rectangle asks for the whole frame of the current resolution. In the first case
    // the bottom edge 10 would round up to 12, yet the result is 24 rows high and 96 columns wide,
    // because a small window grows to a minimum size.
    const Case cases[] = {
        {0, {5, 5, 50, 10}, {0, 0, 96, 24}},
        {0, {0, 0, 0, 0}, {0, 0, 3008, 3008}},
        {1, {0, 0, 0, 0}, {0, 0, 1488, 1500}},
        // Rounding the bottom edge up to 3012 would run four rows past the 3008-row frame (and
        // the frame buffer): the window ends at the last row.
        {0, {0, 4, 3008, 3004}, {0, 0, 3008, 3008}},
        {2, {0, 2, 992, 997}, {0, 0, 992, 998}},
        // A small window at the bottom right grows up and left.
        {2, {980, 990, 990, 998}, {896, 972, 992, 998}},
    };
    // The rig is never opened here: AdjustRoi is driven by curRes and the rectangle alone. For the
    // last case, the bottom edge stops at 998, 998 - 24 = 974 is the highest top that leaves 24
    // rows, and rounding 974 down to a multiple of 12 gives 972, hence a window 26 rows high.
    for (const Case& c : cases) {
        rig.curRes = c.resolution;
        CamRect out;
        EXPECT_EQ(*rig.cam->AdjustRoi(&out, &c.in), c.out) << c.in.left << "," << c.in.top;
    }
}

// The window at resolution 0 (x 32, y 48, 1024 x 600) and at resolution 2 (x 16, y 10).
TEST(VorkelCWindow, SensorAndBoardWindowRegisters)
{
    BoardRig<CVorkelCC> rig(kCC);
    ASSERT_EQ(rig.open(), S_OK);
    // The rectangle holds edges, not sizes: 1056 - 32 = 1024 columns and 648 - 48 = 600 rows. The
    // sensor gets sizes with a margin added (1024 + 40, 600 + 11), while the board gets 1024 / 4 =
    // 256 and the plain 600.
    rig.cam->WriteWindow(CamRect{32, 48, 1056, 648});
    EXPECT_EQ(page0(rig, 0xA6), 2);  // x >> 4
    EXPECT_EQ(rig.device->registers().sensorPage(1, 0x8C), (1024 + 40) & 0xFF);
    EXPECT_EQ(rig.device->registers().sensorPage(1, 0x8D), (1024 + 40) >> 8);
    EXPECT_EQ(page0(rig, 0x06), 63);  // y + 15
    EXPECT_EQ(page0(rig, 0x08), (600 + 11) & 0xFF);
    EXPECT_EQ(page0(rig, 0x09), (600 + 11) >> 8);
    EXPECT_EQ(rig.device->reg(0xA200), 256);
    EXPECT_EQ(rig.device->reg(0xA400), 600);
    EXPECT_EQ(rig.device->reg(0xA600), 1);
    EXPECT_EQ(rig.device->reg(0xA800), 19);
    // The height is also kept in the model, since it is the other input of the exposure
    // arithmetic. An exposure set after a window change therefore depends on this value being
    // current.
    EXPECT_EQ(rig.cam->winHeight.load(), 600u);
    rig.curRes = 2;
    // At resolution 2 the first row is scaled by 3 before the offset, 3 x 10 + 15 = 45, but the
    // height is not: 24 + 25 = 49. The offset added to the height is also different from the 11
    // used at resolution 0.
    rig.cam->WriteWindow(CamRect{16, 10, 112, 34});
    EXPECT_EQ(page0(rig, 0x06), 3 * 10 + 15);
    EXPECT_EQ(page0(rig, 0x08), 24 + 25);
    EXPECT_EQ(rig.device->reg(0xA600), 5);  // (x + 4) / 4
    EXPECT_EQ(rig.device->reg(0xA800), 13);
    EXPECT_EQ(rig.firstRejection(), "");
}

TEST(VorkelCMode, BackToFullResolutionWritesTheModeBeforeItsTable)
{
    BoardRig<CVorkelCC> rig(kCC);
    // The sensor is started at resolution 1 first, so the later SetBitDepth is a real change back
    // to resolution 0 and not a first start.
    rig.curRes = 1;
    ASSERT_EQ(rig.open(), S_OK);
    ASSERT_EQ(rig.cam->StartSensor(), S_OK);
    rig.curRes = 0;
    rig.device->clearRequestLog();
    ASSERT_EQ(rig.cam->SetBitDepth(), S_OK);
    const auto w = rig.writes();
    ASSERT_GE(w.size(), 4u);
    EXPECT_EQ(w[0].address, 0x2000);
    EXPECT_EQ(w[0].value, 0);
    EXPECT_EQ(w[1].address, 0x1000);
    // A write to 0x1000 plus a page number carries the sensor register in its high byte and the
    // data in its low byte. This one puts 0x00 in register 0x01 of page 0, and the table's first
    // entry, 0x0180, then puts 0x80 in the same register. The order matters because the later
    // write wins.
    EXPECT_EQ(w[1].value, 0x0100);
    EXPECT_EQ(w[2].address, 0x0300);
    EXPECT_EQ(w[2].value, 1);
    EXPECT_EQ(w[3].value, 0x0180);  // the 8-bit normal table's readout select
    EXPECT_EQ(rig.firstRejection(), "");
}

TEST(VorkelCTrigger, LongExposuresTakeTheLongPath)
{
    // One exposure on each side of 5,000,000 us. The exposure is placed in the control block
    // before open, and each pass builds a new rig so that the write logs stay apart.
    for (std::uint32_t expo : {6000000u, 4000000u}) {
        SCOPED_TRACE(expo);
        BoardRig<CVorkelCC> rig(kCC);
        rig.control.expoUs = expo;
        ASSERT_EQ(rig.open(), S_OK);
        rig.device->clearRequestLog();
        ASSERT_EQ(rig.cam->Trigger(1), S_OK);
        const auto count = rig.writesTo(0x0A00);
        const auto memory = rig.writesTo(0xB600);
        if (expo > 5000000) {
            // The long path sends the count twice, each time cleared to 0 and then set to 1, and
            // switches 0xB600 on. The short path does this once and leaves 0xB600 at 0. Each list
            // keeps the order of writes to its own address, but says nothing about the order
            // between addresses.
            EXPECT_EQ(count, (std::vector<std::uint16_t>{0, 1, 0, 1}));
            EXPECT_EQ(memory, (std::vector<std::uint16_t>{1, 1}));
            EXPECT_EQ(rig.writesTo(0x1001).back(), 0x9E05);
        } else {
            EXPECT_EQ(count, (std::vector<std::uint16_t>{0, 1}));
            EXPECT_EQ(memory, std::vector<std::uint16_t>{0});
            EXPECT_EQ(rig.writesTo(0x1001).back(), 0x9E01);
        }
        EXPECT_EQ(rig.writesTo(0xB200), (std::vector<std::uint16_t>{1, 0}));  // the frame-memory flush
        EXPECT_EQ(rig.firstRejection(), "");
    }
}

TEST(VorkelCTrigger, FailingListEntryIsTheResult)
{
    BoardRig<CVorkelCCV4> rig(kCCV4);
    ASSERT_EQ(rig.open(), S_OK);
    // The fault is armed after open, so the writes made by open do not meet it.
    rig.device->failControl(sim::ControlFault{0x0B, 87, 1, 1});
    EXPECT_TRUE(FAILED(rig.cam->Trigger(3)));
    // An empty log at 0xB200 shows that Trigger stops at the failing entry and does not go on to
    // the frame-memory flush. The failure has to reach the caller and not be hidden by later
    // writes that succeed.
    EXPECT_TRUE(rig.writesTo(0xB200).empty());
}

TEST(VorkelCStop, CountStandbyAndFanOff)
{
    BoardRig<CVorkelCCV4> rig(kCCV4);
    ASSERT_EQ(rig.open(), S_OK);
    rig.start();
    rig.device->clearRequestLog();
    rig.cam->StopSensor();
    const auto w = rig.writes();
    // This check guards the indexing below: with fewer writes the test ends here and does not read
    // past the end of the vector.
    ASSERT_GE(w.size(), 3u);
    // The order of the first two writes is fixed: the frame count goes to 0 before the sensor is
    // put in standby (register 0x00 = 0x01). The fan write is only checked to happen once, at no
    // particular position.
    EXPECT_EQ(w[0].address, 0x0100);
    EXPECT_EQ(w[0].value, 0);
    EXPECT_EQ(w[1].address, 0x1000);
    EXPECT_EQ(w[1].value, 0x0001);
    EXPECT_EQ(rig.writesTo(0x4A00), std::vector<std::uint16_t>{0});  // the V4 board's fan off
    EXPECT_FALSE(rig.device->streaming());
}

TEST(VorkelCTables, ModeTablesShareTheirRegistersAndDifferOnlyWhereStated)
{
    const auto plain = VorkelCTables::mode(0, false, false);
    ASSERT_EQ(plain.size(), VorkelCTables::k8BitEntries);
    EXPECT_EQ(VorkelCTables::mode(0, true, false).size(), VorkelCTables::kWideEntries);
    EXPECT_EQ(VorkelCTables::mode(0, true, true).size(), VorkelCTables::kWideEntries);
    struct Select {
        std::uint32_t resolution;
        bool wide, lowNoise;
        std::uint16_t first;
    };
    // At resolution 0 the select byte is 0x40 for wide or 0x80 for 8-bit, plus 1 for low noise.
    // The binned resolutions use 0x84 and 0x88. The last case asks for wide and low noise at
    // resolution 2 and still gets 0x88, the value of the plain table there, so both flags are
    // ignored.
    for (const Select& s :
         {Select{0, true, false, 0x0140}, Select{0, true, true, 0x0141}, Select{0, false, false, 0x0180},
          Select{0, false, true, 0x0181}, Select{1, false, false, 0x0184}, Select{2, true, true, 0x0188}}) {
        const auto t = VorkelCTables::mode(s.resolution, s.wide, s.lowNoise);
        EXPECT_EQ(t[0].address, 0x1000);
        EXPECT_EQ(t[0].value, s.first);
        // Every table checked ends in the same four entries, so they are indexed from the end,
        // whatever the table's length.
        const RegPair tail[] = {{0x1000, 0xD400}, {0x1005, 0x0108}, {0x1005, 0x0205}, {0x1005, 0x0300}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(t[t.size() - 4 + i].address, tail[i].address);
            EXPECT_EQ(t[t.size() - 4 + i].value, tail[i].value);
        }
        // The table's length tells the 8-bit form from the wide one. Only the 8-bit form is
        // required to have 0xA400 just before the common tail.
        if (t.size() == VorkelCTables::k8BitEntries) {
            EXPECT_EQ(t[t.size() - 5].value, 0xA400);
        }
    }
    // Same registers everywhere; the binned tables differ from the plain 8-bit one only in the
    // readout select, page 0 register 0x25, page 5 registers 0x12-0x14 and (992 x 998) page
    // 0x0A registers 0x2F and 0x36.
    struct Expected {
        std::uint32_t resolution;
        // Maps a port address and sensor register to the data byte expected there. For example,
        // the entry 0x0184 at 0x1000 is looked up as {0x1000, 0x01} and must hold 0x84.
        std::map<std::pair<std::uint16_t, std::uint8_t>, std::uint8_t> changed;
    };
    const Expected binned[] = {
        {1,
         {{{0x1000, 0x01}, 0x84},
          {{0x1000, 0x25}, 0x04},
          {{0x1005, 0x12}, 0x9B},
          {{0x1005, 0x13}, 0x9B},
          {{0x1005, 0x14}, 0x9B}}},
        {2,
         {{{0x1000, 0x01}, 0x88},
          {{0x1000, 0x25}, 0x04},
          {{0x1005, 0x12}, 0x80},
          {{0x1005, 0x13}, 0x80},
          {{0x1005, 0x14}, 0x80},
          {{0x100A, 0x2F}, 0xC8},
          {{0x100A, 0x36}, 0xC8}}},
    };
    for (const Expected& e : binned) {
        const auto t = VorkelCTables::mode(e.resolution, false, false);
        ASSERT_EQ(t.size(), plain.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            // Address and register must match index by index before the data bytes can be
            // compared. One inserted or missing entry would shift all that follow, so the test
            // stops at the first mismatch.
            ASSERT_EQ(t[i].address, plain[i].address) << i;
            ASSERT_EQ(t[i].value >> 8, plain[i].value >> 8) << i;
            if (t[i].value == plain[i].value)
                continue;
            ++differing;
            const auto it = e.changed.find({t[i].address, static_cast<std::uint8_t>(t[i].value >> 8)});
            // A difference that is not listed ends the test here, before the end iterator could be
            // dereferenced.
            ASSERT_NE(it, e.changed.end()) << i;
            EXPECT_EQ(t[i].value & 0xFF, it->second) << i;
        }
        // The lookup catches unexpected changes; this count catches expected ones that did not
        // happen. It must be 5 for resolution 1 and 7 for resolution 2.
        EXPECT_EQ(differing, e.changed.size());
    }
    // In plain 8-bit readout the page 5 and ADC entries hold 0xB8 and 0xAF.
    for (const RegPair& p : plain) {
        if (p.address == 0x1005 && (p.value >> 8) >= 0x12 && (p.value >> 8) <= 0x14) {
            EXPECT_EQ(p.value & 0xFF, 0xB8);
        }
        if (p.address == 0x100A && ((p.value >> 8) == 0x2F || (p.value >> 8) == 0x36)) {
            EXPECT_EQ(p.value & 0xFF, 0xAF);
        }
    }
}

// ---- PelmorFC -------------------------------------------------------------------------------

// Resolution 0, line time 2200, 4040 rows. Low noise off: 10 ms x 72 / 2200 + 0.5 = 327.8 -> 327,
// V = 4096, S = (4096 - 327) / 2 = 1884, T = 2200 x 4096 - 72 x 300,000 = -12,588,800.
// Low noise on: 10 ms x 36 / 2200 + 0.5 = 164.1 -> 164, S = 1966, T = 9,011,200 - 10,800,000.
TEST(PelmorFCExposure, ClockHalvesWithLowNoise)
{
    struct Case {
        bool lowNoise;
        std::uint16_t shutter;
        std::int64_t timer;
    };
    // The frame length is the same in both cases, 4040 + 56 = 4096. Low noise halves the factor
    // from 72 to 36, which halves the line count and the 300,000 multiple alike, so S rises while
    // the timer moves closer to zero.
    for (const Case& c : {Case{false, 1884, -12588800}, Case{true, 1966, -1788800}}) {
        BoardRig<CPelmorFC> rig(kPelmor);
        rig.control.lowNoiseOn = c.lowNoise;
        ASSERT_EQ(rig.open(), S_OK);
        rig.cam->lineTime = 2200;
        rig.cam->winHeight = 4040;
        ASSERT_EQ(rig.cam->SetExpoTime(10000), S_OK);
        const auto regs = rig.device->registers();
        EXPECT_EQ(regs.sensorPage(0, 0x05) | regs.sensorPage(0, 0x06) << 8, c.shutter);
        EXPECT_EQ(rig.device->reg(0x5000), 4096);
        // Converting the negative timer to unsigned gives its two's complement form, which the
        // shifts then cut into 16-bit words. -1,788,800 ends in 0xFFFF_FFE4_B480, so the three
        // registers hold 0xFFFF, 0xFFE4 and 0xB480.
        const std::uint64_t t = std::uint64_t(c.timer);
        EXPECT_EQ(rig.device->reg(0x4400), std::uint16_t(t >> 32));
        EXPECT_EQ(rig.device->reg(0x4500), std::uint16_t(t >> 16));
        EXPECT_EQ(rig.device->reg(0x4600), std::uint16_t(t));
        EXPECT_EQ(rig.firstRejection(), "");
    }
}

// 794 % is code 4095 - 515 = 3580, the first code of the high-gain step; 793 % is 3579.
TEST(PelmorFCGain, HighGainStepFromCode3580)
{
    struct Case {
        std::uint16_t gain;
        std::uint8_t cg;
        std::uint16_t code, page4, page5;
    };
    // 409500 / 794 = 515.7 is cut to 515, and 409500 / 793 = 516.4 to 516, so one percent of gain
    // crosses the step. Above it, register 0x1F on page 4 depends on cg (0x0E or 0x1D) and 0xE2 on
    // page 5 is 1. Below it both are 0, even with cg set.
    const Case cases[] = {{794, 0, 3580, 0x1F0E, 0xE201},
                          {794, 1, 3580, 0x1F1D, 0xE201},
                          {793, 1, 3579, 0x1F00, 0xE200}};
    for (const Case& c : cases) {
        BoardRig<CPelmorFC> rig(kPelmor);
        rig.control.cg = c.cg;
        ASSERT_EQ(rig.open(), S_OK);
        ASSERT_EQ(rig.cam->SetExpoGain(c.gain), S_OK);
        const auto regs = rig.device->registers();
        // The same code goes to two register pairs, 0x3D/0x3E and 0x3F/0x40, and both must be
        // updated together.
        EXPECT_EQ(regs.sensorPage(0, 0x3D) | (regs.sensorPage(0, 0x3E) << 8), c.code);
        EXPECT_EQ(regs.sensorPage(0, 0x3F) | (regs.sensorPage(0, 0x40) << 8), c.code);
        // Other settings write to these ports too, so only the last write counts: it is the state
        // in which SetExpoGain leaves the sensor.
        EXPECT_EQ(rig.writesTo(0x1004).back(), c.page4);
        EXPECT_EQ(rig.writesTo(0x1005).back(), c.page5);
    }
}

TEST(PelmorFCSpeed, LineTimeAndCompanionRegister)
{
    BoardRig<CPelmorFC> rig(kPelmor);
    rig.curRes = 2;
    ASSERT_EQ(rig.open(), S_OK);
    ASSERT_EQ(rig.cam->SetSpeed(2), S_OK);
    EXPECT_EQ(rig.cam->lineTime.load(), 450u);
    EXPECT_EQ(rig.device->reg(0x8000), 450);
    // The companion register has to follow the line time: 400 belongs to a line time of 450.
    EXPECT_EQ(rig.device->reg(0x1D00), 400);
    EXPECT_EQ(CPelmorFC::lineTimeOf(0, 0, true, true), 4400u);
    EXPECT_EQ(CPelmorFC::lineTimeOf(1, 1, false, false), 4740u);
    EXPECT_EQ(CPelmorFC::lineTimeOf(5, 2, true, false), 4440u);
}

// At resolution 1: r = 2 x 24 + 61 = 109 (0x6D), q = 800 / 2 + 20 = 420 (0x1A4), x term
// (16 + 12) / 4 = 7, mode word 0x2F.
TEST(PelmorFCWindow, EightWritesOfTheWindow)
{
    BoardRig<CPelmorFC> rig(kPelmor);
    rig.curRes = 1;
    ASSERT_EQ(rig.open(), S_OK);
    rig.device->clearRequestLog();
    rig.cam->WriteWindow(CamRect{16, 24, 1016, 824});
    const auto w = rig.writes();
    // The first four entries are sensor writes, register in the high byte and data in the low
    // byte, so r and q each take two, low byte first. The board then gets 1000 / 4 = 250 columns
    // and 800 rows. Both values and order are checked; further writes may follow.
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected = {{0x1000, 0x226D}, {0x1000, 0x2300},
                                                                           {0x1000, 0x24A4}, {0x1000, 0x2501},
                                                                           {0xA200, 250},    {0xA400, 800},
                                                                           {0xA600, 7},      {0xA800, 0x2F}};
    ASSERT_GE(w.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(w[i].request, 0x0B) << i;
        EXPECT_EQ(std::make_pair(w[i].address, w[i].value), expected[i]) << i;
    }
    EXPECT_EQ(rig.firstRejection(), "");
}

TEST(PelmorFCWindow, RoiStaysInsideTheFrame)
{
    BoardRig<CPelmorFC> rig(kPelmor);
    struct Case {
        std::uint8_t resolution;
        CamRect in, out;
    };
    // In the second case the bottom edge 20 is already a multiple of 4, yet the window comes out
    // 32 rows high and 96 columns wide, the smallest size a window grows to.
    const Case cases[] = {
        {0, {0, 0, 0, 0}, {0, 0, 6064, 4040}},
        {1, {3, 3, 20, 20}, {0, 0, 96, 32}},
        // 1341 rounded up to a multiple of 4 would be 1344, two rows past the 1342-row frame.
        {2, {0, 2, 2016, 1341}, {0, 0, 2016, 1342}},
    };
    for (const Case& c : cases) {
        rig.curRes = c.resolution;
        CamRect out;
        EXPECT_EQ(*rig.cam->AdjustRoi(&out, &c.in), c.out);
    }
}

TEST(PelmorFCTrigger, CountAndLongPath)
{
    {
        BoardRig<CPelmorFC> rig(kPelmor);
        rig.control.expoUs = 1000;
        ASSERT_EQ(rig.open(), S_OK);
        rig.device->clearRequestLog();
        ASSERT_EQ(rig.cam->Trigger(5), S_OK);
        const auto port = rig.writesTo(0x1000);
        ASSERT_EQ(port.size(), 5u);  // the preamble, then the multi-frame arm
        EXPECT_EQ(port.back(), 0x0200);
        // The count is cleared before the requested 5 is written, and one pair is enough for the
        // short path.
        EXPECT_EQ(rig.writesTo(0x0A00), (std::vector<std::uint16_t>{0, 5}));
        EXPECT_EQ(rig.firstRejection(), "");
    }
    {
        BoardRig<CPelmorFC> rig(kPelmor);
        // One microsecond past 5 s must already take the long path, seen in the count pair being
        // sent twice and in a different last word at the sensor port.
        rig.control.expoUs = 5000001;
        ASSERT_EQ(rig.open(), S_OK);
        rig.device->clearRequestLog();
        ASSERT_EQ(rig.cam->Trigger(1), S_OK);
        EXPECT_EQ(rig.writesTo(0x0A00), (std::vector<std::uint16_t>{0, 1, 0, 1}));
        EXPECT_EQ(rig.writesTo(0x1000).back(), 0x0006);
        EXPECT_EQ(rig.firstRejection(), "");
    }
}

TEST(PelmorFCLowNoise, RestartsTheSensorWithTheNewClock)
{
    BoardRig<CPelmorFC> rig(kPelmor);
    ASSERT_EQ(rig.open(), S_OK);
    rig.start();
    EXPECT_EQ(rig.writesTo(0xDF00), std::vector<std::uint16_t>{0});
    // SetLowNoise takes no argument and works from the control block, so the flags are changed
    // first, while the sensor is running. Clearing the log then leaves only the writes of the
    // restart.
    rig.control.lowNoiseOn = true;
    rig.control.cg = 1;
    rig.device->clearRequestLog();
    ASSERT_EQ(rig.cam->SetLowNoise(), S_OK);
    EXPECT_EQ(rig.writesTo(0xDF00), (std::vector<std::uint16_t>{1, 1}));
    EXPECT_EQ(rig.writesTo(0xEE00), std::vector<std::uint16_t>{1});
    // The conversion gain again, then the gain (100 %: below the high-gain step).
    const auto page5 = rig.writesTo(0x1005);
    ASSERT_GE(page5.size(), 4u);
    // Only the last four page 5 writes are compared, as the restart sends the mode table to that
    // port as well. The first three belong to the conversion gain with cg = 1. The gain's 0xE200
    // must come last, because the restart has to put back both settings.
    EXPECT_EQ(std::vector<std::uint16_t>(page5.end() - 4, page5.end()),
              (std::vector<std::uint16_t>{0xE101, 0xA62A, 0xA829, 0xE200}));
    EXPECT_EQ(rig.cam->SetHighFullwell(), E_NOTIMPL);
    EXPECT_EQ(rig.firstRejection(), "");
}

TEST(PelmorFCTables, ThreeTablesOverTheSameRegisters)
{
    const auto full = PelmorFCTables::mode(0);
    struct Case {
        std::uint32_t resolution;
        std::uint16_t head[3];
        // The number of entries whose value differs from the resolution 0 table. That table is
        // compared with itself in the first case, hence 0.
        std::size_t differing;
    };
    const Case cases[] = {{0, {0x012F, 0x1607, 0x1C02}, 0},
                          {1, {0x0129, 0x1602, 0x1C05}, 58},
                          {2, {0x0139, 0x1607, 0x1C03}, 20}};
    for (const Case& c : cases) {
        const auto t = PelmorFCTables::mode(c.resolution);
        ASSERT_EQ(t.size(), 153u);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            EXPECT_EQ(t[i].address, full[i].address);
            EXPECT_EQ(t[i].value >> 8, full[i].value >> 8);
            EXPECT_TRUE(t[i].address == 0x1000 || t[i].address == 0x1002 ||
                        (t[i].address >= 0x1004 && t[i].address <= 0x1008));
            differing += t[i].value != full[i].value;
        }
        EXPECT_EQ(differing, c.differing);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(t[i].value, c.head[i]);
        EXPECT_EQ(t[151].address, 0x1008);
        EXPECT_EQ(t[151].value, 0xB600);
        EXPECT_EQ(t[152].value, 0xB700);
    }
    // One request per entry: a start sends the 153 entries as single writes.
    BoardRig<CPelmorFC> rig(kPelmor);
    ASSERT_EQ(rig.open(), S_OK);
    rig.device->clearRequestLog();
    ASSERT_EQ(rig.cam->StartSensor(), S_OK);
    const auto w = rig.writes();
    // The start sends other writes before the table, so the log is searched for the table's first
    // entry. If it is not found, the distance to the end is 0 and the next check fails before
    // anything is read.
    const auto first = std::find_if(w.begin(), w.end(), [&](const sim::BoardWrite& x) {
        return x.address == full[0].address && x.value == full[0].value;
    });
    ASSERT_GE(w.end() - first, 153);
    for (std::size_t i = 0; i < full.size(); ++i) {
        EXPECT_EQ(first[i].request, 0x0B) << i;
        EXPECT_EQ(first[i].value, full[i].value) << i;
    }
}

}  // namespace
}  // namespace halvec::test

namespace halvec::test {
namespace {

// Black level in the wide and 8-bit forms. VorkelC: wide 0x123 is 0x23 / 0x01 in both register
// pairs; 8-bit 5 is (1 << 6) | 0x20 = 0x60 and 5 >> 2 = 1. PelmorFC 8-bit 5: 0x5C20 + 64, 0x5D01.
struct BlackLevelCase {
    bool wide;
    std::uint16_t level;
    std::vector<std::uint16_t> port;  // the sensor-port values, in order
};

// Runs one model through its cases, each on a new rig with the pixel form chosen before open. The
// list of sensor-port writes is compared whole, so an extra, missing or reordered write fails as
// well as a wrong value.
template <class Model>
void checkBlackLevel(const BoardSetup& setup, std::initializer_list<BlackLevelCase> cases)
{
    for (const BlackLevelCase& c : cases) {
        BoardRig<Model> rig(setup);
        rig.control.wide = c.wide;
        ASSERT_EQ(rig.open(), S_OK);
        rig.device->clearRequestLog();
        ASSERT_EQ(rig.cam->SetBlackLevel(c.level), S_OK);
        EXPECT_EQ(rig.writesTo(0x1000), c.port) << setup.key << " " << c.wide;
    }
}

TEST(VorkelCBlackLevel, WideAndEightBitForms)
{
    // Both forms amount to one number split into a low and a high byte. In 8-bit form, level 5
    // becomes 5 x 64 + 0x20 = 0x160, so 0x60 goes to the low register and 0x01 to the high one.
    // VorkelC repeats the pair in registers 0x42 and 0x43, while PelmorFC has the single pair 0x5C
    // and 0x5D.
    checkBlackLevel<CVorkelCC>(kCC, {{true, 0x123, {0x4023, 0x4101, 0x4223, 0x4301}},
                                     {false, 5, {0x4060, 0x4101, 0x4260, 0x4301}}});
    checkBlackLevel<CPelmorFC>(kPelmor, {{true, 0x123, {0x5C23, 0x5D01}}, {false, 5, {0x5C60, 0x5D01}}});
}

}  // namespace
}  // namespace halvec::test
