#pragma once
// Where enumeration finds devices: the kernel driver's device names and the WinUSB interface paths
// of the cameras' interface class. The Windows build registers the platform's source; the
// simulated camera registers its attached devices; tests register their own.

#include <memory>
#include <string>
#include <vector>

namespace halvec {

class DeviceSource {
public:
    virtual ~DeviceSource() = default;
    // True when the kernel driver's device name (e.g. "ferrux-0-12b7") exists.
    virtual bool driverNameExists(const std::u16string& name) = 0;
    // The device interface paths of present devices of the cameras' interface class.
    virtual std::vector<std::u16string> interfacePaths() = 0;
};

class DeviceSources {
public:
    static void add(std::shared_ptr<DeviceSource> source);
    static void remove(const DeviceSource* source);
    static std::vector<std::shared_ptr<DeviceSource>> all();
};

}  // namespace halvec
