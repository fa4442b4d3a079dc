#pragma once
// The WinUSB back end: devices found as device interfaces, driven through WinUsb.dll.

#include "transport/usb_io.h"

namespace halvec {

class WinUsbBackend : public UsbBackend {
public:
    bool claims(const UsbOpenRequest& request) const override;
    UsbError open(const UsbOpenRequest& request, std::unique_ptr<UsbDevice>& device) override;
};

}  // namespace halvec
