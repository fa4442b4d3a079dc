#include "sim/sim_usb_device.h"

#include "os/hresult.h"
#include "sim/sim_transfer.h"

namespace halvec::sim {

SimUsbDevice::SimUsbDevice(std::shared_ptr<SimDevice> device) : device_(std::move(device)) {}

SimUsbDevice::~SimUsbDevice() { device_->closeHandle(); }

UsbError SimUsbDevice::initialize(std::uint8_t endpoint)
{
    if (device_->gone())
        return ERROR_GEN_FAILURE;
    return endpoint == 0 || endpoint == kBulkEndpoint ? 0 : kUsbErrorInvalidFunction;
}

UsbError SimUsbDevice::readDeviceDescriptor(UsbDeviceDescriptor& out) { return device_->readDescriptor(out); }

UsbError SimUsbDevice::controlTransfer(const UsbControlSetup& setup, void* data, std::uint32_t length,
                                       std::uint32_t* transferred, std::uint32_t timeoutMs)
{
    return device_->control(setup, data, length, transferred, timeoutMs);
}

std::unique_ptr<UsbTransfer> SimUsbDevice::createTransfer() { return std::make_unique<SimTransfer>(); }

UsbError SimUsbDevice::submitBulkRead(UsbTransfer& t, std::uint8_t endpoint, void* buffer, std::uint32_t length)
{
    if (endpoint != kBulkEndpoint)
        return kUsbErrorInvalidFunction;
    return device_->submitBulkRead(static_cast<SimTransfer&>(t), buffer, length);
}

UsbError SimUsbDevice::submitPipeRead(UsbTransfer& t, std::uint8_t pipe, void* buffer, std::uint32_t length)
{
    auto& st = static_cast<SimTransfer&>(t);
    return pipe == kBulkEndpoint ? device_->submitBulkRead(st, buffer, length)
                                 : device_->submitPipeRead(st, buffer, length);
}

UsbError SimUsbDevice::transferResult(UsbTransfer& t, bool wait, std::uint32_t* transferred)
{
    auto& st = static_cast<SimTransfer&>(t);
    if (transferred)
        *transferred = 0;
    switch (st.state()) {
    case SimTransfer::State::Idle:
        return ERROR_INVALID_PARAMETER;
    case SimTransfer::State::Pending:
        if (!wait)
            return ERROR_IO_INCOMPLETE;
        st.completion().wait();
        break;
    case SimTransfer::State::Done:
        break;
    }
    if (transferred)
        *transferred = st.transferred();
    return st.error();
}

void SimUsbDevice::cancelTransfer(UsbTransfer& t) { static_cast<SimTransfer&>(t).cancel(); }

UsbError SimUsbDevice::writePipe(std::uint8_t, const void*, std::uint32_t length, std::uint32_t* transferred)
{
    if (device_->gone())
        return ERROR_GEN_FAILURE;
    if (transferred)
        *transferred = length;
    return 0;
}

UsbError SimUsbDevice::abortPipe(std::uint8_t endpoint)
{
    if (endpoint != kBulkEndpoint)
        return kUsbErrorInvalidFunction;
    device_->abortPipe();
    return device_->gone() ? ERROR_GEN_FAILURE : 0;
}

UsbError SimUsbDevice::resetPipe(std::uint8_t endpoint)
{
    if (endpoint != kBulkEndpoint)
        return kUsbErrorInvalidFunction;
    device_->resetPipe();
    return device_->gone() ? ERROR_GEN_FAILURE : 0;
}

UsbError SimUsbDevice::queryDeviceGone(bool& gone)
{
    gone = device_->gone();
    return 0;
}

}  // namespace halvec::sim
