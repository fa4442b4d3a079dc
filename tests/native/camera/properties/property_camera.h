#pragma once
// Two cameras for the property slots. ModelCamera: a built-in model on a simulated device, opened
// the way the model's factory opens it, with the real pipeline controller, so settings reach the
// simulated sensor's registers. The small test camera of the instance suites (no pipeline, a
// model record of our own flags) serves the checks that depend only on the model's record.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../test_camera.h"
#include "camera/base_impl.h"
#include "camera/pl_base_face.h"
#include "models/builtin_models.h"
#include "runtime/implcfg.h"
#include "sim/boards/vorkel_a_boards.h"
#include "sim/scene_renderer.h"
#include "sim/sim_registry.h"

namespace halvec::test {

// The VorkelA models' small mode, 2064 x 1386, whose frames come quickly.
inline constexpr std::uint32_t kSmallRes = 2;
inline constexpr std::uint32_t kSmallW = 2064;
inline constexpr std::uint32_t kSmallH = 1386;
inline constexpr std::uint32_t kSmallRow = (kSmallW * 3 + 3) / 4 * 4;  // RGB24 rows padded to 4 bytes
// Longest a pull may take before a test gives up.
inline constexpr auto kPullBudget = std::chrono::seconds(10);

class ModelCamera {
public:
    // prepare: fills the fresh store before the camera opens on it.
    explicit ModelCamera(const char* key = "VorkelAC", const std::function<void(Implcfg&)>& prepare = {})
    {
        BuiltinModels::ensureRegistered();
        entry = ModelTable::findByPid(BuiltinModels::findRow(key)->pid);
        const bool mono = (entry->info.flags & MF_MONO) != 0;
        device = sim::SimRegistry::attach(sim::vorkelABoardProfile(sim::VorkelABoard::First, entry->info.pids[0], mono,
                                                                   true),
                                          7);
        device->setNoise(false);
        device->setScene(sim::SceneKind::Flat);
        path = sim::SimRegistry::pathOf(*device);
        auto owned = Implcfg::inMemory(entry->info.name);
        store = owned.get();
        if (prepare) {
            prepare(*store);
        }
        cam = entry->factory(path.c_str(), owned.get(), &entry->info);
        if (cam != nullptr) {
            owned.release();
        }
    }
    ~ModelCamera()
    {
        if (cam != nullptr) {
            cam->close();
        }
        sim::SimRegistry::detach(device);
    }
    ModelCamera(const ModelCamera&) = delete;
    ModelCamera& operator=(const ModelCamera&) = delete;

    BaseImpl* operator->() const { return cam; }
    PlBase& pl() const { return *cam->pPlBase; }

    // The filter's way: no callbacks, frames through pullax.
    HRESULT start()
    {
        return cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    }
    HRESULT pull()
    {
        frame.resize(std::size_t(kSmallRow) * kSmallH);
        HRESULT hr = S_FALSE;
        std::uint64_t ts = 0;
        const auto end = std::chrono::steady_clock::now() + kPullBudget;
        while (hr == S_FALSE && std::chrono::steady_clock::now() < end) {
            hr = cam->pullax(frame.data(), static_cast<std::uint32_t>(frame.size()), nullptr, &ts);
        }
        return hr;
    }

    const ModelEntry* entry = nullptr;
    std::shared_ptr<sim::SimDevice> device;
    std::u16string path;
    Implcfg* store = nullptr;  // owned by the camera
    BaseImpl* cam = nullptr;
    std::vector<std::uint8_t> frame;
};

}  // namespace halvec::test
