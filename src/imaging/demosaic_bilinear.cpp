#include "imaging/demosaic_bilinear.h"

#include "imaging/demosaic_by_rows.h"
#include "imaging/demosaic_rows.h"

namespace halvec {

namespace {

// The rule, pixel by pixel, for pixels [x0, x1) of interior row y.
template <typename T, bool RedIn2>
void scalarPixels(const DemosaicJob& j, int y, int x0, int x1)
{
    const T* up = demosaicRawRow<T>(j, y - 1);
    const T* mid = demosaicRawRow<T>(j, y);
    const T* dn = demosaicRawRow<T>(j, y + 1);
    for (int x = x0; x < x1; ++x) {
        T* px = demosaicOutPixel<T>(j, x, y);
        const int color = bayerColorAt(j.order, x, y);
        if (color == kGreen) {
            px[1] = static_cast<T>((mid[x] + up[x - 1]) >> 1);
            px[channelOf<RedIn2>(bayerColorAt(j.order, x + 1, y))] = static_cast<T>((mid[x - 1] + mid[x + 1]) >> 1);
            px[channelOf<RedIn2>(bayerColorAt(j.order, x, y + 1))] = static_cast<T>((up[x] + dn[x]) >> 1);
        } else {
            px[channelOf<RedIn2>(color)] = mid[x];
            px[1] = static_cast<T>((mid[x - 1] + mid[x + 1] + up[x] + dn[x]) >> 2);
            px[channelOf<RedIn2>(kRed + kBlue - color)] = static_cast<T>(
                (up[x - 1] + up[x + 1] + dn[x - 1] + dn[x + 1]) >> 2);
        }
    }
}

// The three values of a run of sites in 16-bit lanes: green, the row's own chroma C (left and
// right of its greens) and the other chroma O (above and below them). greenMask marks the green
// sites. Sums of 8-bit samples fit the lanes; 16-bit samples take the carry-free forms.
template <bool Wide, typename W>
HALVEC_INLINE void bilinearLanes(W mL, W m0, W mR, W uL, W u0, W uR, W dL, W d0, W dR, W greenMask, W& g, W& c, W& o)
{
    if constexpr (Wide) {
        g = rows::select(greenMask, rows::halfSum(m0, uL), rows::quarterSum(mL, mR, u0, d0));
        c = rows::select(greenMask, rows::halfSum(mL, mR), m0);
        o = rows::select(greenMask, rows::halfSum(u0, d0), rows::quarterSum(uL, uR, dL, dR));
    } else {
        const W h = mL + mR, v = u0 + d0;
        g = rows::select(greenMask, (m0 + uL) >> 1, (h + v) >> 2);
        c = rows::select(greenMask, h >> 1, m0);
        o = rows::select(greenMask, v >> 1, (uL + uR + dL + dR) >> 2);
    }
}

// Whole interior rows: vectors of sites straight from the mosaic rows (the first at the even
// column 2, so lane parity is column parity), the rest of each row by the rule.
template <class Ops, typename T, bool RedIn2>
HALVEC_INLINE void fusedRows(const DemosaicJob& j, int y0, int y1)
{
    using W = typename Ops::W;
    constexpr bool kWide = sizeof(T) == 2;
    constexpr int kStep = kWide ? Ops::kLanes : 2 * Ops::kLanes;  // pixels per step
    const int w = j.width;
    const int n = j.outChannels;
    const W even = rows::evenLanes<W>();
    for (int y = y0; y < y1; ++y) {
        const T* u = demosaicRawRow<T>(j, y - 1);
        const T* m = demosaicRawRow<T>(j, y);
        const T* d = demosaicRawRow<T>(j, y + 1);
        const bool greenEven = bayerColorAt(j.order, 0, y) == kGreen;
        const W greenMask = greenEven ? even : ~even;
        // C goes to channel 0 when it is blue in the red-in-2 form or red in the other one.
        const bool cIn0 = channelOf<RedIn2>(bayerColorAt(j.order, greenEven ? 1 : 0, y)) == 0;
        T* out = demosaicOutPixel<T>(j, 0, y);
        auto step = [&](int x) HALVEC_INLINE_LAMBDA {
            W g[2], c[2], o[2];
            if constexpr (kWide) {
                bilinearLanes<true>(Ops::load(m + x - 1), Ops::load(m + x), Ops::load(m + x + 1), Ops::load(u + x - 1),
                                    Ops::load(u + x), Ops::load(u + x + 1), Ops::load(d + x - 1), Ops::load(d + x),
                                    Ops::load(d + x + 1), greenMask, g[0], c[0], o[0]);
                const W& c0 = cIn0 ? c[0] : o[0];
                const W& c2 = cIn0 ? o[0] : c[0];
                if (n == 3)
                    Ops::store3x16(out + 3 * x, c0, g[0], c2);
                else
                    Ops::store4x16(out + 4 * x, c0, g[0], c2);
            } else {
                W s[9][2];
                const T* at[9] = {m + x - 1, m + x,     m + x + 1, u + x - 1, u + x,
                                  u + x + 1, d + x - 1, d + x,     d + x + 1};
                for (int k = 0; k < 9; ++k)
                    Ops::widen(at[k], s[k][0], s[k][1]);
                for (int h = 0; h < 2; ++h)
                    bilinearLanes<false>(s[0][h], s[1][h], s[2][h], s[3][h], s[4][h], s[5][h], s[6][h], s[7][h],
                                         s[8][h], greenMask, g[h], c[h], o[h]);
                const auto gn = Ops::narrow(g[0], g[1]);
                const auto cn = Ops::narrow(c[0], c[1]);
                const auto on = Ops::narrow(o[0], o[1]);
                if (n == 3)
                    Ops::store3x8(out + 3 * x, cIn0 ? cn : on, gn, cIn0 ? on : cn);
                else
                    Ops::store4x8(out + 4 * x, cIn0 ? cn : on, gn, cIn0 ? on : cn);
            }
        };
        scalarPixels<T, RedIn2>(j, y, demosaicVectorSteps<kStep>(w, n, step), w - 2);
    }
}

template <typename T, bool RedIn2>
struct BilinearRows {
    static void pixels(const DemosaicJob& j, int y, int x0, int x1) { scalarPixels<T, RedIn2>(j, y, x0, x1); }
    __attribute__((target("sse4.1"))) static void sse(const DemosaicJob& j, int y0, int y1)
    {
        fusedRows<rows::SseOps, T, RedIn2>(j, y0, y1);
    }
    __attribute__((target("avx2"))) static void avx2(const DemosaicJob& j, int y0, int y1)
    {
        fusedRows<rows::Avx2Ops, T, RedIn2>(j, y0, y1);
    }
};

}  // namespace

void bilinearInteriorRows(const DemosaicJob& job, bool wide, bool redIn2, int y0, int y1, KernelForm form)
{
    demosaicInteriorRowsOf<BilinearRows>(job, wide, redIn2, y0, y1, form);
}

void DemosaicBilinearBgr8(const DemosaicJob& job) { demosaicByRows<BilinearRows, std::uint8_t, true>(job); }
void DemosaicBilinearRgb8(const DemosaicJob& job) { demosaicByRows<BilinearRows, std::uint8_t, false>(job); }
void DemosaicBilinearBgr16(const DemosaicJob& job) { demosaicByRows<BilinearRows, std::uint16_t, true>(job); }
void DemosaicBilinearRgb16(const DemosaicJob& job) { demosaicByRows<BilinearRows, std::uint16_t, false>(job); }

}  // namespace halvec
