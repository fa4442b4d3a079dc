/*
 * Per-sample image kernels in up to three forms, scalar, 128-bit and AVX2, which give the same
 * values for the same input. The functions outside kernel_forms choose a form from the CPU flags,
 * or take the one in their name; kernel_forms works out lengths and row padding and picks the
 * matching row function through byForm. Some in-place kernels go through vectorRun, which aligns
 * on the frame itself; the rest use unaligned loads and finish the tail with their scalar form. A
 * function that returns false has written nothing, and the caller has to do the work another way.
 */
#include "imaging/vector_kernels.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "runtime/globals.h"

// Each attribute lets a single function use an instruction set whatever the file as a whole is
// built for, so such a function may run only after the CPU is known to support it.
#define HV_AVX2 __attribute__((target("avx2")))
#define HV_SSE41 __attribute__((target("sse4.1")))
#define HV_SSSE3 __attribute__((target("ssse3")))
// Forced inlining puts the shared loops into each kernel, where they are compiled with that
// kernel's instruction set.
#define HV_INLINE inline __attribute__((always_inline))

namespace halvec {

namespace {

// Row lengths in samples, rounded up so that a row takes a multiple of 4 bytes: 13 samples become
// 16 at 8 bits and 14 at 16 bits. The unsharp combine walks whole padded rows, so these have to
// describe the layout its buffers were made with.
std::size_t row8(int w, int n) { return (static_cast<std::size_t>(w) * n + 3) & ~std::size_t{3}; }
std::size_t row16(int w, int n) { return (static_cast<std::size_t>(w) * n + 1) & ~std::size_t{1}; }
// Largest sample of a depth: 12 gives 0xFFFF >> 4 = 4095. The two outer cases keep the shift
// within 1 to 15.
std::uint16_t max16(int bitdepth)
{
    return static_cast<std::uint16_t>(bitdepth >= 16 ? 0xFFFF : (bitdepth <= 0 ? 0 : 0xFFFF >> (16 - bitdepth)));
}

// Samples before the first address aligned to `align` bytes, capped at len.
template <typename T>
std::size_t headTo(const T* p, std::size_t len, std::size_t align)
{
    // align is a power of two, so the mask gives the distance past the last aligned address. For
    // 16-bit samples 6 bytes past a 16-byte boundary, head is (16 - 6) / 2 = 5.
    const std::size_t mis = reinterpret_cast<std::uintptr_t>(p) & (align - 1);
    std::size_t head = mis ? (align - mis) / sizeof(T) : 0;
    if ((align - mis) % sizeof(T))
        head = len;  // never reaches an aligned sample address: all scalar
    return head < len ? head : len;
}

// Calls run(p, len) for every row of a padded image, or once when rows have no padding.
template <typename T, typename Run>
void eachRow(T* image, std::size_t rowLen, std::size_t stride, int h, Run run)
{
    // Without padding the rows form one long run, which has a single head and tail instead of one
    // for each row. With padding, the samples between rows are not touched.
    if (rowLen == stride) {
        run(image, rowLen * static_cast<std::size_t>(h));
        return;
    }
    for (int y = 0; y < h; ++y)
        run(image + stride * static_cast<std::size_t>(y), rowLen);
}

// The function of form f among a kernel's three forms.
template <typename Fn>
Fn byForm(KernelForm f, Fn scalar, Fn sse, Fn avx)
{
    return f == KernelForm::Avx2 ? avx : f == KernelForm::Sse ? sse : scalar;
}

// In-place kernels. A rule gives the new value of sample i from its value; a run in vectors of V
// takes the samples before the first aligned vector and after the last whole one by the rule, and
// each aligned vector between by op(vector, index of its first sample), which updates the vector in
// place: a 256-bit vector handed by value between a function built for AVX2 and one that is not
// changes the calling convention, which clang refuses.
template <typename T, typename Rule>
HV_INLINE void ruleRun(T* p, std::size_t from, std::size_t to, Rule rule)
{
    // The rule gets the index counted from p, not from the start of this run, since the dark-frame
    // rule uses it to find its partner sample.
    for (std::size_t i = from; i < to; ++i)
        p[i] = rule(p[i], i);
}

template <typename V, typename T, typename Rule, typename Op>
HV_INLINE void vectorRun(T* p, std::size_t len, Rule rule, Op op)
{
    constexpr std::size_t kLanes = sizeof(V) / sizeof(T);
    // For 100 bytes starting 10 bytes past a 16-byte boundary, the head takes 6, five vectors take
    // 80 and the tail takes 14.
    std::size_t i = headTo(p, len, sizeof(V));
    ruleRun(p, 0, i, rule);
    // The dereference is an aligned access, which can fault on other addresses; after headTo, i is
    // either at an aligned address or already equal to len.
    for (; i + kLanes <= len; i += kLanes)
        op(*reinterpret_cast<V*>(p + i), i);
    ruleRun(p, i, len, rule);
}

// ---- negative ----------------------------------------------------------------------------------

auto negate8()
{
    // 255 - x flips all eight bits (10 becomes 245), which is why the vector forms can use an
    // exclusive or with all ones.
    return [](std::uint8_t x, std::size_t) { return static_cast<std::uint8_t>(255 - x); };
}
auto negate16(std::uint16_t m)
{
    // Samples are expected to be within m. One above it wraps modulo 65536, and the vector
    // subtraction wraps in the same way.
    return [m](std::uint16_t x, std::size_t) { return static_cast<std::uint16_t>(m - x); };
}

void neg8Scalar(std::uint8_t* p, std::size_t len) { ruleRun(p, 0, len, negate8()); }

void neg8Sse(std::uint8_t* p, std::size_t len)
{
    const __m128i ones = _mm_set1_epi8(-1);
    vectorRun<__m128i>(p, len, negate8(), [&](__m128i& x, std::size_t) { x = _mm_xor_si128(x, ones); });
}

HV_AVX2 void neg8Avx(std::uint8_t* p, std::size_t len)
{
    const __m256i ones = _mm256_set1_epi8(-1);
    // The lambda is a function of its own, so it repeats HV_AVX2 to be allowed the intrinsics.
    vectorRun<__m256i>(p, len, negate8(), [&](__m256i& x, std::size_t) HV_AVX2 { x = _mm256_xor_si256(x, ones); });
}

void neg16Scalar(std::uint16_t* p, std::size_t len, std::uint16_t m) { ruleRun(p, 0, len, negate16(m)); }

void neg16Sse(std::uint16_t* p, std::size_t len, std::uint16_t m)
{
    const __m128i mv = _mm_set1_epi16(static_cast<short>(m));
    vectorRun<__m128i>(p, len, negate16(m), [&](__m128i& x, std::size_t) { x = _mm_sub_epi16(mv, x); });
}

HV_AVX2 void neg16Avx(std::uint16_t* p, std::size_t len, std::uint16_t m)
{
    const __m256i mv = _mm256_set1_epi16(static_cast<short>(m));
    vectorRun<__m256i>(p, len, negate16(m), [&](__m256i& x, std::size_t) HV_AVX2 { x = _mm256_sub_epi16(mv, x); });
}

// ---- black offset ------------------------------------------------------------------------------

template <typename T>
auto minusBlack(T off)
{
    // Subtraction that stops at 0: with off = 64, 100 becomes 36 and 50 becomes 0. Saturating
    // subtraction does the same in the vector forms.
    return [off](T x, std::size_t) { return static_cast<T>(x > off ? x - off : 0); };
}

template <typename T>
void subBlackScalar(T* p, std::size_t len, T off)
{
    ruleRun(p, 0, len, minusBlack(off));
}

void subBlack8Sse(std::uint8_t* p, std::size_t len, std::uint8_t off)
{
    const __m128i o = _mm_set1_epi8(static_cast<char>(off));
    vectorRun<__m128i>(p, len, minusBlack(off), [&](__m128i& x, std::size_t) { x = _mm_subs_epu8(x, o); });
}

HV_AVX2 void subBlack8Avx(std::uint8_t* p, std::size_t len, std::uint8_t off)
{
    const __m256i o = _mm256_set1_epi8(static_cast<char>(off));
    vectorRun<__m256i>(p, len, minusBlack(off), [&](__m256i& x, std::size_t) HV_AVX2 { x = _mm256_subs_epu8(x, o); });
}

HV_SSE41 void subBlack16Sse(std::uint16_t* p, std::size_t len, std::uint16_t off)
{
    const __m128i o = _mm_set1_epi16(static_cast<short>(off));
    // Raising x to at least o first makes the plain subtraction stop at 0: x = 50 and o = 64 give
    // 64 - 64.
    vectorRun<__m128i>(p, len, minusBlack(off),
                       [&](__m128i& x, std::size_t) HV_SSE41 { x = _mm_sub_epi16(_mm_max_epu16(x, o), o); });
}

HV_AVX2 void subBlack16Avx(std::uint16_t* p, std::size_t len, std::uint16_t off)
{
    const __m256i o = _mm256_set1_epi16(static_cast<short>(off));
    vectorRun<__m256i>(p, len, minusBlack(off), [&](__m256i& x, std::size_t) HV_AVX2 { x = _mm256_subs_epu16(x, o); });
}

// ---- dark frame --------------------------------------------------------------------------------

template <typename T>
auto minusDark(const T* d)
{
    return [d](T x, std::size_t i) { return static_cast<T>(x > d[i] ? x - d[i] : 0); };
}

template <typename T>
void subDarkScalar(T* p, const T* d, std::size_t len)
{
    ruleRun(p, 0, len, minusDark(d));
}

template <typename T>
bool sameDistance(const T* a, const T* b, std::size_t v)
{
    // v is a power of two. When both pointers leave the same remainder, the head that aligns the
    // frame aligns the dark frame as well.
    return (reinterpret_cast<std::uintptr_t>(a) & (v - 1)) == (reinterpret_cast<std::uintptr_t>(b) & (v - 1));
}

// The dark frame's vectors: p and d are equally aligned (sameDistance).
template <typename V, typename T>
HV_INLINE const V& darkAt(const T* d, std::size_t i)
{
    // An aligned load: i has to be an index handed out by vectorRun, and the pair must have passed
    // sameDistance for this vector size.
    return *reinterpret_cast<const V*>(d + i);
}

void subDark8Sse(std::uint8_t* p, const std::uint8_t* d, std::size_t len)
{
    vectorRun<__m128i>(p, len, minusDark(d),
                       [&](__m128i& x, std::size_t i) { x = _mm_subs_epu8(x, darkAt<__m128i>(d, i)); });
}

HV_AVX2 void subDark8Avx(std::uint8_t* p, const std::uint8_t* d, std::size_t len)
{
    vectorRun<__m256i>(p, len, minusDark(d),
                       [&](__m256i& x, std::size_t i) HV_AVX2 { x = _mm256_subs_epu8(x, darkAt<__m256i>(d, i)); });
}

HV_SSE41 void subDark16Sse41(std::uint16_t* p, const std::uint16_t* d, std::size_t len)
{
    vectorRun<__m128i>(p, len, minusDark(d), [&](__m128i& x, std::size_t i) HV_SSE41 {
        const __m128i dv = darkAt<__m128i>(d, i);
        x = _mm_sub_epi16(_mm_max_epu16(x, dv), dv);
    });
}

// SSE2 only: an unsigned maximum from a signed compare after flipping the top bit.
void subDark16Sse2(std::uint16_t* p, const std::uint16_t* d, std::size_t len)
{
    // Flipping the top bit maps unsigned order to signed order: 0x9000 and 0x1000 become 0x1000
    // and 0x9000, and the signed compare then sees the first as larger.
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    vectorRun<__m128i>(p, len, minusDark(d), [&](__m128i& x, std::size_t i) {
        const __m128i dv = darkAt<__m128i>(d, i);
        const __m128i gt = _mm_cmpgt_epi16(_mm_xor_si128(x, flip), _mm_xor_si128(dv, flip));
        // gt is all ones where x is above dv and zero elsewhere, so the mask turns what would be a
        // wrapped difference into 0.
        x = _mm_and_si128(gt, _mm_sub_epi16(x, dv));
    });
}

HV_AVX2 void subDark16Avx(std::uint16_t* p, const std::uint16_t* d, std::size_t len)
{
    vectorRun<__m256i>(p, len, minusDark(d),
                       [&](__m256i& x, std::size_t i) HV_AVX2 { x = _mm256_subs_epu16(x, darkAt<__m256i>(d, i)); });
}

// ---- 16 to 8 bits ------------------------------------------------------------------------------

void shiftRowScalar(const std::uint16_t* s, std::uint8_t* d, std::size_t len, int shift)
{
    // Only the low 8 bits of the shifted value are kept: 0x1234 shifted by 4 is 0x123 and is
    // stored as 0x23. The case for 16 and above matches the vector shift, which yields 0 for such
    // counts.
    for (std::size_t i = 0; i < len; ++i)
        d[i] = static_cast<std::uint8_t>(shift >= 16 ? 0 : (s[i] >> shift));
}

HV_SSSE3 void shiftRowSse(const std::uint16_t* s, std::uint8_t* d, std::size_t len, int shift)
{
    const __m128i count = _mm_cvtsi32_si128(shift);
    // Gathers the low byte of each of the eight words in the lower half; -1 clears the upper half.
    const __m128i low = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1);
    std::size_t i = 0;
    for (; i + 16 <= len; i += 16) {
        const __m128i a = _mm_shuffle_epi8(_mm_srl_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)),
                                                         count),
                                           low);
        const __m128i b = _mm_shuffle_epi8(_mm_srl_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8)),
                                                         count),
                                           low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_unpacklo_epi64(a, b));
    }
    // The scalar form finishes the fewer than 16 samples left, or does the whole row when it is
    // shorter than that.
    shiftRowScalar(s + i, d + i, len - i, shift);
}

HV_AVX2 void shiftRowAvx(const std::uint16_t* s, std::uint8_t* d, std::size_t len, int shift)
{
    const __m128i count = _mm_cvtsi32_si128(shift);
    // Clearing the high bytes makes the pack keep the low 8 bits as the scalar form does;
    // unmasked, 0x123 would saturate to 255.
    const __m256i mask = _mm256_set1_epi16(0xFF);
    std::size_t i = 0;
    for (; i + 32 <= len; i += 32) {
        const __m256i a = _mm256_and_si256(_mm256_srl_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)),
                                                            count),
                                           mask);
        const __m256i b = _mm256_and_si256(
            _mm256_srl_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 16)), count), mask);
        // The pack works within each 128-bit half, which leaves the 8-byte groups as a0 b0 a1 b1;
        // 0xD8 reorders them to a0 a1 b0 b1.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), packed);
    }
    shiftRowScalar(s + i, d + i, len - i, shift);
}

// ---- flat-field gain ---------------------------------------------------------------------------

template <typename T>
void ffcScalar(T* p, const std::uint32_t* g, std::size_t len, std::uint32_t cap)
{
    for (std::size_t i = 0; i < len; ++i) {
        // Gains have 12 fractional bits, so 4096 is 1.0. A sample of 200 with gain 6144 gives
        // 1228800 >> 12 = 300, capped to 255 at 8 bits. The product is kept in 32 bits, as in the
        // vector multiply; for 16-bit samples it fits up to a gain of 65537.
        const std::uint32_t v = (static_cast<std::uint32_t>(p[i]) * g[i]) >> 12;
        p[i] = static_cast<T>(v < cap ? v : cap);
    }
}

HV_SSE41 void ffc8Sse(std::uint8_t* p, const std::uint32_t* g, std::size_t len)
{
    const __m128i cap = _mm_set1_epi32(255);
    std::size_t i = 0;
    // Frame and gains have elements of different sizes, so aligning one would not align the other;
    // the accesses are unaligned and there is no head to run first.
    for (; i + 8 <= len; i += 8) {
        std::int64_t raw;
        __builtin_memcpy(&raw, p + i, 8);
        const __m128i x = _mm_cvtsi64_si128(raw);
        const __m128i lo = _mm_cvtepu8_epi32(x);
        const __m128i hi = _mm_cvtepu8_epi32(_mm_srli_si128(x, 4));
        const __m128i a = _mm_min_epu32(
            _mm_srli_epi32(_mm_mullo_epi32(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i))), 12), cap);
        const __m128i b = _mm_min_epu32(
            _mm_srli_epi32(_mm_mullo_epi32(hi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i + 4))), 12), cap);
        // After the cap the lanes are at most 255, so neither pack changes a value.
        const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(a, b), _mm_setzero_si128());
        const std::int64_t outv = _mm_cvtsi128_si64(bytes);
        __builtin_memcpy(p + i, &outv, 8);
    }
    ffcScalar<std::uint8_t>(p + i, g + i, len - i, 255);
}

HV_AVX2 void ffc8Avx(std::uint8_t* p, const std::uint32_t* g, std::size_t len)
{
    const __m256i cap = _mm256_set1_epi32(255);
    std::size_t i = 0;
    for (; i + 16 <= len; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m256i lo = _mm256_cvtepu8_epi32(x);
        const __m256i hi = _mm256_cvtepu8_epi32(_mm_srli_si128(x, 8));
        const __m256i a = _mm256_min_epu32(
            _mm256_srli_epi32(_mm256_mullo_epi32(lo, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + i))), 12),
            cap);
        const __m256i b = _mm256_min_epu32(
            _mm256_srli_epi32(_mm256_mullo_epi32(hi, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + i + 8))),
                              12),
            cap);
        // Puts the 8-byte groups back in sample order after the 256-bit pack has interleaved them;
        // the 128-bit pack that follows needs no such step.
        const __m256i w16 = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(w16), _mm256_extracti128_si256(w16, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), bytes);
    }
    ffcScalar<std::uint8_t>(p + i, g + i, len - i, 255);
}

HV_SSE41 void ffc16Sse(std::uint16_t* p, const std::uint32_t* g, std::size_t len, std::uint32_t m)
{
    // m is at most 65535, so the pack to 16 bits below does not clip any further.
    const __m128i cap = _mm_set1_epi32(static_cast<int>(m));
    std::size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i lo = _mm_cvtepu16_epi32(x);
        const __m128i hi = _mm_cvtepu16_epi32(_mm_srli_si128(x, 8));
        const __m128i a = _mm_min_epu32(
            _mm_srli_epi32(_mm_mullo_epi32(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i))), 12), cap);
        const __m128i b = _mm_min_epu32(
            _mm_srli_epi32(_mm_mullo_epi32(hi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i + 4))), 12), cap);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_packus_epi32(a, b));
    }
    ffcScalar<std::uint16_t>(p + i, g + i, len - i, m);
}

HV_AVX2 void ffc16Avx(std::uint16_t* p, const std::uint32_t* g, std::size_t len, std::uint32_t m)
{
    const __m256i cap = _mm256_set1_epi32(static_cast<int>(m));
    std::size_t i = 0;
    for (; i + 16 <= len; i += 16) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i lo = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(x));
        const __m256i hi = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(x, 1));
        const __m256i a = _mm256_min_epu32(
            _mm256_srli_epi32(_mm256_mullo_epi32(lo, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + i))), 12),
            cap);
        const __m256i b = _mm256_min_epu32(
            _mm256_srli_epi32(_mm256_mullo_epi32(hi, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + i + 8))),
                              12),
            cap);
        // The 256-bit pack interleaves its inputs by halves here too, so the groups are reordered
        // before the store.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i),
                            _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8));
    }
    ffcScalar<std::uint16_t>(p + i, g + i, len - i, m);
}

// ---- unsharp-mask combine ----------------------------------------------------------------------

template <typename T>
void usmScalar(const T* o, const T* b, T* out, std::size_t len, int amount, int threshold, int m)
{
    for (std::size_t i = 0; i < len; ++i) {
        // The arithmetic has to match the scalar combine in unsharp_mask.cpp, since either may
        // sharpen a frame. amount is in 1/128 and the shift rounds down: amount = 64 turns d = -3
        // into -2.
        const int d = static_cast<int>(o[i]) - b[i];
        int v = o[i];
        if (threshold == 0 || (d < 0 ? -d : d) > threshold)
            v = o[i] + ((amount * d) >> 7);
        out[i] = static_cast<T>(v < 0 ? 0 : (v > m ? m : v));
    }
}

// Handles eight samples in 32-bit lanes, which leave room for negative differences and for
// overshoot before the final clamp. It takes vectors by value, so its callers must be built for
// AVX2 as well.
HV_AVX2 __m256i usmLanes(__m256i o, __m256i b, __m256i amount, __m256i threshold, bool useThreshold, __m256i m)
{
    const __m256i d = _mm256_sub_epi32(o, b);
    __m256i v = _mm256_add_epi32(o, _mm256_srai_epi32(_mm256_mullo_epi32(amount, d), 7));
    // The blend takes v where the compare is all ones and keeps o elsewhere. Skipping it at
    // threshold 0 changes nothing: the only samples it would hold back have d = 0, and their v
    // already equals o.
    if (useThreshold)
        v = _mm256_blendv_epi8(o, v, _mm256_cmpgt_epi32(_mm256_abs_epi32(d), threshold));
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), m);
}

HV_AVX2 void usm8Avx(const std::uint8_t* o, const std::uint8_t* b, std::uint8_t* out, std::size_t len, int amount,
                     int threshold)
{
    const __m256i am = _mm256_set1_epi32(amount), th = _mm256_set1_epi32(threshold), m = _mm256_set1_epi32(255);
    std::size_t i = 0;
    // Both inputs are loaded before the store, so out may be the same buffer as o.
    for (; i + 8 <= len; i += 8) {
        std::int64_t ro, rb;
        __builtin_memcpy(&ro, o + i, 8);
        __builtin_memcpy(&rb, b + i, 8);
        const __m256i v = usmLanes(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(ro)),
                                   _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(rb)), am, th, threshold != 0, m);
        // v is already within 0..255 here. The second pack yields the eight bytes twice, and only
        // its lower half is stored.
        const __m128i w = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        const std::int64_t bytes = _mm_cvtsi128_si64(_mm_packus_epi16(w, w));
        __builtin_memcpy(out + i, &bytes, 8);
    }
    usmScalar<std::uint8_t>(o + i, b + i, out + i, len - i, amount, threshold, 255);
}

HV_AVX2 void usm16Avx(const std::uint16_t* o, const std::uint16_t* b, std::uint16_t* out, std::size_t len, int amount,
                      int threshold, int mx)
{
    const __m256i am = _mm256_set1_epi32(amount), th = _mm256_set1_epi32(threshold), m = _mm256_set1_epi32(mx);
    std::size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        const __m256i v = usmLanes(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i))),
                                   _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))), am,
                                   th, threshold != 0, m);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
    }
    usmScalar<std::uint16_t>(o + i, b + i, out + i, len - i, amount, threshold, mx);
}

// ---- depth limit -------------------------------------------------------------------------------

auto atMost(std::uint16_t m)
{
    return [m](std::uint16_t x, std::size_t) { return x > m ? m : x; };
}

void limitScalar(std::uint16_t* p, std::size_t len, std::uint16_t m) { ruleRun(p, 0, len, atMost(m)); }

HV_SSE41 void limitSse(std::uint16_t* p, std::size_t len, std::uint16_t m)
{
    const __m128i mv = _mm_set1_epi16(static_cast<short>(m));
    vectorRun<__m128i>(p, len, atMost(m), [&](__m128i& x, std::size_t) HV_SSE41 { x = _mm_min_epu16(x, mv); });
}

HV_AVX2 void limitAvx(std::uint16_t* p, std::size_t len, std::uint16_t m)
{
    const __m256i mv = _mm256_set1_epi16(static_cast<short>(m));
    vectorRun<__m256i>(p, len, atMost(m), [&](__m256i& x, std::size_t) HV_AVX2 { x = _mm256_min_epu16(x, mv); });
}

std::size_t flat(int w, int h)
{
    // The kernels that take only w and h treat the image as one unpadded run of w * h samples; a
    // negative size counts as empty.
    return static_cast<std::size_t>(w < 0 ? 0 : w) * static_cast<std::size_t>(h < 0 ? 0 : h);
}

// The 128-bit form the features allow for kernels that need SSE4.1 or SSSE3.
KernelForm orScalar(KernelForm f, bool has) { return f == KernelForm::Sse && !has ? KernelForm::Scalar : f; }

// run(row, samples, largest sample of bitdepth) on every row of a padded 16-bit image.
void eachRowUpTo(std::uint16_t* image, int w, int h, int n, int bitdepth,
                 void (*run)(std::uint16_t*, std::size_t, std::uint16_t))
{
    const std::uint16_t m = max16(bitdepth);
    eachRow(image, static_cast<std::size_t>(w) * n, row16(w, n), h,
            [run, m](std::uint16_t* p, std::size_t len) { run(p, len, m); });
}

// The vector forms of the dark frame read both buffers in aligned vectors: unless the two are
// equally aligned they decline.
template <typename T, typename Run>
bool subDarkBy(KernelForm f, int w, int h, T* frame, const T* dark, Run sse, Run avx)
{
    // Declines before touching the frame. Buffers 8 and 24 bytes past a 32-byte boundary agree for
    // 16-byte vectors but not for 32-byte ones, so the AVX2 form can refuse a pair that the
    // 128-bit one accepts.
    if (f != KernelForm::Scalar && !sameDistance(frame, dark, f == KernelForm::Avx2 ? 32 : 16))
        return false;
    byForm<Run>(f, subDarkScalar<T>, sse, avx)(frame, dark, flat(w, h));
    return true;
}

void ffc8Scalar(std::uint8_t* p, const std::uint32_t* g, std::size_t len) { ffcScalar<std::uint8_t>(p, g, len, 255); }

}  // namespace

namespace kernel_forms {

void negative8(KernelForm f, std::uint8_t* image, int w, int h, int n)
{
    eachRow(image, static_cast<std::size_t>(w) * n, row8(w, n), h, byForm(f, neg8Scalar, neg8Sse, neg8Avx));
}

void negative16(KernelForm f, std::uint16_t* image, int w, int h, int n, int bitdepth)
{
    eachRowUpTo(image, w, h, n, bitdepth, byForm(f, neg16Scalar, neg16Sse, neg16Avx));
}

void subBlack8(KernelForm f, int w, int h, std::uint8_t* frame, std::uint8_t offset)
{
    byForm(f, subBlackScalar<std::uint8_t>, subBlack8Sse, subBlack8Avx)(frame, flat(w, h), offset);
}

void subBlack16(KernelForm f, int w, int h, std::uint16_t* frame, std::uint16_t offset)
{
    byForm(f, subBlackScalar<std::uint16_t>, subBlack16Sse, subBlack16Avx)(frame, flat(w, h), offset);
}

bool subDark8(KernelForm f, int w, int h, std::uint8_t* frame, const std::uint8_t* dark)
{
    return subDarkBy(f, w, h, frame, dark, subDark8Sse, subDark8Avx);
}

bool subDark16(KernelForm f, int w, int h, std::uint16_t* frame, const std::uint16_t* dark)
{
    // The 128-bit form can run on any x86-64 CPU, since the SSE2 version stands in where SSE4.1 is
    // absent.
    return subDarkBy(f, w, h, frame, dark, g_hasSSE41 ? subDark16Sse41 : subDark16Sse2, subDark16Avx);
}

bool applyFfc8(KernelForm f, int w, int h, std::uint8_t* frame, const std::uint32_t* gains)
{
    byForm(f, ffc8Scalar, ffc8Sse, ffc8Avx)(frame, gains, flat(w, h));
    return true;
}

bool applyFfc16(KernelForm f, int w, int h, std::uint16_t* frame, int bitdepth, const std::uint32_t* gains)
{
    byForm(f, ffcScalar<std::uint16_t>, ffc16Sse, ffc16Avx)(frame, gains, flat(w, h), max16(bitdepth));
    return true;
}

bool shift16To8(KernelForm f, const std::uint16_t* src, std::uint8_t* dst, int w, int h, int n, int bitdepth)
{
    // Depth 12 shifts by 4, so 4095 becomes 255; depths up to 8 are not shifted.
    const int shift = bitdepth > 8 ? bitdepth - 8 : 0;
    const std::size_t len = static_cast<std::size_t>(w) * n;
    const std::size_t s16 = row16(w, n), s8 = row8(w, n);
    const auto row = byForm(f, shiftRowScalar, shiftRowSse, shiftRowAvx);
    // When neither side has padding, the rows follow each other in both buffers and can be
    // converted as one. Both tests are needed: a row of 6 samples has no padding at 16 bits but is
    // padded to 8 at 8 bits.
    if (f == KernelForm::Avx2 && len == s16 && len == s8) {
        row(src, dst, len * static_cast<std::size_t>(h), shift);
        return true;
    }
    for (int y = 0; y < h; ++y)
        row(src + s16 * y, dst + s8 * y, len, shift);
    return true;
}

bool usmCombine8(KernelForm f, const std::uint8_t* source, const std::uint8_t* blurred, std::uint8_t* out, int w, int h,
                 int n, int amount, int threshold)
{
    // Padding is processed along with the samples, so source and blurred must agree there, which
    // the blur in unsharp_mask.cpp ensures by copying the source first.
    const std::size_t len = row8(w, n) * static_cast<std::size_t>(h < 0 ? 0 : h);
    // There is no 128-bit combine, so that form is declined with the output untouched.
    if (f == KernelForm::Sse)
        return false;
    f == KernelForm::Avx2 ? usm8Avx(source, blurred, out, len, amount, threshold)
                          : usmScalar<std::uint8_t>(source, blurred, out, len, amount, threshold, 255);
    return true;
}

bool usmCombine16(KernelForm f, const std::uint16_t* source, const std::uint16_t* blurred, std::uint16_t* out, int w,
                  int h, int n, int bitdepth, int amount, int threshold)
{
    const std::size_t len = row16(w, n) * static_cast<std::size_t>(h < 0 ? 0 : h);
    const int m = max16(bitdepth);
    if (f == KernelForm::Sse)
        return false;
    f == KernelForm::Avx2 ? usm16Avx(source, blurred, out, len, amount, threshold, m)
                          : usmScalar<std::uint16_t>(source, blurred, out, len, amount, threshold, m);
    return true;
}

void limitDepth16(KernelForm f, std::uint16_t* image, int w, int h, int n, int bitdepth)
{
    eachRowUpTo(image, w, h, n, bitdepth, byForm(f, limitScalar, limitSse, limitAvx));
}

}  // namespace kernel_forms

namespace {
// The fallback is returned without a check of its own, so the caller must know that the CPU can
// run it.
KernelForm avxOr(KernelForm sse) { return g_hasAVX2 ? KernelForm::Avx2 : sse; }
}  // namespace

void NegativeSimd8(std::uint8_t* image, int w, int h, int n)
{
    kernel_forms::negative8(KernelForm::Sse, image, w, h, n);
}
void NegativeAvx8(std::uint8_t* image, int w, int h, int n)
{
    // No flag is checked here: the caller has to know that AVX2 is present.
    kernel_forms::negative8(KernelForm::Avx2, image, w, h, n);
}
void NegativeSimd16(std::uint16_t* image, int w, int h, int n, int bitdepth)
{
    kernel_forms::negative16(KernelForm::Sse, image, w, h, n, bitdepth);
}
void NegativeAvx16(std::uint16_t* image, int w, int h, int n, int bitdepth)
{
    kernel_forms::negative16(KernelForm::Avx2, image, w, h, n, bitdepth);
}

void SubBlackSimd8(int w, int h, std::uint8_t* frame, std::uint8_t offset)
{
    kernel_forms::subBlack8(avxOr(KernelForm::Sse), w, h, frame, offset);
}

void SubBlackSimd16(int w, int h, std::uint16_t* frame, std::uint16_t offset)
{
    // With neither AVX2 nor SSE4.1 this ends in the scalar form, so the work is done on any CPU
    // and there is no result to report.
    kernel_forms::subBlack16(avxOr(orScalar(KernelForm::Sse, g_hasSSE41)), w, h, frame, offset);
}

bool SubDarkSimd8(int w, int h, std::uint8_t* frame, const std::uint8_t* dark)
{
    // False means here that the two buffers are not equally aligned for the chosen vector size,
    // not that the CPU lacks a feature.
    return kernel_forms::subDark8(avxOr(KernelForm::Sse), w, h, frame, dark);
}

bool SubDarkSimd16(int w, int h, std::uint16_t* frame, const std::uint16_t* dark)
{
    return kernel_forms::subDark16(avxOr(KernelForm::Sse), w, h, frame, dark);
}

bool ApplyFfcSimd8(int w, int h, std::uint8_t* frame, int, const std::uint32_t* gains)
{
    // The 128-bit form needs SSE4.1; without it or AVX2 the frame is left as it was and the caller
    // has to apply the gains.
    if (!g_hasAVX2 && !g_hasSSE41)
        return false;
    return kernel_forms::applyFfc8(avxOr(KernelForm::Sse), w, h, frame, gains);
}

bool ApplyFfcSimd16(int w, int h, std::uint16_t* frame, int bitdepth, const std::uint32_t* gains)
{
    if (!g_hasAVX2 && !g_hasSSE41)
        return false;
    return kernel_forms::applyFfc16(avxOr(KernelForm::Sse), w, h, frame, bitdepth, gains);
}

bool Shift16To8Simd(const std::uint16_t* src, std::uint8_t* dst, int w, int h, int n, int bitdepth)
{
    // The 128-bit form depends on the byte shuffle of SSSE3, so SSE2 alone is not enough.
    if (!g_hasAVX2 && !g_hasSSSE3)
        return false;
    return kernel_forms::shift16To8(avxOr(KernelForm::Sse), src, dst, w, h, n, bitdepth);
}

bool UsmCombineSimd8(const std::uint8_t* source, const std::uint8_t* blurred, std::uint8_t* out, int w, int h, int n,
                     int amount, int threshold)
{
    if (!g_hasAVX2)
        return false;
    return kernel_forms::usmCombine8(KernelForm::Avx2, source, blurred, out, w, h, n, amount, threshold);
}

bool UsmCombineSimd16(const std::uint16_t* source, const std::uint16_t* blurred, std::uint16_t* out, int w, int h,
                      int n, int bitdepth, int amount, int threshold)
{
    if (!g_hasAVX2)
        return false;
    return kernel_forms::usmCombine16(KernelForm::Avx2, source, blurred, out, w, h, n, bitdepth, amount, threshold);
}

void LimitDepthSimd16(std::uint16_t* image, int w, int h, int n, int bitdepth)
{
    // Stays with the 128-bit or scalar form even where AVX2 is present; LimitDepthAvx16 is the
    // entry for that, and it relies on its caller to have checked the CPU.
    kernel_forms::limitDepth16(orScalar(KernelForm::Sse, g_hasSSE41), image, w, h, n, bitdepth);
}

void LimitDepthAvx16(std::uint16_t* image, int w, int h, int n, int bitdepth)
{
    kernel_forms::limitDepth16(KernelForm::Avx2, image, w, h, n, bitdepth);
}

}  // namespace halvec
