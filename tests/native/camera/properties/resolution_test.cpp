// The resolution, size, format and speed queries of the camera instance: the resolution search,
// the sizes per resolution against the model table, resolution changes while stopped and
// started, the final size after ROI, binning and rotation, the still resolutions and the model's
// format capabilities.

#include <gtest/gtest.h>

#include "property_camera.h"

namespace halvec::test {
namespace {

// The VorkelAC model's three modes as its table lists them: size, binning ratio, nominal rate.
struct ModeRow {
    int width;
    int height;
    int ratio;
    HRESULT frameRate;
};
constexpr ModeRow kVorkelAModes[] = {{6224, 4168, 1, 14}, {3104, 2084, 2, 37}, {2064, 1386, 3, 110}};
constexpr float kVorkelAPixelUm = 3.76f;

TEST(ResolutionQueries, SizesRatiosPixelPitchAndRatesFollowTheModelTable)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c->get_ResCount(), 3);
    for (std::uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const ModeRow& m = kVorkelAModes[i];
        int w = 0, h = 0, num = 0, den = 0;
        float px = 0, py = 0;
        EXPECT_EQ(c->get_ResSize(i, &w, &h), S_OK);
        EXPECT_EQ(w, m.width);
        EXPECT_EQ(h, m.height);
        EXPECT_EQ(c->get_ResRatio(i, &num, &den), S_OK);
        EXPECT_EQ(num, m.ratio);
        EXPECT_EQ(den, 1);
        EXPECT_EQ(c->get_PixelSize(i, &px, &py), S_OK);
        EXPECT_FLOAT_EQ(px, kVorkelAPixelUm * m.ratio);
        EXPECT_FLOAT_EQ(py, kVorkelAPixelUm * m.ratio);
        EXPECT_EQ(c->get_ResFrameRate(i), m.frameRate);
    }
    // Each pointer is optional; an index past the list is refused before any pointer is looked at.
    int w = 0;
    float px = 0;
    EXPECT_EQ(c->get_ResSize(1, &w, nullptr), S_OK);
    EXPECT_EQ(w, 3104);
    EXPECT_EQ(c->get_ResSize(3, &w, &w), E_INVALIDARG);
    EXPECT_EQ(c->get_ResRatio(3, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(c->get_PixelSize(3, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(c->get_PixelSize(0, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(c->get_PixelSize(1, nullptr, &px), S_OK);
    EXPECT_FLOAT_EQ(px, 7.52f);
    // An index past the list reports the first resolution's rate.
    EXPECT_EQ(c->get_ResFrameRate(99), 14);
    EXPECT_EQ(c->get_MaxBitDepth(), 16);
    EXPECT_EQ(c->get_Mono(), S_FALSE);
}

TEST(ResolutionQueries, SizeSearchTakesTheFirstMatchAndZeroAsAnySide)
{
    const struct {
        int width;
        int height;
        HRESULT result;
        std::uint32_t index;  // in force afterwards
    } cases[] = {
        {3104, 0, S_OK, 1},
        {0, 1386, S_OK, 2},
        {6224, 4168, S_OK, 0},
        {0, 0, E_INVALIDARG, 0},        // both sides any: nothing
        {3104, 1386, E_INVALIDARG, 0},  // sides of two different modes
        {100, 0, E_INVALIDARG, 0},
    };
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << t.width << " x " << t.height);
        ASSERT_EQ(c->SetRes(0), S_OK);
        EXPECT_EQ(c->put_Size(t.width, t.height), t.result);
        std::uint32_t index = 9;
        EXPECT_EQ(c->get_Res(&index), S_OK);
        EXPECT_EQ(index, t.index);
        int w = 0, h = 0;
        EXPECT_EQ(c->get_Size(&w, &h), S_OK);
        EXPECT_EQ(w, kVorkelAModes[t.index].width);
        EXPECT_EQ(h, kVorkelAModes[t.index].height);
    }
    EXPECT_EQ(c->get_Res(nullptr), E_POINTER);
    EXPECT_EQ(c->SetRes(3), E_INVALIDARG);
}

// A resolution change clears the ROI, brings back the one saved for the new resolution, and
// leaves everything alone when the index is already in force.
TEST(ResolutionQueries, ChangeWhileStoppedClearsAndRestoresTheRoi)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c->SetRes(1), S_OK);
    ASSERT_EQ(c->put_Roi(100, 200, 640, 480), S_OK);
    int w = 0, h = 0;
    ASSERT_EQ(c->get_FinalSize(&w, &h), S_OK);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);

    EXPECT_EQ(c->SetRes(1), S_OK);  // in force: the ROI stays
    ASSERT_EQ(c->get_FinalSize(&w, &h), S_OK);
    EXPECT_EQ(w, 640);

    ASSERT_EQ(c->SetRes(2), S_OK);  // no ROI saved for mode 2: the full frame
    ASSERT_EQ(c->get_FinalSize(&w, &h), S_OK);
    EXPECT_EQ(w, 2064);
    EXPECT_EQ(h, 1386);

    ASSERT_EQ(c->SetRes(1), S_OK);  // mode 1's ROI comes back from the store
    std::uint32_t x = 0, y = 0, rw = 0, rh = 0;
    ASSERT_EQ(c->get_Roi(&x, &y, &rw, &rh), S_OK);
    EXPECT_EQ(x, 100u);
    EXPECT_EQ(y, 200u);
    EXPECT_EQ(rw, 640u);
    EXPECT_EQ(rh, 480u);
}

TEST(ResolutionQueries, ChangeWhileStartedIsRefusedAndTheStreamKeepsItsSize)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c->SetRes(kSmallRes), S_OK);
    ASSERT_EQ(c.start(), S_OK);
    EXPECT_EQ(c->SetRes(1), E_UNEXPECTED);
    EXPECT_EQ(c->put_Size(6224, 4168), E_UNEXPECTED);
    EXPECT_EQ(c->SetRes(kSmallRes), E_UNEXPECTED);  // the state is tested before "in force"
    std::uint32_t index = 0;
    ASSERT_EQ(c->get_Res(&index), S_OK);
    EXPECT_EQ(index, kSmallRes);
    EXPECT_EQ(c.pull(), S_OK);  // frames of the small size still fit
    c->stop();
    EXPECT_EQ(c->SetRes(1), S_OK);
}

// Final size: the ROI (or the resolution), divided by the binning factor, rounded down to even,
// swapped by a quarter turn.
TEST(ResolutionQueries, FinalSizeAfterBinningAndRotation)
{
    ModelEntryInfo model = makeModel(MF_ROI);
    model.previewCount = 1;
    model.res[0] = {2064, 1386};
    CameraHolder cam(&model);
    const struct {
        std::uint8_t binMode;
        bool rotated;
        bool roi;  // 200 x 100 at (0, 0)
        int width;
        int height;
    } cases[] = {
        {1, false, false, 2064, 1386},  {3, false, false, 688, 462},
        {3, true, false, 462, 688},     {4, false, false, 516, 346},  // 346.5 down to 346
        {5, false, false, 412, 276},                                  // 412.8 and 277.2 down to even
        {0x83, false, false, 688, 462},                               // the mode nibble is not the factor
        {3, false, true, 66, 32},                                     // 66.7 and 33.3 down to even
        {0, false, false, 2064, 1386},                                // never a division by zero
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << "bin 0x" << std::hex << int(t.binMode) << " rot " << t.rotated);
        cam->binMode = t.binMode;
        cam->rotated90 = t.rotated;
        ASSERT_TRUE(SUCCEEDED(cam->put_Roi(0, 0, t.roi ? 200 : 0, t.roi ? 100 : 0)));
        int w = 0, h = 0;
        EXPECT_EQ(cam->get_FinalSize(&w, &h), S_OK);
        EXPECT_EQ(w, t.width);
        EXPECT_EQ(h, t.height);
    }
    int w = 0;
    EXPECT_EQ(cam->get_FinalSize(&w, nullptr), E_POINTER);
    EXPECT_EQ(cam->get_FinalSize(nullptr, &w), E_POINTER);
}

TEST(StillResolutions, IndexSearchAndSizes)
{
    const ModelEntryInfo model = makeModel(0);  // 64 x 48 and 32 x 24, both still resolutions
    CameraHolder cam(&model);
    EXPECT_EQ(cam->put_StillRes(2), E_INVALIDARG);
    EXPECT_EQ(cam->put_StillSize(32, 24), S_OK);
    std::uint32_t index = 9;
    EXPECT_EQ(cam->get_StillRes(&index), S_OK);
    EXPECT_EQ(index, 1u);
    int w = 0, h = 0;
    EXPECT_EQ(cam->get_StillSize(&w, &h), S_OK);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 24);
    EXPECT_EQ(cam->put_StillSize(0, 0), E_INVALIDARG);
    EXPECT_EQ(cam->put_StillSize(64, 0), S_OK);
    EXPECT_EQ(cam->get_StillRes(&index), S_OK);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(cam->get_StillRes(nullptr), E_POINTER);
    // A negative index stays out of the table.
    EXPECT_EQ(cam->get_StillResSize(-1, &w, &h), E_INVALIDARG);
    EXPECT_EQ(cam->get_StillResSize(2, &w, &h), E_INVALIDARG);
    EXPECT_EQ(cam->get_StillResSize(1, &w, nullptr), S_OK);
    EXPECT_EQ(w, 32);

    // A model without still resolutions: the count is tested before the pointer.
    ModelEntryInfo none = makeModel(0);
    none.stillCount = 0;
    CameraHolder noStill(&none);
    EXPECT_EQ(noStill->get_StillRes(nullptr), E_INVALIDARG);
    EXPECT_EQ(noStill->put_StillSize(64, 48), E_INVALIDARG);
    EXPECT_EQ(noStill->get_StillSize(&w, &h), E_INVALIDARG);
}

TEST(FormatCapabilities, MonoAndDeepestBitDepthFromTheFlags)
{
    const struct {
        std::uint64_t flags;
        HRESULT mono;
        HRESULT maxDepth;
    } cases[] = {
        {0, S_FALSE, 8},         {MF_MONO, S_OK, 8},
        {MF_RAW10, S_FALSE, 10}, {MF_RAW12, S_FALSE, 12},
        {MF_FMT10, S_FALSE, 12}, {MF_RAW14 | MF_MONO, S_OK, 14},
        {MF_RAW16, S_FALSE, 16}, {MF_RAW12 | MF_RAW16, S_FALSE, 12},  // the first of the list answers
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << t.flags);
        const ModelEntryInfo model = makeModel(t.flags);
        CameraHolder cam(&model);
        EXPECT_EQ(cam->get_Mono(), t.mono);
        EXPECT_EQ(cam->get_MaxBitDepth(), t.maxDepth);
        std::uint64_t flags = 0;
        EXPECT_EQ(cam->get_ModelFlags(&flags), S_OK);
        EXPECT_EQ(flags, t.flags);
        EXPECT_EQ(cam->get_ModelFlags(nullptr), E_POINTER);
    }
}

TEST(FormatCapabilities, BitDepthAndFourCCOfThePixelFormatInForce)
{
    const ModelEntryInfo color = makeModel(MF_ROI | MF_RAW12);
    CameraHolder cam(&color);
    cam->bayerOrder = 1;  // RGGB
    const struct {
        std::uint8_t format;
        int wide;
        std::uint32_t fourcc;
        std::uint32_t bits;
    } cases[] = {
        {0, 0, 0x42474752, 8},                                                   // "RGGB"
        {2, 1, 0x42474752, 12}, {4, 1, 0x42474752, 16}, {5, 0, 0x31313459, 12},  // "Y411"
        {9, 0, 0, 8},           {10, 1, 0, 12},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(int(t.format));
        cam->pixelFormat = t.format;
        int wide = -1;
        EXPECT_EQ(cam->get_BitDepth(&wide), S_OK);
        EXPECT_EQ(wide, t.wide);
        if (t.fourcc == 0) {
            continue;
        }
        std::uint32_t fourcc = 0, bits = 0;
        EXPECT_EQ(cam->get_FourCC(&fourcc, &bits), S_OK);
        EXPECT_EQ(fourcc, t.fourcc);
        EXPECT_EQ(bits, t.bits);
    }
    EXPECT_EQ(cam->get_BitDepth(nullptr), E_POINTER);
    // Bayer raw without a Bayer order has no FourCC.
    cam->pixelFormat = 0;
    cam->bayerOrder = 4;
    std::uint32_t bits = 0;
    EXPECT_EQ(cam->get_FourCC(nullptr, &bits), E_UNEXPECTED);
    // A monochrome model's raw frames are "YYYY"; each pointer is optional.
    const ModelEntryInfo mono = makeModel(MF_MONO);
    CameraHolder monoCam(&mono);
    std::uint32_t fourcc = 0;
    EXPECT_EQ(monoCam->get_FourCC(&fourcc, nullptr), S_OK);
    EXPECT_EQ(fourcc, 0x59595959u);
    // A resolution whose sensor size differs from the delivered one has no raw FourCC.
    const ModelRes table[] = {{64, 48, 0, 1, 1}, {32, 24, 0, 1, 1}};
    const ModelRes sensor[] = {{64, 48, 0, 1, 1}, {40, 24, 0, 1, 1}};
    ModelEntryInfo scaled = makeModel(MF_MONO);
    scaled.resTable = table;
    scaled.sensorResTable = sensor;
    CameraHolder scaledCam(&scaled);
    EXPECT_EQ(scaledCam->get_FourCC(&fourcc, nullptr), S_OK);
    ASSERT_EQ(scaledCam->SetRes(1), S_OK);
    EXPECT_EQ(scaledCam->get_FourCC(&fourcc, nullptr), E_NOTIMPL);
}

TEST(SpeedLevel, LimitedToTheMaximumAndStoredAtOnce)
{
    ModelCamera c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c->get_MaxFrameRateLevel(), 2);
    const struct {
        int level;
        std::uint16_t inForce;
    } cases[] = {{1, 1}, {0, 0}, {2, 2}, {7, 2}, {-1, 2}, {0x10001, 1}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.level);
        c.pl().preciseByUser = 1;
        EXPECT_EQ(c->put_FrameRateLevel(t.level), S_OK);
        EXPECT_EQ(c.pl().preciseByUser, 0);  // the speed level rules the frame rate again
        std::uint16_t level = 9;
        EXPECT_EQ(c->get_FrameRateLevel(&level), S_OK);
        EXPECT_EQ(level, t.inForce);
        EXPECT_EQ(c.store->get_ushort("FrameRate", 9, 0, 100), t.inForce);
    }
    EXPECT_EQ(c->get_FrameRateLevel(nullptr), E_POINTER);

    // Without speed levels: refused, and the getter's state test comes before its pointer test.
    ModelEntryInfo model = makeModel(0);
    model.maxSpeed = 0;
    CameraHolder cam(&model);
    EXPECT_EQ(cam->put_FrameRateLevel(1), E_NOTIMPL);
    EXPECT_EQ(cam->get_FrameRateLevel(nullptr), E_UNEXPECTED);
}

TEST(SkipMode, OnlyOnModelsWithSkipAndStoredAtOnce)
{
    const ModelEntryInfo without = makeModel(0);
    CameraHolder plain(&without);
    EXPECT_EQ(plain->put_Skip(1), E_NOTIMPL);
    EXPECT_EQ(plain->get_Skip(nullptr), E_NOTIMPL);  // before the pointer

    const ModelEntryInfo with = makeModel(MF_SKIP);
    CameraHolder cam(&with);
    int on = -1;
    EXPECT_EQ(cam->get_Skip(&on), S_OK);
    EXPECT_EQ(on, 1);  // skipping is the controller's start value on such a model
    const struct {
        int put;
        int inForce;  // the value is kept as given, a change judged as a boolean
    } cases[] = {{0, 0}, {5, 5}, {1, 5}, {0, 0}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.put);
        EXPECT_EQ(cam->put_Skip(t.put), S_OK);
        EXPECT_EQ(cam->get_Skip(&on), S_OK);
        EXPECT_EQ(on, t.inForce);
        EXPECT_EQ(cam->pCfg->get_int("Skip", -1, -10, 10), t.inForce);
    }
    EXPECT_EQ(cam->get_Skip(nullptr), E_POINTER);
}

}  // namespace
}  // namespace halvec::test
