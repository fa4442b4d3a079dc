#include "sim/net/sim_net_device_source.h"

#include "sim/net/sim_net_registry.h"

namespace halvec {
namespace {

// The DLL links this library whole: HALVEC_SIM_NET's cameras are listed from the first enumeration.
struct LoadTimeRegistration {
    LoadTimeRegistration() { SimNetDeviceSource::ensureRegistered(); }
} g_loadTimeRegistration;

}  // namespace

std::vector<std::u16string> SimNetDeviceSource::interfacePaths()
{
    // Before the network cameras are listed: the paths of every source come first.
    sim::SimNetRegistry::attachFromEnvironment();
    return {};
}

void SimNetDeviceSource::ensureRegistered() { DeviceSources::addOnce<SimNetDeviceSource>(DeviceSourceRank::Simulated); }

}  // namespace halvec
