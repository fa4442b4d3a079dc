#pragma once
// The CPU power policy switch that start and stop call. The runtime services own the policy; the
// process binds it here once at start-up (tests bind a recorder). Unbound: nothing happens.

#include <cstdint>
#include <functional>

namespace halvec {

void setCpuPolicyHook(std::function<void(bool on, std::uint64_t modelFlags)> hook);
void callCpuPolicy(bool on, std::uint64_t modelFlags);

}  // namespace halvec
