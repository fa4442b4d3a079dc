#include "sim/sim_backend.h"

#include <mutex>

#include "os/hresult.h"
#include "sim/sim_registry.h"
#include "sim/sim_usb_device.h"

namespace halvec::sim {

namespace {

std::shared_ptr<SimDevice> lookup(const UsbOpenRequest& request)
{
    if (!request.deviceId.empty())
        if (auto d = SimRegistry::find(request.deviceId))
            return d;
    return request.path.empty() ? nullptr : SimRegistry::find(request.path);
}

}  // namespace

bool SimBackend::claims(const UsbOpenRequest& request) const { return lookup(request) != nullptr; }

UsbError SimBackend::open(const UsbOpenRequest& request, std::unique_ptr<UsbDevice>& device)
{
    device.reset();
    auto d = lookup(request);
    if (!d)
        return ERROR_FILE_NOT_FOUND;
    if (UsbError e = d->openHandle())
        return e;
    device = std::make_unique<SimUsbDevice>(std::move(d));
    return 0;
}

void SimBackend::install()
{
    static std::once_flag once;
    std::call_once(once, [] { UsbBackendRegistry::add(std::make_shared<SimBackend>(), kUsbSimulatorPriority); });
}

}  // namespace halvec::sim
