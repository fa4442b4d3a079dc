// Demosaic and binning throughput at camera frame sizes, on one thread, eight threads and all
// cores, beside OpenCV's Bayer conversions on the same mosaic, and the heap allocations of a frame
// in the steady state (vector code on, and off in the ours_scalar runs).
// Names: <impl>/<method>/<w>x<h>/<bits>/t<threads>.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "alloc_counter.h"
#include "imaging/ahd_work.h"
#include "imaging/bayer_order.h"
#include "imaging/demosaic.h"
#include "imaging/soft_binning.h"
#include "imaging/stripe_runner.h"
#include "os/cpu_features.h"
#include "runtime/globals.h"

#ifdef HALVEC_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace halvec;

// The benchmark functions get a pointer to one of these and read the size and depth from it; bits
// above 8 selects the 16-bit path throughout.
struct Frame {
    int w, h, bits;
    bool ahdOnly;  // samples above 2^15 take AHD's wider arithmetic; the other methods run alike
};
// Registered benchmarks keep pointers into this array, and inputsFor turns an element's address
// into its cache slot. The scalar runs pick entries 0 and 1 by index, so a new entry belongs at
// the end.
constexpr Frame kFrames[] = {{6224, 4168, 8, false},
                             {6224, 4168, 12, false},
                             {3840, 2160, 8, false},
                             {6224, 4168, 16, true}};
constexpr std::uint8_t kOrder = 2;  // B G / G R
// Frames of the scalar runs, each of them seconds long at 26 MP: enough to see what a frame allocates.
constexpr int kScalarFrames = 2;

// A mosaic with smooth shading, edges and sensor-like noise, identical for every run.
std::vector<std::uint16_t> makeMosaic(const Frame& f)
{
    std::vector<std::uint16_t> m(static_cast<std::size_t>(f.w) * f.h);
    // The fixed seed gives two frames of equal size the same noise sequence, so the 8-bit and
    // 12-bit mosaics of 6224x4168 show the same scene and differ only in scale.
    std::mt19937 rng(42);
    std::normal_distribution<double> noise(0.0, 0.01);
    // 8 bits give 255, 12 give 4095 and 16 give 65535, the largest value the 16-bit sample holds.
    const int maxv = (1 << f.bits) - 1;
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
            const int c = bayerColorAt(kOrder, x, y);
            // The ramp runs from 0.3 at the left edge to almost 0.7 at the right, and tiles of
            // 97x61 pixels alternate by 0.2 to give edges: x = 96, y = 0 has parity 0, x = 97 has
            // parity 1. The colour term keeps the channels apart.
            double v = 0.3 + 0.4 * x / f.w + (((x / 97 + y / 61) & 1) ? 0.2 : 0.0) + 0.05 * c + noise(rng);
            // Noise can push a sample past either end, and converting an out-of-range double to a
            // 16-bit integer is undefined, so the clamp has to come before the scaling.
            v = v < 0 ? 0 : (v > 1 ? 1 : v);
            m[static_cast<std::size_t>(y) * f.w + x] = static_cast<std::uint16_t>(v * maxv);
        }
    return m;
}

// The wide samples exist for each depth; the bytes are filled for 8-bit frames and stay empty for
// the others.
struct Inputs {
    std::vector<std::uint16_t> wide;
    std::vector<std::uint8_t> bytes;
};

// Builds a frame's mosaic on first use and shares it between the runs on that frame. The callers
// ask for it before their timed loop, so generating it is not measured.
Inputs& inputsFor(const Frame& f)
{
    static std::unique_ptr<Inputs> cache[std::size(kFrames)];
    // The slot is the distance from the start of kFrames, so f must be an element of that array; a
    // reference to a copy would give a meaningless index.
    const int k = static_cast<int>(&f - kFrames);
    if (!cache[k]) {
        cache[k] = std::make_unique<Inputs>();
        cache[k]->wide = makeMosaic(f);
        // Narrowing to bytes loses nothing here, because an 8-bit mosaic never exceeds 255.
        if (f.bits == 8)
            cache[k]->bytes.assign(cache[k]->wide.begin(), cache[k]->wide.end());
    }
    return *cache[k];
}

std::string name(const char* impl, const char* method, const Frame& f, int threads)
{
    // The 12-bit AHD run on eight threads becomes ours/ahd/6224x4168/12/t8.
    return std::string(impl) + "/" + method + "/" + std::to_string(f.w) + "x" + std::to_string(f.h) + "/" +
           std::to_string(f.bits) + "/t" + std::to_string(threads);
}

void setRate(benchmark::State& st, const Frame& f)
{
    // The library multiplies this per-frame value by the iterations and divides by the elapsed
    // time: a 6224x4168 frame is 25.94 megapixels, so 100 ms a frame reads as about 259.
    st.counters["MPps"] = benchmark::Counter(f.w * double(f.h) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Measures one demosaic method on one frame, after an untimed first call, and reports what the
// later calls still allocate.
void ours(benchmark::State& st, const Frame* f, std::uint8_t method, int threads, bool vectors)
{
    Inputs& in = inputsFor(*f);
    const bool wide = f->bits > 8;
    // The runner is given one less than the thread count, leaving a place for the calling thread;
    // a single-threaded run has no runner and passes null in the setup.
    std::unique_ptr<StripeRunner> runner = threads > 1 ? std::make_unique<StripeRunner>(threads - 1) : nullptr;
    // Lives outside the frame lambda, so the working storage carries over from one frame to the
    // next.
    AhdWork ahd;
    std::uint8_t cfa[16];
    fillCfaChannel(true, cfa);
    DemosaicSetup setup;
    setup.colorBGR = true;
    setup.topDown = true;
    setup.bitdepth = static_cast<std::uint8_t>(f->bits);
    setup.runner = runner.get();
    setup.ahd = &ahd;
    setup.useSimd = vectors;
    const std::size_t samples = static_cast<std::size_t>(f->w) * f->h * 3;
    // Only the buffer of the depth in use gets a size, three samples a pixel: 77,824,896 samples
    // for 6224x4168.
    std::vector<std::uint16_t> out16(wide ? samples : 0);
    std::vector<std::uint8_t> out8(wide ? 0 : samples);
    auto frame = [&] {
        if (wide)
            Demosaic16(setup, kOrder, cfa, method, f->w, f->h, in.wide.data(), out16.data());
        else
            Demosaic8(setup, kOrder, cfa, method, f->w, f->h, in.bytes.data(), out8.data());
    };
    // The first frame sizes whatever the method keeps (AHD's working images, the threads' rings).
    frame();
    // Resetting after the first frame leaves its one-time allocations out of the count; resetting
    // before it would spread them over the iterations.
    test::resetAllocations();
    for (auto _ : st) {
        frame();
        benchmark::ClobberMemory();
    }
    const test::AllocationCount n = test::allocationsSinceReset();
    // An average over the measured frames: 30 allocations in 10 iterations read as 3. The largest
    // allocation below is a single size and is not divided.
    st.counters["allocs_per_frame"] = static_cast<double>(n.count) / static_cast<double>(st.iterations());
    st.counters["largest_alloc_MB"] = static_cast<double>(n.largest) / (1024.0 * 1024.0);
    setRate(st, *f);
}

void binning(benchmark::State& st, const Frame* f, int factor)
{
    Inputs& in = inputsFor(*f);
    std::vector<std::uint16_t> wide;
    std::vector<std::uint8_t> bytes;
    for (auto _ : st) {
        // SoftBinning gets one buffer for input and result, so each iteration needs a fresh copy
        // of the mosaic; without it the second frame would bin the first one's output. The copy is
        // kept out of the timing.
        st.PauseTiming();
        if (f->bits > 8)
            wide = in.wide;
        else
            bytes = in.bytes;
        st.ResumeTiming();
        // The cast gives both arms of the conditional a common pointer type; the depth argument
        // tells the callee how to read the samples.
        SoftBinning(f->bits > 8 ? static_cast<void*>(wide.data()) : bytes.data(), f->w, f->h, factor, kBinAverage,
                    f->bits, true);
        benchmark::ClobberMemory();
    }
    setRate(st, *f);
}

#ifdef HALVEC_HAVE_OPENCV
void opencv(benchmark::State& st, const Frame* f, int code, int threads)
{
    Inputs& in = inputsFor(*f);
    // The setting is global to OpenCV and outlasts this run, so each run sets its own count.
    cv::setNumThreads(threads);
    const bool wide = f->bits > 8;
    // The header wraps the cached mosaic without copying it; the cache outlives the run, and the
    // conversion only reads it.
    cv::Mat src = wide ? cv::Mat(f->h, f->w, CV_16UC1, in.wide.data()) : cv::Mat(f->h, f->w, CV_8UC1, in.bytes.data());
    // Already of the result's size and type, so cvtColor writes into it and the timed loop pays
    // for no allocation.
    cv::Mat dst(f->h, f->w, wide ? CV_16UC3 : CV_8UC3);
    for (auto _ : st) {
        cv::cvtColor(src, dst, code);
        benchmark::ClobberMemory();
    }
    setRate(st, *f);
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    const os::CpuFeatures cpu = os::probeCpuFeatures();
    // The processor features are stored before any benchmark runs, so all runs see the same ones.
    g_hasAVX2 = cpu.avx2;
    g_hasSSE41 = cpu.sse41;
    g_hasSSSE3 = cpu.ssse3;
    const int all = static_cast<int>(os::logicalProcessorCount());
    // One thread, eight, every processor.
    std::vector<int> threadCounts = {1};
    // Strictly less, so that a machine with 8 processors does not list 8 twice: 4 processors give
    // {1, 4}, 8 give {1, 8} and 16 give {1, 8, 16}.
    if (8 < all)
        threadCounts.push_back(8);
    if (all > 1)
        threadCounts.push_back(all);
    struct M {
        const char* name;
        std::uint8_t code;
    } methods[] = {{"bilinear", kDemosaicBilinear},
                   {"vng", kDemosaicVng},
                   {"directional", kDemosaicDirectional},
                   {"ahd", kDemosaicAhd}};
    for (const Frame& f : kFrames)
        for (int t : threadCounts) {
            // For a given frame and thread count, these runs are registered next to OpenCV's,
            // which keeps the compared results side by side.
            for (const M& m : methods)
                if (!f.ahdOnly || m.code == kDemosaicAhd)
                    benchmark::RegisterBenchmark(name("ours", m.name, f, t).c_str(), ours, &f, m.code, t, true)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
#ifdef HALVEC_HAVE_OPENCV
            // OpenCV's BayerBG pattern names the tile by its second row and column: our B G / G R.
            if (!f.ahdOnly)
                benchmark::RegisterBenchmark(name("opencv", "bilinear", f, t).c_str(), opencv, &f,
                                             int(cv::COLOR_BayerRG2BGR), t)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            // OpenCV's VNG conversion accepts 8-bit input only.
            if (f.bits == 8)
                benchmark::RegisterBenchmark(name("opencv", "vng", f, t).c_str(), opencv, &f,
                                             int(cv::COLOR_BayerRG2BGR_VNG), t)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            // Without the ahdOnly condition, so the 16-bit frame has an OpenCV result beside
            // AHD's.
            benchmark::RegisterBenchmark(name("opencv", "ea", f, t).c_str(), opencv, &f, int(cv::COLOR_BayerRG2BGR_EA),
                                         t)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
#endif
        }
    // Vector code off (the DLL's switch, or a processor without SSE4.1): what a frame allocates.
    for (int k = 0; k < 2; ++k)
        for (const M& m : methods)
            benchmark::RegisterBenchmark(name("ours_scalar", m.name, kFrames[k], all).c_str(), ours, &kFrames[k],
                                         m.code, all, false)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(kScalarFrames);
    // Binning takes no thread count, so it is registered once a frame and factor, under t1.
    for (const Frame& f : kFrames)
        for (int factor : {2, 4})
            if (!f.ahdOnly)
                benchmark::RegisterBenchmark(name("ours", factor == 2 ? "bin2" : "bin4", f, 1).c_str(), binning, &f,
                                             factor)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
