#pragma once
// Packed 4:2:2 YUV frames to 24-bit RGB through integer tables built once at load.

#include <cstdint>

namespace halvec {

struct YuvTables {
    std::int32_t y[256];
    std::int32_t r[256];
    std::int32_t gv[256];
    std::int32_t gu[256];
    std::int32_t b[256];
};

// Fills the tables (also run among the static initialisers at load); idempotent.
void InitYuvTables();
const YuvTables& yuvTables();

// (w x h) / 2 groups of four bytes to w x h pixels of 3 bytes, packed densely.
void VuyyToRgb24(const std::uint8_t* src, std::uint8_t* dst, int w, int h);
void UyvyToRgb24(const std::uint8_t* src, std::uint8_t* dst, int w, int h);

}  // namespace halvec
