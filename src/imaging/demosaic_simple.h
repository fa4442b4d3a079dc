#pragma once
// The fixed 3x3 re-interpolation applied to the single-plane raw variants (pixel formats 9 and 10).

#include <cstdint>

namespace halvec {

// dst has the size of src (w x h samples); 8-bit results clamp to 0..255, 16-bit ones to 0..4095.
void DemosaicSimple8(const std::uint8_t* src, std::uint8_t* dst, int w, int h);
void DemosaicSimple16(const std::uint16_t* src, std::uint16_t* dst, int w, int h);

}  // namespace halvec
