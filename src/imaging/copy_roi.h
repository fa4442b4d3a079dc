#pragma once
// In-place crop of a raw frame to its ROI, followed by the frame trailer.

#include <cstdint>

namespace halvec {

// The frame holds winH rows of winW pixels of bytesPerPixel bytes, then trailerBytes of trailer.
// The ROI rows move to the start of the buffer, the trailer right after them.
void CopyRoi(std::uint8_t* frame, int winW, int winH, int roiW, int roiH, int offX, int offY, int bytesPerPixel,
             int trailerBytes);

}  // namespace halvec
