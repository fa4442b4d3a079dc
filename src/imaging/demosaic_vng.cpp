/*
 * Fills in the two missing colours of the interior pixels of a Bayer mosaic. The rule itself,
 * vngSite, is written once for int and for vectors, and the accessors RawAt, HalfAt and BlockAt
 * feed it from mosaic rows, split half rows or a loaded byte block. 8-bit rows run through
 * byteRows, which hands the rest of each row to scalarPixels; 16-bit rows run through
 * vectorRowsBody. VngRows bundles these forms for the shared row driver that the entry points
 * call.
 */
#include "imaging/demosaic_vng.h"

#include "imaging/demosaic_by_rows.h"
#include "imaging/demosaic_rows.h"

namespace halvec {

namespace {

using rows::vabs;
using rows::vclamp;
using rows::vdivTrunc;
using rows::vmax;
using rows::vmin;
using rows::vone;
using rows::vwhere;

// One site: own, a and b as the rule names them (own colour, green, opposite chroma at a red or
// blue site; green, X, Y at a green site). V is int for the scalar rule or a vector of sites; s(dx,
// dy) reads the mosaic around the site(s).
template <typename V, typename Acc>
HALVEC_INLINE void vngSite(const Acc& s, bool greenSite, V maxv, V& outA, V& outB)
{
    // Offsets reach 2 in both directions, so a site needs two mosaic samples on every side; the
    // callers keep to the interior for this reason.
    const V c = s(0, 0);
    auto ad = [](V p, V q) HALVEC_INLINE_LAMBDA { return vabs(p - q); };
    // Each gradient is a sum of non-negative terms; the terms two opposite directions share are
    // taken once.
    const V tN = ad(s(0, -1), s(0, 1)), tNl = ad(s(-1, -1), s(-1, 1)) >> 1, tNr = ad(s(1, -1), s(1, 1)) >> 1;
    // The weights add up to 4 in all eight gradients, here 1 + 1 and four halves, so that they can
    // be compared with one threshold. For 8-bit samples a gradient is therefore at most 4 * 255 =
    // 1020, which a 16-bit lane holds.
    const V gN = tN + ad(s(0, -2), c) + tNl + tNr + (ad(s(-1, -2), s(-1, 0)) >> 1) + (ad(s(1, -2), s(1, 0)) >> 1);
    const V gS = tN + ad(s(0, 2), c) + tNl + tNr + (ad(s(-1, 2), s(-1, 0)) >> 1) + (ad(s(1, 2), s(1, 0)) >> 1);
    const V tE = ad(s(-1, 0), s(1, 0)), tEu = ad(s(1, -1), s(-1, -1)) >> 1, tEd = ad(s(1, 1), s(-1, 1)) >> 1;
    const V gE = tE + ad(s(2, 0), c) + tEu + tEd + (ad(s(2, -1), s(0, -1)) >> 1) + (ad(s(2, 1), s(0, 1)) >> 1);
    const V gW = tE + ad(s(-2, 0), c) + tEu + tEd + (ad(s(-2, -1), s(0, -1)) >> 1) + (ad(s(-2, 1), s(0, 1)) >> 1);
    // The two diagonals through the site.
    const V tA = ad(s(1, -1), s(-1, 1)), tD = ad(s(1, 1), s(-1, -1));
    V gNE, gSE, gNW, gSW;
    // Means per direction: own, a, b.
    V mOwn[8], mA[8], mB[8];
    if (!greenSite) {
        // a1 and a2 compare greens along lines parallel to the NE-SW diagonal, d1 and d2 along
        // lines parallel to the other one. Opposite directions share them.
        const V a1 = ad(s(0, -1), s(-1, 0)) >> 1, a2 = ad(s(1, 0), s(0, 1)) >> 1;
        const V d1 = ad(s(0, 1), s(-1, 0)) >> 1, d2 = ad(s(1, 0), s(0, -1)) >> 1;
        gNE = tA + ad(s(2, -2), c) + a1 + a2 + (ad(s(1, -2), s(0, -1)) >> 1) + (ad(s(2, -1), s(1, 0)) >> 1);
        gSW = tA + ad(s(-2, 2), c) + a2 + a1 + (ad(s(-1, 2), s(0, 1)) >> 1) + (ad(s(-2, 1), s(-1, 0)) >> 1);
        gSE = tD + ad(s(2, 2), c) + d1 + d2 + (ad(s(1, 2), s(0, 1)) >> 1) + (ad(s(2, 1), s(1, 0)) >> 1);
        gNW = tD + ad(s(-2, -2), c) + d2 + d1 + (ad(s(-1, -2), s(0, -1)) >> 1) + (ad(s(-2, -1), s(-1, 0)) >> 1);
        // Averaging the far sample with c places the own-colour mean one step north, level with
        // the green sample it is compared with. The other directions follow the same pattern.
        mOwn[0] = (s(0, -2) + c) >> 1;
        mA[0] = s(0, -1);
        mB[0] = (s(-1, -1) + s(1, -1)) >> 1;
        mOwn[1] = (s(2, 0) + c) >> 1;
        mA[1] = s(1, 0);
        mB[1] = (s(1, -1) + s(1, 1)) >> 1;
        mOwn[2] = (s(-2, 0) + c) >> 1;
        mA[2] = s(-1, 0);
        mB[2] = (s(-1, -1) + s(-1, 1)) >> 1;
        mOwn[3] = (s(0, 2) + c) >> 1;
        mA[3] = s(0, 1);
        mB[3] = (s(-1, 1) + s(1, 1)) >> 1;
        mOwn[4] = (s(2, -2) + c) >> 1;
        // These four greens surround s(1, -1), so their mean belongs to the same spot as mB[4].
        mA[4] = (s(1, -2) + s(0, -1) + s(1, 0) + s(2, -1)) >> 2;
        mB[4] = s(1, -1);
        mOwn[5] = (s(2, 2) + c) >> 1;
        mA[5] = (s(2, 1) + s(1, 0) + s(0, 1) + s(1, 2)) >> 2;
        mB[5] = s(1, 1);
        mOwn[6] = (s(-2, -2) + c) >> 1;
        mA[6] = (s(-1, -2) + s(0, -1) + s(-1, 0) + s(-2, -1)) >> 2;
        mB[6] = s(-1, -1);
        mOwn[7] = (s(-2, 2) + c) >> 1;
        mA[7] = (s(-2, 1) + s(-1, 0) + s(0, 1) + s(-1, 2)) >> 2;
        mB[7] = s(-1, 1);
    } else {
        gNE = tA + ad(s(2, -2), c) + ad(s(1, -2), s(-1, 0)) + ad(s(2, -1), s(0, 1));
        gSW = tA + ad(s(-2, 2), c) + ad(s(-1, 2), s(1, 0)) + ad(s(-2, 1), s(0, -1));
        gSE = tD + ad(s(2, 2), c) + ad(s(1, 2), s(-1, 0)) + ad(s(2, 1), s(0, -1));
        gNW = tD + ad(s(-2, -2), c) + ad(s(-1, -2), s(1, 0)) + ad(s(-2, -1), s(0, 1));
        mOwn[0] = (s(0, -2) + c) >> 1;
        // X lies to the left and right of a green site, hence only in rows y and y - 2 on the
        // north side. The mean of the four stands for row y - 1, where Y is sampled directly.
        mA[0] = (s(-1, -2) + s(1, -2) + s(-1, 0) + s(1, 0)) >> 2;
        mB[0] = s(0, -1);
        mOwn[1] = (s(2, 0) + c) >> 1;
        mA[1] = s(1, 0);
        mB[1] = (s(0, -1) + s(2, -1) + s(0, 1) + s(2, 1)) >> 2;
        mOwn[2] = (s(-2, 0) + c) >> 1;
        mA[2] = s(-1, 0);
        mB[2] = (s(0, -1) + s(-2, -1) + s(0, 1) + s(-2, 1)) >> 2;
        mOwn[3] = (s(0, 2) + c) >> 1;
        mA[3] = (s(-1, 2) + s(1, 2) + s(-1, 0) + s(1, 0)) >> 2;
        mB[3] = s(0, 1);
        // The diagonal neighbours of a green site are green themselves, so the own mean is a plain
        // sample and c takes no part.
        mOwn[4] = s(1, -1);
        mA[4] = (s(1, -2) + s(1, 0)) >> 1;
        mB[4] = (s(0, -1) + s(2, -1)) >> 1;
        mOwn[5] = s(1, 1);
        mA[5] = (s(1, 0) + s(1, 2)) >> 1;
        mB[5] = (s(0, 1) + s(2, 1)) >> 1;
        mOwn[6] = s(-1, -1);
        mA[6] = (s(-1, -2) + s(-1, 0)) >> 1;
        mB[6] = (s(-2, -1) + s(0, -1)) >> 1;
        mOwn[7] = s(-1, 1);
        mA[7] = (s(-1, 0) + s(-1, 2)) >> 1;
        mB[7] = (s(-2, 1) + s(0, 1)) >> 1;
    }
    // The order N, E, W, S, NE, SE, NW, SW has to match the indices of mOwn, mA and mB, since the
    // loop below pairs them by k.
    const V g[8] = {gN, gE, gW, gS, gNE, gSE, gNW, gSW};
    V lo = g[0], hi = g[0];
    for (int k = 1; k < 8; ++k) {
        lo = vmin(lo, g[k]);
        hi = vmax(hi, g[k]);
    }
    // With lo = 10 and hi = 100 the threshold is 60. As hi is never negative, the smallest
    // gradient always passes, so n is at least 1 and the division below cannot be by zero. In a
    // flat area all gradients are 0 and all eight directions are kept.
    const V threshold = (hi >> 1) + lo;
    // Subtracting a value from itself gives a zero of type V for int and vectors alike.
    V n = g[0] - g[0], sOwn = n, sA = n, sB = n;
    for (int k = 0; k < 8; ++k) {
        const auto keep = g[k] <= threshold;
        n += vone(keep);
        sOwn += vwhere(keep, mOwn[k]);
        sA += vwhere(keep, mA[k]);
        sB += vwhere(keep, mB[k]);
    }
    // Adds the mean colour difference to the site's own sample. With c = 100, two kept directions,
    // sOwn = 200 and sA = 244, the result is 100 + 44 / 2 = 122. The clamp catches overshoot at
    // strong edges.
    outA = vclamp(c + vdivTrunc(sA - sOwn, n), maxv);
    outB = vclamp(c + vdivTrunc(sB - sOwn, n), maxv);
}

template <typename T>
struct RawAt {
    const DemosaicJob& j;
    int x, y;
    HALVEC_INLINE int operator()(int dx, int dy) const { return demosaicRawRow<T>(j, y + dy)[x + dx]; }
};

// Handles columns x0 up to but excluding x1 of one row, one site at a time. It is the reference
// form and also finishes rows that the byte blocks leave incomplete.
template <typename T, bool RedIn2>
void scalarPixels(const DemosaicJob& j, int y, int x0, int x1)
{
    const int maxv = demosaicMax(j);
    for (int x = x0; x < x1; ++x) {
        const int color = bayerColorAt(j.order, x, y);
        const bool green = color == kGreen;
        int a = 0, b = 0;
        vngSite<int>(RawAt<T>{j, x, y}, green, maxv, a, b);
        T* px = demosaicOutPixel<T>(j, x, y);
        // The pixel's own colour is passed on unchanged; only the other two channels are
        // interpolated.
        px[channelOf<RedIn2>(color)] = demosaicRawRow<T>(j, y)[x];
        if (green) {
            // At a green site a is the colour of the horizontal neighbour and b that of the
            // vertical one, so the mosaic order at x + 1 and y + 1 names their channels.
            px[channelOf<RedIn2>(bayerColorAt(j.order, x + 1, y))] = static_cast<T>(a);
            px[channelOf<RedIn2>(bayerColorAt(j.order, x, y + 1))] = static_cast<T>(b);
        } else {
            px[1] = static_cast<T>(a);
            // Subtracting from the sum of both codes turns red into blue and blue into red.
            px[channelOf<RedIn2>(kRed + kBlue - color)] = static_cast<T>(b);
        }
    }
}

// Reads sites 2 * j + PX from rows split by column parity. Adding 2 before the shift keeps its
// operand non-negative, and the - 1 takes it back: for PX = 0, dx = -1 the sample is entry j - 1
// of the odd half row, which is column 2j - 1.
template <typename T, int PX>
struct HalfAt {
    const T* const (&p)[5][2];
    int j;
    HALVEC_INLINE rows::VInt operator()(int dx, int dy) const
    {
        return rows::load<T>(p[dy + 2][(PX + dx) & 1] + j + ((PX + dx + 2) >> 1) - 1);
    }
};

template <typename T, int PX>
HALVEC_INLINE void vectorSites(const T* const (&p)[5][2], bool green, int jLast, rows::VInt maxv, T* own, T* a, T* b)
{
    // Starts at pair 1, columns 2 and 3, because the rule reads two columns to the left. The last
    // step can store up to kLanes - 1 entries beyond jLast, so the planes must be longer than half
    // a row.
    for (int j = 1; j <= jLast; j += rows::kLanes) {
        const HalfAt<T, PX> s{p, j};
        rows::VInt va, vb;
        vngSite<rows::VInt>(s, green, maxv, va, vb);
        rows::store<T>(own + j, s(0, 0));
        rows::store<T>(a + j, va);
        rows::store<T>(b + j, vb);
    }
}

template <typename T, bool RedIn2>
HALVEC_INLINE void vectorRowsBody(const DemosaicJob& j, int y0, int y1)
{
    const int w = j.width;
    // Index of the last column pair that holds an interior pixel: w = 10 gives 3, columns 6 and 7,
    // and 7 is w - 3.
    const int jLast = (w - 3) / 2;
    const rows::VInt maxv = rows::splat(demosaicMax(j));
    const std::size_t planeLen = static_cast<std::size_t>((w + 1) / 2 + 2 * rows::kPad);
    thread_local std::vector<T> ringStore;
    thread_local std::vector<int> ringTags;
    thread_local std::vector<T> scratch;
    rows::HalfRows<T> ring(ringStore, ringTags, w, 2);
    // Room for six half-row planes, own, a and b for each column parity, followed by three full
    // rows. The resize may move the storage, so the pointers are taken after it.
    scratch.resize(planeLen * 6 + static_cast<std::size_t>(w + 2 * rows::kPad) * 3);
    T* planes = scratch.data();
    T* full = planes + planeLen * 6;
    for (int y = y0; y < y1; ++y) {
        const T* p[5][2];
        for (int dy = -2; dy <= 2; ++dy)
            for (int q = 0; q < 2; ++q)
                p[dy + 2][q] = ring.get(j, y + dy, q);
        // Per column parity, the plane that holds each output channel. Own, a and b always cover
        // three different channels, so no entry stays unset.
        const T* chan[2][3];
        for (int px = 0; px < 2; ++px) {
            T* own = planes + planeLen * (3 * px);
            T* a = own + planeLen;
            T* b = a + planeLen;
            const int color = bayerColorAt(j.order, px, y);
            const bool green = color == kGreen;
            if (px == 0)
                vectorSites<T, 0>(p, green, jLast, maxv, own, a, b);
            else
                vectorSites<T, 1>(p, green, jLast, maxv, own, a, b);
            chan[px][channelOf<RedIn2>(color)] = own;
            if (green) {
                chan[px][channelOf<RedIn2>(bayerColorAt(j.order, px + 1, y))] = a;
                chan[px][channelOf<RedIn2>(bayerColorAt(j.order, px, y + 1))] = b;
            } else {
                chan[px][1] = a;
                chan[px][channelOf<RedIn2>(kRed + kBlue - color)] = b;
            }
        }
        rows::writeRow<T>(j, y, chan, full);
    }
}

// 8-bit samples: vectors of one parity's sites in 16-bit lanes, read straight from the mosaic rows
// as words (a byte column's even neighbours are the words' low bytes, its odd ones the high bytes
// one byte earlier). A block covers 2 x lanes pixels from the even column x0; both parities share
// its loads, and their results rejoin as the low and high bytes of each channel's words.
template <class Ops>
struct ByteBlock {
    using W = typename Ops::W;
    W col[5][6];  // [dy + 2][column offset + 2], offsets -2..3 from x0 in steps of one site pair

    // Bytes x0 - 2 to x0 + 2 * lanes + 1 are read from each row. For c = -1 the words start at x0
    // - 2 and their high bytes are columns x0 - 1, x0 + 1 and so on.
    HALVEC_INLINE void load(const std::uint8_t* const rows[5], int x0)
    {
        const W lowByte = W{} + 0xFF;
        for (int dy = 0; dy < 5; ++dy)
            for (int c = -2; c <= 3; ++c)
                col[dy][c + 2] = (c & 1) ? rows::srl<8>(Ops::load(rows[dy] + x0 + c - 1))
                                         : (Ops::load(rows[dy] + x0 + c) & lowByte);
    }
};

// Offsets -2 to 2 seen from column 0 or 1 of the pair span -2 to 3, the six columns of the block.
template <class Ops, int PX>
struct BlockAt {
    const ByteBlock<Ops>& b;
    HALVEC_INLINE typename Ops::W operator()(int dx, int dy) const { return b.col[dy + 2][PX + dx + 2]; }
};

template <class Ops, bool RedIn2>
HALVEC_INLINE void byteRows(const DemosaicJob& j, int y0, int y1)
{
    using W = typename Ops::W;
    constexpr int kStep = 2 * Ops::kLanes;
    const int w = j.width;
    const int n = j.outChannels;
    // Signed 16-bit lanes suffice for the whole rule: a sum over eight directions reaches at most
    // 8 * 255 = 2040.
    const W maxv = W{} + static_cast<std::int16_t>(demosaicMax(j));
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* rowsAt[5];
        for (int dy = -2; dy <= 2; ++dy)
            rowsAt[dy + 2] = demosaicRawRow<std::uint8_t>(j, y + dy);
        const bool greenEven = bayerColorAt(j.order, 0, y) == kGreen;
        // X: the row's chroma, G: green, Y: the other chroma. At the chroma sites X is the sample,
        // at the green sites the sample is G and X the left/right mean.
        const bool xIn0 = channelOf<RedIn2>(bayerColorAt(j.order, greenEven ? 1 : 0, y)) == 0;
        std::uint8_t* out = demosaicOutPixel<std::uint8_t>(j, 0, y);
        auto step = [&](int x0) HALVEC_INLINE_LAMBDA {
            ByteBlock<Ops> blk;
            blk.load(rowsAt, x0);
            W a0, b0, a1, b1;
            vngSite<W>(BlockAt<Ops, 0>{blk}, greenEven, maxv, a0, b0);
            // Green and chroma alternate along a row, so the odd sites are of the opposite kind to
            // the even ones.
            vngSite<W>(BlockAt<Ops, 1>{blk}, !greenEven, maxv, a1, b1);
            const W s0 = BlockAt<Ops, 0>{blk}(0, 0), s1 = BlockAt<Ops, 1>{blk}(0, 0);
            // Per parity (X, G, Y): green sites give (a, s, b), chroma sites (s, a, b).
            const W x0v = greenEven ? a0 : s0, g0 = greenEven ? s0 : a0;
            const W x1v = greenEven ? s1 : a1, g1 = greenEven ? a1 : s1;
            // The odd result moves into the high byte. This needs both values within 0 to 255,
            // which the clamp in vngSite provides; a larger even value would spill into its
            // neighbour.
            auto join = [](W even, W odd) HALVEC_INLINE_LAMBDA { return even | (odd << 8); };
            // Y needs no selection: b is the chroma missing from this row at green and chroma
            // sites alike.
            const auto X = join(x0v, x1v), G = join(g0, g1), Y = join(b0, b1);
            using R = decltype(Ops::narrow(W{}, W{}));
            const R c0 = reinterpret_cast<R>(xIn0 ? X : Y), c2 = reinterpret_cast<R>(xIn0 ? Y : X);
            if (n == 3)
                Ops::store3x8(out + 3 * x0, c0, reinterpret_cast<R>(G), c2);
            else
                Ops::store4x8(out + 4 * x0, c0, reinterpret_cast<R>(G), c2);
        };
        // The argument is evaluated first: it runs the blocks and yields the column where they
        // stopped, from which the scalar form goes on to the last interior column, w - 3.
        scalarPixels<std::uint8_t, RedIn2>(j, y, demosaicVectorSteps<kStep>(w, n, step), w - 2);
    }
}

// 8-bit samples by blocks straight from the mosaic rows, 16-bit ones through split half rows.
template <typename T, bool RedIn2>
struct VngRows {
    static void pixels(const DemosaicJob& j, int y, int x0, int x1) { scalarPixels<T, RedIn2>(j, y, x0, x1); }
    // The target attribute covers only this function, so the row bodies have to be inlined here to
    // be built with its instruction set. The same holds for avx2.
    __attribute__((target("sse4.1"))) static void sse(const DemosaicJob& j, int y0, int y1)
    {
        if constexpr (sizeof(T) == 1)
            byteRows<rows::SseOps, RedIn2>(j, y0, y1);
        else
            vectorRowsBody<T, RedIn2>(j, y0, y1);
    }
    __attribute__((target("avx2"))) static void avx2(const DemosaicJob& j, int y0, int y1)
    {
        if constexpr (sizeof(T) == 1)
            byteRows<rows::Avx2Ops, RedIn2>(j, y0, y1);
        else
            vectorRowsBody<T, RedIn2>(j, y0, y1);
    }
};

}  // namespace

void vngInteriorRows(const DemosaicJob& job, bool wide, bool redIn2, int y0, int y1, KernelForm form)
{
    demosaicInteriorRowsOf<VngRows>(job, wide, redIn2, y0, y1, form);
}

// The last template argument puts red in channel 2 for the BGR forms and in channel 0 for the RGB
// ones.
void DemosaicVngBgr8(const DemosaicJob& job) { demosaicByRows<VngRows, std::uint8_t, true>(job); }
void DemosaicVngRgb8(const DemosaicJob& job) { demosaicByRows<VngRows, std::uint8_t, false>(job); }
void DemosaicVngBgr16(const DemosaicJob& job) { demosaicByRows<VngRows, std::uint16_t, true>(job); }
void DemosaicVngRgb16(const DemosaicJob& job) { demosaicByRows<VngRows, std::uint16_t, false>(job); }

}  // namespace halvec
