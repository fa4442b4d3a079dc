#include "sim/sim_registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "sim/sim_backend.h"
#include "sim/sim_device_source.h"

namespace halvec::sim {

namespace {

constexpr std::uint64_t kSeedBase = 0x5EED0000ull;  // devices without a given seed get base + serial

struct Attached {
    std::shared_ptr<SimDevice> device;
    std::uint32_t serial;
    std::u16string path;
};

struct Registry {
    std::mutex lock;
    std::vector<Attached> devices;
    std::uint32_t nextSerial = 1;
    std::shared_ptr<SimClock> clock;
};

Registry& registry()
{
    static Registry r;
    return r;
}

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool equalNoCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

std::shared_ptr<SimDevice> SimRegistry::attach(std::uint16_t productId, std::uint64_t seed)
{
    return attach(BoardProfiles::find(productId), seed);
}

std::shared_ptr<SimDevice> SimRegistry::attach(BoardProfile profile, std::uint64_t seed)
{
    SimBackend::install();
    SimDeviceSource::ensureRegistered();
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const std::uint32_t serial = r.nextSerial++;
    char path[96];
    std::snprintf(path, sizeof path, "\\\\?\\usb#vid_%04x&pid_%04x#halvecsim&%u", kSimVendorId, profile.productId,
                  serial);
    if (!r.clock)
        r.clock = SimClock::realTime();
    auto device = std::make_shared<SimDevice>(std::move(profile), seed ? seed : kSeedBase + serial, r.clock);
    r.devices.push_back({device, serial, widen(path)});
    return device;
}

void SimRegistry::detach(const std::shared_ptr<SimDevice>& device)
{
    if (!device)
        return;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        r.devices.erase(std::remove_if(r.devices.begin(), r.devices.end(),
                                       [&](const Attached& a) { return a.device == device; }),
                        r.devices.end());
    }
    device->unplug();
}

void SimRegistry::detachAll()
{
    std::vector<Attached> all;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        all.swap(r.devices);
    }
    for (auto& a : all)
        a.device->unplug();
}

std::vector<std::shared_ptr<SimDevice>> SimRegistry::devices()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    std::vector<std::shared_ptr<SimDevice>> out;
    for (auto& a : r.devices)
        out.push_back(a.device);
    return out;
}

std::vector<std::u16string> SimRegistry::devicePaths()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    std::vector<std::u16string> out;
    for (auto& a : r.devices)
        out.push_back(a.path);
    return out;
}

std::u16string SimRegistry::pathOf(const SimDevice& device)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto& a : r.devices)
        if (a.device.get() == &device)
            return a.path;
    return {};
}

std::shared_ptr<SimDevice> SimRegistry::find(std::u16string_view idOrPath)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto& a : r.devices) {
        if (equalNoCase(idOrPath, a.path))
            return a.device;
        // The open path: the id, '#', the interface class.
        if (idOrPath.size() > a.path.size() && idOrPath[a.path.size()] == u'#' &&
            equalNoCase(idOrPath.substr(0, a.path.size()), a.path))
            return a.device;
    }
    return nullptr;
}

void SimRegistry::setDefaultClock(std::shared_ptr<SimClock> clock)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.clock = std::move(clock);
}

std::shared_ptr<SimClock> SimRegistry::defaultClock()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (!r.clock)
        r.clock = SimClock::realTime();
    return r.clock;
}

std::vector<std::uint16_t> SimRegistry::parseProductIds(std::string_view list)
{
    std::vector<std::uint16_t> ids;
    std::size_t at = 0;
    while (at <= list.size()) {
        std::size_t end = list.find(',', at);
        if (end == std::string_view::npos)
            end = list.size();
        std::string_view item = list.substr(at, end - at);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        if (item.size() > 2 && item[0] == '0' && (item[1] == 'x' || item[1] == 'X'))
            item.remove_prefix(2);
        std::uint32_t v = 0;
        bool ok = !item.empty() && item.size() <= 4;
        for (char c : item) {
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) {
                ok = false;
                break;
            }
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        if (ok && v != 0)
            ids.push_back(static_cast<std::uint16_t>(v));
        at = end + 1;
    }
    return ids;
}

std::size_t SimRegistry::attachFromEnvironment()
{
    static std::once_flag once;
    static std::size_t attached = 0;
    std::call_once(once, [] {
        const char* value = std::getenv("HALVEC_SIM");
        if (!value)
            return;
        for (std::uint16_t pid : parseProductIds(value)) {
            attach(pid);
            ++attached;
        }
    });
    return attached;
}

}  // namespace halvec::sim
