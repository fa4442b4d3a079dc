#pragma once
// One client callback with its context, set by host threads and called from the frame threads:
// the pair is taken under its lock, and the call runs after the lock is released, so a callback
// may set itself again.

#include <mutex>
#include <utility>

namespace halvec {

template <typename Fn>
class UserCallback {
public:
    void set(Fn fn, void* ctx)
    {
        std::lock_guard lock(lock_);
        fn_ = fn;
        ctx_ = ctx;
    }
    void clear() { set(nullptr, nullptr); }
    std::pair<Fn, void*> get() const
    {
        std::lock_guard lock(lock_);
        return {fn_, ctx_};
    }
    // Calls the callback with args and its context, when one is set.
    template <typename... Args>
    void call(Args&&... args) const
    {
        const auto [fn, ctx] = get();
        if (fn != nullptr) {
            fn(std::forward<Args>(args)..., ctx);
        }
    }

private:
    mutable std::mutex lock_;
    Fn fn_ = nullptr;
    void* ctx_ = nullptr;
};

}  // namespace halvec
