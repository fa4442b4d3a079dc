#pragma once
// A camera instance on a simulated device, opened the way a client opens it: enumerated, then
// OpenInternal with the listed id. Raw delivery (the image pipeline is not bound in these suites)
// in the 2064 x 1386 mode, whose frames come about every 10 ms on the simulator's clock.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/base_impl.h"
#include "camera/pl_base_face.h"
#include "camera/device_enum.h"
#include "camera_face/ferrux_types.h"
#include "models/builtin_models.h"
#include "runtime/implcfg.h"
#include "sim/sim_registry.h"
#include "transport/icam.h"

namespace halvec::test {

// Product ids of the simulated boards used here: two models of one display name.
inline constexpr std::uint16_t kPidColor = 0x12B7;    // "ZK-710C", first board
inline constexpr std::uint16_t kPidColorV4 = 0x13DA;  // "ZK-710C", V4 board
// The small mode: 2064 x 1386.
inline constexpr std::uint32_t kSmallRes = 2;
inline constexpr std::uint32_t kSmallW = 2064;
inline constexpr std::uint32_t kSmallH = 1386;
inline constexpr std::uint32_t kRawBytes = 1;  // the default 8-bit readout
// Electrons per second of the flat field: 18000 e (90 % of the well) at the frame's centre in the
// default 10 ms exposure, about half of that in the corners, so the auto exposure, already at its
// shortest exposure and lowest gain, keeps the exposure the frames were rendered with.
inline constexpr double kFlatFlux = 1.8e6;
// Upper bound for anything a test waits for (frames come every ~10 ms).
inline constexpr auto kWait = std::chrono::seconds(10);

inline bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds budget = kWait)
{
    const auto end = std::chrono::steady_clock::now() + budget;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Events raised to the callback, from whatever thread.
struct EventLog {
    std::mutex lock;
    std::vector<std::uint32_t> codes;

    std::size_t count(std::uint32_t code)
    {
        std::lock_guard g(lock);
        std::size_t n = 0;
        for (auto c : codes) {
            n += c == code ? 1 : 0;
        }
        return n;
    }
    static void onEvent(std::uint32_t code, void* ctx)
    {
        auto* log = static_cast<EventLog*>(ctx);
        std::lock_guard g(log->lock);
        log->codes.push_back(code);
    }
};

// The id the enumeration lists for a device (its interface path without the class suffix).
inline std::u16string listedId(const sim::SimDevice& device)
{
    const std::u16string path = sim::SimRegistry::pathOf(device);
    EnumEntry list[kEnumListSize];
    const std::uint32_t n = EnumDevices(list);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (path == list[i].id) {
            return list[i].id;
        }
    }
    return {};
}

class SimCamera {
public:
    explicit SimCamera(std::uint16_t pid = kPidColor, std::uint64_t seed = 11)
    {
        BuiltinModels::ensureRegistered();
        device = sim::SimRegistry::attach(pid, seed);
        // A noise-free flat field with vignetting and the device's hot pixels: every pixel has a
        // value of its own position, so a misplaced crop shows.
        device->setNoise(false);
        device->setScene(sim::SceneKind::Flat);
        device->setVignetting(true);
        device->setFlatFlux(kFlatFlux);
        id = listedId(*device);
        EXPECT_FALSE(id.empty());
        cam = OpenInternal(id);
        if (cam != nullptr) {
            cam->pCfg->bRaw = true;
            cam->previewRes = kSmallRes;
            keepSensorAtAmbient(cam);
        }
    }
    ~SimCamera()
    {
        if (cam != nullptr) {
            cam->close();
        }
        sim::SimRegistry::detach(device);
    }
    SimCamera(const SimCamera&) = delete;
    SimCamera& operator=(const SimCamera&) = delete;

    BaseImpl* operator->() const { return cam; }

    // The sensor's temperature sets its dark current, a level step every half degree. With the
    // cooler or the heater on (the start sends what the controller holds) it drifts between a
    // frame's rendering and the comparison, and a frame that waited in the queue under load would
    // be held against a later temperature: every opened instance keeps it at ambient.
    static void keepSensorAtAmbient(BaseImpl* opened)
    {
        opened->pPlBase->PlbPutTec(0);
        opened->pPlBase->PlbPutHeat(0);
    }

    // Pull mode: no data callback, events to the log.
    HRESULT startPull(EventLog& log)
    {
        return cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &EventLog::onEvent, &log, nullptr, 0,
                          0);
    }
    // The filter's way: no callback at all, frames through pullax.
    HRESULT startFilter()
    {
        return cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    }
    // One raw frame through the pull interface, waiting for it.
    HRESULT pullRaw(std::vector<std::uint8_t>& buf, FrameInfoV3& info, std::chrono::milliseconds budget = kWait)
    {
        HRESULT hr = E_PENDING;
        waitFor(
            [&] {
                hr = cam->pullimageV3(buf.data(), 0, 0, &info);
                return hr != E_PENDING;
            },
            budget);
        return hr;
    }
    // One raw frame the filter's way; S_FALSE (nothing yet) is retried.
    HRESULT pullFilter(std::vector<std::uint8_t>& buf, std::uint64_t* ts = nullptr)
    {
        HRESULT hr = S_FALSE;
        const auto end = std::chrono::steady_clock::now() + kWait;
        while (hr == S_FALSE && std::chrono::steady_clock::now() < end) {
            hr = cam->pullax(buf.data(), static_cast<std::uint32_t>(buf.size()), nullptr, ts);
        }
        return hr;
    }

    std::shared_ptr<sim::SimDevice> device;
    std::u16string id;
    BaseImpl* cam = nullptr;
};

}  // namespace halvec::test
