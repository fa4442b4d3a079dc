#pragma once
// The streamed steps of the AHD demosaic's vector forms: directional greens and chroma, YCbCr,
// homogeneity counts and the choice of direction, row by row through rings of rows.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "imaging/ahd_widen.h"
#include "imaging/bayer_order.h"
#include "imaging/demosaic_ahd.h"
#include "imaging/demosaic_border.h"
#include "imaging/demosaic_by_rows.h"
#include "imaging/demosaic_job.h"
#include "imaging/demosaic_rows.h"

namespace halvec {

// The vector forms: each participant streams its stripe of rows through small rings of rows (the
// two directional images, their chroma differences, their YCbCr images and the homogeneity counts,
// all as channel planes), so every step reads rows that are still in cache; the interior of each
// step is plain loops over a row that the compiler vectorises in the form's target. The results
// are those of the scalar rule's passes (demosaic_ahd.cpp).
template <typename T, bool RedIn2, class Ops>
struct AhdStream {
    // Rows kept per ring: the choice of row t - 2 reads the images of that row while the chroma of
    // row t reads the greens of row t + 1, four rows in all.
    static constexpr int kSlots = 4;
    static constexpr int kRedCh = channelOf<RedIn2>(kRed);
    static constexpr int kBlueCh = channelOf<RedIn2>(kBlue);

    using VInt = rows::VInt;
    typedef std::int32_t I4 __attribute__((vector_size(16)));
    using D4 = rows::D4;
    static constexpr VInt kLane = {0, 1, 2, 3, 4, 5, 6, 7};
    template <typename S>
    static HALVEC_INLINE VInt L(const S* p)
    {
        VInt v;
        AhdWiden<Ops>::load(p, v);
        return v;
    }
    static HALVEC_INLINE VInt sel(VInt m, VInt a, VInt b) { return (a & m) | (b & ~m); }
    static HALVEC_INLINE I4 loOf(VInt v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
    static HALVEC_INLINE I4 hiOf(VInt v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }

    const DemosaicJob& j;
    int w, h, maxv;
    std::size_t stride;  // elements per plane row
    T* rgbBase;          // [direction][slot][channel][stride]
    T* yccBase;          // [direction][slot][Y, Cb, Cr][stride]
    // [direction][slot][half, quarter][stride]: each site's sample less its directional green,
    // halved and quartered as the chroma rule divides (|difference| <= max, so 16 bits hold them).
    std::int16_t* diffBase;
    std::uint8_t* cntBase;  // [direction][slot][stride]
    int* colSum;            // [direction][stride]: 3-row sums of the counts
    T* chosen;              // the chosen image's planes (AhdWork::chosen)

    AhdStream(const DemosaicJob& job, std::vector<unsigned char>& store, T* chosenImage)
        : j(job),
          w(job.width),
          h(job.height),
          maxv(demosaicMax(job)),
          stride((static_cast<std::size_t>(job.width) + 63) & ~std::size_t{63}),
          chosen(chosenImage)
    {
        const std::size_t planes = 2 * kSlots * 3 * stride * sizeof(T);
        const std::size_t counts = (2 * kSlots * stride + 63) & ~std::size_t{63};
        const std::size_t sums = 2 * stride * sizeof(int);
        const std::size_t diffs = 2 * kSlots * 2 * stride * sizeof(std::int16_t);
        store.resize(2 * planes + counts + sums + diffs);
        unsigned char* p = store.data();
        rgbBase = reinterpret_cast<T*>(p);
        yccBase = reinterpret_cast<T*>(p + planes);
        cntBase = p + 2 * planes;
        colSum = reinterpret_cast<int*>(p + 2 * planes + counts);
        diffBase = reinterpret_cast<std::int16_t*>(p + 2 * planes + counts + sums);
    }

    T* rgb(int d, int r, int c) const
    {
        return rgbBase + ((static_cast<std::size_t>(d) * kSlots + (r & (kSlots - 1))) * 3 + c) * stride;
    }
    T* ycc(int d, int r, int c) const
    {
        return yccBase + ((static_cast<std::size_t>(d) * kSlots + (r & (kSlots - 1))) * 3 + c) * stride;
    }
    T* chosenPlane(int r, int c) const
    {
        return chosen + (static_cast<std::size_t>(r) * 3 + c) * static_cast<std::size_t>(w);
    }
    std::int16_t* diff(int d, int r, int q) const
    {
        return diffBase + ((static_cast<std::size_t>(d) * kSlots + (r & (kSlots - 1))) * 2 + q) * stride;
    }
    std::uint8_t* cnt(int d, int r) const
    {
        return cntBase + (static_cast<std::size_t>(d) * kSlots + (r & (kSlots - 1))) * stride;
    }
    const T* raw(int r) const { return demosaicRawRow<T>(j, r); }
    bool interiorRow(int r) const { return r >= 2 && r <= h - 3; }
    // Green sits at columns of this parity in row r.
    int greenParity(int r) const { return bayerColorAt(j.order, 0, r) == kGreen ? 0 : 1; }

    // Border rule values where the images keep them, and both directional greens elsewhere.
    HALVEC_INLINE void green(int r)
    {
        T* H[3] = {rgb(0, r, 0), rgb(0, r, 1), rgb(0, r, 2)};
        T* V[3] = {rgb(1, r, 0), rgb(1, r, 1), rgb(1, r, 2)};
        auto copyToV = [&](int x0, int x1) {
            for (int c = 0; c < 3; ++c)
                std::memcpy(V[c] + x0, H[c] + x0, static_cast<std::size_t>(x1 - x0) * sizeof(T));
        };
        if (!interiorRow(r)) {
            demosaicBorderInto(j, r, 0, w, H);
            copyToV(0, w);
            diffsOf(0, r);
            diffsOf(1, r);
            return;
        }
        demosaicBorderInto(j, r, 0, 2, H);
        demosaicBorderInto(j, r, w - 2, w, H);
        copyToV(0, 2);
        copyToV(w - 2, w);
        const T* __restrict s0 = raw(r);
        const T* __restrict su = raw(r - 1);
        const T* __restrict sd = raw(r + 1);
        const T* __restrict su2 = raw(r - 2);
        const T* __restrict sd2 = raw(r + 2);
        T* __restrict hg = H[1];
        T* __restrict vg = V[1];
        const int gp = greenParity(r);
        const int top = maxv;
        int x = 2;
        {
            // Eight sites per step from the even column 2: lane parity is column parity.
            const VInt g = (kLane & 1) == gp;
            const VInt vtop = rows::splat(top);
            for (; x + 8 <= w - 2; x += 8) {
                const VInt v = L(s0 + x);
                const VInt gh =
                    rows::vclamp((2 * (L(s0 + x - 1) + L(s0 + x + 1) + v) - L(s0 + x - 2) - L(s0 + x + 2)) >> 2, vtop);
                const VInt gv = rows::vclamp((2 * (L(su + x) + L(sd + x) + v) - L(su2 + x) - L(sd2 + x)) >> 2, vtop);
                rows::store<T>(hg + x, sel(g, v, gh));
                rows::store<T>(vg + x, sel(g, v, gv));
            }
        }
        for (; x < w - 2; ++x) {
            const int v = s0[x];
            // Negative numerators clamp to 0 whichever way they round.
            int gh = (2 * (s0[x - 1] + s0[x + 1] + v) - s0[x - 2] - s0[x + 2]) >> 2;
            int gv = (2 * (su[x] + sd[x] + v) - su2[x] - sd2[x]) >> 2;
            gh = gh < 0 ? 0 : (gh > top ? top : gh);
            gv = gv < 0 ? 0 : (gv > top ? top : gv);
            const bool g = (x & 1) == gp;
            hg[x] = static_cast<T>(g ? v : gh);
            vg[x] = static_cast<T>(g ? v : gv);
        }
        diffsOf(0, r);
        diffsOf(1, r);
    }

    // Row r's differences of direction d, the whole row: the chroma of the rows beside it reads
    // columns 1 to w - 2, border rows included.
    HALVEC_INLINE void diffsOf(int d, int r)
    {
        const T* __restrict s0 = raw(r);
        const T* __restrict g0 = rgb(d, r, 1);
        std::int16_t* __restrict half = diff(d, r, 0);
        std::int16_t* __restrict quarter = diff(d, r, 1);
        int x = 0;
        for (; x + 8 <= w; x += 8) {
            const VInt v = L(s0 + x) - L(g0 + x);
            rows::store<std::int16_t>(half + x, v / 2);
            rows::store<std::int16_t>(quarter + x, v / 4);
        }
        for (; x < w; ++x) {
            const int v = s0[x] - g0[x];
            half[x] = static_cast<std::int16_t>(v / 2);
            quarter[x] = static_cast<std::int16_t>(v / 4);
        }
    }

    HALVEC_INLINE void chromaOf(int d, int r)
    {
        const T* __restrict s0 = raw(r);
        const T* __restrict g0 = rgb(d, r, 1);
        const std::int16_t* __restrict h0 = diff(d, r, 0);
        const std::int16_t* __restrict hu = diff(d, r - 1, 0);
        const std::int16_t* __restrict hd = diff(d, r + 1, 0);
        const std::int16_t* __restrict qu = diff(d, r - 1, 1);
        const std::int16_t* __restrict qd = diff(d, r + 1, 1);
        const int gp = greenParity(r);
        // The row's chroma (own colour of its chroma sites, left/right of its greens) and the other.
        const int rowChroma = bayerColorAt(j.order, gp ^ 1, r);
        T* __restrict pc = rgb(d, r, channelOf<RedIn2>(rowChroma));
        T* __restrict po = rgb(d, r, channelOf<RedIn2>(kRed + kBlue - rowChroma));
        const int top = maxv;
        int x = 2;
        {
            const VInt green = (kLane & 1) == gp;
            const VInt vtop = rows::splat(top);
            for (; x + 8 <= w - 2; x += 8) {
                const VInt g = L(g0 + x);
                const VInt hv = g + L(h0 + x - 1) + L(h0 + x + 1);
                const VInt vv = g + L(hu + x) + L(hd + x);
                const VInt dv = g + L(qu + x - 1) + L(qu + x + 1) + L(qd + x - 1) + L(qd + x + 1);
                rows::store<T>(pc + x, sel(green, rows::vclamp(hv, vtop), L(s0 + x)));
                rows::store<T>(po + x, sel(green, rows::vclamp(vv, vtop), rows::vclamp(dv, vtop)));
            }
        }
        for (; x < w - 2; ++x) {
            const int g = g0[x];
            const int hv = g + h0[x - 1] + h0[x + 1];
            const int vv = g + hu[x] + hd[x];
            const int dv = g + qu[x - 1] + qu[x + 1] + qd[x - 1] + qd[x + 1];
            const bool green = (x & 1) == gp;
            pc[x] = static_cast<T>(green ? rows::vclamp(hv, top) : s0[x]);
            po[x] = static_cast<T>(green ? rows::vclamp(vv, top) : rows::vclamp(dv, top));
        }
    }

    HALVEC_INLINE void yccOf(int d, int r)
    {
        const T* __restrict R = rgb(d, r, kRedCh);
        const T* __restrict G = rgb(d, r, 1);
        const T* __restrict B = rgb(d, r, kBlueCh);
        T* __restrict Y = ycc(d, r, 0);
        T* __restrict Cb = ycc(d, r, 1);
        T* __restrict Cr = ycc(d, r, 2);
        const double k = maxv / 255;
        const double top = maxv;
        auto term = [top](double v) HALVEC_INLINE_LAMBDA {
            // Above max gives max, below 0 gives 0, else truncated: the truncation of the clamped value.
            return static_cast<T>(static_cast<int>(v < 0 ? 0.0 : (v > top ? top : v)));
        };
        int x = 0;
        {
            const D4 vtop = D4{} + top, zero = D4{};
            auto termv = [&](D4 v) HALVEC_INLINE_LAMBDA {
                return __builtin_convertvector(v < zero ? zero : (v > vtop ? vtop : v), I4);
            };
            auto join = [](I4 lo, I4 hi)
                            HALVEC_INLINE_LAMBDA { return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7); };
            for (; x + 8 <= w; x += 8) {
                const VInt r8 = L(R + x), g8 = L(G + x), b8 = L(B + x);
                I4 y[2], cb[2], cr[2];
                for (int half = 0; half < 2; ++half) {
                    const D4 rv = __builtin_convertvector(half ? hiOf(r8) : loOf(r8), D4);
                    const D4 gv = __builtin_convertvector(half ? hiOf(g8) : loOf(g8), D4);
                    const D4 bv = __builtin_convertvector(half ? hiOf(b8) : loOf(b8), D4);
                    D4 sums[3];
                    YCbCrSums(rv, gv, bv, k, sums);
                    y[half] = termv(sums[0]);
                    cb[half] = termv(sums[1]);
                    cr[half] = termv(sums[2]);
                }
                rows::store<T>(Y + x, join(y[0], y[1]));
                rows::store<T>(Cb + x, join(cb[0], cb[1]));
                rows::store<T>(Cr + x, join(cr[0], cr[1]));
            }
        }
        for (; x < w; ++x) {
            const double rv = R[x], gv = G[x], bv = B[x];
            double sums[3];
            YCbCrSums(rv, gv, bv, k, sums);
            Y[x] = term(sums[0]);
            Cb[x] = term(sums[1]);
            Cr[x] = term(sums[2]);
        }
    }

    HALVEC_INLINE void chromaAndYcc(int r)
    {
        if (interiorRow(r)) {
            chromaOf(0, r);
            chromaOf(1, r);
        }
        yccOf(0, r);
        yccOf(1, r);
    }

    // Acc holds a squared chroma distance: 32 bits while samples stay below 2^15, else 64.
    template <typename Acc>
    HALVEC_INLINE void homogeneity(int r)
    {
        std::uint8_t* __restrict ch = cnt(0, r);
        std::uint8_t* __restrict cv = cnt(1, r);
        if (!interiorRow(r)) {
            std::memset(ch, 0, static_cast<std::size_t>(w));
            std::memset(cv, 0, static_cast<std::size_t>(w));
            return;
        }
        ch[0] = ch[1] = ch[w - 2] = ch[w - 1] = 0;
        cv[0] = cv[1] = cv[w - 2] = cv[w - 1] = 0;
        const T* __restrict hy = ycc(0, r, 0);
        const T* __restrict hb = ycc(0, r, 1);
        const T* __restrict hr = ycc(0, r, 2);
        const T* __restrict hyu = ycc(0, r - 1, 0);
        const T* __restrict hbu = ycc(0, r - 1, 1);
        const T* __restrict hru = ycc(0, r - 1, 2);
        const T* __restrict hyd = ycc(0, r + 1, 0);
        const T* __restrict hbd = ycc(0, r + 1, 1);
        const T* __restrict hrd = ycc(0, r + 1, 2);
        const T* __restrict vy = ycc(1, r, 0);
        const T* __restrict vb = ycc(1, r, 1);
        const T* __restrict vr = ycc(1, r, 2);
        const T* __restrict vyu = ycc(1, r - 1, 0);
        const T* __restrict vbu = ycc(1, r - 1, 1);
        const T* __restrict vru = ycc(1, r - 1, 2);
        const T* __restrict vyd = ycc(1, r + 1, 0);
        const T* __restrict vbd = ycc(1, r + 1, 1);
        const T* __restrict vrd = ycc(1, r + 1, 2);
        auto sq = [](Acc a) HALVEC_INLINE_LAMBDA { return a * a; };
        auto ad = [](int a) HALVEC_INLINE_LAMBDA { return a < 0 ? -a : a; };
        int x = 2;
        {
            using rows::vabs;
            using rows::vmax;
            using rows::vmin;
            // A lane's squared chroma distance, and whether it stays within the threshold e2. With
            // samples of 15 bits or fewer they fit 32-bit lanes; above, double lanes hold them
            // exactly (below 2^34), and so the square root, its truncation and its square.
            using Dist = std::conditional_t<sizeof(Acc) == 4, VInt, std::pair<D4, D4>>;
            auto dc = [](VInt b1, VInt r1, VInt b0, VInt r0) HALVEC_INLINE_LAMBDA {
                const VInt db = b1 - b0, dr = r1 - r0;
                if constexpr (sizeof(Acc) == 4) {
                    return Dist(db * db + dr * dr);
                } else {
                    const D4 bl = __builtin_convertvector(loOf(db), D4), bh = __builtin_convertvector(hiOf(db), D4);
                    const D4 rl = __builtin_convertvector(loOf(dr), D4), rh = __builtin_convertvector(hiOf(dr), D4);
                    return Dist(bl * bl + rl * rl, bh * bh + rh * rh);
                }
            };
            // min(max(a, b), max(c, d)) of the distances.
            auto minMax = [](const Dist& a, const Dist& b, const Dist& c, const Dist& d) HALVEC_INLINE_LAMBDA {
                if constexpr (sizeof(Acc) == 4) {
                    return Dist(vmin(vmax(a, b), vmax(c, d)));
                } else {
                    auto mx = [](D4 p, D4 q) HALVEC_INLINE_LAMBDA { return p > q ? p : q; };
                    auto mn = [](D4 p, D4 q) HALVEC_INLINE_LAMBDA { return p < q ? p : q; };
                    return Dist(mn(mx(a.first, b.first), mx(c.first, d.first)),
                                mn(mx(a.second, b.second), mx(c.second, d.second)));
                }
            };
            // The truncated square root of the threshold, squared.
            auto squaredRoot = [](const Dist& m) HALVEC_INLINE_LAMBDA {
                D4 r0, r1;
                if constexpr (sizeof(Acc) == 4) {
                    r0 = __builtin_convertvector(loOf(m), D4);
                    r1 = __builtin_convertvector(hiOf(m), D4);
                } else {
                    r0 = m.first;
                    r1 = m.second;
                }
                Ops::sqrt(r0);
                Ops::sqrt(r1);
                const I4 e0 = __builtin_convertvector(r0, I4), e1 = __builtin_convertvector(r1, I4);
                if constexpr (sizeof(Acc) == 4) {
                    const VInt e = __builtin_shufflevector(e0, e1, 0, 1, 2, 3, 4, 5, 6, 7);
                    return Dist(e * e);
                } else {
                    const D4 d0 = __builtin_convertvector(e0, D4), d1 = __builtin_convertvector(e1, D4);
                    return Dist(d0 * d0, d1 * d1);
                }
            };
            // Each true comparison is -1.
            auto within = [](const Dist& d, const Dist& e2) HALVEC_INLINE_LAMBDA {
                if constexpr (sizeof(Acc) == 4) {
                    return VInt(d <= e2);
                } else {
                    const VInt lo = reinterpret_cast<VInt>(d.first <= e2.first);
                    const VInt hi = reinterpret_cast<VInt>(d.second <= e2.second);
                    return VInt(__builtin_shufflevector(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14));
                }
            };
            for (; x + 8 <= w - 2; x += 8) {
                const VInt hY = L(hy + x), hB = L(hb + x), hR = L(hr + x);
                const VInt vY = L(vy + x), vB = L(vb + x), vR = L(vr + x);
                const VInt hyD = vabs(L(hyd + x) - hY), hyR = vabs(L(hy + x + 1) - hY);
                const VInt hyL = vabs(L(hy + x - 1) - hY), hyU = vabs(L(hyu + x) - hY);
                const VInt vyD = vabs(L(vyd + x) - vY), vyR = vabs(L(vy + x + 1) - vY);
                const VInt vyL = vabs(L(vy + x - 1) - vY), vyU = vabs(L(vyu + x) - vY);
                const Dist hcD = dc(L(hbd + x), L(hrd + x), hB, hR), hcR = dc(L(hb + x + 1), L(hr + x + 1), hB, hR);
                const Dist hcL = dc(L(hb + x - 1), L(hr + x - 1), hB, hR), hcU = dc(L(hbu + x), L(hru + x), hB, hR);
                const Dist vcD = dc(L(vbd + x), L(vrd + x), vB, vR), vcR = dc(L(vb + x + 1), L(vr + x + 1), vB, vR);
                const Dist vcL = dc(L(vb + x - 1), L(vr + x - 1), vB, vR), vcU = dc(L(vbu + x), L(vru + x), vB, vR);
                const VInt epsL = vmin(vmax(vyU, vyD), vmax(hyR, hyL));
                const Dist e2 = squaredRoot(minMax(vcU, vcD, hcR, hcL));
                const VInt nh = ((hyD <= epsL) & within(hcD, e2)) + ((hyR <= epsL) & within(hcR, e2)) +
                                ((hyL <= epsL) & within(hcL, e2)) + ((hyU <= epsL) & within(hcU, e2));
                const VInt nv = ((vyD <= epsL) & within(vcD, e2)) + ((vyR <= epsL) & within(vcR, e2)) +
                                ((vyL <= epsL) & within(vcL, e2)) + ((vyU <= epsL) & within(vcU, e2));
                rows::store<std::uint8_t>(ch + x, 1 - nh);
                rows::store<std::uint8_t>(cv + x, 1 - nv);
            }
        }
        for (; x < w - 2; ++x) {
            // Distances of each image's centre to its neighbours below, right, left and above.
            const int hY = hy[x], hB = hb[x], hR = hr[x], vY = vy[x], vB = vb[x], vR = vr[x];
            const int hyD = ad(hyd[x] - hY), hyR = ad(hy[x + 1] - hY), hyL = ad(hy[x - 1] - hY), hyU = ad(hyu[x] - hY);
            const int vyD = ad(vyd[x] - vY), vyR = ad(vy[x + 1] - vY), vyL = ad(vy[x - 1] - vY), vyU = ad(vyu[x] - vY);
            const Acc hcD = sq(Acc(hbd[x]) - hB) + sq(Acc(hrd[x]) - hR);
            const Acc hcR = sq(Acc(hb[x + 1]) - hB) + sq(Acc(hr[x + 1]) - hR);
            const Acc hcL = sq(Acc(hb[x - 1]) - hB) + sq(Acc(hr[x - 1]) - hR);
            const Acc hcU = sq(Acc(hbu[x]) - hB) + sq(Acc(hru[x]) - hR);
            const Acc vcD = sq(Acc(vbd[x]) - vB) + sq(Acc(vrd[x]) - vR);
            const Acc vcR = sq(Acc(vb[x + 1]) - vB) + sq(Acc(vr[x + 1]) - vR);
            const Acc vcL = sq(Acc(vb[x - 1]) - vB) + sq(Acc(vr[x - 1]) - vR);
            const Acc vcU = sq(Acc(vbu[x]) - vB) + sq(Acc(vru[x]) - vR);
            const int epsL = std::min(std::max(vyU, vyD), std::max(hyR, hyL));
            const Acc m = std::min(std::max(vcU, vcD), std::max(hcR, hcL));
            // The square root of an integer below 2^34, correctly rounded in double precision, is
            // never rounded up across an integer: its truncation is the integer square root.
            const Acc e = static_cast<Acc>(std::sqrt(static_cast<double>(m)));
            const Acc e2 = e * e;
            ch[x] = static_cast<std::uint8_t>(1 + (hyD <= epsL && hcD <= e2) + (hyR <= epsL && hcR <= e2) +
                                              (hyL <= epsL && hcL <= e2) + (hyU <= epsL && hcU <= e2));
            cv[x] = static_cast<std::uint8_t>(1 + (vyD <= epsL && vcD <= e2) + (vyR <= epsL && vcR <= e2) +
                                              (vyL <= epsL && vcL <= e2) + (vyU <= epsL && vcU <= e2));
        }
    }

    HALVEC_INLINE void choose(int r)
    {
        int* __restrict sh = colSum;
        int* __restrict sv = colSum + stride;
        const std::uint8_t* __restrict hu = cnt(0, r - 1);
        const std::uint8_t* __restrict h0 = cnt(0, r);
        const std::uint8_t* __restrict hd = cnt(0, r + 1);
        const std::uint8_t* __restrict vu = cnt(1, r - 1);
        const std::uint8_t* __restrict v0 = cnt(1, r);
        const std::uint8_t* __restrict vd = cnt(1, r + 1);
        for (int x = 1; x < w - 1; ++x) {
            sh[x] = hu[x] + h0[x] + hd[x];
            sv[x] = vu[x] + v0[x] + vd[x];
        }
        const T* H[3] = {rgb(0, r, 0), rgb(0, r, 1), rgb(0, r, 2)};
        const T* V[3] = {rgb(1, r, 0), rgb(1, r, 1), rgb(1, r, 2)};
        T* C[3] = {chosenPlane(r, 0), chosenPlane(r, 1), chosenPlane(r, 2)};
        // The border rule's columns too: the median pass reads them as neighbours.
        for (int c = 0; c < 3; ++c) {
            C[c][0] = H[c][0];
            C[c][1] = H[c][1];
            C[c][w - 2] = H[c][w - 2];
            C[c][w - 1] = H[c][w - 1];
        }
        auto sum3 = [](const int* p) HALVEC_INLINE_LAMBDA {
            VInt a, b, c;
            std::memcpy(&a, p - 1, sizeof a);
            std::memcpy(&b, p, sizeof b);
            std::memcpy(&c, p + 1, sizeof c);
            return a + b + c;
        };
        const int rest = demosaicVectorSteps<rows::kLanes>(w, 3, [&](int x) HALVEC_INLINE_LAMBDA {
            const VInt horz = sum3(sh + x) > sum3(sv + x);
            for (int c = 0; c < 3; ++c)
                rows::store<T>(C[c] + x, sel(horz, L(H[c] + x), L(V[c] + x)));
        });
        for (int x = rest; x < w - 2; ++x) {
            const bool horz = sh[x - 1] + sh[x] + sh[x + 1] > sv[x - 1] + sv[x] + sv[x + 1];
            C[0][x] = horz ? H[0][x] : V[0][x];
            C[1][x] = horz ? H[1][x] : V[1][x];
            C[2][x] = horz ? H[2][x] : V[2][x];
        }
    }

    // Output rows [a, b) of the interior: row t + 1's greens, row t's chroma and YCbCr, row t - 1's
    // counts and row t - 2's choice per step, each from rows the steps before left in the rings.
    template <typename Acc>
    HALVEC_INLINE void run(int a, int b)
    {
        for (int r = a - 3; r < a - 1; ++r)
            if (r >= 0)
                green(r);
        for (int t = a - 2; t <= b + 1; ++t) {
            if (t + 1 < h)
                green(t + 1);
            if (t >= 1 && t <= h - 2)
                chromaAndYcc(t);
            if (t - 1 >= a - 1 && t - 1 <= b)
                homogeneity<Acc>(t - 1);
            if (t - 2 >= a && t - 2 < b)
                choose(t - 2);
        }
    }
};

template <typename T, bool RedIn2, class Ops>
HALVEC_INLINE void streamStripe(const DemosaicJob& job, T* chosen, int a, int b)
{
    thread_local std::vector<unsigned char> store;
    AhdStream<T, RedIn2, Ops> st(job, store, chosen);
    if (sizeof(T) == 1 || job.bitdepth <= 15)
        st.template run<std::int32_t>(a, b);
    else
        st.template run<std::int64_t>(a, b);
}

template <typename T, bool RedIn2>
__attribute__((target("avx2"))) void streamStripeAvx2(const DemosaicJob& job, T* chosen, int a, int b)
{
    streamStripe<T, RedIn2, rows::Avx2Ops>(job, chosen, a, b);
}

template <typename T, bool RedIn2>
__attribute__((target("sse4.1"))) void streamStripeSse(const DemosaicJob& job, T* chosen, int a, int b)
{
    streamStripe<T, RedIn2, rows::SseOps>(job, chosen, a, b);
}

}  // namespace halvec
