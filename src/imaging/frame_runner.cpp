#include "imaging/frame_runner.h"

#include "runtime/globals.h"

namespace halvec {

namespace {

std::mutex& leaseMutex()
{
    static std::mutex m;
    return m;
}

// Created on the first lease: one thread per further processor, the calling thread being the last.
// Never destroyed: joining threads while the module unloads could wait on the loader forever, and
// the threads only sleep between frames.
StripeRunner* sharedRunner()
{
    static StripeRunner* const runner = new StripeRunner(g_cpuCount > 1 ? static_cast<int>(g_cpuCount) - 1 : 0);
    return runner;
}

}  // namespace

FrameRunnerLease::FrameRunnerLease(bool wanted)
{
    if (!wanted || g_cpuCount < 2)
        return;
    lock_ = std::unique_lock<std::mutex>(leaseMutex(), std::try_to_lock);
    if (lock_.owns_lock())
        runner_ = sharedRunner();
}

FrameRunnerLease::~FrameRunnerLease() = default;

}  // namespace halvec
