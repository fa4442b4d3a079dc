#pragma once
// Software binning of a raw frame by a factor 2..8 in place, keeping the Bayer mosaic on colour
// sensors by combining only samples of the same colour.

#include <cstdint>

namespace halvec {

// Combine modes (high nibble of the BINNING option).
inline constexpr std::uint8_t kBinSum = 0x00;      // sum limited to the depth's maximum
inline constexpr std::uint8_t kBinRawSum = 0x40;   // sum kept modulo the sample width
inline constexpr std::uint8_t kBinAverage = 0x80;  // any other value averages too

// Samples are bytes for bitDepth <= 8, 16-bit words above. The result, (width / f) x (height / f)
// each rounded down to even, is packed from the start of data; samples past it keep their values.
void SoftBinning(void* data, int width, int height, int factor, std::uint8_t mode, int bitDepth, bool color);

// Output size of one side.
inline int binnedSize(int size, int factor)
{
    const int v = factor > 0 ? size / factor : 0;
    return v - (v & 1);
}

}  // namespace halvec
