#pragma once
// The median clean-up of the AHD demosaic's vector forms, shared by the participants band by band.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "imaging/ahd_widen.h"
#include "imaging/ahd_work.h"
#include "imaging/demosaic_by_rows.h"
#include "imaging/demosaic_job.h"
#include "imaging/demosaic_rows.h"

namespace halvec {

// Spins on a neighbour's progress before yielding the processor.
constexpr int kAhdSpinsBeforeYield = 256;

// Median clean-up of the vector forms, one row at a time on the chosen image's planes, with the
// scalar rule's median (demosaic_ahd.cpp). Of a pixel's inputs only its left neighbour's cleaned value comes from the
// pixel before it; the other seven neighbours are known once the row above is cleaned that far. So
// a block of the row is done in two parts: the known neighbours sorted, lanes across the block's
// pixels, and then a short serial pass that places the left neighbour among them: the middle pair
// of eight values is s[3] + clamp(v, s[2], s[4]) with s the other seven sorted, the middle pair of
// four t[1] + clamp(v, t[0], t[2]) with t the other three sorted.
template <typename T>
struct AhdMedian {
    // Columns a row cleans per step, and rows per band (the work one participant takes at a time;
    // bands wait on the band above).
    static constexpr int kBlock = 32;
    static constexpr int kBandRows = 8;
    static constexpr int kBusy = -1;  // a band's turn while a participant runs one of its steps
    // The sorted known neighbours a block's serial pass needs, one array per entry.
    enum { kLo2, kMid2, kHi2, kLo0, kMid0, kHi0, kLoA, kMidA, kHiA, kLoB, kMidB, kHiB, kGreen, kEntries };

    const DemosaicJob& j;
    T* chosen;  // planes of the chosen image (AhdWork::chosen)
    int w, maxv;
    AhdProgress* progress;  // per band: the next column its last row has to clean, the next step

    T* plane(int y, int c) const
    {
        return chosen + (static_cast<std::size_t>(y) * 3 + c) * static_cast<std::size_t>(w);
    }

    template <typename V>
    static HALVEC_INLINE void cmp(V& a, V& b)
    {
        const V lo = rows::vmin(a, b);
        b = rows::vmax(a, b);
        a = lo;
    }

    // Sorting network for 7 values (16 comparators); the unused ends fall away when inlined.
    template <typename V>
    static HALVEC_INLINE void sort7(V* d)
    {
        cmp(d[0], d[6]);
        cmp(d[2], d[3]);
        cmp(d[4], d[5]);
        cmp(d[0], d[2]);
        cmp(d[1], d[4]);
        cmp(d[3], d[6]);
        cmp(d[0], d[1]);
        cmp(d[2], d[5]);
        cmp(d[3], d[4]);
        cmp(d[1], d[2]);
        cmp(d[4], d[6]);
        cmp(d[2], d[3]);
        cmp(d[4], d[5]);
        cmp(d[1], d[2]);
        cmp(d[3], d[4]);
        cmp(d[5], d[6]);
    }

    template <typename V>
    static HALVEC_INLINE void sort3(V* d)
    {
        cmp(d[0], d[1]);
        cmp(d[1], d[2]);
        cmp(d[0], d[1]);
    }

    // The entries of one pixel or of a lane of pixels; at(row, channel, dx) reads the row above
    // (0, cleaned), the pixel's own row (1) or the row below (2).
    template <typename V, typename At, typename Put>
    static HALVEC_INLINE void known(At at, Put put)
    {
        // Up-left, up, up-right, right, down-left, down, down-right: all but the left neighbour.
        static constexpr int kRow[7] = {0, 0, 0, 1, 2, 2, 2};
        static constexpr int kDx[7] = {-1, 0, 1, 1, -1, 0, 1};
        V d2[7], d0[7];
        for (int i = 0; i < 7; ++i) {
            const V g = at(kRow[i], 1, kDx[i]);
            d2[i] = at(kRow[i], 2, kDx[i]) - g;
            d0[i] = at(kRow[i], 0, kDx[i]) - g;
        }
        // Green minus chroma of the direct neighbours up, right and down.
        V a[3] = {-d2[1], -d2[3], -d2[5]};
        V b[3] = {-d0[1], -d0[3], -d0[5]};
        sort7(d2);
        sort7(d0);
        sort3(a);
        sort3(b);
        const V e[kEntries] = {d2[2], d2[3], d2[4], d0[2], d0[3], d0[4],      a[0],
                               a[1],  a[2],  b[0],  b[1],  b[2],  at(1, 1, 0)};
        for (int k = 0; k < kEntries; ++k)
            put(k, e[k]);
    }

    static HALVEC_INLINE int between(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

    // One row of a band: its planes, output row, the block of the current step and its left
    // neighbour's cleaned value.
    struct Row {
        const T* planes[3][3];  // the row above, the row itself, the row below; channels 0..2
        T* out;
        int x0, x1;
        int l0, lg, l2;
        alignas(32) int e[kEntries][kBlock];
        alignas(32) int res[3][kBlock];  // the block's cleaned channels 0..2
    };

    template <class Ops>
    HALVEC_INLINE void knownOf(Row& r) const
    {
        int x = r.x0;
        for (; x + rows::kLanes <= r.x1; x += rows::kLanes)
            known<rows::VInt>(
                [&](int q, int c, int dx) HALVEC_INLINE_LAMBDA {
                    rows::VInt v;
                    AhdWiden<Ops>::load(r.planes[q][c] + x + dx, v);
                    return v;
                },
                [&](int k, rows::VInt v)
                    HALVEC_INLINE_LAMBDA { *reinterpret_cast<rows::VInt*>(&r.e[k][x - r.x0]) = v; });
        for (; x < r.x1; ++x)
            known<int>([&](int q, int c, int dx)
                           HALVEC_INLINE_LAMBDA { return static_cast<int>(r.planes[q][c][x + dx]); },
                       [&](int k, int v) HALVEC_INLINE_LAMBDA { r.e[k][x - r.x0] = v; });
    }

    // The serial pass of one row's block, pixel by pixel: each left neighbour placed among the
    // sorted known ones.
    HALVEC_INLINE void clean(Row& r) const
    {
        int l0 = r.l0, lg = r.lg, l2 = r.l2;
        const int top = maxv;
        auto lim = [top](int v) HALVEC_INLINE_LAMBDA { return v < 0 ? 0 : (v > top ? top : v); };
        const auto& e = r.e;
        for (int i = 0; i < r.x1 - r.x0; ++i) {
            const int v2 = l2 - lg, v0 = l0 - lg;
            const int c2 = lim((e[kMid2][i] + between(v2, e[kLo2][i], e[kHi2][i])) / 2 + e[kGreen][i]);
            const int c0 = lim((e[kMid0][i] + between(v0, e[kLo0][i], e[kHi0][i])) / 2 + e[kGreen][i]);
            const int a = e[kMidA][i] + between(-v2, e[kLoA][i], e[kHiA][i]);
            const int b = e[kMidB][i] + between(-v0, e[kLoB][i], e[kHiB][i]);
            const int g = lim((a / 2 + c0 + b / 2 + c2) / 2);
            r.res[0][i] = c0;
            r.res[1][i] = g;
            r.res[2][i] = c2;
            l0 = c0;
            lg = g;
            l2 = c2;
        }
        r.l0 = l0;
        r.lg = lg;
        r.l2 = l2;
    }

    // Eight rows of eight values each into eight columns: out[m][k] = in[k][m].
    static HALVEC_INLINE void transpose8(const rows::VInt* in, rows::VInt* out)
    {
        using rows::VInt;
        VInt t[8], u[8];
        for (int k = 0; k < 8; k += 2) {
            t[k] = __builtin_shufflevector(in[k], in[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
            t[k + 1] = __builtin_shufflevector(in[k], in[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
        }
        for (int k = 0; k < 8; k += 4)
            for (int q = 0; q < 2; ++q) {
                u[k + q] = __builtin_shufflevector(t[k + q], t[k + q + 2], 0, 1, 8, 9, 4, 5, 12, 13);
                u[k + q + 2] = __builtin_shufflevector(t[k + q], t[k + q + 2], 2, 3, 10, 11, 6, 7, 14, 15);
            }
        // u[0..3] hold columns 0, 2, 1, 3 (and 4, 6, 5, 7 in their upper halves) of rows 0..3.
        static constexpr int kCol[4] = {0, 2, 1, 3};
        for (int q = 0; q < 4; ++q) {
            out[kCol[q]] = __builtin_shufflevector(u[q], u[q + 4], 0, 1, 2, 3, 8, 9, 10, 11);
            out[kCol[q] + 4] = __builtin_shufflevector(u[q], u[q + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        }
    }

    // The serial passes of a full band's full blocks at once, one row per lane: the entries turned
    // so that a vector holds pixel i of every row, and the results turned back.
    HALVEC_INLINE void cleanLanes(Row* r) const
    {
        using rows::VInt;
        static_assert(kBandRows == rows::kLanes, "one lane per row of the band");
        alignas(32) VInt et[kEntries][kBlock];
        alignas(32) VInt res[3][kBlock];
        // Whole aligned vectors (the arrays are 32-byte aligned, i steps by 8): split loads of an
        // unaligned copy would stall on the stores before them.
        VInt in[8];
        for (int k = 0; k < kEntries; ++k)
            for (int i = 0; i < kBlock; i += 8) {
                for (int q = 0; q < 8; ++q)
                    in[q] = *reinterpret_cast<const VInt*>(&r[q].e[k][i]);
                transpose8(in, &et[k][i]);
            }
        VInt l0, lg, l2;
        for (int q = 0; q < 8; ++q) {
            l0[q] = r[q].l0;
            lg[q] = r[q].lg;
            l2[q] = r[q].l2;
        }
        const VInt top = rows::splat(maxv);
        auto between = [](VInt v, VInt lo, VInt hi) HALVEC_INLINE_LAMBDA { return rows::vmin(rows::vmax(v, lo), hi); };
        for (int i = 0; i < kBlock; ++i) {
            const VInt v2 = l2 - lg, v0 = l0 - lg;
            const VInt c2 = rows::vclamp((et[kMid2][i] + between(v2, et[kLo2][i], et[kHi2][i])) / 2 + et[kGreen][i],
                                         top);
            const VInt c0 = rows::vclamp((et[kMid0][i] + between(v0, et[kLo0][i], et[kHi0][i])) / 2 + et[kGreen][i],
                                         top);
            const VInt a = et[kMidA][i] + between(-v2, et[kLoA][i], et[kHiA][i]);
            const VInt b = et[kMidB][i] + between(-v0, et[kLoB][i], et[kHiB][i]);
            const VInt g = rows::vclamp((a / 2 + c0 + b / 2 + c2) / 2, top);
            res[0][i] = c0;
            res[1][i] = g;
            res[2][i] = c2;
            l0 = c0;
            lg = g;
            l2 = c2;
        }
        for (int q = 0; q < 8; ++q) {
            r[q].l0 = l0[q];
            r[q].lg = lg[q];
            r[q].l2 = l2[q];
        }
        VInt out[8];
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < kBlock; i += 8) {
                transpose8(&res[c][i], out);
                for (int q = 0; q < 8; ++q)
                    *reinterpret_cast<VInt*>(&r[q].res[c][i]) = out[q];
            }
    }

    // The block's results into the chosen image, where the rows below read them, and the output.
    HALVEC_INLINE void store(const Row& r) const
    {
        const int len = r.x1 - r.x0;
        for (int c = 0; c < 3; ++c) {
            T* __restrict p = const_cast<T*>(r.planes[1][c]) + r.x0;
            const int* __restrict v = r.res[c];
            for (int i = 0; i < len; ++i)
                p[i] = static_cast<T>(v[i]);
        }
        const int n = j.outChannels;
        T* __restrict o = r.out + static_cast<std::size_t>(r.x0) * n;
        for (int i = 0; i < len; ++i, o += n) {
            o[0] = static_cast<T>(r.res[0][i]);
            o[1] = static_cast<T>(r.res[1][i]);
            o[2] = static_cast<T>(r.res[2][i]);
        }
    }

    // Bands run in steps: in step s row k of a band cleans the block of columns starting at
    // 2 + s kBlock - k kLag, one block and one column behind the row above, which has then cleaned
    // all that this block reads. So every block of the step is sorted first, and the serial passes
    // of the band's rows run side by side, their dependency chains overlapping.
    static constexpr int kLag = kBlock + 1;

    int rowsIn(int b) const { return std::min(kBandRows, j.height - 4 - b * kBandRows); }
    int stepsOf(int b) const { return (j.width - 3 - 2 + (rowsIn(b) - 1) * kLag) / kBlock + 1; }
    // What the band above must have published before step s: its last row cleaned through the
    // end of this step's first block.
    int needOf(int s) const { return std::min(2 + (s + 1) * kBlock, j.width - 2) + 1; }

    // Step s of band b. The rows' left neighbours are in the planes, cleaned by the step before
    // (or the border rule's), so any participant may run any step whose inputs are ready.
    template <class Ops>
    HALVEC_INLINE void step(int b, int s) const
    {
        const int last = j.width - 3;
        const int r0 = 2 + b * kBandRows;
        const int count = rowsIn(b);
        Row rowsOf[kBandRows];
        bool full = count == kBandRows;
        for (int k = 0; k < count; ++k) {
            Row& r = rowsOf[k];
            const int start = 2 + s * kBlock - k * kLag;
            r.x0 = std::max(start, 2);
            r.x1 = std::min(start + kBlock, last + 1);
            full = full && r.x1 - r.x0 == kBlock;
            for (int q = 0; q < 3; ++q)
                for (int c = 0; c < 3; ++c)
                    r.planes[q][c] = plane(r0 + k - 1 + q, c);
            r.out = demosaicOutPixel<T>(j, 0, r0 + k);
            const int left = std::min(r.x0, last + 1) - 1;
            r.l0 = r.planes[1][0][left];
            r.lg = r.planes[1][1][left];
            r.l2 = r.planes[1][2][left];
        }
        for (int k = 0; k < count; ++k)
            if (rowsOf[k].x0 < rowsOf[k].x1)
                knownOf<Ops>(rowsOf[k]);
        if (full)
            cleanLanes(rowsOf);
        else
            for (int k = 0; k < count; ++k)
                if (rowsOf[k].x0 < rowsOf[k].x1)
                    clean(rowsOf[k]);
        for (int k = 0; k < count; ++k)
            if (rowsOf[k].x0 < rowsOf[k].x1)
                store(rowsOf[k]);
        const Row& bottom = rowsOf[count - 1];
        if (s == stepsOf(b) - 1)
            progress[b].next.store(j.width, std::memory_order_release);
        else if (bottom.x0 < bottom.x1)
            progress[b].next.store(bottom.x1, std::memory_order_release);
    }

    // One participant's share: any ready step of the bands from the lowest unfinished one on. A
    // step is claimed by turning its band's turn to kBusy, so a participant the system stops
    // holds up only the band of the step it is in, never a whole band. The lowest unfinished band
    // is always ready, so the pass ends on one participant too.
    template <class Ops>
    HALVEC_INLINE void share(std::atomic<int>& low, int bands) const
    {
        // Bands looked at past the lowest unfinished one: more than a frame keeps in flight.
        constexpr int kWindow = 64;
        int idle = 0;
        for (;;) {
            int lo = low.load(std::memory_order_acquire);
            if (lo >= bands)
                return;
            bool ran = false;
            for (int b = lo; b < std::min(bands, lo + kWindow); ++b) {
                int t = progress[b].turn.load(std::memory_order_acquire);
                if (t == kBusy)
                    continue;
                if (t == stepsOf(b)) {
                    if (b == lo && low.compare_exchange_strong(lo, lo + 1, std::memory_order_acq_rel))
                        ++lo;
                    continue;
                }
                if (b > 0 && progress[b - 1].next.load(std::memory_order_acquire) < needOf(t))
                    continue;
                if (!progress[b].turn.compare_exchange_strong(t, kBusy, std::memory_order_acq_rel))
                    continue;
                step<Ops>(b, t);
                progress[b].turn.store(t + 1, std::memory_order_release);
                ran = true;
                --b;  // the same band's next step is likely ready
            }
            if (ran)
                idle = 0;
            else if (++idle > kAhdSpinsBeforeYield) {
                std::this_thread::yield();
                idle = 0;
            }
        }
    }
};

template <typename T>
__attribute__((target("avx2"))) void medianAvx2(const AhdMedian<T>& m, std::atomic<int>& low, int bands)
{
    m.template share<rows::Avx2Ops>(low, bands);
}

template <typename T>
__attribute__((target("sse4.1"))) void medianSse(const AhdMedian<T>& m, std::atomic<int>& low, int bands)
{
    m.template share<rows::SseOps>(low, bands);
}

// Bands of the median pass over a frame of h rows.
inline int medianBands(int h)
{
    return (h - 4 + AhdMedian<std::uint8_t>::kBandRows - 1) / AhdMedian<std::uint8_t>::kBandRows;
}

}  // namespace halvec
