#pragma once
// The simulated VorkelD boards: the first board (paged sensor port, RegPair bulk lists, a
// controller version that decides the trailer) and the V4 board (triple requests, frame memory
// sized from the frame). Beside each profile, the board's acceptance rule.

#include <cstdint>
#include <vector>

#include "sim/board_profile.h"
#include "sim/boards/board_acceptance.h"

namespace halvec::sim {

enum class VorkelDBoard : std::uint8_t { First, V4 };

// Controller versions of the first board: from 0x0300 on its trailer is stamped.
inline constexpr std::uint16_t kVorkelDStampedFpga = 0x0300;
inline constexpr std::uint16_t kVorkelDUnstampedFpga = 0x02FF;

BoardProfile vorkelDBoardProfile(VorkelDBoard board, std::uint16_t productId, bool usb3,
                                 std::uint16_t fpgaWord = kVorkelDStampedFpga);
// The four boards by product id (USB3 and USB2 entries of VorkelDM and VorkelDMV4).
std::vector<BoardProfile> vorkelDBoardProfiles();
const BoardAcceptance& vorkelDBoardAcceptance(VorkelDBoard board);

}  // namespace halvec::sim
