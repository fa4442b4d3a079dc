// The camera instance in the Windows build: the enumeration lists the simulated cameras of
// HALVEC_SIM (set by the test's environment: "12b7,13da") and no platform device, and one of
// them opens by its listed id and streams raw frames.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "camera/base_impl.h"
#include "camera/device_enum.h"
#include "models/builtin_models.h"
#include "runtime/implcfg.h"
#include "sim/sim_registry.h"
#include "transport/icam.h"

namespace halvec {
namespace {

// The 2064 x 1386 mode of the simulated boards, 8-bit raw samples.
constexpr std::uint32_t kSmallRes = 2;
constexpr std::uint32_t kSmallW = 2064;
constexpr std::uint32_t kSmallH = 1386;
// Upper bound for a pull (frames come about every 10 ms).
constexpr auto kPullBudget = std::chrono::seconds(10);

TEST(WinEnumeration, ListsTheSimulatedCamerasAndNoPlatformDevice)
{
    ASSERT_NE(std::getenv("HALVEC_SIM"), nullptr);
    BuiltinModels::ensureRegistered();
    EnumEntry list[kEnumListSize];
    const std::uint32_t n = EnumDevices(list);
    const std::vector<std::u16string> paths = sim::SimRegistry::devicePaths();
    ASSERT_EQ(paths.size(), 2u);
    ASSERT_EQ(n, 2u);
    // Both boards carry one display name: numbered in list order.
    const char16_t* names[] = {u"ZK-710C #1", u"ZK-710C #2"};
    const char* keys[] = {"VorkelAC", "VorkelACV4"};
    for (std::uint32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::u16string(list[i].id), paths[i]);
        EXPECT_EQ(std::u16string(list[i].name), names[i]);
        ASSERT_NE(list[i].model, nullptr);
        EXPECT_STREQ(static_cast<const ModelEntryInfo*>(list[i].model)->key, keys[i]);
    }
    // A second enumeration attaches nothing more.
    EXPECT_EQ(EnumDevices(nullptr), 2u);
}

TEST(WinOpen, ListedCameraStreamsRawFrames)
{
    BuiltinModels::ensureRegistered();
    EnumEntry list[kEnumListSize];
    ASSERT_GE(EnumDevices(list), 1u);
    BaseImpl* cam = OpenInternal(list[0].id);
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(cam->pCam->HrOpen.load(), S_OK);
    cam->pCfg->bRaw = true;
    cam->previewRes = kSmallRes;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0),
                  S_OK);
        std::vector<std::uint8_t> buf(static_cast<std::size_t>(kSmallW) * kSmallH);
        std::uint64_t last = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint64_t ts = 0;
            HRESULT hr = S_FALSE;
            const auto end = std::chrono::steady_clock::now() + kPullBudget;
            while (hr == S_FALSE && std::chrono::steady_clock::now() < end) {
                hr = cam->pullax(buf.data(), static_cast<std::uint32_t>(buf.size()), nullptr, &ts);
            }
            ASSERT_EQ(hr, S_OK);
            EXPECT_GT(ts, last);
            last = ts;
        }
        cam->stop();
    }
    auto device = sim::SimRegistry::find(list[0].id);
    ASSERT_NE(device, nullptr);
    EXPECT_GE(device->framesSent(), 8u);
    cam->close();
    EXPECT_FALSE(device->handleOpen());
}

}  // namespace
}  // namespace halvec
