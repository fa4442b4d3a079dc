/*
 * Checks how events are signalled, consumed and waited for, singly and in groups. The first tests
 * run on one thread with zero time-outs, so their results do not depend on timing; the later ones
 * set an event while other threads may be blocked on it.
 */
#include "os/event.h"

#include <gtest/gtest.h>

#include <atomic>

#include "os/thread.h"
#include "os/tick.h"

namespace halvec::os {
namespace {

TEST(Event, AutoResetIsConsumedByOneWaitManualResetStays)
{
    Event autoEvent(false, true);
    EXPECT_TRUE(autoEvent.wait(0));
    EXPECT_FALSE(autoEvent.wait(0));

    Event manual(true, true);
    EXPECT_TRUE(manual.wait(0));
    EXPECT_TRUE(manual.wait(0));
    manual.reset();
    EXPECT_FALSE(manual.wait(0));
}

TEST(Event, WaitAnyAnswersLowestSignalledAndConsumesOnlyIt)
{
    Event a(false), b(false), c(false);
    Event* events[] = {&a, &b, &c};
    // Indexes 1 and 2 are signalled: the first wait takes b, the second c, and the third finds
    // nothing left.
    b.set();
    c.set();
    EXPECT_EQ(Event::waitAny(events, 3, 0), 1);
    EXPECT_EQ(Event::waitAny(events, 3, 0), 2);
    EXPECT_EQ(Event::waitAny(events, 3, 0), kWaitTimeout);
}

TEST(Event, WaitAnyTimesOutAndWakesOnSetFromAnotherThread)
{
    Event a(true), b(false);
    Event* events[] = {&a, &b};
    const std::uint32_t before = tickCount();
    EXPECT_EQ(Event::waitAny(events, 2, 30), kWaitTimeout);
    // The limit is 5 ms below the requested 30, which leaves room for a coarse tick counter.
    EXPECT_GE(tickCount() - before, 25u);

    Thread setter;
    ASSERT_TRUE(setter.start([&] {
        sleepMs(20);
        b.set();
    }));
    EXPECT_EQ(Event::waitAny(events, 2, kInfinite), 1);
    setter.join();
}

TEST(Event, ManyThreadsWaitingOnOneManualEventAllWake)
{
    Event go(true);
    std::atomic<int> woken{0};
    Thread threads[4];
    for (auto& t : threads)
        ASSERT_TRUE(t.start([&] {
            if (go.wait(5000))
                ++woken;
        }));
    // The pause lets the threads reach their wait, but a late one still passes because a manual
    // event stays set.
    sleepMs(10);
    go.set();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(woken.load(), 4);
}

}  // namespace
}  // namespace halvec::os
