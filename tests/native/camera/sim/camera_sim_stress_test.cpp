// A bounded stress run on the simulated camera: while several threads pull raw frames, the host
// thread changes the ROI, stops and starts again. Nothing may crash, leak (ASan) or race (TSan),
// and every frame a puller gets has the geometry of one of the ROIs it could belong to.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <utility>

#include "sim_camera.h"

namespace halvec::test {
namespace {

// How long the host thread keeps reshaping the stream.
constexpr auto kStressRun = std::chrono::milliseconds(1500);
constexpr int kPullers = 3;

TEST(SimStress, RoiChangesAndRestartsWhileSeveralThreadsPull)
{
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    EventLog log;
    ASSERT_EQ(c.startPull(log), S_OK);

    // ROIs (image coordinates) and the frame sizes they give; 0 x 0 is the whole frame.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{400, 300}, {200, 30}, {kSmallW, kSmallH}};
    const std::set<std::pair<std::uint32_t, std::uint32_t>> allowed(std::begin(sizes), std::end(sizes));

    std::atomic<bool> done{false};
    std::atomic<int> pulled{0};
    std::atomic<int> wrongGeometry{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> pullers;
    for (int t = 0; t < kPullers; ++t) {
        pullers.emplace_back([&] {
            std::vector<std::uint8_t> buf(static_cast<std::size_t>(kSmallW) * kSmallH * kRawBytes);
            while (!done) {
                FrameInfoV3 info{};
                const HRESULT hr = c->pullimageV3(buf.data(), 0, 0, &info);
                if (hr == S_OK) {
                    ++pulled;
                    if (allowed.count({info.width, info.height}) == 0) {
                        ++wrongGeometry;
                    }
                } else if (hr == E_PENDING) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                } else {
                    ++failures;
                }
            }
        });
    }

    const auto end = std::chrono::steady_clock::now() + kStressRun;
    int step = 0;
    int restarts = 0;
    while (std::chrono::steady_clock::now() < end) {
        switch (step++ % 4) {
        case 0:
            EXPECT_EQ(c->put_Roi(100, 200, 400, 300), S_OK);
            break;
        case 1:
            EXPECT_EQ(c->put_Roi(0, 0, 200, 30), S_OK);
            break;
        case 2:
            EXPECT_EQ(c->put_Roi(0, 0, 0, 0), S_OK);
            break;
        default:
            c->stop();
            EXPECT_EQ(c.startPull(log), S_OK);
            ++restarts;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The stream still runs after it all.
    const int before = pulled;
    EXPECT_TRUE(waitFor([&] { return pulled > before + 3; }));
    done = true;
    for (auto& t : pullers) {
        t.join();
    }
    c->stop();
    EXPECT_GT(restarts, 0);
    EXPECT_GT(pulled.load(), 0);
    EXPECT_EQ(wrongGeometry.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(log.count(EV_DEVICE_LOST) + log.count(EV_GRAB_ERROR), 0u);
}

}  // namespace
}  // namespace halvec::test
