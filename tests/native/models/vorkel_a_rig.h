#pragma once
// A VorkelA model class on its simulated board: the table entry of the model, a device of the
// board's profile, the model object on the device's path with a plain controller, and the
// protocol's sleeps on a virtual clock.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "models/builtin_models.h"
#include "models/c_vorkel_a.h"
#include "models/model_control.h"
#include "os/tick.h"
#include "runtime/implcfg.h"
#include "sim/boards/vorkel_a_boards.h"
#include "sim/sim_registry.h"
#include "transport/transport_clock.h"

namespace halvec::test {

// Sleeps of the protocol pass at once and move the tick count, so budgets still run out; every
// sleep is recorded. Rigs that live at the same time share one virtual clock: the first installs
// it, the last removes it.
class VirtualSleeps {
public:
    VirtualSleeps()
    {
        State& s = state();
        std::lock_guard lock(s.lock);
        if (s.users++ == 0) {
            s.sleeps.clear();
            transport_clock::setSleeper([&s](std::uint32_t ms) {
                s.now += ms;
                std::lock_guard inner(s.lock);
                s.sleeps.push_back(ms);
            });
            os::setTickSource([&s] { return s.now.load(); });
        }
    }
    ~VirtualSleeps()
    {
        State& s = state();
        std::lock_guard lock(s.lock);
        if (--s.users == 0) {
            transport_clock::setSleeper({});
            os::setTickSource({});
        }
    }
    VirtualSleeps(const VirtualSleeps&) = delete;
    VirtualSleeps& operator=(const VirtualSleeps&) = delete;

    std::uint32_t now() const { return state().now.load(); }
    std::vector<std::uint32_t> taken() const
    {
        std::lock_guard lock(state().lock);
        return state().sleeps;
    }
    void clear()
    {
        std::lock_guard lock(state().lock);
        state().sleeps.clear();
    }

private:
    struct State {
        std::mutex lock;
        int users = 0;
        std::atomic<std::uint32_t> now{1000};
        std::vector<std::uint32_t> sleeps;
    };
    static State& state()
    {
        static State s;
        return s;
    }
};

template <class Model>
constexpr const char* modelKey()
{
    if constexpr (std::is_same_v<Model, CVorkelAC>)
        return "VorkelAC";
    else if constexpr (std::is_same_v<Model, CVorkelAM>)
        return "VorkelAM";
    else if constexpr (std::is_same_v<Model, CVorkelACV4>)
        return "VorkelACV4";
    else
        return "VorkelAMV4";
}

inline const ModelEntry* entryOf(const char* key, bool usb2)
{
    BuiltinModels::ensureRegistered();
    const ModelRow* row = BuiltinModels::findRow(key);
    return row ? ModelTable::findByPid(static_cast<std::uint16_t>(row->pid + (usb2 ? 1 : 0))) : nullptr;
}

template <class Model>
class VorkelARig {
public:
    static constexpr sim::VorkelABoard kBoard = Model::kV4 ? sim::VorkelABoard::V4 : sim::VorkelABoard::First;

    explicit VorkelARig(bool usb2 = false, std::function<void(sim::BoardProfile&)> tune = {})
    {
        entry = entryOf(modelKey<Model>(), usb2);
        EXPECT_NE(entry, nullptr);
        sim::BoardProfile profile =
            sim::vorkelABoardProfile(kBoard, entry->info.pids[0], Model::kMono, !usb2);
        if (tune)
            tune(profile);
        device = sim::SimRegistry::attach(std::move(profile), 77);
        device->setNoise(false);
        device->setScene(sim::SceneKind::Flat);
        path = sim::SimRegistry::pathOf(*device);
        store = Implcfg::inMemory(entry->info.name);
        cam = std::make_unique<Model>(&curRes, &entry->info, store.get(), path.c_str());
        cam->control = &control;
        control.lowNoiseOn = false;
    }
    ~VorkelARig()
    {
        cam.reset();
        sim::SimRegistry::detach(device);
    }

    HRESULT open()
    {
        cam->OpenWithReadyPoll(Model::readyRule());
        return cam->HrOpen.load();
    }
    // The start path of the camera instance: sensor start, first push, protocol start.
    void start()
    {
        ASSERT_EQ(cam->StartSensor(), S_OK);
        ASSERT_GE(cam->FirstPush(), 0);
        ASSERT_EQ(cam->bNewStart(), S_OK);
    }
    std::vector<sim::DecodedWrite> writes() const { return sim::decodeRegisterWrites(device->requestLog()); }
    // Values written to one address, in order.
    std::vector<std::uint16_t> writesTo(std::uint16_t address) const
    {
        std::vector<std::uint16_t> out;
        for (const auto& w : writes())
            if (w.address == address)
                out.push_back(w.value);
        return out;
    }
    std::vector<std::string> rejections() const { return sim::vorkelABoardRejections(kBoard, device->requestLog()); }

    VirtualSleeps sleeps;
    const ModelEntry* entry = nullptr;
    std::shared_ptr<sim::SimDevice> device;
    std::u16string path;
    std::unique_ptr<Implcfg> store;
    ModelControl control;
    std::uint8_t curRes = 0;
    std::unique_ptr<Model> cam;
};

// Sensor-port value of page p register r with data d as the controller receives it.
inline std::uint16_t sensorValue(std::uint8_t reg, std::uint8_t data)
{
    return static_cast<std::uint16_t>(reg << 8 | data);
}

}  // namespace halvec::test
