#include "imaging/demosaic_directional.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/bayer_order.h"
#include "imaging/demosaic_border.h"
#include "imaging/demosaic_by_rows.h"
#include "imaging/demosaic_rows.h"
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

// The vector forms: one pass over chunks of rows. Each chunk computes the pass-1 greens of its rows
// and of the row on either side into a ring of green rows (the border rule's greens where the
// rows and columns of the border are read), then passes 2 and 3 of its rows from the ring and the
// mosaic, eight pixels of a row at once in 32-bit lanes; the quotient of the chroma rule is taken
// in double precision, where its truncation is exact (the product stays below 2^33 and the divisor
// below 2^16, so the rounded quotient never reaches an integer the true one does not). The
// formulas serve the vector lanes (VInt) and the row ends (int) alike.
template <typename T, bool RedIn2>
struct DirectionalStream {
    using VInt = rows::VInt;
    using D4 = rows::D4;
    typedef std::int32_t I4 __attribute__((vector_size(16)));
    static constexpr int kSlots = 4;  // rows y - 1, y, y + 1 and the next one being made
    static constexpr VInt kLane = {0, 1, 2, 3, 4, 5, 6, 7};

    const DemosaicJob& j;
    int w, h, maxv;
    std::size_t stride;
    T* ring;     // [slot][stride] greens
    T* planes;   // [3][stride]: the row's channels before they are interleaved; [3..4]: border scratch

    DirectionalStream(const DemosaicJob& job, std::vector<T>& store)
        : j(job), w(job.width), h(job.height), maxv(demosaicMax(job)),
          stride((static_cast<std::size_t>(job.width) + rows::kPad + 63) & ~std::size_t{63})
    {
        store.resize(stride * (kSlots + 5));
        ring = store.data();
        planes = ring + stride * kSlots;
    }

    T* green(int r) const { return ring + stride * static_cast<std::size_t>(r & (kSlots - 1)); }
    const T* raw(int r) const { return demosaicRawRow<T>(j, r); }
    int greenParity(int r) const { return bayerColourAt(j.order, 0, r) == kGreen ? 0 : 1; }

    static HALVEC_INLINE int sel(bool m, int a, int b) { return m ? a : b; }
    static HALVEC_INLINE VInt sel(VInt m, VInt a, VInt b) { return (a & m) | (b & ~m); }
    static HALVEC_INLINE int at(const T* p) { return *p; }
    static HALVEC_INLINE int lanesOf(int x, int) { return x & 1; }

    static HALVEC_INLINE int chroma(int g0, int g, int g1, int c0, int c1)
    {
        return static_cast<int>(chromaRule(g0, g, g1, c0, c1));
    }
    static HALVEC_INLINE VInt chroma(VInt g0, VInt g, VInt g1, VInt c0, VInt c1)
    {
        const VInt between = ((g0 < g) & (g < g1)) | ((g1 < g) & (g < g0));
        const VInt den = sel(between, g1 - g0, rows::splat(1));
        const VInt a = g - g0, b = c1 - c0;
        VInt q;
        if constexpr (sizeof(T) == 1) {
            // 8-bit samples: the product is below 2^16, exact in single precision, and the quotient
            // below 2^8 while the divisor is below 2^8.
            q = rows::vdivTrunc(a * b, den);
        } else {
            auto half = [](VInt v, int k) HALVEC_INLINE_LAMBDA {
                const I4 h = k ? __builtin_shufflevector(v, v, 4, 5, 6, 7) : __builtin_shufflevector(v, v, 0, 1, 2, 3);
                return __builtin_convertvector(h, D4);
            };
            const I4 q0 = __builtin_convertvector(half(a, 0) * half(b, 0) / half(den, 0), I4);
            const I4 q1 = __builtin_convertvector(half(a, 1) * half(b, 1) / half(den, 1), I4);
            q = __builtin_shufflevector(q0, q1, 0, 1, 2, 3, 4, 5, 6, 7);
        }
        return sel(between, c0 + q, (2 * g - g0 - g1) / 4 + ((c0 + c1) >> 1));
    }

    // Pass 1 at x (one pixel, or eight from x): the green of the site, V int or VInt.
    template <typename V, typename Load>
    static HALVEC_INLINE V pass1(Load L, const T* s0, const T* su, const T* sd, const T* su2, const T* sd2, int x,
                                 V greenSite, V top)
    {
        const V v = L(s0 + x);
        const V dv = rows::vabs(L(su + x) - L(sd + x));
        const V dh = rows::vabs(L(s0 + x - 1) - L(s0 + x + 1));
        V best = 2 * rows::vabs(L(su2 + x) - v) + dv;
        V est = (3 * L(su + x) + L(sd + x) + v - L(su2 + x)) / 4;
        auto take = [&](V grad, V e) HALVEC_INLINE_LAMBDA {
            const auto m = grad < best;
            best = sel(m, grad, best);
            est = sel(m, e, est);
        };
        take(dh + 2 * rows::vabs(L(s0 + x + 2) - v), (3 * L(s0 + x + 1) + L(s0 + x - 1) + v - L(s0 + x + 2)) / 4);
        take(dh + 2 * rows::vabs(L(s0 + x - 2) - v), (3 * L(s0 + x - 1) + L(s0 + x + 1) + v - L(s0 + x - 2)) / 4);
        take(2 * rows::vabs(L(sd2 + x) - v) + dv, (3 * L(sd + x) + L(su + x) + v - L(sd2 + x)) / 4);
        return sel(greenSite, v, rows::vclamp(est, top));
    }

    // Passes 2 and 3 at x: the row's chroma channel (a) and the other one (b).
    template <typename V, typename Load>
    static HALVEC_INLINE void pass23(Load L, const T* const s[5], const T* gu, const T* g0r, const T* gd, int x,
                                     V greenSite, V top, V& a, V& b)
    {
        const T* su2 = s[0];
        const T* su = s[1];
        const T* s0 = s[2];
        const T* sd = s[3];
        const T* sd2 = s[4];
        const V g = L(g0r + x);
        const V c = L(s0 + x);
        const V ha = chroma(L(g0r + x - 1), g, L(g0r + x + 1), L(s0 + x - 1), L(s0 + x + 1));
        const V vb = chroma(L(gu + x), g, L(gd + x), L(su + x), L(sd + x));
        using rows::vabs;
        const V ne = vabs(c - L(sd2 + x - 2)) + vabs(L(su2 + x + 2) - c) + vabs(L(su + x + 1) - L(sd + x - 1)) +
                     vabs(g - L(gd + x - 1)) + vabs(L(gu + x + 1) - g);
        const V nw = vabs(c - L(sd2 + x + 2)) + vabs(L(su2 + x - 2) - c) + vabs(g - L(gd + x + 1)) +
                     vabs(L(su + x - 1) - L(sd + x + 1)) + vabs(L(gu + x - 1) - g);
        const auto m = nw < ne;
        const V db = chroma(sel(m, L(gu + x - 1), L(gu + x + 1)), g, sel(m, L(gd + x + 1), L(gd + x - 1)),
                            sel(m, L(su + x - 1), L(su + x + 1)), sel(m, L(sd + x + 1), L(sd + x - 1)));
        a = rows::vclamp(sel(greenSite, ha, c), top);
        b = rows::vclamp(sel(greenSite, vb, db), top);
    }

    // The greens of row r: pass 1 in the interior, the border rule's at the outer columns (and on a
    // border row, all of it).
    HALVEC_INLINE void greenRow(int r)
    {
        T* gr = green(r);
        T* border[3] = {planes + 3 * stride, gr, planes + 4 * stride};
        if (r < 2 || r > h - 3) {
            demosaicBorderInto(j, r, 0, w, border);
            return;
        }
        demosaicBorderInto(j, r, 0, 2, border);
        demosaicBorderInto(j, r, w - 2, w, border);
        const T* s0 = raw(r);
        const T* su = raw(r - 1);
        const T* sd = raw(r + 1);
        const T* su2 = raw(r - 2);
        const T* sd2 = raw(r + 2);
        const int gp = greenParity(r);
        const VInt greenLanes = (kLane & 1) == gp;
        const VInt vtop = rows::splat(maxv);
        auto vl = [](const T* p) HALVEC_INLINE_LAMBDA { return rows::load<T>(p); };
        const int rest = demosaicVectorSteps<rows::kLanes>(w, 3, [&](int x) HALVEC_INLINE_LAMBDA {
            rows::store<T>(gr + x, pass1<VInt>(vl, s0, su, sd, su2, sd2, x, greenLanes, vtop));
        });
        for (int x = rest; x < w - 2; ++x)
            gr[x] = static_cast<T>(pass1<int>(at, s0, su, sd, su2, sd2, x, (x & 1) == gp, maxv));
    }

    // Passes 2 and 3 of interior row r into the output.
    HALVEC_INLINE void chromaRow(int r)
    {
        const T* s[5] = {raw(r - 2), raw(r - 1), raw(r), raw(r + 1), raw(r + 2)};
        const T* gu = green(r - 1);
        const T* g0r = green(r);
        const T* gd = green(r + 1);
        const int gp = greenParity(r);
        const int rowChroma = bayerColourAt(j.order, gp ^ 1, r);
        T* pa = planes + stride * channelOf<RedIn2>(rowChroma);
        T* pb = planes + stride * channelOf<RedIn2>(kRed + kBlue - rowChroma);
        const VInt greenLanes = (kLane & 1) == gp;
        const VInt vtop = rows::splat(maxv);
        auto vl = [](const T* p) HALVEC_INLINE_LAMBDA { return rows::load<T>(p); };
        const int rest = demosaicVectorSteps<rows::kLanes>(w, 3, [&](int x) HALVEC_INLINE_LAMBDA {
            VInt a, b;
            pass23<VInt>(vl, s, gu, g0r, gd, x, greenLanes, vtop, a, b);
            rows::store<T>(pa + x, a);
            rows::store<T>(pb + x, b);
        });
        for (int x = rest; x < w - 2; ++x) {
            int a, b;
            pass23<int>(at, s, gu, g0r, gd, x, (x & 1) == gp, maxv, a, b);
            pa[x] = static_cast<T>(a);
            pb[x] = static_cast<T>(b);
        }
        const T* c0 = planes;
        const T* c2 = planes + 2 * stride;
        T* __restrict out = demosaicOutPixel<T>(j, 0, r);
        const int n = j.outChannels;
        for (int x = 2; x < w - 2; ++x) {
            T* o = out + static_cast<std::size_t>(x) * n;
            o[0] = c0[x];
            o[1] = g0r[x];
            o[2] = c2[x];
        }
    }

    // Interior rows [a, b).
    HALVEC_INLINE void run(int a, int b)
    {
        greenRow(a - 1);
        greenRow(a);
        for (int r = a; r < b; ++r) {
            greenRow(r + 1);
            chromaRow(r);
        }
    }
};

template <typename T, bool RedIn2>
HALVEC_INLINE void streamChunk(const DemosaicJob& job, int a, int b)
{
    thread_local std::vector<T> store;
    DirectionalStream<T, RedIn2>(job, store).run(a, b);
}

template <typename T, bool RedIn2>
__attribute__((target("avx2"))) void streamChunkAvx2(const DemosaicJob& job, int a, int b)
{
    streamChunk<T, RedIn2>(job, a, b);
}

template <typename T, bool RedIn2>
__attribute__((target("sse4.1"))) void streamChunkSse(const DemosaicJob& job, int a, int b)
{
    streamChunk<T, RedIn2>(job, a, b);
}

template <typename T, bool RedIn2>
void demosaicStreamed(const DemosaicJob& j)
{
    runChunks(j.runner, demosaicChunks(j), [&](int chunk) {
        const int y0 = chunk * kDemosaicChunkRows;
        const int y1 = std::min(y0 + kDemosaicChunkRows, j.height);
        demosaicBorder<T>(j, y0, y1);
        const int a = std::max(y0, 2), b = std::min(y1, j.height - 2);
        if (a >= b)
            return;
        if (j.form == KernelForm::Avx2 && HALVEC_ROWS_AVX2)
            streamChunkAvx2<T, RedIn2>(j, a, b);
        else
            streamChunkSse<T, RedIn2>(j, a, b);
    });
}

template <typename T, bool RedIn2>
void demosaic(const DemosaicJob& j)
{
    if (!demosaicWritable(j))
        return;
    if (j.form != KernelForm::Scalar && j.width >= 5) {
        demosaicStreamed<T, RedIn2>(j);
        return;
    }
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
