#pragma once
// The process's helper threads for the parts of a frame that split by rows without changing the
// result (the demosaic, the 16-to-8 reduction). One set of threads serves every pipeline: a frame
// leases it for its duration, and a frame that finds it leased by another camera's frame runs
// those parts on its own thread. The pipelines whose frames leased the threads own them together:
// they start with the first lease and are stopped and joined when the last of those pipelines is
// deleted, on the thread that deletes it (never while the module unloads).

#include <mutex>

#include "imaging/stripe_runner.h"

namespace halvec {

struct PipelineHead;

class FrameRunnerLease {
public:
    // The frame may use helper threads when the pipeline runs workers.
    explicit FrameRunnerLease(PipelineHead* pl);
    ~FrameRunnerLease();
    FrameRunnerLease(const FrameRunnerLease&) = delete;
    FrameRunnerLease& operator=(const FrameRunnerLease&) = delete;

    // Null: run on the calling thread alone.
    StripeRunner* runner() const { return runner_; }

private:
    std::unique_lock<std::mutex> lock_;
    StripeRunner* runner_ = nullptr;
};

}  // namespace halvec
