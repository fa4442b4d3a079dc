#pragma once
// Exposure in the standard camera-control scale, log2 seconds, against the camera's microseconds.

#include <array>
#include <cstdint>

namespace halvec {

// Entry i: 10^6 x 2^(i - 19) microseconds, truncated: 2^-19 s up to 2^11 s.
extern const std::array<std::uint32_t, 31> g_expoLog2Table;

// The log2 value of an exposure time: the first entry that reaches the time, so a time between
// two entries reads as the upper one; times past the last entry read as 11.
long ExpoTimeToLog2(std::uint32_t timeUs);
// The time of a log2 value: 10^6 x 2^n, or 10^6 / 2^-n (integer division) below 0. False for
// values the 32-bit time cannot hold (above 12, below -31).
bool ExpoLog2ToTime(long log2Seconds, std::uint32_t* timeUs);

}  // namespace halvec
