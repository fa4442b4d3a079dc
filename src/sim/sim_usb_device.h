#pragma once
// A simulated camera behind the USB seam: what CUsb holds when it opens a simulated device.

#include <memory>

#include "sim/sim_device.h"
#include "transport/usb_io.h"

namespace halvec::sim {

class SimUsbDevice : public UsbDevice {
public:
    // The device's handle is already taken (SimDevice::openHandle); released on destruction.
    explicit SimUsbDevice(std::shared_ptr<SimDevice> device);
    ~SimUsbDevice() override;

    UsbError initialize(std::uint8_t endpoint) override;
    UsbError readDeviceDescriptor(UsbDeviceDescriptor& out) override;
    UsbError controlTransfer(const UsbControlSetup& setup, void* data, std::uint32_t length, std::uint32_t* transferred,
                             std::uint32_t timeoutMs) override;
    std::unique_ptr<UsbTransfer> createTransfer() override;
    UsbError submitBulkRead(UsbTransfer& t, std::uint8_t endpoint, void* buffer, std::uint32_t length) override;
    UsbError submitPipeRead(UsbTransfer& t, std::uint8_t pipe, void* buffer, std::uint32_t length) override;
    UsbError transferResult(UsbTransfer& t, bool wait, std::uint32_t* transferred) override;
    void cancelTransfer(UsbTransfer& t) override;
    UsbError writePipe(std::uint8_t pipe, const void* data, std::uint32_t length, std::uint32_t* transferred) override;
    UsbError abortPipe(std::uint8_t endpoint) override;
    UsbError resetPipe(std::uint8_t endpoint) override;
    UsbError queryDeviceGone(bool& gone) override;

    SimDevice& device() { return *device_; }

private:
    static constexpr std::uint8_t kBulkEndpoint = 1;  // the frame stream's IN endpoint, 0x81

    std::shared_ptr<SimDevice> device_;
};

}  // namespace halvec::sim
