#pragma once
// A simulated VorkelAC camera opened through the model table, with its controller, for the
// controller suites.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "models/builtin_models.h"
#include "models/vorkel_a_impl.h"
#include "runtime/implcfg.h"
#include "sim/boards/vorkel_a_boards.h"
#include "sim/scene_renderer.h"
#include "sim/sim_registry.h"

namespace halvec {

// How long a pull may take before the test gives up (frames come every ~30 ms).
inline constexpr auto kPullBudget = std::chrono::seconds(10);
// Mode 2 of the VorkelA boards: small enough for quick frames.
inline constexpr std::uint32_t kRes = 2;
inline constexpr std::uint32_t kW = 2064;
inline constexpr std::uint32_t kH = 1386;
inline constexpr std::uint32_t kRow = (kW * 3 + 3) / 4 * 4;  // RGB24 rows padded to 4 bytes

struct Camera {
    // openParams: the store's backing (an INI file keeps settings from one open to the next);
    // empty for a store kept in memory.
    explicit Camera(sim::SceneKind scene, bool raw = false, const std::u16string& openParams = u"")
    {
        BuiltinModels::ensureRegistered();
        const ModelRow* row = BuiltinModels::findRow("VorkelAC");
        entry = ModelTable::findByPid(row->pid);
        device = sim::SimRegistry::attach(sim::vorkelABoardProfile(sim::VorkelABoard::First, entry->info.pids[0], false,
                                                                   true),
                                          5);
        device->setNoise(false);
        device->setScene(scene);
        path = sim::SimRegistry::pathOf(*device);
        std::unique_ptr<Implcfg> store = openParams.empty()
                                             ? Implcfg::inMemory(entry->info.name)
                                             : std::make_unique<Implcfg>(entry->info.name, openParams.c_str());
        store->bRaw = raw;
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
    // A byte of the sensor's paged register space.
    std::uint8_t sensor(std::uint8_t reg) const { return device->registers().sensorPage(0, reg); }

    const ModelEntry* entry = nullptr;
    std::shared_ptr<sim::SimDevice> device;
    std::u16string path;
    BaseImpl* cam = nullptr;
};

}  // namespace halvec
