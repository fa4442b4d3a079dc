#include "transport/transport_clock.h"

#include <chrono>
#include <mutex>

#include "os/thread.h"

namespace halvec::transport_clock {

namespace {

struct Hooks {
    std::mutex lock;
    std::function<void(std::uint32_t)> sleeper;
    std::function<std::uint32_t()> seedSource;
};

Hooks& hooks()
{
    static Hooks h;
    return h;
}

// 100-ns units: the resolution of the platform's precise system time.
constexpr std::int64_t kNanosecondsPerSeedTick = 100;

}  // namespace

void sleep(std::uint32_t ms)
{
    std::function<void(std::uint32_t)> sleeper;
    {
        std::lock_guard<std::mutex> guard(hooks().lock);
        sleeper = hooks().sleeper;
    }
    if (sleeper)
        sleeper(ms);
    else
        os::sleepMs(ms);
}

void setSleeper(std::function<void(std::uint32_t)> sleeper)
{
    std::lock_guard<std::mutex> guard(hooks().lock);
    hooks().sleeper = std::move(sleeper);
}

std::uint32_t seed()
{
    std::function<std::uint32_t()> source;
    {
        std::lock_guard<std::mutex> guard(hooks().lock);
        source = hooks().seedSource;
    }
    if (source)
        return source();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return static_cast<std::uint32_t>(ns / kNanosecondsPerSeedTick);
}

void setSeedSource(std::function<std::uint32_t()> source)
{
    std::lock_guard<std::mutex> guard(hooks().lock);
    hooks().seedSource = std::move(source);
}

}  // namespace halvec::transport_clock
