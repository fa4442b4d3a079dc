#pragma once
// The per-pixel colour work of a frame as one pass: the Q14 colour products (when the matrix, hue
// or saturation are not neutral) followed by one table per sample, where a table may be the tone
// table alone or the tone table, the level range and the tone-mapping curve folded together. The
// scalar rule is the stages' own: R' = (R c0 + G c1 + B c2) >> 14 clamped to 0..max (32-bit sums
// at 8 bits, 64-bit at 16), then each table in turn; the vector form gives the same samples.

#include <cstddef>
#include <cstdint>

#include "imaging/kernel_form.h"

namespace halvec {

template <typename S>
struct ColorMix {
    bool mix = false;
    // Q14 coefficients by sample position in the pixel: coef[3 k + j] weighs input sample j in
    // output sample k.
    std::int32_t coef[9] = {};
    // max: the clamp of the products; tables cover 0..max. Null: the sample passes unchanged.
    std::uint32_t max = 0;
    const S* lut[3] = {};
    // Samples above max (only without the mix, on input past the bit depth) take the tables
    // this was folded from, one after the other, as the stages would. Null entries are skipped.
    const S* chain[3][3] = {};
    int channels = 3;  // samples a pixel (3 or 4; a 4th is never touched)

    // Nothing to do on a pixel.
    bool idle() const { return !mix && !lut[0] && !lut[1] && !lut[2]; }
};

// rows rows of w pixels, row stride samples apart.
template <typename S>
void MixRows(const ColorMix<S>& m, S* rows, int w, int h, std::size_t stride, bool useSimd);

// A wide mix whose result is wanted only reduced to 8 bits (the sample shifted right by bitdepth - 8,
// as the wide image is reduced), with its tables reduced too: lut[k][v] is the mix's table k at v
// reduced, for v in 0..max, and 3 entries follow (the vector form reads 4 bytes at an entry).
struct ReducedMix {
    const ColorMix<std::uint16_t>* mix = nullptr;
    int bitdepth = 12;
    const std::uint8_t* lut[3] = {};
};

// Bytes of the reduced tables of m.
std::size_t ReducedMixBytes(const ColorMix<std::uint16_t>& m);
// r for m at bitdepth, its tables in store (ReducedMixBytes(m) bytes).
void PrepareReducedMix(const ColorMix<std::uint16_t>& m, int bitdepth, std::uint8_t* store, ReducedMix& r);

// rows rows of w pixels (stride samples apart) mixed as MixRows would, then reduced into the 8-bit
// rows of out (outStride bytes apart). rows is scratch: where the rule runs it mixes them in place.
void MixRowsReduced(const ReducedMix& r, std::uint16_t* rows, int w, int h, std::size_t stride, std::uint8_t* out,
                    std::size_t outStride, bool useSimd);

namespace kernel_forms {
// Scalar is the rule; Avx2 runs when the processor has it, with the mix and 3 or 4 samples a
// pixel, and at 8 bits when the 32-bit sums are exact (false otherwise, rows untouched; at 16 bits
// a row whose sums could leave 32 bits takes the rule).
template <typename S>
bool mixRows(KernelForm f, const ColorMix<S>& m, S* rows, int w, int h, std::size_t stride);
// The 8-bit mix of 3-sample pixels in 512-bit vectors, which the Avx2 form hands to where the
// processor has AVX-512 with byte permutes (false otherwise, or where the Avx2 form would decline
// or take its 256-bit fallback; rows untouched).
bool mixBytes512(const ColorMix<std::uint8_t>& m, std::uint8_t* rows, int w, int h, std::size_t stride);
// Scalar is the rule (the mix in place, then each sample reduced); Avx2 runs the products, the
// reduced tables and the reduction in one pass where the processor has it, with the mix and 3
// samples a pixel (false otherwise, rows and out untouched; a row whose sums could leave 32 bits, or
// with a sample past 2^15, takes the rule).
bool mixRowsReduced(KernelForm f, const ReducedMix& r, std::uint16_t* rows, int w, int h, std::size_t stride,
                    std::uint8_t* out, std::size_t outStride);
}  // namespace kernel_forms

}  // namespace halvec
