// Colour PSNR of each method against synthetic scenes rendered from formulas: the edge-aware
// methods must clearly beat bilinear where edges and fine texture dominate.

#include <gtest/gtest.h>

#include "mosaic_fixture.h"

namespace halvec::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

Rgb render(int w, int h, int kind)
{
    Rgb img{std::vector<double>(w * h), std::vector<double>(w * h), std::vector<double>(w * h), w, h};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            double r, g, b;
            if (kind == 0) {
                // Slanted luminance edges (a few degrees off the axes), anti-aliased by 4 x 4
                // supersampling, under one colour tint: the channels step together as in nature.
                double l = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        const double fx = x + (sx + 0.5) / 4, fy = y + (sy + 0.5) / 4;
                        const bool a = (fx * 0.95 + fy * 0.31) > w * 0.5;
                        const bool c = (fy * 0.97 - fx * 0.24) > h * 0.3;
                        l += (a ? 0.5 : 0.1) + (c ? 0.35 : 0.0);
                    }
                l /= 16;
                r = l * 0.95;
                g = l;
                b = l * 0.7;
            } else if (kind == 1) {
                // Smooth colour gradients.
                r = 0.1 + 0.8 * x / w;
                g = 0.2 + 0.6 * y / h;
                b = 0.5 + 0.4 * std::sin(2 * kPi * (x + y) / (w + h));
            } else {
                // Fine grey texture (a slow zone plate) under a gentle colour cast.
                const double l = 0.5 + 0.4 * std::cos(kPi * (x * x + y * y) / (8.0 * w));
                r = l * 0.9;
                g = l;
                b = l * 0.8;
            }
            img.r[i] = r;
            img.g[i] = g;
            img.b[i] = b;
        }
    return img;
}

TEST(DemosaicQuality, EdgeAwareMethodsBeatBilinear)
{
    const char* names[] = {"edges", "gradients", "texture"};
    for (int kind = 0; kind < 3; ++kind)
        for (std::uint8_t order : {std::uint8_t{0}, std::uint8_t{1}}) {
            const Rgb scene = render(96, 80, kind);
            const Mosaic m = mosaicOf(scene, order, 255);
            double p[4];
            for (std::uint8_t method = 0; method < 4; ++method)
                p[method] = psnr(demosaicImage(m, method, RunOptions{}), scene, 255, true);
            std::printf("%-9s order %d: bilinear %.1f  vng %.1f  directional %.1f  ahd %.1f dB\n", names[kind], order,
                        p[0], p[1], p[2], p[3]);
            // Smooth scenes are easy for every method; edges and texture separate them.
            EXPECT_GT(p[0], kind == 1 ? 38.0 : 20.0) << names[kind];
            if (kind != 1) {
                EXPECT_GT(p[kDemosaicVng], p[0] + 4.0) << names[kind];
                EXPECT_GT(p[kDemosaicDirectional], p[0] + 4.0) << names[kind];
                EXPECT_GT(p[kDemosaicAhd], p[0] + 4.0) << names[kind];
            } else {
                for (int k = 1; k < 4; ++k)
                    EXPECT_GT(p[k], 38.0) << names[kind] << " method " << k;
            }
        }
}

}  // namespace
}  // namespace halvec::test
