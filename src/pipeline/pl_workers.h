#pragma once
// The worker block of a colour pipeline: up to three threadBottom workers, each woken by its
// start event to process a stripe of rows and answering on its done event.

#include <atomic>
#include <cstdint>
#include <memory>

#include "os/event.h"
#include "os/thread.h"

namespace halvec {

struct PipelineHead;

inline constexpr int kMaxWorkers = 3;

struct PlWorkerArg {
    PipelineHead* pipeline = nullptr;
    std::uint32_t index = 0;
};

// One stripe of rows handed from the frame driver to a worker.
struct PlStripe {
    const void* src = nullptr;
    void* dst = nullptr;
    std::int32_t firstRow = 0;
    std::int32_t rowCount = 0;
};

struct PlWorkers {
    std::atomic<bool> running{false};
    // Set by the frame driver before it signals the start events; each worker runs it on its
    // own stripe. Null: a worker just answers.
    void (*stripeJob)(PipelineHead* pipeline, const PlStripe& stripe, std::uint32_t worker) = nullptr;
    PlStripe stripes[kMaxWorkers];
    std::uint32_t count = 0;
    PlWorkerArg args[kMaxWorkers];
    std::unique_ptr<os::Thread> threads[kMaxWorkers];
    std::unique_ptr<os::Event> startEvents[kMaxWorkers];
    std::unique_ptr<os::Event> doneEvents[kMaxWorkers];
};

// Worker count for a machine: none on 3 or fewer processors, one below 8, three from 8 on.
std::uint32_t PlWorkerCount(std::uint32_t cpuCount);

// Starts the workers (count from PlWorkerCount); answers how many threads run.
std::uint32_t PlStartWorkers(PipelineHead* pipeline, std::uint32_t count);
// Stops and joins every worker that was started, then clears the block.
void PlStopWorkers(PlWorkers& workers);

void threadBottom(PlWorkerArg* arg);

}  // namespace halvec
