#pragma once
// Row lengths of processed images: every row padded to a multiple of 4 bytes.

#include <cstddef>
#include <cstdint>

namespace halvec {

// Samples in one padded row of w pixels of n samples, for samples of S.
template <typename S>
constexpr std::size_t paddedRowSamples(int w, int n)
{
    const std::size_t samples = static_cast<std::size_t>(w) * static_cast<std::size_t>(n);
    return sizeof(S) == 1 ? (samples + 3) & ~std::size_t{3} : (samples + 1) & ~std::size_t{1};
}

// Adds the first three samples of every pixel of a padded 8-bit image of n samples a pixel to a
// dense sum image of three sums a pixel (the flat- and dark-field captures of RGB frames).
inline void addRgbToSums(const std::uint8_t* frame, std::int32_t w, std::int32_t h, int n, std::uint32_t* sums)
{
    const std::size_t stride = paddedRowSamples<std::uint8_t>(w, n);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint8_t* px = frame + y * stride;
        std::uint32_t* s = sums + static_cast<std::size_t>(y) * w * 3;
        for (std::int32_t x = 0; x < w; ++x, px += n, s += 3) {
            s[0] += px[0];
            s[1] += px[1];
            s[2] += px[2];
        }
    }
}

}  // namespace halvec
