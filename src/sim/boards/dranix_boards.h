#pragma once
// The simulated Dranix boards: the V3 board, the VorkelDM first board's controller with a fan
// and no cooler, whose stream runs on its frame count alone; the DranixEC first board, whose
// sensor takes 16-bit registers through the sensor request. Beside each profile, the board's
// acceptance rule.

#include <cstdint>
#include <vector>

#include "sim/board_profile.h"
#include "sim/boards/board_acceptance.h"

namespace halvec::sim {

enum class DranixBoard : std::uint8_t { V3, ECFirst };

// Controller versions of the DranixEC first board: from 259 on its sensor runs at 32 clocks a
// microsecond.
inline constexpr std::uint16_t kDranixECNewFpga = 0x0104;
inline constexpr std::uint16_t kDranixECOldFpga = 0x0100;

BoardProfile dranixBoardProfile(DranixBoard board, std::uint16_t productId, bool usb3, bool mono,
                                std::uint16_t fpgaWord = kDranixECNewFpga);
// The boards by product id (USB3 and USB2 entries of DranixDMV3, DranixDCV3 and DranixEC).
std::vector<BoardProfile> dranixBoardProfiles();
const BoardAcceptance& dranixBoardAcceptance(DranixBoard board);

}  // namespace halvec::sim
