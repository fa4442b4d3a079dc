// A VorkelA camera built by its model factory on a simulated board: one object that is camera
// instance, transport and controller. It opens, streams raw frames through the instance's grab
// thread, stops and closes; the sanitizer builds check that each part is destroyed once.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "models/builtin_models.h"
#include "models/vorkel_a_impl.h"
#include "runtime/implcfg.h"
#include "sim/boards/vorkel_a_boards.h"
#include "sim/sim_registry.h"

namespace halvec {
namespace {

// How long a pull may take before the test gives up (frames come every ~30 ms).
constexpr auto kPullBudget = std::chrono::seconds(10);

struct Camera {
    Camera(const char* key, bool usb2, std::function<void(sim::SimDevice&)> tune = {})
    {
        BuiltinModels::ensureRegistered();
        const ModelRow* row = BuiltinModels::findRow(key);
        entry = ModelTable::findByPid(static_cast<std::uint16_t>(row->pid + (usb2 ? 1 : 0)));
        const bool v4 = std::string(key).ends_with("V4");
        device = sim::SimRegistry::attach(sim::vorkelABoardProfile(v4 ? sim::VorkelABoard::V4
                                                                      : sim::VorkelABoard::First,
                                                                   entry->info.pids[0],
                                                                   (entry->info.flags & MF_MONO) != 0, !usb2),
                                          5);
        device->setNoise(false);
        if (tune)
            tune(*device);
        path = sim::SimRegistry::pathOf(*device);
        auto store = Implcfg::inMemory(entry->info.name);
        store->bRaw = true;  // deliver the raw frame: the image pipeline is not bound here
        cam = entry->factory(path.c_str(), store.get(), &entry->info);
        if (cam)
            store.release();  // the camera owns it now
    }
    ~Camera()
    {
        if (cam)
            cam->close();
        sim::SimRegistry::detach(device);
    }
    const ModelEntry* entry = nullptr;
    std::shared_ptr<sim::SimDevice> device;
    std::u16string path;
    BaseImpl* cam = nullptr;
};

HRESULT pull(BaseImpl* cam, std::vector<std::uint8_t>& buf, std::uint64_t* ts)
{
    HRESULT hr = S_FALSE;
    const auto end = std::chrono::steady_clock::now() + kPullBudget;
    while (hr == S_FALSE && std::chrono::steady_clock::now() < end)
        hr = cam->pullax(buf.data(), static_cast<std::uint32_t>(buf.size()), nullptr, ts);
    return hr;
}

TEST(VorkelACamera, FactoryOpensStreamsAndCloses)
{
    for (const char* key : {"VorkelAC", "VorkelACV4"}) {
        SCOPED_TRACE(key);
        Camera c(key, false);
        ASSERT_NE(c.cam, nullptr);
        EXPECT_EQ(c.cam->pCam->HrOpen.load(), S_OK);
        EXPECT_EQ(c.cam->get_ModelInfo(), &c.entry->info);
        c.cam->previewRes = 2;  // 2064 x 1386 keeps the frames small
        ASSERT_EQ(c.cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0),
                  S_OK);
        std::vector<std::uint8_t> buf(2064 * 1386 * 2);
        std::uint64_t last = 0;
        for (int i = 0; i < 3; ++i) {
            std::uint64_t ts = 0;
            ASSERT_EQ(pull(c.cam, buf, &ts), S_OK);
            if (i > 0) {
                EXPECT_GT(ts, last);
            }
            last = ts;
        }
        c.cam->stop();
        const auto rejected = sim::vorkelABoardRejections(std::string(key).ends_with("V4") ? sim::VorkelABoard::V4
                                                                                           : sim::VorkelABoard::First,
                                                          c.device->requestLog());
        EXPECT_TRUE(rejected.empty()) << (rejected.empty() ? "" : rejected.front());
    }
}

TEST(VorkelACamera, FailedOpenStaysTheOpenResultAndStartFails)
{
    Camera c("VorkelAM", true, [](sim::SimDevice& d) { d.setReadyDelayMs(sim::SimDevice::kNever); });
    ASSERT_NE(c.cam, nullptr);
    EXPECT_EQ(c.cam->pCam->HrOpen.load(), kHrDeviceGone);
    EXPECT_EQ(c.cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0),
              kHrDeviceGone);
}

// An ROI on the bottom edge of the 1386-row mode: the camera's window ends at the last row
// instead of two rows past it, and frames keep arriving.
TEST(VorkelACamera, RoiAtTheBottomEdgeOfModeTwo)
{
    Camera c("VorkelAC", false);
    ASSERT_NE(c.cam, nullptr);
    c.cam->previewRes = 2;
    ASSERT_EQ(c.cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0),
              S_OK);
    std::vector<std::uint8_t> buf(2064 * 1386 * 2);
    std::uint64_t ts = 0;
    ASSERT_EQ(pull(c.cam, buf, &ts), S_OK);
    // Bottom-up images: rows 0..29 of the image are the sensor's last 30 rows.
    ASSERT_EQ(c.cam->put_Roi(0, 0, 200, 30), S_OK);
    const auto end = std::chrono::steady_clock::now() + kPullBudget;
    while (c.device->reg(0xA400) != 34 && std::chrono::steady_clock::now() < end)
        ASSERT_EQ(pull(c.cam, buf, &ts), S_OK);
    // The window {0, 1352, 208, 1386}: 52 x 4 columns, 34 rows; then ROI frames stream.
    EXPECT_EQ(c.device->reg(0xA200), 52);
    EXPECT_EQ(c.device->reg(0xA400), 34);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(pull(c.cam, buf, &ts), S_OK);
    EXPECT_EQ(c.device->currentFrameSettings().pixelBytes, 208u * 34u);
    c.cam->stop();
}

// The controller's construction settings and the framework's small slots.
TEST(VorkelACamera, ControllerSettingsAndSlots)
{
    for (const char* key : {"VorkelAC", "VorkelAMV4"}) {
        SCOPED_TRACE(key);
        const bool v4 = std::string(key).ends_with("V4");
        Camera c(key, false);
        ASSERT_NE(c.cam, nullptr);
        auto check = [&](auto& impl) {
            auto& pl = impl.controller();
            EXPECT_EQ(pl.tecVoltMax, 61);
            EXPECT_EQ(pl.heat.load(), v4 ? 2 : 4);
            EXPECT_EQ(pl.blackLevel, 256);  // 16-bit raw: 1 << (16 - 8)
            EXPECT_EQ(pl.expoMin.load(), 100u);
            EXPECT_EQ(pl.expoMax(), 3600000000u);
            EXPECT_EQ(pl.expoTime(), 10000u);
            EXPECT_EQ(pl.videoModeTime, 10000u);
            EXPECT_EQ(pl.triggerModeTime, 5000000u);
            EXPECT_EQ(pl.aeMaxGain, 500);
            EXPECT_EQ(pl.aeMaxTime, 350000u);
            EXPECT_EQ(pl.bayerOrder.load(), v4 ? 4 : 1);
            EXPECT_EQ(pl.PlbGetTecVoltRange(), 0x003D003Du);
            int a = 0, b = 0, t = 0;
            pl.PlbGetTriggerTiming(&a, &b, &t);
            EXPECT_EQ(a, 102);
            EXPECT_EQ(b, 4000);
            EXPECT_EQ(t, 8000);
            PresetRecord r;
            std::memset(&r, 0, sizeof r);
            r.setFlagWord(0xFFFFFFFF);
            pl.PlbFillDefaultPreset(&r);
            EXPECT_EQ(r.triggerModeTime, 5000000u);
            EXPECT_EQ(r.videoModeTime, 10000u);
            EXPECT_EQ(r.flagWord(), 0xFFF0FFFFu);  // 8-bit format in bits 16-19, the rest kept
            EXPECT_EQ(r.blackLevel, 1);
            EXPECT_EQ(r.heaterLevel, v4 ? 2 : 4);
            // Wide readout only with a wide pixel format.
            EXPECT_FALSE(pl.PlbUsesPipeline16());
            pl.pixelFormat = 4;
            EXPECT_TRUE(pl.PlbUsesPipeline16());
            pl.pixelFormat = 0;
        };
        if (v4)
            check(*static_cast<ImplVorkelAMV4*>(c.cam));
        else
            check(*static_cast<ImplVorkelAC*>(c.cam));
    }
}

}  // namespace
}  // namespace halvec
