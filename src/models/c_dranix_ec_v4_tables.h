#pragma once
// The triple lists of the DranixEC V4 board: sensor registers (16-bit numbers) as triples to the
// sensor target, controller registers as triples to the controller.

#include <cstdint>
#include <span>

#include "models/hw_bulk_triple.h"

namespace halvec {

// The sensor's triple target on this board.
inline constexpr std::uint16_t kTripleSensorEC = 0x0134;

class DranixECV4Tables {
public:
    // The readout mode of resolution 0, or of 1 for any other index (with the board's mode word).
    static std::span<const HwBulkTriple> mode(std::uint32_t resolution);
    // The sensor's tuning after every mode change: one request of 217 triples.
    static std::span<const HwBulkTriple> tuning();
    // The sensor settings of the low (levels 0 and 1) and the high conversion gain (level 2).
    static std::span<const HwBulkTriple> cgLow();
    static std::span<const HwBulkTriple> cgHigh();
};

}  // namespace halvec
