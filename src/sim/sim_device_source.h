#pragma once
// The simulated cameras as an enumeration source: the attached simulated devices (HALVEC_SIM
// attaches them at the first enumeration) are listed as WinUSB devices of the cameras' interface
// class, and CUsb opens them through the USB seam like any other device.

#include "camera/device_source.h"

namespace halvec {

class SimDeviceSource : public DeviceSource {
public:
    bool driverNameExists(const std::u16string& name) override;
    std::vector<std::u16string> interfacePaths() override;

    // Adds the source to the enumeration once: while the program loads, and on every attach.
    static void ensureRegistered();
};

}  // namespace halvec
