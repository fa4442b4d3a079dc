#include "sim/sim_clock.h"

#include <thread>
#include <vector>

namespace halvec::sim {

std::shared_ptr<SimClock> SimClock::realTime(double speed)
{
    return std::shared_ptr<SimClock>(new SimClock(false, speed > 0 ? speed : 1.0));
}

std::shared_ptr<SimClock> SimClock::manual() { return std::shared_ptr<SimClock>(new SimClock(true, 1.0)); }

SimClock::SimClock(bool manual, double speed)
    : manual_(manual), speed_(speed), origin_(std::chrono::steady_clock::now())
{
}

std::uint64_t SimClock::nowUs() const
{
    if (manual_)
        return manualUs_.load();
    const auto real = std::chrono::steady_clock::now() - origin_;
    const double us = std::chrono::duration<double, std::micro>(real).count() * speed_;
    return static_cast<std::uint64_t>(us);
}

void SimClock::advanceUs(std::uint64_t us)
{
    if (!manual_)
        return;
    manualUs_ += us;
    std::lock_guard<std::mutex> calling(callLock_);
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> guard(listenersLock_);
        for (auto& [token, fn] : listeners_)
            calls.push_back(fn);
    }
    for (auto& fn : calls)
        fn();
}

std::chrono::nanoseconds SimClock::realDuration(std::uint64_t deviceUs) const
{
    if (manual_)
        return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(double(deviceUs) * 1000.0 / speed_));
}

void SimClock::sleepUs(std::uint64_t deviceUs) const
{
    if (!manual_ && deviceUs)
        std::this_thread::sleep_for(realDuration(deviceUs));
}

int SimClock::subscribe(std::function<void()> onAdvance)
{
    std::lock_guard<std::mutex> guard(listenersLock_);
    const int token = nextToken_++;
    listeners_[token] = std::move(onAdvance);
    return token;
}

void SimClock::unsubscribe(int token)
{
    std::lock_guard<std::mutex> calling(callLock_);
    std::lock_guard<std::mutex> guard(listenersLock_);
    listeners_.erase(token);
}

}  // namespace halvec::sim
