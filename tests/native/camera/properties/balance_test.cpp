// White and black balance, the colour matrix, the level range, the measuring rectangles and the
// vignetting switch through the camera instance.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "property_camera.h"

namespace halvec::test {
namespace {

// Pixels of the last frame whose red and blue samples differ by more than `tolerance`.
std::size_t redBlueDiffer(const ModelCamera& c, int tolerance)
{
    std::size_t n = 0;
    for (std::uint32_t y = 0; y < kSmallH; ++y) {
        // Rows lie kSmallRow bytes apart, and a pixel is three bytes with the two compared samples
        // at offsets 0 and 2. The absolute difference makes the result the same for either channel
        // order.
        const std::uint8_t* row = &c.frame[std::size_t(y) * kSmallRow];
        for (std::uint32_t x = 0; x < kSmallW; ++x) {
            n += std::abs(int(row[3 * x]) - int(row[3 * x + 2])) > tolerance ? 1 : 0;
        }
    }
    return n;
}

// A started VorkelAC in the small mode with a fixed exposure on the sky scene.
void startSky(ModelCamera& c)
{
    // The exposure is fixed before the start so that frames pulled before and after a setting
    // change can be compared. ASSERT_EQ leaves with a bare return, so this helper must stay void.
    c.device->setScene(sim::SceneKind::Sky);
    ASSERT_EQ(c->SetRes(kSmallRes), S_OK);
    ASSERT_EQ(c->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(c->put_ExpoTime(100000), S_OK);
    ASSERT_EQ(c.start(), S_OK);
}

TEST(WhiteBalance, GainsAreLimitedStoredAtOnceAndOnlyInTheirMode)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    // One value above the limit, one inside and one below, so 200 must come back as 127, 0 as 0
    // and -200 as -127. Out-of-range gains are limited here, not refused.
    int gains[3] = {200, 0, -200};
    EXPECT_EQ(c->put_WhiteBalanceGain(gains), E_NOTIMPL);  // temperature/tint mode
    EXPECT_EQ(c->get_WhiteBalanceGain(gains), E_NOTIMPL);
    // The mode is switched through the store's flag on an open camera, and the very next call has
    // to follow it.
    c.store->bTempTint = false;
    EXPECT_EQ(c->put_WhiteBalanceGain(gains), S_OK);
    // Nonzero start values make a getter that writes nothing fail, even for the middle gain, whose
    // expected value is 0.
    int read[3] = {9, 9, 9};
    EXPECT_EQ(c->get_WhiteBalanceGain(read), S_OK);
    EXPECT_EQ(read[0], 127);
    EXPECT_EQ(read[1], 0);
    EXPECT_EQ(read[2], -127);
    // No flush or stop comes before this read, so the put itself must have written the store. The
    // bounds of 1000 are wider than the gain limit, so they don't produce the 127 themselves.
    EXPECT_EQ(c.store->get_int("WBGainR", 0, -1000, 1000), 127);
    EXPECT_EQ(c.store->get_int("WBGainB", 0, -1000, 1000), -127);
    EXPECT_EQ(c->put_WhiteBalanceGain(nullptr), E_POINTER);
    EXPECT_EQ(c->get_WhiteBalanceGain(nullptr), E_POINTER);

    ModelCamera mono("VorkelAM");
    ASSERT_NE(mono.cam, nullptr);
    EXPECT_EQ(mono->put_WhiteBalanceGain(nullptr), E_NOTIMPL);  // before the pointer
    EXPECT_EQ(mono->get_WhiteBalanceGain(nullptr), E_NOTIMPL);
}

TEST(BlackBalance, OffsetLimitsPerPixelFormatAndTheMonochromeRule)
{
    // Without a pipeline the checks still run first: a value within the limit ends at the
    // missing pipeline.
    const struct {
        // The limit follows the pixel format's depth: 256 at 8 bits, 1024 at 10, 4096 at 12 and
        // 16384 at 14. At 16 bits even 65535 passes. A monochrome model also needs three equal
        // offsets, so 10, 10, 11 fails on the mismatch and 300, 300, 300 on the limit.
        std::uint64_t flags;
        std::uint8_t format;
        std::uint16_t offsets[3];
        // E_INVALIDARG means a check refused the offsets. E_UNEXPECTED means they passed and the
        // call got as far as needing the pipeline.
        HRESULT result;
    } cases[] = {
        {MF_RAW12, 0, {256, 256, 256}, E_UNEXPECTED},  // 8-bit format: 256 at most
        {MF_RAW12, 0, {0, 257, 0}, E_INVALIDARG},     {MF_RAW10, 1, {1024, 0, 0}, E_UNEXPECTED},
        {MF_RAW10, 1, {1025, 0, 0}, E_INVALIDARG},    {MF_RAW12, 2, {0, 0, 4097}, E_INVALIDARG},
        {MF_FMT10, 10, {4096, 0, 0}, E_UNEXPECTED},   {MF_FMT10, 10, {4097, 0, 0}, E_INVALIDARG},
        {MF_RAW14, 3, {16385, 0, 0}, E_INVALIDARG},   {MF_RAW16, 4, {65535, 65535, 65535}, E_UNEXPECTED},
        {MF_MONO, 0, {10, 10, 11}, E_INVALIDARG},     {MF_MONO, 0, {300, 300, 300}, E_INVALIDARG},
        {MF_MONO, 0, {10, 10, 10}, E_UNEXPECTED},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << t.flags << " format " << std::dec << int(t.format)
                                        << " " << t.offsets[0] << ", " << t.offsets[1] << ", " << t.offsets[2]);
        const ModelEntryInfo model = makeModel(t.flags);
        CameraHolder cam(&model);
        // The format is set straight on the instance, so each row picks its depth without changing
        // a resolution or starting a stream.
        cam->pixelFormat = t.format;
        std::uint16_t offsets[3] = {t.offsets[0], t.offsets[1], t.offsets[2]};
        EXPECT_EQ(cam->put_BlackBalance(offsets), t.result);
    }

    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    // Three different offsets would reveal swapped channels, and they show that a colour model
    // takes unequal values where a monochrome one refuses them.
    std::uint16_t offsets[3] = {256, 12, 34};
    EXPECT_EQ(c->put_BlackBalance(offsets), S_OK);
    std::uint16_t read[3] = {};
    EXPECT_EQ(c->get_BlackBalance(read), S_OK);
    EXPECT_EQ(read[0], 256);
    EXPECT_EQ(read[1], 12);
    EXPECT_EQ(read[2], 34);
    EXPECT_EQ(c->put_BlackBalance(nullptr), E_POINTER);
}

TEST(OneShotBalance, RefusedWhileStoppedInTheWrongModeAndOnMonochrome)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    auto tempTint = [](int, int, void*) {};
    auto gains = [](const int*, void*) {};
    auto offsets = [](const std::uint16_t*, void*) {};
    // AwbInit doesn't fit the current mode either, yet it answers E_UNEXPECTED here and E_NOTIMPL
    // once started, so the test for a running stream comes before the mode test.
    EXPECT_EQ(c->AwbOnce(tempTint, nullptr), E_UNEXPECTED);
    EXPECT_EQ(c->AwbInit(gains, nullptr), E_UNEXPECTED);
    EXPECT_EQ(c->AbbOnce(offsets, nullptr), E_UNEXPECTED);
    ASSERT_EQ(c->SetRes(kSmallRes), S_OK);
    ASSERT_EQ(c.start(), S_OK);
    EXPECT_EQ(c->AwbInit(gains, nullptr), E_NOTIMPL);  // temperature/tint mode
    c.store->bTempTint = false;
    EXPECT_EQ(c->AwbOnce(tempTint, nullptr), E_NOTIMPL);
    c->stop();

    ModelCamera mono("VorkelAM");
    ASSERT_NE(mono.cam, nullptr);
    // This camera was never started, so E_NOTIMPL instead of E_UNEXPECTED shows that the model is
    // tested before the running stream.
    EXPECT_EQ(mono->AwbOnce(tempTint, nullptr), E_NOTIMPL);
    EXPECT_EQ(mono->AbbOnce(offsets, nullptr), E_NOTIMPL);
}

// A one-shot white balance answers once, with a temperature and tint in their ranges; a refused
// call in between leaves the waiting callback in place.
TEST(OneShotBalance, AnswersOnceAndARefusedCallKeepsTheWaitingCallback)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    startSky(c);
    // Separate records tell which request was answered: a refused call that replaced the waiting
    // callback would count in the second one.
    struct Record {
        int calls = 0;
        int temperature = 0;
        int tint = 0;
    } first, second;
    auto fn = [](int temperature, int tint, void* ctx) {
        auto* r = static_cast<Record*>(ctx);
        ++r->calls;
        r->temperature = temperature;
        r->tint = tint;
    };
    ASSERT_EQ(c->AwbOnce(fn, &first), S_OK);
    // Leaving the temperature/tint mode is what gets the second call refused while the stream
    // runs. The mode is restored before any frame is pulled, so the first request can still be
    // served.
    c.store->bTempTint = false;
    EXPECT_EQ(c->AwbOnce(fn, &second), E_NOTIMPL);
    c.store->bTempTint = true;
    // Several frames are pulled so that a callback which wrongly stayed registered would be
    // counted more than once.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(c.pull(), S_OK);
    }
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
    EXPECT_GE(first.temperature, 2000);
    EXPECT_LE(first.temperature, 15000);
    EXPECT_GE(first.tint, 200);
    EXPECT_LE(first.tint, 2500);

    struct Offsets {
        int calls = 0;
    } abb;
    // The black balance request is accepted while the camera is in temperature/tint mode; it
    // doesn't depend on the white balance mode.
    ASSERT_EQ(c->AbbOnce([](const std::uint16_t*, void* ctx) { ++static_cast<Offsets*>(ctx)->calls; }, &abb), S_OK);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(c.pull(), S_OK);
    }
    EXPECT_EQ(abb.calls, 1);
    c->stop();
}

TEST(ColorMatrix, RefusesBadMatricesAndMixesTheChannels)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    const double nanRow[9] = {1, 0, 0, 0, std::nan(""), 0, 0, 0, 1};
    // All values are finite, but the middle row sums to 0.5 - 0.5 + 0 = 0, which is enough for a
    // refusal. The other two rows sum to 1.
    const double zeroRow[9] = {1, 0, 0, 0.5, -0.5, 0, 0, 0, 1};
    EXPECT_EQ(c->put_ColorMatrix(nanRow), E_INVALIDARG);
    EXPECT_EQ(c->put_ColorMatrix(zeroRow), E_INVALIDARG);
    EXPECT_EQ(c->put_ColorMatrix(nullptr), E_POINTER);
    startSky(c);
    ASSERT_EQ(c.pull(), S_OK);
    // This is the control for the check after the matrix: if the scene had no coloured pixels,
    // equal red and blue would prove nothing.
    EXPECT_GT(redBlueDiffer(c, 2), 1000u);
    // Red and blue both become their mean: every pixel then has equal red and blue.
    const double mix[9] = {0.5, 0, 0.5, 0, 1, 0, 0.5, 0, 0.5};
    EXPECT_EQ(c->put_ColorMatrix(mix), S_OK);
    ASSERT_EQ(c.pull(), S_OK);
    // A few pixels may still differ by more than two levels, but they must be fewer than one in a
    // thousand.
    EXPECT_LT(redBlueDiffer(c, 2), kSmallW * kSmallH / 1000);
    c->stop();

    ModelCamera mono("VorkelAM");
    ASSERT_NE(mono.cam, nullptr);
    EXPECT_EQ(mono->put_ColorMatrix(nullptr), E_NOTIMPL);
    EXPECT_EQ(mono->put_BaseWBGain(nullptr), E_NOTIMPL);
    const std::uint16_t unity[3] = {256, 256, 256};
    EXPECT_EQ(c->put_BaseWBGain(unity), S_OK);
    EXPECT_EQ(c->put_BaseWBGain(nullptr), E_POINTER);
}

TEST(LevelRange, LowBytesAlignmentAndAnswers)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    // Just the low byte of a level counts: 0x110 becomes 0x10 and 0x1F0 becomes 0xF0, while 200
    // fits in a byte and stays.
    std::uint16_t low[4] = {0x110, 0x120, 0x130, 0x140};
    std::uint16_t high[4] = {0x1F0, 200, 210, 220};
    EXPECT_EQ(c->put_LevelRange(low, high), S_OK);
    std::uint16_t lo[4] = {}, hi[4] = {};
    EXPECT_EQ(c->get_LevelRange(lo, hi), S_OK);
    const std::uint16_t expectLow[4] = {0x10, 0x20, 0x30, 0x40};
    const std::uint16_t expectHigh[4] = {0xF0, 200, 210, 220};
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(lo[ch], expectLow[ch]) << ch;
        EXPECT_EQ(hi[ch], expectHigh[ch]) << ch;
    }
    EXPECT_EQ(c->put_LevelRange(low, nullptr), E_POINTER);
    EXPECT_EQ(c->get_LevelRange(nullptr, hi), E_POINTER);

    // The rectangle's left edge and width are multiples of the camera's alignment (4).
    const struct {
        FerruxRect roi;
        bool refused;
    } rects[] = {
        {{6, 0, 14, 8}, true},
        {{4, 0, 10, 8}, true},
        {{4, 0, 12, 8}, false},
    };
    for (const auto& r : rects) {
        SCOPED_TRACE(r.roi.left);
        const HRESULT hr = c->put_LevelRangeV2(0, &r.roi, low, high);
        // Just E_INVALIDARG is compared, so the aligned rectangle may end in another result
        // without failing the test.
        EXPECT_EQ(hr == E_INVALIDARG, r.refused);
    }
    // Without the camera's own level range the mode and rectangle read as zeros.
    std::uint16_t mode = 7;
    FerruxRect roi{1, 2, 3, 4};
    EXPECT_EQ(c->get_LevelRangeV2(&mode, &roi, lo, hi), S_OK);
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(roi.isEmpty());
    EXPECT_EQ(lo[0], 0x10);
    // Here every output may be null, unlike in get_LevelRange, which answers E_POINTER for a
    // missing array.
    EXPECT_EQ(c->get_LevelRangeV2(nullptr, nullptr, nullptr, nullptr), S_OK);

    EXPECT_EQ(c->LevelRangeAuto(), E_UNEXPECTED);
    ASSERT_EQ(c->SetRes(kSmallRes), S_OK);
    ASSERT_EQ(c.start(), S_OK);
    ASSERT_EQ(c.pull(), S_OK);
    EXPECT_EQ(c->LevelRangeAuto(), S_OK);
    c->stop();
}

TEST(MeasuringRects, ValidationAndEdgesReadBackWithinOnePixel)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    // The resolution comes first because the rectangles are checked against its size. The product
    // 6224 * 1e7 is about 6.2e10, while 32 bits end near 4.3e9.
    ASSERT_EQ(c->SetRes(0), S_OK);  // 6224 x 4168: edges far beyond 32-bit products with 1e7
    using PutRect = HRESULT (BaseImpl::*)(const FerruxRect*);
    using GetRect = HRESULT (BaseImpl::*)(FerruxRect*);
    const struct {
        const char* name;
        PutRect put;
        GetRect get;
    } rects[] = {
        {"AE", &BaseImpl::put_AERect, &BaseImpl::get_AERect},
        {"AWB", &BaseImpl::put_AWBRect, &BaseImpl::get_AWBRect},
        {"ABB", &BaseImpl::put_ABBRect, &BaseImpl::get_ABBRect},
    };
    // Right and bottom are exclusive: 6224 and 4168 are accepted below, and one more is refused.
    const FerruxRect refused[] = {
        {100, 100, 100, 200},  // right = left
        {100, 300, 200, 299},  // bottom above top
        {-2, 0, 10, 10},       // left of the image
        {0, 0, 6225, 10},      // past the right edge
        {0, 0, 10, 4169},      // past the bottom
    };
    const FerruxRect edges[] = {{101, 51, 999, 777}, {0, 0, 6224, 4168}, {6001, 4001, 6223, 4167}};
    for (const auto& r : rects) {
        SCOPED_TRACE(r.name);
        for (const auto& bad : refused) {
            EXPECT_TRUE(FAILED((c.cam->*r.put)(&bad))) << bad.left << ", " << bad.top;
        }
        EXPECT_TRUE(FAILED((c.cam->*r.put)(nullptr)));
        for (const auto& e : edges) {
            ASSERT_EQ((c.cam->*r.put)(&e), S_OK);
            FerruxRect got{};
            ASSERT_EQ((c.cam->*r.get)(&got), S_OK);
            const std::int32_t put[4] = {e.left, e.top, e.right, e.bottom};
            const std::int32_t read[4] = {got.left, got.top, got.right, got.bottom};
            for (int k = 0; k < 4; ++k) {
                // The loss may go one way: an edge put as 101 may read back as 101 or 100, but not
                // as 102.
                EXPECT_TRUE(read[k] == put[k] || read[k] == put[k] - 1) << k << ": " << read[k] << " for " << put[k];
            }
        }
        EXPECT_EQ((c.cam->*r.get)(nullptr), E_POINTER);
    }
    // The common rectangle sets all three and reads back as the white-balance one.
    const FerruxRect common{400, 300, 800, 600};
    ASSERT_EQ(c->put_AutoRect(&common), S_OK);
    FerruxRect ae{}, awb{}, autoRect{};
    ASSERT_EQ(c->get_AERect(&ae), S_OK);
    ASSERT_EQ(c->get_AWBRect(&awb), S_OK);
    ASSERT_EQ(c->get_AutoRect(&autoRect), S_OK);
    // These compare exactly, since the same input must lose the same amount in each rectangle.
    // Against the original 400 and 600 one pixel of difference is allowed.
    EXPECT_EQ(ae, awb);
    EXPECT_EQ(autoRect, awb);
    EXPECT_NEAR(awb.left, 400, 1);
    EXPECT_NEAR(awb.bottom, 600, 1);

    ModelCamera mono("VorkelAM");
    ASSERT_NE(mono.cam, nullptr);
    FerruxRect r{};
    EXPECT_EQ(mono->put_AWBRect(&common), E_NOTIMPL);
    EXPECT_EQ(mono->get_ABBRect(nullptr), E_NOTIMPL);
    EXPECT_EQ(mono->put_AERect(&common), S_OK);
    // The common rectangle can still be read on a monochrome model, although the white balance one
    // can't be set there.
    EXPECT_EQ(mono->get_AutoRect(&r), S_OK);
}

// Vignetting correction brightens the simulated lens's dark corners once it is switched on.
TEST(Vignetting, SwitchedOnItLiftsTheCorners)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    c.device->setVignetting(true);
    ASSERT_EQ(c->SetRes(kSmallRes), S_OK);
    ASSERT_EQ(c->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(c->put_ExpoTime(100000), S_OK);
    // The amount is set while the correction is off, and the check below expects it to stay off
    // until put_VignetEnable.
    ASSERT_EQ(c->put_VignetAmount(0.5), S_OK);
    ASSERT_EQ(c.start(), S_OK);
    auto cornerMean = [&] {
        double sum = 0;
        // The top left 100 x 100 pixels with three samples each make the 30,000 values of the
        // divisor.
        for (std::uint32_t y = 0; y < 100; ++y) {
            for (std::uint32_t x = 0; x < 100 * 3; ++x) {
                sum += c.frame[std::size_t(y) * kSmallRow + x];
            }
        }
        return sum / (100.0 * 300.0);
    };
    ASSERT_EQ(c.pull(), S_OK);
    const double before = cornerMean();
    int on = -1;
    EXPECT_EQ(c->get_VignetEnable(&on), S_OK);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(c->put_VignetEnable(1), S_OK);
    EXPECT_EQ(c->get_VignetEnable(&on), S_OK);
    EXPECT_EQ(on, 1);
    ASSERT_EQ(c.pull(), S_OK);
    // With the exposure fixed, the switch is the one setting changed between the two frames. The
    // corner must gain over 5 percent, so a mean of 40 has to rise above 42.
    EXPECT_GT(cornerMean(), before * 1.05);
    c->stop();
}

}  // namespace
}  // namespace halvec::test
