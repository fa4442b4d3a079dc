// The colour mix kernel: worked values of its rule, and its vector form against the scalar rule
// on random, in-depth and natural-looking pixels at widths around the vector and segment lengths,
// 3 and 4 samples a pixel, both sample widths, with and without tables; the same for the wide mix
// reduced to 8 bits.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "imaging/color_mix.h"

namespace halvec {
namespace {

using kernel_forms::mixRows;

template <typename S>
std::vector<S> table(std::uint32_t max, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<S> t(max + 1);
    for (auto& v : t)
        v = static_cast<S>(rng() % (max + 1));
    return t;
}

TEST(ColorMix, WorkedValues)
{
    // Row 0 (1.5, -0.25, -0.25): 100, 50, 10 gives (150 - 12.5 - 2.5) = 135 exactly; row 1
    // pulls below zero and clamps to 0; row 2 (2, 2, 2) passes 255 and clamps to 255.
    ColorMix<std::uint8_t> m;
    m.mix = true;
    m.max = 255;
    const std::int32_t coef[9] = {24576, -4096, -4096, -16384, 0, 0, 32768, 32768, 32768};
    std::copy(coef, coef + 9, m.coef);
    std::vector<std::uint8_t> inverse(256);
    for (int v = 0; v < 256; ++v)
        inverse[v] = static_cast<std::uint8_t>(255 - v);
    for (KernelForm f : {KernelForm::Scalar, KernelForm::Avx2}) {
        if (f == KernelForm::Avx2 && !__builtin_cpu_supports("avx2"))
            continue;
        m.lut[0] = m.lut[1] = m.lut[2] = nullptr;
        std::vector<std::uint8_t> px(3 * 9, 0);
        px[0] = 100, px[1] = 50, px[2] = 10;
        ASSERT_TRUE(mixRows(f, m, px.data(), 9, 1, px.size()));
        EXPECT_EQ(px[0], 135) << int(f);
        EXPECT_EQ(px[1], 0) << int(f);
        EXPECT_EQ(px[2], 255) << int(f);
        // A table after the mix: 255 - v.
        m.lut[0] = m.lut[1] = m.lut[2] = inverse.data();
        px[0] = 100, px[1] = 50, px[2] = 10;
        ASSERT_TRUE(mixRows(f, m, px.data(), 9, 1, px.size()));
        EXPECT_EQ(px[0], 120) << int(f);
        EXPECT_EQ(px[1], 255) << int(f);
        EXPECT_EQ(px[2], 0) << int(f);
    }
}

// Coefficient sets: mild saturation, a strong matrix, one whose 16-bit sums pass 32 bits for
// full-range samples, and a hue turn whose words fit but whose third row weighs more than 2.
constexpr std::int32_t kCoefSets[][9] = {
    {19000, -2000, -616, -1500, 18500, -616, -800, -3000, 20184},
    {30000, -9000, -4616, -7000, 28000, -4616, -3000, -12000, 31384},
    {40000, -20000, -3616, -9000, 36000, -10616, -5000, -15000, 36384},
    {18170, 3015, -4801, -3000, 19000, -1616, 11923, -10191, 14648},
};

// A mix of the coefficients with no table, the middle one (tables 1) or all three (tables 3).
template <typename S>
ColorMix<S> mixOf(const std::int32_t (&coef)[9], std::uint32_t max, int n, int tables, std::array<const S*, 3> lut)
{
    ColorMix<S> m;
    m.mix = true;
    m.max = max;
    m.channels = n;
    std::copy(coef, coef + 9, m.coef);
    if (tables >= 1)
        m.lut[1] = lut[1];
    if (tables == 3)
        m.lut[0] = lut[0], m.lut[2] = lut[2];
    return m;
}

// Samples: the full range of the sample width, the bit depth's range, a natural-looking image
// (shading, a hard edge, fine texture) in the bit depth, and the bit depth's range with one sample
// at the top of the width in the middle row.
enum class Input { FullRange, Depth, Natural, DepthOneHot };

template <typename S>
std::vector<S> samplesOf(Input in, int bits, int w, int h, int n, std::size_t stride, std::mt19937& rng)
{
    const std::uint32_t top = (1u << bits) - 1;
    std::vector<S> v(stride * h);
    for (auto& s : v)
        s = static_cast<S>(rng() % (in == Input::FullRange ? (sizeof(S) == 1 ? 256 : 65536) : top + 1));
    if (in == Input::Natural)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < n; ++k) {
                    const double f = 0.2 + 0.5 * x / w + (x + 3 * y < w / 2 ? 0.25 : 0.0) + 0.05 * k +
                                     0.02 * static_cast<double>(rng() % 9) - 0.08;
                    v[stride * y + static_cast<std::size_t>(x) * n + k] = static_cast<S>(std::clamp(f, 0.0, 1.0) * top);
                }
    if (in == Input::DepthOneHot)
        v[stride * (h / 2) + static_cast<std::size_t>(w / 2) * n + 1] = static_cast<S>(~S{0});
    return v;
}

template <typename S>
void compareWithRule(int bits)
{
    const std::uint32_t max = (1u << bits) - 1;
    const auto t0 = table<S>(max, 1), t1 = table<S>(max, 2), t2 = table<S>(max, 3);
    std::mt19937 rng(bits);
    for (const auto& coef : kCoefSets)
        for (Input in : {Input::FullRange, Input::Depth, Input::Natural, Input::DepthOneHot})
            for (int n : {3, 4})
                for (int w : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 97, 127, 128, 129, 300})
                    for (int tables : {0, 1, 3}) {
                        const ColorMix<S> m = mixOf<S>(coef, max, n, tables, {t0.data(), t1.data(), t2.data()});
                        const int h = 3;
                        const std::size_t stride = static_cast<std::size_t>(w) * n + 5;  // padded rows
                        const std::vector<S> base = samplesOf<S>(in, bits, w, h, n, stride, rng);
                        auto want = base;
                        ASSERT_TRUE(mixRows(KernelForm::Scalar, m, want.data(), w, h, stride));
                        for (bool wide : {false, true}) {
                            auto got = base;
                            bool ran = false;
                            if constexpr (sizeof(S) == 1)
                                ran = wide ? kernel_forms::mixBytes512(m, got.data(), w, h, stride)
                                           : mixRows(KernelForm::Avx2, m, got.data(), w, h, stride);
                            else
                                ran = !wide && mixRows(KernelForm::Avx2, m, got.data(), w, h, stride);
                            if (!ran) {
                                EXPECT_EQ(got, base) << "declined, rows untouched";
                                continue;
                            }
                            EXPECT_EQ(got, want) << "bits " << bits << " input " << int(in) << " n " << n << " w " << w
                                                 << " tables " << tables << " coef " << coef[0] << (wide ? " 512" : "");
                        }
                    }
}

TEST(ColorMix, VectorFormEqualsTheRule)
{
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2";
    compareWithRule<std::uint8_t>(8);
    compareWithRule<std::uint8_t>(6);
    compareWithRule<std::uint16_t>(12);
    compareWithRule<std::uint16_t>(16);
}

// The wide mix reduced to 8 bits: the mix's own rule on the rows, then every sample shifted right
// by bitdepth - 8, for each form and the dispatching call, at 10, 12 and 16 bits, 3 and 4 samples
// a pixel, widths around the vector step, with and without tables.
void compareReducedWithRule(int bits)
{
    const std::uint32_t max = (1u << bits) - 1;
    const auto t0 = table<std::uint16_t>(max, 4), t1 = table<std::uint16_t>(max, 5), t2 = table<std::uint16_t>(max, 6);
    std::mt19937 rng(40 + bits);
    std::vector<std::uint8_t> store;
    for (const auto& coef : kCoefSets)
        for (Input in : {Input::FullRange, Input::Depth, Input::Natural, Input::DepthOneHot})
            for (int n : {3, 4})
                for (int w : {1, 7, 31, 32, 33, 63, 64, 65, 97, 300})
                    for (int tables : {0, 1, 3}) {
                        const ColorMix<std::uint16_t> m = mixOf<std::uint16_t>(coef, max, n, tables,
                                                                               {t0.data(), t1.data(), t2.data()});
                        store.assign(ReducedMixBytes(m), 0);
                        ReducedMix r;
                        PrepareReducedMix(m, bits, store.data(), r);
                        const int h = 3;
                        const std::size_t stride = static_cast<std::size_t>(w) * n + 5;
                        const std::size_t outStride = static_cast<std::size_t>(w) * n + 3;
                        const auto base = samplesOf<std::uint16_t>(in, bits, w, h, n, stride, rng);
                        auto mixed = base;
                        ASSERT_TRUE(mixRows(KernelForm::Scalar, m, mixed.data(), w, h, stride));
                        std::vector<std::uint8_t> want(outStride * h, 0xEE);
                        for (int y = 0; y < h; ++y)
                            for (int i = 0; i < w * n; ++i)
                                want[outStride * y + i] = static_cast<std::uint8_t>(mixed[stride * y + i] >>
                                                                                    (bits - 8));
                        SCOPED_TRACE(testing::Message() << "bits " << bits << " input " << int(in) << " n " << n
                                                        << " w " << w << " tables " << tables << " coef " << coef[0]);
                        for (KernelForm f : {KernelForm::Scalar, KernelForm::Avx2}) {
                            auto rows = base;
                            std::vector<std::uint8_t> out(outStride * h, 0xEE);
                            if (!kernel_forms::mixRowsReduced(f, r, rows.data(), w, h, stride, out.data(), outStride)) {
                                EXPECT_EQ(rows, base) << "declined, rows untouched";
                                EXPECT_EQ(out, std::vector<std::uint8_t>(outStride * h, 0xEE)) << "declined";
                                continue;
                            }
                            EXPECT_EQ(out, want) << "form " << int(f);
                        }
                        for (bool simd : {false, true}) {
                            auto rows = base;
                            std::vector<std::uint8_t> out(outStride * h, 0xEE);
                            MixRowsReduced(r, rows.data(), w, h, stride, out.data(), outStride, simd);
                            EXPECT_EQ(out, want) << (simd ? "vectors" : "scalar");
                        }
                    }
}

TEST(ColorMix, ReducedFormsEqualTheRuleThenTheShift)
{
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2";
    for (int bits : {10, 12, 16})
        compareReducedWithRule(bits);
}

TEST(ColorMix, ReducedWorkedValues)
{
    // 12 bits, the identity mix and a table of 4095 - v: 100 -> 3995 -> 249 (3995 >> 4); 4095 ->
    // 0; 2000 -> 2095 -> 130. Sixty-four pixels, so the vector steps and the rest both run.
    ColorMix<std::uint16_t> m;
    m.mix = true;
    m.max = 4095;
    const std::int32_t identity[9] = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
    std::copy(identity, identity + 9, m.coef);
    std::vector<std::uint16_t> inverse(4096);
    for (int v = 0; v < 4096; ++v)
        inverse[v] = static_cast<std::uint16_t>(4095 - v);
    m.lut[0] = m.lut[1] = m.lut[2] = inverse.data();
    std::vector<std::uint8_t> store(ReducedMixBytes(m));
    ReducedMix r;
    PrepareReducedMix(m, 12, store.data(), r);
    const int w = 65;
    for (KernelForm f : {KernelForm::Scalar, KernelForm::Avx2}) {
        if (f == KernelForm::Avx2 && !__builtin_cpu_supports("avx2"))
            continue;
        std::vector<std::uint16_t> px(3 * w);
        for (int x = 0; x < w; ++x)
            px[3 * x] = 100, px[3 * x + 1] = 4095, px[3 * x + 2] = 2000;
        std::vector<std::uint8_t> out(3 * w);
        ASSERT_TRUE(kernel_forms::mixRowsReduced(f, r, px.data(), w, 1, px.size(), out.data(), out.size()));
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(out[3 * x], 249) << int(f) << " x " << x;
            EXPECT_EQ(out[3 * x + 1], 0) << int(f) << " x " << x;
            EXPECT_EQ(out[3 * x + 2], 130) << int(f) << " x " << x;
        }
    }
}

// Every 8-bit product value through each table position once: the byte lookups (256- and
// 512-bit) against the table for all 256 indices (the identity coefficients hand the samples to the tables as they
// are).
TEST(ColorMix, EveryByteIndexTakesItsEntry)
{
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2";
    const auto t = table<std::uint8_t>(255, 9);
    ColorMix<std::uint8_t> m;
    m.mix = true;
    m.max = 255;
    const std::int32_t identity[9] = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
    std::copy(identity, identity + 9, m.coef);
    m.lut[0] = m.lut[1] = m.lut[2] = t.data();
    std::vector<std::uint8_t> px(3 * 256);
    for (int v = 0; v < 256; ++v)
        px[3 * v] = static_cast<std::uint8_t>(v), px[3 * v + 1] = static_cast<std::uint8_t>(255 - v),
               px[3 * v + 2] = static_cast<std::uint8_t>(v * 7);
    auto want = px;
    for (auto& s : want)
        s = t[s];
    auto wide = px;
    ASSERT_TRUE(mixRows(KernelForm::Avx2, m, px.data(), 256, 1, px.size()));
    EXPECT_EQ(px, want);
    if (kernel_forms::mixBytes512(m, wide.data(), 256, 1, wide.size())) {
        EXPECT_EQ(wide, want) << "512";
    }
}

// Without the mix the tables cover 0..max; a sample above max (input past the bit depth) takes
// the tables the folded one came from, one after the other.
TEST(ColorMix, SamplesPastTheTableTakeTheChain)
{
    std::vector<std::uint16_t> tone(65536), level(65536);
    for (int v = 0; v < 65536; ++v) {
        tone[v] = static_cast<std::uint16_t>(v / 2);
        level[v] = static_cast<std::uint16_t>(v + 1);
    }
    std::vector<std::uint16_t> folded(4096);
    for (int v = 0; v < 4096; ++v)
        folded[v] = level[tone[v]];
    ColorMix<std::uint16_t> m;
    m.max = 4095;
    for (int k = 0; k < 3; ++k) {
        m.lut[k] = folded.data();
        m.chain[k][0] = tone.data();
        m.chain[k][1] = level.data();
    }
    std::vector<std::uint16_t> px = {10, 4095, 60000};
    ASSERT_TRUE(mixRows(KernelForm::Scalar, m, px.data(), 1, 1, 3));
    EXPECT_EQ(px, (std::vector<std::uint16_t>{6, 2048, 30001}));
}

}  // namespace
}  // namespace halvec
