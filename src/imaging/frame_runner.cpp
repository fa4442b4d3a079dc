#include "imaging/frame_runner.h"

#include <memory>

#include "pipeline/pipeline.h"
#include "runtime/globals.h"

namespace halvec {

namespace {

// The threads of the pipelines that share them, found by the next pipeline to lease. Never
// destroyed, so that nothing of it runs at unload; the threads themselves belong to the pipelines.
struct SharedRunner {
    std::mutex lease;  // held by the frame using the threads; guards `threads` and frameHelpers being set
    std::weak_ptr<StripeRunner> threads;
};

SharedRunner& shared()
{
    static SharedRunner* const s = new SharedRunner;
    return *s;
}

}  // namespace

FrameRunnerLease::FrameRunnerLease(PipelineHead* pl)
{
    if (!pl->workers.workersRunning.load() || pl->workers.workerCount == 0 || g_cpuCount < 2)
        return;
    SharedRunner& s = shared();
    lock_ = std::unique_lock<std::mutex>(s.lease, std::try_to_lock);
    if (!lock_.owns_lock())
        return;
    if (!pl->frameHelpers) {
        pl->frameHelpers = s.threads.lock();
        if (!pl->frameHelpers) {
            // One thread per further processor, the calling thread being the last.
            pl->frameHelpers = std::make_shared<StripeRunner>(static_cast<int>(g_cpuCount) - 1);
            s.threads = pl->frameHelpers;
        }
    }
    runner_ = pl->frameHelpers.get();
}

FrameRunnerLease::~FrameRunnerLease() = default;

}  // namespace halvec
