#include "sim/boards/dranix_boards.h"

#include <algorithm>
#include <cmath>

#include "sim/boards/vorkel_a_boards.h"
#include "sim/boards/vorkel_d_boards.h"
#include "sim/register_file.h"

namespace halvec::sim {
namespace {

constexpr std::uint16_t kV3Ready = 0x183C;
constexpr std::uint16_t kV3Version = 0x0300;
constexpr std::uint16_t kRegFan = 0x0C00;

constexpr std::uint16_t kECReady = 0x485A;

// The frame length less the 20-bit shutter, at the line time and the controller's sensor clock.
std::uint32_t ecExposureOf(const RegisterFile& r, double clock)
{
    if (!r.written(0x5000))
        return 10000;
    const std::uint64_t frame = std::uint64_t(r.controller(0x4000)) << 16 | r.controller(0x5000);
    const std::uint64_t shutter = std::uint64_t(r.sensor(0x3052) & 0x0F) << 16 | r.sensor(0x3051) << 8 | r.sensor(0x3050);
    const double lineTime = r.written(0x8000) && r.controller(0x8000) ? r.controller(0x8000) : 1000;
    const std::uint64_t rows = frame > shutter ? frame - shutter : 1;
    return static_cast<std::uint32_t>(std::min(double(rows) * lineTime / clock, 4.0e9));
}

// Gain code steps of 0.3 dB.
std::uint32_t ecGainOf(const RegisterFile& r)
{
    const std::uint32_t code = std::uint32_t(r.sensor(0x3085) & 7) << 8 | r.sensor(0x3084);
    return static_cast<std::uint32_t>(std::lround(100.0 * std::pow(10.0, code * 0.015)));
}

BoardAcceptance makeECAcceptance()
{
    BoardAcceptance a;
    a.writable = {0x0200, 0x0A00, 0x0C00, 0x1D00, 0x2000, 0x4000, 0x5000, 0x5A00, 0x5C00, 0x5E00,
                  0x8000, 0xA200, 0xA400, 0xA600, 0xA800, 0xB200, 0xB600, 0xEE00};
    a.readable = {0xFFFF, 0xFEFF};
    a.values = {{0x0200, {0, 1}}, {0x2000, {0, 1}}, {0x1D00, {3000}}, {0xEE00, {1}}, {0xB200, {0, 1}},
                {0xB600, {0, 1}}, {0x0C00, {0, 1}}};
    a.sensorRequests = true;
    a.sensorRegister = [](std::uint16_t address) { return address >= 0x3000 && address <= 0x3FFF; };
    return a;
}

BoardAcceptance makeAcceptance()
{
    BoardAcceptance a = vorkelDBoardAcceptance(VorkelDBoard::First);
    // No cooler and no start register; a fan instead.
    for (const std::uint16_t reg : {0x2600, 0x2700, 0x6000, 0xA000, 0xB000, 0xD000, 0xE000, 0xF000, 0xEE00, 0x4600})
        a.writable.erase(reg);
    a.readable = {0xFFFF, 0xFEFF};
    a.writable.insert(kRegFan);
    a.values[kRegFan] = {0, 1, 2};
    return a;
}

}  // namespace

BoardProfile dranixBoardProfile(DranixBoard board, std::uint16_t productId, bool usb3, bool mono, std::uint16_t fpgaWord)
{
    if (board == DranixBoard::ECFirst) {
        BoardProfile p = vorkelABoardProfile(VorkelABoard::First, productId, mono, usb3);
        p.name = fpgaWord >= 259 ? "DranixEC first board" : "DranixEC first board, older controller";
        p.readyWord = kECReady;
        p.fixedReads = {{0xFEFF, fpgaWord}};
        p.ispVersion = 1;
        p.sensorBits = 12;
        p.resolutions = {{3840, 2160, 1}, {1920, 1080, 2}};
        p.defaultLineTime = 1000;
        p.readoutOverheadLines = 90;
        const double clock = fpgaWord >= 259 ? 32.0 : 34.783;
        p.clockTicksPerMicrosecond = clock;
        p.exposureUs = [clock](const RegisterFile& regs) { return ecExposureOf(regs, clock); };
        p.gainPercent = [](const RegisterFile& regs) { return ecGainOf(regs); };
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
    BoardProfile p = vorkelDBoardProfile(VorkelDBoard::First, productId, usb3, kV3Version);
    p.name = mono ? "Dranix V3 board, monochrome" : "Dranix V3 board, colour";
    p.bayer = mono ? BayerLayout::Mono : BayerLayout::RGGB;
    p.readyWord = kV3Ready;
    p.trailer = TrailerForm{20, 0, 0, 8, 1.0};
    RegisterMap& r = p.regs;
    r.start = 0;
    r.fan = kRegFan;
    r.temperature = 0;
    r.tecOn = 0;
    r.tecTarget = 0;
    r.tecVoltage = 0;
    return p;
}

std::vector<BoardProfile> dranixBoardProfiles()
{
    std::vector<BoardProfile> out;
    // USB3 product ids; each USB2 twin is one higher.
    for (const auto& [pid, mono] : {std::pair{std::uint16_t(0x11EC), true}, std::pair{std::uint16_t(0x11E6), false}}) {
        out.push_back(dranixBoardProfile(DranixBoard::V3, pid, true, mono));
        out.push_back(dranixBoardProfile(DranixBoard::V3, static_cast<std::uint16_t>(pid + 1), false, mono));
    }
    out.push_back(dranixBoardProfile(DranixBoard::ECFirst, 0x1302, true, false));
    out.push_back(dranixBoardProfile(DranixBoard::ECFirst, 0x1303, false, false));
    return out;
}

const BoardAcceptance& dranixBoardAcceptance(DranixBoard board)
{
    static const BoardAcceptance kBoards[2] = {makeAcceptance(), makeECAcceptance()};
    return kBoards[board == DranixBoard::ECFirst ? 1 : 0];
}

}  // namespace halvec::sim
