/*
 * Applies a 3x3 colour matrix in Q14 fixed point and then one lookup table per channel to
 * interleaved pixels, in place. MixRows picks the form: it tries the AVX2 one when that is the
 * best available and otherwise, or when that form declines, runs the scalar one on the still
 * unchanged rows. The scalar form defines the result; the vector form takes only mixes whose
 * 32-bit arithmetic gives the same numbers. Just the first three samples of a pixel are written,
 * so a fourth keeps its value.
 */
#include "imaging/colour_mix.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <type_traits>

namespace halvec {

namespace {

constexpr int kQ14Shift = 14;
// Pixels the vector form gathers into planes at a time: three planes of 32-bit lanes for input
// and output stay in the first-level cache beside the tables.
constexpr int kSegmentPixels = 128;
constexpr int kLanes = 8;

// Runs v through the channel's tables one after another, each output being the index into the
// next. Null entries are skipped, so a channel with no tables returns v unchanged.
template <typename S>
S chainOf(const ColourMix<S>& m, int k, S v)
{
    for (const S* t : m.chain[k])
        if (t)
            v = t[v];
    return v;
}

// The final value of channel k: v itself without a table, else a lookup.
template <typename S>
S tableOf(const ColourMix<S>& m, int k, std::uint32_t v)
{
    if (!m.lut[k])
        return static_cast<S>(v);
    // The single table is indexed only up to m.max. Matrix results are clamped there already, so
    // this branch serves stored samples above max, which reach it when the mix has no matrix.
    if (v > m.max)
        return chainOf(m, k, static_cast<S>(v));
    return m.lut[k][v];
}

template <typename S>
void mixRowsScalar(const ColourMix<S>& m, S* rows, int w, int h, std::size_t stride)
{
    using Sum = std::conditional_t<sizeof(S) == 1, std::int32_t, std::int64_t>;
    // 16-bit samples get 64-bit sums because 65535 times a few Q14 weights soon leaves 32 bits.
    const Sum max = m.max;
    Sum c[9];
    for (int i = 0; i < 9; ++i)
        c[i] = m.coef[i];
    // The shift comes before the clamp and drops the fraction without rounding. With two weights
    // of 8192 (0.5 each) on samples 100 and 101 the sum is 1646592, and the shift gives 100, not
    // 100.5 or 101. The vector form must keep the same order and truncation.
    auto clampQ14 = [max](Sum sum) -> std::uint32_t {
        const Sum v = sum >> kQ14Shift;
        return static_cast<std::uint32_t>(v < 0 ? 0 : v > max ? max : v);
    };
    const int n = m.channels;
    for (int y = 0; y < h; ++y) {
        S* px = rows + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < w; ++x, px += n) {
            // Without a matrix the samples go to the tables unclamped, so values above max still
            // take the chain.
            if (!m.mix) {
                for (int k = 0; k < 3; ++k)
                    px[k] = tableOf(m, k, px[k]);
                continue;
            }
            // All three inputs are read before the first write, since each output depends on all
            // of them.
            const Sum a = px[0];
            const Sum b = px[1];
            const Sum d = px[2];
            const std::uint32_t q0 = clampQ14(a * c[0] + b * c[1] + d * c[2]);
            const std::uint32_t q1 = clampQ14(a * c[3] + b * c[4] + d * c[5]);
            const std::uint32_t q2 = clampQ14(a * c[6] + b * c[7] + d * c[8]);
            px[0] = tableOf(m, 0, q0);
            px[1] = tableOf(m, 1, q1);
            px[2] = tableOf(m, 2, q2);
        }
    }
}

// The 32-bit sums equal the rule's exact ones when no partial sum can leave the signed range.
template <typename S>
bool sums32Exact(const ColourMix<S>& m)
{
    // The full range of the sample type is used, not m.max, because a stored sample may exceed
    // max.
    constexpr std::int64_t top = sizeof(S) == 1 ? 0xFF : 0xFFFF;
    for (int k = 0; k < 3; ++k) {
        std::int64_t s = 0;
        // Absolute values bound each product and partial sum whatever the signs. For 16-bit
        // samples a row of weights may add up to 32768 (2.0 in Q14): 32768 x 65535 = 2147450880
        // still fits, while 32769 x 65535 does not.
        for (int j = 0; j < 3; ++j)
            s += std::llabs(m.coef[3 * k + j]);
        if (s * top > INT32_MAX)
            return false;
    }
    return true;
}

// The three samples of 8 pixels of 3 samples from p into 32-bit lanes.
__attribute__((target("avx2"))) inline void load3(const std::uint16_t* p, __m256i& a, __m256i& b, __m256i& d)
{
    const __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i l1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const __m128i l2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    // Sample 3j + k of the 24 lies in word j mod 8 of load (3j + k) / 8; a blend picks each
    // word from its load, a shuffle puts the words in pixel order.
    const __m128i r = _mm_blend_epi16(_mm_blend_epi16(l0, l1, 0x92), l2, 0x24);
    // For example, green of pixel 3 is sample 10, which is word 2 of l1, and bit 2 is set in 0x24.
    const __m128i g = _mm_blend_epi16(_mm_blend_epi16(l0, l1, 0x24), l2, 0x49);
    const __m128i bl = _mm_blend_epi16(_mm_blend_epi16(l0, l1, 0x49), l2, 0x92);
    // After the blend r holds samples 0, 9, 18, 3, 12, 21, 6, 15; taking every third word,
    // wrapping round, gives 0, 3, 6 and so on up to 21.
    const __m128i sr = _mm_setr_epi8(0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15, 4, 5, 10, 11);
    const __m128i sg = _mm_setr_epi8(2, 3, 8, 9, 14, 15, 4, 5, 10, 11, 0, 1, 6, 7, 12, 13);
    const __m128i sb = _mm_setr_epi8(4, 5, 10, 11, 0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15);
    a = _mm256_cvtepu16_epi32(_mm_shuffle_epi8(r, sr));
    b = _mm256_cvtepu16_epi32(_mm_shuffle_epi8(g, sg));
    d = _mm256_cvtepu16_epi32(_mm_shuffle_epi8(bl, sb));
}

__attribute__((target("avx2"))) inline void load3(const std::uint8_t* p, __m256i& a, __m256i& b, __m256i& d)
{
    // Bytes 0-15 and 8-23: sample 3j + k comes from the first below 16, else from the second.
    const __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // This load takes just 8 bytes, samples 16 to 23, so the two together end with the eighth
    // pixel and never read beyond the group.
    const __m128i l1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
    // An index of -1 yields a zero byte, which lets the OR join the two halves. Pixel 6 has its
    // first sample at byte 18, hence index 2 in the second load.
    const __m128i r = _mm_or_si128(_mm_shuffle_epi8(l0, _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
                                   _mm_shuffle_epi8(l1, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, -1, -1, -1, -1, -1, -1, -1, -1)));
    const __m128i g = _mm_or_si128(_mm_shuffle_epi8(l0, _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
                                   _mm_shuffle_epi8(l1, _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, -1, -1, -1, -1, -1, -1, -1, -1)));
    const __m128i bl = _mm_or_si128(_mm_shuffle_epi8(l0, _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
                                    _mm_shuffle_epi8(l1, _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, -1, -1, -1, -1, -1, -1, -1, -1)));
    a = _mm256_cvtepu8_epi32(r);
    b = _mm256_cvtepu8_epi32(g);
    d = _mm256_cvtepu8_epi32(bl);
}

// One segment's input samples (those not loaded from the row) and products, by sample position.
struct Planes {
    // Aligned to 32 bytes because the kernel uses the aligned load and store instructions on both
    // arrays.
    alignas(32) std::int32_t in[3][kSegmentPixels];
    alignas(32) std::int32_t q[3][kSegmentPixels];
};

template <typename S, int N>
__attribute__((target("avx2"))) void mixRowAvx2(const ColourMix<S>& m, S* px, int w)
{
    Planes pl;
    // A tail group loads 8 lanes even if fewer pixels remain, so the unused lanes need defined
    // values. Their products land in q but are not written back to the row.
    std::fill(&pl.in[0][0], &pl.in[0][0] + 3 * kSegmentPixels, 0);
    __m256i c[9];
    for (int i = 0; i < 9; ++i)
        c[i] = _mm256_set1_epi32(m.coef[i]);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i max = _mm256_set1_epi32(static_cast<std::int32_t>(m.max));
    const bool tables = m.lut[0] && m.lut[1] && m.lut[2];
    for (int x0 = 0; x0 < w; x0 += kSegmentPixels) {
        const int len = std::min(kSegmentPixels, w - x0);
        S* p = px + static_cast<std::size_t>(x0) * N;
        // Whole groups of 8 pixels straight from the row (the loads end at the group's last
        // sample); the rest through the planes.
        const int direct = N == 3 ? len / kLanes * kLanes : 0;
        // With 3 samples per pixel and a segment of 20, pixels 0 to 15 load directly and 16 to 19
        // come through the planes. With 4 samples direct is 0 and the whole segment goes through
        // them.
        for (int i = direct; i < len; ++i) {
            pl.in[0][i] = p[i * N];
            pl.in[1][i] = p[i * N + 1];
            pl.in[2][i] = p[i * N + 2];
        }
        // A whole segment is computed into q before any of it is stored, so no group reads pixels
        // already changed. The last group stays inside the planes because 128 is a multiple of 8.
        for (int i = 0; i < len; i += kLanes) {
            __m256i a, b, d;
            if (i < direct) {
                if constexpr (N == 3)
                    load3(p + i * N, a, b, d);
            } else {
                a = _mm256_load_si256(reinterpret_cast<const __m256i*>(&pl.in[0][i]));
                b = _mm256_load_si256(reinterpret_cast<const __m256i*>(&pl.in[1][i]));
                d = _mm256_load_si256(reinterpret_cast<const __m256i*>(&pl.in[2][i]));
            }
            for (int k = 0; k < 3; ++k) {
                __m256i s = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(a, c[3 * k]),
                                                              _mm256_mullo_epi32(b, c[3 * k + 1])),
                                             _mm256_mullo_epi32(d, c[3 * k + 2]));
                // The arithmetic shift keeps the sign, so a negative sum is still negative when it
                // is raised to zero.
                s = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(s, kQ14Shift), zero), max);
                _mm256_store_si256(reinterpret_cast<__m256i*>(&pl.q[k][i]), s);
            }
        }
        // Clamped to max, so every table index is in range.
        if (tables) {
            const S* t0 = m.lut[0];
            const S* t1 = m.lut[1];
            const S* t2 = m.lut[2];
            for (int i = 0; i < len; ++i) {
                p[i * N] = t0[pl.q[0][i]];
                p[i * N + 1] = t1[pl.q[1][i]];
                p[i * N + 2] = t2[pl.q[2][i]];
            }
            continue;
        }
        // Reached when at least one channel has no table; such a channel stores its clamped
        // product directly.
        for (int k = 0; k < 3; ++k) {
            const S* t = m.lut[k];
            if (t)
                for (int i = 0; i < len; ++i)
                    p[i * N + k] = t[pl.q[k][i]];
            else
                for (int i = 0; i < len; ++i)
                    p[i * N + k] = static_cast<S>(pl.q[k][i]);
        }
    }
}

template <typename S>
bool mixRowsAvx2(const ColourMix<S>& m, S* rows, int w, int h, std::size_t stride)
{
    // These refusals come before any row is touched, so the caller can start the scalar form on
    // the original samples. A mix without a matrix also goes there, where tableOf handles samples
    // above max.
    if (!m.mix || !sums32Exact(m) || (m.channels != 3 && m.channels != 4))
        return false;
    for (int y = 0; y < h; ++y) {
        S* px = rows + stride * static_cast<std::size_t>(y);
        if (m.channels == 3)
            mixRowAvx2<S, 3>(m, px, w);
        else
            mixRowAvx2<S, 4>(m, px, w);
    }
    return true;
}

}  // namespace

namespace kernel_forms {

// True means the rows are finished, including when there was nothing to do; false means this form
// cannot do the mix and has left the rows alone. Asking for Avx2 requires a CPU that has it, as
// the form is not checked against the CPU here.
template <typename S>
bool mixRows(KernelForm f, const ColourMix<S>& m, S* rows, int w, int h, std::size_t stride)
{
    if (!rows || w <= 0 || h <= 0 || m.idle())
        return true;
    switch (f) {
    case KernelForm::Scalar:
        mixRowsScalar(m, rows, w, h, stride);
        return true;
    case KernelForm::Avx2:
        return mixRowsAvx2(m, rows, w, h, stride);
    default:
        return false;
    }
}

template bool mixRows<std::uint8_t>(KernelForm, const ColourMix<std::uint8_t>&, std::uint8_t*, int, int, std::size_t);
template bool mixRows<std::uint16_t>(KernelForm, const ColourMix<std::uint16_t>&, std::uint16_t*, int, int,
                                     std::size_t);

}  // namespace kernel_forms

template <typename S>
void MixRows(const ColourMix<S>& m, S* rows, int w, int h, std::size_t stride, bool useSimd)
{
    const KernelForm f = bestKernelForm(useSimd);
    if (f == KernelForm::Avx2 && kernel_forms::mixRows(f, m, rows, w, h, stride))
        return;
    kernel_forms::mixRows(KernelForm::Scalar, m, rows, w, h, stride);
}

template void MixRows<std::uint8_t>(const ColourMix<std::uint8_t>&, std::uint8_t*, int, int, std::size_t, bool);
template void MixRows<std::uint16_t>(const ColourMix<std::uint16_t>&, std::uint16_t*, int, int, std::size_t, bool);

}  // namespace halvec
