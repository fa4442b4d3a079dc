// The vector forms of the row-wise methods against their scalar rule, and the worked cases of each
// method's rule.

#include <gtest/gtest.h>

#include "imaging/demosaic_ahd.h"
#include "imaging/demosaic_bilinear.h"
#include "imaging/demosaic_border.h"
#include "imaging/demosaic_directional.h"
#include "imaging/demosaic_vng.h"
#include "imaging/stripe_runner.h"
#include "mosaic_fixture.h"
#include "runtime/globals.h"

namespace halvec::test {
namespace {

using RowsFn = void (*)(const DemosaicJob&, bool wide, bool redIn2, int y0, int y1, KernelForm form);

// Runs the interior rows of one form into a buffer that starts `shift` bytes past an aligned
// address, so vector loads and stores meet unaligned rows.
std::vector<std::uint8_t> interiorOf(RowsFn fn, const Mosaic& m, bool wide, std::uint8_t bits, bool redIn2,
                                     std::uint8_t channels, KernelForm form, int shift)
{
    std::vector<std::uint8_t> raw(m.s.size() * 2 + 64);
    std::uint8_t* rawp = raw.data() + shift;
    for (std::size_t i = 0; i < m.s.size(); ++i) {
        if (wide)
            std::memcpy(rawp + 2 * i, &m.s[i], 2);
        else
            rawp[i] = static_cast<std::uint8_t>(m.s[i]);
    }
    std::uint8_t cfa[16];
    fillCfaChannel(redIn2, cfa);
    DemosaicJob j;
    j.raw = rawp;
    j.width = m.w;
    j.height = m.h;
    j.order = m.order;
    j.cfa = cfa;
    j.bitdepth = bits;
    j.outChannels = channels;
    j.topDown = (m.w & 2) != 0;
    const std::size_t size = demosaicOutStride(j, wide ? 2 : 1) * m.h;
    std::vector<std::uint8_t> out(size + 64, 0x3C);
    j.out = out.data() + shift;
    fn(j, wide, redIn2, 0, m.h, form);
    return out;
}

TEST(DemosaicForms, VectorFormsEqualTheScalarRule)
{
    struct Case {
        const char* name;
        RowsFn fn;
    };
    const Case methods[] = {{"bilinear", bilinearInteriorRows}, {"vng", vngInteriorRows}};
    std::vector<KernelForm> forms = {KernelForm::Sse};
    if (g_hasAVX2 || __builtin_cpu_supports("avx2"))
        forms.push_back(KernelForm::Avx2);
    // Widths around the vector steps (8 to 32 pixels) and their multiples, odd ones included; the
    // multiples of 3 run with four channels.
    const int widths[] = {5, 6, 7, 8, 17, 20, 21, 33, 34, 35, 50, 69, 70, 101, 102};
    const struct {
        bool wide;
        std::uint8_t bits;
    } depths[] = {{false, 8}, {true, 12}, {true, 16}};
    unsigned seed = 1;
    for (const Case& c : methods)
        for (const auto& d : depths)
            for (int w : widths)
                for (std::uint8_t order = 0; order < 4; ++order) {
                    const int h = 7 + (w & 3);
                    const Mosaic m = randomMosaic(w, h, order, (1 << d.bits) - 1, seed++);
                    const bool redIn2 = (w & 1) != 0;
                    const std::uint8_t channels = (w % 3 == 0) ? 4 : 3;
                    const int shift = d.wide ? 2 * (seed % 7) : static_cast<int>(seed % 13);
                    const auto want = interiorOf(c.fn, m, d.wide, d.bits, redIn2, channels, KernelForm::Scalar, shift);
                    for (KernelForm f : forms)
                        ASSERT_EQ(want, interiorOf(c.fn, m, d.wide, d.bits, redIn2, channels, f, shift))
                            << c.name << " form " << int(f) << " w " << w << " order " << int(order) << " bits "
                            << int(d.bits);
                }
}

// The entry points of one whole-frame method.
struct MethodEntries {
    void (*rgb8)(const DemosaicJob&);
    void (*bgr8)(const DemosaicJob&);
    void (*rgb16)(const DemosaicJob&);
    void (*bgr16)(const DemosaicJob&);
};
constexpr MethodEntries kAhd{DemosaicAhdRgb8, DemosaicAhdBgr8, DemosaicAhdRgb16, DemosaicAhdBgr16};
constexpr MethodEntries kDirectional{DemosaicDirectionalRgb8, DemosaicDirectionalBgr8, DemosaicDirectionalRgb16,
                                     DemosaicDirectionalBgr16};

// A whole run of a method in one form, into an output that starts `shift` bytes past an aligned
// address.
std::vector<std::uint8_t> wholeRunOf(const MethodEntries& method, const Mosaic& m, bool wide, std::uint8_t bits,
                                     bool redIn2, std::uint8_t channels, bool topDown, KernelForm form, int shift,
                                     StripeRunner* runner)
{
    std::vector<std::uint8_t> raw(m.s.size() * 2 + 64);
    std::uint8_t* rawp = raw.data() + shift;
    for (std::size_t i = 0; i < m.s.size(); ++i) {
        if (wide)
            std::memcpy(rawp + 2 * i, &m.s[i], 2);
        else
            rawp[i] = static_cast<std::uint8_t>(m.s[i]);
    }
    std::uint8_t cfa[16];
    fillCfaChannel(redIn2, cfa);
    DemosaicJob j;
    j.raw = rawp;
    j.width = m.w;
    j.height = m.h;
    j.order = m.order;
    j.cfa = cfa;
    j.bitdepth = bits;
    j.outChannels = channels;
    j.topDown = topDown;
    j.form = form;
    j.runner = runner;
    const std::size_t size = demosaicOutStride(j, wide ? 2 : 1) * m.h;
    std::vector<std::uint8_t> out(size + 64, 0x3C);
    j.out = out.data() + shift;
    if (wide)
        (redIn2 ? method.bgr16 : method.rgb16)(j);
    else
        (redIn2 ? method.bgr8 : method.rgb8)(j);
    return out;
}

// Flat patches of random colour: many equal neighbours, so the homogeneity thresholds and the
// direction choice decide, unlike on noise.
Mosaic patchMosaic(int w, int h, std::uint8_t order, int maxv, unsigned seed)
{
    const Mosaic noise = randomMosaic(w, h, order, maxv, seed);
    Mosaic m = noise;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int py = y / 3 * 3, px = x / 5 * 5;  // the patch's corner
            const int c = bayerColorAt(order, x, y);
            m.s[static_cast<std::size_t>(y) * w + x] = noise.s[static_cast<std::size_t>(py) * w + px +
                                                               (c == kGreen ? 0
                                                                : c == kRed ? 1
                                                                            : 2) %
                                                                   (w - px)];
        }
    return m;
}

TEST(DemosaicForms, AhdVectorFormsEqualTheScalarRule)
{
    std::vector<KernelForm> forms = {KernelForm::Sse};
    if (g_hasAVX2 || __builtin_cpu_supports("avx2"))
        forms.push_back(KernelForm::Avx2);
    StripeRunner three(3);
    const struct {
        bool wide;
        std::uint8_t bits;
    } depths[] = {{false, 8}, {true, 12}, {true, 16}};
    const int widths[] = {5, 6, 7, 9, 18, 33, 70, 101};
    unsigned seed = 100;
    for (const auto& d : depths)
        for (int w : widths)
            for (std::uint8_t order = 0; order < 4; ++order)
                for (bool patches : {false, true}) {
                    const int h = 5 + (w % 7) + 2 * order;
                    const int maxv = (1 << d.bits) - 1;
                    const Mosaic m = patches ? patchMosaic(w, h, order, maxv, seed++)
                                             : randomMosaic(w, h, order, maxv, seed++);
                    const bool redIn2 = (w & 1) != 0;
                    const std::uint8_t channels = (w % 3 == 0) ? 4 : 3;
                    const bool topDown = (seed & 2) != 0;
                    const int shift = d.wide ? 2 * (seed % 5) : static_cast<int>(seed % 11);
                    const auto want = wholeRunOf(kAhd, m, d.wide, d.bits, redIn2, channels, topDown, KernelForm::Scalar,
                                                 shift, nullptr);
                    for (KernelForm f : forms)
                        for (StripeRunner* runner : {static_cast<StripeRunner*>(nullptr), &three})
                            ASSERT_EQ(want,
                                      wholeRunOf(kAhd, m, d.wide, d.bits, redIn2, channels, topDown, f, shift, runner))
                                << "form " << int(f) << " w " << w << " h " << h << " order " << int(order) << " bits "
                                << int(d.bits) << " patches " << patches << " workers " << (runner ? 3 : 0);
                }
}

// Shading, steps between flat areas and a little noise, as a camera sees: the green rarely lies
// between its neighbours on noise, often on shading.
Mosaic naturalMosaic(int w, int h, std::uint8_t order, int maxv, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.01);
    Mosaic m = flatMosaic(w, h, order, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = bayerColorAt(order, x, y);
            const double v = 0.2 + 0.5 * (x + 2 * y) / (w + 2 * h) + (((x / 7 + y / 5) & 1) ? 0.25 : 0.0) + 0.04 * c +
                             noise(rng);
            m.s[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint16_t>(std::clamp(v, 0.0, 1.0) * maxv);
        }
    return m;
}

TEST(DemosaicForms, DirectionalVectorFormsEqualTheScalarRule)
{
    std::vector<KernelForm> forms = {KernelForm::Sse};
    if (g_hasAVX2 || __builtin_cpu_supports("avx2"))
        forms.push_back(KernelForm::Avx2);
    StripeRunner one(1), three(3), seven(7);
    StripeRunner* const runners[] = {nullptr, &one, &three, &seven};
    const struct {
        bool wide;
        std::uint8_t bits;
    } depths[] = {{false, 8}, {true, 12}, {true, 16}};
    // Around the vector steps (8 to 32 pixels) and below them, odd widths leaving a pixel to the
    // rule; heights over one chunk of rows, so the workers share a frame.
    const int widths[] = {5, 7, 12, 19, 20, 21, 35, 36, 37, 67, 70, 101};
    unsigned seed = 300;
    for (const auto& d : depths)
        for (int w : widths)
            for (std::uint8_t order = 0; order < 4; ++order)
                for (bool natural : {false, true}) {
                    const int h = (w < 20 ? 9 : 37) + 2 * order + (w & 1);
                    const int maxv = (1 << d.bits) - 1;
                    const Mosaic m = natural ? naturalMosaic(w, h, order, maxv, seed++)
                                             : randomMosaic(w, h, order, maxv, seed++);
                    const bool redIn2 = (seed & 1) != 0;
                    const std::uint8_t channels = (w % 3 == 0) ? 4 : 3;
                    const bool topDown = (seed & 2) != 0;
                    const int shift = d.wide ? 2 * (seed % 5) : static_cast<int>(seed % 11);
                    const auto want = wholeRunOf(kDirectional, m, d.wide, d.bits, redIn2, channels, topDown,
                                                 KernelForm::Scalar, shift, nullptr);
                    for (KernelForm f : forms)
                        for (int k = 0; k < 4; ++k)
                            ASSERT_EQ(want, wholeRunOf(kDirectional, m, d.wide, d.bits, redIn2, channels, topDown, f,
                                                       shift, runners[k]))
                                << "form " << int(f) << " w " << w << " h " << h << " order " << int(order) << " bits "
                                << int(d.bits) << " natural " << natural << " workers "
                                << (k ? runners[k]->participants() - 1 : 0);
                }
}

TEST(DemosaicForms, AhdParallelRunsEqualTheSequentialRule)
{
    // Wide enough that the median pass runs whole bands of rows side by side with several bands
    // at once; odd sizes leave partial blocks and bands at the ends. The tall one is streamed in
    // chunks whose number and height change with the thread count.
    std::vector<KernelForm> forms = {KernelForm::Sse};
    if (g_hasAVX2 || __builtin_cpu_supports("avx2"))
        forms.push_back(KernelForm::Avx2);
    StripeRunner zero(0), one(1), three(3), seven(7);
    StripeRunner* const runners[] = {nullptr, &zero, &one, &three, &seven};
    const struct {
        int w, h;
    } sizes[] = {{523, 45}, {640, 38}, {97, 211}};
    const struct {
        bool wide;
        std::uint8_t bits;
    } depths[] = {{false, 8}, {true, 12}, {true, 16}};
    unsigned seed = 500;
    for (const auto& d : depths)
        for (std::uint8_t order = 0; order < 4; ++order)
            for (bool natural : {false, true}) {
                const auto size = sizes[(order + natural + d.bits) % 3];
                const bool wide = d.wide;
                const std::uint8_t bits = d.bits;
                const int maxv = (1 << bits) - 1;
                const Mosaic m = natural ? naturalMosaic(size.w, size.h, order, maxv, seed++)
                                         : randomMosaic(size.w, size.h, order, maxv, seed++);
                const bool redIn2 = (order & 1) != 0;
                const std::uint8_t channels = natural ? 4 : 3;
                const auto want = wholeRunOf(kAhd, m, wide, bits, redIn2, channels, true, KernelForm::Scalar, 0,
                                             nullptr);
                for (KernelForm f : forms)
                    for (StripeRunner* runner : runners)
                        ASSERT_EQ(want, wholeRunOf(kAhd, m, wide, bits, redIn2, channels, true, f, 0, runner))
                            << "form " << int(f) << " " << size.w << " x " << size.h << " order " << int(order)
                            << " bits " << int(bits) << " natural " << natural << " workers "
                            << (runner ? runner->participants() - 1 : -1);
            }
}

TEST(DemosaicRules, BorderRuleAveragesInImageNeighbours)
{
    // Order 1 (R G / G B), 8-bit, 4 x 4: only the border rule writes.
    Mosaic m = flatMosaic(4, 4, 1, 0);
    const int v[16] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    for (int i = 0; i < 16; ++i)
        m.s[i] = static_cast<std::uint16_t>(v[i]);
    RunOptions o;
    o.bgr = false;
    const Image img = demosaicImage(m, kDemosaicVng, o);
    // (0,0) red 10: greens (1,0)=20 and (0,1)=50 -> 35; blue (1,1)=60.
    EXPECT_EQ(img.at(0, 0, 0), 10);
    EXPECT_EQ(img.at(0, 0, 1), 35);
    EXPECT_EQ(img.at(0, 0, 2), 60);
    // (1,1) blue 60: reds (0,0) 10, (2,0) 30, (0,2) 90, (2,2) 110 -> 60; greens 20, 50, 70, 100 -> 60.
    EXPECT_EQ(img.at(1, 1, 2), 60);
    EXPECT_EQ(img.at(1, 1, 0), 60);
    EXPECT_EQ(img.at(1, 1, 1), 60);
    // (2,1) green 70: reds (2,0) 30 and (2,2) 110 -> 70; blues (1,1) 60, (3,1) 80 -> 70.
    EXPECT_EQ(img.at(2, 1, 0), 70);
    EXPECT_EQ(img.at(2, 1, 2), 70);
    // Smaller than 4: nothing at all.
    RunOptions fill;
    fill.fill = 0x77;
    const Image tiny = demosaicImage(randomMosaic(3, 8, 1, 255, 9u), kDemosaicBilinear, fill);
    for (std::uint8_t b : tiny.bytes)
        ASSERT_EQ(b, 0x77);
}

TEST(DemosaicRules, BilinearGreenImpulse)
{
    // Order 1: (5,4) is a green site; its red/blue neighbours get 50, it and (6,5) get 100.
    for (bool wide : {false, true}) {
        Mosaic m = flatMosaic(12, 12, 1, 0);
        m.s[4 * 12 + 5] = 200;
        RunOptions o{wide, static_cast<std::uint8_t>(wide ? 12 : 8)};
        const Image img = demosaicImage(m, kDemosaicBilinear, o);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                int want = 0;
                if ((x == 5 && y == 4) || (x == 6 && y == 5))
                    want = 100;
                else if ((x == 4 && y == 4) || (x == 6 && y == 4) || (x == 5 && y == 3) || (x == 5 && y == 5))
                    want = 50;
                ASSERT_EQ(img.at(x, y, 1), want) << x << "," << y << " wide " << wide;
            }
    }
}

TEST(DemosaicRules, VngRedImpulse)
{
    // Order 1: (6,6) red 200 on black. All eight gradients are 200 there.
    for (bool wide : {false, true}) {
        Mosaic m = flatMosaic(14, 14, 1, 0);
        m.s[6 * 14 + 6] = 200;
        RunOptions o{wide, static_cast<std::uint8_t>(wide ? 12 : 8)};
        o.bgr = false;
        const Image img = demosaicImage(m, kDemosaicVng, o);
        EXPECT_EQ(img.at(6, 6, 0), 200);
        EXPECT_EQ(img.at(6, 6, 1), 100);
        EXPECT_EQ(img.at(6, 6, 2), 100);
        for (auto [x, y] : {std::pair{5, 6}, {7, 6}, {6, 5}, {6, 7}})
            EXPECT_EQ(img.at(x, y, 0), 75) << x << "," << y;
        for (auto [x, y] : {std::pair{5, 5}, {7, 5}, {5, 7}, {7, 7}})
            EXPECT_EQ(img.at(x, y, 0), 33) << x << "," << y;
    }
}

TEST(DemosaicRules, DirectionalEdgesAndCurvature)
{
    // Order 1, 8-bit. Rows 0..5 bright (200), rows 6.. dark (20): a horizontal edge. At the red
    // site (6,6) the horizontal gradients are 0 and equal; east wins the tie over west.
    Mosaic m = flatMosaic(14, 14, 1, 20);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 14; ++x)
            m.s[y * 14 + x] = 200;
    RunOptions o;
    o.bgr = false;
    const Image img = demosaicImage(m, kDemosaicDirectional, o);
    // East: (3 * s(7,6) + s(5,6) + v - s(8,6)) / 4 = 20, against north 155 or so.
    EXPECT_EQ(img.at(6, 6, 1), 20);
    // Pass 2 at the green site (7,6): its green equals its neighbours' (not strictly between), so
    // red is the mean of the raw reds 20 and 20 plus the curvature 0.
    EXPECT_EQ(img.at(7, 6, 0), 20);
}

TEST(DemosaicRules, AhdYCbCrOfGreys)
{
    int v[3];
    RgbToYCbCr(128, 128, 128, 255, v);
    EXPECT_EQ(v[0], 125);
    EXPECT_EQ(v[1], 128);
    EXPECT_EQ(v[2], 128);
    RgbToYCbCr(255, 255, 255, 255, v);
    EXPECT_EQ(v[0], 235);
    RgbToYCbCr(0, 0, 0, 255, v);
    EXPECT_EQ(v[0], 16);
    // 12 bits: k = 16, black at 256; saturated colours stay inside 0..max.
    RgbToYCbCr(0, 0, 0, 4095, v);
    EXPECT_EQ(v[0], 256);
    RgbToYCbCr(4095, 0, 4095, 4095, v);
    EXPECT_LE(v[1], 4095);
    EXPECT_GE(v[2], 0);
}

TEST(DemosaicRules, AhdMedianStaysInRangeOnStrongChroma)
{
    // Alternating saturated colours give strongly negative colour differences.
    for (bool wide : {false, true}) {
        const int maxv = wide ? 4095 : 255;
        Mosaic m = flatMosaic(16, 16, 0, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                m.s[y * 16 + x] = static_cast<std::uint16_t>(((x / 2 + y / 3) & 1) ? maxv : (x & 1) * maxv);
        RunOptions o{wide, static_cast<std::uint8_t>(wide ? 12 : 8)};
        const Image img = demosaicImage(m, kDemosaicAhd, o);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                for (int c = 0; c < 3; ++c) {
                    ASSERT_GE(img.at(x, y, c), 0);
                    ASSERT_LE(img.at(x, y, c), maxv);
                }
    }
}

TEST(DemosaicRules, AhdMedianSeesItsLeftAndUpperNeighboursCleaned)
{
    // Red sites 200, one blue site (5, 5) 64, all else 0. Green is 0 everywhere but at (5, 5)
    // (64/2 = 32 in both directions), so both directional images are the same:
    //   (5, 5): blue 64, green 32, red 32 + 4 x 200/4 = 232
    //   its direct (green) neighbours: blue (64 - 32)/2 = 16; its diagonal (red) ones: blue 32/4 = 8
    //   every other pixel (border included): blue 0, green 0, red 200.
    // Cleaned in raster order, (4, 4) gets blue 0 (differences to it: five 0s, 16, 16, 32). Then
    // (5, 4) sees it cleaned: blue - green of its neighbours 0, 0, 0 | 0 (left, cleaned), 8 |
    // 16, 32, 16, sorted 0 0 0 0 8 16 16 32, so blue = (0 + 8)/2 + 0 = 4 (the uncleaned 8 on its
    // left would give 8). Its green: (-200 + 4 + (0 + -8)/2 + 200)/2 = 0. (4, 5) sees (4, 4) and
    // (5, 4) cleaned: 0 0 4 | 0 32 | 0 8 16, so blue = (0 + 4)/2 = 2 (uncleaned: 8).
    StripeRunner three(3);
    for (bool wide : {false, true})
        for (bool simd : {false, true})
            for (StripeRunner* runner : {static_cast<StripeRunner*>(nullptr), &three}) {
                SCOPED_TRACE(testing::Message() << (wide ? "16-bit" : "8-bit") << (simd ? " vector" : " scalar")
                                                << (runner ? " 3 workers" : ""));
                const std::uint8_t order = 1;  // R G / G B
                ASSERT_EQ(bayerColorAt(order, 5, 5), kBlue);
                Mosaic m = pureMosaic(12, 12, order, kRed, 200);
                m.s[5 * 12 + 5] = 64;
                RunOptions o{wide, static_cast<std::uint8_t>(wide ? 12 : 8)};
                o.useSimd = simd;
                o.runner = runner;
                const Image img = demosaicImage(m, kDemosaicAhd, o);  // BGR: blue in channel 0
                EXPECT_EQ(img.at(4, 4, 0), 0);
                EXPECT_EQ(img.at(5, 4, 0), 4);
                EXPECT_EQ(img.at(5, 4, 1), 0);
                EXPECT_EQ(img.at(5, 4, 2), 200);
                EXPECT_EQ(img.at(4, 5, 0), 2);
                EXPECT_EQ(img.at(9, 9, 2), 200);
            }
}

TEST(DemosaicRules, TwelveBitDataNeverExceedsMax)
{
    for (std::uint8_t method : {kDemosaicBilinear, kDemosaicVng, kDemosaicDirectional, kDemosaicAhd}) {
        const Image img = demosaicImage(randomMosaic(24, 20, 3, 4095, 77u), method, RunOptions{true, 12});
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 24; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_LE(img.at(x, y, c), 4095) << int(method);
    }
}

TEST(DemosaicRules, BilinearWideFormOnByteValuesEqualsTheByteForm)
{
    for (std::uint8_t method : {kDemosaicBilinear}) {
        const Mosaic m = randomMosaic(20, 16, 0, 255, 31u);
        const Image a = demosaicImage(m, method, RunOptions{false, 8});
        const Image b = demosaicImage(m, method, RunOptions{true, 12});
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(a.at(x, y, c), b.at(x, y, c)) << int(method) << " " << x << "," << y;
    }
}

}  // namespace
}  // namespace halvec::test
