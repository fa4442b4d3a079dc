#pragma once
// The register tables of the 3008 x 3008 sensor of the VorkelC models, as board-space pairs
// (0x1000 + page, register << 8 | value); the V4 board takes the same entries as triples.
//
// The six mode tables write the same sensor registers in the same order. Their first entry
// selects the readout (page 0 register 0x01), their last four are common, and the 8-bit and
// binned tables carry one more entry (0x1000 = 0xA400) before those four. Between them lie the
// walked entries, generated per table from their page and register, and the named entries in
// which the binned tables differ from the 8-bit normal one.

#include <cstdint>
#include <span>

#include "transport/ven_req_header.h"

namespace halvec {

class VorkelCTables {
public:
    static constexpr std::size_t kWideEntries = 80;
    static constexpr std::size_t k8BitEntries = 81;

    // The table of a resolution (1 = 1488 x 1500, 2 = 992 x 998, anything else full resolution
    // by bit depth and low noise).
    static std::span<const RegPair> mode(std::uint32_t resolution, bool wide, bool lowNoise);

    // The setup list without its leading pause and last entry (which names a board register).
    static std::span<const RegPair> setupSensorPart();
};

}  // namespace halvec
