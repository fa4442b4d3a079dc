#pragma once
// The 32-bit millisecond tick count every time-out and frame-rate sample uses. Tests replace the
// source to run waits on their own clock.

#include <cstdint>
#include <functional>

namespace halvec::os {

std::uint32_t tickCount();
// Replaces the tick source; an empty function restores the system's.
void setTickSource(std::function<std::uint32_t()> source);
// Monotonic microseconds, for frame timing and benchmarks.
std::uint64_t microseconds();

}  // namespace halvec::os
