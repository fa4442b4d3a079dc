// The controller's image settings on a simulated VorkelAC (colour, RAW8 and RAW16, black level,
// conversion gain, low noise): what reaches the sensor, what is refused, what the store keeps
// from one open to the next.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "pipeline/pipeline.h"
#include "sim_camera.h"

namespace halvec {
namespace {

// The sensor's black-level offset: page 0 registers 0x42 (low byte) and 0x43 (high byte).
constexpr std::uint8_t kBlackLow = 0x42;
constexpr std::uint8_t kBlackHigh = 0x43;
// Bit 0 of page 0 register 0x2F is the conversion gain.
constexpr std::uint8_t kCgReg = 0x2F;
// A sensor-port write as the host sends it: controller address 0x1000 + page, register << 8 | data.
constexpr std::uint16_t kSensorPage0 = 0x1000;

std::u16string iniParams(const std::string& file)
{
    const std::string s = "$sim;ini=" + file;
    return std::u16string(s.begin(), s.end());
}

constexpr auto kCaptureBudget = std::chrono::seconds(20);

// A store file of this test alone, removed afterwards.
struct TempIni {
    TempIni()
        : path((std::filesystem::temp_directory_path() / ("halvec_ctl_settings_" + std::to_string(::getpid()) + ".ini"))
                   .string())
    {
        std::filesystem::remove(path);
    }
    ~TempIni() { std::filesystem::remove(path); }
    std::string path;
};

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::vector<std::uint8_t> fileBytes(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::uint8_t chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return bytes;
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

// A black level on the model's 16-bit scale reaches the sensor as its high byte while the 8-bit
// format is active; stored while stopped and sent by the start; sent at once while running; and
// sent again by the next start after the registers were changed behind the controller's back.
// The conversion gain follows the same rules.
TEST(ControllerSettings, CameraSideValuesReachTheSensorAndAreResentAtStart)
{
    Camera c(sim::SceneKind::Flat);
    ASSERT_NE(c.cam, nullptr);
    auto& pl = c.pl();
    ASSERT_FALSE(pl.PlbUsesPipeline16());
    EXPECT_EQ(pl.PlbPutBlackLevel(0x1200), S_FALSE);  // stopped: kept for the start
    EXPECT_EQ(pl.PlbPutCG(1), S_FALSE);
    ASSERT_EQ(c.start(), S_OK);
    std::vector<std::uint8_t> buf(std::size_t(kRow) * kH, 0);
    ASSERT_EQ(c.pull(buf), S_OK);
    EXPECT_EQ(c.sensor(kBlackHigh), 0x12);
    EXPECT_EQ(c.sensor(kBlackLow), 0x80);  // an 8-bit level sits 0x80 into the sensor's step
    EXPECT_EQ(c.sensor(kCgReg) & 1, 1);

    EXPECT_EQ(pl.PlbPutBlackLevel(0x0A00), S_OK);
    EXPECT_EQ(c.sensor(kBlackHigh), 0x0A);
    std::uint32_t level = 0;
    ASSERT_EQ(pl.PlbGetBlackLevel(&level), S_OK);
    EXPECT_EQ(level, 0x0Au);  // reported on the scale of the 8-bit format in force
    EXPECT_EQ(pl.PlbPutCG(0), S_OK);
    EXPECT_EQ(c.sensor(kCgReg) & 1, 0);
    c.cam->stop();

    c.device->pokeRegister(kSensorPage0, kBlackHigh << 8 | 0x55);
    c.device->pokeRegister(kSensorPage0, kCgReg << 8 | 0x01);
    ASSERT_EQ(c.start(), S_OK);
    ASSERT_EQ(c.pull(buf), S_OK);
    EXPECT_EQ(c.sensor(kBlackHigh), 0x0A);
    EXPECT_EQ(c.sensor(kCgReg) & 1, 0);
    c.cam->stop();
}

// The caller's tables and a histogram request belong to the controller: a pipeline built for a
// format switch or a preset gets them, and a one-shot request not yet served is served once.
TEST(ControllerSettings, UserTablesAndHistogramRequestSurviveANewPipeline)
{
    Camera c(sim::SceneKind::Flat);
    ASSERT_NE(c.cam, nullptr);
    auto& pl = c.pl();
    std::uint8_t wideFormat = 0;
    for (std::uint8_t f : {1, 2, 3, 4, 10}) {
        if (pl.formatOk[f] && wideFormat == 0)
            wideFormat = f;
    }
    ASSERT_NE(wideFormat, 0);
    std::vector<std::uint8_t> linear8(256), curve8(256);
    std::vector<std::uint16_t> linear16(65536), curve16(65536);
    ASSERT_EQ(c.cam->put_LinearLut(linear8.data(), linear16.data()), S_OK);
    ASSERT_EQ(c.cam->put_CurveLut(curve8.data(), curve16.data()), S_OK);
    ASSERT_NE(pl.pipe8, nullptr);
    EXPECT_EQ(pl.pipe8->linearLut, linear8.data());

    // A format switch: the wide pipeline takes the wide linear table and both curves.
    ASSERT_TRUE(pl.PlbInit(wideFormat, false));
    ASSERT_NE(pl.pipe16, nullptr);
    EXPECT_EQ(pl.pipe16->linearLut, linear16.data());
    EXPECT_EQ(pl.pipe16->curveLut8, curve8.data());
    EXPECT_EQ(pl.pipe16->curveLut16, curve16.data());
    // The factory preset's 8-bit format builds the 8-bit pipeline again.
    ASSERT_EQ(pl.PlbApplyPreset(-1), S_OK);
    ASSERT_NE(pl.pipe8, nullptr);
    EXPECT_EQ(pl.pipe8->linearLut, linear8.data());
    EXPECT_EQ(pl.pipe8->curveLut8, curve8.data());
    // Null tables detach them, from this pipeline and the next.
    ASSERT_EQ(c.cam->put_LinearLut(nullptr, nullptr), S_OK);
    ASSERT_TRUE(pl.PlbInit(wideFormat, false));
    EXPECT_EQ(pl.pipe16->linearLut, nullptr);
    ASSERT_EQ(pl.PlbApplyPreset(-1), S_OK);

    // A one-shot histogram asked for before the pipeline is rebuilt, served after it. Frames are
    // processed only when pulled, so none is served before the switch.
    struct Calls {
        std::mutex lock;
        int n = 0;
        static void onHistogram(const float*, const float*, const float*, const float*, void* ctx)
        {
            auto* self = static_cast<Calls*>(ctx);
            std::lock_guard g(self->lock);
            ++self->n;
        }
        int count()
        {
            std::lock_guard g(lock);
            return n;
        }
    } calls;
    ASSERT_EQ(c.start(), S_OK);
    std::vector<std::uint8_t> buf(std::size_t(kRow) * kH, 0);
    ASSERT_EQ(c.pull(buf), S_OK);
    ASSERT_EQ(c.cam->GetHistogramEx(&Calls::onHistogram, &calls, 1), S_OK);
    // A changed threading switch makes the switch build a new pipeline of the same depth.
    pl.multiThread = pl.multiThread ? 0 : 1;
    pl.PlbSwitchPipeline(0, false, true);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(c.pull(buf), S_OK);
    EXPECT_EQ(calls.count(), 1);
    // Served, it is not asked again by the next pipeline.
    pl.multiThread = pl.multiThread ? 0 : 1;
    pl.PlbSwitchPipeline(0, false, true);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(c.pull(buf), S_OK);
    EXPECT_EQ(calls.count(), 1);
    c.cam->stop();
}

// Limits and refusals of the setters, on the model's own limits (16-bit black level 31 << 8).
TEST(ControllerSettings, RangesAndRefusals)
{
    Camera c(sim::SceneKind::Flat);
    ASSERT_NE(c.cam, nullptr);
    auto& pl = c.pl();
    EXPECT_EQ(pl.PlbPutBlackLevel(7937), E_INVALIDARG);
    EXPECT_EQ(pl.PlbPutBlackLevel(7936), S_FALSE);
    std::uint32_t level = 0;
    ASSERT_EQ(pl.PlbGetBlackLevel(&level), S_OK);
    EXPECT_EQ(level, 31u);  // 7936 >> 8 while the 8-bit format is active
    EXPECT_EQ(pl.PlbGetBlackLevel(nullptr), E_POINTER);

    // Software sharpening (the camera has none of its own): radius 0 means 2.
    EXPECT_EQ(pl.PlbPutUSM(501), E_INVALIDARG);
    EXPECT_EQ(pl.PlbPutUSM(100 | 11u << 16), E_INVALIDARG);
    EXPECT_EQ(pl.PlbPutUSM(100 | 7u << 24), S_OK);
    EXPECT_EQ(pl.pipe8->usmRadius, 2);
    EXPECT_EQ(pl.pipe8->usmThreshold, 7);
    EXPECT_EQ(PlLoadFlags(pl.pipe8) >> pl_flags::kUsmShift & 0x1FF, 100u);

    // The denoise level is stored at once; the same level again changes nothing.
    EXPECT_EQ(pl.PlbPutDenoise(40), S_FALSE);
    EXPECT_EQ(pl.PlbPutDenoise(40), S_FALSE);
    EXPECT_EQ(pl.cfg->read_uchar("Denoise"), 40);

    // RGB gains are refused in temperature/tint mode, the store's default.
    const std::int32_t gains[3] = {10, 0, -10};
    EXPECT_EQ(pl.PlbPutWhiteBalanceGain(gains), E_NOTIMPL);

    EXPECT_EQ(pl.PlbPutRotate(90), S_OK);
    EXPECT_TRUE(pl.PlbIsRotated90());
    EXPECT_EQ(pl.PlbPutRotate(90), S_FALSE);
    EXPECT_EQ(pl.PlbPutRotate(0), S_OK);
    EXPECT_FALSE(pl.PlbIsRotated90());
}

// Measuring rectangles are checked against the raw frame: the right edge may equal the width.
TEST(ControllerSettings, RectanglesCheckedAgainstTheFrame)
{
    Camera c(sim::SceneKind::Flat);
    ASSERT_NE(c.cam, nullptr);
    auto& pl = c.pl();
    const auto w = static_cast<std::int32_t>(pl.pipe8->width);
    const auto h = static_cast<std::int32_t>(pl.pipe8->height);
    struct Case {
        CamRect rect;
        HRESULT single;  // put_AERect and its twins
        HRESULT all;     // put_AutoRect
    };
    const Case cases[] = {
        {{0, 0, w, h}, S_OK, S_OK},
        {{10, 20, w + 1, 40}, E_INVALIDARG, E_UNEXPECTED},
        {{10, 20, 30, h + 1}, E_INVALIDARG, E_UNEXPECTED},
        {{-1, 20, 30, 40}, E_INVALIDARG, E_UNEXPECTED},
        {{30, 20, 30, 40}, E_INVALIDARG, E_UNEXPECTED},  // empty
        {{10, 40, 30, 20}, E_INVALIDARG, E_UNEXPECTED},  // upside down
    };
    for (const Case& k : cases) {
        EXPECT_EQ(pl.PlbPutAERect(&k.rect), k.single) << k.rect.left << "," << k.rect.top;
        EXPECT_EQ(pl.PlbPutAWBRect(&k.rect), k.single);
        EXPECT_EQ(pl.PlbPutABBRect(&k.rect), k.single);
        EXPECT_EQ(pl.PlbPutAutoRect(&k.rect), k.all);
    }
    EXPECT_EQ(pl.PlbPutAERect(nullptr), E_INVALIDARG);
    EXPECT_EQ(pl.PlbPutAutoRect(nullptr), E_UNEXPECTED);
    const CamRect r{100, 200, 500, 600};
    ASSERT_EQ(pl.PlbPutAWBRect(&r), S_OK);
    EXPECT_EQ(pl.pipe8->awbRectPx.left, 100);
    EXPECT_EQ(pl.pipe8->awbRectPx.bottom, 600);
}

// A channel whose low level is not below its high one is opened to 0..255; the others keep
// their levels.
TEST(ControllerSettings, LevelRangeOpensInvertedChannelsOnly)
{
    Camera c(sim::SceneKind::Flat);
    ASSERT_NE(c.cam, nullptr);
    auto& pl = c.pl();
    const std::uint8_t low[4] = {10, 20, 200, 40};
    const std::uint8_t high[4] = {250, 240, 100, 220};
    ASSERT_EQ(pl.PlbPutLevelRange(low, high), S_OK);
    const PlSettings& s = pl.pipe8->settings;
    const std::uint8_t wantLow[4] = {10, 20, 0, 40};
    const std::uint8_t wantHigh[4] = {250, 240, 255, 220};
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(s.LevelRangeLow[ch], wantLow[ch]) << ch;
        EXPECT_EQ(s.LevelRangeHigh[ch], wantHigh[ch]) << ch;
    }
    // Through the mode form: manual (0), automatic once (1); the camera's own modes are refused.
    const std::uint16_t low16[4] = {5, 5, 5, 5};
    const std::uint16_t high16[4] = {200, 200, 200, 200};
    EXPECT_EQ(pl.SetLevelRangeV2(0, nullptr, low16, high16), S_OK);
    EXPECT_EQ(pl.pipe8->settings.LevelRangeHigh[1], 200);
    EXPECT_EQ(pl.SetLevelRangeV2(0, nullptr, nullptr, high16), E_POINTER);
    EXPECT_EQ(pl.SetLevelRangeV2(2, nullptr, low16, high16), E_INVALIDARG);
    EXPECT_EQ(pl.SetLevelRangeV2(1, nullptr, nullptr, nullptr), S_OK);
}

// The automatic level range cuts 0.6 % of the pixels at each end. Worked by hand: with 1/256 of
// the pixels in every bin the running sum is nearest 0.006 after two bins from either end
// (0.0078 against 0.0039 and 0.0117), so low 2 and high 253; with every pixel in one bin both
// ends stop at that bin.
TEST(ControllerSettings, AutomaticLevelRangeCutsTheTails)
{
    struct Case {
        const char* name;
        int peak;  // -1: uniform
        std::uint8_t low;
        std::uint8_t high;
    };
    const Case cases[] = {{"uniform", -1, 2, 253}, {"all in 128", 128, 128, 128}, {"all in 0", 0, 0, 0}};
    for (const Case& k : cases) {
        float h[4][256] = {};
        for (auto& channel : h)
            for (int i = 0; i < 256; ++i)
                channel[i] = k.peak < 0 ? 1.0f / 256 : (i == k.peak ? 1.0f : 0.0f);
        std::uint8_t low[4] = {0, 0, 0, 0};
        std::uint8_t high[4] = {255, 255, 255, 255};
        PlBase::CalcLevelRangeAuto(h, low, high, true);
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(low[ch], k.low) << k.name;
            EXPECT_EQ(high[ch], k.high) << k.name;
        }
    }
    // The channels share the lowest low and the highest high.
    float h[4][256] = {};
    h[0][100] = h[1][50] = h[2][150] = h[3][200] = 1.0f;
    std::uint8_t low[4] = {0, 0, 0, 0};
    std::uint8_t high[4] = {255, 255, 255, 255};
    PlBase::CalcLevelRangeAuto(h, low, high, false);
    EXPECT_EQ(low[0], 50);
    EXPECT_EQ(high[3], 200);
}

// A black-balance result reaches the handler of its request once: a second result without a
// new request calls nobody.
TEST(ControllerSettings, OneShotResultAnsweredOnce)
{
    Camera c(sim::SceneKind::Flat);
    ASSERT_NE(c.cam, nullptr);
    auto& pl = c.pl();
    struct Seen {
        int calls = 0;
        std::uint16_t first = 0;
    } seen;
    const auto handler = [](const std::uint16_t offsets[3], void* ctx) {
        auto* s = static_cast<Seen*>(ctx);
        ++s->calls;
        s->first = offsets[0];
    };
    ASSERT_EQ(pl.PlbAbbOnce(handler, &seen), S_OK);
    const PlCallbacks& cb = pl.pipe8->callbacks;
    const std::uint16_t offsets[3] = {7, 8, 9};
    cb.onAbb(offsets, cb.ctx);
    cb.onAbb(offsets, cb.ctx);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.first, 7);
}

// A factory matrix whose rows do not sum to 1 is normalised row by row; one whose first element
// is 0 counts as absent; one with a row summing to 0 is refused and the matrix in force stays.
TEST(ControllerSettings, FactoryMatrixNormalisedOrRefused)
{
    Camera c(sim::SceneKind::Flat);
    ASSERT_NE(c.cam, nullptr);
    auto& pl = c.pl();
    const double doubled[9] = {2, 0, 0, 0, 1, 1, 0.5, 0.5, 1};
    std::copy(doubled, doubled + 9, pl.factoryMatrix);
    ASSERT_EQ(pl.PlbApplyColorMatrix(), S_OK);
    const double want[9] = {1, 0, 0, 0, 0.5, 0.5, 0.25, 0.25, 0.5};
    for (int k = 0; k < 9; ++k)
        EXPECT_DOUBLE_EQ(pl.pipe8->colorMatrix[k], want[k]) << k;

    const double zeroRow[9] = {1, -1, 0, 0, 1, 0, 0, 0, 1};
    std::copy(zeroRow, zeroRow + 9, pl.factoryMatrix);
    EXPECT_EQ(pl.PlbApplyColorMatrix(), E_INVALIDARG);
    EXPECT_DOUBLE_EQ(pl.pipe8->colorMatrix[4], 0.5);

    pl.factoryMatrix[0] = 0;
    pl.useFactoryMatrix = 0;
    EXPECT_EQ(pl.PlbApplyColorMatrix(), S_FALSE);
    EXPECT_DOUBLE_EQ(pl.pipe8->colorMatrix[4], 0.5);
}

// Vignetting switched on builds its tables for the frame before the flag lets frames use them.
TEST(ControllerSettings, VignettingTablesBuiltWhenSwitchedOn)
{
    Camera c(sim::SceneKind::Flat);
    ASSERT_NE(c.cam, nullptr);
    auto& pl = c.pl();
    ASSERT_EQ(pl.PlbPutVignetEnable(true), S_OK);
    const auto* p = pl.pipe8;
    EXPECT_EQ(p->settings.vignetEnable, 1);
    EXPECT_EQ(p->vignetRadius.size(), std::size_t(p->width) * p->height);
    // The centre pixel is at distance 0 from the centre.
    EXPECT_EQ(p->vignetRadius[std::size_t(p->height / 2) * p->width + p->width / 2], 0);
    ASSERT_EQ(pl.PlbPutVignetEnable(false), S_OK);
    EXPECT_EQ(p->settings.vignetEnable, 0);
}

// A dark-field capture started on the running camera completes on the frames that follow; its
// file holds the frame size in force: a 1001 x 801 ROI binned by 2 gives 500 x 400 (both halved
// and rounded down to even). The file reads back; a cut-off one is refused.
TEST(ControllerSettings, DarkFieldCaptureAndItsFile)
{
    TempIni file;
    const std::string path = file.path + ".dfc";
    Camera c(sim::SceneKind::Dark);
    ASSERT_NE(c.cam, nullptr);
    auto& pl = c.pl();
    ASSERT_EQ(c.start(), S_OK);
    ASSERT_EQ(pl.PlbDfcOnce(), S_OK);
    std::vector<std::uint8_t> buf(std::size_t(kRow) * kH, 0);
    const auto end = std::chrono::steady_clock::now() + kCaptureBudget;
    bool valid = false;
    while (!valid && std::chrono::steady_clock::now() < end) {
        ASSERT_EQ(c.pull(buf), S_OK);
        std::lock_guard lock(*pl.pipe8->mtxDfc);
        valid = pl.pipe8->dfcValid != 0;
    }
    ASSERT_TRUE(valid);
    ASSERT_EQ(pl.PlbFfcOnce(), S_OK);
    {
        std::lock_guard lock(*pl.pipe8->mtxFfc);
        EXPECT_EQ(pl.pipe8->ffcCapturing, 1);
        EXPECT_GE(pl.pipe8->ffcFrames, 1);
    }
    c.cam->stop();

    {
        std::lock_guard lock(c.cam->pCam->roiLock);
        c.cam->pCam->roi = CamRect{0, 0, 1001, 801};
    }
    c.cam->pCam->binMode = 2;
    ASSERT_EQ(pl.PlbDfcExport(wide(path).c_str()), S_OK);
    std::vector<std::uint8_t> bytes = fileBytes(path);
    // 16 bytes of kind, then width and height, then the depth byte.
    ASSERT_GE(bytes.size(), 25u);
    EXPECT_EQ(le32(bytes, 16), 500u);
    EXPECT_EQ(le32(bytes, 20), 400u);
    EXPECT_EQ(bytes.size(), 25u + 500u * 400u);
    EXPECT_EQ(pl.PlbDfcImport(wide(path).c_str()), S_FALSE);  // the data was already held

    bytes.resize(bytes.size() - 1);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    EXPECT_EQ(pl.PlbDfcImport(wide(path).c_str()), E_INVALIDARG);
    std::filesystem::remove(path);
}

// Settings made on one open survive stop, close and a new open through a file-backed store:
// the controller reads them back and the next start sends them to the sensor.
TEST(ControllerSettings, SettingsPersistThroughStopCloseAndANewOpen)
{
    TempIni ini;
    const std::uint16_t offsets[3] = {3, 4, 5};
    std::vector<std::uint8_t> buf(std::size_t(kRow) * kH, 0);
    {
        Camera c(sim::SceneKind::Flat, false, iniParams(ini.path));
        ASSERT_NE(c.cam, nullptr);
        auto& pl = c.pl();
        ASSERT_EQ(pl.PlbPutAutoExpoEnable(0), S_OK);
        ASSERT_EQ(c.start(), S_OK);
        ASSERT_EQ(pl.PlbPutExpoTime(40000), S_OK);
        ASSERT_EQ(pl.PlbPutExpoGain(250), S_OK);
        ASSERT_EQ(pl.PlbPutBlackLevel(0x0C00), S_OK);
        ASSERT_EQ(pl.PlbPutCG(1), S_OK);
        ASSERT_EQ(pl.PlbPutLowNoise(true), S_OK);
        ASSERT_EQ(pl.PlbPutBlackBalance(offsets), S_OK);
        // The controller is the camera's preset list, kept in the same store.
        PresetRecord night{};
        std::copy_n(u"night", 6, night.name);
        pl.records().push_back(night);
        ASSERT_EQ(pl.Save(), 0);
        ASSERT_EQ(c.pull(buf), S_OK);
        c.cam->stop();
    }
    ASSERT_TRUE(std::filesystem::exists(ini.path));
    Camera c(sim::SceneKind::Flat, false, iniParams(ini.path));
    ASSERT_NE(c.cam, nullptr);
    auto& pl = c.pl();
    std::uint32_t t = 0;
    ASSERT_EQ(pl.PlbGetExpoTime(&t), S_OK);
    EXPECT_EQ(t, 40000u);
    std::uint16_t gain = 0;
    ASSERT_EQ(pl.PlbGetExpoGain(&gain), S_OK);
    EXPECT_EQ(gain, 250);
    int ae = -1;
    ASSERT_EQ(pl.PlbGetAutoExpoEnable(&ae), S_OK);
    EXPECT_EQ(ae, 0);
    EXPECT_EQ(pl.blackLevel.load(), 0x0C00);
    EXPECT_EQ(pl.PlbGetCG(), 1);
    EXPECT_TRUE(pl.PlbGetLowNoise());
    std::uint16_t bb[3] = {};
    ASSERT_EQ(pl.PlbGetBlackBalance(bb), S_OK);
    EXPECT_EQ(bb[0], 3);
    EXPECT_EQ(bb[1], 4);
    EXPECT_EQ(bb[2], 5);
    ASSERT_EQ(pl.count(), 1u);
    EXPECT_EQ(std::u16string(pl.records()[0].name), u"night");

    ASSERT_EQ(c.start(), S_OK);
    ASSERT_EQ(c.pull(buf), S_OK);
    EXPECT_EQ(c.sensor(kBlackHigh), 0x0C);
    EXPECT_EQ(c.sensor(kCgReg) & 1, 1);
    EXPECT_NEAR(static_cast<double>(c.device->currentFrameSettings().scene.exposureUs), 40000.0, 400.0);
    EXPECT_NEAR(c.device->currentFrameSettings().scene.gain, 2.5, 0.05 * 2.5);
    c.cam->stop();
}

}  // namespace
}  // namespace halvec
