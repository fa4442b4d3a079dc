#include "sim/sim_device_source.h"

#include "camera/device_enum.h"
#include "sim/sim_registry.h"

namespace halvec {
namespace {

// The DLL links this library whole: its simulated cameras are listed from the first enumeration.
struct LoadTimeRegistration {
    LoadTimeRegistration() { SimDeviceSource::ensureRegistered(); }
} g_loadTimeRegistration;

}  // namespace

bool SimDeviceSource::driverNameExists(const std::u16string&)
{
    // Simulated devices are reached as interface paths only.
    return false;
}

std::vector<std::u16string> SimDeviceSource::interfacePaths()
{
    sim::SimRegistry::attachFromEnvironment();
    std::vector<std::u16string> paths = sim::SimRegistry::devicePaths();
    for (auto& p : paths) {
        p += u"#";
        p += kCameraInterfaceClass;
    }
    return paths;
}

void SimDeviceSource::ensureRegistered() { DeviceSources::addOnce<SimDeviceSource>(DeviceSourceRank::Simulated); }

}  // namespace halvec
