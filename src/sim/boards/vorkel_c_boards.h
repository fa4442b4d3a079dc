#pragma once
// The simulated boards of the VorkelC family and of PelmorFC: VorkelA controller boards (first
// board and V4) with other sensors behind the paged sensor port. Beside each profile, the board's
// acceptance rule.

#include <cstdint>
#include <vector>

#include "sim/board_profile.h"
#include "sim/boards/board_acceptance.h"

namespace halvec::sim {

enum class VorkelCBoard : std::uint8_t { CFirst, CV4, Pelmor };

BoardProfile vorkelCBoardProfile(VorkelCBoard board, std::uint16_t productId, bool usb3);
// The six boards by product id (USB3 and USB2 entries of VorkelCC, VorkelCCV4 and PelmorFC).
std::vector<BoardProfile> vorkelCBoardProfiles();
const BoardAcceptance& vorkelCBoardAcceptance(VorkelCBoard board);

}  // namespace halvec::sim
