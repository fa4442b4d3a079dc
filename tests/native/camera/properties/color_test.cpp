// Colour and tone settings through the camera instance: ranges, the colour-only rule before any
// other check, the answers without a pipeline, the values reaching the pipeline's settings block
// (as its settings save writes them) and their effect on processed frames.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "property_camera.h"

namespace halvec::test {
namespace {

using Put = HRESULT (BaseImpl::*)(int);
using Get = HRESULT (BaseImpl::*)(int*);

struct IntCase {
    const char* name;  // also the settings block's store key
    Put put;
    Get get;
    int value;
    HRESULT color;  // result on a colour model
    HRESULT mono;   // result on a monochrome model
};

// Boundaries of each setting; out-of-range values on a monochrome model show that the colour-only
// test comes first.
const IntCase kIntCases[] = {
    {"Hue", &BaseImpl::put_Hue, &BaseImpl::get_Hue, -180, S_OK, E_NOTIMPL},
    {"Hue", &BaseImpl::put_Hue, &BaseImpl::get_Hue, 180, S_OK, E_NOTIMPL},
    {"Hue", &BaseImpl::put_Hue, &BaseImpl::get_Hue, 181, E_INVALIDARG, E_NOTIMPL},
    {"Saturation", &BaseImpl::put_Saturation, &BaseImpl::get_Saturation, 0, S_OK, E_NOTIMPL},
    {"Saturation", &BaseImpl::put_Saturation, &BaseImpl::get_Saturation, 256, E_INVALIDARG, E_NOTIMPL},
    {"Brightness", &BaseImpl::put_Brightness, &BaseImpl::get_Brightness, -64, S_OK, E_NOTIMPL},
    {"Brightness", &BaseImpl::put_Brightness, &BaseImpl::get_Brightness, 65, E_INVALIDARG, E_NOTIMPL},
    {"Contrast", &BaseImpl::put_Contrast, &BaseImpl::get_Contrast, -100, S_OK, S_OK},
    {"Contrast", &BaseImpl::put_Contrast, &BaseImpl::get_Contrast, 101, E_INVALIDARG, E_INVALIDARG},
    {"Gamma", &BaseImpl::put_Gamma, &BaseImpl::get_Gamma, 20, S_OK, S_OK},
    {"Gamma", &BaseImpl::put_Gamma, &BaseImpl::get_Gamma, 180, S_OK, S_OK},
    {"Gamma", &BaseImpl::put_Gamma, &BaseImpl::get_Gamma, 19, E_INVALIDARG, E_INVALIDARG},
};

void checkIntSettings(const char* key, bool mono)
{
    ModelCamera c(key);
    ASSERT_NE(c.cam, nullptr);
    for (const auto& t : kIntCases) {
        SCOPED_TRACE(testing::Message() << key << " " << t.name << " " << t.value);
        int before = 0;
        const HRESULT getBefore = (c.cam->*t.get)(&before);
        const HRESULT expected = mono ? t.mono : t.color;
        EXPECT_EQ((c.cam->*t.put)(t.value), expected);
        int after = 0;
        EXPECT_EQ((c.cam->*t.get)(&after), getBefore);
        if (expected == S_OK) {
            EXPECT_EQ(after, t.value);
            // The value sits in the pipeline's settings block: its save writes it.
            c.pl().FlushCfg();
            EXPECT_EQ(c.store->get_int(t.name, -999, -1000, 1000), t.value);
        } else if (getBefore == S_OK) {
            EXPECT_EQ(after, before);
        }
    }
}

TEST(ColorSettings, RangesAndTheColorOnlyRuleOnAColorModel) { checkIntSettings("VorkelAC", false); }

TEST(ColorSettings, RangesAndTheColorOnlyRuleOnAMonochromeModel)
{
    checkIntSettings("VorkelAM", true);
    ModelCamera mono("VorkelAM");
    ASSERT_NE(mono.cam, nullptr);
    int v = 0;
    EXPECT_EQ(mono->get_Hue(nullptr), E_NOTIMPL);  // before the pointer
    EXPECT_EQ(mono->put_Chrome(1), E_NOTIMPL);
    EXPECT_EQ(mono->get_Chrome(&v), S_FALSE);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(mono->put_TempTint(6503, 1000), E_NOTIMPL);
    EXPECT_EQ(mono->get_TempTint(nullptr, nullptr), E_NOTIMPL);
}

TEST(ColorSettings, AnswersWithoutPipeline)
{
    const ModelEntryInfo model = makeModel(0);
    CameraHolder cam(&model);  // the small test camera builds no pipeline
    const struct {
        const char* name;
        Get get;
        int absent;
    } getters[] = {
        {"Hue", &BaseImpl::get_Hue, 0},
        {"Saturation", &BaseImpl::get_Saturation, 128},
        {"Brightness", &BaseImpl::get_Brightness, 0},
        {"Contrast", &BaseImpl::get_Contrast, 0},
        {"Gamma", &BaseImpl::get_Gamma, 100},
    };
    for (const auto& g : getters) {
        int v = -1;
        EXPECT_EQ((cam.cam->*g.get)(&v), E_UNEXPECTED) << g.name;
        EXPECT_EQ(v, g.absent) << g.name;
        EXPECT_EQ((cam.cam->*g.get)(nullptr), E_POINTER) << g.name;
    }
    int v = -1;
    EXPECT_EQ(cam->put_Hue(10), E_UNEXPECTED);
    EXPECT_EQ(cam->put_Gamma(10), E_INVALIDARG);  // the range before the pipeline
    EXPECT_EQ(cam->put_Chrome(1), E_UNEXPECTED);
    EXPECT_EQ(cam->get_HFlip(&v), E_UNEXPECTED);
    EXPECT_EQ(cam->put_VFlip(1), E_UNEXPECTED);
    EXPECT_EQ(cam->put_Negative(1), E_UNEXPECTED);
    EXPECT_EQ(cam->put_TempTint(6503, 1000), E_FAIL);
    EXPECT_EQ(cam->put_TempTint(1999, 1000), E_INVALIDARG);
    EXPECT_EQ(cam->get_TempTint(&v, nullptr), E_UNEXPECTED);
    EXPECT_EQ(cam->put_PipelineMode(4), E_UNEXPECTED);
    EXPECT_EQ(cam->get_PipelineMode(&v), S_OK);
    EXPECT_EQ(v, 0);
}

TEST(ColorSettings, TemperatureAndTintOnlyInTheirModeAndStoredAtOnce)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_TRUE(c.store->bTempTint);
    const struct {
        int temperature;
        int tint;
        HRESULT result;
    } cases[] = {
        {6503, 1000, S_OK},          {2000, 200, S_OK},         {15000, 2500, S_OK},        {1999, 1000, E_INVALIDARG},
        {15001, 1000, E_INVALIDARG}, {6503, 199, E_INVALIDARG}, {6503, 2501, E_INVALIDARG}, {5000, 1500, S_OK},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << t.temperature << ", " << t.tint);
        EXPECT_EQ(c->put_TempTint(t.temperature, t.tint), t.result);
    }
    // Written at once, without a flush.
    EXPECT_EQ(c.store->get_int("WhiteBalanceTemp", 0, 0, 20000), 5000);
    EXPECT_EQ(c.store->get_int("WhiteBalanceTint", 0, 0, 20000), 1500);
    int temperature = 0, tint = 0;
    EXPECT_EQ(c->get_TempTint(&temperature, &tint), S_OK);
    EXPECT_EQ(temperature, 5000);
    EXPECT_EQ(tint, 1500);
    EXPECT_EQ(c->get_TempTint(nullptr, &tint), S_OK);
    EXPECT_EQ(c->get_TempTint(nullptr, nullptr), E_POINTER);

    // In RGB-gain mode the temperature/tint pair is not offered.
    c.store->bTempTint = false;
    EXPECT_EQ(c->put_TempTint(6503, 1000), E_NOTIMPL);
    EXPECT_EQ(c->get_TempTint(&temperature, &tint), E_NOTIMPL);
}

TEST(ColorSettings, FlagsAndModeReachTheSettingsBlock)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    const struct {
        const char* name;
        Put put;
        Get get;
        const char* key;
        int stored;  // the store value after a put of 1
    } flags[] = {
        {"HFlip", &BaseImpl::put_HFlip, &BaseImpl::get_HFlip, "MirrorDirection", 1},
        {"VFlip", &BaseImpl::put_VFlip, &BaseImpl::get_VFlip, "MirrorDirection", 3},  // both bits now
        {"Negative", &BaseImpl::put_Negative, &BaseImpl::get_Negative, "Negative", 1},
        {"Chrome", &BaseImpl::put_Chrome, &BaseImpl::get_Chrome, "MonochromeEnable", 1},
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(f.name);
        int on = -1;
        EXPECT_EQ((c.cam->*f.get)(&on), S_OK);
        EXPECT_EQ(on, 0);
        EXPECT_EQ((c.cam->*f.put)(7), S_OK);  // any nonzero value is on
        EXPECT_EQ((c.cam->*f.get)(&on), S_OK);
        EXPECT_EQ(on, 1);
        c.pl().FlushCfg();
        EXPECT_EQ(c.store->get_int(f.key, -1, 0, 255), f.stored);
        EXPECT_EQ((c.cam->*f.get)(nullptr), E_POINTER);
    }
    // Clearing one mirror bit keeps the other.
    EXPECT_EQ(c->put_HFlip(0), S_OK);
    int on = -1;
    EXPECT_EQ(c->get_VFlip(&on), S_OK);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(c->get_HFlip(&on), S_OK);
    EXPECT_EQ(on, 0);

    int mode = -1;
    EXPECT_EQ(c->put_PipelineMode(4), S_OK);
    EXPECT_EQ(c->get_PipelineMode(&mode), S_OK);
    EXPECT_EQ(mode, 4);
    EXPECT_EQ(c->put_PipelineMode(0x100), S_OK);  // the mode is a byte
    EXPECT_EQ(c->get_PipelineMode(&mode), S_OK);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(c->get_PipelineMode(nullptr), E_POINTER);
}

// The grey output of a colour camera has equal channels in every pixel; switching it raises the
// colour/grey notification and calls the client's callback.
TEST(ColorSettings, GreyOutputOfAColorCamera)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    c.device->setScene(sim::SceneKind::Sky);  // has a colour test region
    ASSERT_EQ(c->SetRes(kSmallRes), S_OK);
    ASSERT_EQ(c->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(c->put_ExpoTime(100000), S_OK);
    ASSERT_EQ(c.start(), S_OK);
    int calls = 0;  // the start of a pull-mode stream drops callbacks set before it
    ASSERT_EQ(c->put_ChromeCallback([](void* ctx) { ++*static_cast<int*>(ctx); }, &calls), S_OK);

    auto coloredPixels = [&] {
        std::size_t n = 0;
        for (std::uint32_t y = 0; y < kSmallH; ++y) {
            const std::uint8_t* row = &c.frame[std::size_t(y) * kSmallRow];
            for (std::uint32_t x = 0; x < kSmallW; ++x) {
                const std::uint8_t* p = row + 3 * x;
                n += (p[0] != p[1] || p[1] != p[2]) ? 1 : 0;
            }
        }
        return n;
    };
    ASSERT_EQ(c.pull(), S_OK);
    EXPECT_GT(coloredPixels(), 1000u);
    ASSERT_EQ(c->put_Chrome(1), S_OK);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(c.pull(), S_OK);
    ASSERT_EQ(c.pull(), S_OK);  // a frame processed after the switch
    EXPECT_EQ(coloredPixels(), 0u);
    c->stop();
}

// A histogram request is served by the next processed frame only, or by every frame with the
// every-frame mode; the luminance histogram is a distribution.
TEST(Histogram, OneShotAndEveryFrameRequests)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    struct Record {
        int calls = 0;
        double lumaSum = 0;
    } rec;
    auto fn = [](const float* luma, const float*, const float*, const float*, void* ctx) {
        auto* r = static_cast<Record*>(ctx);
        ++r->calls;
        r->lumaSum = 0;
        for (int i = 0; i < 256; ++i) {
            r->lumaSum += luma[i];
        }
    };
    EXPECT_EQ(c->GetHistogram(fn, &rec), E_UNEXPECTED);  // not started
    ASSERT_EQ(c->SetRes(kSmallRes), S_OK);
    ASSERT_EQ(c.start(), S_OK);
    ASSERT_EQ(c->GetHistogram(fn, &rec), S_OK);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(c.pull(), S_OK);
    }
    EXPECT_EQ(rec.calls, 1);
    EXPECT_NEAR(rec.lumaSum, 1.0, 1e-3);
    ASSERT_EQ(c->GetHistogramEx(fn, &rec, 3), S_OK);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(c.pull(), S_OK);
    }
    EXPECT_EQ(rec.calls, 4);
    c->stop();
    EXPECT_EQ(c->GetHistogramEx(fn, &rec, 1), E_UNEXPECTED);
}

TEST(Vignetting, AmountAndMidPointAreClampedAndTheirStepsComeBack)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    const struct {
        bool amount;
        double put;
        double inForce;
    } cases[] = {
        {true, 12.5, 12.5}, {true, 150.0, 100.0}, {true, -100.5, -100.0},
        {false, 0.1, 0.1},  {false, 0.5, 0.25},   {false, -0.1, 0.0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << (t.amount ? "amount " : "mid point ") << t.put);
        EXPECT_EQ(t.amount ? c->put_VignetAmount(t.put) : c->put_VignetMidPoint(t.put), S_OK);
        double v = -1;
        EXPECT_EQ(t.amount ? c->get_VignetAmount(&v) : c->get_VignetMidPoint(&v), S_OK);
        EXPECT_DOUBLE_EQ(v, t.inForce);
    }
    int steps = -1;
    EXPECT_EQ(c->put_VignetMidPoint(0.5), S_OK);
    EXPECT_EQ(c->get_VignetMidPointInt(&steps), S_OK);
    EXPECT_EQ(steps, 100);
    // A NaN is refused; the value in force stays.
    EXPECT_EQ(c->put_VignetAmount(std::nan("")), E_INVALIDARG);
    double v = 0;
    EXPECT_EQ(c->get_VignetAmount(&v), S_OK);
    EXPECT_DOUBLE_EQ(v, -100.0);

    // Every step of the sliders reads back as set.
    for (int a = -100; a <= 100; ++a) {
        ASSERT_EQ(c->put_VignetAmountInt(a), S_OK);
        ASSERT_EQ(c->get_VignetAmountInt(&steps), S_OK);
        EXPECT_EQ(steps, a);
    }
    for (int m = 0; m <= 100; ++m) {
        ASSERT_EQ(c->put_VignetMidPointInt(m), S_OK);
        ASSERT_EQ(c->get_VignetMidPointInt(&steps), S_OK);
        EXPECT_EQ(steps, m);
    }
    EXPECT_EQ(c->put_VignetMidPointInt(50), S_OK);  // half the range, not an integer division
    EXPECT_EQ(c->get_VignetMidPoint(&v), S_OK);
    EXPECT_DOUBLE_EQ(v, 0.125);
    EXPECT_EQ(c->get_VignetAmountInt(nullptr), S_OK);
    EXPECT_EQ(c->get_VignetAmount(nullptr), E_POINTER);
}

TEST(Vignetting, AnswersWithoutPipeline)
{
    const ModelEntryInfo model = makeModel(0);
    CameraHolder cam(&model);
    double v = -1;
    EXPECT_EQ(cam->get_VignetAmount(&v), E_UNEXPECTED);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(cam->get_VignetMidPoint(&v), E_UNEXPECTED);
    EXPECT_EQ(v, 0.125);
    int steps = -1;
    EXPECT_EQ(cam->get_VignetMidPointInt(&steps), E_UNEXPECTED);
    EXPECT_EQ(steps, -1);  // nothing written on failure
    EXPECT_EQ(cam->put_VignetAmount(1.0), E_UNEXPECTED);
    EXPECT_EQ(cam->put_VignetMidPointInt(10), E_UNEXPECTED);
    EXPECT_EQ(cam->get_VignetEnable(&steps), E_UNEXPECTED);
}

// The caller's linear table applies to the raw samples while the pipeline mode asks for it, and
// a null table detaches it again.
TEST(UserTables, LinearTableAppliesAndDetaches)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c->SetRes(kSmallRes), S_OK);
    ASSERT_EQ(c->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(c->put_ExpoTime(200000), S_OK);
    ASSERT_EQ(c.start(), S_OK);
    auto mean = [&] {
        double sum = 0;
        for (std::uint32_t y = 0; y < kSmallH; ++y) {
            for (std::uint32_t x = 0; x < kSmallW * 3; ++x) {
                sum += c.frame[std::size_t(y) * kSmallRow + x];
            }
        }
        return sum / (double(kSmallW) * 3 * kSmallH);
    };
    ASSERT_EQ(c.pull(), S_OK);
    const double lit = mean();
    ASSERT_GT(lit, 20.0);

    static const std::uint8_t black8[256] = {};
    static const std::uint16_t black16[65536] = {};
    EXPECT_EQ(c->put_LinearLut(black8, black16), S_OK);
    ASSERT_EQ(c->put_PipelineMode(4), S_OK);
    ASSERT_EQ(c.pull(), S_OK);
    EXPECT_LT(mean(), 1.0);

    EXPECT_EQ(c->put_LinearLut(nullptr, nullptr), S_OK);
    ASSERT_EQ(c.pull(), S_OK);
    EXPECT_NEAR(mean(), lit, 0.1 * lit);
    c->stop();
}

}  // namespace
}  // namespace halvec::test
