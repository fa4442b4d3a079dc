#include "pipeline/pl_workers.h"

#include "pipeline/pipeline.h"

namespace halvec {

namespace {
// Below this many logical processors the frame thread works alone.
constexpr std::uint32_t kMinCpusForWorkers = 4;
// From this many on, three workers; below it, one.
constexpr std::uint32_t kCpusForThreeWorkers = 8;
}  // namespace

std::uint32_t PlWorkerCount(std::uint32_t cpuCount)
{
    if (cpuCount < kMinCpusForWorkers)
        return 0;
    return cpuCount < kCpusForThreeWorkers ? 1 : kMaxWorkers;
}

void threadBottom(PlWorkerArg* arg)
{
    PlWorkers& w = arg->pipeline->workers;
    const std::uint32_t i = arg->index;
    for (;;) {
        w.startEvents[i]->wait();
        if (!w.running.load())
            break;
        if (w.stripeJob)
            w.stripeJob(arg->pipeline, w.stripes[i], i);
        w.doneEvents[i]->set();
    }
}

std::uint32_t PlStartWorkers(PipelineHead* pl, std::uint32_t count)
{
    PlWorkers& w = pl->workers;
    w.running.store(true);
    // Running workers always occupy slots 0..count-1: a slot whose thread could not be created
    // is released and reused by the next one.
    std::uint32_t slot = 0;
    for (std::uint32_t k = 0; k < count && k < kMaxWorkers; ++k) {
        w.args[slot] = {pl, slot};
        w.startEvents[slot] = std::make_unique<os::Event>(false, false);
        w.doneEvents[slot] = std::make_unique<os::Event>(false, false);
        w.threads[slot] = std::make_unique<os::Thread>();
        PlWorkerArg* arg = &w.args[slot];
        if (w.threads[slot]->start([arg] { threadBottom(arg); })) {
            ++slot;
        } else {
            w.threads[slot].reset();
            w.startEvents[slot].reset();
            w.doneEvents[slot].reset();
        }
    }
    w.count = slot;
    return slot;
}

void PlStopWorkers(PlWorkers& w)
{
    w.running.store(false);
    // Every slot, not only the counted ones, so no thread outlives its pipeline.
    for (int i = 0; i < kMaxWorkers; ++i) {
        if (w.threads[i]) {
            w.startEvents[i]->set();
            w.doneEvents[i]->set();
            w.threads[i]->join();
        }
        w.threads[i].reset();
        w.startEvents[i].reset();
        w.doneEvents[i].reset();
        w.args[i] = {};
        w.stripes[i] = {};
    }
    w.stripeJob = nullptr;
    w.count = 0;
}

}  // namespace halvec
