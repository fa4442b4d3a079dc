#pragma once
// A reference to a callable that the caller keeps alive while the call that takes it runs: what
// the runners' synchronous calls take, so that a lambda is never copied, nor its captures put on
// the heap, however many it has.

#include <memory>
#include <type_traits>
#include <utility>

namespace halvec {

template <typename Signature>
class CallRef;

template <typename R, typename... Args>
class CallRef<R(Args...)> {
public:
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, CallRef> &&
                                                      std::is_invocable_r_v<R, F&, Args...>>>
    CallRef(F&& f)  // NOLINT(google-explicit-constructor): taken where a callable is passed
        : target_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* target, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(target))(std::forward<Args>(args)...);
          })
    {
    }

    R operator()(Args... args) const { return call_(target_, std::forward<Args>(args)...); }

private:
    void* target_;
    R (*call_)(void*, Args...);
};

}  // namespace halvec
