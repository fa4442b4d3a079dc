#pragma once
// Runs a function on the controller's pipeline (the 8-bit one when it has one, else the wide one)
// under the pipeline lock, so that the pipeline cannot be re-created meanwhile.

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "os/hresult.h"
#include "controller/pl_base.h"

namespace halvec {

// fn(pipeline) on the pipeline present, under a Lock of the pipeline lock; E_UNEXPECTED without one.
template <typename Lock, typename Fn>
HRESULT onPipeline(PlBase& pl, Fn&& fn)
{
    Lock lock(pl.pipeLock);
    if (pl.pipe8 != nullptr) {
        return fn(*pl.pipe8);
    }
    if (pl.pipe16 != nullptr) {
        return fn(*pl.pipe16);
    }
    return E_UNEXPECTED;
}

// Shared, beside the frame threads; alone, for what the frame threads read while they process.
template <typename Fn>
HRESULT withPipeline(PlBase& pl, Fn&& fn)
{
    return onPipeline<std::shared_lock<std::shared_mutex>>(pl, std::forward<Fn>(fn));
}
template <typename Fn>
HRESULT withPipelineAlone(PlBase& pl, Fn&& fn)
{
    return onPipeline<std::unique_lock<std::shared_mutex>>(pl, std::forward<Fn>(fn));
}

}  // namespace halvec
