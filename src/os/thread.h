#pragma once
// Joinable worker threads with a priority, and the numeric thread id the log lines carry.

#include <cstdint>
#include <functional>
#include <memory>

namespace halvec::os {

// Priorities in the platform's THREAD_PRIORITY_* scale (-2..2, 15 time critical).
inline constexpr int kPriorityNormal = 0;

class Thread {
public:
    Thread();
    ~Thread();  // joins a thread that is still running
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when the system could not create the thread.
    bool start(std::function<void()> body);
    void join();
    bool joinable() const;
    // True when the thread ended within the time-out (milliseconds); does not join.
    bool waitFinished(std::uint32_t timeoutMs);
    void setPriority(int priority);
    std::uint32_t id() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

std::uint32_t currentThreadId();
void sleepMs(std::uint32_t ms);

}  // namespace halvec::os
