// The simulated camera on a real (sped-up) clock: its own thread paces the frames while a
// reader thread keeps reads posted, as the grab thread does.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sim_host.h"

namespace halvec::sim {
namespace {

using testing::SimHost;

TEST(SimThreads, PacedFramesReachAWaitingReaderAndAbortLeavesNothingPending)
{
    // 20x real time: the generic board's 10 ms period passes in half a millisecond.
    SimHost h(genericTestProfile(), 7, SimClock::realTime(20.0));
    h.dev->setScene(SceneKind::Flat);
    h.dev->setNoise(false);
    h.openSession();
    h.startStream();
    const std::uint32_t L = 640 * 480 + 68;
    std::vector<std::uint32_t> seq;
    std::vector<std::uint64_t> ticks;
    std::atomic<bool> stop{false};
    std::atomic<int> got{0};
    std::thread reader([&] {
        auto t = h.usb->createTransfer();
        std::vector<std::uint8_t> buf(testing::kBlock);
        while (!stop && seq.size() < 20) {
            if (h.usb->submitBulkRead(*t, 1, buf.data(), testing::kBlock) != ERROR_IO_PENDING)
                return;
            std::uint32_t n = 0;
            if (h.usb->transferResult(*t, true, &n) != 0)
                return;  // aborted
            ASSERT_EQ(n, L);
            seq.push_back(SimHost::u32At(buf, L - 20));
            ticks.push_back(SimHost::u64At(buf, L - 12));
            ++got;
        }
    });
    for (int i = 0; i < 1000 && got < 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    h.usb->abortPipe(1);
    reader.join();
    EXPECT_EQ(h.dev->pendingReads(), 0u);
    ASSERT_GE(seq.size(), 10u);
    for (std::size_t k = 1; k < seq.size(); ++k) {
        EXPECT_GT(seq[k], seq[k - 1]);
        // Whole periods of 10 ms at 180 ticks a microsecond.
        EXPECT_EQ((ticks[k] - ticks[k - 1]) % 1800000u, 0u);
        EXPECT_EQ((ticks[k] - ticks[k - 1]) / 1800000u, seq[k] - seq[k - 1]);
    }
}

}  // namespace
}  // namespace halvec::sim
