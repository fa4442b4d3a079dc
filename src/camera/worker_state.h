#pragma once
// The state words of the instance's grab and fill threads, and their hand-shake timing.

#include <cstdint>

namespace halvec {

inline constexpr std::int32_t kStateExit = 0;
inline constexpr std::int32_t kStatePauseRequested = 1;
inline constexpr std::int32_t kStatePaused = 2;
inline constexpr std::int32_t kStateRun = 3;

// Milliseconds the pause hand-shakes sleep between looks at a state word.
inline constexpr std::uint32_t kHandshakeSleepMs = 2;
// Milliseconds a paused worker idles between looks.
inline constexpr std::uint32_t kPausedSleepMs = 10;

}  // namespace halvec
