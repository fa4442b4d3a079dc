/*
 * Keeps frame sizes in one process-wide map keyed by pipeline address; get, set and forget each
 * hold the registry's single mutex for their whole map access, and sizes are handed out by value.
 */
#include "imaging/correction_geometry.h"

#include <array>
#include <map>
#include <mutex>

namespace halvec {

namespace {

struct Registry {
    std::mutex lock;
    std::map<const PipelineHead*, std::array<FrameSize, CorrectionGeometry::kItems>> sizes;
};

Registry& registry()
{
    static Registry r;
    return r;
}

}  // namespace

FrameSize CorrectionGeometry::get(const PipelineHead* pl, Item item)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // find rather than operator[], so asking about an unknown pipeline returns 0 x 0 without
    // adding an entry.
    const auto it = r.sizes.find(pl);
    return it == r.sizes.end() ? FrameSize{} : it->second[item];
}

void CorrectionGeometry::set(const PipelineHead* pl, Item item, FrameSize size)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.sizes[pl][item] = size;
}

void CorrectionGeometry::forget(const PipelineHead* pl)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.sizes.erase(pl);
}

}  // namespace halvec
