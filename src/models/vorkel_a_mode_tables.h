#pragma once
// The sensor-mode tables of the VorkelA sensor: four full-resolution tables chosen by (wide
// readout, low noise) and one each for the 2x and 3x binned modes. Each is 125 paged sensor
// writes; the first boards' mode-2 table begins with the controller write 0x2000 = 2 (126).
//
// The tables are generated from one address list and one value rule rather than typed:
//   - entry 0 is page 0 register 0x01, the readout-mode select (0x00; 0x01 low noise; 0x05 in
//     mode 1; 0x07 in mode 2);
//   - the named entries below carry the values that distinguish the tables;
//   - the other 115 entries walk pages 0, 1, 2, 4, 5, 6, 7, 0x0A over the even registers
//     0x60..0x7C (registers no other operation writes), with a per-mode value rule;
//   - wide and 8-bit full-resolution tables differ in 48 entries (page 0 0x02 = 0x80 / 0x54
//     among them), the low-noise tables from their plain twins in 2 entries (8-bit) or 9 (wide).

#include <array>
#include <cstdint>

#include "transport/ven_req_header.h"

namespace halvec {

class VorkelAModeTables {
public:
    static constexpr std::size_t kSensorEntries = 125;

    // One paged sensor write.
    struct SensorWrite {
        std::uint8_t page;
        std::uint8_t reg;
        std::uint8_t value;
    };
    using Table = std::array<SensorWrite, kSensorEntries>;

    static const Table& fullResolution(bool wide, bool lowNoise);
    static const Table& binned(std::uint32_t mode);  // mode 1 or 2
    // The table of a mode: mode 0 by (wide, low noise).
    static const Table& forMode(std::uint32_t mode, bool wide, bool lowNoise);

    // The first boards' form: RegPairs through the sensor port, with the mode-2 table's leading
    // controller write. count: 125, or 126 for mode 2.
    static std::uint32_t asRegPairs(std::uint32_t mode, bool wide, bool lowNoise, RegPair* out);

    // The sensor pages the tables write.
    static constexpr std::uint8_t kPages[] = {0x00, 0x01, 0x02, 0x04, 0x05, 0x06, 0x07, 0x0A};
};

}  // namespace halvec
