#pragma once
// The transport's pauses and random seeds, replaceable so that tests run the protocol's fixed
// sleeps (200 ms retries, 120 ms cooler writes, 2 s budgets) on a clock of their own.

#include <cstdint>
#include <functional>

namespace halvec::transport_clock {

void sleep(std::uint32_t ms);
// Replaces the sleep; an empty function restores os::sleepMs.
void setSleeper(std::function<void(std::uint32_t)> sleeper);

// The low 32 bits of the system time in 100-ns units, the seed of the key and handshake draws.
std::uint32_t seed();
// Replaces the seed source; an empty function restores the system time.
void setSeedSource(std::function<std::uint32_t()> source);

}  // namespace halvec::transport_clock
