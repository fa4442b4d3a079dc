// The camera's own level range on a mono model that has one: read from behind the frame's
// pixels, kept in the pipeline (the camera applies it), announced, and stored once, on the second
// frame after an automatic request.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "camera_face/ferrux_types.h"
#include "pipeline/pipeline.h"
#include "controller/pl_base.h"
#include "runtime/implcfg.h"
#include "scripted_controller.h"

namespace halvec {
namespace {

constexpr std::uint32_t kW = 64;
constexpr std::uint32_t kH = 48;
// Where the camera puts its range behind the pixel data: low, high, and the valid bit.
constexpr std::size_t kLowAt = 2112;
constexpr std::size_t kHighAt = 2120;
constexpr std::size_t kValidAt = 2129;

std::vector<std::uint8_t> frameWithRange(std::uint8_t low, std::uint8_t high, bool valid)
{
    std::vector<std::uint8_t> f(std::size_t(kW) * kH + 4096, 50);
    f[kW * kH + kLowAt] = low;
    f[kW * kH + kHighAt] = high;
    f[kW * kH + kValidAt] = valid ? 1 : 0;
    return f;
}

TEST(ControllerLevelRange, CameraRangeTakenFromTheFrameAndStoredOnce)
{
    const ModelEntryInfo model = test::scriptedModel(MF_SENSOR0 | MF_RAW8 | MF_MONO | MF_LEVELRANGE, kW, kH);
    auto store = Implcfg::inMemory(u"ScriptedCam");
    test::ScriptedController pl(&model, store.get(), BAYER_NONE);
    pl.PlbLoadCfg(0);
    ASSERT_NE(pl.pipe8, nullptr);
    std::vector<std::uint32_t> events;
    pl.onEvent = [&](std::uint32_t e) { events.push_back(e); };
    ASSERT_EQ(pl.SetLevelRangeV2(1, nullptr, nullptr, nullptr), S_OK);  // automatic, once
    std::vector<std::uint8_t> out(std::size_t(kW) * kH * 4);
    const auto levels = [&] {
        const PlSettings& s = pl.pipe8->settings;
        return std::vector<int>{s.LevelRangeLow[0], s.LevelRangeLow[3], s.LevelRangeHigh[0], s.LevelRangeHigh[3]};
    };
    constexpr std::int32_t kAbsent = -7;

    auto first = frameWithRange(20, 200, true);
    pl.PlbProcessFrame8(first.data(), out.data(), nullptr, 1, false);
    EXPECT_EQ(levels(), (std::vector<int>{20, 20, 200, 200}));
    EXPECT_EQ(std::count(events.begin(), events.end(), EV_LEVELRANGE_CHANGED), 1);
    EXPECT_EQ(store->read_int("LevelRangeLow", kAbsent), kAbsent);  // not on the first frame

    auto second = frameWithRange(20, 200, true);
    pl.PlbProcessFrame8(second.data(), out.data(), nullptr, 1, false);
    EXPECT_EQ(store->read_int("LevelRangeLow", kAbsent), 0x14141414);
    EXPECT_EQ(static_cast<std::uint32_t>(store->read_int("LevelRangeHigh", kAbsent)), 0xC8C8C8C8u);
    EXPECT_EQ(store->get_ushort("LevelRange", 9, 0, 0xFFFF), 0);

    // Later frames change the pipeline's range but store nothing more; an inverted range opens
    // to 0..255; a frame without the valid bit changes nothing.
    auto third = frameWithRange(90, 30, true);
    pl.PlbProcessFrame8(third.data(), out.data(), nullptr, 1, false);
    EXPECT_EQ(levels(), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(store->read_int("LevelRangeLow", kAbsent), 0x14141414);
    auto invalid = frameWithRange(5, 6, false);
    pl.PlbProcessFrame8(invalid.data(), out.data(), nullptr, 1, false);
    EXPECT_EQ(levels(), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(std::count(events.begin(), events.end(), EV_LEVELRANGE_CHANGED), 3);

    // The next start hands the stored range to the pipeline (and to the camera, once it runs).
    test::ScriptedController next(&model, store.get(), BAYER_NONE);
    next.PlbLoadCfg(0);
    next.InitPipeLineStep2();
    EXPECT_EQ(next.levelRangeMode.load(), 0);
    const PlSettings& s = next.pipe8->settings;
    EXPECT_EQ(s.LevelRangeLow[2], 20);
    EXPECT_EQ(s.LevelRangeHigh[2], 200);
}

}  // namespace
}  // namespace halvec
