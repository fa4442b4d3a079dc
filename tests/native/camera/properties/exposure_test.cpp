// Exposure, gain and automatic exposure through the camera instance: ranges and their errors,
// the answers without a pipeline, light-frequency rounding, the times kept per trigger mode, and
// the values reaching the simulated sensor.

#include <gtest/gtest.h>

#include "property_camera.h"

namespace halvec::test {
namespace {

// The VorkelA models' gain range (percent) and exposure range (microseconds).
constexpr std::uint16_t kGainMin = 100;
constexpr std::uint16_t kGainMax = 10000;
constexpr std::uint32_t kExpoMin = 100;

TEST(Exposure, RangesAndOutOfRangeValuesLeaveTheSettingAlone)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    std::uint32_t tMin = 0, tMax = 0, tDef = 0;
    EXPECT_EQ(c->get_ExpoTimeRange(&tMin, &tMax, &tDef), S_OK);
    EXPECT_EQ(tMin, kExpoMin);
    EXPECT_GT(tMax, 1000000u);  // long astronomical exposures
    EXPECT_EQ(c->get_ExpoTimeRange(nullptr, nullptr, nullptr), S_OK);
    std::uint16_t gMin = 0, gMax = 0, gDef = 0;
    EXPECT_EQ(c->get_ExpoAGainRange(&gMin, &gMax, &gDef), S_OK);
    EXPECT_EQ(gMin, kGainMin);
    EXPECT_EQ(gMax, kGainMax);

    ASSERT_EQ(c->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(c->put_ExpoTime(20000), S_OK);
    ASSERT_EQ(c->put_ExpoAGain(200), S_OK);
    const struct {
        const char* what;
        HRESULT hr;
    } refused[] = {
        {"time below the range", c->put_ExpoTime(kExpoMin - 1)},
        {"time above the range", c->put_ExpoTime(tMax + 1)},
        {"gain below the range", c->put_ExpoAGain(kGainMin - 1)},
        {"gain above the range", c->put_ExpoAGain(kGainMax + 1)},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(r.hr, E_INVALIDARG) << r.what;
    }
    std::uint32_t t = 0;
    std::uint16_t g = 0;
    EXPECT_EQ(c->get_ExpoTime(&t), S_OK);
    EXPECT_EQ(t, 20000u);
    EXPECT_EQ(c->get_ExpoAGain(&g), S_OK);
    EXPECT_EQ(g, 200);
    // The gain travels as an int whose low 16 bits count.
    EXPECT_EQ(c->put_ExpoAGain(0x10000 + 300), S_OK);
    EXPECT_EQ(c->get_ExpoAGain(&g), S_OK);
    EXPECT_EQ(g, 300);
    EXPECT_EQ(c->get_ExpoTime(nullptr), E_POINTER);
    EXPECT_EQ(c->get_ExpoAGain(nullptr), E_POINTER);
}

TEST(Exposure, AutoExposureTargetAndLimits)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    const struct {
        int target;
        HRESULT result;
        std::uint16_t inForce;
    } targets[] = {
        {100, S_OK, 100},  {15, E_INVALIDARG, 100},  {16, S_OK, 16},
        {220, S_OK, 220},  {221, E_INVALIDARG, 220}, {0x164, S_OK, 100},  // low 8 bits: 0x64
        {0x110, S_OK, 16},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.target);
        EXPECT_EQ(c->put_AutoExpoTarget(t.target), t.result);
        std::uint16_t target = 0;
        EXPECT_EQ(c->get_AutoExpoTarget(&target), S_OK);
        EXPECT_EQ(target, t.inForce);
    }

    const struct {
        bool max;  // put_AutoExpoMax, else put_AutoExpoMin
        std::uint32_t time;
        std::uint16_t gain;
        HRESULT result;
        std::uint32_t timeInForce;
        std::uint16_t gainInForce;
    } limits[] = {
        {true, 0, 0, S_OK, 350000, 500},  // zeros are the defaults
        {true, 1000000, 2000, S_OK, 1000000, 2000},
        {true, 5000001, 0, E_INVALIDARG, 1000000, 2000},
        {true, 0, 5001, E_INVALIDARG, 1000000, 2000},
        {true, 50, 50, S_OK, 350000, 500},  // below the exposure and gain minima: the defaults
        {true, 5000000, 5000, S_OK, 5000000, 5000},
        {false, 0, 0, S_OK, 10000, 100},
        {false, 9999, 0, E_INVALIDARG, 10000, 100},
        {false, 0, 99, E_INVALIDARG, 10000, 100},
        {false, 20000, 200, S_OK, 20000, 200},
        {false, 6000000, 0, E_INVALIDARG, 20000, 200},  // above the maximum
    };
    for (const auto& l : limits) {
        SCOPED_TRACE(testing::Message() << (l.max ? "max " : "min ") << l.time << ", " << l.gain);
        EXPECT_EQ(l.max ? c->put_AutoExpoMax(l.time, l.gain) : c->put_AutoExpoMin(l.time, l.gain), l.result);
        std::uint32_t time = 0;
        std::uint16_t gain = 0;
        EXPECT_EQ(l.max ? c->get_AutoExpoMax(&time, &gain) : c->get_AutoExpoMin(&time, &gain), S_OK);
        EXPECT_EQ(time, l.timeInForce);
        EXPECT_EQ(gain, l.gainInForce);
    }
    std::uint32_t time = 0;
    EXPECT_EQ(c->get_AutoExpoMax(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(c->get_AutoExpoMin(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(c->get_AutoExpoMin(&time, nullptr), S_OK);
    EXPECT_EQ(time, 20000u);

    int on = -1;
    EXPECT_EQ(c->put_AutoExpoEnable(1), S_OK);
    EXPECT_EQ(c->get_AutoExpoEnable(&on), S_OK);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(c->put_AutoExpoEnable(0), S_OK);
    EXPECT_EQ(c->get_AutoExpoEnable(&on), S_OK);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(c->get_AutoExpoEnable(nullptr), E_POINTER);
}

// Rounded to whole light periods: 10,000 us at 50 Hz, 25,000/3 us at 60 Hz; DC leaves it.
TEST(Exposure, AntiFlickerTimeFollowsTheLightFrequency)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c->put_AutoExpoEnable(0), S_OK);
    const struct {
        int hz;
        std::uint32_t time;
        std::uint32_t rounded;
    } cases[] = {
        {1, 26000, 30000}, {1, 24000, 20000},     {1, 25000, 30000}, {0, 26000, 25000},  // 3.12 periods
        {0, 48000, 50000},                                                               // 5.76 periods
        {2, 26000, 26000}, {0x101, 24000, 20000},                                        // the low 8 bits are the mode
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << t.hz << " / " << t.time);
        ASSERT_EQ(c->put_HZ(t.hz), S_OK);
        int hz = -1;
        EXPECT_EQ(c->get_HZ(&hz), S_OK);
        EXPECT_EQ(hz, t.hz & 0xFF);
        ASSERT_EQ(c->put_ExpoTime(t.time), S_OK);
        std::uint32_t rounded = 0;
        EXPECT_EQ(c->get_AntiFlickerExpoTime(&rounded), S_OK);
        EXPECT_EQ(rounded, t.rounded);
    }
    EXPECT_EQ(c->put_HZ(3), E_INVALIDARG);
    EXPECT_EQ(c->get_HZ(nullptr), E_POINTER);
    EXPECT_EQ(c->get_AntiFlickerExpoTime(nullptr), E_POINTER);
}

// Without a pipeline each slot answers its own way and the range checks still come first.
TEST(Exposure, AnswersWithoutPipeline)
{
    ModelEntryInfo model = makeModel(MF_TRIGGER_SOFTWARE);
    model.gainDefault = 150;
    CameraHolder cam(&model);  // the small test camera builds no pipeline
    std::uint16_t gain = 0;
    EXPECT_EQ(cam->get_ExpoAGain(&gain), E_UNEXPECTED);
    EXPECT_EQ(gain, 150);
    std::uint16_t target = 0;
    EXPECT_EQ(cam->get_AutoExpoTarget(&target), E_FAIL);
    int hz = -1;
    EXPECT_EQ(cam->get_HZ(&hz), S_OK);
    EXPECT_EQ(hz, 0);
    EXPECT_EQ(cam->put_HZ(1), S_OK);
    EXPECT_EQ(cam->put_HZ(3), E_INVALIDARG);
    std::uint32_t time = 0;
    EXPECT_EQ(cam->get_AntiFlickerExpoTime(&time), E_UNEXPECTED);
    EXPECT_EQ(cam->put_ExpoTime(20000), E_UNEXPECTED);
    EXPECT_EQ(cam->put_ExpoTime(cam->expoMin - 1), E_INVALIDARG);
    EXPECT_EQ(cam->put_ExpoAGain(200), E_UNEXPECTED);
    EXPECT_EQ(cam->put_ExpoAGain(501), E_INVALIDARG);
    EXPECT_EQ(cam->put_AutoExpoEnable(1), E_UNEXPECTED);
    EXPECT_EQ(cam->put_AutoExpoTarget(100), E_UNEXPECTED);
    EXPECT_EQ(cam->put_AutoExpoTarget(15), E_INVALIDARG);
    int on = 0;
    EXPECT_EQ(cam->put_AERectShow(1), E_UNEXPECTED);
    EXPECT_EQ(cam->get_AERectShow(&on), E_UNEXPECTED);
    EXPECT_EQ(cam->get_AERectShow(nullptr), E_POINTER);
    // The limits are the controller's own and need no pipeline.
    EXPECT_EQ(cam->put_AutoExpoMax(0, 0), S_OK);
    EXPECT_EQ(cam->get_AutoExpoMax(&time, &gain), S_OK);
    EXPECT_EQ(time, 350000u);
    EXPECT_EQ(gain, 500);
}

TEST(Exposure, TimesKeptPerTriggerMode)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(c->put_ExpoTime(20000), S_OK);

    // In video mode the trigger-mode time is only kept (and stored at once).
    EXPECT_EQ(c->put_ModeExpoTime(1, 30000), S_OK);
    std::uint32_t t = 0;
    EXPECT_EQ(c->get_ExpoTime(&t), S_OK);
    EXPECT_EQ(t, 20000u);
    EXPECT_EQ(c->get_ModeExpoTime(1, &t), S_OK);
    EXPECT_EQ(t, 30000u);
    EXPECT_EQ(c.store->get_uint("TriggerModeTime", 0, 0, 0xFFFFFFFF), 30000u);

    // The video-mode time is the one in force.
    EXPECT_EQ(c->put_ModeExpoTime(0, 40000), S_OK);
    EXPECT_EQ(c->get_ExpoTime(&t), S_OK);
    EXPECT_EQ(t, 40000u);
    EXPECT_EQ(c->get_ModeExpoTime(0, &t), S_OK);
    EXPECT_EQ(t, 40000u);
    EXPECT_EQ(c.store->get_uint("VideoModeTime", 0, 0, 0xFFFFFFFF), 40000u);

    // A time outside the exposure range is refused and nothing changes.
    EXPECT_EQ(c->put_ModeExpoTime(1, kExpoMin - 1), E_INVALIDARG);
    EXPECT_EQ(c->get_ModeExpoTime(1, &t), S_OK);
    EXPECT_EQ(t, 30000u);
    EXPECT_EQ(c.store->get_uint("TriggerModeTime", 0, 0, 0xFFFFFFFF), 30000u);

    // In trigger mode a manual exposure is remembered as the trigger-mode time.
    c.cam->pCam->triggerMode = 1;
    EXPECT_EQ(c->put_ExpoTime(50000), S_OK);
    EXPECT_EQ(c->get_ModeExpoTime(1, &t), S_OK);
    EXPECT_EQ(t, 50000u);
    EXPECT_EQ(c->get_ModeExpoTime(0, &t), S_OK);
    EXPECT_EQ(t, 40000u);
    c.cam->pCam->triggerMode = 0;
    EXPECT_EQ(c->get_ModeExpoTime(0, nullptr), E_POINTER);

    // Only on models that trigger; the pointer is tested first.
    const ModelEntryInfo model = makeModel(0);
    CameraHolder plain(&model);
    EXPECT_EQ(plain->put_ModeExpoTime(1, 30000), E_NOTIMPL);
    EXPECT_EQ(plain->get_ModeExpoTime(1, &t), E_NOTIMPL);
    EXPECT_EQ(plain->get_ModeExpoTime(1, nullptr), E_POINTER);
}

// Exposure and gain put through the instance are what the simulated sensor integrates with.
TEST(Exposure, ExposureAndGainReachTheSensor)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(c->put_HZ(2), S_OK);
    ASSERT_EQ(c->SetRes(kSmallRes), S_OK);
    ASSERT_EQ(c->put_ExpoTime(20000), S_OK);
    ASSERT_EQ(c.start(), S_OK);
    ASSERT_EQ(c.pull(), S_OK);
    // The sensor counts exposure in whole lines: within one percent.
    EXPECT_NEAR(static_cast<double>(c.device->currentFrameSettings().scene.exposureUs), 20000.0, 200.0);

    ASSERT_EQ(c->put_ExpoTime(45000), S_OK);
    ASSERT_EQ(c->put_ExpoAGain(300), S_OK);
    ASSERT_EQ(c.pull(), S_OK);
    ASSERT_EQ(c.pull(), S_OK);
    EXPECT_NEAR(static_cast<double>(c.device->currentFrameSettings().scene.exposureUs), 45000.0, 450.0);
    EXPECT_NEAR(c.device->currentFrameSettings().scene.gain, 3.0, 0.15);
    c->stop();
}

}  // namespace
}  // namespace halvec::test
