#include "imaging/demosaic_directional.h"

#include <cstdint>
#include <cstdlib>

#include "imaging/bayer_order.h"
#include "imaging/demosaic_border.h"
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

template <typename T, bool RedIn2>
struct Directional {
    const DemosaicJob& j;
    int maxv;

    int s(int x, int y) const { return demosaicRawRow<T>(j, y)[x]; }
    T* px(int x, int y) const { return demosaicOutPixel<T>(j, x, y); }
    int G(int x, int y) const { return px(x, y)[1]; }

    void pass1(int y)
    {
        for (int x = 2; x <= j.width - 3; ++x) {
            T* p = px(x, y);
            const int colour = bayerColourAt(j.order, x, y);
            const int v = s(x, y);
            if (colour == kGreen) {
                p[1] = static_cast<T>(v);
                continue;
            }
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
            case 0: est = (3 * s(x, y - 1) + s(x, y + 1) + v - s(x, y - 2)) / 4; break;
            case 1: est = (3 * s(x + 1, y) + s(x - 1, y) + v - s(x + 2, y)) / 4; break;
            case 2: est = (3 * s(x - 1, y) + s(x + 1, y) + v - s(x - 2, y)) / 4; break;
            default: est = (3 * s(x, y + 1) + s(x, y - 1) + v - s(x, y + 2)) / 4; break;
            }
            p[1] = static_cast<T>(clampTo(est, maxv));
            p[channelOf<RedIn2>(colour)] = static_cast<T>(v);
        }
    }

    // Passes 2 and 3 read raw chroma and pass-1 greens only.
    void pass23(int y)
    {
        for (int x = 2; x <= j.width - 3; ++x) {
            T* p = px(x, y);
            const int colour = bayerColourAt(j.order, x, y);
            const int g = p[1];
            if (colour == kGreen) {
                const int hc = channelOf<RedIn2>(bayerColourAt(j.order, x + 1, y));
                const int vc = channelOf<RedIn2>(bayerColourAt(j.order, x, y + 1));
                p[hc] = static_cast<T>(
                    clampTo(chromaRule(G(x - 1, y), g, G(x + 1, y), s(x - 1, y), s(x + 1, y)), maxv));
                p[vc] = static_cast<T>(
                    clampTo(chromaRule(G(x, y - 1), g, G(x, y + 1), s(x, y - 1), s(x, y + 1)), maxv));
                continue;
            }
            // Own colour two sites away and the opposite colour on the diagonals are raw samples.
            const int c = s(x, y);
            const int ne = std::abs(c - s(x - 2, y + 2)) + std::abs(s(x + 2, y - 2) - c) +
                           std::abs(s(x + 1, y - 1) - s(x - 1, y + 1)) + std::abs(g - G(x - 1, y + 1)) +
                           std::abs(G(x + 1, y - 1) - g);
            const int nw = std::abs(c - s(x + 2, y + 2)) + std::abs(s(x - 2, y - 2) - c) +
                           std::abs(g - G(x + 1, y + 1)) + std::abs(s(x - 1, y - 1) - s(x + 1, y + 1)) +
                           std::abs(G(x - 1, y - 1) - g);
            long long o;
            if (nw < ne)
                o = chromaRule(G(x - 1, y - 1), g, G(x + 1, y + 1), s(x - 1, y - 1), s(x + 1, y + 1));
            else
                o = chromaRule(G(x + 1, y - 1), g, G(x - 1, y + 1), s(x + 1, y - 1), s(x - 1, y + 1));
            p[channelOf<RedIn2>(kRed + kBlue - colour)] = static_cast<T>(clampTo(o, maxv));
        }
    }
};

template <typename T, bool RedIn2>
void demosaic(const DemosaicJob& j)
{
    if (!demosaicWritable(j))
        return;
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
