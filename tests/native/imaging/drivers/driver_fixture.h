#pragma once
// Pipelines for the driver tests: a colour or mono model of a small frame, the pipeline's own
// creation path, and images in the output layout.

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "imaging/bayer_order.h"
#include "os/cpu_features.h"
#include "pipeline/pipeline.h"
#include "runtime/globals.h"
#include "runtime/implcfg.h"

namespace halvec::test {

inline constexpr std::uint32_t kDriverExpoRange[3] = {100, 3600000000u, 10000};

struct DriverSetup {
    bool mono = false;
    bool wide = false;  // Pipeline16 at 12 bits
    std::int32_t width = 32;
    std::int32_t height = 24;
    std::uint32_t outputFormat = OF_RGB24;
    bool bgr = true;
    bool topDown = true;
    std::uint8_t bayer = BAYER_RGGB;
    std::uint64_t extraFlags = 0;
};

struct DriverRig {
    std::unique_ptr<Implcfg> cfg = Implcfg::inMemory(u"DriverCam");
    std::uint8_t formats[12] = {};
    PlNewParams params;

    explicit DriverRig(const DriverSetup& s = {})
    {
        formats[PF_RAW8] = 1;
        formats[PF_RAW12] = 1;
        params.pixelFormat = s.wide ? PF_RAW12 : PF_RAW8;
        params.outputFormat = s.outputFormat;
        params.width = params.finalWidth = s.width;
        params.height = params.finalHeight = s.height;
        params.bgr = s.bgr ? 1 : 0;
        params.TopDown = s.topDown ? 1 : 0;
        params.bayerOrder = s.mono ? static_cast<std::uint8_t>(BAYER_NONE) : s.bayer;
        params.exposureRange = kDriverExpoRange;
        params.formatSupport = formats;
        params.cfg = cfg.get();
        params.modelFacts.flags = (s.mono ? pl_model::kMono : 0) | s.extraFlags;
        params.modelFacts.gainMin = 100;
        params.modelFacts.gainMax = 5000;
        params.modelFacts.gainDefault = 100;
    }
};

// The machine as the pipeline sees it while a test runs: processor count (workers and helper
// threads follow it) and the vector features start-up reads (without them every kernel is scalar).
class Machine {
public:
    explicit Machine(std::uint32_t cpus, bool vectors = true)
        : cpus_(g_cpuCount), avx2_(g_hasAVX2), sse41_(g_hasSSE41), ssse3_(g_hasSSSE3)
    {
        const os::CpuFeatures f = os::probeCpuFeatures();
        g_cpuCount = cpus;
        g_hasAVX2 = vectors && f.avx2;
        g_hasSSE41 = vectors && f.sse41;
        g_hasSSSE3 = vectors && f.ssse3;
    }
    ~Machine()
    {
        g_cpuCount = cpus_;
        g_hasAVX2 = avx2_;
        g_hasSSE41 = sse41_;
        g_hasSSSE3 = ssse3_;
    }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

private:
    std::uint32_t cpus_;
    bool avx2_, sse41_, ssse3_;
};

template <typename P>
struct DriverDeleter {
    void operator()(P* p) const { PL_Delete(p); }
};
template <typename P>
using DriverPtr = std::unique_ptr<P, DriverDeleter<P>>;

template <typename P>
DriverPtr<P> makeDriverPipeline(const DriverRig& rig)
{
    return DriverPtr<P>(PL_New<P>(rig.params));
}

// A seeded mosaic of w x h samples below 2^bits.
template <typename S>
std::vector<S> randomMosaic(int w, int h, int bits, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(0, (1 << bits) - 1);
    std::vector<S> v(static_cast<std::size_t>(w) * h);
    for (auto& s : v)
        s = static_cast<S>(d(rng));
    return v;
}

// A natural-looking w x h mosaic below 2^bits: smooth shading, hard slanted edges, fine texture
// and sensor noise, each colour of order a little brighter than the one before.
template <typename S>
std::vector<S> naturalMosaic(int w, int h, std::uint8_t order, int bits)
{
    std::vector<S> m(static_cast<std::size_t>(w) * h);
    const double top = (1 << bits) - 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = bayerColorAt(order, x, y);
            double v = 0.25 + 0.4 * x / w + ((x + 2 * y) % 37 < 18 ? 0.2 : 0.0) + 0.08 * c +
                       0.05 * std::sin(x * 0.9) * std::cos(y * 0.7) + 0.01 * (((x * 7919 + y * 104729) % 17) - 8) / 8.0;
            v = v < 0 ? 0 : (v > 1 ? 1 : v);
            m[static_cast<std::size_t>(y) * w + x] = static_cast<S>(v * top);
        }
    return m;
}

}  // namespace halvec::test
