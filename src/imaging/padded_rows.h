#pragma once
// Row lengths of processed images: every row padded to a multiple of 4 bytes.

#include <cstddef>

namespace halvec {

// Samples in one padded row of w pixels of n samples, for samples of S.
template <typename S>
constexpr std::size_t paddedRowSamples(int w, int n)
{
    const std::size_t samples = static_cast<std::size_t>(w) * static_cast<std::size_t>(n);
    return sizeof(S) == 1 ? (samples + 3) & ~std::size_t{3} : (samples + 1) & ~std::size_t{1};
}

}  // namespace halvec
