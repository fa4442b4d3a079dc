#include "imaging/demosaic_directional.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "imaging/bayer_order.h"
#include "imaging/demosaic_border.h"
#include "imaging/demosaic_by_rows.h"
#include "imaging/demosaic_rows.h"
#include "imaging/stripe_runner.h"

namespace halvec {

namespace {

// Chroma of a pixel with green g between neighbours (g0, c0) and (g1, c1).
inline long long chromaRule(int g0, int g, int g1, int c0, int c1)
{
    if ((g0 < g && g < g1) || (g1 < g && g < g0))
        return c0 + (static_cast<long long>(g - g0) * (c1 - c0)) / (g1 - g0);
    return (2 * g - g0 - g1) / 4 + ((c0 + c1) >> 1);
}

// The rule, pixel by pixel: the reference of the vector form.
template <typename T, bool RedIn2>
struct Directional {
    const DemosaicJob& j;
    int maxv;

    int s(int x, int y) const { return demosaicRawRow<T>(j, y)[x]; }
    T* px(int x, int y) const { return demosaicOutPixel<T>(j, x, y); }

    // Pass 1 at the red or blue site (x, y): green along the flattest direction.
    T green(int x, int y) const
    {
        const int v = s(x, y);
        const int dv = std::abs(s(x, y - 1) - s(x, y + 1));
        const int dh = std::abs(s(x - 1, y) - s(x + 1, y));
        const int grad[4] = {2 * std::abs(s(x, y - 2) - v) + dv, dh + 2 * std::abs(s(x + 2, y) - v),
                             dh + 2 * std::abs(s(x - 2, y) - v), 2 * std::abs(s(x, y + 2) - v) + dv};
        int best = 0;
        for (int k = 1; k < 4; ++k)
            if (grad[k] < grad[best])
                best = k;
        int est = 0;
        switch (best) {
        case 0:
            est = (3 * s(x, y - 1) + s(x, y + 1) + v - s(x, y - 2)) / 4;
            break;
        case 1:
            est = (3 * s(x + 1, y) + s(x - 1, y) + v - s(x + 2, y)) / 4;
            break;
        case 2:
            est = (3 * s(x - 1, y) + s(x + 1, y) + v - s(x - 2, y)) / 4;
            break;
        default:
            est = (3 * s(x, y + 1) + s(x, y - 1) + v - s(x, y + 2)) / 4;
            break;
        }
        return static_cast<T>(clampTo(est, maxv));
    }

    // Passes 2 and 3 at (x, y), the greens of pass 1 read through G(x, y): the chroma channels
    // of p that the raw sample does not give. They read raw chroma and pass-1 greens only.
    template <class Greens>
    void chroma(int x, int y, const Greens& G, T* p) const
    {
        const int color = bayerColorAt(j.order, x, y);
        const int g = G(x, y);
        if (color == kGreen) {
            const int hc = channelOf<RedIn2>(bayerColorAt(j.order, x + 1, y));
            const int vc = channelOf<RedIn2>(bayerColorAt(j.order, x, y + 1));
            p[hc] = static_cast<T>(clampTo(chromaRule(G(x - 1, y), g, G(x + 1, y), s(x - 1, y), s(x + 1, y)), maxv));
            p[vc] = static_cast<T>(clampTo(chromaRule(G(x, y - 1), g, G(x, y + 1), s(x, y - 1), s(x, y + 1)), maxv));
            return;
        }
        // Own colour two sites away and the opposite colour on the diagonals are raw samples.
        const int c = s(x, y);
        const int ne = std::abs(c - s(x - 2, y + 2)) + std::abs(s(x + 2, y - 2) - c) +
                       std::abs(s(x + 1, y - 1) - s(x - 1, y + 1)) + std::abs(g - G(x - 1, y + 1)) +
                       std::abs(G(x + 1, y - 1) - g);
        const int nw = std::abs(c - s(x + 2, y + 2)) + std::abs(s(x - 2, y - 2) - c) + std::abs(g - G(x + 1, y + 1)) +
                       std::abs(s(x - 1, y - 1) - s(x + 1, y + 1)) + std::abs(G(x - 1, y - 1) - g);
        long long o;
        if (nw < ne)
            o = chromaRule(G(x - 1, y - 1), g, G(x + 1, y + 1), s(x - 1, y - 1), s(x + 1, y + 1));
        else
            o = chromaRule(G(x + 1, y - 1), g, G(x - 1, y + 1), s(x + 1, y - 1), s(x - 1, y + 1));
        p[channelOf<RedIn2>(kRed + kBlue - color)] = static_cast<T>(clampTo(o, maxv));
    }

    void pass1(int y)
    {
        for (int x = 2; x <= j.width - 3; ++x) {
            T* p = px(x, y);
            const int color = bayerColorAt(j.order, x, y);
            if (color == kGreen) {
                p[1] = static_cast<T>(s(x, y));
                continue;
            }
            p[1] = green(x, y);
            p[channelOf<RedIn2>(color)] = static_cast<T>(s(x, y));
        }
    }

    void pass23(int y)
    {
        const auto G = [this](int x, int y) { return px(x, y)[1]; };
        for (int x = 2; x <= j.width - 3; ++x)
            chroma(x, y, G, px(x, y));
    }
};

// Lanes of the vector form. A lane holds two neighbouring samples of a row, an even column in its
// low half and the odd one after it in its high half: one unaligned load and a mask (or a shift)
// give a site every second column, so the green sites of a row and its red or blue ones are each
// computed in their own lanes, every lane doing only its own site's work, and the two are put back
// in column order by a saturating pack and a shuffle. 8-bit samples travel in 16-bit lanes, 16-bit
// samples in 32-bit ones, where every sum of the rule fits.
template <class Form, typename T>
struct PairLanes {
    using L = std::conditional_t<sizeof(T) == 1, std::int16_t, std::int32_t>;
    using UL = std::make_unsigned_t<L>;
    static constexpr int kBytes = Form::kBytes;
    typedef L V __attribute__((vector_size(kBytes)));
    typedef UL U __attribute__((vector_size(kBytes)));
    static constexpr int kSampleBits = 8 * sizeof(T);
    static constexpr int kLanes = kBytes / static_cast<int>(sizeof(L));
    static constexpr int kStep = 2 * kLanes;  // pixels per vector step

    static HALVEC_INLINE V splat(int v) { return V{} + static_cast<L>(v); }
    static HALVEC_INLINE V load(const T* p)
    {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static HALVEC_INLINE V low(V v) { return v & splat((1 << kSampleBits) - 1); }
    static HALVEC_INLINE V high(V v) { return reinterpret_cast<V>(reinterpret_cast<U>(v) >> kSampleBits); }
    // Lane k: p[x + Off + 2k], x even. An odd offset takes the high halves of the pairs from the
    // column before, so no load reaches past the last column a lane names.
    template <int Off>
    static HALVEC_INLINE V at(const T* p, int x)
    {
        if constexpr ((Off & 1) == 0)
            return low(load(p + x + Off));
        else
            return high(load(p + x + Off - 1));
    }
    static HALVEC_INLINE V vabs(V v) { return v < 0 ? -v : v; }
    static HALVEC_INLINE V vmin(V a, V b) { return a < b ? a : b; }
    static HALVEC_INLINE V vmax(V a, V b) { return a > b ? a : b; }

    // chromaRule in every lane, limited to top (Form::pairs limits it to 0). Where the green lies strictly between its
    // neighbours, (g - g0) (c1 - c0) / (g1 - g0) is |g - g0| (c1 - c0) / |g1 - g0|, the sign of
    // g - g0 being that of g1 - g0; Form::quotient divides (the divisor kept at 1 or more, and the
    // dividend 0 in the other lanes, so no lane divides by zero or overflows).
    static HALVEC_INLINE V chroma(V g0, V g, V g1, V c0, V c1, V top)
    {
        const V lo = vmin(g0, g1), hi = vmax(g0, g1);
        const V between = (lo < g) & (g < hi);
        const V q = Form::quotient(vabs(g - g0) & between, c1 - c0, vmax(hi - lo, splat(1)));
        const V t = g + g - g0 - g1;
        const V curve = Form::sign(vabs(t) >> 2, t);  // t / 4, truncated as C does
        return vmin(between ? c0 + q : curve + ((c0 + c1) >> 1), top);
    }
};

// The 128-bit and 256-bit forms: register width, quotients, the pairs back in column order and the
// stores of the output pixels.
// q = trunc(a b / d) for a >= 0 and d >= 1: for 8-bit samples in single precision (the product is
// below 2^16), for 16-bit ones in double precision (below 2^32); either way the truncation of the
// rounded quotient is exact (the divisor is below 2^16, so a quotient that is not an integer stays
// at least 2^-16 from one, far above the rounding error).
// Byte shuffles of a pack of the even columns' values and the odd ones' back into column order,
// within each 128-bit lane (the 16 bytes stand twice, for both lanes of a 256-bit register).
alignas(32) constexpr std::uint8_t kPairBytes[32] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,
                                                     0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
alignas(32) constexpr std::uint8_t kPairWords[32] = {0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,
                                                     0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15};

#define HALVEC_SSE_FORM static inline __attribute__((target("sse4.1")))
#define HALVEC_AVX2_FORM static inline __attribute__((target("avx2")))

struct SseForm {
    using Ops = rows::SseOps;
    static constexpr int kBytes = 16;
    typedef std::int16_t V16 __attribute__((vector_size(16)));
    typedef std::int32_t V32 __attribute__((vector_size(16)));

    HALVEC_SSE_FORM V16 quotient(V16 a16, V16 b16, V16 d16)
    {
        const __m128i a = reinterpret_cast<__m128i>(a16), b = reinterpret_cast<__m128i>(b16);
        const __m128i d = reinterpret_cast<__m128i>(d16), z = _mm_setzero_si128();
        const __m128i pl = _mm_mullo_epi16(a, b), ph = _mm_mulhi_epi16(a, b);
        const __m128i q0 = _mm_cvttps_epi32(
            _mm_div_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(pl, ph)), _mm_cvtepi32_ps(_mm_unpacklo_epi16(d, z))));
        const __m128i q1 = _mm_cvttps_epi32(
            _mm_div_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(pl, ph)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(d, z))));
        return reinterpret_cast<V16>(_mm_packs_epi32(q0, q1));
    }
    HALVEC_SSE_FORM V32 quotient(V32 a32, V32 b32, V32 d32)
    {
        const __m128i a = reinterpret_cast<__m128i>(a32), b = reinterpret_cast<__m128i>(b32);
        const __m128i d = reinterpret_cast<__m128i>(d32);
        auto half = [](__m128i a, __m128i b, __m128i d) __attribute__((target("sse4.1")))
        {
            return _mm_cvttpd_epi32(_mm_div_pd(_mm_mul_pd(_mm_cvtepi32_pd(a), _mm_cvtepi32_pd(b)), _mm_cvtepi32_pd(d)));
        };
        const __m128i q0 = half(a, b, d);
        const __m128i q1 = half(_mm_unpackhi_epi64(a, a), _mm_unpackhi_epi64(b, b), _mm_unpackhi_epi64(d, d));
        return reinterpret_cast<V32>(_mm_unpacklo_epi64(q0, q1));
    }
    HALVEC_SSE_FORM V16 sign(V16 a, V16 s)
    {
        return reinterpret_cast<V16>(_mm_sign_epi16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(s)));
    }
    HALVEC_SSE_FORM V32 sign(V32 a, V32 s)
    {
        return reinterpret_cast<V32>(_mm_sign_epi32(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(s)));
    }
    HALVEC_SSE_FORM V16 pairs(V16 even, V16 odd)
    {
        const __m128i p = _mm_packus_epi16(reinterpret_cast<__m128i>(even), reinterpret_cast<__m128i>(odd));
        return reinterpret_cast<V16>(_mm_shuffle_epi8(p, _mm_load_si128(reinterpret_cast<const __m128i*>(kPairBytes))));
    }
    HALVEC_SSE_FORM V32 pairs(V32 even, V32 odd)
    {
        const __m128i p = _mm_packus_epi32(reinterpret_cast<__m128i>(even), reinterpret_cast<__m128i>(odd));
        return reinterpret_cast<V32>(_mm_shuffle_epi8(p, _mm_load_si128(reinterpret_cast<const __m128i*>(kPairWords))));
    }
    HALVEC_SSE_FORM void store(std::uint8_t* out, int n, V16 c0, V16 c1, V16 c2)
    {
        const __m128i a = reinterpret_cast<__m128i>(c0), b = reinterpret_cast<__m128i>(c1);
        const __m128i c = reinterpret_cast<__m128i>(c2);
        n == 3 ? Ops::store3x8(out, a, b, c) : Ops::store4x8(out, a, b, c);
    }
    HALVEC_SSE_FORM void store(std::uint16_t* out, int n, V32 c0, V32 c1, V32 c2)
    {
        using W = Ops::W;
        const W a = reinterpret_cast<W>(c0), b = reinterpret_cast<W>(c1), c = reinterpret_cast<W>(c2);
        n == 3 ? Ops::store3x16(out, a, b, c) : Ops::store4x16(out, a, b, c);
    }
};

struct Avx2Form {
    using Ops = rows::Avx2Ops;
    static constexpr int kBytes = 32;
    typedef std::int16_t V16 __attribute__((vector_size(32)));
    typedef std::int32_t V32 __attribute__((vector_size(32)));

    // The unpacks and the pack work within 128-bit lanes alike, so the lanes come back in order.
    HALVEC_AVX2_FORM V16 quotient(V16 a16, V16 b16, V16 d16)
    {
        const __m256i a = reinterpret_cast<__m256i>(a16), b = reinterpret_cast<__m256i>(b16);
        const __m256i d = reinterpret_cast<__m256i>(d16), z = _mm256_setzero_si256();
        const __m256i pl = _mm256_mullo_epi16(a, b), ph = _mm256_mulhi_epi16(a, b);
        const __m256i q0 = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(_mm256_unpacklo_epi16(pl, ph)),
                                                             _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(d, z))));
        const __m256i q1 = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(_mm256_unpackhi_epi16(pl, ph)),
                                                             _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(d, z))));
        return reinterpret_cast<V16>(_mm256_packs_epi32(q0, q1));
    }
    HALVEC_AVX2_FORM V32 quotient(V32 a32, V32 b32, V32 d32)
    {
        const __m256i a = reinterpret_cast<__m256i>(a32), b = reinterpret_cast<__m256i>(b32);
        const __m256i d = reinterpret_cast<__m256i>(d32);
        auto half = [](__m128i a, __m128i b, __m128i d) __attribute__((target("avx2")))
        {
            return _mm256_cvttpd_epi32(
                _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(a), _mm256_cvtepi32_pd(b)), _mm256_cvtepi32_pd(d)));
        };
        const __m128i q0 = half(_mm256_castsi256_si128(a), _mm256_castsi256_si128(b), _mm256_castsi256_si128(d));
        const __m128i q1 = half(_mm256_extracti128_si256(a, 1), _mm256_extracti128_si256(b, 1),
                                _mm256_extracti128_si256(d, 1));
        return reinterpret_cast<V32>(_mm256_inserti128_si256(_mm256_castsi128_si256(q0), q1, 1));
    }
    HALVEC_AVX2_FORM V16 sign(V16 a, V16 s)
    {
        return reinterpret_cast<V16>(_mm256_sign_epi16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(s)));
    }
    HALVEC_AVX2_FORM V32 sign(V32 a, V32 s)
    {
        return reinterpret_cast<V32>(_mm256_sign_epi32(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(s)));
    }
    // The pack and the shuffle work within 128-bit lanes: the low one holds the first half of the
    // pixels, the high one the second.
    HALVEC_AVX2_FORM V16 pairs(V16 even, V16 odd)
    {
        const __m256i p = _mm256_packus_epi16(reinterpret_cast<__m256i>(even), reinterpret_cast<__m256i>(odd));
        return reinterpret_cast<V16>(
            _mm256_shuffle_epi8(p, _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairBytes))));
    }
    HALVEC_AVX2_FORM V32 pairs(V32 even, V32 odd)
    {
        const __m256i p = _mm256_packus_epi32(reinterpret_cast<__m256i>(even), reinterpret_cast<__m256i>(odd));
        return reinterpret_cast<V32>(
            _mm256_shuffle_epi8(p, _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairWords))));
    }
    HALVEC_AVX2_FORM void store(std::uint8_t* out, int n, V16 c0, V16 c1, V16 c2)
    {
        const __m256i a = reinterpret_cast<__m256i>(c0), b = reinterpret_cast<__m256i>(c1);
        const __m256i c = reinterpret_cast<__m256i>(c2);
        n == 3 ? Ops::store3x8(out, a, b, c) : Ops::store4x8(out, a, b, c);
    }
    HALVEC_AVX2_FORM void store(std::uint16_t* out, int n, V32 c0, V32 c1, V32 c2)
    {
        using W = Ops::W;
        const W a = reinterpret_cast<W>(c0), b = reinterpret_cast<W>(c1), c = reinterpret_cast<W>(c2);
        n == 3 ? Ops::store3x16(out, a, b, c) : Ops::store4x16(out, a, b, c);
    }
};

#undef HALVEC_SSE_FORM
#undef HALVEC_AVX2_FORM

// The vector form: one pass over chunks of rows. Each chunk computes the pass-1 greens of its rows
// and of the row on either side into a ring of green rows (the border rule's greens where the rows
// and columns of the border are read), then passes 2 and 3 of its rows from the ring and the
// mosaic, straight into the output pixels. A row's last pixel, left over by the vector steps on an
// odd width, takes the rule.
template <class Form, typename T, bool RedIn2>
struct DirectionalStream {
    using P = PairLanes<Form, T>;
    using V = typename P::V;
    static constexpr int kSlots = 4;  // rows y - 1, y, y + 1 and the next one being made

    const DemosaicJob& j;
    Directional<T, RedIn2> rule;
    int w, h;
    std::size_t stride;
    T* ring;     // [slot][stride] greens
    T* scratch;  // [2][stride]: the border rule's other channels

    DirectionalStream(const DemosaicJob& job, std::vector<T>& store)
        : j(job),
          rule{job, demosaicMax(job)},
          w(job.width),
          h(job.height),
          stride((static_cast<std::size_t>(job.width) + rows::kPad + 63) & ~std::size_t{63})
    {
        store.resize(stride * (kSlots + 2));
        ring = store.data();
        scratch = ring + stride * kSlots;
    }

    T* green(int r) const { return ring + stride * static_cast<std::size_t>(r & (kSlots - 1)); }
    const T* raw(int r) const { return demosaicRawRow<T>(j, r); }
    // Parity of the red or blue columns of row r.
    int chromaParity(int r) const { return bayerColorAt(j.order, 0, r) == kGreen ? 1 : 0; }

    // Pass 1 of interior row r, its red or blue sites in the columns of parity Cp.
    template <int Cp>
    HALVEC_INLINE void greenLanes(int r, T* gr)
    {
        const T* s0 = raw(r);
        const T* su = raw(r - 1);
        const T* sd = raw(r + 1);
        const T* su2 = raw(r - 2);
        const T* sd2 = raw(r + 2);
        const V top = P::splat(rule.maxv);
        const int rest = demosaicVectorSteps<P::kStep>(w, j.outChannels, [&](int x) HALVEC_INLINE_LAMBDA {
            const V v = P::template at<Cp>(s0, x);
            const V l1 = P::template at<Cp - 1>(s0, x), r1 = P::template at<Cp + 1>(s0, x);
            const V l2 = P::template at<Cp - 2>(s0, x), r2 = P::template at<Cp + 2>(s0, x);
            const V u1 = P::template at<Cp>(su, x), d1 = P::template at<Cp>(sd, x);
            const V u2 = P::template at<Cp>(su2, x), d2 = P::template at<Cp>(sd2, x);
            const V dv = P::vabs(u1 - d1), dh = P::vabs(l1 - r1);
            // North, east, west, south; the first of equal gradients wins. The estimates are
            // chosen before their common division by 4, an arithmetic shift: where it rounds a
            // negative estimate down instead of towards zero, the limit to 0 takes both to 0.
            V best = P::vabs(u2 - v) * 2 + dv;
            V est = u1 * 3 + d1 + v - u2;
            auto take = [&](V grad, V e) HALVEC_INLINE_LAMBDA {
                const V m = grad < best;
                best = m ? grad : best;
                est = m ? e : est;
            };
            take(dh + P::vabs(r2 - v) * 2, r1 * 3 + l1 + v - r2);
            take(dh + P::vabs(l2 - v) * 2, l1 * 3 + r1 + v - l2);
            take(P::vabs(d2 - v) * 2 + dv, d1 * 3 + u1 + v - d2);
            const V g = P::vmin(est >> 2, top);
            const V own = P::template at<1 - Cp>(s0, x);  // the green sites' samples
            const V pairs = Cp ? Form::pairs(own, g) : Form::pairs(g, own);
            std::memcpy(gr + x, &pairs, sizeof pairs);
        });
        for (int x = rest; x < w - 2; ++x)
            gr[x] = (x & 1) == Cp ? rule.green(x, r) : s0[x];
    }

    // The greens of row r: pass 1 in the interior, the border rule's at the outer columns (and on a
    // border row, all of it).
    HALVEC_INLINE void greenRow(int r)
    {
        T* gr = green(r);
        T* border[3] = {scratch, gr, scratch + stride};
        if (r < 2 || r > h - 3) {
            demosaicBorderInto(j, r, 0, w, border);
            return;
        }
        demosaicBorderInto(j, r, 0, 2, border);
        demosaicBorderInto(j, r, w - 2, w, border);
        if (chromaParity(r))
            greenLanes<1>(r, gr);
        else
            greenLanes<0>(r, gr);
    }

    // Passes 2 and 3 of interior row r into the output, its red or blue sites in the columns of
    // parity Cp: there the row's own chroma is the sample, at the green sites it follows the green
    // across the row; the other chroma follows the green down the column at the green sites and
    // along the flatter diagonal at the others.
    template <int Cp>
    HALVEC_INLINE void chromaLanes(int r)
    {
        constexpr int Gp = 1 - Cp;
        const T* su2 = raw(r - 2);
        const T* su = raw(r - 1);
        const T* s0 = raw(r);
        const T* sd = raw(r + 1);
        const T* sd2 = raw(r + 2);
        const T* gu = green(r - 1);
        const T* g0 = green(r);
        const T* gd = green(r + 1);
        const int n = j.outChannels;
        const int own = channelOf<RedIn2>(bayerColorAt(j.order, Cp, r));  // the row's red or blue
        T* out = demosaicOutPixel<T>(j, 0, r);
        const V top = P::splat(rule.maxv);
        const int rest = demosaicVectorSteps<P::kStep>(w, n, [&](int x) HALVEC_INLINE_LAMBDA {
            // Green sites.
            const V g = P::template at<Gp>(g0, x);
            const V across = P::chroma(P::template at<Gp - 1>(g0, x), g, P::template at<Gp + 1>(g0, x),
                                       P::template at<Gp - 1>(s0, x), P::template at<Gp + 1>(s0, x), top);
            const V down = P::chroma(P::template at<Gp>(gu, x), g, P::template at<Gp>(gd, x), P::template at<Gp>(su, x),
                                     P::template at<Gp>(sd, x), top);
            // Red or blue sites.
            const V c = P::template at<Cp>(s0, x);
            const V gc = P::template at<Cp>(g0, x);
            const V guL = P::template at<Cp - 1>(gu, x), guR = P::template at<Cp + 1>(gu, x);
            const V gdL = P::template at<Cp - 1>(gd, x), gdR = P::template at<Cp + 1>(gd, x);
            const V suL = P::template at<Cp - 1>(su, x), suR = P::template at<Cp + 1>(su, x);
            const V sdL = P::template at<Cp - 1>(sd, x), sdR = P::template at<Cp + 1>(sd, x);
            const V ne = P::vabs(c - P::template at<Cp - 2>(sd2, x)) + P::vabs(P::template at<Cp + 2>(su2, x) - c) +
                         P::vabs(suR - sdL) + P::vabs(gc - gdL) + P::vabs(guR - gc);
            const V nw = P::vabs(c - P::template at<Cp + 2>(sd2, x)) + P::vabs(P::template at<Cp - 2>(su2, x) - c) +
                         P::vabs(gc - gdR) + P::vabs(suL - sdR) + P::vabs(guL - gc);
            const V m = nw < ne;
            const V diagonal = P::chroma(m ? guL : guR, gc, m ? gdR : gdL, m ? suL : suR, m ? sdR : sdL, top);
            const V ownPairs = Cp ? Form::pairs(across, c) : Form::pairs(c, across);
            const V otherPairs = Cp ? Form::pairs(down, diagonal) : Form::pairs(diagonal, down);
            const V greens = P::load(g0 + x);
            if (own == 0)
                Form::store(out + static_cast<std::size_t>(x) * n, n, ownPairs, greens, otherPairs);
            else
                Form::store(out + static_cast<std::size_t>(x) * n, n, otherPairs, greens, ownPairs);
        });
        const auto G = [this](int x, int y) { return green(y)[x]; };
        for (int x = rest; x < w - 2; ++x) {
            T* p = out + static_cast<std::size_t>(x) * n;
            p[1] = g0[x];
            if ((x & 1) == Cp)
                p[own] = s0[x];
            rule.chroma(x, r, G, p);
        }
    }

    HALVEC_INLINE void chromaRow(int r)
    {
        if (chromaParity(r))
            chromaLanes<1>(r);
        else
            chromaLanes<0>(r);
    }

    // Interior rows [a, b).
    HALVEC_INLINE void run(int a, int b)
    {
        greenRow(a - 1);
        greenRow(a);
        for (int r = a; r < b; ++r) {
            greenRow(r + 1);
            chromaRow(r);
        }
    }
};

template <class Form, typename T, bool RedIn2>
HALVEC_INLINE void streamChunk(const DemosaicJob& job, int a, int b)
{
    thread_local std::vector<T> store;
    DirectionalStream<Form, T, RedIn2>(job, store).run(a, b);
}

template <typename T, bool RedIn2>
__attribute__((target("avx2"))) void streamChunkAvx2(const DemosaicJob& job, int a, int b)
{
    if constexpr (HALVEC_ROWS_AVX2)
        streamChunk<Avx2Form, T, RedIn2>(job, a, b);
}

template <typename T, bool RedIn2>
__attribute__((target("sse4.1"))) void streamChunkSse(const DemosaicJob& job, int a, int b)
{
    streamChunk<SseForm, T, RedIn2>(job, a, b);
}

template <typename T, bool RedIn2>
void demosaicStreamed(const DemosaicJob& j)
{
    runChunks(j.runner, demosaicChunks(j), [&](int chunk) {
        const int y0 = chunk * kDemosaicChunkRows;
        const int y1 = std::min(y0 + kDemosaicChunkRows, j.height);
        demosaicBorder<T>(j, y0, y1);
        const int a = std::max(y0, 2), b = std::min(y1, j.height - 2);
        if (a >= b)
            return;
        if (j.form == KernelForm::Avx2 && HALVEC_ROWS_AVX2)
            streamChunkAvx2<T, RedIn2>(j, a, b);
        else
            streamChunkSse<T, RedIn2>(j, a, b);
    });
}

template <typename T, bool RedIn2>
void demosaic(const DemosaicJob& j)
{
    if (!demosaicWritable(j))
        return;
    // The lanes give values limited to what the samples hold, so a limit beyond that (which the
    // rule's stores take modulo the samples' range) takes the rule.
    if (j.form != KernelForm::Scalar && j.width >= 5 && demosaicMax(j) <= std::numeric_limits<T>::max()) {
        demosaicStreamed<T, RedIn2>(j);
        return;
    }
    Directional<T, RedIn2> d{j, demosaicMax(j)};
    // Pass 1 (and the border greens it leaves) must be complete around a row before passes 2 and 3
    // read it: two runs, each split into stripes.
    runStripes(j.runner, [&](int index, int parts) {
        const RowRange r = stripeOf(index, parts, j.height, 2);
        demosaicBorder<T>(j, r.begin, r.end);
        for (int y = r.begin < 2 ? 2 : r.begin; y < r.end && y <= j.height - 3; ++y)
            d.pass1(y);
    });
    runStripes(j.runner, [&](int index, int parts) {
        const RowRange r = stripeOf(index, parts, j.height, 2);
        for (int y = r.begin < 2 ? 2 : r.begin; y < r.end && y <= j.height - 3; ++y)
            d.pass23(y);
    });
}

}  // namespace

void DemosaicDirectionalBgr8(const DemosaicJob& job) { demosaic<std::uint8_t, true>(job); }
void DemosaicDirectionalRgb8(const DemosaicJob& job) { demosaic<std::uint8_t, false>(job); }
void DemosaicDirectionalBgr16(const DemosaicJob& job) { demosaic<std::uint16_t, true>(job); }
void DemosaicDirectionalRgb16(const DemosaicJob& job) { demosaic<std::uint16_t, false>(job); }

}  // namespace halvec
