#pragma once
// Colour-filter geometry: which colour sits at each cell of the 2x2 tile for a Bayer order code,
// the order seen from an offset, and the FourCC reported outward.

#include <cstdint>

namespace halvec {

// Colours of mosaic sites.
inline constexpr int kRed = 0;
inline constexpr int kGreen = 1;
inline constexpr int kBlue = 2;

inline constexpr std::uint8_t kBayerNone = 4;

// Colour at cell (x & 1, y & 1) for order 0..3 (codes above 3 read as 3).
int bayerColorAt(std::uint8_t order, int x, int y);

// The order a window starting at (x, y) sees.
std::uint8_t BayerOrderAtOffset(std::uint8_t order, int x, int y);

// FourCC naming the cells (0,0), (0,1), (1,0), (1,1), x first; codes above 2 report "GRBG".
std::uint32_t bayerFourCC(std::uint8_t order);

// Output channel of each cell in the 16-entry layout order x 4 + (x & 1) x 2 + (y & 1): red to
// channel 2 and blue to 0 when colorBGR, else the reverse; green to 1.
void fillCfaChannel(bool colorBGR, std::uint8_t table[16]);

// Channel of a colour in the output form that puts red in channel 2 (RedIn2) or channel 0.
template <bool RedIn2>
constexpr int channelOf(int color)
{
    return color == kGreen ? 1 : ((color == kRed) == RedIn2 ? 2 : 0);
}

}  // namespace halvec
