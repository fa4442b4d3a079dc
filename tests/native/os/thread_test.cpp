/*
 * Runs the thread wrapper on real threads with short and long waits, and replaces the tick source
 * with a fake.
 */
#include "os/thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "os/event.h"
#include "os/tick.h"

namespace halvec::os {
namespace {

TEST(Thread, RunsBodyReportsItsIdAndJoins)
{
    std::atomic<std::uint32_t> seen{0};
    Thread t;
    ASSERT_TRUE(t.start([&] { seen = currentThreadId(); }));
    EXPECT_TRUE(t.waitFinished(5000));
    t.join();
    EXPECT_FALSE(t.joinable());
    EXPECT_NE(seen.load(), 0u);
    EXPECT_NE(seen.load(), currentThreadId());
    EXPECT_EQ(seen.load(), t.id());
}

TEST(Thread, WaitFinishedTimesOutWhileRunning)
{
    // Declared before the thread, so it is destroyed after it; the body waits on it by reference.
    Event release(true);
    Thread t;
    ASSERT_TRUE(t.start([&] { release.wait(); }));
    EXPECT_FALSE(t.waitFinished(20));
    release.set();
    EXPECT_TRUE(t.waitFinished(5000));
}

TEST(Tick, ReplaceableSource)
{
    std::uint32_t fake = 0xFFFFFFF0u;
    setTickSource([&] { return fake; });
    EXPECT_EQ(tickCount(), 0xFFFFFFF0u);
    fake += 0x20;  // wraps like the 32-bit tick count does after 49.7 days
    EXPECT_EQ(tickCount(), 0x10u);
    // The fake source refers to a local variable, so it has to be replaced before the test
    // returns.
    setTickSource(nullptr);
    const std::uint32_t a = tickCount();
    sleepMs(5);
    EXPECT_GE(tickCount() - a, 4u);
}

}  // namespace
}  // namespace halvec::os
