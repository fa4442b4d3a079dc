#include "net/net_device_source.h"

#include "net/g_impl_open.h"
#include "net/g_mgr.h"

namespace halvec {
namespace {

// The DLL links this library whole: a manager's cameras are listed from the first enumeration.
struct LoadTimeRegistration {
    LoadTimeRegistration() { NetDeviceSource::ensureRegistered(); }
} g_loadTimeRegistration;

}  // namespace

void NetDeviceSource::appendNetworkEntries(std::vector<EnumEntry>& list) { GigeEnumAppend(list); }

BaseImpl* NetDeviceSource::openNetwork(const std::u16string& id, const std::u16string& params)
{
    return GImplOpen(id, params);
}

void NetDeviceSource::ensureRegistered() { DeviceSources::addOnce<NetDeviceSource>(); }

}  // namespace halvec
