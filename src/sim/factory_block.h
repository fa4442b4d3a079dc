#pragma once
// The factory block of a camera's EEPROM (read with request 0x20): the defect-pixel tables,
// one per resolution row, packed with bzip2, and the 32-byte calibration stamp behind them.
//
// Layout: u32 L (the block's length from offset 0, this field included), '2', u32 U (unpacked
// size), L - 9 bytes of bzip2 stream, then the stamp at offset L. Unpacked: '2', u16 table count,
// then per table an i32 point count and runs {u8 xHigh, u8 yHigh, u16 n, n x yLow, n x xLow}
// with x = xHigh * 255 + xLow (255, not 256), likewise y.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/scene_renderer.h"

namespace halvec::sim {

class FactoryBlock {
public:
    static constexpr std::uint32_t kCapacity = 0x20000;  // what the host reads at most
    static constexpr std::uint32_t kStampLength = 32;

    // The unpacked tables.
    static std::vector<std::uint8_t> packTables(const std::vector<std::vector<PixelPoint>>& tables);
    // The whole block: tables compressed, then the stamp (exactly 31 characters, or empty for
    // none). Empty when the tables do not fit.
    static std::vector<std::uint8_t> build(const std::vector<std::vector<PixelPoint>>& tables,
                                           const std::string& stamp);
    // A block that says "no defect map" (L = 0).
    static std::vector<std::uint8_t> empty();

    // A valid stamp for a device: two capital letters, the calibration date and time as
    // "YYMMDDhhmmss" and 17 characters of 0-9 and A-Z taken from the serial.
    static std::string stampFor(std::uint64_t serial);
};

}  // namespace halvec::sim
