#pragma once
// The built-in tone-mapping curves: one monotonic curve with a strong lift of the shadows, sampled
// at 8, 10, 12, 14 and 16 bits. Built once at load.

#include <cstdint>

namespace halvec {

// 256 entries.
const std::uint8_t* BuiltinToneCurve8();
// 2^depth entries for depth 10, 12 or 14; the 65536-entry table for every other depth.
const std::uint16_t* BuiltinToneCurve16(int depth);

}  // namespace halvec
