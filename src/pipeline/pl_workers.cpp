#include "pipeline/pl_workers.h"

#include "pipeline/pipeline.h"
#include "pipeline/pl_log.h"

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
    if (pl_log::debug())
        log_print("%s: <--", "threadBottom");
    while (w.workersRunning.load()) {
        if (w.workerStart[i])
            w.workerStart[i]->wait();
        if (w.workersRunning.load() && w.stripeJob)
            w.stripeJob(arg->pipeline, i);
        w.workerDone[i]->set();
    }
    if (pl_log::debug())
        log_print("%s: -->", "threadBottom");
}

std::uint32_t PlStartWorkers(PipelineHead* pl, std::uint32_t count, PlThreadStart start)
{
    PlWorkers& w = pl->workers;
    w.workersRunning.store(true);
    // Stop at the first worker that cannot be created, so the started ones occupy the first
    // indexes.
    for (std::uint32_t i = 0; i < count && i < kMaxWorkers; ++i) {
        w.workerArg[i] = {pl, i};
        w.workerStart[i] = std::make_unique<os::Event>(false, false);
        w.workerDone[i] = std::make_unique<os::Event>(false, false);
        w.workerThread[i] = std::make_unique<os::Thread>();
        PlWorkerArg* arg = &w.workerArg[i];
        std::function<void()> body = [arg] { threadBottom(arg); };
        const bool started = start ? start(*w.workerThread[i], std::move(body))
                                   : w.workerThread[i]->start(std::move(body));
        if (!started) {
            w.workerThread[i].reset();
            w.workerStart[i].reset();
            w.workerDone[i].reset();
            break;
        }
        w.workerCount = i + 1;
    }
    if (w.workerCount == 0)
        w.workersRunning.store(false);  // a later start may try again
    return w.workerCount;
}

void PlStopWorkers(PlWorkers& w)
{
    w.workersRunning.store(false);
    // Every index, not only the counted ones, so no thread or event outlives the block.
    for (int i = 0; i < kMaxWorkers; ++i) {
        if (w.workerThread[i]) {
            w.workerStart[i]->set();
            w.workerDone[i]->set();
            w.workerThread[i]->join();
        }
        w.workerThread[i].reset();
        w.workerStart[i].reset();
        w.workerDone[i].reset();
        w.workerArg[i] = {};
        w.stripeBase[i] = nullptr;
        w.stripeRows[i] = 0;
    }
    w.stripeMono = 0;
    w.stripeJob = nullptr;
    w.workerCount = 0;
}

}  // namespace halvec
