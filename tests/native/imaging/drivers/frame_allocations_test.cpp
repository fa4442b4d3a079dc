// Heap allocations of colour frames in the steady state, for every demosaic method with vector code
// on and off, at both sample widths: no frame allocates a MiB or more (the working images stay in
// the pipeline), and on the calling thread alone a frame allocates nothing, short or six times
// taller (six times the chunks of rows).

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "alloc_counter.h"
#include "driver_fixture.h"
#include "imaging/demosaic.h"
#include "imaging/frame_driver.h"
#include "imaging/geometry.h"
#include "runtime/globals.h"

namespace halvec {
namespace {

using test::DriverRig;
using test::DriverSetup;
using test::makeDriverPipeline;
using test::randomMosaic;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr int kWidth = 512;
constexpr int kShortRows = 64;
constexpr int kTallRows = 384;
constexpr int kWarmFrames = 2;
constexpr int kCountedFrames = 3;

struct Counted {
    long perFrame;
    std::size_t largest;
};

// Frames of one pipeline in the steady state: black offsets and graded colour, so the raw stage
// and the colour stages run too.
template <typename S>
Counted countFrames(std::uint8_t method, bool simd, int rows, std::uint32_t workers)
{
    DriverSetup setup;
    setup.wide = sizeof(S) == 2;
    setup.width = kWidth;
    setup.height = rows;
    DriverRig rig(setup);
    auto pl = makeDriverPipeline<PipelineT<S>>(rig);
    pl->UseSimd = simd ? 1 : 0;
    pl->settings.VideoDemosaic = method;
    PL_SetHSB(pl.get(), 10, 160, 0);
    PL_SetContrastGamma(pl.get(), 10, 120);
    const std::uint16_t offsets[3] = {3, 5, 7};
    PL_SetBlackBalance(pl.get(), offsets);
    if (workers)
        PlStartWorkers(pl.get(), workers);
    const auto mosaic = randomMosaic<S>(kWidth, rows, sizeof(S) == 1 ? 8 : 12, 3);
    std::vector<S> raw;
    std::vector<std::uint8_t> out(imageBytes(kWidth, rows, 3, 1));
    auto frame = [&] {
        raw = mosaic;
        if constexpr (sizeof(S) == 1)
            ProcessRaw8(pl.get(), raw.data(), out.data(), nullptr, nullptr, 0, 0);
        else
            ProcessRaw16(pl.get(), raw.data(), out.data(), nullptr, nullptr, 0, 0);
    };
    for (int i = 0; i < kWarmFrames; ++i)
        frame();
    test::resetAllocations();
    for (int i = 0; i < kCountedFrames; ++i)
        frame();
    const test::AllocationCount n = test::allocationsSinceReset();
    return {n.count / kCountedFrames, n.largest};
}

struct Case {
    const char* name;
    std::uint8_t method;
};
constexpr Case kMethods[] = {{"bilinear", kDemosaicBilinear},
                             {"vng", kDemosaicVng},
                             {"directional", kDemosaicDirectional},
                             {"ahd", kDemosaicAhd},
                             {"cfa", kDemosaicCfaToRgb}};

template <typename S>
void checkDepth()
{
    for (const Case& c : kMethods)
        for (bool simd : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << c.name << (simd ? " vector" : " scalar") << " " << 8 * sizeof(S) << "-bit");
            // The calling thread alone: every chunk runs there, so chunks show in the count.
            const test::Machine one(1);
            const Counted small = countFrames<S>(c.method, simd, kShortRows, 0);
            const Counted tall = countFrames<S>(c.method, simd, kTallRows, 0);
            EXPECT_LT(tall.largest, kMiB);
            EXPECT_EQ(small.perFrame, 0);
            EXPECT_EQ(tall.perFrame, 0);
            // With helper threads (the frame splits its rows over them).
            const test::Machine eight(8);
            const Counted split = countFrames<S>(c.method, simd, kTallRows, 3);
            EXPECT_LT(split.largest, kMiB);
        }
}

TEST(FrameAllocations, NoLargeOrPerChunkAllocationsInTheSteadyState)
{
    if (!test::allocationsCounted())
        GTEST_SKIP() << "the sanitizers own malloc";
    checkDepth<std::uint8_t>();
    checkDepth<std::uint16_t>();
}

}  // namespace
}  // namespace halvec
