#include "os/event.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace halvec::os {

namespace {

// A thread blocked in waitAny: it registers with every event it waits for and is woken by any.
struct Waiter {
    std::condition_variable cv;
};

// One lock for all events: wait-any must test and consume several events atomically, and the
// events of one camera are few and short-lived.
std::mutex& eventLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

struct Event::Impl {
    bool manualReset;
    bool signalled;
    std::vector<Waiter*> waiters;
};

Event::Event(bool manualReset, bool initialState) : impl_(new Impl{manualReset, initialState, {}}) {}

Event::~Event() = default;

void Event::set()
{
    std::lock_guard<std::mutex> guard(eventLock());
    impl_->signalled = true;
    for (Waiter* w : impl_->waiters)
        w->cv.notify_all();
}

void Event::reset()
{
    std::lock_guard<std::mutex> guard(eventLock());
    impl_->signalled = false;
}

bool Event::isManualReset() const { return impl_->manualReset; }

void* Event::nativeHandle() const { return nullptr; }

bool Event::wait(std::uint32_t timeoutMs)
{
    Event* self = this;
    return waitAny(&self, 1, timeoutMs) == 0;
}

int Event::waitAny(Event* const* events, std::size_t count, std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(eventLock());
    auto firstSignalled = [&]() -> int {
        for (std::size_t i = 0; i < count; ++i) {
            if (events[i]->impl_->signalled) {
                if (!events[i]->impl_->manualReset)
                    events[i]->impl_->signalled = false;
                return static_cast<int>(i);
            }
        }
        return kWaitTimeout;
    };
    int index = firstSignalled();
    if (index != kWaitTimeout || timeoutMs == 0)
        return index;

    Waiter waiter;
    for (std::size_t i = 0; i < count; ++i)
        events[i]->impl_->waiters.push_back(&waiter);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while ((index = firstSignalled()) == kWaitTimeout) {
        if (timeoutMs == kInfinite)
            waiter.cv.wait(lock);
        else if (waiter.cv.wait_until(lock, deadline) == std::cv_status::timeout) {
            index = firstSignalled();
            break;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        auto& list = events[i]->impl_->waiters;
        list.erase(std::remove(list.begin(), list.end(), &waiter), list.end());
    }
    return index;
}

}  // namespace halvec::os
