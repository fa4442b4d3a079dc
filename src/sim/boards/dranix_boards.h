#pragma once
// The simulated Dranix boards: the V3 board, the VorkelDM first board's controller with a fan
// and no cooler, whose stream runs on its frame count alone. Beside each profile, the board's
// acceptance rule.

#include <cstdint>
#include <vector>

#include "sim/board_profile.h"
#include "sim/boards/board_acceptance.h"

namespace halvec::sim {

enum class DranixBoard : std::uint8_t { V3 };

BoardProfile dranixBoardProfile(DranixBoard board, std::uint16_t productId, bool usb3, bool mono);
// The boards by product id (USB3 and USB2 entries of DranixDMV3 and DranixDCV3).
std::vector<BoardProfile> dranixBoardProfiles();
const BoardAcceptance& dranixBoardAcceptance(DranixBoard board);

}  // namespace halvec::sim
