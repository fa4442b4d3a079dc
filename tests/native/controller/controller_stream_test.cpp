// The pipeline controller end to end on a simulated VorkelA camera: the camera instance pulls
// processed RGB24 frames, the colour strip of the sky scene keeps its colours, and a manual
// exposure is held at what was asked.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/globals.h"
#include "runtime/log.h"
#include "sim/scene_renderer.h"
#include "sim_camera.h"

namespace halvec {
namespace {

// Mean R, G, B of a rectangle of an RGB24 frame (stored B, G, R; rows top-down).
struct Rgb {
    double r = 0, g = 0, b = 0;
};
Rgb meanOf(const std::vector<std::uint8_t>& img, double l, double t, double r, double b)
{
    Rgb m;
    std::uint64_t n = 0;
    for (std::uint32_t y = static_cast<std::uint32_t>(t * kH); y < static_cast<std::uint32_t>(b * kH); ++y)
        for (std::uint32_t x = static_cast<std::uint32_t>(l * kW); x < static_cast<std::uint32_t>(r * kW); ++x) {
            const std::uint8_t* p = &img[std::size_t(y) * kRow + x * 3];
            m.b += p[0];
            m.g += p[1];
            m.r += p[2];
            ++n;
        }
    m.r /= n;
    m.g /= n;
    m.b /= n;
    return m;
}

TEST(ControllerStream, PullsProcessedRgb24Frames)
{
    Camera c(sim::SceneKind::Flat);
    ASSERT_NE(c.cam, nullptr);
    // The flat scene's 20000 e/s a pixel over 100 ms: a tenth of the well, 25 of 255.
    ASSERT_EQ(c.pl().PlbPutAutoExpoEnable(0), S_OK);
    ASSERT_EQ(c.pl().PlbPutExpoTime(100000), S_OK);
    ASSERT_EQ(c.start(), S_OK);
    std::vector<std::uint8_t> buf(std::size_t(kRow) * kH, 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(c.pull(buf), S_OK);
    // A flat grey scene stays a flat image: the middle and a corner-free patch agree, and no
    // channel is left at zero (the raw bytes alone would fill only a third of the buffer).
    const Rgb mid = meanOf(buf, 0.45, 0.45, 0.55, 0.55);
    const Rgb side = meanOf(buf, 0.25, 0.45, 0.35, 0.55);
    EXPECT_GT(mid.r, 10);
    EXPECT_GT(mid.g, 10);
    EXPECT_GT(mid.b, 10);
    EXPECT_NEAR(mid.g, side.g, 0.2 * mid.g);  // vignetting is gentle this close to the centre
    c.cam->stop();
}

// Manual exposure and gain for a well-exposed colour strip: the white patch fills 45 % of the
// 20000 e full well in the scene's 10 ms reference exposure at unity gain, 9000 e.
constexpr std::uint32_t kStripExposureUs = 10000;
constexpr std::uint16_t kStripGain = 100;

TEST(ControllerStream, ColorStripKeepsItsColorsAfterWhiteBalance)
{
    Camera c(sim::SceneKind::Sky);
    ASSERT_NE(c.cam, nullptr);
    auto& pl = c.pl();
    ASSERT_EQ(pl.PlbPutAutoExpoEnable(0), S_OK);
    ASSERT_EQ(pl.PlbPutExpoTime(kStripExposureUs), S_OK);
    ASSERT_EQ(pl.PlbPutExpoGain(std::min<std::uint16_t>(kStripGain, c.entry->info.gainMax)), S_OK);
    ASSERT_EQ(c.start(), S_OK);
    std::vector<std::uint8_t> buf(std::size_t(kRow) * kH, 0);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(c.pull(buf), S_OK);
    c.cam->stop();

    // Patches 0-5 are primaries and secondaries: their strong channels (10x the weak ones in
    // light) must stay well above the weak ones; patch 6 is white and must come out neutral.
    const auto& patches = sim::SceneRenderer::colorPatches();
    ASSERT_EQ(patches.size(), 8u);
    for (std::size_t i = 0; i < 7; ++i) {
        const auto& p = patches[i];
        SCOPED_TRACE(i);
        const double dx = (p.right - p.left) * 0.25, dy = (p.bottom - p.top) * 0.25;
        const Rgb m = meanOf(buf, p.left + dx, p.top + dy, p.right - dx, p.bottom - dy);
        const double got[3] = {m.r, m.g, m.b};
        const double want[3] = {p.r, p.g, p.b};
        const double mean = (m.r + m.g + m.b) / 3;
        EXPECT_GT(mean, 30);  // exposed, not black
        for (int k = 0; k < 3; ++k) {
            if (i == 6) {
                EXPECT_NEAR(got[k], mean, 0.15 * mean) << "white channel " << k;  // white balance
            }
            for (int j = 0; j < 3; ++j) {
                if (want[k] > want[j]) {
                    EXPECT_GT(got[k], 1.5 * got[j]) << "channels " << k << " over " << j;
                }
            }
        }
    }
}

// A manual exposure is limited by the model's range only: a 30 s exposure stays 30 s although
// auto exposure stops at 350 ms.
TEST(ControllerStream, ManualExposureKeepsTheModelsRange)
{
    Camera c(sim::SceneKind::Flat);
    ASSERT_NE(c.cam, nullptr);
    auto& pl = c.pl();
    constexpr std::uint32_t kAstro = 30000000;
    ASSERT_EQ(pl.PlbPutAutoExpoEnable(0), S_OK);
    EXPECT_EQ(pl.PlbPutExpoTime(kAstro), S_OK);
    std::uint32_t t = 0;
    ASSERT_EQ(pl.PlbGetExpoTime(&t), S_OK);
    EXPECT_EQ(t, kAstro);
    EXPECT_EQ(pl.lastExpoTime.load(), kAstro);
    EXPECT_EQ(pl.PlbPutExpoTime(pl.PlbMaxExpoTime() + 1), E_INVALIDARG);
    EXPECT_EQ(pl.PlbPutExpoTime(pl.expoMin.load() - 1), E_INVALIDARG);
    ASSERT_EQ(pl.PlbGetExpoTime(&t), S_OK);
    EXPECT_EQ(t, kAstro);  // a refused value changes nothing
    EXPECT_EQ(pl.PlbPutExpoGain(static_cast<std::uint16_t>(c.entry->info.gainMax + 1)), E_INVALIDARG);

    // Under 50 Hz light the exposure sent is a whole number of 10 ms light periods.
    EXPECT_EQ(pl.PlbPutHZ(3), E_INVALIDARG);
    ASSERT_EQ(pl.PlbPutHZ(2), S_OK);  // DC: the value as asked
    ASSERT_EQ(pl.PlbPutExpoTime(25000), S_OK);
    EXPECT_EQ(pl.lastExpoTime.load(), 25000u);
    ASSERT_EQ(pl.PlbPutHZ(1), S_OK);
    EXPECT_EQ(pl.lastExpoTime.load() % 10000u, 0u);
    EXPECT_NE(pl.lastExpoTime.load(), 0u);
}

// Exposure and gain set on the controller reach the camera's registers while it runs, and are
// sent again by the next start.
TEST(ControllerStream, SettingsReachTheCameraAndAreResentAtStart)
{
    Camera c(sim::SceneKind::Flat);
    ASSERT_NE(c.cam, nullptr);
    auto& pl = c.pl();
    ASSERT_EQ(pl.PlbPutAutoExpoEnable(0), S_OK);
    ASSERT_EQ(pl.PlbPutExpoTime(20000), S_OK);
    ASSERT_EQ(c.start(), S_OK);
    std::vector<std::uint8_t> buf(std::size_t(kRow) * kH, 0);
    ASSERT_EQ(c.pull(buf), S_OK);
    // The camera counts exposure in whole lines: within one percent of what was asked.
    EXPECT_NEAR(static_cast<double>(c.device->currentFrameSettings().scene.exposureUs), 20000.0, 200.0);
    const std::uint16_t gain = std::min<std::uint16_t>(300, c.entry->info.gainMax);
    ASSERT_EQ(pl.PlbPutExpoGain(gain), S_OK);
    ASSERT_EQ(c.pull(buf), S_OK);
    ASSERT_EQ(c.pull(buf), S_OK);
    EXPECT_NEAR(c.device->currentFrameSettings().scene.gain, gain / 100.0, 0.05 * gain / 100.0);
    c.cam->stop();
    ASSERT_EQ(c.start(), S_OK);
    ASSERT_EQ(c.pull(buf), S_OK);
    EXPECT_NEAR(c.device->currentFrameSettings().scene.gain, gain / 100.0, 0.05 * gain / 100.0);
    EXPECT_NEAR(static_cast<double>(c.device->currentFrameSettings().scene.exposureUs), 20000.0, 200.0);
    c.cam->stop();
}

// Auto exposure on a dark flat scene raises the exposure, and the camera's registers follow it.
TEST(ControllerStream, AutoExposureConvergesAndTheCameraFollows)
{
    Camera c(sim::SceneKind::Flat);
    ASSERT_NE(c.cam, nullptr);
    auto& pl = c.pl();
    ASSERT_EQ(pl.PlbPutAutoExpoEnable(0), S_OK);
    ASSERT_EQ(pl.PlbPutExpoTime(1000), S_OK);  // 20 e per pixel: far too dark
    ASSERT_EQ(pl.PlbPutAutoExpoEnable(1), S_OK);
    ASSERT_EQ(c.start(), S_OK);
    std::vector<std::uint8_t> buf(std::size_t(kRow) * kH, 0);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(c.pull(buf), S_OK);
    c.cam->stop();
    std::uint32_t t = 0;
    ASSERT_EQ(pl.PlbGetExpoTime(&t), S_OK);
    EXPECT_GT(t, 1000u);
    EXPECT_NEAR(static_cast<double>(c.device->currentFrameSettings().scene.exposureUs), pl.lastExpoTime.load(),
                0.01 * pl.lastExpoTime.load());
    EXPECT_NEAR(c.device->currentFrameSettings().scene.gain, pl.lastGain.load() / 100.0, 0.05);
}

// Auto exposure on the sky scene measures the middle fifth of the frame, which the disc
// nearly fills: at the 10 ms reference exposure the disc gives 40 % of the well at its centre,
// and over the measured rectangle (limb darkening, the sky at its corners, the mosaic's mean
// tint 0.95, vignetting 0.97) a mean of 0.40 x 255 x 0.95 x 0.794 = 76.9 of 255. The target of
// 120 is reached at 10 ms x 120 / 76.9 = 15.6 ms, far below the 350 ms the auto exposure may
// take; it gets there within a few frames and stays (within its threshold of 5 of 120). On a
// loaded machine the host reads queued frames late, exposed before the last change, so settling
// may take longer and end a little further from the ideal: it must still stop and stay there.
constexpr std::uint32_t kSkySettledUs = 15600;
constexpr int kSkyFrameBudget = 80;
constexpr int kSkyStableFrames = 10;

TEST(ControllerStream, AutoExposureSettlesOnTheSkyFarBelowItsLongest)
{
    Camera c(sim::SceneKind::Sky);
    ASSERT_NE(c.cam, nullptr);
    auto& pl = c.pl();
    ASSERT_EQ(pl.PlbPutAutoExpoEnable(0), S_OK);
    ASSERT_EQ(pl.PlbPutExpoTime(10000), S_OK);
    ASSERT_EQ(pl.PlbPutAutoExpoEnable(1), S_OK);
    ASSERT_EQ(c.start(), S_OK);
    std::vector<std::uint8_t> buf(std::size_t(kRow) * kH, 0);
    std::uint32_t last = 0;
    int unchanged = 0;
    int frames = 0;
    for (; frames < kSkyFrameBudget && unchanged < kSkyStableFrames; ++frames) {
        ASSERT_EQ(c.pull(buf), S_OK);
        std::uint32_t t = 0;
        ASSERT_EQ(pl.PlbGetExpoTime(&t), S_OK);
        unchanged = t == last ? unchanged + 1 : 0;
        last = t;
    }
    c.cam->stop();
    EXPECT_EQ(unchanged, kSkyStableFrames) << "still moving after " << frames << " frames";
    EXPECT_NEAR(static_cast<double>(last), kSkySettledUs, 0.1 * kSkySettledUs);
    std::uint16_t gain = 0;
    ASSERT_EQ(pl.PlbGetExpoGain(&gain), S_OK);
    EXPECT_EQ(gain, 100) << "no gain needed";
}

// Every raw frame is read through PlbGrabFrame, whose trace lines stand around the model's grab.
TEST(ControllerStream, FramesAreReadThroughPlbGrabFrame)
{
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    const std::uint32_t flags = g_sdkFlags;
    {
        Camera c(sim::SceneKind::Flat);
        ASSERT_NE(c.cam, nullptr);
        // Switched on before the camera's threads start and off after they ended: they read
        // the flags without a lock.
        g_logFile = log;
        g_sdkFlags = flags | LOG_DEBUG | LOG_TRACE;
        ASSERT_EQ(c.start(), S_OK);
        std::vector<std::uint8_t> buf(std::size_t(kRow) * kH, 0);
        ASSERT_EQ(c.pull(buf), S_OK);
        c.cam->stop();
    }
    g_sdkFlags = flags;
    g_logFile = nullptr;
    std::string text;
    std::rewind(log);
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, log)) > 0;)
        text.append(chunk, got);
    std::fclose(log);
    const std::size_t enter = text.find("PlbGrabFrame: <--");
    ASSERT_NE(enter, std::string::npos) << text.substr(0, 2000);
    const std::size_t leave = text.find("PlbGrabFrame: -->, 1", enter);
    EXPECT_NE(leave, std::string::npos) << "a frame read between the two lines";
}

constexpr auto kCoolingWait = std::chrono::milliseconds(600);

// Cooling values reach the open camera; put_Fan(0) also switches the cooler off. The
// temperature read answers the camera's own figure.
TEST(ControllerStream, CoolerFanAndTemperatureReachTheCamera)
{
    Camera c(sim::SceneKind::Dark);
    ASSERT_NE(c.cam, nullptr);
    auto& pl = c.pl();
    ASSERT_TRUE(c.cam->pCam->IsOpen());
    EXPECT_EQ(pl.PlbPutTec(1), S_OK);
    EXPECT_TRUE(c.device->coolerOn());
    EXPECT_GT(pl.fan.load(), 0);  // switching the cooler on never leaves the fan off
    EXPECT_EQ(pl.PlbPutTecTarget(401), E_INVALIDARG);
    EXPECT_EQ(pl.PlbPutTecTarget(-301), E_INVALIDARG);
    EXPECT_EQ(pl.PlbPutTecTarget(-300), S_OK);
    // The sensor cools toward the target with a 20 s time constant: 0.6 s of 35 degrees to go
    // is about one degree.
    std::int16_t before = 0, after = 0;
    ASSERT_EQ(pl.PlbGetTemperature(&before), S_OK);
    std::this_thread::sleep_for(kCoolingWait);
    ASSERT_EQ(pl.PlbGetTemperature(&after), S_OK);
    EXPECT_LE(after, before - 3) << before << " -> " << after;
    EXPECT_EQ(pl.PlbPutFan(static_cast<std::uint16_t>(c.entry->info.maxFanSpeed + 1)), E_INVALIDARG);
    EXPECT_EQ(pl.PlbPutFan(0), S_OK);
    EXPECT_EQ(pl.tec.load(), 0u);
    EXPECT_FALSE(c.device->coolerOn());
    std::int16_t t = 0;
    ASSERT_EQ(pl.PlbGetTemperature(&t), S_OK);
    EXPECT_NEAR(t / 10.0, c.device->temperatureC(), 0.5);
}

// The factory defect map in the simulated EEPROM lists the sensor's hot pixels. In a dark,
// noise-free frame every other pixel sits at the same bias level, so once the map has repaired
// the hot pixels (and touched nothing else) the raw frame is flat.
TEST(ControllerStream, FactoryDefectMapRepairsTheHotPixels)
{
    Camera c(sim::SceneKind::Dark, true);
    ASSERT_NE(c.cam, nullptr);
    auto& pl = c.pl();
    EXPECT_EQ(pl.defectLoaded, 1);
    EXPECT_NE(pl.PlbPeekSerial(), nullptr);  // the calibration stamp behind the map
    ASSERT_EQ(pl.PlbPutAutoExpoEnable(0), S_OK);
    ASSERT_EQ(pl.PlbPutExpoTime(200000), S_OK);  // hot pixels shine well above the bias
    ASSERT_EQ(c.start(), S_OK);
    const auto hot = c.device->hotPixels(kRes);
    ASSERT_FALSE(hot.empty());
    EXPECT_EQ(pl.defectCount, static_cast<std::int32_t>(hot.size()));
    std::vector<std::uint8_t> buf(std::size_t(kW) * kH * 2, 0);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(c.pull(buf), S_OK);
    c.cam->stop();
    const auto [lo, hi] = std::minmax_element(buf.begin(), buf.begin() + std::size_t(kW) * kH);
    EXPECT_LE(*hi - *lo, 1) << "min " << int(*lo) << " max " << int(*hi);
}

// Re-creating the pipeline while frames stream (as a pixel-format switch does) never pulls it
// from under the grab or processing thread; the sanitizer builds watch the frames go on.
TEST(ControllerStream, PipelineRecreatedWhileStreaming)
{
    Camera c(sim::SceneKind::Flat);
    ASSERT_NE(c.cam, nullptr);
    auto& pl = c.pl();
    ASSERT_EQ(c.start(), S_OK);
    std::vector<std::uint8_t> buf(std::size_t(kRow) * kH, 0);
    for (int i = 0; i < 6; ++i) {
        // A changed threading switch makes the switch build a new pipeline of the same depth
        // (the instance restarts the stream for a change of depth, whose buffers differ).
        pl.multiThread = static_cast<std::uint8_t>(i % 2);
        pl.PlbSwitchPipeline(0, false, true);
        ASSERT_EQ(c.pull(buf), S_OK);
    }
    // The same depth again leaves the pipeline as it is.
    EXPECT_EQ(pl.SetPixelFormat(0, false, true), S_FALSE);
    EXPECT_EQ(pl.SetPixelFormat(kPlFormatCount, false, true), E_INVALIDARG);
    c.cam->stop();
    const Rgb mid = meanOf(buf, 0.45, 0.45, 0.55, 0.55);
    EXPECT_GT(mid.g, 10);  // still processed frames
}

// The options a host changes while frames stream (auto exposure in trigger mode, test pattern,
// TEC voltage limit, multi-thread permission) and the instance's callback pairs are read by the
// grab and delivery threads and by other host threads: under ThreadSanitizer every one of them is
// changed on one thread, read back on another, while frames keep coming.
TEST(ControllerStream, OptionsAndCallbacksChangedWhileFramesStream)
{
    constexpr std::uint32_t kMultiThread = 22, kTecVoltageMax = 33, kTestPattern = 40, kAeInTrigger = 81;
    constexpr int kRounds = 40;
    Camera c(sim::SceneKind::Flat);
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c.start(), S_OK);
    // Auto exposure moves the exposure, so the grab thread calls the exposure callback.
    ASSERT_EQ(c.cam->put_AutoExpoEnable(1), S_OK);
    std::atomic<int> expoCalls{0}, rawCalls{0};
    const FerruxExpoCallback onExpo = [](void* ctx) { ++*static_cast<std::atomic<int>*>(ctx); };
    const FerruxChromeCallback onChrome = [](void*) {};
    const FerruxRawFrameCallback onRaw = [](const void*, const FerruxRect*, std::uint8_t, void* ctx) {
        ++*static_cast<std::atomic<int>*>(ctx);
    };
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kRounds && !done; ++i) {
            const bool on = i % 2 == 0;
            EXPECT_GE(c.cam->put_Option(kAeInTrigger, on ? 1 : 0), 0);
            EXPECT_GE(c.cam->put_Option(kTestPattern, 0), 0);
            (void)c.cam->put_Option(kTecVoltageMax, 61);
            // Stopped only: refused while running, unless unchanged.
            EXPECT_EQ(c.cam->put_Option(kMultiThread, on ? 0 : 1), on ? E_UNEXPECTED : S_FALSE);
            c.cam->put_ExpoCallback(on ? onExpo : nullptr, &expoCalls);
            c.cam->put_ChromeCallback(on ? onChrome : nullptr, nullptr);
            c.cam->put_RawFrameCallback(on ? onRaw : nullptr, &rawCalls);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::thread reader([&] {
        while (!done) {
            int v = 0;
            for (std::uint32_t code : {kAeInTrigger, kTestPattern, kTecVoltageMax, kMultiThread})
                (void)c.cam->get_Option(code, &v);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<std::uint8_t> buf(std::size_t(kRow) * kH, 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(c.pull(buf), S_OK);
    writer.join();
    done = true;
    reader.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c.pull(buf), S_OK);
    c.cam->stop();
}

}  // namespace
}  // namespace halvec
