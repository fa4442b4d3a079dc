/*
 * Supplies a millisecond tick and a microsecond clock, both from the steady clock; an installed
 * source replaces only the tick. tickCount reads an atomic flag first, so the lock is taken only
 * while a replacement is set.
 */
#include "os/tick.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace halvec::os {

namespace {

std::mutex g_sourceLock;
std::shared_ptr<std::function<std::uint32_t()>> g_source;
std::atomic<bool> g_hasSource{false};

std::uint64_t steadyMicroseconds()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<std::chrono::microseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

std::uint32_t tickCount()
{
    if (g_hasSource.load(std::memory_order_acquire)) {
        std::shared_ptr<std::function<std::uint32_t()>> source;
        {
            std::lock_guard<std::mutex> guard(g_sourceLock);
            // The copy keeps the function alive if another thread replaces it during the call,
            // which runs outside the lock.
            source = g_source;
        }
        if (source)
            return (*source)();
    }
    // Wraps to 0 after 2^32 ms, about 49.7 days.
    return static_cast<std::uint32_t>(steadyMicroseconds() / 1000u);
}

void setTickSource(std::function<std::uint32_t()> source)
{
    std::lock_guard<std::mutex> guard(g_sourceLock);
    if (source)
        g_source = std::make_shared<std::function<std::uint32_t()>>(std::move(source));
    else
        g_source.reset();
    g_hasSource.store(static_cast<bool>(g_source), std::memory_order_release);
}

std::uint64_t microseconds() { return steadyMicroseconds(); }

}  // namespace halvec::os
