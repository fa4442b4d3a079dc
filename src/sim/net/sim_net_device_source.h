#pragma once
// The simulated network cameras of HALVEC_SIM_NET as an enumeration source: they join the
// network-camera manager at the first enumeration, which then lists them with the network
// cameras; the source itself lists no device path.

#include "camera/device_source.h"

namespace halvec {

class SimNetDeviceSource : public DeviceSource {
public:
    std::vector<std::u16string> interfacePaths() override;

    // Adds the source to the enumeration once: while the program loads, and on every attach.
    static void ensureRegistered();
};

}  // namespace halvec
