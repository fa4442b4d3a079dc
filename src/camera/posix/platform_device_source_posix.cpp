/*
 * Natively the platform has no device source, so callers receive null.
 */
#include "camera/platform_device_source.h"

namespace halvec {

std::shared_ptr<DeviceSource> platformDeviceSource() { return nullptr; }

}  // namespace halvec
