#pragma once
// How the controller's operations reach its pipeline: held shared, so re-creation (which takes
// the lock exclusively) waits for them.

#include <mutex>
#include <shared_mutex>

#include "pipeline/pipeline.h"
#include "controller/pl_base.h"

namespace halvec {

// Runs f on the pipeline that exists (as its own variant); E_UNEXPECTED without one.
template <typename F>
HRESULT withPipeline(PlBase& pl, F&& f)
{
    std::shared_lock lock(pl.pipeLock);
    if (pl.pipe8)
        return f(*pl.pipe8);
    if (pl.pipe16)
        return f(*pl.pipe16);
    return E_UNEXPECTED;
}

// The same with the pipeline's settings lock held.
template <typename F>
HRESULT withSettings(PlBase& pl, F&& f)
{
    return withPipeline(pl, [&](PipelineHead& h) {
        std::lock_guard ae(*h.mtxAe);
        return f(h);
    });
}

}  // namespace halvec
