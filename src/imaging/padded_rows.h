#pragma once
// Row lengths of processed images (every row padded to a multiple of 4 bytes), and the walk over
// the pixels of RGB-input frames.

#include <array>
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

// fn(sample, k, i) for the first three samples k of every pixel i (counted row by row, w a row)
// of a padded 8-bit image of n samples a pixel: the RGB-input frames of the flat and dark field.
template <typename Byte, typename Fn>
void forEachRgbSample(Byte* frame, std::int32_t w, std::int32_t h, int n, Fn fn)
{
    const std::size_t stride = paddedRowSamples<std::uint8_t>(w, n);
    for (std::int32_t y = 0; y < h; ++y) {
        Byte* px = frame + y * stride;
        const std::size_t row = static_cast<std::size_t>(y) * w;
        for (std::int32_t x = 0; x < w; ++x, px += n)
            for (int k = 0; k < 3; ++k)
                fn(px[k], k, row + x);
    }
}

// Adds the first three samples of every pixel of such a frame to a dense sum image of three sums
// a pixel.
inline void addRgbToSums(const std::uint8_t* frame, std::int32_t w, std::int32_t h, int n, std::uint32_t* sums)
{
    forEachRgbSample(frame, w, h, n, [sums](std::uint8_t s, int k, std::size_t i) { sums[3 * i + k] += s; });
}

// The three planes of an RGB-input correction in the frame's byte order: red in byte 2 when
// colorBGR, else in byte 0.
template <typename P>
std::array<P*, 3> planesInByteOrder(bool colorBGR, P* red, P* green, P* blue)
{
    return colorBGR ? std::array<P*, 3>{blue, green, red} : std::array<P*, 3>{red, green, blue};
}

}  // namespace halvec
