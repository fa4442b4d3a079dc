#pragma once
// The device source the platform itself offers: the kernel driver's device names and the WinUSB
// device interfaces in the Windows build; none natively.

#include <memory>

#include "camera/device_source.h"

namespace halvec {

std::shared_ptr<DeviceSource> platformDeviceSource();

}  // namespace halvec
