#pragma once
// The simulated Dranix boards: the V2, V3 and DranixDC first boards, the VorkelDM first board's
// controller with a fan and no cooler, whose stream runs on its frame count alone (the V2 and
// DC boards count their window width in units that differ per mode, send a 4-byte trailer, and
// the DC board drops its frame memory when its mode changes); the DranixEC first board, whose
// sensor takes 16-bit registers through the sensor request; the DranixEC V4 board, whose sensor
// takes them as triples. Beside each profile, the board's acceptance rule.

#include <cstdint>
#include <vector>

#include "sim/board_profile.h"
#include "sim/boards/board_acceptance.h"

namespace halvec::sim {

enum class DranixBoard : std::uint8_t { V2, V3, DCFirst, ECFirst, ECV4 };

// Controller versions of the DranixEC first board: from 259 on its sensor runs at 32 clocks a
// microsecond.
inline constexpr std::uint16_t kDranixECNewFpga = 0x0104;
inline constexpr std::uint16_t kDranixECOldFpga = 0x0100;

BoardProfile dranixBoardProfile(DranixBoard board, std::uint16_t productId, bool usb3, bool mono,
                                std::uint16_t fpgaWord = kDranixECNewFpga);
// The DranixDC sensor's fixed integration beyond its whole lines, in 1/48 us, per mode.
inline constexpr std::uint32_t kDranixDCIntegrationOffset[3] = {209, 157, 135};

// The boards by product id (USB3 and USB2 entries of the seven Dranix model classes).
std::vector<BoardProfile> dranixBoardProfiles();
const BoardAcceptance& dranixBoardAcceptance(DranixBoard board);

}  // namespace halvec::sim
