/*
 * Corrects a Bayer mosaic in place, one colour-dependent operation per sample. The typed entry
 * points forward to two templates, and each template hands a small function to ForEachMosaicCell.
 * That walk supplies the colour index, 0 red, 1 green, 2 blue, which selects the offset or table.
 */
#include "imaging/raw_black_offset.h"

#include "imaging/mosaic_cells.h"

namespace halvec {

namespace {

template <typename S>
void blackOffset(std::uint8_t order, const S offsets[3], std::int32_t w, std::int32_t h, S* mosaic)
{
    // Comparing first avoids wrap-around in the cast: an 8-bit sample of 10 with offset 16 gives 0
    // instead of 250.
    ForEachMosaicCell(order, w, h, mosaic,
                      [offsets](int c, S s) { return static_cast<S>(s > offsets[c] ? s - offsets[c] : 0); });
}

template <typename S>
void wbLut(std::uint8_t order, const S* lutRed, const S* lutGreen, const S* lutBlue, std::int32_t w, std::int32_t h,
           S* mosaic)
{
    // One missing table cancels the whole stage, so the colours are balanced together or not at
    // all.
    if (!lutRed || !lutGreen || !lutBlue)
        return;
    const S* luts[3] = {lutRed, lutGreen, lutBlue};
    ForEachMosaicCell(order, w, h, mosaic, [&luts](int c, S s) { return luts[c][s]; });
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
