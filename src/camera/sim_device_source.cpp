#include "camera/sim_device_source.h"

#include "camera/device_enum.h"
#include "sim/net/sim_net_registry.h"
#include "sim/sim_registry.h"

namespace halvec {

bool SimDeviceSource::driverNameExists(const std::u16string&)
{
    // Simulated devices are reached as interface paths only.
    return false;
}

std::vector<std::u16string> SimDeviceSource::interfacePaths()
{
    sim::SimRegistry::attachFromEnvironment();
    // Simulated network cameras join the manager, listed after the USB ones.
    sim::SimNetRegistry::attachFromEnvironment();
    std::vector<std::u16string> paths = sim::SimRegistry::devicePaths();
    for (auto& p : paths) {
        p += u"#";
        p += kCameraInterfaceClass;
    }
    return paths;
}

std::shared_ptr<DeviceSource> SimDeviceSource::instance()
{
    static const std::shared_ptr<DeviceSource> source = std::make_shared<SimDeviceSource>();
    return source;
}

}  // namespace halvec
