#pragma once
// Building blocks of the vector forms of the row-wise demosaic methods. A row's samples are split
// into even and odd columns, so that every neighbour of a site is a unit-stride offset in one of
// the half rows; the kernels then work on 8 sites at once in 32-bit lanes (GCC vector types: one
// 256-bit register in the AVX2 form, two 128-bit registers in the SSE form), and the results are
// interleaved back into the output's pixel layout. Everything here is inlined into the per-form
// functions, which carry the target attribute.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include <immintrin.h>

#include "imaging/bayer_order.h"
#include "imaging/demosaic_job.h"

#define HALVEC_INLINE inline __attribute__((always_inline))
#define HALVEC_INLINE_LAMBDA __attribute__((always_inline))

namespace halvec::rows {

inline constexpr int kLanes = 8;
// Half-row slack on both sides: kernels read up to two cells left and a full vector past the end.
inline constexpr int kPad = 16;

typedef std::int32_t VInt __attribute__((vector_size(32)));
typedef float VFloat __attribute__((vector_size(32)));
typedef std::uint8_t VU8 __attribute__((vector_size(8)));
typedef std::uint16_t VU16 __attribute__((vector_size(16)));

template <typename T>
HALVEC_INLINE VInt load(const T* p)
{
    if constexpr (sizeof(T) == 1) {
        // Through 16-bit lanes: gcc widens 8 to 16 and 16 to 32 bits in vector registers, but
        // takes 8 to 32 bits apart lane by lane.
        VU8 v;
        std::memcpy(&v, p, sizeof v);
        return __builtin_convertvector(__builtin_convertvector(v, VU16), VInt);
    } else {
        VU16 v;
        std::memcpy(&v, p, sizeof v);
        return __builtin_convertvector(v, VInt);
    }
}

typedef std::uint8_t VB32 __attribute__((vector_size(32)));
typedef std::uint16_t VW16 __attribute__((vector_size(32)));

// Narrowing by a byte shuffle of the low parts (values are in range): the compiler's own
// narrowing conversion goes through scalar registers.
template <typename T>
HALVEC_INLINE void store(T* p, VInt v)
{
    if constexpr (sizeof(T) == 1) {
        const VB32 b = reinterpret_cast<VB32>(v);
        const auto n = __builtin_shufflevector(b, b, 0, 4, 8, 12, 16, 20, 24, 28);
        std::memcpy(p, &n, 8);
    } else {
        const VW16 w = reinterpret_cast<VW16>(v);
        const auto n = __builtin_shufflevector(w, w, 0, 2, 4, 6, 8, 10, 12, 14);
        std::memcpy(p, &n, 16);
    }
}

HALVEC_INLINE VInt vabs(VInt v) { return v < 0 ? -v : v; }
HALVEC_INLINE VInt vmin(VInt a, VInt b) { return a < b ? a : b; }
HALVEC_INLINE VInt vmax(VInt a, VInt b) { return a > b ? a : b; }
HALVEC_INLINE VInt vclamp(VInt v, VInt hi) { return vmin(vmax(v, VInt{}), hi); }
HALVEC_INLINE VInt splat(int v) { return VInt{} + v; }

// Quotient truncated toward zero. Exact in single precision: |a| < 2^24 and |a / n| < 2^17, so the
// rounded quotient never crosses an integer that the true quotient does not reach.
HALVEC_INLINE VInt vdivTrunc(VInt a, VInt n)
{
    const VFloat q = __builtin_convertvector(a, VFloat) / __builtin_convertvector(n, VFloat);
    return __builtin_convertvector(q, VInt);
}

// The same helpers on plain integers, so that one formula serves the scalar rule and the vectors.
HALVEC_INLINE int vabs(int v) { return v < 0 ? -v : v; }
HALVEC_INLINE int vmin(int a, int b) { return a < b ? a : b; }
HALVEC_INLINE int vmax(int a, int b) { return a > b ? a : b; }
HALVEC_INLINE int vclamp(int v, int hi) { return vmin(vmax(v, 0), hi); }
HALVEC_INLINE int vdivTrunc(int a, int n) { return a / n; }
// x where the mask holds (all ones / true), else 0; and the mask as a count of 1.
HALVEC_INLINE int vwhere(bool m, int x) { return m ? x : 0; }
HALVEC_INLINE VInt vwhere(VInt m, VInt x) { return m & x; }
HALVEC_INLINE int vone(bool m) { return m ? 1 : 0; }
HALVEC_INLINE VInt vone(VInt m) { return -m; }

// Even and odd columns of the rows around the current one, kept in a ring so that each mosaic row
// is split once per stripe. The ring lives in the caller's storage (kept per thread), so a stripe
// allocates nothing once the storage has grown to the frame's width.
template <typename T>
class HalfRows {
public:
    HalfRows(std::vector<T>& storage, std::vector<int>& tags, int width, int radius)
        : width_(width), half_((width + 1) / 2 + 2 * kPad), slots_(2 * radius + 2)
    {
        storage.assign(static_cast<std::size_t>(half_) * 2 * slots_, T{0});
        base_ = storage.data();
        tags.assign(slots_, -1);
        tags_ = tags.data();
    }

    // Half row q (0 even columns, 1 odd) of mosaic row y: element j is column 2j + q.
    HALVEC_INLINE const T* get(const DemosaicJob& job, int y, int q)
    {
        const int slot = y % slots_;
        T* e = base_ + static_cast<std::size_t>(half_) * 2 * slot + kPad;
        T* o = e + half_;
        if (tags_[slot] != y) {
            const T* __restrict src = static_cast<const T*>(job.raw) + static_cast<std::size_t>(y) * width_;
            T* __restrict ee = e;
            T* __restrict oo = o;
            const int pairs = width_ / 2;
            for (int j = 0; j < pairs; ++j) {
                ee[j] = src[2 * j];
                oo[j] = src[2 * j + 1];
            }
            if (width_ & 1)
                ee[pairs] = src[width_ - 1];
            tags_[slot] = y;
        }
        return q ? o : e;
    }

private:
    int width_;
    int half_;
    int slots_;
    T* base_ = nullptr;
    int* tags_ = nullptr;
};

// Writes interior pixels x in [2, width - 3] of one output row from per-parity channel planes:
// plane[q][c][j] is channel c of column 2j + q. full is scratch of width + 2 kPad per channel.
template <typename T>
HALVEC_INLINE void writeRow(const DemosaicJob& job, int y, const T* const plane[2][3], T* full)
{
    const int w = job.width;
    const int jLast = (w - 3) / 2;
    T* f[3];
    for (int c = 0; c < 3; ++c) {
        T* __restrict fc = full + static_cast<std::size_t>(c) * (w + 2 * kPad);
        const T* __restrict e = plane[0][c];
        const T* __restrict o = plane[1][c];
        for (int j = 1; j <= jLast; ++j) {
            fc[2 * j] = e[j];
            fc[2 * j + 1] = o[j];
        }
        f[c] = fc;
    }
    T* __restrict out = demosaicOutPixel<T>(job, 0, y);
    const T* __restrict f0 = f[0];
    const T* __restrict f1 = f[1];
    const T* __restrict f2 = f[2];
    const int xEnd = w - 2;
    if (job.outChannels == 3) {
        for (int x = 2; x < xEnd; ++x) {
            out[3 * x] = f0[x];
            out[3 * x + 1] = f1[x];
            out[3 * x + 2] = f2[x];
        }
    } else {
        const int n = job.outChannels;
        for (int x = 2; x < xEnd; ++x) {
            out[n * x] = f0[x];
            out[n * x + 1] = f1[x];
            out[n * x + 2] = f2[x];
        }
    }
}

// Fused row kernels work on whole rows in 16-bit lanes: 8-bit samples widened in place, 16-bit
// samples as they are, and the three channel planes interleaved into the output pixels by byte
// shuffles. Sse and Avx2 give the same operations on 128-bit and 256-bit registers; their members
// carry the target attribute and are inlined into the per-form entry points.
//
// clang checks the passing of 256-bit vectors between functions of different targets before it
// inlines, so it refuses the generic row kernels that hand registers to and from Avx2Ops members
// (sqrt, which updates in place, is fine). Its builds run those kernels in their 128-bit form.
#if defined(__clang__)
#define HALVEC_ROWS_AVX2 0
#else
#define HALVEC_ROWS_AVX2 1
#endif

typedef std::int16_t W16x8 __attribute__((vector_size(16)));
typedef double D4 __attribute__((vector_size(32)));
typedef std::int16_t W16x16 __attribute__((vector_size(32)));

// Byte shuffle masks of the planar-to-packed interleave of one 16-byte register lane: chunk t of the
// 48 output bytes takes from channel plane ch the byte its pixel holds, or nothing (0x80).
// wordSamples: the lane holds 8 16-bit samples (else 16 bytes). Each mask stands twice, once for
// each lane of a 256-bit register, so the 256-bit shuffles read it from memory as it is.
struct InterleaveMasks {
    alignas(32) std::uint8_t m[3][3][32];  // [chunk][channel][byte]
};
constexpr InterleaveMasks interleaveMasks(bool wordSamples)
{
    InterleaveMasks r{};
    const int size = wordSamples ? 2 : 1;
    for (int t = 0; t < 3; ++t)
        for (int ch = 0; ch < 3; ++ch)
            for (int k = 0; k < 16; ++k) {
                const int sample = (16 * t + k) / size;  // sample index in the packed output
                const int pixel = sample / 3;
                const bool mine = sample % 3 == ch;
                r.m[t][ch][k] = r.m[t][ch][k + 16] = static_cast<std::uint8_t>(mine ? pixel * size + k % size : 0x80);
            }
    return r;
}
inline constexpr InterleaveMasks kInterleave8 = interleaveMasks(false);
inline constexpr InterleaveMasks kInterleave16 = interleaveMasks(true);

#define HALVEC_SSE_FN static inline __attribute__((target("sse4.1")))
#define HALVEC_AVX2_FN static inline __attribute__((target("avx2")))

struct SseOps {
    using W = W16x8;  // 8 lanes
    static constexpr int kLanes = 8;
    HALVEC_SSE_FN W load(const void* p) { return reinterpret_cast<W>(_mm_loadu_si128(static_cast<const __m128i*>(p))); }
    // Bytes p[0 .. 2 kLanes) as two registers of 16-bit lanes, in order: lo holds bytes 0..7.
    HALVEC_SSE_FN void widen(const std::uint8_t* p, W& lo, W& hi)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        lo = reinterpret_cast<W>(_mm_unpacklo_epi8(v, _mm_setzero_si128()));
        hi = reinterpret_cast<W>(_mm_unpackhi_epi8(v, _mm_setzero_si128()));
    }
    // The inverse of widen (values 0..255).
    HALVEC_SSE_FN __m128i narrow(W lo, W hi)
    {
        return _mm_packus_epi16(reinterpret_cast<__m128i>(lo), reinterpret_cast<__m128i>(hi));
    }
    HALVEC_SSE_FN W mulhiU(W a, W b)
    {
        return reinterpret_cast<W>(_mm_mulhi_epu16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
    }
    HALVEC_SSE_FN void sqrt(D4& v)
    {
        __m128d h[2];
        std::memcpy(h, &v, sizeof v);
        h[0] = _mm_sqrt_pd(h[0]);
        h[1] = _mm_sqrt_pd(h[1]);
        std::memcpy(&v, h, sizeof v);
    }
    HALVEC_SSE_FN W sign(W a, W s)
    {
        return reinterpret_cast<W>(_mm_sign_epi16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(s)));
    }
    // Word lookup: each lane's byte indices (2k, 2k + 1 in its low and high byte) pick word k of table.
    HALVEC_SSE_FN W lookupWords(const std::uint16_t* table, W idx)
    {
        return reinterpret_cast<W>(
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)), reinterpret_cast<__m128i>(idx)));
    }
    HALVEC_SSE_FN __m128i shuffle(__m128i v, const std::uint8_t* mask)
    {
        return _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask)));
    }
    HALVEC_SSE_FN void interleave3(void* out, __m128i c0, __m128i c1, __m128i c2, const InterleaveMasks& m)
    {
        auto* o = static_cast<__m128i*>(out);
        for (int t = 0; t < 3; ++t)
            _mm_storeu_si128(o + t, _mm_or_si128(_mm_or_si128(shuffle(c0, m.m[t][0]), shuffle(c1, m.m[t][1])),
                                                 shuffle(c2, m.m[t][2])));
    }
    // 16 pixels of 8-bit planes into 3-byte pixels.
    HALVEC_SSE_FN void store3x8(std::uint8_t* out, __m128i c0, __m128i c1, __m128i c2)
    {
        interleave3(out, c0, c1, c2, kInterleave8);
    }
    // 8 pixels of 16-bit planes into 3-sample pixels.
    HALVEC_SSE_FN void store3x16(std::uint16_t* out, W c0, W c1, W c2)
    {
        interleave3(out, reinterpret_cast<__m128i>(c0), reinterpret_cast<__m128i>(c1), reinterpret_cast<__m128i>(c2),
                    kInterleave16);
    }
    HALVEC_SSE_FN void keepFourth(__m128i* o, __m128i v, __m128i keep)
    {
        _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(o), keep), v));
    }
    // 16 pixels into 4-byte pixels; the fourth byte keeps its value.
    HALVEC_SSE_FN void store4x8(std::uint8_t* out, __m128i c0, __m128i c1, __m128i c2)
    {
        const __m128i z = _mm_setzero_si128();
        const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        const __m128i a = _mm_unpacklo_epi8(c0, c1), b = _mm_unpackhi_epi8(c0, c1);
        const __m128i c = _mm_unpacklo_epi8(c2, z), d = _mm_unpackhi_epi8(c2, z);
        auto* o = reinterpret_cast<__m128i*>(out);
        keepFourth(o, _mm_unpacklo_epi16(a, c), keep);
        keepFourth(o + 1, _mm_unpackhi_epi16(a, c), keep);
        keepFourth(o + 2, _mm_unpacklo_epi16(b, d), keep);
        keepFourth(o + 3, _mm_unpackhi_epi16(b, d), keep);
    }
    // 8 pixels into 4-sample pixels; the fourth sample keeps its value.
    HALVEC_SSE_FN void store4x16(std::uint16_t* out, W w0, W w1, W w2)
    {
        const __m128i c0 = reinterpret_cast<__m128i>(w0), c1 = reinterpret_cast<__m128i>(w1);
        const __m128i c2 = reinterpret_cast<__m128i>(w2), z = _mm_setzero_si128();
        const __m128i keep = _mm_set1_epi64x(static_cast<long long>(0xFFFF000000000000ull));
        const __m128i a = _mm_unpacklo_epi16(c0, c1), b = _mm_unpackhi_epi16(c0, c1);
        const __m128i c = _mm_unpacklo_epi16(c2, z), d = _mm_unpackhi_epi16(c2, z);
        auto* o = reinterpret_cast<__m128i*>(out);
        keepFourth(o, _mm_unpacklo_epi32(a, c), keep);
        keepFourth(o + 1, _mm_unpackhi_epi32(a, c), keep);
        keepFourth(o + 2, _mm_unpacklo_epi32(b, d), keep);
        keepFourth(o + 3, _mm_unpackhi_epi32(b, d), keep);
    }
};

struct Avx2Ops {
    using W = W16x16;  // 16 lanes
    static constexpr int kLanes = 16;
    HALVEC_AVX2_FN W load(const void* p)
    {
        return reinterpret_cast<W>(_mm256_loadu_si256(static_cast<const __m256i*>(p)));
    }
    // Bytes p[0 .. 32) as two registers of 16-bit lanes. The unpack works within 128-bit lanes (lo
    // holds bytes 0..7 and 16..23), and narrow undoes exactly that, so element i of lo and hi still
    // has the parity of its byte.
    HALVEC_AVX2_FN void widen(const std::uint8_t* p, W& lo, W& hi)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        lo = reinterpret_cast<W>(_mm256_unpacklo_epi8(v, _mm256_setzero_si256()));
        hi = reinterpret_cast<W>(_mm256_unpackhi_epi8(v, _mm256_setzero_si256()));
    }
    HALVEC_AVX2_FN __m256i narrow(W lo, W hi)
    {
        return _mm256_packus_epi16(reinterpret_cast<__m256i>(lo), reinterpret_cast<__m256i>(hi));
    }
    HALVEC_AVX2_FN W mulhiU(W a, W b)
    {
        return reinterpret_cast<W>(_mm256_mulhi_epu16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
    }
    HALVEC_AVX2_FN void sqrt(D4& v) { v = reinterpret_cast<D4>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(v))); }
    HALVEC_AVX2_FN W sign(W a, W s)
    {
        return reinterpret_cast<W>(_mm256_sign_epi16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(s)));
    }
    HALVEC_AVX2_FN W lookupWords(const std::uint16_t* table, W idx)
    {
        const __m256i t = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
        return reinterpret_cast<W>(_mm256_shuffle_epi8(t, reinterpret_cast<__m256i>(idx)));
    }
    // mask: 32 bytes, the same 16 for both lanes.
    HALVEC_AVX2_FN __m256i shuffle(__m256i v, const std::uint8_t* mask)
    {
        return _mm256_shuffle_epi8(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(mask)));
    }
    // Each 128-bit lane interleaves its own pixels into three chunks; the chunks are then stored in
    // pixel order (low lane's three, then the high lane's).
    HALVEC_AVX2_FN void interleave3(void* out, __m256i c0, __m256i c1, __m256i c2, const InterleaveMasks& m)
    {
        __m256i r[3];
        for (int t = 0; t < 3; ++t)
            r[t] = _mm256_or_si256(_mm256_or_si256(shuffle(c0, m.m[t][0]), shuffle(c1, m.m[t][1])),
                                   shuffle(c2, m.m[t][2]));
        auto* o = static_cast<__m256i*>(out);
        _mm256_storeu_si256(o, _mm256_permute2x128_si256(r[0], r[1], 0x20));
        _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(r[2], r[0], 0x30));
        _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(r[1], r[2], 0x31));
    }
    // 32 pixels of 8-bit planes into 3-byte pixels.
    HALVEC_AVX2_FN void store3x8(std::uint8_t* out, __m256i c0, __m256i c1, __m256i c2)
    {
        interleave3(out, c0, c1, c2, kInterleave8);
    }
    // 16 pixels of 16-bit planes into 3-sample pixels.
    HALVEC_AVX2_FN void store3x16(std::uint16_t* out, W c0, W c1, W c2)
    {
        interleave3(out, reinterpret_cast<__m256i>(c0), reinterpret_cast<__m256i>(c1), reinterpret_cast<__m256i>(c2),
                    kInterleave16);
    }
    HALVEC_AVX2_FN void keepFourth(__m256i* o, __m256i v, __m256i keep)
    {
        _mm256_storeu_si256(o, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(o), keep), v));
    }
    // Four registers of pixels whose low lanes hold the first half and high lanes the second half.
    HALVEC_AVX2_FN void store4(void* out, __m256i p0, __m256i p1, __m256i p2, __m256i p3, __m256i keep)
    {
        auto* o = static_cast<__m256i*>(out);
        keepFourth(o, _mm256_permute2x128_si256(p0, p1, 0x20), keep);
        keepFourth(o + 1, _mm256_permute2x128_si256(p2, p3, 0x20), keep);
        keepFourth(o + 2, _mm256_permute2x128_si256(p0, p1, 0x31), keep);
        keepFourth(o + 3, _mm256_permute2x128_si256(p2, p3, 0x31), keep);
    }
    // 32 pixels into 4-byte pixels; the fourth byte keeps its value.
    HALVEC_AVX2_FN void store4x8(std::uint8_t* out, __m256i c0, __m256i c1, __m256i c2)
    {
        const __m256i z = _mm256_setzero_si256();
        const __m256i a = _mm256_unpacklo_epi8(c0, c1), b = _mm256_unpackhi_epi8(c0, c1);
        const __m256i c = _mm256_unpacklo_epi8(c2, z), d = _mm256_unpackhi_epi8(c2, z);
        store4(out, _mm256_unpacklo_epi16(a, c), _mm256_unpackhi_epi16(a, c), _mm256_unpacklo_epi16(b, d),
               _mm256_unpackhi_epi16(b, d), _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
    }
    // 16 pixels into 4-sample pixels; the fourth sample keeps its value.
    HALVEC_AVX2_FN void store4x16(std::uint16_t* out, W w0, W w1, W w2)
    {
        const __m256i c0 = reinterpret_cast<__m256i>(w0), c1 = reinterpret_cast<__m256i>(w1);
        const __m256i c2 = reinterpret_cast<__m256i>(w2), z = _mm256_setzero_si256();
        const __m256i a = _mm256_unpacklo_epi16(c0, c1), b = _mm256_unpackhi_epi16(c0, c1);
        const __m256i c = _mm256_unpacklo_epi16(c2, z), d = _mm256_unpackhi_epi16(c2, z);
        store4(out, _mm256_unpacklo_epi32(a, c), _mm256_unpackhi_epi32(a, c), _mm256_unpacklo_epi32(b, d),
               _mm256_unpackhi_epi32(b, d), _mm256_set1_epi64x(static_cast<long long>(0xFFFF000000000000ull)));
    }
};

#undef HALVEC_SSE_FN
#undef HALVEC_AVX2_FN

// Lanes of a row register that hold even columns (the register starts at an even column).
template <typename W>
HALVEC_INLINE W evenLanes()
{
    W m{};
    for (int i = 0; i < static_cast<int>(sizeof(W) / 2); i += 2)
        m[i] = -1;
    return m;
}
template <typename W>
HALVEC_INLINE W select(W mask, W a, W b)
{
    return (a & mask) | (b & ~mask);
}

typedef std::uint16_t U16x8 __attribute__((vector_size(16)));
typedef std::uint16_t U16x16 __attribute__((vector_size(32)));

// Logical right shift of 16-bit lanes.
template <int K, typename W>
HALVEC_INLINE W srl(W a)
{
    using U = std::conditional_t<sizeof(W) == 16, U16x8, U16x16>;
    return reinterpret_cast<W>(reinterpret_cast<U>(a) >> K);
}

// Floor of (a + b) / 2 and of (a + b + c + d) / 4 for full-range unsigned 16-bit samples, without
// the carry out of 16 bits: a + b = 2 halfSum + (a ^ b) & 1, and the quarter gains one when both
// pairs and the halves each drop a one.
// The lanes hold the samples' bits; the sums are taken unsigned, where they cannot overflow.
template <typename W>
using UnsignedOf = std::conditional_t<sizeof(W) == 16, U16x8, U16x16>;
template <typename W>
HALVEC_INLINE W halfSum(W a, W b)
{
    const UnsignedOf<W> ua = reinterpret_cast<UnsignedOf<W>>(a), ub = reinterpret_cast<UnsignedOf<W>>(b);
    return reinterpret_cast<W>((ua & ub) + ((ua ^ ub) >> 1));
}
template <typename W>
HALVEC_INLINE W quarterSum(W a, W b, W c, W d)
{
    using U = UnsignedOf<W>;
    const W h1 = halfSum(a, b), h2 = halfSum(c, d);
    const U carry = reinterpret_cast<U>((h1 ^ h2) & (a ^ b) & (c ^ d)) & 1;
    return reinterpret_cast<W>(reinterpret_cast<U>(halfSum(h1, h2)) + carry);
}

// The scalar helpers on 16-bit lanes, for kernels whose values stay within +-2^14 (8-bit samples).
template <typename W>
concept Lanes16 = std::is_same_v<W, W16x8> || std::is_same_v<W, W16x16>;

template <Lanes16 W>
HALVEC_INLINE W vabs(W v)
{
    return v < 0 ? -v : v;
}
template <Lanes16 W>
HALVEC_INLINE W vmin(W a, W b)
{
    return a < b ? a : b;
}
template <Lanes16 W>
HALVEC_INLINE W vmax(W a, W b)
{
    return a > b ? a : b;
}
template <Lanes16 W>
HALVEC_INLINE W vclamp(W v, W hi)
{
    return vmin(vmax(v, W{}), hi);
}
template <Lanes16 W>
HALVEC_INLINE W vwhere(W m, W x)
{
    return m & x;
}
template <Lanes16 W>
HALVEC_INLINE W vone(W m)
{
    return -m;
}

// ceil(2^15 / n) for n = 1..8: floor(2|a| x magic / 2^16) is floor(|a| / n) for every |a| < 5466.
inline constexpr std::uint16_t kDivMagic[8] = {32768, 16384, 10923, 8192, 6554, 5462, 4682, 4096};

// a / n truncated toward zero, |a| <= 4095 and n in 1..8 in every lane.
template <class Ops, typename W>
HALVEC_INLINE W divSmall(W a, W n)
{
    const W idx = (n - 1) * 0x0202 + 0x0100;
    const W magic = Ops::lookupWords(kDivMagic, idx);
    const W m = vabs(a);
    return Ops::sign(Ops::mulhiU(m + m, magic), a);
}
HALVEC_INLINE W16x8 vdivTrunc(W16x8 a, W16x8 n) { return divSmall<SseOps>(a, n); }
HALVEC_INLINE W16x16 vdivTrunc(W16x16 a, W16x16 n) { return divSmall<Avx2Ops>(a, n); }

}  // namespace halvec::rows
