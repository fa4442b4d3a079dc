#pragma once
// The network cameras as an enumeration source: the manager's cameras are listed after the USB
// devices and open by their "~" ids.

#include "camera/device_source.h"

namespace halvec {

class NetDeviceSource : public DeviceSource {
public:
    void appendNetworkEntries(std::vector<EnumEntry>& list) override;
    BaseImpl* openNetwork(const std::u16string& id, const std::u16string& params) override;

    // Adds the source to the enumeration once: while the program loads, and when a manager is made.
    static void ensureRegistered();
};

}  // namespace halvec
