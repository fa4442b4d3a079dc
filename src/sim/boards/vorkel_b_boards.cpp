/*
 * Derives the VorkelB boards from the VorkelA profiles and gives them their own sensor arithmetic,
 * windows and acceptance rules. The V4 board keeps the VorkelA V4 register map, while the earlier
 * boards have theirs cleared and filled anew. For those, the controller version decides between an
 * old and a new FPGA, which changes the width unit, the start register and the trailer. Profile
 * and acceptance rule make that choice through the same helper, so that a driver is judged by the
 * board it was shown.
 */
#include "sim/boards/vorkel_b_boards.h"

#include <algorithm>
#include <cmath>

#include "sim/boards/vorkel_a_boards.h"
#include "sim/register_file.h"

namespace halvec::sim {
namespace {

constexpr std::uint16_t kReadyWord = 0x294A;
// The first version that counts as new, 0x0400 in the form the version word is usually written.
constexpr std::uint16_t kNewFpgaFrom = 1024;
// The sensor's stream register: 0x30 is its standby value.
constexpr std::uint16_t kSensorStream = 0x3033;
constexpr std::uint16_t kSensorStandby = 0x30;

// VorkelBC counts as old whatever version is passed in, so its callers need no special case.
bool isNew(VorkelBBoard board, std::uint16_t fpga) { return board != VorkelBBoard::BC && fpga >= kNewFpgaFrom; }

// The frame length less the shutter, in lines of the sensor's line time (first boards: sensor
// registers, V4: the board's frame length and line time).
std::uint32_t exposureOf(const RegisterFile& r, bool v4)
{
    // The shutter in lines, low byte at 0x302C and high byte at 0x302D, on all the boards.
    const std::uint32_t S = r.sensor(0x302D) << 8 | r.sensor(0x302C);
    std::uint64_t V;
    double lineTime, clock;
    if (v4) {
        // Until the driver writes the low word of the frame length, a fixed 10000 us is reported.
        if (!r.written(0x0600))
            return 10000;
        V = std::uint64_t(r.controller(0x0500)) << 16 | r.controller(0x0600);
        lineTime = r.written(0x0700) ? r.controller(0x0700) : 2320;
        clock = 48;
    } else {
        // A 20-bit frame length from three sensor registers, with only the low four bits of 0x30AB
        // used.
        V = std::uint64_t(r.sensor(0x30AB) & 0x0F) << 16 | r.sensor(0x30AA) << 8 | r.sensor(0x30A9);
        // Zero means that no length has been programmed. The test comes before the long form,
        // where a register count of 5 becomes 5000 lines.
        if (V == 0)
            return 10000;
        // The long form counts the frame length in thousands of lines.
        if (r.sensor(0x300E) == 0xE7)
            V *= 1000;
        const std::uint32_t L = r.sensor(0x3085) << 8 | r.sensor(0x3084);
        // A line time of zero counts as not set and falls back to 2320, the profile's
        // defaultLineTime.
        lineTime = L ? L : 2320;
        clock = 60;
    }
    // Keeps the unsigned difference from wrapping when the shutter reaches the frame length; one
    // line is then integrated.
    const std::uint64_t rows = V > S ? V - S : 1;
    // With 2000 lines of 2320 ticks, the V4 clock of 48 gives 96666 us and the first boards' 60
    // gives 77333 us. The cap of 4.0e9 lies below the 32-bit limit, so the cast stays defined.
    return static_cast<std::uint32_t>(std::min(double(rows) * lineTime / clock, 4.0e9));
}

// Gain: analog code A is 2048 - 2048 / x, the digital step doubles it D times.
std::uint32_t gainOf(const RegisterFile& r)
{
    // An 11-bit code with its top three bits in 0x300B. Code 1024 gives 2048 / 1024 = 2, and a
    // digital step of 1 doubles that to 4, returned as 400 percent.
    const std::uint32_t A = (r.sensor(0x300B) & 0x07) << 8 | r.sensor(0x300A);
    const double x = 2048.0 / (2048 - std::min<std::uint32_t>(A, 2047)) * double(1u << (r.sensor(0x3012) & 3));
    return static_cast<std::uint32_t>(std::lround(x * 100));
}

// Starts from the registers the first boards have in common, then adds and removes addresses by
// board and FPGA. The V4 board shares none of this and returns early.
BoardAcceptance makeAcceptance(VorkelBBoard board, std::uint16_t fpga)
{
    BoardAcceptance a;
    a.sensorRequests = true;
    a.sensorRegister = [](std::uint16_t address) { return address >= 0x3000 && address <= 0x3FFF; };
    if (board == VorkelBBoard::V4) {
        a.writable = {0x0100, 0x0200, 0x0400, 0x0500, 0x0600, 0x0700, 0x0800, 0x0900, 0x0A00, 0x0B00, 0x4000,
                      0x4200, 0x4300, 0x4400, 0x4500, 0x4600, 0x4800, 0x4900, 0x4A00, 0x4D00, 0x4E00, 0x5A00,
                      0x5C00, 0x5E00, 0xB200, 0xB600, 0xB800, 0xBA00, 0xBC00, 0xBE00, 0xEE00};
        a.readable = {0xFF00, 0xFEFF, 0x4000, 0x4600};
        // Mode 3 is allowed here, unlike on the VorkelA V4 board, because this sensor has four
        // windows instead of three.
        a.values = {{0x0200, {0, 1}}, {0x0400, {0, 1, 2, 3}},       {0xB200, {0, 1}}, {0xEE00, {1}},
                    {0x4D00, {0, 1}}, {0x4E00, {350, 250, 150, 0}}, {0x4200, {0, 1}}};
        a.tripleRequests = true;
        a.tripleSensorTarget = 0x0120;
        return a;
    }
    a.writable = {0x0200, 0x0C00, 0x2000, 0x2600, 0x2700, 0x4600, 0x6000, 0x7200, 0xA000, 0xA200, 0xA400, 0xA600,
                  0xA800, 0xB000, 0xB200, 0xB400, 0xB600, 0x5A00, 0x5C00, 0x5E00, 0xD000, 0xE000, 0xF000};
    a.readable = {0xFFFF, 0xFEFF, 0x6000, 0x4600, 0x7200};
    // These limits are shared by all the boards before the V4. An entry does not make its address
    // writable; that is settled by the writable set, which still changes below.
    a.values = {{0x0200, {0, 1}},
                {0x0C00, {0, 1}},
                {0x2000, {0, 1, 2, 3}},
                {0x2700, {0, 1}},
                {0xB200, {0, 1}},
                {0xB400, {7}},
                {0xB600, {0, 1}},
                {0xA000, {0x30}},
                {0xEE00, {1}},
                {0x4500, {0, 1}},
                {0x4700, {350, 250, 150, 0}}};
    // Of these two, 0x4500 is the heater, which the profile leaves at 0 for VorkelBC.
    if (board != VorkelBBoard::BC)
        a.writable.insert({0x4500, 0x4700});
    const bool newFpga = isNew(board, fpga);
    // The new FPGA starts through 0xEE00, the same condition under which the profile sets its
    // start register.
    if (newFpga) {
        a.writable.insert(0xEE00);
        a.writable.erase(0xB400);
    }
    // VorkelBC flushes through the transport's own pulse; the later boards only with the new FPGA.
    if (board != VorkelBBoard::BC && !newFpga)
        a.writable.erase(0xB200);
    // VorkelBM has no 0xB400 with either FPGA; erasing it a second time does nothing.
    if (board == VorkelBBoard::BM)
        a.writable.erase(0xB400);
    a.pairRequests = true;
    a.pairsAddressSensor = true;
    return a;
}

}  // namespace

// Overrides a VorkelA profile, so whatever is not set here keeps the VorkelA value.
BoardProfile vorkelBBoardProfile(VorkelBBoard board, std::uint16_t productId, bool usb3, bool mono,
                                 std::uint16_t fpgaWord)
{
    const bool v4 = board == VorkelBBoard::V4;
    // The last two arguments change places: this function takes usb3 before mono, the VorkelA one
    // mono before usb3. Both are bool, so the compiler would not notice a mix-up.
    BoardProfile p = vorkelABoardProfile(v4 ? VorkelABoard::V4 : VorkelABoard::First, productId, mono, usb3);
    p.readyWord = kReadyWord;
    p.sensorBits = 14;
    p.defaultLineTime = 2320;
    p.exposureUs = [v4](const RegisterFile& regs) { return exposureOf(regs, v4); };
    p.gainPercent = [](const RegisterFile& regs) { return gainOf(regs); };
    if (board == VorkelBBoard::BC)
        p.resolutions = {{3704, 2778, 1}, {4096, 2160, 1}, {2048, 1080, 2}, {1360, 720, 3}};
    else if (board == VorkelBBoard::BM)
        p.resolutions = {{8176, 5616, 1}, {4128, 2808, 1}, {2048, 1080, 2}, {1360, 720, 3}};
    else
        p.resolutions = {{4128, 2808, 1}, {4096, 2160, 1}, {2048, 1080, 2}, {1360, 720, 3}};
    // The controller registers, geometry framing and trailer of the VorkelA V4 board stay in
    // force, and fpgaWord has no effect.
    if (v4) {
        p.name = "VorkelB V4 board";
        p.clockTicksPerMicrosecond = 48.0;
        p.readoutOverheadLines = 172;
        return p;
    }
    const bool newFpga = isNew(board, fpgaWord);
    p.name = newFpga ? "VorkelB first board, new FPGA" : "VorkelB first board";
    // VorkelBC reports the old version even if another was passed, in line with isNew.
    p.fixedReads = {{0xFEFF, board == VorkelBBoard::BC ? kVorkelBOldFpga : fpgaWord}};
    RegisterMap& r = p.regs;
    // Clears the VorkelA addresses first; otherwise its frame count and line time registers, which
    // these boards do not set, would remain in the map.
    r = RegisterMap{};
    r.ready = 0xFFFF;
    // VorkelBM numbers its first two modes the other way round; the window registers size the
    // frame either way.
    r.mode = board == VorkelBBoard::BM ? 0 : 0x2000;
    r.windowWidth = 0xA200;
    // A width of 4128 is 1032 units with the new FPGA and 516 with the old one.
    r.windowWidthUnit = newFpga ? 4 : 8;
    r.windowHeight = 0xA400;
    r.depth = 0x0200;
    // With the old FPGA there is no start register, and the stream depends on the sensor's standby
    // value alone.
    r.start = newFpga ? 0xEE00 : 0;
    r.flushPulse = 0xB200;
    r.temperature = 0x6000;
    r.tecVoltage = 0x4600;
    r.tecOn = 0x2700;
    r.tecTarget = 0x2600;
    r.fan = 0x0C00;
    r.heater = board == VorkelBBoard::BC ? 0 : 0x4500;
    p.clockTicksPerMicrosecond = 60.0;
    p.readoutOverheadLines = 100;
    // No frame count: the sensor streams while it is out of standby.
    p.streamGate = [](const RegisterFile& regs) { return regs.sensor(kSensorStream) != kSensorStandby; };
    p.bulkPairsAddressSensor = true;
    // The trailer's form follows the FPGA; with the new one, VorkelBM differs from VorkelBCV2 only
    // in the last value.
    if (!newFpga)
        p.trailer = TrailerForm{12, 0, 0, 8, 1.0};
    else
        p.trailer = TrailerForm{68, 20, 12, 8, board == VorkelBBoard::BM ? 100.0 : 180.0};
    return p;
}

std::vector<BoardProfile> vorkelBBoardProfiles()
{
    struct Model {
        std::uint16_t pid;
        VorkelBBoard board;
        bool mono;
    };
    // USB3 product ids; each USB2 twin is one higher.
    static constexpr Model kModels[] = {{0x11FD, VorkelBBoard::BC, false},
                                        {0x121A, VorkelBBoard::BCV2, false},
                                        {0x12CF, VorkelBBoard::BM, true},
                                        {0x1433, VorkelBBoard::V4, false},
                                        {0x143F, VorkelBBoard::V4, true}};
    std::vector<BoardProfile> out;
    // No version is passed, so each entry gets the default controller word of the declaration.
    for (const Model& m : kModels) {
        out.push_back(vorkelBBoardProfile(m.board, m.pid, true, m.mono));
        out.push_back(vorkelBBoardProfile(m.board, static_cast<std::uint16_t>(m.pid + 1), false, m.mono));
    }
    return out;
}

// Rules are built once and returned by reference, so a caller may keep the result.
const BoardAcceptance& vorkelBBoardAcceptance(VorkelBBoard board, std::uint16_t fpgaWord)
{
    // Rows are picked by the numeric value of the enum and must follow its order; columns are old
    // and new FPGA. VorkelBC and V4 repeat one rule in both columns, so any version word finds a
    // valid entry.
    static const BoardAcceptance kBoards[4][2] = {
        {makeAcceptance(VorkelBBoard::BC, kVorkelBOldFpga), makeAcceptance(VorkelBBoard::BC, kVorkelBOldFpga)},
        {makeAcceptance(VorkelBBoard::BCV2, kVorkelBOldFpga), makeAcceptance(VorkelBBoard::BCV2, kVorkelBNewFpga)},
        {makeAcceptance(VorkelBBoard::BM, kVorkelBOldFpga), makeAcceptance(VorkelBBoard::BM, kVorkelBNewFpga)},
        {makeAcceptance(VorkelBBoard::V4, 0), makeAcceptance(VorkelBBoard::V4, 0)},
    };
    return kBoards[static_cast<int>(board)][fpgaWord >= kNewFpgaFrom ? 1 : 0];
}

}  // namespace halvec::sim
