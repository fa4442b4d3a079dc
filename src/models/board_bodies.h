#pragma once
// Register sequences that several boards run unchanged: the frame-memory geometry of the V4
// boards and the temperature reads of the cooled first boards and the uncooled boards.

#include <cstdint>

#include "models/c_sony_cmos.h"

namespace halvec {

// Writes the V4 frame memory's geometry for a w x h frame (two bytes a pixel when wide) in one
// triple request; answers the frame count the memory holds.
std::uint16_t writeV4FrameMemoryGeometry(CSonyCmos& board, std::uint32_t w, std::uint32_t h, bool wide);

// The temperature (tenths of a degree) of register 0x6000, which needs two zero writes first
// while the cooler is off.
HRESULT readTemperatureAt6000(CSonyCmos& board, std::int16_t* tenthsCelsius);

// A frame-count register armed through zero (the boards count from a write of n only after a
// 0), with a pause between the two writes; a failing first write ends it.
HRESULT writeCountThroughZero(CSonyCmos& board, std::uint16_t reg, std::uint16_t frames, std::uint32_t pauseMs = 0);

// The temperature (tenths of a degree, truncated) of the uncooled boards' temperature request.
HRESULT readTemperatureRequest(CSonyCmos& board, std::int16_t* tenthsCelsius);

}  // namespace halvec
