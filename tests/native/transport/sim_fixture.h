#pragma once
// A CUsb on a simulated camera: attach a device, build the transport on its path, open it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "os/thread.h"
#include "os/tick.h"
#include "sim/sim_registry.h"
#include "transport/cusb.h"
#include "transport/model_info.h"
#include "transport/transport_clock.h"

namespace halvec::test {

// A transport that records the cooling calls its close makes, in order.
class RecordingCam : public CUsb {
public:
    using CUsb::CUsb;
    ~RecordingCam() override { CloseBeforeDestruction(); }
    HRESULT SetTec(std::uint8_t on) override
    {
        calls.push_back(on ? "tec1" : "tec0");
        return S_OK;
    }
    HRESULT SetFan(std::uint16_t level) override
    {
        calls.push_back(level ? "fan1" : "fan0");
        return S_OK;
    }
    std::vector<std::string> calls;
};

class SimCamera {
public:
    explicit SimCamera(sim::BoardProfile profile, std::uint64_t flags = MF_ROI)
    {
        device = sim::SimRegistry::attach(std::move(profile), 1234);
        path = sim::SimRegistry::pathOf(*device);
        info.flags = flags;
        info.previewCount = 1;
        info.res[0] = {device->profile().resolutions.at(0).width, device->profile().resolutions.at(0).height};
        usb = std::make_unique<RecordingCam>(&curRes, kGrabBlockSize, 1, &info, nullptr, path.c_str());
    }
    explicit SimCamera(std::uint64_t flags = MF_ROI) : SimCamera(sim::genericTestProfile(), flags) {}
    ~SimCamera()
    {
        usb.reset();
        sim::SimRegistry::detach(device);
    }

    // The full open a model performs: protocol link, then the open result.
    HRESULT open()
    {
        const HRESULT hr = usb->bOpenUSB();
        usb->HrOpen = hr;
        return hr;
    }
    // Starts the stream of the generic profile: protocol start, then its start and count registers.
    void startStream()
    {
        ASSERT_EQ(usb->bNewStart(), S_OK);
        const auto& r = device->profile().regs;
        ASSERT_EQ(usb->WriteReg(r.count, 0xFFFF), S_OK);
        ASSERT_EQ(usb->WriteReg(r.start, 1), S_OK);
    }
    // The transfer length of one full-mode frame of the device.
    std::uint32_t frameLength() const
    {
        const auto& p = device->profile();
        return p.resolutions[0].width * p.resolutions[0].height + p.trailer.length;
    }
    // Requests of the device's log with this code.
    std::vector<sim::RequestRecord> requests(std::uint8_t code) const
    {
        std::vector<sim::RequestRecord> out;
        for (const auto& r : device->requestLog())
            if (r.request == code)
                out.push_back(r);
        return out;
    }

    std::uint8_t curRes = 0;
    ModelInfo info;
    std::shared_ptr<sim::SimDevice> device;
    std::u16string path;
    std::unique_ptr<RecordingCam> usb;
};

// Sleeps of the protocol (200 ms key retries, 120 ms cooler writes) pass at once; tick time
// moves with them so budgets still run out.
class FastClock {
public:
    FastClock()
    {
        transport_clock::setSleeper([this](std::uint32_t ms) { now_ += ms; });
        os::setTickSource([this] { return now_.load(); });
    }
    ~FastClock()
    {
        transport_clock::setSleeper({});
        os::setTickSource({});
    }

private:
    std::atomic<std::uint32_t> now_{1000};
};

}  // namespace halvec::test
