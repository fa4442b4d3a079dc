// Worker threads and the double-buffered tables under a concurrent frame reader.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "pipeline/pl_workers.h"
#include "pipeline/tone_curve.h"
#include "pl_fixture.h"
#include "runtime/globals.h"

namespace halvec {
namespace {

using test::makePipeline;
using test::PlRig;
using test::PlSetup;

struct CpuCount {
    std::uint32_t saved = g_cpuCount;
    explicit CpuCount(std::uint32_t n) { g_cpuCount = n; }
    ~CpuCount() { g_cpuCount = saved; }
};

std::atomic<int> g_stripesRun{0};

TEST(PipelineWorkers, CountByProcessorsAndModel)
{
    struct Case {
        std::uint32_t cpus;
        bool mono;
        std::uint64_t flags;
        std::uint8_t multi;
        std::uint32_t workers;
    } cases[] = {
        {2, false, 0, 1, 0},  {3, false, 0, 1, 0},  {4, false, 0, 1, 1}, {7, false, 0, 1, 1},
        {8, false, 0, 1, 3},  {16, false, 0, 1, 3}, {16, true, 0, 1, 0}, {16, false, pl_model::kIsp, 1, 0},
        {16, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CpuCount cpus(c.cpus);
        PlSetup setup;
        setup.mono = c.mono;
        setup.extraFlags = c.flags;
        PlRig rig(setup);
        rig.params.multiThread = c.multi;
        auto pl = makePipeline<Pipeline8>(rig.params);
        PL_Start(pl.get());
        EXPECT_EQ(pl->workers.workerCount, c.workers) << c.cpus;
        // Every started worker takes its stripe when woken and answers.
        g_stripesRun = 0;
        pl->workers.stripeJob = [](PipelineHead*, std::uint32_t) { ++g_stripesRun; };
        for (std::uint32_t i = 0; i < pl->workers.workerCount; ++i)
            pl->workers.workerStart[i]->set();
        for (std::uint32_t i = 0; i < pl->workers.workerCount; ++i)
            EXPECT_TRUE(pl->workers.workerDone[i]->wait(10000));
        EXPECT_EQ(g_stripesRun.load(), static_cast<int>(c.workers));
        PL_Stop(pl.get());
        EXPECT_EQ(pl->workers.workerCount, 0u);
        EXPECT_FALSE(pl->workers.workersRunning.load());
        for (int i = 0; i < kMaxWorkers; ++i)
            EXPECT_FALSE(pl->workers.workerThread[i]);
    }
}

TEST(PipelineWorkers, DeleteStopsRunningWorkers)
{
    CpuCount cpus(8);
    PlRig rig;
    Pipeline8* pl = PL_New<Pipeline8>(rig.params);
    PL_Start(pl);
    PL_Start(pl);  // a second start keeps the running workers
    ASSERT_EQ(pl->workers.workerCount, 3u);
    PL_Delete(pl);  // joins the workers before the object goes
}

// Thread starts that fail from the n-th on (1-based; 0 never fails).
std::atomic<int> g_startsLeft{0};
bool failingStart(os::Thread& t, std::function<void()> body)
{
    return g_startsLeft.fetch_sub(1) > 0 && t.start(std::move(body));
}

// When a worker thread cannot be created, the workers started before it serve the frames and
// nothing of the failed one or the ones after it is kept; the stop joins what was started.
TEST(PipelineWorkers, PartialStartKeepsOnlyTheStartedWorkers)
{
    struct Case {
        int succeeding;
        std::uint32_t workers;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    for (const Case& c : cases) {
        PlRig rig;
        auto pl = makePipeline<Pipeline8>(rig.params);
        g_startsLeft = c.succeeding;
        EXPECT_EQ(PlStartWorkers(pl.get(), kMaxWorkers, &failingStart), c.workers) << c.succeeding;
        PlWorkers& w = pl->workers;
        EXPECT_EQ(w.workersRunning.load(), c.workers > 0);
        for (std::uint32_t i = 0; i < kMaxWorkers; ++i) {
            const bool live = i < c.workers;
            EXPECT_EQ(static_cast<bool>(w.workerThread[i]), live) << i;
            EXPECT_EQ(static_cast<bool>(w.workerStart[i]), live) << i;
            EXPECT_EQ(static_cast<bool>(w.workerDone[i]), live) << i;
        }
        g_stripesRun = 0;
        w.stripeJob = [](PipelineHead*, std::uint32_t) { ++g_stripesRun; };
        for (std::uint32_t i = 0; i < c.workers; ++i)
            w.workerStart[i]->set();
        for (std::uint32_t i = 0; i < c.workers; ++i)
            EXPECT_TRUE(w.workerDone[i]->wait(10000));
        EXPECT_EQ(g_stripesRun.load(), static_cast<int>(c.workers));
        PlStopWorkers(w);
        for (int i = 0; i < kMaxWorkers; ++i) {
            EXPECT_FALSE(w.workerThread[i]);
            EXPECT_FALSE(w.workerStart[i]);
            EXPECT_FALSE(w.workerDone[i]);
        }
    }
}

// A frame reading the tables while a host thread keeps changing the tone settings sees one
// consistent table at a time.
TEST(PipelineTables, FramesNeverSeeAHalfBuiltTable)
{
    PlSetup setup;
    setup.wideFormat = PF_RAW12;
    PlRig rig(setup);
    auto pl = makePipeline<Pipeline16>(rig.params);
    std::vector<std::uint16_t> a(4096), b(4096);
    CalcToneCurveLut(a.data(), 12, 0, 0, 50, nullptr);
    CalcToneCurveLut(b.data(), 12, 0, 0, 180, nullptr);
    PL_SetContrastGamma(pl.get(), 0, 180);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, frames{0};
    std::thread reader([&] {
        while (!stop.load()) {
            auto guard = pl->readTables();
            const auto* t = guard.tables().tone;
            const bool isA = t[100] == a[100];
            const auto& want = isA ? a : b;
            if (t[0] != want[0] || t[2048] != want[2048] || t[4095] != want[4095] || t[3000] != want[3000])
                ++torn;
            ++frames;
        }
    });
    for (int i = 0; i < 200; ++i)
        PL_SetContrastGamma(pl.get(), 0, i % 2 ? 50 : 180);
    while (frames.load() < 50)
        std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace halvec
