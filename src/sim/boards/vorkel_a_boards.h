#pragma once
// The simulated VorkelA boards: the first controller board (VorkelAC, VorkelAM) and the V4 board
// (VorkelACV4, VorkelAMV4), written from the boards' register maps. Beside each profile, the
// board's acceptance rule: which register writes and reads the board's controller knows, so that
// a driver sending anything else is caught.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/board_profile.h"
#include "sim/boards/board_acceptance.h"
#include "sim/sim_device.h"

namespace halvec::sim {

enum class VorkelABoard : std::uint8_t { First, V4 };

// The board of one product id (USB3 or USB2 entry); mono selects the monochrome sensor.
BoardProfile vorkelABoardProfile(VorkelABoard board, std::uint16_t productId, bool mono, bool usb3);

// The eight VorkelA boards by product id (USB3 and USB2 entries of the four models), for the
// simulator's list of built-in profiles.
std::vector<BoardProfile> vorkelABoardProfiles();

// The board's acceptance rule.
const BoardAcceptance& vorkelABoardAcceptance(VorkelABoard board);

// The requests of a log that the board does not accept, one line each (empty: all accepted).
// Register writes (0x0B, bulk pairs 0xDA on the first board, controller triples 0x22 on the V4)
// must name a controller register of the board or a sensor register of the paged port; register
// reads (0x0A) must name a readable register.
std::vector<std::string> vorkelABoardRejections(VorkelABoard board, const std::vector<RequestRecord>& log);

// One register write of a log, decoded from whichever request carried it (0x0B, 0xDA, 0x22), in order.
using DecodedWrite = BoardWrite;
std::vector<DecodedWrite> decodeRegisterWrites(const std::vector<RequestRecord>& log);

}  // namespace halvec::sim
