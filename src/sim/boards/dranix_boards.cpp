/*
 * Describes the simulated Dranix boards: their profiles and the rules for what each board accepts.
 * A profile starts from a Vorkel A or D board and is then overridden where the Dranix board
 * differs, so a change to those base profiles reaches these boards too. The exposure and gain
 * functions stored in the profiles work backwards from the raw register values the host wrote. The
 * acceptance rules are built separately, so registers and modes must be kept in step between the
 * two by hand.
 */
#include "sim/boards/dranix_boards.h"

#include <algorithm>
#include <cmath>

#include "sim/boards/vorkel_a_boards.h"
#include "sim/boards/vorkel_d_boards.h"
#include "sim/register_file.h"

namespace halvec::sim {
namespace {

constexpr std::uint16_t kV2Ready = 0x183A, kV3Ready = 0x183C;
constexpr std::uint16_t kV3Version = 0x0300;
constexpr std::uint16_t kRegFan = 0x0C00;
// Ticks per microsecond: a line time of 2320 ticks is about 48.3 us.
constexpr double kDMClock = 48.0;

constexpr std::uint16_t kECReady = 0x485A, kECV4Ready = 0x585C;
constexpr std::uint16_t kECV4Version = 0x0100;
constexpr double kECV4Clock = 74.25;
constexpr std::uint16_t kECV4SensorTarget = 0x0134;
// The V4 board's longest request: its tuning list, 217 triples.
constexpr std::size_t kECV4MaxTripleBytes = 1302;

// Where a board keeps the frame length (high, low) and the line time, and which sensor
// registers hold the 20-bit shutter.
struct ShutterRegs {
    std::uint16_t frameHigh, frameLow, lineTime;
    // In clock ticks; used while the line-time register is unwritten or zero.
    double defaultLineTime;
};
constexpr ShutterRegs kECFirstRegs = {0x4000, 0x5000, 0x8000, 1000};
constexpr ShutterRegs kECV4Regs = {0x0500, 0x0600, 0x0700, 1000};

// The frame length less the 20-bit shutter, at the line time and the sensor clock.
std::uint32_t ecExposureOf(const RegisterFile& r, double clock, const ShutterRegs& at)
{
    // Until the host has written the frame length there is nothing to compute from, so a plain 10
    // ms is reported.
    if (!r.written(at.frameLow))
        return 10000;
    // The cast widens the high word before the shift, so the arithmetic that follows is done in 64
    // bits.
    const std::uint64_t frame = std::uint64_t(r.controller(at.frameHigh)) << 16 | r.controller(at.frameLow);
    // The low four bits of 0x3052 are the top of the shutter: 0x02, 0x34 and 0x56 in 0x3052,
    // 0x3051 and 0x3050 give 0x23456.
    const std::uint64_t shutter = std::uint64_t(r.sensor(0x3052) & 0x0F) << 16 | r.sensor(0x3051) << 8 |
                                  r.sensor(0x3050);
    const double lineTime = r.written(at.lineTime) && r.controller(at.lineTime) ? r.controller(at.lineTime)
                                                                                : at.defaultLineTime;
    // The subtraction is unsigned and would wrap if the shutter reached the frame length, so such
    // a setting counts as one row.
    const std::uint64_t rows = frame > shutter ? frame - shutter : 1;
    // Frame 2250 and shutter 1250 leave 1000 rows; at 1000 ticks a line and 32 ticks per
    // microsecond that is 31250 us. The cap keeps the result within 32 bits.
    return static_cast<std::uint32_t>(std::min(double(rows) * lineTime / clock, 4.0e9));
}

// Gain code steps of 0.3 dB in a pair of sensor registers (low byte, then three high bits).
std::uint32_t ecGainOf(const RegisterFile& r, std::uint16_t low)
{
    const std::uint32_t code = std::uint32_t(r.sensor(low + 1) & 7) << 8 | r.sensor(low);
    // The exponent is 0.3 dB / 20 per step. Code 0 gives 100 percent, and code 20, which is 6 dB,
    // gives 200.
    return static_cast<std::uint32_t>(std::lround(100.0 * std::pow(10.0, code * 0.015)));
}

// DranixDC: the lines between shutter and frame end, plus the sensor's fixed offset of its mode.
std::uint32_t dcExposureOf(const RegisterFile& r)
{
    if (!r.written(0x5000))
        return 10000;
    const std::uint64_t frame = std::uint64_t(r.controller(0x4000)) << 16 | r.controller(0x5000);
    // Here the shutter has 16 bits, high byte in 0x0C and low byte in 0x0B.
    const std::uint64_t shutter = std::uint64_t(r.sensorPage(0, 0x0C)) << 8 | r.sensorPage(0, 0x0B);
    const double lineTime = r.written(0x8000) && r.controller(0x8000) ? r.controller(0x8000) : 2320;
    const std::uint64_t rows = frame > shutter ? frame - shutter : 1;
    // The clamp keeps the table index at 0 to 2, the three modes of this board, whatever the host
    // wrote.
    const std::uint32_t mode = std::min<std::uint32_t>(r.controller(0x2000), 2);
    // The offset is added before the division, so it is in clock ticks, not lines. 100 rows of
    // 2320 ticks are 232000 ticks, or 4833 us before the offset's share.
    return static_cast<std::uint32_t>(
        std::min((double(rows) * lineTime + kDranixDCIntegrationOffset[mode]) / kDMClock, 4.0e9));
}

BoardAcceptance makeECAcceptance()
{
    BoardAcceptance a;
    a.writable = {0x0200, 0x0A00, 0x0C00, 0x1D00, 0x2000, 0x4000, 0x5000, 0x5A00, 0x5C00,
                  0x5E00, 0x8000, 0xA200, 0xA400, 0xA600, 0xA800, 0xB200, 0xB600, 0xEE00};
    a.readable = {0xFFFF, 0xFEFF};
    // Writable registers not named here, such as the frame length and line time, take any value.
    a.values = {{0x0200, {0, 1}}, {0x2000, {0, 1}}, {0x1D00, {3000}}, {0xEE00, {1}},
                {0xB200, {0, 1}}, {0xB600, {0, 1}}, {0x0C00, {0, 1}}};
    // Pair and triple requests keep their default of not accepted, so single requests are the one
    // way to this sensor.
    a.sensorRequests = true;
    // The range covers the shutter at 0x3050 to 0x3052 and the gain pair at 0x3084, which the
    // exposure and gain functions read.
    a.sensorRegister = [](std::uint16_t address) { return address >= 0x3000 && address <= 0x3FFF; };
    return a;
}

BoardAcceptance makeECV4Acceptance()
{
    BoardAcceptance a;
    a.writable = {0x0100, 0x0200, 0x0400, 0x0500, 0x0600, 0x0700, 0x0800, 0x0900, 0x0A00, 0x0B00, 0x0C00, 0x4200,
                  0x4900, 0x4A00, 0x5A00, 0x5C00, 0x5E00, 0xB200, 0xB600, 0xB800, 0xBA00, 0xBC00, 0xBE00, 0xEE00};
    a.readable = {0xFF00, 0xFEFF};
    // Conversion gain: the board's mode 0 or 2, the sensor's level switch 0 or 1 and its
    // analog switch 0, 2 or 3.
    a.values = {{0x0200, {0, 1}}, {0x0400, {0, 1}}, {0x0C00, {0, 2}}, {0xB200, {0, 1}},
                {0xEE00, {1}},    {0x4200, {0}},    {0x4900, {0}},    {0x4A00, {0}}};
    a.tripleRequests = true;
    a.tripleSensorTarget = kECV4SensorTarget;
    // Standby, start and black level go as single sensor requests.
    a.sensorRequests = true;
    // The default limit of 750 bytes would reject the board's 1302-byte tuning list.
    a.maxTripleBytes = kECV4MaxTripleBytes;
    a.sensorRegister = [](std::uint16_t address) { return address >= 0x3000 && address <= 0x52FF; };
    // The sensor's conversion-gain level switch takes 0 or 1, its analog switch 0, 2 or 3.
    a.sensorValueOk = [](std::uint16_t address, std::uint16_t value) {
        // Called once the address has passed sensorRegister, for single requests and triples
        // alike.
        if (address == 0x3030)
            return value <= 1;
        if (address == 0x3081)
            return value == 0 || value == 2 || value == 3;
        return true;
    };
    return a;
}

// Adapts the Vorkel D first board's rule; modes and fan are the values that the mode and fan
// registers may take.
BoardAcceptance makeDMAcceptance(std::set<std::uint16_t> modes, std::set<std::uint16_t> fan)
{
    BoardAcceptance a = vorkelDBoardAcceptance(VorkelDBoard::First);
    // No cooler and no start register; a fan instead.
    for (const std::uint16_t reg : {0x2600, 0x2700, 0x6000, 0xA000, 0xB000, 0xD000, 0xE000, 0xF000, 0xEE00, 0x4600})
        a.writable.erase(reg);
    // Assigned, not inserted: the base rule's readable registers are dropped. The mode and fan
    // values below replace any base entry in the same way.
    a.readable = {0xFFFF, 0xFEFF};
    a.writable.insert(kRegFan);
    a.values[kRegFan] = std::move(fan);
    a.values[0x2000] = std::move(modes);
    return a;
}

// Builds the V2, V3 and DC boards, which share the register changes made before the switch and
// differ in ready word, trailer and, for some, resolutions.
BoardProfile dmProfile(DranixBoard board, std::uint16_t productId, bool usb3, bool mono)
{
    BoardProfile p = vorkelDBoardProfile(VorkelDBoard::First, productId, usb3, kV3Version);
    p.bayer = mono ? BayerLayout::Mono : BayerLayout::RGGB;
    RegisterMap& r = p.regs;
    // Zero means no such register, so the stream does not wait for a start write; the zeros below
    // remove the temperature and cooler registers likewise.
    r.start = 0;
    r.fan = kRegFan;
    r.temperature = 0;
    r.tecOn = 0;
    r.tecTarget = 0;
    r.tecVoltage = 0;
    switch (board) {
    case DranixBoard::V2:
        p.name = mono ? "Dranix V2 board, monochrome" : "Dranix V2 board, colour";
        p.readyWord = kV2Ready;
        // Four bytes with neither sequence number nor time stamp; with both offsets zero, the last
        // two numbers have nothing to describe.
        p.trailer = TrailerForm{4, 0, 0, 8, 1.0};
        // The width register counts 10, 10, 6 and 4 pixels.
        p.resolutions = {{5440, 3648, 1, 10}, {4080, 2160, 1, 10}, {2736, 1824, 2, 6}, {1824, 1216, 3, 4}};
        break;
    case DranixBoard::DCFirst:
        p.name = "DranixDC first board";
        p.readyWord = kV2Ready;
        p.trailer = TrailerForm{4, 0, 0, 8, 1.0};
        // The fourth number is the pixels per width unit, so full width is written as 544 and both
        // binned modes as 456. The list index is the mode number and must match the modes the
        // acceptance rule allows.
        p.resolutions = {{5440, 3648, 1, 10}, {2736, 1824, 2, 6}, {1824, 1216, 3, 4}};
        // The shutter lives in sensor registers, which the plain exposure fields of the register
        // map cannot express.
        p.exposureUs = [](const RegisterFile& regs) { return dcExposureOf(regs); };
        p.modeChangeFlushes = true;
        break;
    // V3 lands here and keeps the resolutions and exposure decoding of the base profile.
    default:
        p.name = mono ? "Dranix V3 board, monochrome" : "Dranix V3 board, colour";
        p.readyWord = kV3Ready;
        p.trailer = TrailerForm{20, 0, 0, 8, 1.0};
        break;
    }
    return p;
}

// fpgaWord stands for the controller variant: it is what reads of 0xFEFF answer, and it also
// selects the clock, so host and simulation go by the same number.
BoardProfile ecFirstProfile(std::uint16_t productId, bool usb3, std::uint16_t fpgaWord)
{
    BoardProfile p = vorkelABoardProfile(VorkelABoard::First, productId, false, usb3);
    p.name = fpgaWord >= 259 ? "DranixEC first board" : "DranixEC first board, older controller";
    p.readyWord = kECReady;
    p.fixedReads = {{0xFEFF, fpgaWord}};
    p.ispVersion = 1;
    p.sensorBits = 12;
    p.resolutions = {{3840, 2160, 1}, {1920, 1080, 2}};
    p.defaultLineTime = 1000;
    // A full frame is 2160 + 90 = 2250 lines, about 70.3 ms at 31.25 us a line.
    p.readoutOverheadLines = 90;
    // The default line of 1000 ticks lasts 31.25 us at 32.0 and 28.75 us at 34.783. Frame timing
    // and the exposure function must use the same value.
    const double clock = fpgaWord >= 259 ? 32.0 : 34.783;
    p.clockTicksPerMicrosecond = clock;
    // The clock is captured by value because the function outlives this call.
    p.exposureUs = [clock](const RegisterFile& regs) { return ecExposureOf(regs, clock, kECFirstRegs); };
    p.gainPercent = [](const RegisterFile& regs) { return ecGainOf(regs, 0x3084); };
    p.trailer = TrailerForm{68, 20, 12, 8, 100.0};
    RegisterMap& r = p.regs;
    r.fan = 0x0C00;
    r.temperature = 0;
    r.tecOn = 0;
    r.tecTarget = 0;
    r.tecVoltage = 0;
    r.heater = 0;
    return p;
}

BoardProfile ecV4Profile(std::uint16_t productId, bool usb3)
{
    BoardProfile p = vorkelABoardProfile(VorkelABoard::V4, productId, false, usb3);
    p.name = "DranixEC V4 board";
    p.readyWord = kECV4Ready;
    p.fixedReads = {{0xFEFF, kECV4Version}};
    p.sensorBits = 16;
    p.resolutions = {{3840, 2160, 1}, {1920, 1080, 2}};
    p.defaultLineTime = 1000;
    // 2160 + 120 = 2280 lines of 1000 ticks at 74.25 ticks per microsecond take about 30.7 ms.
    p.readoutOverheadLines = 120;
    p.clockTicksPerMicrosecond = kECV4Clock;
    p.exposureUs = [](const RegisterFile& regs) { return ecExposureOf(regs, kECV4Clock, kECV4Regs); };
    // Same gain coding as the first board, but in registers 0x306C and 0x306D.
    p.gainPercent = [](const RegisterFile& regs) { return ecGainOf(regs, 0x306C); };
    RegisterMap& r = p.regs;
    r.fan = 0;
    r.temperature = 0;
    r.tecOn = 0;
    r.tecTarget = 0;
    r.tecVoltage = 0;
    r.heater = 0;
    return p;
}

}  // namespace

// mono matters to the V2, V3 and DC boards, fpgaWord to the first EC board; the others ignore
// them.
BoardProfile dranixBoardProfile(DranixBoard board, std::uint16_t productId, bool usb3, bool mono,
                                std::uint16_t fpgaWord)
{
    switch (board) {
    case DranixBoard::ECFirst:
        return ecFirstProfile(productId, usb3, fpgaWord);
    case DranixBoard::ECV4:
        return ecV4Profile(productId, usb3);
    default:
        return dmProfile(board, productId, usb3, mono);
    }
}

std::vector<BoardProfile> dranixBoardProfiles()
{
    struct Model {
        std::uint16_t pid;  // USB3 product id; the USB2 twin's is one higher
        DranixBoard board;
        bool mono;
    };
    // Product ids must leave room for the twin: 0x11A0 also takes 0x11A1, so the next model starts
    // at 0x11A2.
    static constexpr Model kModels[] = {
        {0x11A0, DranixBoard::V2, true},       {0x11A2, DranixBoard::V2, false},
        {0x11EC, DranixBoard::V3, true},       {0x11E6, DranixBoard::V3, false},
        {0x1112, DranixBoard::DCFirst, false}, {0x1302, DranixBoard::ECFirst, false},
        {0x146F, DranixBoard::ECV4, false},
    };
    std::vector<BoardProfile> out;
    // Two profiles per model, 14 in all. The calls leave out fpgaWord, so the first EC board gets
    // the declared default.
    for (const Model& m : kModels) {
        out.push_back(dranixBoardProfile(m.board, m.pid, true, m.mono));
        out.push_back(dranixBoardProfile(m.board, static_cast<std::uint16_t>(m.pid + 1), false, m.mono));
    }
    return out;
}

// The first call builds all five rules, whichever board is asked for; the returned reference stays
// valid until the program ends.
const BoardAcceptance& dranixBoardAcceptance(DranixBoard board)
{
    // Modes 0 to 3 match the four V2 resolutions, as 0 to 2 match the three of the DC board.
    static const BoardAcceptance kV2 = makeDMAcceptance({0, 1, 2, 3}, {0, 1, 2});
    static const BoardAcceptance kV3 = makeDMAcceptance({0, 1, 2, 3}, {0, 1, 2});
    static const BoardAcceptance kDC = makeDMAcceptance({0, 1, 2}, {0, 1});
    static const BoardAcceptance kEC = makeECAcceptance();
    static const BoardAcceptance kECV4 = makeECV4Acceptance();
    switch (board) {
    case DranixBoard::V2:
        return kV2;
    case DranixBoard::V3:
        return kV3;
    case DranixBoard::DCFirst:
        return kDC;
    case DranixBoard::ECFirst:
        return kEC;
    default:
        return kECV4;
    }
}

}  // namespace halvec::sim
