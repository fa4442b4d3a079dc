#pragma once
// A one-shot result handler: a host thread installs it with a request, the frame thread that
// produces the result takes it (clearing it) and calls it, so each request is answered once.

#include <mutex>
#include <utility>

namespace halvec {

template <typename Fn>
class PlOneShot {
public:
    void set(Fn fn, void* ctx)
    {
        std::lock_guard lock(mutex_);
        fn_ = fn;
        ctx_ = ctx;
    }
    // The handler and its context, or a null handler when none is waiting.
    std::pair<Fn, void*> take()
    {
        std::lock_guard lock(mutex_);
        return {std::exchange(fn_, nullptr), std::exchange(ctx_, nullptr)};
    }

private:
    std::mutex mutex_;
    Fn fn_ = nullptr;
    void* ctx_ = nullptr;
};

}  // namespace halvec
