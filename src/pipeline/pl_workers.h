#pragma once
// The worker block of a colour pipeline: up to three threadBottom workers, each woken by its
// start event to process a stripe of rows and answering on its done event.

#include <atomic>
#include <cstdint>
#include <functional>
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

struct PlWorkers {
    std::atomic<bool> workersRunning{false};
    // Each worker's stripe of the driver's target buffer, and the grey switch of the frame;
    // written by the frame driver before it sets the start events.
    void* stripeBase[kMaxWorkers] = {};
    std::int32_t stripeRows[kMaxWorkers] = {};
    std::uint8_t stripeMono = 0;
    // The stage work on one stripe; the stages live above the pipeline, so the frame driver
    // installs it. Null: a worker just answers.
    void (*stripeJob)(PipelineHead* pipeline, std::uint32_t worker) = nullptr;
    std::uint32_t workerCount = 0;  // started workers occupy indexes 0..workerCount-1
    PlWorkerArg workerArg[kMaxWorkers];
    std::unique_ptr<os::Thread> workerThread[kMaxWorkers];
    std::unique_ptr<os::Event> workerStart[kMaxWorkers];
    std::unique_ptr<os::Event> workerDone[kMaxWorkers];
};

// Worker count for a machine: none on 3 or fewer processors, one below 8, three from 8 on.
std::uint32_t PlWorkerCount(std::uint32_t cpuCount);

// Starts one worker thread; false when the system could not create it.
using PlThreadStart = bool (*)(os::Thread& thread, std::function<void()> body);

// Starts the workers (count from PlWorkerCount); answers how many threads run. When a thread
// cannot be created the ones before it keep working and nothing of the others is kept; with
// none started the block stays stopped. start: null for the system's threads.
std::uint32_t PlStartWorkers(PipelineHead* pipeline, std::uint32_t count, PlThreadStart start = nullptr);
// Stops and joins every worker that was started, then clears the block.
void PlStopWorkers(PlWorkers& workers);

void threadBottom(PlWorkerArg* arg);

}  // namespace halvec
