#pragma once
// Where enumeration finds devices: the kernel driver's device names, the WinUSB interface paths
// of the cameras' interface class, and the cameras a source lists and opens itself (the network
// cameras, by their "~" ids). The platform's source is added on first use; the simulated cameras
// and the network cameras register theirs while the program loads (and when a test attaches
// one); tests add their own.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera_face/enum_entry.h"

namespace halvec {

class BaseImpl;

class DeviceSource {
public:
    virtual ~DeviceSource() = default;
    // True when the kernel driver's device name (e.g. "ferrux-0-12b7") exists.
    virtual bool driverNameExists(const std::u16string& /*name*/) { return false; }
    // The device interface paths of present devices of the cameras' interface class.
    virtual std::vector<std::u16string> interfacePaths() { return {}; }
    // Appends the network cameras the source knows; they follow every source's USB devices.
    virtual void appendNetworkEntries(std::vector<EnumEntry>& /*list*/) {}
    // The camera instance of a "~" id, or null when the source knows no such camera.
    virtual BaseImpl* openNetwork(const std::u16string& /*id*/, const std::u16string& /*params*/) { return nullptr; }
};

// A source's place in the list: the platform's own devices first, then the simulated ones, then
// every other source in the order added.
enum class DeviceSourceRank { Platform, Simulated, Added };

class DeviceSources {
public:
    static void add(std::shared_ptr<DeviceSource> source, DeviceSourceRank rank = DeviceSourceRank::Added);
    // Adds one default-made Source the first time it is called for that type.
    template <class Source>
    static void addOnce(DeviceSourceRank rank = DeviceSourceRank::Added)
    {
        static std::once_flag once;
        std::call_once(once, [rank] { add(std::make_shared<Source>(), rank); });
    }
    static void remove(const DeviceSource* source);
    // In list order.
    static std::vector<std::shared_ptr<DeviceSource>> all();
};

}  // namespace halvec
