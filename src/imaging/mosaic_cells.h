#pragma once
// Walks a Bayer mosaic cell by cell, knowing each sample's colour from the order's geometry.

#include <cstddef>
#include <cstdint>

#include "imaging/bayer_order.h"

namespace halvec {

// sample = op(colour, sample) over h rows of w samples whose first row has the given order; row
// by row, each row alternating the two colours of its half of the 2x2 cell. Orders other than
// 0..3 leave the mosaic unchanged.
template <typename S, typename Op>
void ForEachMosaicCell(std::uint8_t order, std::int32_t w, std::int32_t h, S* mosaic, Op op)
{
    if (order > 3 || w < 1 || h < 1)
        return;
    for (std::int32_t y = 0; y < h; ++y) {
        S* row = mosaic + static_cast<std::size_t>(y) * w;
        const int even = bayerColorAt(order, 0, y & 1);
        const int odd = bayerColorAt(order, 1, y & 1);
        std::int32_t x = 0;
        for (; x + 1 < w; x += 2) {
            row[x] = op(even, row[x]);
            row[x + 1] = op(odd, row[x + 1]);
        }
        if (x < w)
            row[x] = op(even, row[x]);
    }
}

}  // namespace halvec
