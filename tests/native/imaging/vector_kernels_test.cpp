// Every vector form of the per-sample kernels against its scalar rule on random data, odd lengths
// and unaligned starts; then the worked values of each rule.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/vector_kernels.h"
#include "runtime/globals.h"

namespace halvec {
namespace {

using namespace kernel_forms;

// AVX2 is added only when the CPU reports it, since running its instructions elsewhere would
// fault. SSE is listed without a check, so the tests need a CPU that can run that form. The widest
// form comes last, which callers of back() rely on.
std::vector<KernelForm> vectorForms()
{
    std::vector<KernelForm> f = {KernelForm::Sse};
    if (__builtin_cpu_supports("avx2"))
        f.push_back(KernelForm::Avx2);
    return f;
}

// The fixed seed makes failures repeatable, and maxv is inclusive. Values are drawn as int and
// then narrowed because the standard distribution is not defined for 8-bit types.
template <typename T>
std::vector<T> randomBuf(std::size_t n, unsigned seed, int maxv)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(0, maxv);
    std::vector<T> v(n);
    for (auto& x : v)
        x = static_cast<T>(d(rng));
    return v;
}

// Shapes (w, h, n) including one-sample rows, vector-edge widths and padded 3-sample rows.
struct Shape {
    int w, h, n;
};
// The three-sample shapes give rows of 21, 63 and 3 samples, none a multiple of four, so they
// bring row padding into play.
constexpr Shape kShapes[] = {{1, 1, 1},  {3, 2, 1},  {15, 3, 1}, {16, 2, 1}, {17, 3, 1}, {31, 2, 1},
                             {33, 3, 1}, {65, 2, 1}, {7, 3, 3},  {21, 4, 3}, {11, 3, 4}, {1, 5, 3}};

// Applies op(form, buffer + shift) to copies of one random buffer and compares every byte.
template <typename T, typename Op>
void compareForms(const char* name, int maxv, Op op)
{
    // Advances for each shape and shift, so every combination gets different data while its scalar
    // and vector runs share the same base.
    unsigned seed = 11;
    for (const Shape s : kShapes)
        for (int shift = 0; shift < 5; ++shift) {
            // The extra three pixels per row cover any row padding, and the 64 spare elements
            // cover the shift and leave a tail. For shape 7 x 3 x 3 this is 10 * 3 * 3 + 64 = 154
            // elements.
            const std::size_t len = static_cast<std::size_t>(s.w + 3) * s.n * s.h + 64;
            const auto base = randomBuf<T>(len, seed++, maxv);
            auto want = base;
            op(KernelForm::Scalar, want.data() + shift, s);
            for (KernelForm f : vectorForms()) {
                auto got = base;
                op(f, got.data() + shift, s);
                // Compares the whole buffer, including the elements before the shifted start and
                // the tail, so a write outside the image shows up too. A mismatch leaves only this
                // call of compareForms; the kernels that follow in the test still run.
                ASSERT_EQ(want, got) << name << " form " << int(f) << " w " << s.w << " n " << s.n << " shift "
                                     << shift;
            }
        }
}

// Each lambda adapts one kernel to the op signature of compareForms. Kernels with a separate
// output copy it back over p, since p's buffer is all that gets compared. Any second operand must
// come out the same for every form, or the comparison would mean nothing.
TEST(VectorKernels, EveryFormEqualsTheScalarRule)
{
    compareForms<std::uint8_t>("negative8", 255,
                               [](KernelForm f, std::uint8_t* p, Shape s) { negative8(f, p, s.w, s.h, s.n); });
    compareForms<std::uint16_t>("negative16", 4095,
                                [](KernelForm f, std::uint16_t* p, Shape s) { negative16(f, p, s.w, s.h, s.n, 12); });
    compareForms<std::uint8_t>("subBlack8", 255,
                               [](KernelForm f, std::uint8_t* p, Shape s) { subBlack8(f, s.w * s.n, s.h, p, 77); });
    // The offset lies above 0x7FFF, so a form that compared samples as signed 16-bit numbers would
    // disagree with the scalar rule.
    compareForms<std::uint16_t>("subBlack16", 65535, [](KernelForm f, std::uint16_t* p, Shape s) {
        subBlack16(f, s.w * s.n, s.h, p, 0x8110);
    });
    // Samples span all 16 bits although the limit is 12, so both kept and limited values occur.
    compareForms<std::uint16_t>("limitDepth16", 65535,
                                [](KernelForm f, std::uint16_t* p, Shape s) { limitDepth16(f, p, s.w, s.h, s.n, 12); });
    for (int bits : {8, 12, 16})
        compareForms<std::uint16_t>("shift16To8", 65535, [bits](KernelForm f, std::uint16_t* p, Shape s) {
            // The 0xEE fill gives bytes the kernel does not write a known value, so a form that
            // touches different padding or tail bytes than the scalar one fails the comparison.
            std::vector<std::uint8_t> dst(static_cast<std::size_t>(s.w * s.n + 3) * s.h + 8, 0xEE);
            shift16To8(f, p, dst.data(), s.w, s.h, s.n, bits);
            std::memcpy(p, dst.data(), dst.size());  // compare the 8-bit result through the buffer
        });
    // Two-buffer kernels: the second operand sits in the top half of the same random buffer.
    compareForms<std::uint8_t>("subDark8", 255, [](KernelForm f, std::uint8_t* p, Shape s) {
        std::vector<std::uint8_t> dark(p + 0, p + s.w * s.h * s.n);
        std::reverse(dark.begin(), dark.end());
        // Falling back on the same p is correct only because a declining kernel leaves the frame
        // untouched; a partial write before returning false would have the dark frame subtracted
        // twice there.
        if (!subDark8(f, s.w * s.n, s.h, p, dark.data()))  // declined: the caller's scalar loop
            subDark8(KernelForm::Scalar, s.w * s.n, s.h, p, dark.data());
    });
    compareForms<std::uint16_t>("ffc16", 4095, [](KernelForm f, std::uint16_t* p, Shape s) {
        // The constant seed gives every form the same gains for a given shape.
        const auto g = randomBuf<std::uint32_t>(static_cast<std::size_t>(s.w) * s.h * s.n, 5u, 3 * 4096);
        applyFfc16(f, s.w * s.n, s.h, p, 12, g.data());
    });
    compareForms<std::uint8_t>("ffc8", 255, [](KernelForm f, std::uint8_t* p, Shape s) {
        auto g = randomBuf<std::uint32_t>(static_cast<std::size_t>(s.w) * s.h * s.n, 6u, 3 * 4096);
        // 255 * 0x00FFFFFF is 4278189825, just below 2^32 = 4294967296 but above the signed 32-bit
        // range, so a form that treats the product as signed would differ. Only the first sample
        // gets this gain.
        g[0] = 0x00FFFFFFu;  // a product near the top of 32 bits
        applyFfc8(f, s.w * s.n, s.h, p, g.data());
    });
    // Runs once with threshold 0, where any difference exceeds it, and once with 10, where small
    // differences must leave the sample alone.
    for (int threshold : {0, 10})
        compareForms<std::uint8_t>("usm8", 255, [threshold](KernelForm f, std::uint8_t* p, Shape s) {
            // Rounding a row up to four bytes adds at most three, so w * n + 3 per row is enough
            // for both buffers.
            const auto blur = randomBuf<std::uint8_t>(static_cast<std::size_t>(s.w * s.n + 3) * s.h, 8u, 255);
            std::vector<std::uint8_t> out(blur.size());
            if (!usmCombine8(f, p, blur.data(), out.data(), s.w, s.h, s.n, 100, threshold))  // no 128-bit form
                usmCombine8(KernelForm::Scalar, p, blur.data(), out.data(), s.w, s.h, s.n, 100, threshold);
            // The result goes to out first and reaches p only here, so the kernel and its scalar
            // fallback both read the original samples.
            std::memcpy(p, out.data(), out.size());
        });
    compareForms<std::uint16_t>("usm16", 4095, [](KernelForm f, std::uint16_t* p, Shape s) {
        // One spare sample per row is enough here, because padding to four bytes adds at most one
        // 16-bit sample.
        const auto blur = randomBuf<std::uint16_t>(static_cast<std::size_t>(s.w * s.n + 1) * s.h, 9u, 4095);
        std::vector<std::uint16_t> out(blur.size());
        if (!usmCombine16(f, p, blur.data(), out.data(), s.w, s.h, s.n, 12, 300, 7))
            usmCombine16(KernelForm::Scalar, p, blur.data(), out.data(), s.w, s.h, s.n, 12, 300, 7);
        std::memcpy(p, out.data(), out.size() * 2);
    });
}

TEST(VectorKernels, DarkFrameDeclinesUnlessEquallyAligned)
{
    // Whether the kernel accepts depends on the addresses, so the base alignment is fixed here and
    // the offsets below alone decide how frame and dark lie to each other.
    alignas(256) static std::uint8_t frame[512], dark[512];
    for (int i = 0; i < 512; ++i) {
        frame[i] = static_cast<std::uint8_t>(i * 7);
        dark[i] = static_cast<std::uint8_t>(i * 3);
    }
    std::vector<std::uint8_t> before(frame + 4, frame + 4 + 200);
    // With frame 4 bytes past the boundary and dark on it, no vector step can have both aligned at
    // once, so each form must return false.
    for (KernelForm f : vectorForms())
        EXPECT_FALSE(subDark8(f, 200, 1, frame + 4, dark)) << int(f);
    EXPECT_EQ(before, std::vector<std::uint8_t>(frame + 4, frame + 4 + 200));  // untouched
    // With both pointers 4 bytes past the boundary the kernel accepts. back() is the AVX2 form
    // where the CPU has it, otherwise the SSE one.
    EXPECT_TRUE(subDark8(vectorForms().back(), 200, 1, frame + 4, dark + 4));
    alignas(256) static std::uint16_t f16[64], d16[64];
    for (int i = 0; i < 64; ++i) {
        // The largest value is 63 * 1000 = 63000, which still fits in 16 bits.
        f16[i] = static_cast<std::uint16_t>(i * 1000);
        d16[i] = static_cast<std::uint16_t>(30000);
    }
    // Two 16-bit samples are again an offset of 4 bytes, now against an aligned dark frame.
    for (KernelForm f : vectorForms())
        EXPECT_FALSE(subDark16(f, 20, 1, f16 + 2, d16)) << int(f);
    // Covers indices 2 to 61, so both samples checked below are inside the range.
    EXPECT_TRUE(subDark16(KernelForm::Sse, 60, 1, f16 + 2, d16 + 2));
    EXPECT_EQ(f16[2], 0);       // 2000 - 30000 saturates
    EXPECT_EQ(f16[40], 10000);  // 40000 - 30000
}

// The scalar form runs here as well, because comparing forms with each other cannot reveal a
// mistake they all share; these expectations are worked out by hand.
TEST(VectorKernels, WorkedValues)
{
    for (KernelForm f : {KernelForm::Scalar, KernelForm::Sse, KernelForm::Avx2}) {
        if (f == KernelForm::Avx2 && !__builtin_cpu_supports("avx2"))
            continue;
        // Black offset 5 on 3, 5, 6; offset 0x0110 on 0x0105, placed first, mid-vector and last.
        std::vector<std::uint16_t> b(40, 6);
        b[0] = 3;
        b[17] = 5;
        b[39] = 6;
        subBlack16(f, 40, 1, b.data(), 5);
        EXPECT_EQ(b[0], 0);
        EXPECT_EQ(b[17], 0);
        EXPECT_EQ(b[39], 1);
        std::vector<std::uint16_t> c(40, 0x0105);
        subBlack16(f, 40, 1, c.data(), 0x0110);
        EXPECT_EQ(c[20], 0);
        // Depth limit at 12 bits: 5000 -> 4095, 4000 stays, first, middle and last of a row.
        std::vector<std::uint16_t> l(2 * 34, 4000);
        // Index 33 is padding and 66 is the last sample of the second row. Sample 32 is left over
        // after two 16-sample or four 8-sample vectors, so it tests the end-of-row handling.
        l[0] = l[16] = l[32] = l[34 + 32] = 5000;  // rows of 33 samples, stride 34
        limitDepth16(f, l.data(), 11, 2, 3, 12);
        EXPECT_EQ(l[0], 4095);
        EXPECT_EQ(l[16], 4095);
        EXPECT_EQ(l[32], 4095);
        EXPECT_EQ(l[34 + 32], 4095);
        EXPECT_EQ(l[1], 4000);
        // Shift 16 to 8 at 12 bits: 4095 -> 255, 16 -> 1; at 8 bits the low byte.
        std::vector<std::uint16_t> s(32, 4095);
        s[5] = 16;
        std::vector<std::uint8_t> d(32);
        // At 12 bits the samples move down by four: 4095 >> 4 = 255 and 16 >> 4 = 1.
        shift16To8(f, s.data(), d.data(), 32, 1, 1, 12);
        EXPECT_EQ(d[0], 255);
        EXPECT_EQ(d[5], 1);
        shift16To8(f, s.data(), d.data(), 32, 1, 1, 8);
        EXPECT_EQ(d[0], 0xFF);
        // Flat field: 255 with gain 0x00FFFFFF stays 255 (no wrap).
        std::vector<std::uint8_t> ff(32, 255);
        std::vector<std::uint32_t> gains(32, 0x00FFFFFFu);
        applyFfc8(f, 32, 1, ff.data(), gains.data());
        EXPECT_EQ(ff[31], 255);
    }
    // Only the AVX2 form is called, as this kernel has no 128-bit one.
    if (__builtin_cpu_supports("avx2")) {
        // Unsharp combine, 8-bit, amount 64, threshold 10.
        std::vector<std::uint8_t> o(12, 100), b(12, 95), out(12);
        b[1] = 80;
        o[2] = 10;
        b[2] = 40;
        // Amount 64 of 128 adds half the difference. Sample 0 differs by 5, within the threshold,
        // and stays 100. Sample 1 differs by 20 and becomes 100 + 10 = 110. Sample 2 differs by
        // -30, giving 10 - 15 = -5, which is clamped to 0.
        usmCombine8(KernelForm::Avx2, o.data(), b.data(), out.data(), 12, 1, 1, 64, 10);
        EXPECT_EQ(out[0], 100);
        EXPECT_EQ(out[1], 110);
        EXPECT_EQ(out[2], 0);
    }
}

// The flags are globals shared with every other test in the process, so they are saved first and
// put back at the end. The checks in between are EXPECT, not ASSERT, because a fatal failure would
// return before the flags are restored.
TEST(VectorKernels, PublicKernelsFollowTheFeatureFlags)
{
    const bool avx = g_hasAVX2, sse41 = g_hasSSE41, ssse3 = g_hasSSSE3;
    g_hasAVX2 = g_hasSSE41 = g_hasSSSE3 = false;
    std::vector<std::uint8_t> f(16, 9);
    std::vector<std::uint32_t> g(16, 4096);
    std::vector<std::uint16_t> w(16, 300);
    std::vector<std::uint8_t> d(16);
    // A false result tells the caller that no vector form ran and that it must do the work itself.
    EXPECT_FALSE(ApplyFfcSimd8(16, 1, f.data(), 0, g.data()));
    EXPECT_FALSE(Shift16To8Simd(w.data(), d.data(), 16, 1, 1, 12));
    EXPECT_FALSE(UsmCombineSimd8(f.data(), f.data(), d.data(), 16, 1, 1, 10, 0));
    // Unlike the kernels above, this one has no result to check and does the work itself: 300 -
    // 100 = 200.
    SubBlackSimd16(16, 1, w.data(), 100);  // scalar rule without SSE4.1
    EXPECT_EQ(w[15], 200);
    g_hasAVX2 = avx;
    g_hasSSE41 = sse41;
    g_hasSSSE3 = ssse3;
}

}  // namespace
}  // namespace halvec
