#include "imaging/color_mix.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace halvec {

namespace {

constexpr int kQ14Shift = 14;
// Pixels the vector form gathers into planes at a time: three planes of 32-bit lanes for input
// and output stay in the first-level cache beside the tables.
constexpr int kSegmentPixels = 128;
constexpr int kLanes = 8;

template <typename S>
S chainOf(const ColorMix<S>& m, int k, S v)
{
    for (const S* t : m.chain[k])
        if (t)
            v = t[v];
    return v;
}

template <typename S>
S tableOf(const ColorMix<S>& m, int k, std::uint32_t v)
{
    if (!m.lut[k])
        return static_cast<S>(v);
    if (v > m.max)
        return chainOf(m, k, static_cast<S>(v));
    return m.lut[k][v];
}

template <typename S>
void mixRowsScalar(const ColorMix<S>& m, S* rows, int w, int h, std::size_t stride)
{
    using Sum = std::conditional_t<sizeof(S) == 1, std::int32_t, std::int64_t>;
    const Sum max = m.max;
    Sum c[9];
    for (int i = 0; i < 9; ++i)
        c[i] = m.coef[i];
    auto clampQ14 = [max](Sum sum) -> std::uint32_t {
        const Sum v = sum >> kQ14Shift;
        return static_cast<std::uint32_t>(v < 0 ? 0 : v > max ? max : v);
    };
    const int n = m.channels;
    for (int y = 0; y < h; ++y) {
        S* px = rows + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < w; ++x, px += n) {
            if (!m.mix) {
                for (int k = 0; k < 3; ++k)
                    px[k] = tableOf(m, k, px[k]);
                continue;
            }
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

// The largest sum of coefficient sizes of an output sample: with samples up to top, the 32-bit
// sums equal the rule's exact ones when top times this stays in the signed range.
template <typename S>
std::int64_t largestWeight(const ColorMix<S>& m)
{
    std::int64_t largest = 0;
    for (int k = 0; k < 3; ++k) {
        std::int64_t s = 0;
        for (int j = 0; j < 3; ++j)
            s += std::llabs(m.coef[3 * k + j]);
        largest = std::max(largest, s);
    }
    return largest;
}

bool coefficientsFitWords(const std::int32_t (&coef)[9])
{
    for (std::int32_t c : coef)
        if (c < INT16_MIN || c > INT16_MAX)
            return false;
    return true;
}

// Pairs of Q14 coefficients for pmaddwd: (c[3k], c[3k + 1]) against the (first, second) sample
// pairs, (c[3k + 2], 0) against the (third, 0) pairs.
struct CoefficientPairs {
    __m256i pair01[3];
    __m256i pair2[3];
};

__attribute__((target("avx2"))) CoefficientPairs coefficientPairs(const std::int32_t (&coef)[9])
{
    auto word = [](std::int32_t c) { return static_cast<std::uint32_t>(static_cast<std::uint16_t>(c)); };
    CoefficientPairs p;
    for (int k = 0; k < 3; ++k) {
        p.pair01[k] = _mm256_set1_epi32(static_cast<std::int32_t>(word(coef[3 * k]) | word(coef[3 * k + 1]) << 16));
        p.pair2[k] = _mm256_set1_epi32(static_cast<std::int32_t>(word(coef[3 * k + 2])));
    }
    return p;
}

// Pixels 0-3 and 4-7 of each lane of three 16-bit sample planes as (first, second) and
// (third, 0) sample pairs.
struct SamplePairs {
    __m256i ab[2];
    __m256i d[2];
};

__attribute__((target("avx2"))) inline SamplePairs samplePairs(__m256i a, __m256i b, __m256i d)
{
    const __m256i zero = _mm256_setzero_si256();
    return {{_mm256_unpacklo_epi16(a, b), _mm256_unpackhi_epi16(a, b)},
            {_mm256_unpacklo_epi16(d, zero), _mm256_unpackhi_epi16(d, zero)}};
}

// Output sample k of the pairs' four pixels a lane: the Q14 products, shifted.
__attribute__((target("avx2"))) inline __m256i products(const CoefficientPairs& c, int k, const SamplePairs& s, int g)
{
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(s.ab[g], c.pair01[k]),
                                              _mm256_madd_epi16(s.d[g], c.pair2[k])),
                             kQ14Shift);
}

// The largest of n samples.
__attribute__((target("avx2"))) std::uint32_t largestSample(const std::uint16_t* p, std::size_t n)
{
    __m256i top = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        top = _mm256_max_epu16(top, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
    __m128i t = _mm_max_epu16(_mm256_castsi256_si128(top), _mm256_extracti128_si256(top, 1));
    // The minimum of the complements is the complement of the maximum.
    t = _mm_minpos_epu16(_mm_xor_si128(t, _mm_set1_epi16(-1)));
    std::uint32_t largest = 0xFFFFu - static_cast<std::uint32_t>(_mm_cvtsi128_si32(t) & 0xFFFF);
    for (; i < n; ++i)
        largest = std::max<std::uint32_t>(largest, p[i]);
    return largest;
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
    const __m128i g = _mm_blend_epi16(_mm_blend_epi16(l0, l1, 0x24), l2, 0x49);
    const __m128i bl = _mm_blend_epi16(_mm_blend_epi16(l0, l1, 0x49), l2, 0x92);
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
    const __m128i l1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i r =
        _mm_or_si128(_mm_shuffle_epi8(l0, _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
                     _mm_shuffle_epi8(l1, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, -1, -1, -1, -1, -1, -1, -1, -1)));
    const __m128i g =
        _mm_or_si128(_mm_shuffle_epi8(l0, _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
                     _mm_shuffle_epi8(l1, _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, -1, -1, -1, -1, -1, -1, -1, -1)));
    const __m128i bl =
        _mm_or_si128(_mm_shuffle_epi8(l0, _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
                     _mm_shuffle_epi8(l1, _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, -1, -1, -1, -1, -1, -1, -1, -1)));
    a = _mm256_cvtepu8_epi32(r);
    b = _mm256_cvtepu8_epi32(g);
    d = _mm256_cvtepu8_epi32(bl);
}

// One segment's input samples (those not loaded from the row) and products, by sample position.
struct Planes {
    alignas(32) std::int32_t in[3][kSegmentPixels];
    alignas(32) std::int32_t q[3][kSegmentPixels];
};

template <typename S, int N>
__attribute__((target("avx2"))) void mixRowAvx2(const ColorMix<S>& m, S* px, int w)
{
    Planes pl;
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
        for (int i = direct; i < len; ++i) {
            pl.in[0][i] = p[i * N];
            pl.in[1][i] = p[i * N + 1];
            pl.in[2][i] = p[i * N + 2];
        }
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

// A 256-entry byte table as sixteen rows of 16 entries for pshufb, each row XORed with the one
// before it within its half (rows 0-7, rows 8-15), twice over for the two 128-bit lanes. Entries
// past max are never looked up and stay 0 (the table has only max + 1).
struct ByteTable {
    alignas(32) std::uint8_t rows[16][32];
};

void buildByteTable(const std::uint8_t* lut, std::uint32_t max, ByteTable& t)
{
    std::uint8_t full[256] = {};
    for (std::uint32_t v = 0; v <= max && v < 256; ++v)
        full[v] = lut ? lut[v] : static_cast<std::uint8_t>(v);
    for (int r = 0; r < 16; ++r)
        for (int i = 0; i < 16; ++i) {
            const int prev = r % 8 == 0 ? 0 : full[16 * (r - 1) + i];
            t.rows[r][i] = t.rows[r][16 + i] = static_cast<std::uint8_t>(full[16 * r + i] ^ prev);
        }
}

// 32 lookups. In a half, index v - 16 i (saturating, signed) keeps bit 7 clear, so pshufb takes
// row i's entry v & 15 rather than 0, exactly for the rows i up to v's own; the XORs of those rows
// undo the table's differences. Indices of the other half stay negative and add nothing.
__attribute__((target("avx2"))) inline __m256i lookup32(const ByteTable& t, __m256i v)
{
    const __m256i high = _mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(0x80)));
    __m256i r = _mm256_setzero_si256();
    for (int i = 0; i < 8; ++i) {
        const __m256i step = _mm256_set1_epi8(static_cast<char>(16 * i));
        const __m256i lo = _mm256_load_si256(reinterpret_cast<const __m256i*>(t.rows[i]));
        const __m256i hi = _mm256_load_si256(reinterpret_cast<const __m256i*>(t.rows[8 + i]));
        r = _mm256_xor_si256(r, _mm256_shuffle_epi8(lo, _mm256_subs_epi8(v, step)));
        r = _mm256_xor_si256(r, _mm256_shuffle_epi8(hi, _mm256_subs_epi8(high, step)));
    }
    return r;
}

// pshufb masks between 48 bytes of pixels of 3 samples (three 16-byte loads: 16 pixels of bytes or
// 8 of words) and the three sample planes: gather[k][l] takes plane k's samples from load l,
// scatter[l][k] puts plane k's samples into load l. Each mask twice over, for the two lanes.
struct PlaneMasks {
    alignas(32) std::int8_t gather[3][3][32];
    alignas(32) std::int8_t scatter[3][3][32];
};

template <typename S>
constexpr PlaneMasks planeMasks()
{
    constexpr int size = sizeof(S);
    constexpr int perLoad = 16 / size;
    PlaneMasks m{};
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l)
            for (int b = 0; b < 32; ++b) {
                const int j = b % 16 / size;  // sample j of the plane, or of the load
                const int part = b % size;    // its byte
                const int in = 3 * j + k;     // where plane k's sample j lies
                m.gather[k][l][b] = static_cast<std::int8_t>(in / perLoad == l ? size * (in % perLoad) + part : -1);
                const int out = perLoad * l + j;  // which plane's sample lands in load l
                m.scatter[l][k][b] = static_cast<std::int8_t>(out % 3 == k ? size * (out / 3) + part : -1);
            }
    return m;
}

template <typename S>
constexpr PlaneMasks kPlaneMasks = planeMasks<S>();

__attribute__((target("avx2"))) inline __m256i mask2(const std::int8_t (&m)[32])
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
}

// The 96 bytes at p as three planes: lane 0 from the first 48 bytes, lane 1 from the next 48.
template <typename S>
__attribute__((target("avx2"))) inline void loadPlanes(const S* p, __m256i (&plane)[3])
{
    const PlaneMasks& pm = kPlaneMasks<S>;
    const auto* b = reinterpret_cast<const std::uint8_t*>(p);
    __m256i in[3];
    for (int l = 0; l < 3; ++l)
        in[l] = _mm256_inserti128_si256(_mm256_castsi128_si256(
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * l))),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 48 + 16 * l)), 1);
    for (int k = 0; k < 3; ++k)
        plane[k] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(in[0], mask2(pm.gather[k][0])),
                                                   _mm256_shuffle_epi8(in[1], mask2(pm.gather[k][1]))),
                                   _mm256_shuffle_epi8(in[2], mask2(pm.gather[k][2])));
}

template <typename S>
__attribute__((target("avx2"))) inline void storePlanes(S* p, const __m256i (&plane)[3])
{
    const PlaneMasks& pm = kPlaneMasks<S>;
    auto* b = reinterpret_cast<std::uint8_t*>(p);
    for (int l = 0; l < 3; ++l) {
        const __m256i o = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(plane[0], mask2(pm.scatter[l][0])),
                                                          _mm256_shuffle_epi8(plane[1], mask2(pm.scatter[l][1]))),
                                          _mm256_shuffle_epi8(plane[2], mask2(pm.scatter[l][2])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + 16 * l), _mm256_castsi256_si128(o));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + 48 + 16 * l), _mm256_extracti128_si256(o, 1));
    }
}

// 8-bit pixels of 3 samples with Q14 coefficients of 16 bits: pmaddwd takes a pair of samples a
// product, its 32-bit sums are exact (largestWeight), and the saturating packs clamp to 0..255.
struct ByteMix {
    ByteTable table[3];
    CoefficientPairs c;
    __m256i max;
};

__attribute__((target("avx2"))) void prepareByteMix(const ColorMix<std::uint8_t>& m, ByteMix& b)
{
    for (int k = 0; k < 3; ++k)
        buildByteTable(m.lut[k], m.max, b.table[k]);
    b.c = coefficientPairs(m.coef);
    b.max = _mm256_set1_epi8(static_cast<char>(m.max));
}

// 32 pixels at p: lane 0 holds pixels 0-15, lane 1 pixels 16-31, in every vector on the way.
__attribute__((target("avx2"))) inline void mixBytes32(const ByteMix& b, std::uint8_t* p)
{
    __m256i plane[3];
    loadPlanes(p, plane);
    // Pixels 0-7 and 8-15 of each lane in words.
    const __m256i zero = _mm256_setzero_si256();
    const SamplePairs lo = samplePairs(_mm256_unpacklo_epi8(plane[0], zero), _mm256_unpacklo_epi8(plane[1], zero),
                                       _mm256_unpacklo_epi8(plane[2], zero));
    const SamplePairs hi = samplePairs(_mm256_unpackhi_epi8(plane[0], zero), _mm256_unpackhi_epi8(plane[1], zero),
                                       _mm256_unpackhi_epi8(plane[2], zero));
    __m256i out[3];
    for (int k = 0; k < 3; ++k) {
        const __m256i q =
            _mm256_min_epu8(_mm256_packus_epi16(_mm256_packs_epi32(products(b.c, k, lo, 0), products(b.c, k, lo, 1)),
                                                _mm256_packs_epi32(products(b.c, k, hi, 0), products(b.c, k, hi, 1))),
                            b.max);
        out[k] = lookup32(b.table[k], q);
    }
    storePlanes(p, out);
}

// Rows of 8-bit pixels of 3 samples: 32 pixels at a time, the rest of a row by the rule.
__attribute__((target("avx2"))) void mixByteRowsAvx2(const ColorMix<std::uint8_t>& m, std::uint8_t* rows, int w, int h,
                                                     std::size_t stride)
{
    ByteMix b;
    prepareByteMix(m, b);
    const int whole = w / 32 * 32;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* px = rows + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < whole; x += 32)
            mixBytes32(b, px + 3 * x);
        if (whole < w)
            mixRowsScalar(m, px + 3 * whole, w - whole, 1, stride);
    }
}

// Wide pixels of 3 samples below 2^15 with Q14 coefficients of 16 bits: pmaddwd on sample pairs
// as at 8 bits, the clamp in 32-bit lanes, and a table read by a gather of the 32 bits at the
// index, whose low word is the entry (the gather skips the last entry, whose pair would end past
// the table, and takes it from the fill instead).
struct WordMix {
    CoefficientPairs c;
    const std::uint16_t* lut[3];
    __m256i last[3];  // each table's last entry
    __m256i max;
};

__attribute__((target("avx2"))) void prepareWordMix(const ColorMix<std::uint16_t>& m, WordMix& w)
{
    w.c = coefficientPairs(m.coef);
    for (int k = 0; k < 3; ++k) {
        w.lut[k] = m.lut[k];
        w.last[k] = _mm256_set1_epi32(m.lut[k] ? m.lut[k][m.max] : 0);
    }
    w.max = _mm256_set1_epi32(static_cast<std::int32_t>(m.max));
}

// Output sample k of four pixels a lane, clamped to 0..max and looked up, in 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i wordSample(const WordMix& w, int k, const SamplePairs& pairs, int g)
{
    const __m256i s = _mm256_min_epi32(_mm256_max_epi32(products(w.c, k, pairs, g), _mm256_setzero_si256()), w.max);
    if (!w.lut[k])
        return s;
    const __m256i inside = _mm256_cmpgt_epi32(w.max, s);
    const __m256i pair = _mm256_mask_i32gather_epi32(w.last[k], reinterpret_cast<const int*>(w.lut[k]), s, inside, 2);
    return _mm256_and_si256(pair, _mm256_set1_epi32(0xFFFF));
}

// 16 pixels at p: lane 0 holds pixels 0-7, lane 1 pixels 8-15.
__attribute__((target("avx2"))) inline void mixWords16(const WordMix& w, std::uint16_t* p)
{
    __m256i plane[3];
    loadPlanes(p, plane);
    const SamplePairs pairs = samplePairs(plane[0], plane[1], plane[2]);
    __m256i out[3];
    for (int k = 0; k < 3; ++k)
        out[k] = _mm256_packus_epi32(wordSample(w, k, pairs, 0), wordSample(w, k, pairs, 1));
    storePlanes(p, out);
}

__attribute__((target("avx2"))) void mixWordRowAvx2(const ColorMix<std::uint16_t>& m, const WordMix& wm,
                                                    std::uint16_t* px, int w)
{
    const int whole = w / 16 * 16;
    for (int x = 0; x < whole; x += 16)
        mixWords16(wm, px + 3 * x);
    if (whole < w)
        mixRowsScalar(m, px + 3 * whole, w - whole, 1, 0);
}

template <typename S>
bool mixRowsAvx2(const ColorMix<S>& m, S* rows, int w, int h, std::size_t stride);

// A wide sample reduced to 8 bits, as the wide image is.
inline std::uint8_t reduced(std::uint32_t v, int bitdepth)
{
    const int shift = bitdepth - 8;
    return static_cast<std::uint8_t>(shift >= 16 ? 0 : shift <= 0 ? v : v >> shift);
}

void reduceRows(const std::uint16_t* rows, int w, int h, std::size_t stride, int n, int bitdepth, std::uint8_t* out,
                std::size_t outStride)
{
    const int shift = std::clamp(bitdepth - 8, 0, 16);
    for (int y = 0; y < h; ++y) {
        const std::uint16_t* s = rows + stride * static_cast<std::size_t>(y);
        std::uint8_t* d = out + outStride * static_cast<std::size_t>(y);
        if (shift == 16)
            std::fill(d, d + w * n, 0);
        else
            for (int i = 0; i < w * n; ++i)
                d[i] = static_cast<std::uint8_t>(s[i] >> shift);
    }
}

void mixRowsReducedScalar(const ReducedMix& r, std::uint16_t* rows, int w, int h, std::size_t stride, std::uint8_t* out,
                          std::size_t outStride)
{
    mixRowsScalar(*r.mix, rows, w, h, stride);
    reduceRows(rows, w, h, stride, r.mix->channels, r.bitdepth, out, outStride);
}

// Output sample k of four pixels a lane, clamped to 0..max: the index into its reduced table.
__attribute__((target("avx2"))) inline __m256i reducedIndex(const WordMix& w, int k, const SamplePairs& pairs, int g)
{
    return _mm256_min_epi32(_mm256_max_epi32(products(w.c, k, pairs, g), _mm256_setzero_si256()), w.max);
}

// 32 pixels at p into 96 bytes at o: two sets of planes of 16 pixels (lane 0 pixels 0-7, lane 1
// pixels 8-15) give each channel's 32 table indices in order, and plain loads read the tables:
// here they cost less than gathers, and the bytes go straight into the pixels.
__attribute__((target("avx2"))) inline void mixWordsReduced32(const WordMix& w, const ReducedMix& r,
                                                              const std::uint16_t* p, std::uint8_t* __restrict o)
{
    __m256i first[3], second[3];
    loadPlanes(p, first);
    loadPlanes(p + 48, second);
    const SamplePairs a = samplePairs(first[0], first[1], first[2]);
    const SamplePairs b = samplePairs(second[0], second[1], second[2]);
    alignas(32) std::uint16_t index[3][32];
    for (int k = 0; k < 3; ++k) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(index[k]),
                           _mm256_packus_epi32(reducedIndex(w, k, a, 0), reducedIndex(w, k, a, 1)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(index[k] + 16),
                           _mm256_packus_epi32(reducedIndex(w, k, b, 0), reducedIndex(w, k, b, 1)));
    }
    const std::uint8_t* __restrict t0 = r.lut[0];
    const std::uint8_t* __restrict t1 = r.lut[1];
    const std::uint8_t* __restrict t2 = r.lut[2];
    for (int x = 0; x < 32; ++x) {
        o[3 * x] = t0[index[0][x]];
        o[3 * x + 1] = t1[index[1][x]];
        o[3 * x + 2] = t2[index[2][x]];
    }
}

bool mixRowsReducedAvx2(const ReducedMix& r, std::uint16_t* rows, int w, int h, std::size_t stride, std::uint8_t* out,
                        std::size_t outStride)
{
    const ColorMix<std::uint16_t>& m = *r.mix;
    if (!m.mix || m.channels != 3)
        return false;
    const std::int64_t weight = largestWeight(m);
    const bool pairs = coefficientsFitWords(m.coef);
    WordMix wm;
    if (pairs)
        prepareWordMix(m, wm);
    const int whole = w / 32 * 32;
    for (int y = 0; y < h; ++y) {
        std::uint16_t* px = rows + stride * static_cast<std::size_t>(y);
        std::uint8_t* o = out + outStride * static_cast<std::size_t>(y);
        const std::uint32_t top = largestSample(px, static_cast<std::size_t>(w) * 3);
        if (!pairs || weight * top > INT32_MAX || top > INT16_MAX) {
            mixRowsAvx2(m, px, w, 1, stride);
            reduceRows(px, w, 1, stride, 3, r.bitdepth, o, outStride);
            continue;
        }
        for (int x = 0; x < whole; x += 32)
            mixWordsReduced32(wm, r, px + 3 * x, o + 3 * x);
        if (whole < w)
            mixRowsReducedScalar(r, px + 3 * whole, w - whole, 1, stride, o + 3 * whole, outStride);
    }
    return true;
}

template <typename S>
bool mixRowsAvx2(const ColorMix<S>& m, S* rows, int w, int h, std::size_t stride)
{
    const int n = m.channels;
    if (!m.mix || (n != 3 && n != 4))
        return false;
    const std::int64_t weight = largestWeight(m);
    const bool pairs = n == 3 && coefficientsFitWords(m.coef);
    if constexpr (sizeof(S) == 1) {
        if (weight * 0xFF > INT32_MAX)
            return false;
        if (pairs && m.max <= 0xFF) {
            mixByteRowsAvx2(m, rows, w, h, stride);
            return true;
        }
    }
    WordMix wm;
    if constexpr (sizeof(S) == 2)
        if (pairs)
            prepareWordMix(m, wm);
    for (int y = 0; y < h; ++y) {
        S* px = rows + stride * static_cast<std::size_t>(y);
        if constexpr (sizeof(S) == 2) {
            // Wide rows go by their largest sample: a row whose sums could leave 32 bits takes the
            // rule, one below 2^15 the sample pairs.
            const std::uint32_t top = largestSample(px, static_cast<std::size_t>(w) * n);
            if (weight * top > INT32_MAX) {
                mixRowsScalar(m, px, w, 1, stride);
                continue;
            }
            if (pairs && top <= INT16_MAX) {
                mixWordRowAvx2(m, wm, px, w);
                continue;
            }
        }
        if (n == 3)
            mixRowAvx2<S, 3>(m, px, w);
        else
            mixRowAvx2<S, 4>(m, px, w);
    }
    return true;
}

// The 8-bit mix 64 pixels at a time with AVX-512's byte permutes: two two-source permutes
// separate the planes and join them again, and one table of 256 entries is two 128-entry
// permutes and a blend on the index's top bit. The products are the pairs' as at 256 bits.
#define HALVEC_TARGET_512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// Byte indices of the two permutes between 192 bytes of pixels and the three planes: plane k
// takes first[k] from loads 0 and 1 and, where rest[k] is set, second[k] from load 2; load l
// takes first from planes 0 and 1 and, where rest is set, second from plane 2.
struct PermuteIndices {
    alignas(64) std::uint8_t gatherFirst[3][64];
    alignas(64) std::uint8_t gatherSecond[3][64];
    std::uint64_t gatherRest[3];
    alignas(64) std::uint8_t scatterFirst[3][64];
    alignas(64) std::uint8_t scatterSecond[3][64];
    std::uint64_t scatterRest[3];
};

constexpr PermuteIndices permuteIndices()
{
    PermuteIndices x{};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 64; ++j) {
            const int in = 3 * j + k;  // plane k's byte j in the 192
            x.gatherFirst[k][j] = static_cast<std::uint8_t>(in < 128 ? in : 0);
            x.gatherSecond[k][j] = static_cast<std::uint8_t>(in < 128 ? 0 : in - 128);
            if (in >= 128)
                x.gatherRest[k] |= std::uint64_t{1} << j;
            const int out = 64 * k + j;  // byte j of load k
            const int plane = out % 3;
            x.scatterFirst[k][j] = static_cast<std::uint8_t>(plane < 2 ? 64 * plane + out / 3 : 0);
            x.scatterSecond[k][j] = static_cast<std::uint8_t>(plane == 2 ? out / 3 : 0);
            if (plane == 2)
                x.scatterRest[k] |= std::uint64_t{1} << j;
        }
    return x;
}

constexpr PermuteIndices kPermuteIndices = permuteIndices();

struct ByteMix512 {
    alignas(64) std::uint8_t table[3][256];  // entries past max stay 0, never looked up
    std::int32_t pair01[3];
    std::int32_t pair2[3];
};

void prepareByteMix512(const ColorMix<std::uint8_t>& m, ByteMix512& b)
{
    auto word = [](std::int32_t c) { return static_cast<std::uint32_t>(static_cast<std::uint16_t>(c)); };
    for (int k = 0; k < 3; ++k) {
        for (std::uint32_t v = 0; v < 256; ++v)
            b.table[k][v] = v > m.max ? 0 : m.lut[k] ? m.lut[k][v] : static_cast<std::uint8_t>(v);
        b.pair01[k] = static_cast<std::int32_t>(word(m.coef[3 * k]) | word(m.coef[3 * k + 1]) << 16);
        b.pair2[k] = static_cast<std::int32_t>(word(m.coef[3 * k + 2]));
    }
}

HALVEC_TARGET_512 inline __m512i load512(const std::uint8_t* p)
{
    return _mm512_load_si512(reinterpret_cast<const void*>(p));
}

// An output sample of four pixels a lane from (first, second) and (third, 0) word pairs.
HALVEC_TARGET_512 inline __m512i products512(__m512i pair01, __m512i pair2, __m512i ab, __m512i d)
{
    // The masked shift: the unmasked one trips a false warning of uninitialised use in GCC 12.
    return _mm512_maskz_srai_epi32(0xFFFF, _mm512_add_epi32(_mm512_madd_epi16(ab, pair01), _mm512_madd_epi16(d, pair2)),
                                   kQ14Shift);
}

HALVEC_TARGET_512 void mixByteRows512(const ColorMix<std::uint8_t>& m, std::uint8_t* rows, int w, int h,
                                      std::size_t stride)
{
    ByteMix512 b;
    prepareByteMix512(m, b);
    const PermuteIndices& x = kPermuteIndices;
    __m512i table[3][4], pair01[3], pair2[3];
    for (int k = 0; k < 3; ++k) {
        for (int q = 0; q < 4; ++q)
            table[k][q] = load512(b.table[k] + 64 * q);
        pair01[k] = _mm512_set1_epi32(b.pair01[k]);
        pair2[k] = _mm512_set1_epi32(b.pair2[k]);
    }
    const __m512i zero = _mm512_setzero_si512();
    const __m512i max = _mm512_set1_epi8(static_cast<char>(m.max));
    const int whole = w / 64 * 64;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* px = rows + stride * static_cast<std::size_t>(y);
        for (int x0 = 0; x0 < whole; x0 += 64) {
            std::uint8_t* p = px + 3 * x0;
            const __m512i in[3] = {_mm512_loadu_si512(p), _mm512_loadu_si512(p + 64), _mm512_loadu_si512(p + 128)};
            __m512i plane[3];
            for (int k = 0; k < 3; ++k)
                plane[k] = _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(in[0], load512(x.gatherFirst[k]),
                                                                                 in[1]),
                                                        x.gatherRest[k], load512(x.gatherSecond[k]), in[2]);
            // Words of pixels 0-7 and 8-15 of each lane, then their pairs.
            __m512i ab[4], d[4];
            for (int half = 0; half < 2; ++half) {
                const __m512i a = half ? _mm512_unpackhi_epi8(plane[0], zero) : _mm512_unpacklo_epi8(plane[0], zero);
                const __m512i bb = half ? _mm512_unpackhi_epi8(plane[1], zero) : _mm512_unpacklo_epi8(plane[1], zero);
                const __m512i dd = half ? _mm512_unpackhi_epi8(plane[2], zero) : _mm512_unpacklo_epi8(plane[2], zero);
                ab[2 * half] = _mm512_unpacklo_epi16(a, bb);
                ab[2 * half + 1] = _mm512_unpackhi_epi16(a, bb);
                d[2 * half] = _mm512_unpacklo_epi16(dd, zero);
                d[2 * half + 1] = _mm512_unpackhi_epi16(dd, zero);
            }
            __m512i out[3];
            for (int k = 0; k < 3; ++k) {
                const __m512i q = _mm512_min_epu8(
                    _mm512_packus_epi16(_mm512_packs_epi32(products512(pair01[k], pair2[k], ab[0], d[0]),
                                                           products512(pair01[k], pair2[k], ab[1], d[1])),
                                        _mm512_packs_epi32(products512(pair01[k], pair2[k], ab[2], d[2]),
                                                           products512(pair01[k], pair2[k], ab[3], d[3]))),
                    max);
                // Index bits 0-6 pick the entry of a 128-entry half, bit 7 the half.
                out[k] = _mm512_mask_blend_epi8(_mm512_movepi8_mask(q),
                                                _mm512_permutex2var_epi8(table[k][0], q, table[k][1]),
                                                _mm512_permutex2var_epi8(table[k][2], q, table[k][3]));
            }
            for (int l = 0; l < 3; ++l)
                _mm512_storeu_si512(
                    p + 64 * l,
                    _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(out[0], load512(x.scatterFirst[l]), out[1]),
                                                 x.scatterRest[l], load512(x.scatterSecond[l]), out[2]));
        }
        if (whole < w)
            mixRowsScalar(m, px + 3 * whole, w - whole, 1, stride);
    }
}

bool hasBytePermutes()
{
    static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    return has;
}

}  // namespace

namespace kernel_forms {

template <typename S>
bool mixRows(KernelForm f, const ColorMix<S>& m, S* rows, int w, int h, std::size_t stride)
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

bool mixBytes512(const ColorMix<std::uint8_t>& m, std::uint8_t* rows, int w, int h, std::size_t stride)
{
    if (!hasBytePermutes() || !m.mix || m.channels != 3 || m.max > 0xFF || !coefficientsFitWords(m.coef) ||
        largestWeight(m) * 0xFF > INT32_MAX)
        return false;
    if (rows && w > 0 && h > 0)
        mixByteRows512(m, rows, w, h, stride);
    return true;
}

bool mixRowsReduced(KernelForm f, const ReducedMix& r, std::uint16_t* rows, int w, int h, std::size_t stride,
                    std::uint8_t* out, std::size_t outStride)
{
    if (!rows || !out || w <= 0 || h <= 0)
        return true;
    switch (f) {
    case KernelForm::Scalar:
        mixRowsReducedScalar(r, rows, w, h, stride, out, outStride);
        return true;
    case KernelForm::Avx2:
        return mixRowsReducedAvx2(r, rows, w, h, stride, out, outStride);
    default:
        return false;
    }
}

template bool mixRows<std::uint8_t>(KernelForm, const ColorMix<std::uint8_t>&, std::uint8_t*, int, int, std::size_t);
template bool mixRows<std::uint16_t>(KernelForm, const ColorMix<std::uint16_t>&, std::uint16_t*, int, int, std::size_t);

}  // namespace kernel_forms

template <typename S>
void MixRows(const ColorMix<S>& m, S* rows, int w, int h, std::size_t stride, bool useSimd)
{
    const KernelForm f = bestKernelForm(useSimd);
    if constexpr (sizeof(S) == 1)
        if (f == KernelForm::Avx2 && kernel_forms::mixBytes512(m, rows, w, h, stride))
            return;
    if (f == KernelForm::Avx2 && kernel_forms::mixRows(f, m, rows, w, h, stride))
        return;
    kernel_forms::mixRows(KernelForm::Scalar, m, rows, w, h, stride);
}

std::size_t ReducedMixBytes(const ColorMix<std::uint16_t>& m) { return 3 * (static_cast<std::size_t>(m.max) + 1); }

void PrepareReducedMix(const ColorMix<std::uint16_t>& m, int bitdepth, std::uint8_t* store, ReducedMix& r)
{
    r.mix = &m;
    r.bitdepth = bitdepth;
    const std::size_t entries = static_cast<std::size_t>(m.max) + 1;
    for (int k = 0; k < 3; ++k) {
        std::uint8_t* t = store + k * entries;
        for (std::uint32_t v = 0; v <= m.max; ++v)
            t[v] = reduced(tableOf(m, k, v), bitdepth);
        r.lut[k] = t;
    }
}

void MixRowsReduced(const ReducedMix& r, std::uint16_t* rows, int w, int h, std::size_t stride, std::uint8_t* out,
                    std::size_t outStride, bool useSimd)
{
    const KernelForm f = bestKernelForm(useSimd);
    if (f == KernelForm::Avx2 && kernel_forms::mixRowsReduced(f, r, rows, w, h, stride, out, outStride))
        return;
    if (useSimd) {
        // The mix in its own best form, then the reduction.
        MixRows(*r.mix, rows, w, h, stride, true);
        reduceRows(rows, w, h, stride, r.mix->channels, r.bitdepth, out, outStride);
        return;
    }
    kernel_forms::mixRowsReduced(KernelForm::Scalar, r, rows, w, h, stride, out, outStride);
}

template void MixRows<std::uint8_t>(const ColorMix<std::uint8_t>&, std::uint8_t*, int, int, std::size_t, bool);
template void MixRows<std::uint16_t>(const ColorMix<std::uint16_t>&, std::uint16_t*, int, int, std::size_t, bool);

}  // namespace halvec
