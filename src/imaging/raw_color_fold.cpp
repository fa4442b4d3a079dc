/*
 * Gathers up to three corrections and applies them through one composed table per colour or one
 * after the other. The setters come first, then compose, then the applying methods, because a
 * correction set after compose is absent from the composed tables. The tables are held by pointer,
 * so the store given to compose must also stay unchanged while samples are mapped.
 */
#include "imaging/raw_color_fold.h"

#include <limits>

#include "imaging/mosaic_cells.h"
#include "imaging/raw_black_offset.h"

namespace halvec {

// The offsets are copied, unlike the tables, so the caller's array may be a local one.
template <typename S>
void RawColorFold<S>::setBlackOffsets(const S offsets[3])
{
    black_ = true;
    for (int c = 0; c < 3; ++c)
        offsets_[c] = offsets[c];
}

// Later code tests only the red pointer, so a non-null red requires green and blue as well.
template <typename S>
void RawColorFold<S>::setWhiteBalance(const S* red, const S* green, const S* blue)
{
    wb_[0] = red;
    wb_[1] = green;
    wb_[2] = blue;
}

template <typename S>
void RawColorFold<S>::setLinear(const S* table)
{
    linear_ = table;
}

// Each step indexes with the previous result: with offset 16, sample 100 becomes 84 and the white
// balance reads entry 84.
template <typename S>
S RawColorFold<S>::direct(int c, S v) const
{
    if (black_)
        v = static_cast<S>(v > offsets_[c] ? v - offsets_[c] : 0);
    if (wb_[0])
        v = wb_[c][v];
    if (linear_)
        v = linear_[v];
    return v;
}

template <typename S>
void RawColorFold<S>::compose(std::vector<S>& store)
{
    if (count() < 2)
        return;
    const std::size_t entries = static_cast<std::size_t>(tmax_) + 1;
    // Growing comes before any pointer is taken, since a reallocation would invalidate it. With
    // tmax 4095 the store needs 12288 samples, green starting at 4096.
    if (store.size() < 3 * entries)
        store.resize(3 * entries);
    for (int c = 0; c < 3; ++c) {
        S* table = store.data() + c * entries;
        // The counter is wider than S, as an 8-bit one would wrap at 255 and never finish.
        for (std::size_t v = 0; v < entries; ++v)
            table[v] = direct(c, static_cast<S>(v));
        composed_[c] = table;
    }
}

template <typename S>
void RawColorFold<S>::applyMosaic(std::uint8_t order, std::int32_t w, std::int32_t rows, S* mosaic) const
{
    if (!composed_[0]) {
        if constexpr (sizeof(S) == 1) {
            if (black_)
                return BlackOffsetRaw8(order, offsets_, w, rows, mosaic);
            if (wb_[0])
                return WbLutRaw8(order, wb_[0], wb_[1], wb_[2], w, rows, mosaic);
        } else {
            if (black_)
                return BlackOffsetRaw16(order, offsets_, w, rows, mosaic);
            if (wb_[0])
                return WbLutRaw16(order, wb_[0], wb_[1], wb_[2], w, rows, mosaic);
        }
        if (linear_ && order <= 3)
            for (std::size_t i = 0, n = static_cast<std::size_t>(w) * rows; i < n; ++i)
                mosaic[i] = linear_[mosaic[i]];
        return;
    }
    const S* const* t = composed_;
    // No sample can exceed a tmax that covers all of S, so this branch drops the range test.
    if (tmax_ >= std::numeric_limits<S>::max())
        ForEachMosaicCell(order, w, rows, mosaic, [t](int c, S v) { return t[c][v]; });
    else
        ForEachMosaicCell(order, w, rows, mosaic, [this](int c, S v) { return (*this)(c, v); });
}

template <typename S>
void RawColorFold<S>::applySamples(int c, std::size_t count, S* samples) const
{
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = (*this)(c, samples[i]);
}

template class RawColorFold<std::uint8_t>;
template class RawColorFold<std::uint16_t>;

}  // namespace halvec
