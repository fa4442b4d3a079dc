#include "imaging/demosaic_ahd.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "imaging/ahd_work.h"
#include "imaging/bayer_order.h"
#include "imaging/demosaic_border.h"
#include "imaging/demosaic_by_rows.h"
#include "imaging/demosaic_rows.h"
#include "imaging/stripe_runner.h"

namespace halvec {

namespace {

constexpr double kInv255 = 0.00392156862745098;

inline int yccTerm(double v, int maxv)
{
    if (v > maxv)
        return maxv;
    if (v < 0)
        return 0;
    return static_cast<int>(v);
}

inline std::uint32_t isqrt(std::uint64_t v)
{
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v)
        --r;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return static_cast<std::uint32_t>(r);
}

// Columns published by a row of the median pass at a time: small enough for the row below to
// follow closely, large enough that the atomic store is rare.
constexpr int kMedianPublish = 64;
// Spins on a neighbour row's progress before yielding the processor.
constexpr int kSpinsBeforeYield = 256;

// The median pass's progress counters (the next column each row or band has cleaned), kept by the
// calling thread and grown to the largest frame it has seen, so a frame allocates none; all zero.
std::atomic<int>* medianProgress(int count)
{
    thread_local std::unique_ptr<std::atomic<int>[]> cells;
    thread_local int size = 0;
    if (count > size) {
        cells = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(count));
        size = count;
    }
    for (int i = 0; i < count; ++i)
        cells[i].store(0, std::memory_order_relaxed);
    return cells.get();
}

// Waits until *progress, the next column the row above has to clean, passes need (or the row is
// done past last), and returns the value seen.
inline int awaitProgress(const std::atomic<int>& progress, int seen, int need, int last)
{
    int spins = 0;
    while (seen < need && seen <= last) {
        if (++spins > kSpinsBeforeYield) {
            std::this_thread::yield();
            spins = 0;
        }
        seen = progress.load(std::memory_order_acquire);
    }
    return seen;
}

template <typename T>
inline void sort2(T& a, T& b)
{
    const T lo = a < b ? a : b;
    b = a < b ? b : a;
    a = lo;
}

// Sorting network for 8 values (19 comparators).
inline void sort8(int* d)
{
    static constexpr int k[19][2] = {{0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 1}, {2, 3},
                                     {4, 5}, {6, 7}, {2, 4}, {3, 5}, {1, 4}, {3, 6}, {1, 2}, {3, 4}, {5, 6}};
    for (const auto& c : k)
        sort2(d[c[0]], d[c[1]]);
}

inline void sort4(int* d)
{
    sort2(d[0], d[1]);
    sort2(d[2], d[3]);
    sort2(d[0], d[2]);
    sort2(d[1], d[3]);
    sort2(d[1], d[2]);
}

template <typename T, bool RedIn2>
struct Ahd {
    const DemosaicJob& j;
    AhdWork& work;
    int maxv;
    int k;  // max / 255
    T* horz;
    T* vert;
    T* horzYcc;
    T* vertYcc;
    std::atomic<int>* progress;  // median pass: next column of each row

    static constexpr int kRedCh = channelOf<RedIn2>(kRed);
    static constexpr int kBlueCh = channelOf<RedIn2>(kBlue);

    Ahd(const DemosaicJob& job, AhdWork& w)
        : j(job),
          work(w),
          maxv(demosaicMax(job)),
          k(demosaicMax(job) / 255),
          horz(static_cast<T*>(w.horz())),
          vert(static_cast<T*>(w.vert())),
          horzYcc(static_cast<T*>(w.horzYcc())),
          vertYcc(static_cast<T*>(w.vertYcc())),
          progress(medianProgress(job.height))
    {
    }

    std::size_t at(int x, int y) const { return static_cast<std::size_t>(y) * j.width + x; }
    int s(int x, int y) const { return demosaicRawRow<T>(j, y)[x]; }
    bool interiorX(int x) const { return x >= 2 && x <= j.width - 3; }
    bool interiorY(int y) const { return y >= 2 && y <= j.height - 3; }

    // Border rule, the two directional greens, and the border rule's values as the directional
    // images' outer rows and columns.
    void phaseGreen(int y)
    {
        if (!interiorY(y)) {
            for (int x = 0; x < j.width; ++x)
                copyBorder(x, y);
            return;
        }
        copyBorder(0, y);
        copyBorder(1, y);
        copyBorder(j.width - 2, y);
        copyBorder(j.width - 1, y);
        const int color0 = bayerColorAt(j.order, 0, y);
        const int color1 = bayerColorAt(j.order, 1, y);
        const T* r0 = demosaicRawRow<T>(j, y);
        const T* rU = demosaicRawRow<T>(j, y - 1);
        const T* rD = demosaicRawRow<T>(j, y + 1);
        const T* rU2 = demosaicRawRow<T>(j, y - 2);
        const T* rD2 = demosaicRawRow<T>(j, y + 2);
        for (int x = 2; x <= j.width - 3; ++x) {
            const std::size_t i = at(x, y) * 3;
            const int v = r0[x];
            if (((x & 1) ? color1 : color0) == kGreen) {
                horz[i + 1] = vert[i + 1] = static_cast<T>(v);
                continue;
            }
            // One rounding of the whole sum: a flat mosaic gives exactly its own value.
            const int gh = (2 * (r0[x - 1] + r0[x + 1] + v) - r0[x - 2] - r0[x + 2]) / 4;
            const int gv = (2 * (rU[x] + rD[x] + v) - rU2[x] - rD2[x]) / 4;
            horz[i + 1] = static_cast<T>(clampTo(gh, maxv));
            vert[i + 1] = static_cast<T>(clampTo(gv, maxv));
        }
    }

    void copyBorder(int x, int y)
    {
        const T* o = demosaicOutPixel<T>(j, x, y);
        const std::size_t i = at(x, y) * 3;
        for (int c = 0; c < 3; ++c)
            horz[i + c] = vert[i + c] = o[c];
    }

    void chroma(T* d, int x, int y, int color)
    {
        const std::size_t i = at(x, y) * 3;
        const int g = d[i + 1];
        auto diff = [&](int nx, int ny) { return s(nx, ny) - d[at(nx, ny) * 3 + 1]; };
        if (color == kGreen) {
            const int hc = channelOf<RedIn2>(bayerColorAt(j.order, x + 1, y));
            const int vc = channelOf<RedIn2>(bayerColorAt(j.order, x, y + 1));
            d[i + hc] = static_cast<T>(clampTo(g + diff(x - 1, y) / 2 + diff(x + 1, y) / 2, maxv));
            d[i + vc] = static_cast<T>(clampTo(g + diff(x, y - 1) / 2 + diff(x, y + 1) / 2, maxv));
        } else {
            d[i + channelOf<RedIn2>(color)] = static_cast<T>(s(x, y));
            const int o = g + diff(x - 1, y - 1) / 4 + diff(x + 1, y - 1) / 4 + diff(x - 1, y + 1) / 4 +
                          diff(x + 1, y + 1) / 4;
            d[i + channelOf<RedIn2>(kRed + kBlue - color)] = static_cast<T>(clampTo(o, maxv));
        }
    }

    void toYcc(const T* rgb, T* ycc) const
    {
        int v[3];
        RgbToYCbCr(rgb[kRedCh], rgb[1], rgb[kBlueCh], maxv, v);
        ycc[0] = static_cast<T>(v[0]);
        ycc[1] = static_cast<T>(v[1]);
        ycc[2] = static_cast<T>(v[2]);
    }

    void phaseChroma(int y)
    {
        if (interiorY(y)) {
            const int color0 = bayerColorAt(j.order, 0, y);
            const int color1 = bayerColorAt(j.order, 1, y);
            for (int x = 2; x <= j.width - 3; ++x) {
                const int color = (x & 1) ? color1 : color0;
                chroma(horz, x, y, color);
                chroma(vert, x, y, color);
            }
        }
        for (int x = 0; x < j.width; ++x) {
            const std::size_t i = at(x, y) * 3;
            toYcc(horz + i, horzYcc + i);
            toYcc(vert + i, vertYcc + i);
        }
    }

    static int dY(const T* a, const T* b) { return std::abs(static_cast<int>(a[0]) - b[0]); }
    static std::int64_t dC(const T* a, const T* b)
    {
        const std::int64_t cb = static_cast<int>(a[1]) - b[1];
        const std::int64_t cr = static_cast<int>(a[2]) - b[2];
        return cb * cb + cr * cr;
    }

    void phaseHomogeneity(int y)
    {
        std::uint8_t* hh = work.homoHorz() + at(0, y);
        std::uint8_t* hv = work.homoVert() + at(0, y);
        for (int x = 0; x < j.width; ++x)
            hh[x] = hv[x] = 0;
        if (!interiorY(y))
            return;
        const std::size_t row = static_cast<std::size_t>(j.width) * 3;
        for (int x = 2; x <= j.width - 3; ++x) {
            const std::size_t i = at(x, y) * 3;
            const T* h = horzYcc + i;
            const T* v = vertYcc + i;
            const std::uint32_t epsL = static_cast<std::uint32_t>(
                std::min(std::max(dY(v - row, v), dY(v + row, v)), std::max(dY(h + 3, h), dY(h - 3, h))));
            const std::uint32_t epsC = isqrt(static_cast<std::uint64_t>(
                std::min(std::max(dC(v - row, v), dC(v + row, v)), std::max(dC(h + 3, h), dC(h - 3, h)))));
            work.epsLum()[at(x, y)] = epsL;
            work.epsChroma()[at(x, y)] = epsC;
            const std::int64_t epsC2 = static_cast<std::int64_t>(epsC) * epsC;
            auto count = [&](const T* c) {
                int n = 1;
                for (const T* nb : {c + row, c + 3, c - 3, c - row})
                    n += (static_cast<std::uint32_t>(dY(nb, c)) <= epsL && dC(nb, c) <= epsC2) ? 1 : 0;
                return n;
            };
            hh[x] = static_cast<std::uint8_t>(count(h));
            hv[x] = static_cast<std::uint8_t>(count(v));
        }
    }

    void phaseChoice(int y)
    {
        if (!interiorY(y))
            return;
        const std::uint8_t* hh = work.homoHorz();
        const std::uint8_t* hv = work.homoVert();
        for (int x = 2; x <= j.width - 3; ++x) {
            int sh = 0, sv = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    sh += hh[at(x + dx, y + dy)];
                    sv += hv[at(x + dx, y + dy)];
                }
            const T* src = (sh > sv ? horz : vert) + at(x, y) * 3;
            T* o = demosaicOutPixel<T>(j, x, y);
            o[0] = src[0];
            o[1] = src[1];
            o[2] = src[2];
        }
    }

    // One pixel of the median clean-up, in place in the output.
    void median(int x, int y)
    {
        T* p = demosaicOutPixel<T>(j, x, y);
        const T* nb[8];
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy)
                    nb[n++] = demosaicOutPixel<T>(j, x + dx, y + dy);
        const int g = p[1];
        for (int ch : {2, 0}) {
            int d[8];
            for (int i = 0; i < 8; ++i)
                d[i] = static_cast<int>(nb[i][ch]) - nb[i][1];
            sort8(d);
            p[ch] = static_cast<T>(clampTo((d[3] + d[4]) / 2 + g, maxv));
        }
        const T* direct[4] = {nb[1], nb[3], nb[4], nb[6]};
        int a[4], b[4];
        for (int i = 0; i < 4; ++i) {
            a[i] = static_cast<int>(direct[i][1]) - direct[i][2];
            b[i] = static_cast<int>(direct[i][1]) - direct[i][0];
        }
        sort4(a);
        sort4(b);
        p[1] = static_cast<T>(clampTo(((a[1] + a[2]) / 2 + p[0] + (b[1] + b[2]) / 2 + p[2]) / 2, maxv));
    }

    // Raster order is kept across participants: a row may clean column x only once the row above
    // has cleaned x + 1, which is all the sequential order guarantees it sees.
    void phaseMedian(int index, int parts)
    {
        const int last = j.width - 3;
        for (int y = 2 + index; y <= j.height - 3; y += parts) {
            const bool waits = y > 2;
            int seen = waits ? progress[y - 1].load(std::memory_order_acquire) : j.width;
            for (int x = 2; x <= last; ++x) {
                seen = awaitProgress(progress[y - 1], seen, x + 2, last);
                median(x, y);
                if ((x & (kMedianPublish - 1)) == 0)
                    progress[y].store(x + 1, std::memory_order_release);
            }
            progress[y].store(j.width, std::memory_order_release);
        }
    }
};

// Eight samples widened to 32-bit lanes. gcc widens a generic vector in 128-bit halves even where
// one AVX2 instruction does it, so the AVX2 form says so itself.
template <class Ops>
struct AhdWiden {
    template <typename S>
    static HALVEC_INLINE void load(const S* p, rows::VInt& v)
    {
        if constexpr (std::is_signed_v<S>) {
            typedef std::int16_t VI16 __attribute__((vector_size(16)));
            VI16 n;
            std::memcpy(&n, p, sizeof n);
            v = __builtin_convertvector(n, rows::VInt);
        } else {
            v = rows::load<S>(p);
        }
    }
};

template <>
struct AhdWiden<rows::Avx2Ops> {
    template <typename S>
    static inline __attribute__((target("avx2"))) void load(const S* p, rows::VInt& v)
    {
        if constexpr (sizeof(S) == 1)
            v = reinterpret_cast<rows::VInt>(
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
        else if constexpr (std::is_signed_v<S>)
            v = reinterpret_cast<rows::VInt>(
                _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
        else
            v = reinterpret_cast<rows::VInt>(
                _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    }
};

// The vector forms: each participant streams its stripe of rows through small rings of rows (the
// two directional images, their chroma differences, their YCbCr images and the homogeneity counts,
// all as channel planes), so every step reads rows that are still in cache; the interior of each
// step is plain loops over a row that the compiler vectorises in the form's target. The results
// are those of the passes above.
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
                    y[half] = termv(rv * (65.481 * kInv255) + gv * (128.553 * kInv255) + bv * (24.966 * kInv255) +
                                    16.0 * k);
                    cb[half] = termv(rv * (-37.797 * kInv255) + gv * (-74.203 * kInv255) + bv * (112.0 * kInv255) +
                                     128.0 * k);
                    cr[half] = termv(rv * (112.0 * kInv255) + gv * (-93.786 * kInv255) + bv * (-18.214 * kInv255) +
                                     128.0 * k);
                }
                rows::store<T>(Y + x, join(y[0], y[1]));
                rows::store<T>(Cb + x, join(cb[0], cb[1]));
                rows::store<T>(Cr + x, join(cr[0], cr[1]));
            }
        }
        for (; x < w; ++x) {
            const double rv = R[x], gv = G[x], bv = B[x];
            Y[x] = term(rv * (65.481 * kInv255) + gv * (128.553 * kInv255) + bv * (24.966 * kInv255) + 16.0 * k);
            Cb[x] = term(rv * (-37.797 * kInv255) + gv * (-74.203 * kInv255) + bv * (112.0 * kInv255) + 128.0 * k);
            Cr[x] = term(rv * (112.0 * kInv255) + gv * (-93.786 * kInv255) + bv * (-18.214 * kInv255) + 128.0 * k);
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

// Rows per chunk of the streamed steps, about: each chunk recomputes the three rows above and
// below it, a tenth of 64 rows. Never fewer than kAhdMinChunkRows.
constexpr int kAhdChunkRows = 64;
constexpr int kAhdMinChunkRows = 16;

// Median clean-up of the vector forms, one row at a time on the chosen image's planes, with the
// rule of Ahd::median. Of a pixel's inputs only its left neighbour's cleaned value comes from the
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
            else if (++idle > kSpinsBeforeYield) {
                std::this_thread::yield();
                idle = 0;
            }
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

// Rows of each chunk of a frame of h rows shared by parts participants: as many chunks for each
// participant, so that the last ones end together.
inline int chunkRowsOf(int h, int parts)
{
    const int perPart = std::max(1, (h + parts * kAhdChunkRows - 1) / (parts * kAhdChunkRows));
    const int count = parts * perPart;
    return std::max(kAhdMinChunkRows, (h + count - 1) / count);
}

// Each chunk streams its rows afresh (the rings start three rows above it): chunks larger than the
// row-wise methods' keep that start-up small.
template <typename T, bool RedIn2>
void streamChunk(const DemosaicJob& job, T* chosen, int y0, int rows)
{
    const int w = job.width, h = job.height;
    const int y1 = std::min(y0 + rows, h);
    demosaicBorder<T>(job, y0, y1);
    for (int y = y0; y < y1; ++y)
        if (y < 2 || y > h - 3) {
            T* planes[3];
            for (int c = 0; c < 3; ++c)
                planes[c] = chosen + (static_cast<std::size_t>(y) * 3 + c) * w;
            demosaicBorderInto(job, y, 0, w, planes);
        }
    const int a = std::max(y0, 2), b = std::min(y1, h - 2);
    if (a >= b)
        return;
    if (job.form == KernelForm::Avx2)
        streamStripeAvx2<T, RedIn2>(job, chosen, a, b);
    else
        streamStripeSse<T, RedIn2>(job, chosen, a, b);
}

template <typename T, bool RedIn2>
void demosaicStreamed(const DemosaicJob& job, AhdWork& work)
{
    const int w = job.width, h = job.height;
    T* chosen = static_cast<T*>(work.chosen());
    const struct {
        const DemosaicJob& job;
        T* chosen;
        int rows;
    } chunks{job, chosen, chunkRowsOf(h, job.runner ? job.runner->participants() : 1)};
    // One reference captured: the call allocates nothing.
    runChunks(job.runner, (h + chunks.rows - 1) / chunks.rows, [&chunks](int chunk) {
        streamChunk<T, RedIn2>(chunks.job, chunks.chosen, chunk * chunks.rows, chunks.rows);
    });
    // The median pass cleans in place in raster order, once every chunk is done: the participants
    // share the steps of bands of rows, each band following the band above column block by
    // column block.
    const int bands = medianBands(h);
    AhdProgress* progress = work.progress();
    for (int b = 0; b < bands; ++b) {
        progress[b].next.store(0, std::memory_order_relaxed);
        progress[b].turn.store(0, std::memory_order_relaxed);
    }
    struct Pass {
        AhdMedian<T> med;
        std::atomic<int> low{0};
        int bands;
    } pass{{job, chosen, w, demosaicMax(job), progress}, {}, bands};
    // One reference captured: the call allocates nothing. A participant that comes late finds the
    // pass done.
    runChunks(job.runner, job.runner ? job.runner->participants() : 1, [&pass](int) {
        if (pass.med.j.form == KernelForm::Avx2)
            medianAvx2(pass.med, pass.low, pass.bands);
        else
            medianSse(pass.med, pass.low, pass.bands);
    });
}

template <typename T, bool RedIn2>
void demosaic(const DemosaicJob& job)
{
    if (!demosaicWritable(job))
        return;
    AhdWork local;
    AhdWork& work = job.ahd ? *job.ahd : local;
    const std::size_t pixels = static_cast<std::size_t>(job.width) * job.height;
    if (job.form != KernelForm::Scalar && job.width >= 5) {
        if (work.ensureChosen(pixels, sizeof(T), std::max(medianBands(job.height), 1)))
            demosaicStreamed<T, RedIn2>(job, work);
        else
            demosaicBorder<T>(job);  // as below
        return;
    }
    if (!work.ensure(pixels, sizeof(T))) {
        demosaicBorder<T>(job);
        return;  // no memory for the working images: the border is all that can be written
    }
    Ahd<T, RedIn2> a(job, work);
    auto eachRow = [&](auto step) {
        runStripes(job.runner, [&](int index, int parts) {
            const RowRange r = stripeOf(index, parts, job.height, 2);
            for (int y = r.begin; y < r.end; ++y)
                step(y);
        });
    };
    // Each step reads its neighbours' results of the step before: one run per step.
    eachRow([&](int y) {
        demosaicBorder<T>(job, y, y + 1);
        a.phaseGreen(y);
    });
    eachRow([&](int y) { a.phaseChroma(y); });
    eachRow([&](int y) { a.phaseHomogeneity(y); });
    eachRow([&](int y) { a.phaseChoice(y); });
    runStripes(job.runner, [&a](int index, int parts) { a.phaseMedian(index, parts); });
}

}  // namespace

void RgbToYCbCr(int r, int g, int b, int maxv, int ycc[3])
{
    const int k = maxv / 255;
    const double R = r, G = g, B = b;
    ycc[0] = yccTerm(R * (65.481 * kInv255) + G * (128.553 * kInv255) + B * (24.966 * kInv255) + 16.0 * k, maxv);
    ycc[1] = yccTerm(R * (-37.797 * kInv255) + G * (-74.203 * kInv255) + B * (112.0 * kInv255) + 128.0 * k, maxv);
    ycc[2] = yccTerm(R * (112.0 * kInv255) + G * (-93.786 * kInv255) + B * (-18.214 * kInv255) + 128.0 * k, maxv);
}

void DemosaicAhdBgr8(const DemosaicJob& job) { demosaic<std::uint8_t, true>(job); }
void DemosaicAhdRgb8(const DemosaicJob& job) { demosaic<std::uint8_t, false>(job); }
void DemosaicAhdBgr16(const DemosaicJob& job) { demosaic<std::uint16_t, true>(job); }
void DemosaicAhdRgb16(const DemosaicJob& job) { demosaic<std::uint16_t, false>(job); }

}  // namespace halvec
