#pragma once
// The process's helper threads for the parts of a frame that split by rows without changing the
// result (the demosaic, the 16-to-8 reduction). One set of threads serves every pipeline: a frame
// leases it for its duration, and a frame that finds it leased by another camera's frame runs
// those parts on its own thread.

#include <mutex>

#include "imaging/stripe_runner.h"

namespace halvec {

class FrameRunnerLease {
public:
    // wanted: the frame may use helper threads (the pipeline runs workers).
    explicit FrameRunnerLease(bool wanted);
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
