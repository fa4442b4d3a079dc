#pragma once
// Bytes of a row of a device-independent bitmap: rows are padded to 32 bits.

#include <cstdint>

namespace halvec {

inline std::uint64_t dibRow(std::uint64_t width, std::uint64_t bits) { return (width * bits + 31) / 32 * 4; }

}  // namespace halvec
