#pragma once
// The simulated VorkelB boards: the first-generation board (VorkelBC, VorkelBCV2, VorkelBM) whose
// FPGA word selects the old or the new FPGA, and the V4 board (VorkelBCV4, VorkelBMV4). Beside
// each profile, the board's acceptance rule.

#include <cstdint>
#include <vector>

#include "sim/board_profile.h"
#include "sim/boards/board_acceptance.h"

namespace halvec::sim {

enum class VorkelBBoard : std::uint8_t { BC, BCV2, BM, V4 };

// FPGA words of the two first-generation FPGAs (BCV2 and BM; VorkelBC is always the old one).
inline constexpr std::uint16_t kVorkelBOldFpga = 0x0300;
inline constexpr std::uint16_t kVorkelBNewFpga = 0x0400;

BoardProfile vorkelBBoardProfile(VorkelBBoard board, std::uint16_t productId, bool usb3, bool mono,
                                 std::uint16_t fpgaWord = kVorkelBNewFpga);
// The ten boards by product id (USB3 and USB2 entries of the five models).
std::vector<BoardProfile> vorkelBBoardProfiles();
const BoardAcceptance& vorkelBBoardAcceptance(VorkelBBoard board, std::uint16_t fpgaWord = kVorkelBNewFpga);

}  // namespace halvec::sim
