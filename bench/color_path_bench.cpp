// The whole colour frame path to RGB24: the 8-bit pipeline (RAW8) and the wide one (a 16-bit
// mosaic of 12 significant bits), with default settings, with flat- and dark-field correction on
// (wide only), with graded colour, and with graded colour after the raw corrections (black
// offsets, white balance and the user linear table), on the calling thread alone, on 8 threads and
// on every processor, beside OpenCV's bilinear demosaic of the same mosaic at the same depth and
// threads. The raw corrections alone, on the calling thread: composed into one table a colour
// (one pass over the mosaic) and one after the other (three passes).
// Names: <impl>/<variant>/<w>x<h>/<bits>/t<threads>.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "imaging/bayer_order.h"
#include "imaging/frame_driver.h"
#include "imaging/geometry.h"
#include "imaging/raw_color_fold.h"
#include "os/cpu_features.h"
#include "pipeline/pipeline.h"
#include "runtime/globals.h"
#include "runtime/implcfg.h"

#ifdef HALVEC_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace halvec;

constexpr int kW = 6224;
constexpr int kH = 4168;
constexpr int kWideBits = 12;
constexpr std::uint8_t kOrder = BAYER_BGGR;  // B G / G R
constexpr std::uint32_t kExpoRange[3] = {100, 3600000000u, 10000};

// The mosaic at 8 or 12 significant bits.
template <typename S>
const std::vector<S>& mosaic()
{
    static const std::vector<S> m = [] {
        std::vector<S> v(static_cast<std::size_t>(kW) * kH);
        std::mt19937 rng(42);
        std::normal_distribution<double> noise(0.0, 0.01);
        const int maxv = (1 << (sizeof(S) == 1 ? 8 : kWideBits)) - 1;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int c = bayerColorAt(kOrder, x, y);
                double s = 0.3 + 0.4 * x / kW + (((x / 97 + y / 61) & 1) ? 0.2 : 0.0) + 0.05 * c + noise(rng);
                s = std::clamp(s, 0.0, 1.0);
                v[static_cast<std::size_t>(y) * kW + x] = static_cast<S>(s * maxv);
            }
        return v;
    }();
    return m;
}

// The settings a variant turns on.
struct Look {
    bool flatDark = false;
    bool graded = false;
    bool raw = false;  // black offsets, white balance and the user linear table
};

// The user linear table: a square-root curve within the wide depth.
const std::vector<std::uint16_t>& linearTable()
{
    static const std::vector<std::uint16_t> t = [] {
        std::vector<std::uint16_t> v(65536);
        const double top = (1 << kWideBits) - 1;
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<std::uint16_t>(std::lround(top * std::sqrt(std::min<double>(i, top) / top)));
        return v;
    }();
    return t;
}

template <typename S>
struct Rig {
    std::unique_ptr<Implcfg> cfg = Implcfg::inMemory(u"BenchCam");
    std::uint8_t formats[12] = {};
    PipelineT<S>* pl = nullptr;

    Rig(const Look& look, int workers)
    {
        const bool flatDark = look.flatDark;
        const bool graded = look.graded;
        formats[PF_RAW8] = 1;
        formats[PF_RAW12] = 1;
        PlNewParams p;
        p.pixelFormat = sizeof(S) == 1 ? PF_RAW8 : PF_RAW12;
        p.outputFormat = OF_RGB24;
        p.width = p.finalWidth = kW;
        p.height = p.finalHeight = kH;
        p.bayerOrder = kOrder;
        p.exposureRange = kExpoRange;
        p.formatSupport = formats;
        p.cfg = cfg.get();
        p.modelFacts.gainMin = p.modelFacts.gainDefault = 100;
        p.modelFacts.gainMax = 5000;
        pl = PL_New<PipelineT<S>>(p);
        if (!pl)
            return;
        if (flatDark) {
            const std::size_t n = static_cast<std::size_t>(kW) * kH;
            std::mt19937 rng(7);
            pl->ffcGain.resize(n);
            for (auto& g : pl->ffcGain)
                g = 4096 + rng() % 400;
            pl->dfcDark = os::makeAligned<S>(n);
            for (std::size_t i = 0; i < n; ++i)
                pl->dfcDark.get()[i] = static_cast<S>(rng() % 40);
            pl->ffcOn = pl->ffcValid = 1;
            pl->dfcOn = pl->dfcValid = 1;
        }
        if (graded) {
            // Hue, saturation, contrast and gamma away from neutral: the colour stages mix and
            // map every pixel (the defaults leave them nothing to do).
            PL_SetHSB(pl, 30, 150, 0);
            PL_SetContrastGamma(pl, 10, 120);
        }
        if constexpr (sizeof(S) == 2)
            if (look.raw) {
                const std::uint16_t offsets[3] = {48, 80, 144};
                PL_SetBlackBalance(pl, offsets);
                PL_SetWhiteBalanceTempTint(pl, 4300, 1400);
                pl->linearLut = linearTable().data();
                PlSetPipelineMode(pl, 1u << 2);
            }
        if (workers > 0)
            PlStartWorkers(pl, static_cast<std::uint32_t>(workers));
    }
    ~Rig() { PL_Delete(pl); }
};

// Resident memory of the process, from the kernel's own count of resident pages.
double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void setRate(benchmark::State& st)
{
    st.counters["MPps"] = benchmark::Counter(kW * double(kH) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void process(Pipeline8* pl, std::uint8_t* raw, std::uint8_t* out) { ProcessRaw8(pl, raw, out, nullptr, nullptr, 0, 0); }
void process(Pipeline16* pl, std::uint16_t* raw, std::uint8_t* out)
{
    ProcessRaw16(pl, raw, out, nullptr, nullptr, 0, 0);
}

// The machine as the pipeline sees it while a benchmark runs on `threads` threads: the pipeline
// starts its workers and helper threads from the processor count.
class Processors {
public:
    explicit Processors(int threads) : saved_(g_cpuCount) { g_cpuCount = static_cast<std::uint32_t>(threads); }
    ~Processors() { g_cpuCount = saved_; }

private:
    std::uint32_t saved_;
};

template <typename S>
void colorPath(benchmark::State& st, Look look, int threads)
{
    const Processors machine(threads);
    // The caller's buffers are touched before the pipeline exists, so the memory counter shows
    // only what the pipeline keeps: its tables, buffers and whatever the first frame allocates.
    std::vector<S> raw(mosaic<S>().begin(), mosaic<S>().end());
    std::vector<std::uint8_t> out(turnableBytes(kW, kH, 3, 1), 0);
    const double before = residentMegabytes();
    Rig<S> rig(look, threads > 1 ? static_cast<int>(PlWorkerCount(static_cast<std::uint32_t>(threads))) : 0);
    if (!rig.pl) {
        st.SkipWithError("pipeline not created");
        return;
    }
    process(rig.pl, raw.data(), out.data());
    st.counters["pipeline_MB"] = residentMegabytes() - before;
    test::resetAllocations();
    for (auto _ : st) {
        // The raw stages work in place: every frame starts from the camera's mosaic.
        st.PauseTiming();
        std::memcpy(raw.data(), mosaic<S>().data(), raw.size() * sizeof(S));
        st.ResumeTiming();
        process(rig.pl, raw.data(), out.data());
        benchmark::ClobberMemory();
    }
    const test::AllocationCount n = test::allocationsSinceReset();
    st.counters["allocs_per_frame"] = static_cast<double>(n.count) / static_cast<double>(st.iterations());
    st.counters["largest_alloc_MB"] = static_cast<double>(n.largest) / (1024.0 * 1024.0);
    setRate(st);
}

// The raw corrections of the wide mosaic on the calling thread: black offsets, white-balance
// tables (gains of about 1.6, 1 and 1.3) and the linear table.
void rawCorrections(benchmark::State& st, bool composed)
{
    const std::uint32_t tmax = (1u << kWideBits) - 1;
    const std::uint16_t offsets[3] = {48, 80, 144};
    std::vector<std::uint16_t> wb[3];
    const double gains[3] = {1.6, 1.0, 1.3};
    for (int c = 0; c < 3; ++c) {
        wb[c].resize(tmax + 1);
        for (std::uint32_t v = 0; v <= tmax; ++v)
            wb[c][v] = static_cast<std::uint16_t>(std::min<double>(tmax, v * gains[c]));
    }
    RawColorFold<std::uint16_t> all(tmax), black(tmax), balance(tmax), linear(tmax);
    all.setBlackOffsets(offsets);
    all.setWhiteBalance(wb[0].data(), wb[1].data(), wb[2].data());
    all.setLinear(linearTable().data());
    black.setBlackOffsets(offsets);
    balance.setWhiteBalance(wb[0].data(), wb[1].data(), wb[2].data());
    linear.setLinear(linearTable().data());
    std::vector<std::uint16_t> store;
    all.compose(store);
    std::vector<std::uint16_t> raw(mosaic<std::uint16_t>().begin(), mosaic<std::uint16_t>().end());
    for (auto _ : st) {
        st.PauseTiming();
        std::memcpy(raw.data(), mosaic<std::uint16_t>().data(), raw.size() * sizeof(std::uint16_t));
        st.ResumeTiming();
        if (composed) {
            all.applyMosaic(kOrder, kW, kH, raw.data());
        } else {
            for (const auto* one : {&black, &balance, &linear})
                one->applyMosaic(kOrder, kW, kH, raw.data());
        }
        benchmark::ClobberMemory();
    }
    setRate(st);
}

#ifdef HALVEC_HAVE_OPENCV
template <typename S>
void opencvBilinear(benchmark::State& st, int threads)
{
    cv::setNumThreads(threads);
    const int type = sizeof(S) == 1 ? CV_8UC1 : CV_16UC1;
    cv::Mat src(kH, kW, type, const_cast<S*>(mosaic<S>().data()));
    cv::Mat dst(kH, kW, sizeof(S) == 1 ? CV_8UC3 : CV_16UC3);
    for (auto _ : st) {
        // OpenCV names the tile by its second row and column: BayerRG is our B G / G R.
        cv::cvtColor(src, dst, cv::COLOR_BayerRG2BGR);
        benchmark::ClobberMemory();
    }
    setRate(st);
}
#endif

std::string name(const char* impl, const char* variant, int bits, int threads)
{
    return std::string(impl) + "/" + variant + "/" + std::to_string(kW) + "x" + std::to_string(kH) + "/" +
           std::to_string(bits) + "/t" + std::to_string(threads);
}

// The thread counts measured: one, eight, every processor.
constexpr int kEightThreads = 8;

}  // namespace

int main(int argc, char** argv)
{
    const os::CpuFeatures cpu = os::probeCpuFeatures();
    g_hasAVX2 = cpu.avx2;
    g_hasSSE41 = cpu.sse41;
    g_hasSSSE3 = cpu.ssse3;
    g_sdkFlags |= OPT_SIMD;
    g_cpuCount = os::logicalProcessorCount();
    const int all = static_cast<int>(os::logicalProcessorCount());
    auto add = [](const std::string& n, auto fn, auto... args) {
        benchmark::RegisterBenchmark(n.c_str(), fn, args...)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    std::vector<int> threadCounts = {1};
    if (kEightThreads < all)
        threadCounts.push_back(kEightThreads);
    if (all > 1)
        threadCounts.push_back(all);
    for (int t : threadCounts) {
        // Ours and OpenCV's interleaved, so a change of load on the machine hits both alike.
        const Look plain, flatDark{.flatDark = true}, graded{.graded = true}, gradedRaw{.graded = true, .raw = true};
        add(name("ours", "colorpath", 8, t), colorPath<std::uint8_t>, plain, t);
        add(name("ours", "colorpath_graded", 8, t), colorPath<std::uint8_t>, graded, t);
#ifdef HALVEC_HAVE_OPENCV
        add(name("opencv", "bilinear", 8, t), opencvBilinear<std::uint8_t>, t);
#endif
        add(name("ours", "colorpath", kWideBits, t), colorPath<std::uint16_t>, plain, t);
        add(name("ours", "colorpath_flatdark", kWideBits, t), colorPath<std::uint16_t>, flatDark, t);
        add(name("ours", "colorpath_graded", kWideBits, t), colorPath<std::uint16_t>, graded, t);
        add(name("ours", "colorpath_graded_raw", kWideBits, t), colorPath<std::uint16_t>, gradedRaw, t);
#ifdef HALVEC_HAVE_OPENCV
        add(name("opencv", "bilinear", kWideBits, t), opencvBilinear<std::uint16_t>, t);
#endif
    }
    add(name("ours", "rawcorrections_composed", kWideBits, 1), rawCorrections, true);
    add(name("ours", "rawcorrections_one_by_one", kWideBits, 1), rawCorrections, false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
