/*
 * Builds profiles and acceptance rules for two boards that use the same sensor registers but place
 * their controller registers at different addresses. A profile names the addresses that carry
 * mode, window and timing, and holds two callbacks that work out exposure and gain from what a
 * driver has written to the register file. The acceptance rule lists addresses again, separately,
 * and is used to judge a log of requests. The two must agree: a register that the profile uses but
 * the rule lacks makes a correct driver look wrong.
 */
#include "sim/boards/vorkel_a_boards.h"

#include <algorithm>
#include <map>
#include <set>

#include "sim/register_file.h"

namespace halvec::sim {
namespace {

// Controller registers of the first board (writes); 0xB000 is the transport's real-time switch,
// 0x7200 the cooler-drive register of legacy revisions.
const std::set<std::uint16_t> kFirstWritable = {0xB000, 0x7200, 0x0200, 0x0300, 0x0400, 0x0A00, 0x1D00, 0x2000, 0x2500,
                                                0x2700, 0x4000, 0x4400, 0x4500, 0x4600, 0x4700, 0x4800, 0x5000, 0x5A00,
                                                0x5C00, 0x5E00, 0x8000, 0x8800, 0xA000, 0xA200, 0xA400, 0xA600, 0xA800,
                                                0xB100, 0xB200, 0xB600, 0xBD00, 0xBF00, 0xD000, 0xE000, 0xEE00, 0xF000};
// Covers what the profile answers on this board: the ready word at 0xFFFF, the controller version
// at 0xFEFF, the temperature at 0x8800 and the cooler voltage at 0x4600.
const std::set<std::uint16_t> kFirstReadable = {0xFFFF, 0xFEFF, 0x8800, 0x4600, 0x7200};

// Controller registers of the V4 board (writes); 0x4600 is the framework's cooler-drive register.
const std::set<std::uint16_t> kV4Writable = {0x0100, 0x0200, 0x0400, 0x0500, 0x0600, 0x0700, 0x0800, 0x0900,
                                             0x0A00, 0x0B00, 0x1A00, 0x1F02, 0x1F03, 0x1F04, 0x1F05, 0x1F06,
                                             0x1F07, 0x1F08, 0x1F09, 0x4000, 0x4200, 0x4300, 0x4400, 0x4500,
                                             0x4600, 0x4800, 0x4900, 0x4A00, 0x4D00, 0x4E00, 0x5A00, 0x5C00,
                                             0x5E00, 0xB200, 0xB600, 0xB800, 0xBA00, 0xBC00, 0xBE00, 0xEE00};
// Here 0x4000 is the temperature, while on the first board the same address is written with the
// high word of the frame length. Addresses must not be carried over from one board's tables to the
// other's.
const std::set<std::uint16_t> kV4Readable = {0xFF00, 0xFEFF, 0x4000, 0x4600};

// Registers that take only a few values; any other value is a driver's error.
const std::map<std::uint16_t, std::set<std::uint16_t>> kFirstValues = {{0x0200, {0, 1}},
                                                                       {0x0300, {1, 3}},
                                                                       {0x0400, {1}},
                                                                       {0x2000, {0, 1, 2}},
                                                                       {0x1D00, {400, 2000}},
                                                                       {0x2500, {0, 1}},
                                                                       {0x2700, {350, 250, 150, 0}},
                                                                       {0x4700, {0, 1}},
                                                                       {0xA800, {23, 43, 45}},
                                                                       {0xB000, {0, 1}},
                                                                       {0xB100, {0}},
                                                                       {0xB200, {0, 1}},
                                                                       {0xB600, {0, 1}},
                                                                       {0xE000, {0}},
                                                                       {0xF000, {0}},
                                                                       {0xEE00, {1}}};
// Keyed by this board's own addresses: 0x0400 is the mode here and takes 0 to 2, while on the
// first board 0x0400 takes only 1 and the mode sits at 0x2000.
const std::map<std::uint16_t, std::set<std::uint16_t>> kV4Values = {{0x0200, {0, 1}},
                                                                    {0x1F02, {1, 3}},
                                                                    {0x0400, {0, 1, 2}},
                                                                    {0x1A00, {2000}},
                                                                    {0x0B00, {23, 43, 45}},
                                                                    {0x1F03, {0, 1}},
                                                                    {0x1F08, {1}},
                                                                    {0x4200, {0, 1}},
                                                                    {0x4500, {0}},
                                                                    {0x4900, {0}},
                                                                    {0x4A00, {0}},
                                                                    {0x4D00, {0, 1}},
                                                                    {0x4E00, {350, 250, 150, 0}},
                                                                    {0xB200, {0, 1}},
                                                                    {0xEE00, {1}}};

// Sensor pages the sensor answers on.
const std::set<std::uint8_t> kSensorPages = {0x00, 0x01, 0x02, 0x04, 0x05, 0x06, 0x07, 0x0A};

// Sensor page n is reached at this address plus n; the written word holds the sensor register in
// its high byte and the data in its low byte.
constexpr std::uint16_t kSensorPortFirst = 0x1000;
// Boot status word of both boards' firmware and a controller version to answer with.
constexpr std::uint16_t kReadyWord = 0x1291;
constexpr std::uint16_t kFpgaVersion = 0x0104;
// Every frame reads out this many rows beyond the window (the frame length is height + 56).
constexpr std::uint32_t kOverheadRows = 56;

// The exposure the sensor integrates: the frame length less the shutter, in rows (two rows per
// shutter step in mode 2 and in the plain full-resolution mode), at the programmed line time.
std::uint32_t exposureOf(const RegisterFile& r, VorkelABoard board)
{
    // The calculation is the same for both boards; only the addresses of mode, line time and frame
    // length change.
    const bool v4 = board == VorkelABoard::V4;
    const std::uint16_t frameHigh = v4 ? 0x0500 : 0x4000, frameLow = v4 ? 0x0600 : 0x5000;
    // Without a frame length there is nothing to subtract the shutter from, so a fixed 10000 us
    // stands in until the low word has been written.
    if (!r.written(frameLow))
        return 10000;
    const std::uint32_t mode = r.controller(v4 ? 0x0400 : 0x2000);
    // The fallback of 1200 has to stay equal to the profile's defaultLineTime, or exposure and
    // frame timing would part before the driver sets a line time.
    const std::uint32_t lineTime = r.written(v4 ? 0x0700 : 0x8000) ? r.controller(v4 ? 0x0700 : 0x8000) : 1200;
    // Widened before the shift, so that the two 16-bit words join into a full 32-bit length
    // without overflowing.
    const std::uint64_t frame = std::uint64_t(r.controller(frameHigh)) << 16 | r.controller(frameLow);
    // A 15-bit count: seven bits from register 0x19 above the eight of 0x18.
    const std::uint64_t shutter = std::uint64_t(r.sensorPage(0, 0x19) & 0x7F) << 8 | r.sensorPage(0, 0x18);
    const bool lowNoise = r.sensorPage(0, 0x01) == 0x01;
    // Mode 0 counts two rows per step only while page 0 register 0x01 is not 1; in low-noise
    // readout, as in mode 1, a step is one row.
    const bool twoRow = mode == 2 || (mode == 0 && !lowNoise);
    const std::uint64_t used = twoRow ? 2 * shutter : shutter;
    // A shutter at or beyond the frame length would wrap the unsigned difference, so at least one
    // row is integrated.
    const std::uint64_t rows = frame > used ? frame - used : 1;
    // The line time is in ticks of 72 per microsecond. With a frame of 4224, a shutter of 100 in
    // plain mode 0 and a line time of 1200, 4024 rows give 4024 * 1200 / 72 = 67066 us. The
    // product is formed in 64 bits and capped before it is narrowed.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(rows * lineTime / 72, 0xFFFFFFFFu));
}

// Analog gain in percent from the sensor's gain code: the code is 4095 - 409500 / gain.
std::uint32_t gainOf(const RegisterFile& r)
{
    // A 12-bit code, its top four bits in register 0x31. Code 0 gives 409500 / 4095 = 100 percent
    // and code 2048 gives 409500 / 2047 = 200; code 4095 would divide by zero and is answered with
    // 10000.
    const std::uint32_t code = std::uint32_t(r.sensorPage(0, 0x31) & 0x0F) << 8 | r.sensorPage(0, 0x30);
    return code >= 4095 ? 10000 : 409500 / (4095 - code);
}

}  // namespace

// Fills in what both boards share and picks each differing address by the board. The VorkelB
// profiles start from this result and override parts of it, so a change here reaches them too.
BoardProfile vorkelABoardProfile(VorkelABoard board, std::uint16_t productId, bool mono, bool usb3)
{
    const bool v4 = board == VorkelABoard::V4;
    BoardProfile p;
    p.name = v4 ? "VorkelA V4 board" : "VorkelA first board";
    p.productId = productId;
    p.revision = 0x0100;
    p.superSpeed = usb3;
    p.bayer = mono ? BayerLayout::Mono : BayerLayout::RGGB;
    p.sensorBits = 16;
    // Each width must be a multiple of the width unit of 4 set below, since the window register
    // counts in those units: 6224 is 1556 units, 3104 is 776 and 2064 is 516.
    p.resolutions = {{6224, 4168, 1}, {3104, 2084, 2}, {2064, 1386, 3}};
    RegisterMap& r = p.regs;
    r.ready = v4 ? 0xFF00 : 0xFFFF;
    r.mode = v4 ? 0x0400 : 0x2000;
    r.windowWidth = v4 ? 0x0800 : 0xA200;
    r.windowWidthUnit = 4;
    r.windowHeight = v4 ? 0x0900 : 0xA400;
    r.depth = 0x0200;
    r.count = v4 ? 0x0100 : 0x0A00;
    r.start = 0xEE00;
    r.lineTime = v4 ? 0x0700 : 0x8000;
    r.flushPulse = 0xB200;
    r.temperature = v4 ? 0x4000 : 0x8800;
    r.tecVoltage = 0x4600;
    r.tecOn = v4 ? 0x4200 : 0x4700;
    r.tecTarget = v4 ? 0x4300 : 0x4800;
    r.heater = v4 ? 0x4D00 : 0x2500;
    // Only the V4 board takes its frame size from the geometry registers; the first board keeps
    // the default framing rule.
    if (v4) {
        r.geometryLow = 0xB800;
        r.geometryHigh = 0xBA00;
        p.framing = FramingRule::GeometryRegs;
        p.geometryOverhead = 4096;
    }
    p.readyWord = kReadyWord;
    p.fixedReads = {{0xFEFF, kFpgaVersion}};
    // Must match the divisor of 72 in exposureOf, which does not read it from the profile.
    p.clockTicksPerMicrosecond = 72.0;
    p.defaultLineTime = 1200;
    p.readoutOverheadLines = kOverheadRows;
    p.trailer = TrailerForm{68, 20, 12, 8, 180.0};
    // The board is captured by value because the callback outlives this call.
    p.exposureUs = [board](const RegisterFile& regs) { return exposureOf(regs, board); };
    p.gainPercent = [](const RegisterFile& regs) { return gainOf(regs); };
    return p;
}

std::vector<BoardProfile> vorkelABoardProfiles()
{
    struct Model {
        std::uint16_t pid;
        VorkelABoard board;
        bool mono;
    };
    // USB3 product ids; each USB2 twin is one higher.
    static constexpr Model kModels[] = {{0x12B7, VorkelABoard::First, false},
                                        {0x12BF, VorkelABoard::First, true},
                                        {0x13DA, VorkelABoard::V4, false},
                                        {0x1428, VorkelABoard::V4, true}};
    std::vector<BoardProfile> out;
    // Gives two entries per model, for example 0x12B7 as USB3 and 0x12B8 as USB2, otherwise alike.
    // The cast is needed because adding 1 to a 16-bit id yields an int.
    for (const Model& m : kModels) {
        out.push_back(vorkelABoardProfile(m.board, m.pid, m.mono, true));
        out.push_back(vorkelABoardProfile(m.board, static_cast<std::uint16_t>(m.pid + 1), m.mono, false));
    }
    return out;
}

// Returns a reference to a rule built on the first call and kept until the program ends, so
// callers may hold on to it. The rule copies the tables above, so the first call must come after
// this file's globals are initialised.
const BoardAcceptance& vorkelABoardAcceptance(VorkelABoard board)
{
    const auto make = [](bool v4) {
        BoardAcceptance a;
        a.writable = v4 ? kV4Writable : kFirstWritable;
        a.readable = v4 ? kV4Readable : kFirstReadable;
        a.values = v4 ? kV4Values : kFirstValues;
        a.portPages = kSensorPages;
        // Each board has one bulk form: the first takes address and value pairs, the V4 takes
        // triples.
        a.pairRequests = !v4;
        a.tripleRequests = v4;
        // Page 6 register 0x7F: the high-full-well switch takes 0x22 or 0x00.
        a.valueOk = [](std::uint16_t address, std::uint16_t value) {
            // Applies to page 6 only, at address 0x1006: 0x7F22 and 0x7F00 pass, 0x7F10 is
            // refused, and a word for any other register or page passes this check.
            return !(address == kSensorPortFirst + 6 && (value >> 8) == 0x7F && (value & 0xFF) != 0x22 &&
                     (value & 0xFF) != 0x00);
        };
        return a;
    };
    // The order matters: index 0 is the first board and index 1 the V4, as the line below selects
    // them.
    static const BoardAcceptance kBoards[2] = {make(false), make(true)};
    return kBoards[board == VorkelABoard::V4 ? 1 : 0];
}

std::vector<DecodedWrite> decodeRegisterWrites(const std::vector<RequestRecord>& log)
{
    return decodeBoardWrites(vorkelABoardAcceptance(VorkelABoard::First), log);
}

std::vector<std::string> vorkelABoardRejections(VorkelABoard board, const std::vector<RequestRecord>& log)
{
    return boardRejections(vorkelABoardAcceptance(board), log);
}

}  // namespace halvec::sim
