// The frame drivers end to end on small seeded mosaics: the neutral path is the demosaic itself,
// 0, 1 and 3 workers give the same image and histogram, one-shot requests are served once, the
// wide driver's 8-bit output is its 16-bit output shifted, stills match preview frames in every
// sample width, mono and RGB-input frames keep their layout.

#include "imaging/frame_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <thread>
#include <vector>

#include "driver_fixture.h"
#include "imaging/demosaic.h"
#include "imaging/frame_driver_mono.h"
#include "imaging/frame_steps.h"
#include "imaging/geometry.h"
#include "imaging/histogram.h"
#include "runtime/globals.h"
#include "transport/model_info.h"

namespace halvec {
namespace {

using test::DriverRig;
using test::DriverSetup;
using test::makeDriverPipeline;
using test::randomMosaic;

// The software white-balance tables are a process switch; the neutral cases run without them.
class NoSoftWb {
public:
    NoSoftWb() : saved_(g_pipelineWB) { g_pipelineWB = false; }
    ~NoSoftWb() { g_pipelineWB = saved_; }

private:
    bool saved_;
};

template <typename S>
std::vector<S> demosaicOf(const PipelineT<S>* pl, std::vector<S> raw, int w, int h)
{
    DemosaicSetup setup;
    setup.colorBGR = pl->ColorBGR;
    setup.topDown = pl->TopDown;
    setup.outChannels = pl->OutChannels;
    setup.bitdepth = pl->bitdepth;
    std::vector<S> out(imageBytes(w, h, pl->OutChannels, sizeof(S)) / sizeof(S));
    if constexpr (sizeof(S) == 1)
        Demosaic8(setup, pl->bayerOrder, &pl->CfaChannel[0][0], 0, w, h, raw.data(), out.data());
    else
        Demosaic16(setup, pl->bayerOrder, &pl->CfaChannel[0][0], 0, w, h, raw.data(), out.data());
    return out;
}

// Every correction off, neutral colour, identity level range, no tone map, sharpening or
// geometry: the delivered image is the demosaic's, byte for byte.
TEST(ColorDriver, NeutralFrameIsTheDemosaic)
{
    NoSoftWb noWb;
    for (bool bgr : {true, false})
        for (bool topDown : {true, false}) {
            DriverSetup setup;
            setup.bgr = bgr;
            setup.topDown = topDown;
            DriverRig rig(setup);
            auto pl = makeDriverPipeline<Pipeline8>(rig);
            auto raw = randomMosaic<std::uint8_t>(32, 24, 8, 3);
            const auto expected = demosaicOf(pl.get(), raw, 32, 24);
            std::vector<std::uint8_t> out(expected.size());
            ProcessRaw8(pl.get(), raw.data(), out.data(), nullptr, nullptr, 0, 0);
            EXPECT_EQ(out, expected) << "bgr " << bgr << " topDown " << topDown;
        }
    DriverSetup setup;
    setup.wide = true;
    setup.outputFormat = OF_RGB48;
    DriverRig rig(setup);
    auto pl = makeDriverPipeline<Pipeline16>(rig);
    auto raw = randomMosaic<std::uint16_t>(32, 24, 12, 4);
    const auto expected = demosaicOf(pl.get(), raw, 32, 24);
    std::vector<std::uint16_t> out(expected.size());
    ProcessRaw16(pl.get(), raw.data(), out.data(), nullptr, nullptr, 0, 0);
    EXPECT_EQ(out, expected);
}

struct Frame {
    std::vector<std::uint8_t> image;
    float histogram[4][256];
};

// A machine of 8 processors: frames with workers also split their demosaic over helper threads.
class EightCpus {
public:
    EightCpus() : saved_(g_cpuCount) { g_cpuCount = 8; }
    ~EightCpus() { g_cpuCount = saved_; }

private:
    std::uint32_t saved_;
};

// A pipeline with non-neutral colour, a level range, a histogram request and the raw
// corrections, with the given number of workers.
test::DriverPtr<Pipeline8> colorPipeline(std::uint32_t workers, std::uint64_t extraFlags, int w, int h,
                                         bool identityLevels = false)
{
    DriverSetup setup;
    setup.width = w;
    setup.height = h;
    setup.extraFlags = extraFlags;
    DriverRig rig(setup);
    auto pl = makeDriverPipeline<Pipeline8>(rig);
    PL_SetHSB(pl.get(), 20, 200, 5);
    PL_SetContrastGamma(pl.get(), 30, 80);
    if (!identityLevels) {
        const std::uint8_t low[4] = {10, 20, 30, 5}, high[4] = {240, 230, 220, 250};
        PlSetLevelRange(pl.get(), low, high);
    }
    pl->histoRequest = 1;
    // Raw stages too: black offsets, a flat field and a dark frame.
    const std::uint16_t offsets[3] = {3, 5, 7};
    PL_SetBlackBalance(pl.get(), offsets);
    const auto gains = randomMosaic<std::uint16_t>(w, h, 9, 10);
    pl->ffcGain.assign(gains.begin(), gains.end());
    for (auto& g : pl->ffcGain)
        g += 3900;  // about 0.95 to 1.07
    const auto dark = randomMosaic<std::uint8_t>(w, h, 4, 11);
    pl->dfcDark = os::makeAligned<std::uint8_t>(dark.size());
    std::copy(dark.begin(), dark.end(), pl->dfcDark.get());
    pl->ffcOn = pl->ffcValid = pl->dfcOn = pl->dfcValid = 1;
    if (workers) {
        EXPECT_EQ(PlStartWorkers(pl.get(), workers), workers);
    }
    return pl;
}

Frame frameOf(Pipeline8* pl)
{
    const int w = pl->width, h = pl->height;
    auto raw = randomMosaic<std::uint8_t>(w, h, 8, 9);
    Frame f;
    f.image.assign(imageBytes(w, h, 3, 1), 0);
    ProcessRaw8(pl, raw.data(), f.image.data(), nullptr, nullptr, 0, 0);
    std::memcpy(f.histogram, pl->PlHistogram, sizeof f.histogram);
    return f;
}

// One frame through a fresh colour pipeline.
Frame colorFrame(std::uint32_t workers, std::uint64_t extraFlags, int w, int h, bool identityLevels = false)
{
    EightCpus cpus;
    return frameOf(colorPipeline(workers, extraFlags, w, h, identityLevels).get());
}

bool sameHistogram(const Frame& a, const Frame& b)
{
    return std::memcmp(a.histogram, b.histogram, sizeof a.histogram) == 0;
}

// 45 rows split over 2 or 4 stripes leave a remainder for the calling thread; the image and the
// merged histogram match the single-thread frame exactly.
TEST(ColorDriver, WorkersGiveTheSameImageAndHistogram)
{
    const Frame alone = colorFrame(0, 0, 32, 45);
    for (std::uint32_t workers : {1u, 3u}) {
        const Frame split = colorFrame(workers, 0, 32, 45);
        EXPECT_EQ(split.image, alone.image) << workers << " workers";
        EXPECT_TRUE(sameHistogram(split, alone)) << workers << " workers";
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(std::accumulate(alone.histogram[k], alone.histogram[k] + 256, 0.0), 1.0, 1e-5);
}

// Threads of this process.
std::size_t threadCount()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// A thread leaves the process's list shortly after its join returns.
bool eventually(const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The helper threads that split the demosaic belong to the pipelines whose frames used them: a
// second pipeline shares them, they outlive the first pipeline deleted and end with the last.
TEST(FrameRunner, HelperThreadsEndWithTheLastPipelineThatUsedThem)
{
    EightCpus cpus;
    const Frame alone = colorFrame(0, 0, 32, 45);
    std::thread([] {}).join();  // a runtime that starts a thread of its own with the first one has done so
    const std::size_t before = threadCount();
    auto first = colorPipeline(1, 0, 32, 45);
    auto second = colorPipeline(1, 0, 32, 45);
    const std::size_t withWorkers = threadCount();
    EXPECT_EQ(frameOf(first.get()).image, alone.image);
    const std::size_t helpers = threadCount() - withWorkers;
    EXPECT_GT(helpers, 0u);
    EXPECT_EQ(frameOf(second.get()).image, alone.image);
    EXPECT_EQ(threadCount(), withWorkers + helpers) << "the second pipeline's frame uses the same helpers";
    first.reset();
    EXPECT_TRUE(eventually([&] { return threadCount() == before + 1 + helpers; }))
        << "the second pipeline keeps the helpers";
    EXPECT_EQ(frameOf(second.get()).image, alone.image);
    second.reset();
    EXPECT_TRUE(eventually([&] { return threadCount() == before; })) << threadCount() - before << " threads left";
}

// A camera that applies the level range itself: no stripe applies it again in software, and the
// histogram still covers every pixel, with or without workers.
TEST(ColorDriver, CameraLevelRangeGatesEveryStripeAlike)
{
    const Frame reference = colorFrame(0, 0, 32, 45, true);
    for (std::uint32_t workers : {0u, 3u}) {
        const Frame f = colorFrame(workers, MF_LEVELRANGE, 32, 45);
        EXPECT_EQ(f.image, reference.image) << workers << " workers";
        EXPECT_TRUE(sameHistogram(f, reference)) << workers << " workers";
    }
}

// Mode 1 is served by one frame, mode 3 by every frame; the callback sees each served frame.
TEST(ColorDriver, HistogramRequestsServedOnceOrEveryFrame)
{
    for (std::uint32_t mode : {1u, 3u}) {
        DriverRig rig;
        auto pl = makeDriverPipeline<Pipeline8>(rig);
        int calls = 0;
        pl->histoCb = [](const float*, const float*, const float*, const float*, void* ctx) {
            ++*static_cast<int*>(ctx);
        };
        pl->histoCtx = &calls;
        pl->histoRequest = mode;
        std::vector<std::uint8_t> out(imageBytes(32, 24, 3, 1));
        for (int frame = 0; frame < 3; ++frame) {
            auto raw = randomMosaic<std::uint8_t>(32, 24, 8, frame);
            ProcessRaw8(pl.get(), raw.data(), out.data(), nullptr, nullptr, 0, 0);
        }
        EXPECT_EQ(calls, mode == 1 ? 1 : 3);
        EXPECT_EQ(pl->histoRequest, mode & ~1u);
    }
}

// The wide driver delivering RGB24 gives its RGB48 image shifted right by bitdepth - 8.
TEST(ColorDriver, WideRgb24IsRgb48Shifted)
{
    DriverSetup s48;
    s48.wide = true;
    s48.outputFormat = OF_RGB48;
    DriverSetup s24 = s48;
    s24.outputFormat = OF_RGB24;
    DriverRig r48(s48), r24(s24);
    auto p48 = makeDriverPipeline<Pipeline16>(r48);
    auto p24 = makeDriverPipeline<Pipeline16>(r24);
    for (auto* pl : {p48.get(), p24.get()}) {
        PL_SetHSB(pl, -30, 160, 0);
        PL_SetContrastGamma(pl, 10, 120);
    }
    const auto raw = randomMosaic<std::uint16_t>(32, 24, 12, 5);
    auto raw48 = raw, raw24 = raw;
    std::vector<std::uint16_t> wide(imageBytes(32, 24, 3, 2) / 2);
    std::vector<std::uint8_t> narrow(imageBytes(32, 24, 3, 1));
    ProcessRaw16(p48.get(), raw48.data(), wide.data(), nullptr, nullptr, 0, 0);
    ProcessRaw16(p24.get(), raw24.data(), narrow.data(), nullptr, nullptr, 0, 0);
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 96; ++j)
            ASSERT_EQ(narrow[rowBytes8(32, 3) * i + j], wide[rowSamples16(32, 3) * i + j] >> 4) << i << "," << j;

    // With a wide buffer beside the 8-bit one, the wide buffer receives the 16-bit image too.
    auto raw2 = raw;
    std::vector<std::uint16_t> wide2(wide.size());
    std::vector<std::uint8_t> narrow2(narrow.size());
    ProcessRaw16(p24.get(), raw2.data(), narrow2.data(), wide2.data(), nullptr, 0, 0);
    EXPECT_EQ(wide2, wide);
    EXPECT_EQ(narrow2, narrow);
}

// A neutral mono frame is a copy: GREY16 keeps the samples, RGB24 spreads them shifted to 8 bits.
TEST(MonoDriver, WideFramesCopyOrShiftTheSamples)
{
    NoSoftWb noWb;
    for (std::uint32_t format : {OF_GREY16, OF_RGB24}) {
        DriverSetup setup;
        setup.mono = true;
        setup.wide = true;
        setup.outputFormat = format;
        setup.width = 6;
        setup.height = 4;
        DriverRig rig(setup);
        auto pl = makeDriverPipeline<Pipeline16>(rig);
        const auto raw = randomMosaic<std::uint16_t>(6, 4, 12, 13);
        auto work = raw;
        const int n = pl->OutChannels;
        std::vector<std::uint8_t> out(imageBytes(6, 4, n, format == OF_GREY16 ? 2 : 1));
        ProcessMono16(pl.get(), work.data(), out.data(), nullptr, nullptr, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                const std::uint16_t g = raw[y * 6 + x];
                if (format == OF_GREY16) {
                    std::uint16_t v;
                    std::memcpy(&v, out.data() + (rowSamples16(6, 1) * y + x) * 2, 2);
                    EXPECT_EQ(v, g);
                } else {
                    for (int c = 0; c < 3; ++c)
                        EXPECT_EQ(out[rowBytes8(6, 3) * y + x * 3 + c], g >> 4);
                }
            }
    }
}

// A quarter turn through the driver: the frame is the unturned frame turned, written within a
// buffer of turnableBytes even where the turned rows need more padding (30 x 22 x 3: 2024 bytes
// unturned, 2040 turned).
TEST(ColorDriver, QuarterTurnOfAFrameFitsItsBuffer)
{
    DriverSetup setup;
    setup.width = 30;
    setup.height = 22;
    DriverRig ra(setup), rb(setup);
    auto turned = makeDriverPipeline<Pipeline8>(ra);
    auto plain = makeDriverPipeline<Pipeline8>(rb);
    PL_SetRotate(turned.get(), 90);
    const auto raw = randomMosaic<std::uint8_t>(30, 22, 8, 12);
    auto r1 = raw, r2 = raw;
    ASSERT_EQ(turnableBytes(30, 22, 3, 1), 2040u);
    std::vector<std::uint8_t> a(turnableBytes(30, 22, 3, 1)), b(turnableBytes(30, 22, 3, 1));
    ProcessRaw8(turned.get(), r1.data(), a.data(), nullptr, nullptr, 0, 0);
    ProcessRaw8(plain.get(), r2.data(), b.data(), nullptr, nullptr, 0, 0);
    std::vector<std::uint8_t> scratch(b.size());
    ASSERT_TRUE(Rotate90_8(b.data(), scratch.data(), 30, 22, 3, b.size()));
    EXPECT_EQ(a, b);
}

TEST(FrameSizes, RoiAndBinning)
{
    struct Case {
        std::int32_t w, h;
        std::uint8_t bin;
        std::int32_t ew, eh;
    } cases[] = {{1920, 1080, 3, 640, 360},
                 {2000, 1000, 3, 666, 332},
                 {1920, 1080, 0, 1920, 1080},
                 {1920, 1080, 1, 1920, 1080}};
    for (const Case& c : cases) {
        DriverSetup setup;
        setup.width = c.w;
        setup.height = c.h;
        DriverRig rig(setup);
        auto pl = makeDriverPipeline<Pipeline8>(rig);
        const FrameSizes s = FrameSizesOf(pl.get(), nullptr, c.bin);
        EXPECT_EQ(s.w, c.ew);
        EXPECT_EQ(s.h, c.eh);
        EXPECT_EQ(s.ow, c.ew);
        EXPECT_EQ(s.oh, c.eh);
    }
    DriverRig rig;
    auto pl = makeDriverPipeline<Pipeline8>(rig);
    const PlRect roi{4, 2, 20, 14};
    const FrameSizes s = FrameSizesOf(pl.get(), &roi, 0);
    EXPECT_EQ(s.w, 16);
    EXPECT_EQ(s.oh, 12);
    EXPECT_EQ(s.order, pl->bayerOrder);  // even offsets keep the order
}

// A still goes through the same stages as a preview frame: with a mirror and a half turn set it
// equals the preview image in 8-bit, 16-bit and 4-sample 16-bit outputs; a wide format still read
// into an 8-bit buffer gets 8-bit samples; a pixel size that fits no form is refused.
TEST(StillDriver, StillsMatchPreviewFramesInEveryWidth)
{
    struct Case {
        bool wide;
        std::uint32_t format;
        int outBits;
        int sampleBytes;
        std::uint32_t previewFormat;  // the pipeline whose preview frame the still must equal
    } cases[] = {{false, OF_RGB24, 24, 1, OF_RGB24},
                 {true, OF_RGB48, 48, 2, OF_RGB48},
                 {true, OF_RGB64, 64, 2, OF_RGB64},
                 {true, OF_RGB48, 24, 1, OF_RGB24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " bits " << c.outBits);
        DriverSetup still;
        still.wide = c.wide;
        still.outputFormat = c.format;
        DriverSetup preview = still;
        preview.outputFormat = c.previewFormat;
        DriverRig rs(still), rp(preview);
        auto ps = c.wide ? nullptr : makeDriverPipeline<Pipeline8>(rs);
        auto ps16 = c.wide ? makeDriverPipeline<Pipeline16>(rs) : nullptr;
        auto pp = c.wide ? nullptr : makeDriverPipeline<Pipeline8>(rp);
        auto pp16 = c.wide ? makeDriverPipeline<Pipeline16>(rp) : nullptr;
        PipelineHead* heads[] = {ps ? static_cast<PipelineHead*>(ps.get()) : ps16.get(),
                                 pp ? static_cast<PipelineHead*>(pp.get()) : pp16.get()};
        for (PipelineHead* h : heads) {
            h->settings.MirrorDirection = kMirrorLeftRight;
            PL_SetRotate(h, 180);
        }
        const int n = heads[0]->OutChannels;
        const std::size_t bytes = imageBytes(32, 24, n, c.sampleBytes);
        std::vector<std::uint8_t> a(bytes, 0), b(bytes, 0);
        if (c.wide) {
            auto raw1 = randomMosaic<std::uint16_t>(32, 24, 12, 6), raw2 = raw1;
            ASSERT_TRUE(ProcessGrab16(ps16.get(), raw1.data(), a.data(), c.outBits, 32, 24, 32, 24));
            ProcessRaw16(pp16.get(), raw2.data(), b.data(), nullptr, nullptr, 0, 0);
        } else {
            auto raw1 = randomMosaic<std::uint8_t>(32, 24, 8, 6), raw2 = raw1;
            ASSERT_TRUE(ProcessGrab8(ps.get(), raw1.data(), a.data(), c.outBits, 32, 24, 32, 24));
            ProcessRaw8(pp.get(), raw2.data(), b.data(), nullptr, nullptr, 0, 0);
        }
        EXPECT_EQ(a, b);
    }
    DriverRig rig;
    auto pl = makeDriverPipeline<Pipeline8>(rig);
    auto raw = randomMosaic<std::uint8_t>(32, 24, 8, 6);
    std::vector<std::uint8_t> out(imageBytes(32, 24, 3, 1), 0x5A);
    EXPECT_FALSE(ProcessGrab8(pl.get(), raw.data(), out.data(), 48, 32, 24, 32, 24));
    EXPECT_FALSE(ProcessGrab8(nullptr, raw.data(), out.data(), 24, 32, 24, 32, 24));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t v) { return v == 0x5A; }));
}

// Grey copy: g, g, g, 0 per 4-sample pixel; bottom-up rows put the first raw row last.
TEST(MonoDriver, CopySpreadsGreyOverThePixel)
{
    DriverSetup setup;
    setup.mono = true;
    setup.outputFormat = OF_RGB32;
    setup.topDown = false;
    setup.width = 3;
    setup.height = 2;
    DriverRig rig(setup);
    auto pl = makeDriverPipeline<Pipeline8>(rig);
    const std::uint8_t raw[6] = {1, 2, 3, 4, 5, 6};
    std::vector<std::uint8_t> T(imageBytes(3, 2, 4, 1), 0xFF);
    MonoCopy8(pl.get(), 3, 2, raw, T.data());
    const std::vector<std::uint8_t> expected = {4, 4, 4, 0, 5, 5, 5, 0, 6, 6, 6, 0, 1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0};
    EXPECT_EQ(T, expected);
}

// GREY8 with a level range of 10..200: every output is a function of its own input only, black
// up to the low level and white from the high level on.
TEST(MonoDriver, LevelRangeMapsEachSampleAlone)
{
    DriverSetup setup;
    setup.mono = true;
    setup.outputFormat = OF_GREY8;
    setup.width = 16;
    setup.height = 16;
    DriverRig rig(setup);
    auto pl = makeDriverPipeline<Pipeline8>(rig);
    const std::uint8_t low[4] = {10, 10, 10, 10}, high[4] = {200, 200, 200, 200};
    ASSERT_EQ(PlSetLevelRange(pl.get(), low, high), S_OK);
    std::vector<std::uint8_t> raw(256);
    for (int i = 0; i < 256; ++i)
        raw[i] = static_cast<std::uint8_t>((i * 37) & 0xFF);  // every value once, scattered
    const std::vector<std::uint8_t> input = raw;
    std::vector<std::uint8_t> out(imageBytes(16, 16, 1, 1));
    ProcessMono8(pl.get(), raw.data(), out.data(), nullptr, nullptr, 0);
    std::vector<int> map(256, -1);
    for (int i = 0; i < 256; ++i) {
        const int v = input[i];
        const int o = out[i];  // top-down rows of 16 bytes: no padding
        if (map[v] >= 0) {
            EXPECT_EQ(o, map[v]);
        }
        map[v] = o;
    }
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[10], 0);
    EXPECT_EQ(map[200], 255);
    EXPECT_EQ(map[255], 255);
    for (int v = 1; v < 256; ++v)
        EXPECT_GE(map[v], map[v - 1]);
}

// A camera histogram is taken at binning 1; at binning 2 the frame is counted.
TEST(MonoDriver, CameraHistogramAtBinningOne)
{
    DriverSetup setup;
    setup.mono = true;
    setup.extraFlags = MF_LEVELRANGE;
    setup.width = 8;
    setup.height = 8;
    DriverRig rig(setup);
    auto pl = makeDriverPipeline<Pipeline8>(rig);
    std::vector<std::uint8_t> raw(64 + kCameraHistoOffset + kCameraHistoValidOffset + 1, 0);
    std::fill(raw.begin(), raw.begin() + 64, 77);
    std::uint8_t* block = raw.data() + 64 + kCameraHistoOffset;
    block[3 * 8] = 64;  // all 64 pixels in bin 3, as the camera says
    block[kCameraHistoValidOffset] = 1;
    std::vector<std::uint8_t> out(imageBytes(8, 8, 3, 1));
    int calls = 0;
    pl->histoCb = [](const float*, const float*, const float*, const float*, void* ctx) { ++*static_cast<int*>(ctx); };
    pl->histoCtx = &calls;
    pl->histoRequest = 1;
    ProcessMono8(pl.get(), raw.data(), out.data(), nullptr, nullptr, 1);
    EXPECT_FLOAT_EQ(pl->PlHistogram[0][3], 1.0f);
    std::fill(raw.begin(), raw.begin() + 64, 77);
    pl->histoRequest = 1;
    ProcessMono8(pl.get(), raw.data(), out.data(), nullptr, nullptr, 2);  // 4 x 4 after binning
    EXPECT_FLOAT_EQ(pl->PlHistogram[0][3], 0.0f);
    EXPECT_FLOAT_EQ(std::accumulate(pl->PlHistogram[0], pl->PlHistogram[0] + 256, 0.0f), 1.0f);
    EXPECT_EQ(calls, 2);
}

// RGB input: the dense R, G, B rows the YUV conversion writes come out in the output layout, in
// the pipeline's channel order, with padded rows, also for 4-sample pixels and odd widths.
TEST(RgbInputDriver, ReadsRowsInTheLayoutTheyWereWritten)
{
    NoSoftWb noWb;
    for (std::uint32_t format : {OF_RGB24, OF_RGB32})
        for (bool bgr : {true, false}) {
            DriverSetup setup;
            setup.width = 5;
            setup.height = 3;
            setup.outputFormat = format;
            setup.bgr = bgr;
            DriverRig rig(setup);
            auto pl = makeDriverPipeline<Pipeline8>(rig);
            const int n = pl->OutChannels;
            std::vector<std::uint8_t> frame(imageBytes(5, 3, n, 1), 0);
            for (int k = 0; k < 45; ++k)
                frame[k] = static_cast<std::uint8_t>(k + 1);
            const std::vector<std::uint8_t> dense(frame.begin(), frame.begin() + 45);
            ProcessBmp8(pl.get(), frame.data(), nullptr, 0, nullptr);
            const std::size_t stride = rowBytes8(5, n);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) {
                    const std::uint8_t* p = frame.data() + stride * y + x * n;  // top-down rows
                    const std::uint8_t* q = dense.data() + (y * 5 + x) * 3;
                    EXPECT_EQ(p[bgr ? 2 : 0], q[0]);
                    EXPECT_EQ(p[1], q[1]);
                    EXPECT_EQ(p[bgr ? 0 : 2], q[2]);
                }
        }
}

}  // namespace
}  // namespace halvec
