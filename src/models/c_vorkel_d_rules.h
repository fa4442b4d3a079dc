#pragma once
// The arithmetic both VorkelD boards share: exposure in lines of the line time, the frame length
// and shutter, the gain code, the line-time table and the readout-window rule. The boards differ
// only in the sensor clock they count (48 or 49 clocks a microsecond) and where they write.

#include <cstdint>

#include "transport/icam.h"

namespace halvec::vorkel_d {

inline constexpr std::uint32_t kFullWidth = 5440;
inline constexpr std::uint32_t kFullHeight = 3648;

struct ModeSize {
    std::uint32_t width, height;
};
// The frame of a resolution index; an unknown index runs full frame.
ModeSize modeSize(std::uint32_t resolution);

struct FrameTiming {
    std::uint32_t frameLength;  // lines
    std::uint32_t shutter;      // lines from the frame start to the exposure start
};
// The exposure t (us) in lines at `clocksPerUs` and the line time, rounded; at least minLines.
// Frame length F as given, stretched past the exposure where the exposure does not fit it.
FrameTiming frameTiming(std::uint32_t microseconds, std::uint32_t clocksPerUs, std::uint32_t lineTime,
                        std::uint32_t frameLength, std::uint32_t minLines);
// The frame around an exposure of `lines`: F as given with the shutter F - lines, or, where the
// exposure does not fit, F stretched to lines plus the shutter margin.
FrameTiming fitFrame(std::uint64_t lines, std::uint32_t frameLength);
// The frame length of a resolution; resolution 0 builds it on the window height.
std::uint32_t frameLengthOf(std::uint32_t resolution, std::uint32_t windowHeight);

// The 11-bit gain code of a gain in percent (0 at 100 %, 1024 at 200 %).
std::uint16_t gainCode(std::uint16_t percent);

// The line time (1/48 us) of a speed level; full resolution scales it with the window width.
std::uint32_t lineTimeOf(std::uint16_t level, std::uint32_t resolution, bool wide, bool usb3, std::uint32_t winWidth);

// The sensor-side value of the black level (register 0x45 of page 0).
std::uint16_t blackLevelValue(std::uint16_t level, bool wide);

// The window rule of the first board (and of the boards that share its controller) and of the V4 board.
CamRect adjustRoiFirst(const CamRect& in, std::uint32_t resolution, std::int32_t minHeight = 240);
CamRect adjustRoiV4(const CamRect& in, std::uint32_t resolution);

}  // namespace halvec::vorkel_d
