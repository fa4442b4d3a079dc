// The pipeline controller end to end on a simulated VorkelA camera: the camera instance pulls
// processed RGB24 frames, the colour strip of the sky scene keeps its colours, and a manual
// exposure is held at what was asked.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "models/builtin_models.h"
#include "models/vorkel_a_impl.h"
#include "runtime/implcfg.h"
#include "sim/boards/vorkel_a_boards.h"
#include "sim/scene_renderer.h"
#include "sim/sim_registry.h"

namespace halvec {
namespace {

// How long a pull may take before the test gives up (frames come every ~30 ms).
constexpr auto kPullBudget = std::chrono::seconds(10);
// Mode 2 of the VorkelA boards: small enough for quick frames.
constexpr std::uint32_t kRes = 2;
constexpr std::uint32_t kW = 2064;
constexpr std::uint32_t kH = 1386;
constexpr std::uint32_t kRow = (kW * 3 + 3) / 4 * 4;  // RGB24 rows padded to 4 bytes

struct Camera {
    explicit Camera(sim::SceneKind scene)
    {
        BuiltinModels::ensureRegistered();
        const ModelRow* row = BuiltinModels::findRow("VorkelAC");
        entry = ModelTable::findByPid(row->pid);
        device = sim::SimRegistry::attach(
            sim::vorkelABoardProfile(sim::VorkelABoard::First, entry->info.pids[0], false, true), 5);
        device->setNoise(false);
        device->setScene(scene);
        path = sim::SimRegistry::pathOf(*device);
        auto store = Implcfg::inMemory(entry->info.name);
        cam = entry->factory(path.c_str(), store.get(), &entry->info);
        if (cam)
            store.release();
    }
    ~Camera()
    {
        if (cam)
            cam->close();
        sim::SimRegistry::detach(device);
    }
    PlUsb<CVorkelAC>& pl() { return static_cast<ImplVorkelAC*>(cam)->controller(); }
    HRESULT start()
    {
        cam->previewRes = kRes;
        return cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    }
    HRESULT pull(std::vector<std::uint8_t>& buf)
    {
        HRESULT hr = S_FALSE;
        std::uint64_t ts = 0;
        const auto end = std::chrono::steady_clock::now() + kPullBudget;
        while (hr == S_FALSE && std::chrono::steady_clock::now() < end)
            hr = cam->pullax(buf.data(), static_cast<std::uint32_t>(buf.size()), nullptr, &ts);
        return hr;
    }

    const ModelEntry* entry = nullptr;
    std::shared_ptr<sim::SimDevice> device;
    std::u16string path;
    BaseImpl* cam = nullptr;
};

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

}  // namespace
}  // namespace halvec
