#pragma once
// A model class on its simulated board, for any board described by a profile and an acceptance
// rule: the table entry of the model, a device of the board's profile, the model object on the
// device's path with a plain controller, the protocol's sleeps on a virtual clock. Also the
// front-buffer slot and the hand-moved device clock the stream tests use.

#include <gtest/gtest.h>

#include <functional>

#include "sim/boards/board_acceptance.h"
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera_face/front_buffer.h"
#include "models/builtin_models.h"
#include "models/model_control.h"
#include "os/event.h"
#include "os/tick.h"
#include "runtime/implcfg.h"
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

inline const ModelEntry* entryOf(const char* key, bool usb2)
{
    BuiltinModels::ensureRegistered();
    const ModelRow* row = BuiltinModels::findRow(key);
    return row ? ModelTable::findByPid(static_cast<std::uint16_t>(row->pid + (usb2 ? 1 : 0))) : nullptr;
}

// A front buffer of the model's size.
struct Slot {
    explicit Slot(std::int32_t bytes, std::uint8_t format) : memory(static_cast<std::size_t>(bytes))
    {
        buffer.alloc = memory.data();
        buffer.data = memory.data();
        buffer.size = static_cast<std::uint32_t>(bytes);
        buffer.format = format;
    }
    std::vector<std::uint8_t> memory;
    FrontBuffer buffer;
};

// Device time that only moves when the test moves it: each frame is made whole before the host
// reads it, so no frame is lost to a slow host (sanitizer builds) and sequences are exact.
class ManualDeviceClock {
public:
    ManualDeviceClock() : clock(sim::SimClock::manual()) { sim::SimRegistry::setDefaultClock(clock); }
    ~ManualDeviceClock() { sim::SimRegistry::setDefaultClock(sim::SimClock::realTime()); }
    // Moves device time on until the device has sent one more frame.
    bool nextFrame(sim::SimDevice& device)
    {
        const std::uint64_t before = device.framesSent();
        for (int step = 0; step < kMaxSteps && device.framesSent() == before; ++step)
            clock->advanceMs(1);
        return device.framesSent() > before;
    }
    std::shared_ptr<sim::SimClock> clock;

private:
    static constexpr int kMaxSteps = 20000;  // 20 s of device time: longer than any frame here
};

// What a rig needs to know of a board.
struct BoardSetup {
    const char* key;  // model key of the table entry
    std::function<sim::BoardProfile(std::uint16_t productId, bool usb3)> profile;
    const sim::BoardAcceptance* acceptance;
};

template <class Model>
class BoardRig {
public:
    explicit BoardRig(const BoardSetup& setup, bool usb2 = false, std::function<void(sim::BoardProfile&)> tune = {})
        : acceptance(setup.acceptance)
    {
        entry = entryOf(setup.key, usb2);
        EXPECT_NE(entry, nullptr);
        sim::BoardProfile profile = setup.profile(entry->info.pids[0], !usb2);
        if (tune)
            tune(profile);
        device = sim::SimRegistry::attach(std::move(profile), 77);
        device->setNoise(false);
        device->setScene(sim::SceneKind::Flat);
        path = sim::SimRegistry::pathOf(*device);
        store = Implcfg::inMemory(entry->info.name);
        cam = std::make_unique<Model>(&curRes, &entry->info, store.get(), path.c_str());
        cam->control = &control;
    }
    ~BoardRig()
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
    std::vector<sim::BoardWrite> writes() const { return sim::decodeBoardWrites(*acceptance, device->requestLog()); }
    // Values written to one address of the controller (or of the sensor), in order.
    std::vector<std::uint16_t> writesTo(std::uint16_t address, bool sensor = false) const
    {
        std::vector<std::uint16_t> out;
        for (const auto& w : writes())
            if (w.address == address && w.sensor == sensor)
                out.push_back(w.value);
        return out;
    }
    std::vector<std::string> rejections() const { return sim::boardRejections(*acceptance, device->requestLog()); }
    std::string firstRejection() const
    {
        const auto r = rejections();
        return r.empty() ? "" : r.front();
    }

    const sim::BoardAcceptance* acceptance;
    VirtualSleeps sleeps;
    const ModelEntry* entry = nullptr;
    std::shared_ptr<sim::SimDevice> device;
    std::u16string path;
    std::unique_ptr<Implcfg> store;
    ModelControl control;
    std::uint8_t curRes = 0;
    std::unique_ptr<Model> cam;
};

// Streams a few raw frames of every resolution in both depths: each start is accepted by the
// board and each frame has the size of its mode.
template <class Model>
void streamEveryResolutionAndDepth(const BoardSetup& setup, std::uint32_t trailerLength)
{
    SCOPED_TRACE(setup.key);
    const ModelRow* row = BuiltinModels::findRow(setup.key);
    ASSERT_NE(row, nullptr);
    const std::int32_t slotBytes = modelFrameBufferSize(row->resTable, row->previewCount);
    for (std::uint8_t mode = 0; mode < row->previewCount; ++mode) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "mode " << int(mode) << (wide ? " wide" : " 8-bit"));
            ManualDeviceClock deviceClock;
            BoardRig<Model> rig(setup);
            rig.curRes = mode;
            rig.control.wide = wide;
            rig.control.expoUs = 1000;
            ASSERT_EQ(rig.open(), S_OK);
            rig.start();
            const std::uint32_t w = row->resTable[mode].width, h = row->resTable[mode].height;
            EXPECT_EQ(rig.device->currentFrameSettings().pixelBytes, w * h * (wide ? 2 : 1));
            Slot slot(slotBytes, wide ? 4 : 0);
            os::Event stop(true);
            // Boards whose trailer the host reads number their frames and stamp their time.
            const bool stamped = rig.cam->trailerRule().sequenceFromEnd != 0;
            std::uint32_t lastSeq = 0;
            std::uint64_t lastTs = 0;
            for (int f = 0; f < 3; ++f) {
                ASSERT_TRUE(deviceClock.nextFrame(*rig.device));
                slot.buffer.info = FrameInfoV3{};
                ASSERT_EQ(rig.cam->GrabRaw(&slot.buffer, w, h, nullptr, &stop, rig.cam->trailerRule()), 1);
                EXPECT_EQ(slot.buffer.trailerLen, trailerLength);
                if (stamped) {
                    EXPECT_EQ(slot.buffer.info.flag & 3u, 3u);
                }
                if (stamped && f > 0) {
                    EXPECT_EQ(slot.buffer.info.seq, lastSeq + 1);
                    EXPECT_GT(slot.buffer.info.timestamp, lastTs);
                }
                lastSeq = slot.buffer.info.seq;
                lastTs = slot.buffer.info.timestamp;
            }
            EXPECT_EQ(rig.cam->badPacketCount.load(), 0u);
            EXPECT_EQ(rig.firstRejection(), "");
        }
    }
}

}  // namespace halvec::test
