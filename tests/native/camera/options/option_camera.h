#pragma once
// The instance's test camera with the transport operations the option codes reach: each records
// what it was given and answers what the test set, so the option table can be driven on any set
// of capability bits.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "../test_camera.h"
#include "camera/filter_wheel.h"
#include "camera_face/io_controller.h"

namespace halvec::test {

inline bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds budget = std::chrono::seconds(10))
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

class OptionCamera : public TestCamera {
public:
    using TestCamera::TestCamera;

    // ---- the transport's optional features ----
    bool HasSequencer() override { return sequencer; }
    bool HasReload() override { return reload; }
    bool HasDenoise() override { return false; }
    HRESULT Reload() override
    {
        ++reloads;
        return S_OK;
    }
    HRESULT SetSequencerExpoTime(std::uint32_t index, std::uint32_t us) override
    {
        std::lock_guard lock(logLock);
        sequencerTimes.push_back({index, us});
        return S_OK;
    }
    HRESULT SetHeat(std::uint16_t level) override
    {
        heatSent = level;
        return S_OK;
    }
    HRESULT SetHeartbeat(std::uint16_t period) override
    {
        heartbeat = period;
        return S_OK;
    }
    HRESULT GetGlobalResetMode(std::int32_t* mode) override
    {
        *mode = 2;
        return S_OK;
    }
    HRESULT SetHwEvent(std::uint16_t type, std::uint8_t on) override
    {
        std::lock_guard lock(logLock);
        hwEvents.push_back({type, on});
        return S_OK;
    }
    // Scripted temperature readings: the next result and value.
    HRESULT GetTemperature(std::int16_t* t) override
    {
        *t = reading.load();
        return readingResult.load();
    }

    bool sequencer = false;
    bool reload = false;
    std::atomic<int> reloads{0};
    std::atomic<std::uint16_t> heartbeat{0};
    std::atomic<int> heatSent{-1};
    std::atomic<std::int16_t> reading{0};
    std::atomic<HRESULT> readingResult{S_OK};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sequencerTimes;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> hwEvents;
};

// Opens an option camera over an in-memory store, closed with the holder. The controller side
// reaches the camera through the same object.
struct OptionHolder {
    explicit OptionHolder(const ModelEntryInfo* info) : cam(new OptionCamera(info, Implcfg::inMemory().release()))
    {
        cam->PlBase::cam = static_cast<ICam*>(cam);
    }
    ~OptionHolder() { cam->close(); }
    OptionHolder(const OptionHolder&) = delete;
    OptionHolder& operator=(const OptionHolder&) = delete;
    OptionCamera* operator->() const { return cam; }

    // Starts in pull mode; every frame notes the grab thread it came from.
    HRESULT start()
    {
        if (!cam->onFrame) {
            cam->onFrame = [this] { grabThread = os::currentThreadId(); };
        }
        return cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    }
    // The grab thread of the newest frame, after waiting for one. Frames are taken the filter's
    // way meanwhile: a pool nobody empties would stop the grab.
    std::uint32_t currentGrabThread()
    {
        const int seen = cam->framesGrabbed;
        EXPECT_TRUE(waitFor([&] {
            drain();
            return cam->framesGrabbed > seen;
        }));
        return grabThread;
    }
    // True once a frame comes from another grab thread than `before`: the stream was restarted.
    bool restartedSince(std::uint32_t before)
    {
        return waitFor([&] {
            drain();
            return grabThread != before && grabThread != 0;
        });
    }
    void drain()
    {
        std::vector<std::uint8_t> frame(4 * 64 * 48 * 3);
        (void)cam->pullax(frame.data(), static_cast<std::uint32_t>(frame.size()), nullptr, nullptr);
    }
    int get(std::uint32_t code)
    {
        int v = -12345;
        EXPECT_GE(cam->get_Option(code, &v), 0) << "code " << code;
        return v;
    }

    OptionCamera* cam;
    std::atomic<std::uint32_t> grabThread{0};
};

// A filter wheel that records what it is told and answers a scripted position.
class FakeWheel : public FilterWheel {
public:
    HRESULT SetSlotCount(int s) override
    {
        slots = s;
        return S_OK;
    }
    HRESULT SetPosition(int p) override
    {
        position = p;
        return S_OK;
    }
    int GetSlotCount() override { return slots; }
    int GetPosition() override { return position; }

    int slots = 0;
    int position = 0;
};

// An I/O-line controller that records each control call.
class FakeIo : public IoController {
public:
    struct Call {
        std::uint32_t line;
        std::uint32_t code;
        int value;
    };
    HRESULT Control(std::uint32_t line, std::uint32_t code, int value, int* out) override
    {
        calls.push_back({line, code, value});
        if (out != nullptr) {
            *out = 42;
        }
        return S_OK;
    }
    bool HasExtendedControls() override { return extended; }
    HRESULT ReadData(void*, std::uint32_t length) override { return static_cast<HRESULT>(length); }
    HRESULT WriteData(const void*, std::uint32_t length) override { return static_cast<HRESULT>(length); }

    bool extended = false;
    std::vector<Call> calls;
};

}  // namespace halvec::test
