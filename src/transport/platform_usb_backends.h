#pragma once
// The back ends the platform itself offers (WinUSB and the vendor's kernel driver in the Windows
// build, none natively); the registry adds them once, on first use.

#include <memory>
#include <vector>

#include "transport/usb_io.h"

namespace halvec {

std::vector<std::shared_ptr<UsbBackend>> platformUsbBackends();

}  // namespace halvec
