#pragma once
// The time base of simulated devices. Real time (optionally sped up, so that a test can run
// long exposures quickly) or a manual clock that only moves when a test advances it; devices
// produce frames when their time comes on either.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace halvec::sim {

class SimClock {
public:
    // Device time runs speed times as fast as real time.
    static std::shared_ptr<SimClock> realTime(double speed = 1.0);
    // Device time stands still until advance() moves it.
    static std::shared_ptr<SimClock> manual();

    std::uint64_t nowUs() const;
    bool isManual() const { return manual_; }
    double speed() const { return speed_; }

    // Manual clocks only: moves time on and lets every subscriber catch up, on this thread.
    void advanceUs(std::uint64_t us);
    void advanceMs(std::uint64_t ms) { advanceUs(ms * 1000); }

    // The real time that a device interval takes (manual clocks: none).
    std::chrono::nanoseconds realDuration(std::uint64_t deviceUs) const;
    // Spends a device interval: sleeps the real time it takes (manual clocks return at once).
    void sleepUs(std::uint64_t deviceUs) const;

    // Called after every advance of a manual clock. unsubscribe waits for a running call.
    int subscribe(std::function<void()> onAdvance);
    void unsubscribe(int token);

private:
    SimClock(bool manual, double speed);

    const bool manual_;
    const double speed_;
    const std::chrono::steady_clock::time_point origin_;
    std::atomic<std::uint64_t> manualUs_{0};
    std::mutex listenersLock_;
    std::mutex callLock_;  // held while subscribers run, so unsubscribe can wait for them
    std::map<int, std::function<void()>> listeners_;
    int nextToken_ = 1;
};

}  // namespace halvec::sim
