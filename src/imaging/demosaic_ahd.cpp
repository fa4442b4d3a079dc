#include "imaging/demosaic_ahd.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "imaging/ahd_work.h"
#include "imaging/bayer_order.h"
#include "imaging/demosaic_border.h"
#include "imaging/stripe_runner.h"

namespace halvec {

namespace {

template <bool RedIn2>
constexpr int channelOf(int colour)
{
    return colour == kGreen ? 1 : ((colour == kRed) == RedIn2 ? 2 : 0);
}

inline int clampTo(long long v, int maxv) { return v < 0 ? 0 : (v > maxv ? maxv : static_cast<int>(v)); }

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
    std::vector<std::atomic<int>> progress;  // median pass: next column of each row

    static constexpr int kRedCh = channelOf<RedIn2>(kRed);
    static constexpr int kBlueCh = channelOf<RedIn2>(kBlue);

    Ahd(const DemosaicJob& job, AhdWork& w)
        : j(job), work(w), maxv(demosaicMax(job)), k(demosaicMax(job) / 255),
          horz(static_cast<T*>(w.horz())), vert(static_cast<T*>(w.vert())),
          horzYcc(static_cast<T*>(w.horzYcc())), vertYcc(static_cast<T*>(w.vertYcc())),
          progress(static_cast<std::size_t>(job.height))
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
        const int colour0 = bayerColourAt(j.order, 0, y);
        const int colour1 = bayerColourAt(j.order, 1, y);
        const T* r0 = demosaicRawRow<T>(j, y);
        const T* rU = demosaicRawRow<T>(j, y - 1);
        const T* rD = demosaicRawRow<T>(j, y + 1);
        const T* rU2 = demosaicRawRow<T>(j, y - 2);
        const T* rD2 = demosaicRawRow<T>(j, y + 2);
        for (int x = 2; x <= j.width - 3; ++x) {
            const std::size_t i = at(x, y) * 3;
            const int v = r0[x];
            if (((x & 1) ? colour1 : colour0) == kGreen) {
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

    void chroma(T* d, int x, int y, int colour)
    {
        const std::size_t i = at(x, y) * 3;
        const int g = d[i + 1];
        auto diff = [&](int nx, int ny) { return s(nx, ny) - d[at(nx, ny) * 3 + 1]; };
        if (colour == kGreen) {
            const int hc = channelOf<RedIn2>(bayerColourAt(j.order, x + 1, y));
            const int vc = channelOf<RedIn2>(bayerColourAt(j.order, x, y + 1));
            d[i + hc] = static_cast<T>(clampTo(g + diff(x - 1, y) / 2 + diff(x + 1, y) / 2, maxv));
            d[i + vc] = static_cast<T>(clampTo(g + diff(x, y - 1) / 2 + diff(x, y + 1) / 2, maxv));
        } else {
            d[i + channelOf<RedIn2>(colour)] = static_cast<T>(s(x, y));
            const int o = g + diff(x - 1, y - 1) / 4 + diff(x + 1, y - 1) / 4 + diff(x - 1, y + 1) / 4 +
                          diff(x + 1, y + 1) / 4;
            d[i + channelOf<RedIn2>(kRed + kBlue - colour)] = static_cast<T>(clampTo(o, maxv));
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
            const int colour0 = bayerColourAt(j.order, 0, y);
            const int colour1 = bayerColourAt(j.order, 1, y);
            for (int x = 2; x <= j.width - 3; ++x) {
                const int colour = (x & 1) ? colour1 : colour0;
                chroma(horz, x, y, colour);
                chroma(vert, x, y, colour);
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
                int spins = 0;
                while (seen < x + 2 && seen <= last) {
                    if (++spins > kSpinsBeforeYield) {
                        std::this_thread::yield();
                        spins = 0;
                    }
                    seen = progress[y - 1].load(std::memory_order_acquire);
                }
                median(x, y);
                if ((x & (kMedianPublish - 1)) == 0)
                    progress[y].store(x + 1, std::memory_order_release);
            }
            progress[y].store(j.width, std::memory_order_release);
        }
    }
};

template <typename T, bool RedIn2>
void demosaic(const DemosaicJob& job)
{
    if (!demosaicWritable(job))
        return;
    AhdWork local;
    AhdWork& work = job.ahd ? *job.ahd : local;
    if (!work.ensure(static_cast<std::size_t>(job.width) * job.height, sizeof(T))) {
        if constexpr (sizeof(T) == 1)
            DemosaicBorder8(job);
        else
            DemosaicBorder16(job);
        return;  // no memory for the working images: the border is all that can be written
    }
    Ahd<T, RedIn2> a(job, work);
    for (auto& p : a.progress)
        p.store(0, std::memory_order_relaxed);
    auto eachRow = [&](auto step) {
        runStripes(job.runner, [&](int index, int parts) {
            const RowRange r = stripeOf(index, parts, job.height, 2);
            for (int y = r.begin; y < r.end; ++y)
                step(y);
        });
    };
    // Each step reads its neighbours' results of the step before: one run per step.
    eachRow([&](int y) {
        if constexpr (sizeof(T) == 1)
            DemosaicBorder8(job, y, y + 1);
        else
            DemosaicBorder16(job, y, y + 1);
        a.phaseGreen(y);
    });
    eachRow([&](int y) { a.phaseChroma(y); });
    eachRow([&](int y) { a.phaseHomogeneity(y); });
    eachRow([&](int y) { a.phaseChoice(y); });
    runStripes(job.runner, [&](int index, int parts) { a.phaseMedian(index, parts); });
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
