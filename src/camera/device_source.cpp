#include "camera/device_source.h"

#include "camera/platform_device_source.h"
#include "camera/sim_device_source.h"

#include <algorithm>
#include <mutex>

namespace halvec {
namespace {

std::mutex& sourcesLock()
{
    static std::mutex m;
    return m;
}

std::vector<std::shared_ptr<DeviceSource>>& sources()
{
    static std::vector<std::shared_ptr<DeviceSource>> s;
    return s;
}

}  // namespace

void DeviceSources::add(std::shared_ptr<DeviceSource> source)
{
    std::lock_guard lock(sourcesLock());
    sources().push_back(std::move(source));
}

void DeviceSources::remove(const DeviceSource* source)
{
    std::lock_guard lock(sourcesLock());
    auto& s = sources();
    s.erase(std::remove_if(s.begin(), s.end(), [source](const auto& p) { return p.get() == source; }), s.end());
}

std::vector<std::shared_ptr<DeviceSource>> DeviceSources::all()
{
    std::vector<std::shared_ptr<DeviceSource>> out;
    // The platform's own source first: kernel-driver and WinUSB devices come before the others.
    if (auto platform = platformDeviceSource()) {
        out.push_back(std::move(platform));
    }
    out.push_back(SimDeviceSource::instance());
    std::lock_guard lock(sourcesLock());
    out.insert(out.end(), sources().begin(), sources().end());
    return out;
}

}  // namespace halvec
