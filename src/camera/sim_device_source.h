#pragma once
// The simulated cameras as an enumeration source: the attached simulated devices (HALVEC_SIM
// attaches them at the first enumeration) are listed as WinUSB devices of the cameras' interface
// class, and CUsb opens them through the USB seam like any other device.

#include <memory>

#include "camera/device_source.h"

namespace halvec {

class SimDeviceSource : public DeviceSource {
public:
    bool driverNameExists(const std::u16string& name) override;
    std::vector<std::u16string> interfacePaths() override;

    static std::shared_ptr<DeviceSource> instance();
};

}  // namespace halvec
