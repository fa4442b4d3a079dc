#include "imaging/raw_black_offset.h"

#include <cstddef>

#include "imaging/bayer_order.h"

namespace halvec {

namespace {

// Row by row; each row alternates the two colours of its half of the 2x2 cell.
template <typename S, typename Op>
void forEachCell(std::uint8_t order, std::int32_t w, std::int32_t h, S* mosaic, Op op)
{
    if (order > 3 || w < 1 || h < 1)
        return;
    for (std::int32_t y = 0; y < h; ++y) {
        S* row = mosaic + static_cast<std::size_t>(y) * w;
        const int even = bayerColourAt(order, 0, y & 1);
        const int odd = bayerColourAt(order, 1, y & 1);
        std::int32_t x = 0;
        for (; x + 1 < w; x += 2) {
            row[x] = op(even, row[x]);
            row[x + 1] = op(odd, row[x + 1]);
        }
        if (x < w)
            row[x] = op(even, row[x]);
    }
}

template <typename S>
void blackOffset(std::uint8_t order, const S offsets[3], std::int32_t w, std::int32_t h, S* mosaic)
{
    forEachCell(order, w, h, mosaic,
                [offsets](int c, S s) { return static_cast<S>(s > offsets[c] ? s - offsets[c] : 0); });
}

template <typename S>
void wbLut(std::uint8_t order, const S* lutRed, const S* lutGreen, const S* lutBlue, std::int32_t w, std::int32_t h,
           S* mosaic)
{
    if (!lutRed || !lutGreen || !lutBlue)
        return;
    const S* luts[3] = {lutRed, lutGreen, lutBlue};
    forEachCell(order, w, h, mosaic, [&luts](int c, S s) { return luts[c][s]; });
}

}  // namespace

void BlackOffsetRaw8(std::uint8_t order, const std::uint8_t offsets[3], std::int32_t w, std::int32_t h,
                     std::uint8_t* mosaic)
{
    blackOffset(order, offsets, w, h, mosaic);
}

void BlackOffsetRaw16(std::uint8_t order, const std::uint16_t offsets[3], std::int32_t w, std::int32_t h,
                      std::uint16_t* mosaic)
{
    blackOffset(order, offsets, w, h, mosaic);
}

void WbLutRaw8(std::uint8_t order, const std::uint8_t* lutRed, const std::uint8_t* lutGreen,
               const std::uint8_t* lutBlue, std::int32_t w, std::int32_t h, std::uint8_t* mosaic)
{
    wbLut(order, lutRed, lutGreen, lutBlue, w, h, mosaic);
}

void WbLutRaw16(std::uint8_t order, const std::uint16_t* lutRed, const std::uint16_t* lutGreen,
                const std::uint16_t* lutBlue, std::int32_t w, std::int32_t h, std::uint16_t* mosaic)
{
    wbLut(order, lutRed, lutGreen, lutBlue, w, h, mosaic);
}

}  // namespace halvec
