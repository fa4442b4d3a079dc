#include "camera/cpu_policy_hook.h"

#include <mutex>

namespace halvec {
namespace {

std::mutex& hookLock()
{
    static std::mutex m;
    return m;
}

std::function<void(bool, std::uint64_t)>& hookFn()
{
    static std::function<void(bool, std::uint64_t)> f;
    return f;
}

}  // namespace

void setCpuPolicyHook(std::function<void(bool on, std::uint64_t modelFlags)> hook)
{
    std::lock_guard lock(hookLock());
    hookFn() = std::move(hook);
}

void callCpuPolicy(bool on, std::uint64_t modelFlags)
{
    std::function<void(bool, std::uint64_t)> f;
    {
        std::lock_guard lock(hookLock());
        f = hookFn();
    }
    if (f) {
        f(on, modelFlags);
    }
}

}  // namespace halvec
