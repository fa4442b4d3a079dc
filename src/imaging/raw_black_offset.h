#pragma once
// Per-colour stages on the raw Bayer mosaic before the demosaic, each alone (RawColourFold
// composes them when several run): black offsets (saturating subtraction) and the software
// white-balance lookup tables. Colours follow the Bayer order's cell geometry; orders other than
// 0..3 leave the mosaic unchanged.

#include <cstdint>

namespace halvec {

// offsets: red, green, blue.
void BlackOffsetRaw8(std::uint8_t order, const std::uint8_t offsets[3], std::int32_t w, std::int32_t h,
                     std::uint8_t* mosaic);
void BlackOffsetRaw16(std::uint8_t order, const std::uint16_t offsets[3], std::int32_t w, std::int32_t h,
                      std::uint16_t* mosaic);

// Tables of 256 (8-bit) or 65536 (16-bit) entries.
void WbLutRaw8(std::uint8_t order, const std::uint8_t* lutRed, const std::uint8_t* lutGreen,
               const std::uint8_t* lutBlue, std::int32_t w, std::int32_t h, std::uint8_t* mosaic);
void WbLutRaw16(std::uint8_t order, const std::uint16_t* lutRed, const std::uint16_t* lutGreen,
                const std::uint16_t* lutBlue, std::int32_t w, std::int32_t h, std::uint16_t* mosaic);

}  // namespace halvec
