#include "sim/boards/vorkel_d_boards.h"

#include <algorithm>

#include "sim/boards/vorkel_a_boards.h"
#include "sim/register_file.h"

namespace halvec::sim {
namespace {

constexpr std::uint16_t kFirstReady = 0x230B, kV4Ready = 0x183A;
constexpr std::uint16_t kV4Version = 0x0100;

// The frame length less the shutter (sensor page 0, registers 0x0B/0x0C), in lines of the line
// time at the board's sensor clock.
std::uint32_t exposureOf(const RegisterFile& r, bool v4)
{
    const std::uint16_t high = v4 ? 0x0500 : 0x4000, low = v4 ? 0x0600 : 0x5000, line = v4 ? 0x0700 : 0x8000;
    if (!r.written(low))
        return 10000;
    const std::uint64_t frame = std::uint64_t(r.controller(high)) << 16 | r.controller(low);
    const std::uint64_t shutter = std::uint64_t(r.sensorPage(0, 0x0C)) << 8 | r.sensorPage(0, 0x0B);
    const double lineTime = r.written(line) && r.controller(line) ? r.controller(line) : 2320;
    const std::uint64_t rows = frame > shutter ? frame - shutter : 1;
    return static_cast<std::uint32_t>(std::min(double(rows) * lineTime / (v4 ? 49.0 : 48.0), 4.0e9));
}

// The sensor's gain: code c of 2048 steps gives 2048 / (2048 - c).
std::uint32_t gainOf(const RegisterFile& r)
{
    const std::uint32_t code = std::uint32_t(r.sensorPage(0, 0x0A) & 7) << 8 | r.sensorPage(0, 0x09);
    return 204800 / (2048 - code);
}

BoardAcceptance makeAcceptance(VorkelDBoard board)
{
    BoardAcceptance a;
    a.portPages = {0x00, 0x03, 0x05, 0x06};
    if (board == VorkelDBoard::V4) {
        // Beside the map of the board, 0xFFFF: the continuous-start list ends on a write there.
        a.writable = {0x0100, 0x0200, 0x0400, 0x0500, 0x0600, 0x0700, 0x0800, 0x0900, 0x0A00, 0x0B00, 0x1F03, 0x1F09,
                      0x4000, 0x4200, 0x4300, 0x4400, 0x4500, 0x4600, 0x4800, 0x4900, 0x4A00, 0x4D00, 0x4E00, 0x5A00,
                      0x5C00, 0x5E00, 0xB200, 0xB600, 0xB800, 0xBA00, 0xBC00, 0xBE00, 0xEE00, 0xFFFF};
        a.readable = {0xFF00, 0xFE00, 0x4000, 0x4600};
        a.values = {{0x0200, {0, 1}}, {0x0400, {0, 1, 2, 3}}, {0xB200, {0, 1}}, {0xEE00, {1}},
                    {0x1F03, {0, 1}}, {0x1F09, {0, 1}},       {0xFFFF, {1}}};
        a.tripleRequests = true;
        return a;
    }
    a.writable = {0x0200, 0x0A00, 0x2000, 0x2600, 0x2700, 0x4000, 0x4600, 0x5000, 0x5A00,
                  0x5C00, 0x5E00, 0x6000, 0x8000, 0xA000, 0xA200, 0xA400, 0xA600, 0xA800,
                  0xB000, 0xB600, 0xD000, 0xE000, 0xE600, 0xE800, 0xEA00, 0xEE00, 0xF000};
    a.readable = {0xFFFF, 0xFEFF, 0x6000, 0x4600};
    a.values = {{0x0200, {0, 1}}, {0x2000, {0, 1, 2, 3}}, {0x2700, {0, 1}}, {0xA000, {0x30}}, {0xB600, {0, 1}},
                {0xE600, {0, 1}}, {0xE800, {0, 1}},       {0xEA00, {0, 1}}, {0xEE00, {1}}};
    a.pairRequests = true;
    return a;
}

}  // namespace

BoardProfile vorkelDBoardProfile(VorkelDBoard board, std::uint16_t productId, bool usb3, std::uint16_t fpgaWord)
{
    const bool v4 = board == VorkelDBoard::V4;
    BoardProfile p = vorkelABoardProfile(v4 ? VorkelABoard::V4 : VorkelABoard::First, productId, true, usb3);
    p.sensorBits = 12;
    p.resolutions = {{5440, 3648, 1}, {4096, 2160, 1}, {2736, 1824, 2}, {1824, 1216, 3}};
    p.defaultLineTime = 2320;
    p.readoutOverheadLines = 80;
    p.exposureUs = [v4](const RegisterFile& regs) { return exposureOf(regs, v4); };
    p.gainPercent = [](const RegisterFile& regs) { return gainOf(regs); };
    RegisterMap& r = p.regs;
    if (v4) {
        p.name = "VorkelD V4 board";
        p.readyWord = kV4Ready;
        p.fixedReads = {{0xFE00, kV4Version}};
        p.clockTicksPerMicrosecond = 49.0;
        // The mode register numbers the modes its own way; the window sizes the frame.
        r.mode = 0;
        return p;
    }
    p.name = fpgaWord >= kVorkelDStampedFpga ? "VorkelD first board" : "VorkelD first board, unstamped";
    p.readyWord = kFirstReady;
    p.fixedReads = {{0xFEFF, fpgaWord}};
    p.clockTicksPerMicrosecond = 48.0;
    r.flushPulse = 0xE800;
    r.temperature = 0x6000;
    r.tecOn = 0x2700;
    r.tecTarget = 0x2600;
    r.heater = 0;
    p.trailer = fpgaWord >= kVorkelDStampedFpga ? TrailerForm{68, 20, 12, 8, 118.8} : TrailerForm{20, 0, 0, 8, 1.0};
    return p;
}

std::vector<BoardProfile> vorkelDBoardProfiles()
{
    std::vector<BoardProfile> out;
    // USB3 product ids; each USB2 twin is one higher.
    for (const auto& [pid, board] :
         {std::pair{std::uint16_t(0x11D2), VorkelDBoard::First}, std::pair{std::uint16_t(0x1445), VorkelDBoard::V4}}) {
        out.push_back(vorkelDBoardProfile(board, pid, true));
        out.push_back(vorkelDBoardProfile(board, static_cast<std::uint16_t>(pid + 1), false));
    }
    return out;
}

const BoardAcceptance& vorkelDBoardAcceptance(VorkelDBoard board)
{
    static const BoardAcceptance kBoards[2] = {makeAcceptance(VorkelDBoard::First), makeAcceptance(VorkelDBoard::V4)};
    return kBoards[board == VorkelDBoard::V4 ? 1 : 0];
}

}  // namespace halvec::sim
