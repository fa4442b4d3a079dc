#include "imaging/demosaic_ahd.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

#include "imaging/ahd_median.h"
#include "imaging/ahd_stream.h"
#include "imaging/ahd_work.h"
#include "imaging/bayer_order.h"
#include "imaging/demosaic_border.h"
#include "imaging/demosaic_by_rows.h"
#include "imaging/demosaic_rows.h"
#include "imaging/stripe_runner.h"

namespace halvec {

namespace {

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
        if (++spins > kAhdSpinsBeforeYield) {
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

// Rows per chunk of the streamed steps, about: each chunk recomputes the three rows above and
// below it, a tenth of 64 rows. Never fewer than kAhdMinChunkRows.
constexpr int kAhdChunkRows = 64;
constexpr int kAhdMinChunkRows = 16;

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
    const int rows = chunkRowsOf(h, job.runner ? job.runner->participants() : 1);
    runChunks(job.runner, (h + rows - 1) / rows,
              [&](int chunk) { streamChunk<T, RedIn2>(job, chosen, chunk * rows, rows); });
    // The median pass cleans in place in raster order, once every chunk is done: the participants
    // share the steps of bands of rows, each band following the band above column block by
    // column block.
    const int bands = medianBands(h);
    AhdProgress* progress = work.progress();
    for (int b = 0; b < bands; ++b) {
        progress[b].next.store(0, std::memory_order_relaxed);
        progress[b].turn.store(0, std::memory_order_relaxed);
    }
    const AhdMedian<T> med{job, chosen, w, demosaicMax(job), progress};
    std::atomic<int> low{0};
    // A participant that comes late finds the pass done.
    runChunks(job.runner, job.runner ? job.runner->participants() : 1, [&](int) {
        if (job.form == KernelForm::Avx2)
            medianAvx2(med, low, bands);
        else
            medianSse(med, low, bands);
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
    double sums[3];
    YCbCrSums<double>(r, g, b, maxv / 255, sums);
    for (int c = 0; c < 3; ++c)
        ycc[c] = yccTerm(sums[c], maxv);
}

void DemosaicAhdBgr8(const DemosaicJob& job) { demosaic<std::uint8_t, true>(job); }
void DemosaicAhdRgb8(const DemosaicJob& job) { demosaic<std::uint8_t, false>(job); }
void DemosaicAhdBgr16(const DemosaicJob& job) { demosaic<std::uint16_t, true>(job); }
void DemosaicAhdRgb16(const DemosaicJob& job) { demosaic<std::uint16_t, false>(job); }

}  // namespace halvec
