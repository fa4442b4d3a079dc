#pragma once
// One command for a network camera and the response slot a waiting submitter waits on. Both are
// shared between the submitter and the manager's worker, so a submitter that gave up waiting
// leaves them alive until the worker lets go.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "os/hresult.h"

namespace halvec {

class GRes {
public:
    // The worker's side: stores the answer and the camera's outcome and marks the slot done
    // under its mutex, so a completion that comes before the wait begins is not lost. The outcome
    // reaches the submitter, so a write the camera refused is not reported as done.
    template <typename F>
    void complete(HRESULT outcome, F&& storeAnswer)
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            storeAnswer();
            outcome_ = outcome;
            done_ = true;
        }
        cv_.notify_all();
    }

    // The submitter's side: true when the slot was marked done within the time-out; a spurious
    // wake-up does not end the wait early.
    bool waitDone(std::uint32_t timeoutMs)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        return cv_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return done_; });
    }

    // Runs f under the slot's mutex (the submitter takes the answer this way).
    template <typename F>
    void withLock(F&& f)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        f();
    }

    HRESULT outcome()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return outcome_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    HRESULT outcome_ = S_OK;
};

// The milliseconds a waiting submitter waits for the camera's answer.
inline constexpr std::uint32_t kCommandTimeoutMs = 150;
// Slow commands state a longer wait: a flash sector erase takes a serial flash up to a few
// seconds, a block or EEPROM write (page programming) some tens of milliseconds per page.
inline constexpr std::uint32_t kFlashEraseTimeoutMs = 5000;
inline constexpr std::uint32_t kFlashWriteTimeoutMs = 1000;

struct GCmd {
    std::uint32_t id = 0;
    std::uint32_t params[4] = {};
    std::uint32_t timeout = kCommandTimeoutMs;
    std::vector<std::uint8_t> data;  // the request's data; replaced by the worker with the answer
    std::shared_ptr<GRes> response;  // present only when the submitter waits
};

}  // namespace halvec
