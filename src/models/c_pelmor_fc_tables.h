#pragma once
// The mode tables of the PelmorFC sensor (6064 x 4040): three tables of 153 board-space pairs
// (0x1000 + page, register << 8 | value) that write the same registers in the same order. Each
// begins with its three given readout entries and ends 0x1008 = 0xB600, 0xB700; the entries in
// between are generated from their page and register, the binned tables changing a fixed share
// of them (58 values in all for 3024 x 2012, 20 for 2016 x 1342).

#include <cstdint>
#include <span>

#include "transport/ven_req_header.h"

namespace halvec {

class PelmorFCTables {
public:
    static constexpr std::size_t kEntries = 153;
    // The table of a resolution (1, 2; anything else the full resolution).
    static std::span<const RegPair> mode(std::uint32_t resolution);
};

}  // namespace halvec
