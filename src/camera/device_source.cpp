#include "camera/device_source.h"

#include "camera/platform_device_source.h"

#include <algorithm>
#include <mutex>

namespace halvec {
namespace {

struct RankedSource {
    std::shared_ptr<DeviceSource> source;
    DeviceSourceRank rank;
};

struct Registry {
    std::mutex lock;
    std::vector<RankedSource> sources;  // by rank, each rank in the order added
    bool platformAdded = false;

    void insert(std::shared_ptr<DeviceSource> source, DeviceSourceRank rank)
    {
        const auto after = std::find_if(sources.begin(), sources.end(),
                                        [rank](const RankedSource& s) { return s.rank > rank; });
        sources.insert(after, RankedSource{std::move(source), rank});
    }
};

Registry& registry()
{
    static Registry r;
    return r;
}

}  // namespace

void DeviceSources::add(std::shared_ptr<DeviceSource> source, DeviceSourceRank rank)
{
    if (!source) {
        return;
    }
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    r.insert(std::move(source), rank);
}

void DeviceSources::remove(const DeviceSource* source)
{
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    auto& s = r.sources;
    s.erase(std::remove_if(s.begin(), s.end(), [source](const RankedSource& p) { return p.source.get() == source; }),
            s.end());
}

std::vector<std::shared_ptr<DeviceSource>> DeviceSources::all()
{
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    if (!r.platformAdded) {
        r.platformAdded = true;
        if (auto platform = platformDeviceSource()) {
            r.insert(std::move(platform), DeviceSourceRank::Platform);
        }
    }
    std::vector<std::shared_ptr<DeviceSource>> out;
    out.reserve(r.sources.size());
    for (const RankedSource& s : r.sources) {
        out.push_back(s.source);
    }
    return out;
}

}  // namespace halvec
