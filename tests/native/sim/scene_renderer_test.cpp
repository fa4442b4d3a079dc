// The scene renderer on its own: determinism, flatness, the signal chain's proportionality and
// noise, dark current, hot pixels, colours and sample formats.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "sim/scene_renderer.h"

namespace halvec::sim {
namespace {

SceneSettings small(SceneKind kind = SceneKind::Flat)
{
    SceneSettings s;
    s.seed = 42;
    s.kind = kind;
    s.frameWidth = s.width = 64;
    s.frameHeight = s.height = 48;
    s.sensorBits = 12;
    s.wide = true;
    s.noise = false;
    s.vignetting = false;
    s.hotPixels = false;
    s.exposureUs = 10000;
    s.gain = 1.0;
    s.blackLevel = 16;
    s.flatFlux = 20000;
    return s;
}

std::vector<std::uint16_t> renderWide(SceneRenderer& r, const SceneSettings& s, std::uint64_t frame = 0)
{
    std::vector<std::uint8_t> bytes(SceneRenderer::frameBytes(s));
    r.render(s, frame, bytes.data());
    std::vector<std::uint16_t> v(bytes.size() / 2);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return v;
}

// A 400 x 300 RGGB sky without black level in the scene's 10 ms reference exposure.
SceneSettings skyAtReference()
{
    SceneSettings s = small(SceneKind::Sky);
    s.width = s.frameWidth = 400;
    s.height = s.frameHeight = 300;
    s.bayer = BayerLayout::RGGB;
    s.blackLevel = 0;
    s.exposureUs = 10000;
    return s;
}

struct Spread {
    double mean, sd;
};
Spread spreadOf(const std::vector<std::uint16_t>& v)
{
    double sum = 0, sum2 = 0;
    for (auto x : v) {
        sum += x;
        sum2 += double(x) * x;
    }
    const double mean = sum / v.size();
    return {mean, std::sqrt(sum2 / v.size() - mean * mean)};
}

TEST(SceneRenderer, SameSeedAndFrameGiveTheSameBytes)
{
    SceneSettings s = small(SceneKind::Sky);
    s.noise = s.vignetting = s.hotPixels = true;
    SceneRenderer a, b;
    EXPECT_EQ(renderWide(a, s, 5), renderWide(b, s, 5));
    EXPECT_NE(renderWide(a, s, 5), renderWide(a, s, 6)) << "noise differs from frame to frame";
    SceneSettings other = s;
    other.seed = 43;
    EXPECT_NE(renderWide(a, s, 5), renderWide(b, other, 5));
}

TEST(SceneRenderer, FlatFieldStaysFlatWithoutNoise)
{
    // Equal light in every channel of the mosaic: every sample is the same.
    for (BayerLayout bayer : {BayerLayout::RGGB, BayerLayout::GBRG, BayerLayout::Mono}) {
        SceneSettings s = small();
        s.bayer = bayer;
        SceneRenderer r;
        const auto v = renderWide(r, s);
        EXPECT_EQ(std::set<std::uint16_t>(v.begin(), v.end()).size(), 1u);
    }
}

TEST(SceneRenderer, SignalIsBlackPlusFluxTimesExposureTimesGain)
{
    // 12 bits over a 20000 e- full well: 4095 / 20000 ADU per electron at gain 1.
    struct Case {
        double exposureUs, gain;
        std::uint16_t expected;  // black 16 + flux 20000 e-/s x t x gain x 0.20475, rounded
    };
    const Case cases[] = {
        {10000, 1.0, 57},                          // 200 e- -> 40.95 ADU
        {20000, 1.0, 98},                          // 400 e- -> 81.9
        {10000, 2.0, 98},                          // the same product
        {5000, 4.0, 98},      {100000, 1.0, 426},  // 2000 e- -> 409.5 -> 425.5 rounds up
        {2000000, 1.0, 4095},                      // past full well: clipped at the top
    };
    SceneRenderer r;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exposureUs);
        SceneSettings s = small();
        s.exposureUs = c.exposureUs;
        s.gain = c.gain;
        EXPECT_EQ(renderWide(r, s)[100], c.expected);
    }
}

TEST(SceneRenderer, EightBitSamplesAreTheWideOnesShiftedDown)
{
    SceneSettings s = small();
    s.exposureUs = 100000;  // 425.5 wide units -> 26.6 in 8 bits
    SceneRenderer r;
    std::vector<std::uint8_t> out(SceneRenderer::frameBytes([&] {
        auto t = s;
        t.wide = false;
        return t;
    }()));
    s.wide = false;
    r.render(s, 0, out.data());
    EXPECT_EQ(out.size(), 64u * 48u);
    EXPECT_EQ(out[7], 27);
}

TEST(SceneRenderer, NoiseHasTheShotAndReadNoiseOfTheSignal)
{
    // 10000 e-: sigma sqrt(2.5^2 + 10000) = 100.03 e- = 20.48 ADU at 12 bits.
    SceneSettings s = small();
    s.width = s.frameWidth = 256;
    s.height = s.frameHeight = 256;
    s.exposureUs = 500000;
    s.blackLevel = 0;
    s.noise = true;
    SceneRenderer r;
    const Spread v = spreadOf(renderWide(r, s, 3));
    EXPECT_NEAR(v.mean, 2047.5, 2.0);
    EXPECT_NEAR(v.sd, 20.48, 1.5);
}

TEST(SceneRenderer, DarkCurrentRisesWithTemperature)
{
    // 0.05 e-/s at 25 C doubling every 6 C; over 1000 s at 49 C: 16 x 50 e- = 800 e- = 163.8 ADU.
    SceneSettings s = small(SceneKind::Dark);
    s.exposureUs = 1e9;
    s.blackLevel = 0;
    SceneRenderer r;
    s.temperatureC = 49;
    EXPECT_EQ(renderWide(r, s)[0], 164);
    s.temperatureC = 25;
    EXPECT_EQ(renderWide(r, s)[0], 10);  // 50 e- -> 10.2
    s.temperatureC = 1;
    EXPECT_EQ(renderWide(r, s)[0], 1);  // 3.1 e- -> 0.64
}

TEST(SceneRenderer, HotPixelsAreTheDeviceListAndNothingElse)
{
    SceneSettings s = small(SceneKind::Dark);
    s.width = s.frameWidth = 320;
    s.height = s.frameHeight = 240;
    s.binning = 2;
    s.sensorWidth = 640;
    s.sensorHeight = 480;
    s.hotPixels = true;
    s.hotPixelCount = 40;
    SceneRenderer r;
    const auto v = renderWide(r, s);
    std::set<PixelPoint> bright;
    for (std::uint32_t y = 0; y < s.height; ++y)
        for (std::uint32_t x = 0; x < s.width; ++x)
            if (v[y * s.width + x] > s.blackLevel + 100)
                bright.insert({std::int32_t(x), std::int32_t(y)});
    const auto list = SceneRenderer::hotPixelsOfMode(42, 640, 480, 40, 2, 320, 240);
    EXPECT_EQ(bright, std::set<PixelPoint>(list.begin(), list.end()));
    EXPECT_GE(list.size(), 35u) << "few collide when binned";
    // The full-resolution points, halved, are the binned mode's.
    std::set<PixelPoint> halved;
    for (const PixelPoint& p : SceneRenderer::hotPixels(42, 640, 480, 40))
        halved.insert({p.x / 2, p.y / 2});
    EXPECT_EQ(halved, std::set<PixelPoint>(list.begin(), list.end()));
}

TEST(SceneRenderer, ColorStripShowsItsKnownColorsOnTheMosaic)
{
    SceneSettings s = skyAtReference();
    SceneRenderer r;
    const auto& patches = SceneRenderer::colorPatches();
    ASSERT_GE(patches.size(), 3u);
    const ColorPatch& red = patches[0];
    // An even-even site is red, odd-odd blue, in RGGB.
    const std::uint32_t x = static_cast<std::uint32_t>((red.left + red.right) / 2 * s.width) & ~1u;
    const std::uint32_t y = static_cast<std::uint32_t>((red.top + red.bottom) / 2 * s.height) & ~1u;
    const double adu = 4095.0 / 20000.0 * 0.01;  // per e-/s over 10 ms
    EXPECT_EQ(SceneRenderer::channelAt(s.bayer, x, y), 0);
    EXPECT_NEAR(r.expected(s, x, y), red.r * adu, 1.0);
    EXPECT_NEAR(r.expected(s, x + 1, y), red.g * adu, 1.0);
    EXPECT_NEAR(r.expected(s, x + 1, y + 1), red.b * adu, 1.0);
    // Monochrome sees the mean of the three.
    s.bayer = BayerLayout::Mono;
    EXPECT_NEAR(r.expected(s, x, y), (red.r + red.g + red.b) / 3 * adu, 1.0);
}

TEST(SceneRenderer, BayerLayoutsPlaceTheirChannels)
{
    // channel of the cells (0,0), (1,0), (0,1), (1,1): 0 red, 1 green, 2 blue.
    struct Case {
        BayerLayout bayer;
        int c00, c10, c01, c11;
    };
    const Case cases[] = {{BayerLayout::RGGB, 0, 1, 1, 2},
                          {BayerLayout::BGGR, 2, 1, 1, 0},
                          {BayerLayout::GRBG, 1, 0, 2, 1},
                          {BayerLayout::GBRG, 1, 2, 0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(SceneRenderer::channelAt(c.bayer, 0, 0), c.c00);
        EXPECT_EQ(SceneRenderer::channelAt(c.bayer, 1, 0), c.c10);
        EXPECT_EQ(SceneRenderer::channelAt(c.bayer, 0, 1), c.c01);
        EXPECT_EQ(SceneRenderer::channelAt(c.bayer, 1, 1), c.c11);
        EXPECT_EQ(SceneRenderer::channelAt(c.bayer, 2, 2), c.c00) << "the cell repeats";
    }
}

TEST(SceneRenderer, VignettingDarkensTheCorners)
{
    SceneSettings s = small();
    s.vignetting = true;
    s.blackLevel = 0;
    SceneRenderer r;
    const auto v = renderWide(r, s);
    const auto centre = v[24 * 64 + 32], corner = v[0];
    // 1 / (1 + 0.4 r^2)^2 with r = 1 at the corner: about half.
    EXPECT_NEAR(double(corner) / centre, 1.0 / (1.4 * 1.4), 0.05);
}

TEST(SceneRenderer, StarsStandAboveTheSky)
{
    SceneSettings s = small(SceneKind::Sky);
    s.width = s.frameWidth = 1024;
    s.height = s.frameHeight = 768;
    s.blackLevel = 0;
    s.exposureUs = 100000;
    SceneRenderer r;
    const auto v = renderWide(r, s);
    const std::uint16_t sky = static_cast<std::uint16_t>(std::lround(150 * 0.1 * 4095.0 / 20000));
    // Above the colour strip and off the disc: sky everywhere but on the stars.
    std::size_t bright = 0, dim = 0, counted = 0;
    const std::size_t rows = s.height * 7 / 10;
    for (std::size_t y = 0; y < rows; ++y)
        for (std::size_t x = 0; x < s.width; ++x) {
            // The disc's radius is 0.15 x 768 = 115.2 pixels around (512, 384); 4 pixels more
            // keep its edge out.
            const double dx = x + 0.5 - 512, dy = y + 0.5 - 384;
            if (dx * dx + dy * dy < 119.2 * 119.2)
                continue;
            const std::uint16_t p = v[y * s.width + x];
            ++counted;
            bright += p > 5 * sky;
            dim += p <= sky + 1;
        }
    EXPECT_GT(bright, 20u);
    EXPECT_GT(dim, counted * 9 / 10);
}

TEST(SceneRenderer, DiscAndStripFillTheirShareOfTheWellInTheReferenceExposure)
{
    // 10 ms at unity gain, 12 bits: a share f of the 20000 e- well is f x 4095 ADU.
    const SceneSettings s = skyAtReference();
    SceneRenderer r;
    // The disc's centre (200, 150) is an even-even site: red, tint 1.0, 40 % of the well.
    EXPECT_NEAR(r.expected(s, 200, 150), 0.40 * 4095, 1.0);
    EXPECT_NEAR(r.expected(s, 201, 150), 0.40 * 0.96 * 4095, 1.0);  // green
    EXPECT_NEAR(r.expected(s, 201, 151), 0.40 * 0.88 * 4095, 1.5);  // blue, a pixel off centre
    // Radius 0.15 x 300 = 45 pixels. The red site (234, 150) is 34.5 px from the centre
    // (0.767 R): mu = 0.642, and the limb darkening leaves 1 - 0.5 (1 - 0.642) = 0.821 of the
    // centre's light.
    EXPECT_NEAR(r.expected(s, 234, 150), 0.40 * 0.821 * 4095, 1.0);
    // Past the limb: the dark sky, 1.5 e- = 0.3 ADU.
    EXPECT_EQ(r.expected(s, 250, 150), 0);
    // The strip's white patch (the seventh, 0.65 to 0.74 of the width): 45 % in every channel.
    const std::uint32_t wx = 276, wy = 248;
    EXPECT_NEAR(r.expected(s, wx, wy), 0.45 * 4095, 1.0);
    EXPECT_NEAR(r.expected(s, wx + 1, wy + 1), 0.45 * 4095, 1.0);
    // Its red patch's weak channel: ten times fainter.
    EXPECT_NEAR(r.expected(s, 41, 249), 0.045 * 4095, 1.0);
}

TEST(SceneRenderer, BinnedModesShowTheSameLevelWithLessNoise)
{
    // 5000 e- a pixel: sigma 70.8 e- = 14.5 ADU unbinned, half that as the mean of 2 x 2.
    SceneSettings s = small();
    s.width = s.frameWidth = 256;
    s.height = s.frameHeight = 256;
    s.exposureUs = 250000;
    s.blackLevel = 0;
    s.noise = true;
    SceneRenderer r;
    for (std::uint32_t bin : {1u, 2u}) {
        SCOPED_TRACE(bin);
        s.binning = bin;
        const Spread v = spreadOf(renderWide(r, s, 3));
        EXPECT_NEAR(v.mean, 1023.75, 2.0);
        EXPECT_NEAR(v.sd, 14.49 / bin, 1.0);
    }
}

}  // namespace
}  // namespace halvec::sim
