#pragma once
// CPU power policy: keeps the processors out of deep idle states while at least one camera
// streams. Policy 1 overrides three processor settings of the active power scheme, policy 2 runs
// one idle-priority thread that keeps a processor busy in short spins, policy 0 does nothing.

#include <cstdint>

#include "os/hresult.h"

namespace halvec {

class PowerSchemeApi;

// Model capability bits the policy looks at.
inline constexpr std::uint64_t kCpuPolicyDdrFlag = 1ull << 25;      // frames wait in camera memory
inline constexpr std::uint64_t kCpuPolicyNoUsageFlag = 1ull << 24;  // no usage thread for this model

// Called with start true when a camera instance starts streaming and false when it stops.
void cpu_policy(bool start, std::uint64_t modelFlags);
void start_cpu_powrprof();
void stop_cpu_powrprof();
void thread_cpu_usage();
// Waits for the usage thread to end and releases it.
void cleanup_cpu_usage();
// Busy-waits one millisecond; with yield, gives the slice away between polls.
void spin_1ms(bool yield);

// Process detach: stops the policy without waiting for any thread (the loader lock is held)
// and restores the power settings policy 1 still has changed.
void cpu_policy_unload();

// Load in percent over a window of system times; a window in which no time passed reads as
// busy, so the spinner yields.
int cpuUsageLoad(std::uint64_t idleDiff, std::uint64_t kernelDiff, std::uint64_t userDiff);

// The power-scheme functions of policy 1 (start-up installs the platform's; tests a fake).
void setPowerSchemeApi(PowerSchemeApi* api);
PowerSchemeApi* powerSchemeApi();

// Observers for tests.
bool cpuUsageThreadRunning();
bool cpuPowerSettingsChanged();

}  // namespace halvec
