#pragma once
// The back end of the vendor's kernel driver: devices named "\\.\ferrux-<index>-<pid>", every
// operation an I/O control call (or ReadFile for the frame stream) on the overlapped handle.

#include "transport/usb_io.h"

namespace halvec {

class KernelDriverBackend : public UsbBackend {
public:
    bool claims(const UsbOpenRequest& request) const override;
    UsbError open(const UsbOpenRequest& request, std::unique_ptr<UsbDevice>& device) override;
};

}  // namespace halvec
