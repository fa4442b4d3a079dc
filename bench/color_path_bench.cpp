// The whole colour frame path of the wide pipeline (raw 16-bit mosaic with 12 significant bits to
// RGB24) with default settings, with flat- and dark-field correction on, and with graded colour,
// on the calling thread alone and with the pipeline's workers, beside OpenCV's bilinear demosaic
// of the same mosaic.
// Names: <impl>/<variant>/<w>x<h>/<bits>/t<threads>.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/bayer_order.h"
#include "imaging/frame_driver.h"
#include "imaging/geometry.h"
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
constexpr int kBits = 12;
constexpr std::uint8_t kOrder = BAYER_BGGR;  // B G / G R
constexpr std::uint32_t kExpoRange[3] = {100, 3600000000u, 10000};

const std::vector<std::uint16_t>& mosaic()
{
    static const std::vector<std::uint16_t> m = [] {
        std::vector<std::uint16_t> v(static_cast<std::size_t>(kW) * kH);
        std::mt19937 rng(42);
        std::normal_distribution<double> noise(0.0, 0.01);
        const int maxv = (1 << kBits) - 1;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int c = bayerColourAt(kOrder, x, y);
                double s = 0.3 + 0.4 * x / kW + (((x / 97 + y / 61) & 1) ? 0.2 : 0.0) + 0.05 * c + noise(rng);
                s = std::clamp(s, 0.0, 1.0);
                v[static_cast<std::size_t>(y) * kW + x] = static_cast<std::uint16_t>(s * maxv);
            }
        return v;
    }();
    return m;
}

struct Rig {
    std::unique_ptr<Implcfg> cfg = Implcfg::inMemory(u"BenchCam");
    std::uint8_t formats[12] = {};
    Pipeline16* pl = nullptr;

    Rig(bool flatDark, bool graded, int workers)
    {
        formats[PF_RAW8] = 1;
        formats[PF_RAW12] = 1;
        PlNewParams p;
        p.pixelFormat = PF_RAW12;
        p.outputFormat = OF_RGB24;
        p.width = p.finalWidth = kW;
        p.height = p.finalHeight = kH;
        p.bayerOrder = kOrder;
        p.exposureRange = kExpoRange;
        p.formatSupport = formats;
        p.cfg = cfg.get();
        p.modelFacts.gainMin = p.modelFacts.gainDefault = 100;
        p.modelFacts.gainMax = 5000;
        pl = PL_New<Pipeline16>(p);
        if (!pl)
            return;
        if (flatDark) {
            const std::size_t n = static_cast<std::size_t>(kW) * kH;
            std::mt19937 rng(7);
            pl->ffcGain.resize(n);
            for (auto& g : pl->ffcGain)
                g = 4096 + rng() % 400;
            pl->dfcDark = os::makeAligned<std::uint16_t>(n);
            for (std::size_t i = 0; i < n; ++i)
                pl->dfcDark.get()[i] = static_cast<std::uint16_t>(rng() % 40);
            pl->ffcOn = pl->ffcValid = 1;
            pl->dfcOn = pl->dfcValid = 1;
        }
        if (graded) {
            // Saturation, contrast and gamma away from neutral: the colour stages mix and map
            // every pixel (the defaults leave them nothing to do).
            PL_SetHSB(pl, 0, 150, 0);
            PL_SetContrastGamma(pl, 10, 120);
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

void colourPath(benchmark::State& st, bool flatDark, bool graded, int threads)
{
    // The caller's buffers are touched before the pipeline exists, so the memory counter shows
    // only what the pipeline keeps: its tables, buffers and whatever the first frame allocates.
    std::vector<std::uint16_t> raw(mosaic().begin(), mosaic().end());
    std::vector<std::uint8_t> out(turnableBytes(kW, kH, 3, 1), 0);
    const double before = residentMegabytes();
    // The pipeline's workers: the calling thread plus at most three.
    Rig rig(flatDark, graded, std::min(threads - 1, kMaxWorkers));
    if (!rig.pl) {
        st.SkipWithError("pipeline not created");
        return;
    }
    ProcessRaw16(rig.pl, raw.data(), out.data(), nullptr, nullptr, 0, 0);
    st.counters["pipeline_MB"] = residentMegabytes() - before;
    for (auto _ : st) {
        // The raw stages work in place: every frame starts from the camera's mosaic.
        st.PauseTiming();
        std::memcpy(raw.data(), mosaic().data(), raw.size() * 2);
        st.ResumeTiming();
        ProcessRaw16(rig.pl, raw.data(), out.data(), nullptr, nullptr, 0, 0);
        benchmark::ClobberMemory();
    }
    setRate(st);
}

#ifdef HALVEC_HAVE_OPENCV
void opencvBilinear(benchmark::State& st, int threads)
{
    cv::setNumThreads(threads);
    cv::Mat src(kH, kW, CV_16UC1, const_cast<std::uint16_t*>(mosaic().data()));
    cv::Mat dst(kH, kW, CV_16UC3);
    for (auto _ : st) {
        // OpenCV names the tile by its second row and column: BayerRG is our B G / G R.
        cv::cvtColor(src, dst, cv::COLOR_BayerRG2BGR);
        benchmark::ClobberMemory();
    }
    setRate(st);
}
#endif

std::string name(const char* impl, const char* variant, int threads)
{
    return std::string(impl) + "/" + variant + "/" + std::to_string(kW) + "x" + std::to_string(kH) + "/" +
           std::to_string(kBits) + "/t" + std::to_string(threads);
}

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
    for (int t : {1, all}) {
        benchmark::RegisterBenchmark(name("ours", "colourpath", t).c_str(), colourPath, false, false, t)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(name("ours", "colourpath_flatdark", t).c_str(), colourPath, true, false, t)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(name("ours", "colourpath_graded", t).c_str(), colourPath, false, true, t)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
#ifdef HALVEC_HAVE_OPENCV
        benchmark::RegisterBenchmark(name("opencv", "bilinear", t).c_str(), opencvBilinear, t)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
#endif
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
