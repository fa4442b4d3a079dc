#include "sim/boards/dranix_boards.h"

#include "sim/boards/vorkel_d_boards.h"

namespace halvec::sim {
namespace {

constexpr std::uint16_t kV3Ready = 0x183C;
constexpr std::uint16_t kV3Version = 0x0300;
constexpr std::uint16_t kRegFan = 0x0C00;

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

BoardProfile dranixBoardProfile(DranixBoard, std::uint16_t productId, bool usb3, bool mono)
{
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
    return out;
}

const BoardAcceptance& dranixBoardAcceptance(DranixBoard)
{
    static const BoardAcceptance kV3 = makeAcceptance();
    return kV3;
}

}  // namespace halvec::sim
